#pragma once

#include <QString>
#include <QWidget>

#include "map/route_steps.h"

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

  // The directions as text, one step a line, totals last; empty without a route.
  QString Text() const;

  QTableView* table() const { return table_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* saveButton() const { return save_; }

 signals:
  // A step was clicked: its index in the steps.
  void stepClicked(int step);
  void copyRequested();
  void saveRequested();

 private:
  StepsTableModel* steps_;
  QTableView* table_;
  QLabel* totals_;
  QPushButton* copy_;
  QPushButton* save_;
};
