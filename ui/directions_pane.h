#pragma once

#include <QString>
#include <QWidget>

#include "map/route_steps.h"

class ElidedLabel;
class QLabel;
class QPushButton;
class QTableView;
class StepsTableModel;

// The shown route's directions beside the route text: one row per step with its length and
// time in the table's units, both totals under them, and buttons that copy the route as
// text and save it as GeoJSON.
class DirectionsPane : public QWidget {
  Q_OBJECT

 public:
  explicit DirectionsPane(QWidget* parent = nullptr);

  // Shows `steps` (none: an empty table and no totals). `decimal_point` is the user's.
  void SetSteps(const RouteSteps& steps, const QString& length_unit, const QString& time_unit,
                const QString& decimal_point);

  // Marks the directions as answering picks that have changed since (the line `why` above
  // them, the steps greyed and the buttons disabled), or, with an empty `why`, as current.
  void SetStale(const QString& why);
  bool stale() const;
  // The summary over the steps: the total, the time and the roads driven longest.
  QString summary() const;

  // The directions as text, one step a line, totals last; empty without a route.
  QString Text() const;

  QTableView* table() const { return table_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* saveButton() const { return save_; }
  ElidedLabel* staleLine() const { return stale_line_; }
  ElidedLabel* header() const { return header_; }

 signals:
  // A step was clicked: its index in the steps.
  void stepClicked(int step);
  void copyRequested();
  void saveRequested();

 private:
  StepsTableModel* steps_;
  QTableView* table_;
  QLabel* totals_;
  ElidedLabel* header_;
  ElidedLabel* stale_line_;
  QPushButton* copy_;
  QPushButton* save_;
};
