/*
 * Builds the directions table, the totals line and the two buttons, and fills them from a route.
 * SetSteps hands the steps and their units to the table model, then has that same model word the
 * totals, so rows and totals are formatted alike. Text reads the rows and the totals back as plain
 * text. Clicks leave as signals; copying and saving are left to whoever connects to them.
 */
#include "ui/directions_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/steps_table_model.h"

DirectionsPane::DirectionsPane(QWidget* parent)
    : QWidget(parent),
      steps_(new StepsTableModel({tr("道路"), tr("距離"), tr("時間")}, this)),
      table_(new QTableView(this)),
      totals_(new QLabel(this)),
      copy_(new QPushButton(tr("複製路線"), this)),
      save_(new QPushButton(tr("另存 GeoJSON…"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 8);
  layout->addWidget(new QLabel(tr("路線指引:"), this));
  table_->setModel(steps_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(true);
  // The road column takes the width the other two leave, as those fit their contents.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  layout->addWidget(table_, 1);
  auto* under = new QHBoxLayout;
  under->addWidget(totals_, 1);
  under->addWidget(copy_);
  under->addWidget(save_);
  layout->addLayout(under);
  // There is no route yet; SetSteps turns both buttons on once it is given steps.
  copy_->setEnabled(false);
  save_->setEnabled(false);
  connect(table_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { emit stepClicked(index.row()); });
  connect(copy_, &QPushButton::clicked, this, &DirectionsPane::copyRequested);
  connect(save_, &QPushButton::clicked, this, &DirectionsPane::saveRequested);
}

void DirectionsPane::SetSteps(const RouteSteps& steps, const QString& length_unit,
                              const QString& time_unit, const QString& decimal_point) {
  steps_->SetSteps(steps, length_unit, time_unit, decimal_point);
  const bool any = !steps.steps.empty();
  totals_->setText(
      any ? tr("總距離 %1　總時間 %2")
                .arg(steps_->LengthText(steps.total_length), steps_->TimeText(steps.total_time))
          : QString());
  copy_->setEnabled(any);
  save_->setEnabled(any);
}

// Two steps give three lines: two rows of three cells parted by tabs, then the totals.
QString DirectionsPane::Text() const {
  QStringList lines;
  const int rows = steps_->rowCount();
  lines.reserve(rows + 1);
  for (int row = 0; row < rows; ++row)
    lines.append(
        QStringList{steps_->CellText(row, 0), steps_->CellText(row, 1), steps_->CellText(row, 2)}
            .join(QLatin1Char('\t')));
  // SetSteps clears the totals when there are no steps, so without a route the result is empty.
  if (!totals_->text().isEmpty()) lines.append(totals_->text());
  return lines.join(QLatin1Char('\n'));
}
