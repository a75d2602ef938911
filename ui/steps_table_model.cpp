/*
 * Feeds a route's steps to Qt views as a flat, read-only table. SetSteps replaces the steps, units
 * and decimal point together, and data() reaches them through CellText, so text asked for directly
 * matches what the cells show.
 */
#include "ui/steps_table_model.h"

#include <utility>

#include "ui/qt_text.h"

StepsTableModel::StepsTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers) {}

void StepsTableModel::SetSteps(RouteSteps steps, const QString& length_unit,
                               const QString& time_unit, const QString& decimal_point) {
  // The row count may change, so the swap sits between the reset calls; views then drop their old
  // indexes instead of reading rows that are gone.
  beginResetModel();
  steps_ = std::move(steps);
  length_unit_ = length_unit;
  time_unit_ = time_unit;
  decimal_point_ = decimal_point;
  endResetModel();
}

QString StepsTableModel::LengthText(double length) const {
  return FromUtf8(ReadableLength(length, ToUtf8(length_unit_), ToUtf8(decimal_point_)));
}

QString StepsTableModel::TimeText(double time) const {
  return FromUtf8(ReadableTime(time, ToUtf8(time_unit_), ToUtf8(decimal_point_)));
}

QString StepsTableModel::CellText(int row, int column) const {
  // The negative test comes first, because the cast would turn -1 into a huge number.
  if (row < 0 || static_cast<std::size_t>(row) >= steps_.steps.size()) return {};
  const RouteStep& step = steps_.steps[static_cast<std::size_t>(row)];
  switch (column) {
    case 0:
      return FromUtf8(step.name);
    case 1:
      return LengthText(step.length);
    case 2:
      return TimeText(step.time);
    default:
      return {};
  }
}

int StepsTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : static_cast<int>(steps_.steps.size());
}

int StepsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant StepsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  if (role == Qt::TextAlignmentRole && index.column() > 0)
    return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant StepsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < headers_.size())
    return headers_[section];
  // Row headers and other roles take Qt's defaults, which number the rows from 1.
  return QAbstractTableModel::headerData(section, orientation, role);
}
