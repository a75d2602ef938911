/*
 * Shows a route's steps as a table with a header line above and the totals below, and passes
 * clicks on rows and buttons on as signals. SetSteps and SetStale may come in either order: each
 * works out anew whether the copy and save buttons are enabled, which takes at least one step and
 * a hidden stale line. The visibility of that line is the only record of staleness. Header, totals
 * and Text() take their lengths and times from the table's model, so they read the same as the
 * cells.
 */
#include "ui/directions_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "form/route_summary.h"
#include "ui/elided_label.h"
#include "ui/qt_text.h"
#include "ui/steps_table_model.h"

DirectionsPane::DirectionsPane(QWidget* parent)
    : QWidget(parent),
      steps_(new StepsTableModel({tr("道路"), tr("距離"), tr("時間")}, this)),
      table_(new QTableView(this)),
      totals_(new QLabel(this)),
      header_(new ElidedLabel(this)),
      stale_line_(new ElidedLabel(this)),
      copy_(new QPushButton(tr("複製路線"), this)),
      save_(new QPushButton(tr("另存 GeoJSON…"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 8);
  header_->setObjectName(QStringLiteral("DirectionsHeader"));
  header_->SetFullText(tr("路線指引:"));
  layout->addWidget(header_);
  stale_line_->setObjectName(QStringLiteral("StaleRouteLine"));
  stale_line_->setStyleSheet(QStringLiteral("QLabel { color: #9a5b00; font-weight: bold; }"));
  // Hidden explicitly, so that showing the pane does not reveal the line along with the other
  // children.
  stale_line_->hide();
  layout->addWidget(stale_line_);
  table_->setModel(steps_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(true);
  // The road names take whatever width the two number columns leave.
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
  // The row number serves as the step's index, as the table has one row per step.
  connect(table_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { emit stepClicked(index.row()); });
  connect(copy_, &QPushButton::clicked, this, &DirectionsPane::copyRequested);
  connect(save_, &QPushButton::clicked, this, &DirectionsPane::saveRequested);
}

// The model is filled first, because the totals and summary() below read their texts from it.
// Staleness is left alone: new steps set while the stale line shows keep both buttons disabled
// until SetStale gets an empty text.
void DirectionsPane::SetSteps(const RouteSteps& steps, const QString& length_unit,
                              const QString& time_unit, const QString& decimal_point) {
  steps_->SetSteps(steps, length_unit, time_unit, decimal_point);
  const bool any = !steps.steps.empty();
  totals_->setText(
      any ? tr("總距離 %1　總時間 %2")
                .arg(steps_->LengthText(steps.total_length), steps_->TimeText(steps.total_time))
          : QString());
  header_->SetFullText(any ? summary() : tr("路線指引:"));
  const bool current = any && stale_line_->isHidden();
  copy_->setEnabled(current);
  save_->setEnabled(current);
}

// Asks isHidden() and not isVisible(), which would also be false whenever the pane itself is off
// screen.
bool DirectionsPane::stale() const { return !stale_line_->isHidden(); }

// Built in two stages: length text L and time text T give "L · T", and longest roads A and B
// extend that to "L · T · 經 A、B". Without steps the result is empty, and SetSteps shows the plain
// caption instead.
QString DirectionsPane::summary() const {
  const RouteSummary summary = SummarizeRoute(steps_->steps());
  if (steps_->steps().steps.empty()) return {};
  QString text = tr("%1 · %2").arg(steps_->LengthText(summary.total_length),
                                   steps_->TimeText(summary.total_time));
  if (!summary.longest_roads.empty()) {
    QStringList roads;
    for (const std::string& road : summary.longest_roads) roads.append(FromUtf8(road));
    text = tr("%1 · 經 %2").arg(text, roads.join(tr("、")));
  }
  return text;
}

void DirectionsPane::SetStale(const QString& why) {
  const bool stale = !why.isEmpty();
  stale_line_->SetFullText(why);
  stale_line_->setVisible(stale);
  // A disabled table also takes no clicks, so stepClicked is not emitted for a stale route.
  table_->setEnabled(!stale);
  const bool current = !stale && !steps_->steps().steps.empty();
  copy_->setEnabled(current);
  save_->setEnabled(current);
}

// Cells are joined by tabs and rows by line feeds, so the text pastes into a spreadsheet as
// columns. The one extra line reserved is for the totals, which are empty when there are no steps.
QString DirectionsPane::Text() const {
  QStringList lines;
  const int rows = steps_->rowCount();
  lines.reserve(rows + 1);
  for (int row = 0; row < rows; ++row)
    lines.append(
        QStringList{steps_->CellText(row, 0), steps_->CellText(row, 1), steps_->CellText(row, 2)}
            .join(QLatin1Char('\t')));
  if (!totals_->text().isEmpty()) lines.append(totals_->text());
  return lines.join(QLatin1Char('\n'));
}
