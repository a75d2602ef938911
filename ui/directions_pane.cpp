#include "ui/directions_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "routes/number_text.h"
#include "ui/qt_text.h"

namespace {

QString Number(double value, const QString& decimal_point) {
  return FromUtf8(FloatToStr(value, ToUtf8(decimal_point)));
}

QString WithUnit(const QString& number, const QString& unit) {
  return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

}  // namespace

DirectionsPane::DirectionsPane(QWidget* parent)
    : QWidget(parent),
      table_(new QTableWidget(0, 3, this)),
      totals_(new QLabel(this)),
      copy_(new QPushButton(tr("複製路線"), this)),
      save_(new QPushButton(tr("另存 GeoJSON…"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 8);
  layout->addWidget(new QLabel(tr("路線指引:"), this));
  table_->setHorizontalHeaderLabels({tr("道路"), tr("距離"), tr("時間")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(true);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  layout->addWidget(table_, 1);
  auto* under = new QHBoxLayout;
  under->addWidget(totals_, 1);
  under->addWidget(copy_);
  under->addWidget(save_);
  layout->addLayout(under);
  copy_->setEnabled(false);
  save_->setEnabled(false);
  connect(table_, &QTableWidget::cellClicked, this,
          [this](int row, int) { emit stepClicked(row); });
  connect(copy_, &QPushButton::clicked, this, &DirectionsPane::copyRequested);
  connect(save_, &QPushButton::clicked, this, &DirectionsPane::saveRequested);
}

void DirectionsPane::SetSteps(const RouteSteps& steps, const QString& length_unit,
                              const QString& time_unit, const QString& decimal_point) {
  table_->clearContents();
  table_->setRowCount(static_cast<int>(steps.steps.size()));
  int row = 0;
  for (const RouteStep& step : steps.steps) {
    auto* name = new QTableWidgetItem(FromUtf8(step.name));
    auto* length = new QTableWidgetItem(WithUnit(Number(step.length, decimal_point), length_unit));
    auto* time = new QTableWidgetItem(WithUnit(Number(step.time, decimal_point), time_unit));
    length->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, 0, name);
    table_->setItem(row, 1, length);
    table_->setItem(row, 2, time);
    ++row;
  }
  const bool any = !steps.steps.empty();
  totals_->setText(any ? tr("總距離 %1　總時間 %2")
                             .arg(WithUnit(Number(steps.total_length, decimal_point), length_unit),
                                  WithUnit(Number(steps.total_time, decimal_point), time_unit))
                       : QString());
  copy_->setEnabled(any);
  save_->setEnabled(any);
}

QString DirectionsPane::Text() const {
  QStringList lines;
  for (int row = 0; row < table_->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < 3; ++column)
      cells.append(table_->item(row, column) ? table_->item(row, column)->text() : QString());
    lines.append(cells.join(QLatin1Char('\t')));
  }
  if (!totals_->text().isEmpty()) lines.append(totals_->text());
  return lines.join(QLatin1Char('\n'));
}
