#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include "map/route_steps.h"

// The directions as a table of three columns (the step's road, its length, its time), each
// cell's text made when a view asks for it: a long route's steps cost a view only the rows it
// shows. It keeps its own copy of the steps, so that it can be drawn while the form model
// computes the next route.
class StepsTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // `headers`: the three columns' captions.
  explicit StepsTableModel(const QStringList& headers, QObject* parent = nullptr);

  // Shows `steps`, lengths and times rounded for reading and followed by their unit (none
  // when empty), numbers with `decimal_point`.
  void SetSteps(RouteSteps steps, const QString& length_unit, const QString& time_unit,
                const QString& decimal_point);
  const RouteSteps& steps() const { return steps_; }

  // The cell's text as shown.
  QString CellText(int row, int column) const;
  // A length and a time of the table as the cells show them.
  QString LengthText(double length) const;
  QString TimeText(double time) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QStringList headers_;
  RouteSteps steps_;
  QString length_unit_;
  QString time_unit_;
  QString decimal_point_;
};
