#include "ui/map_side.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QClipboard>
#include <QEvent>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "form/form_model.h"
#include "form/prepared_source.h"
#include "map/diagram.h"
#include "map/geometry_reader.h"
#include "map/map_picture.h"
#include "map/map_scene.h"
#include "map/source_geometry.h"
#include "map/route_geojson.h"
#include "network/road_source.h"
#include "network/written_file.h"
#include "ui/alerts.h"
#include "ui/directions_pane.h"
#include "ui/map_view.h"
#include "ui/qt_text.h"
#include "ui/window_frame.h"
#include "ui/window_texts.h"

MapSide::MapSide(WindowFrame& frame, Alerts& alerts, QObject* parent)
    : QObject(parent),
      alerts_(alerts),
      map_(new MapView),
      directions_(new DirectionsPane),
      stack_(new QStackedWidget),
      note_(new QLabel),
      hover_line_(new QLabel),
      fit_(new QPushButton(tr("全圖"))),
      reachable_button_(new QPushButton(tr("可到達範圍"))),
      save_map_(new QPushButton(tr("另存地圖…"))),
      find_(new QLineEdit),
      find_offers_(new QStringListModel(this)) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(6, 4, 6, 4);
  fit_->setToolTip(tr("顯示整個路網"));
  bar->addWidget(fit_);
  reachable_button_->setCheckable(true);
  reachable_button_->setChecked(true);
  reachable_button_->setToolTip(tr("標示起點可到達的道路（目的地清單中的道路）"));
  bar->addWidget(reachable_button_);
  find_->setPlaceholderText(tr("尋找道路"));
  find_->setClearButtonEnabled(true);
  find_->setMaximumWidth(220);
  auto* completer = new QCompleter(find_offers_, find_);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setMaxVisibleItems(15);
  find_->setCompleter(completer);
  completer->popup()->installEventFilter(this);
  bar->addWidget(find_);
  bar->addWidget(save_map_);
  connect(save_map_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(
        map_->window(), tr("另存地圖"), QStringLiteral("map.png"), tr("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"));
    if (!path.isEmpty()) SaveMapImage(path);
  });
  connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this, completer](const QModelIndex& index) {
            const auto* proxy =
                qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
            const int row = proxy ? proxy->mapToSource(index).row() : index.row();
            if (row >= 0 && static_cast<std::size_t>(row) < find_names_.size())
              FindRoad(find_names_[static_cast<std::size_t>(row)]);
          });
  bar->addWidget(hover_line_, 1);
  layout->addLayout(bar);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  stack_->addWidget(map_);
  stack_->addWidget(note_);
  layout->addWidget(stack_, 1);
  hover_line_->setText(tr("按一下道路設為起點，按右鍵設為目的地"));
  frame.SetMap(page);
  frame.SetDirections(directions_);

  connect(fit_, &QPushButton::clicked, map_, &MapView::FitAll);
  connect(reachable_button_, &QPushButton::toggled, this, [this] {
    reachable_revision_ = 0;
    ShowReachable();
  });
  connect(map_, &MapView::hovered, this, [this](const QString& text) {
    hover_line_->setText(text.isEmpty() ? tr("按一下道路設為起點，按右鍵設為目的地") : text);
  });
  connect(map_, &MapView::startPicked, this, &MapSide::startPicked);
  connect(map_, &MapView::destinationPicked, this, &MapSide::destinationPicked);
  connect(directions_, &DirectionsPane::stepClicked, this, &MapSide::ShowStep);
  connect(directions_, &DirectionsPane::copyRequested, this, &MapSide::CopyRoute);
  connect(directions_, &DirectionsPane::saveRequested, this, [this] {
    const QString path = QFileDialog::getSaveFileName(directions_->window(), tr("另存路線"),
                                                      QStringLiteral("route.geojson"),
                                                      tr("GeoJSON (*.geojson *.json)"));
    if (!path.isEmpty()) SaveRoute(path);
  });
}

MapSide::~MapSide() = default;

bool MapSide::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && !offers_measured_) {
    auto* popup = qobject_cast<QWidget*>(watched);
    if (popup && popup == find_->completer()->popup()) {
      // The offers' list as wide as its longest offer (within reason), so no name is cut.
      // Measured as it first opens: measuring every name would delay the window's opening
      // more than the rest of the map's loading.
      offers_measured_ = true;
      const QFontMetrics metrics(popup->font());
      int widest = 0;
      for (const QString& offer : find_offers_->stringList())
        widest = std::max(widest, metrics.horizontalAdvance(offer));
      popup->setMinimumWidth(std::min(widest + 40, 600));
    }
  }
  return QObject::eventFilter(watched, event);
}

QString MapSide::note() const {
  return stack_->currentWidget() == note_ ? note_->text() : QString();
}

void MapSide::Load(RoadSource& source, const FormModel& model, PreparedSource* prepared) {
  model_ = &model;
  const QueryState& state = model.state();
  length_unit_ = FromUtf8(model.length_unit_text);
  time_unit_.clear();
  if (const auto units = source.Units()) time_unit_ = FromUtf8(units->time_unit);
  map_->SetUnits(ShownUnit(ToUtf8(length_unit_)), ShownUnit(ToUtf8(time_unit_)));

  database_file_ = source.File();
  GeometryRead read = prepared != nullptr ? prepared->Geometry(source, state)
                                          : ReadSourceGeometry(source, state);
  NetworkGeometry geometry = std::move(read.geometry);
  QString why;
  if (geometry.source == GeometrySource::None) {
    if (state.network().loaded_records > kMaxDiagramRecords) {
      why = tr("這個道路資料表沒有座標，且超過 %1 筆記錄，不繪製地圖。").arg(kMaxDiagramRecords);
    } else {
      // Room along every piece for the longest name.
      const QFontMetricsF metrics(map_->font());
      double longest = 0.0;
      for (std::size_t r = 0; r < state.network().loaded_records && r < state.network().network_nodes.size(); ++r)
        longest = std::max(longest,
                           metrics.horizontalAdvance(FromUtf8(state.network().network_nodes[r]->roadname)));
      if (const auto diagram = LayOutDiagram(DiagramRecords(state), longest + 24))
        geometry = DiagramGeometry(*diagram);
      else
        why = tr("無法排出這個路網的圖形。");
    }
  }
  if (read.error && geometry.points.empty()) why = FromUtf8(*read.error);
  if (geometry.points.empty() && why.isEmpty()) why = tr("這個路網沒有可以繪製的道路。");

  shown_route_.clear();
  reachable_revision_ = 0;
  map_->SetFound({});
  find_names_.clear();
  find_offers_->setStringList({});
  named_.clear();
  named_records_.clear();
  if (!why.isEmpty()) {
    scene_.reset();
    map_->SetScene(nullptr, nullptr);
    note_->setText(why);
    stack_->setCurrentWidget(note_);
    fit_->setEnabled(false);
    reachable_button_->setEnabled(false);
    return;
  }
  {
    // The find box's offers: each name once, in the order of the names, with its pieces.
    std::unordered_map<std::string_view, std::size_t> pieces;
    for (std::size_t r = 0; r < state.network().loaded_records && r < state.network().network_nodes.size(); ++r)
      if (!geometry.Line(r).empty()) ++pieces[state.network().network_nodes[r]->roadname];
    std::vector<std::pair<std::string_view, std::size_t>> named(pieces.begin(), pieces.end());
    std::sort(named.begin(), named.end());
    find_names_.clear();
    find_names_.reserve(named.size());
    QStringList offers;
    offers.reserve(static_cast<qsizetype>(named.size()));
    // The offer's pattern for each count of pieces, translated once.
    std::unordered_map<std::size_t, QString> patterns;
    for (const auto& [name, count] : named) {
      find_names_.emplace_back(name);
      auto [pattern, added] = patterns.try_emplace(count);
      if (added) pattern->second = tr("%1（%n 段）", nullptr, static_cast<int>(count));
      offers.append(pattern->second.arg(QString::fromUtf8(name.data(),
                                                          static_cast<qsizetype>(name.size()))));
    }
    find_offers_->setStringList(offers);
    offers_measured_ = false;
  }
  scene_ = std::make_shared<MapScene>(std::move(geometry), state);
  map_->SetScene(scene_, &state);
  stack_->setCurrentWidget(map_);
  fit_->setEnabled(true);
  reachable_button_->setEnabled(true);
}

const std::vector<std::size_t>& MapSide::RecordsNamed(const std::string& name) {
  if (name == named_ && !named_records_.empty()) return named_records_;
  named_ = name;
  named_records_.clear();
  const QueryState& state = model_->state();
  for (std::size_t r = 0; r < state.network().loaded_records && r < state.network().network_nodes.size(); ++r)
    if (state.network().network_nodes[r]->roadname == name) named_records_.push_back(r);
  return named_records_;
}

void MapSide::Show(const FormModel& model) {
  model_ = &model;
  const QueryState& state = model.state();
  directions_->SetSteps(model.route_steps(), ShownUnit(ToUtf8(length_unit_)),
                        ShownUnit(ToUtf8(time_unit_)), QLocale().decimalPoint());
  if (!scene_) return;

  // A pick on the map is that record; a pick in the start list is the record whose node the
  // search found; a destination picked in its list is every piece of that name.
  std::vector<std::size_t> start, destination;
  if (model.start_record())
    start.push_back(*model.start_record());
  else if (state.picked_start && state.start_origin)
    start.push_back(state.start_origin->position);
  if (model.destination_record())
    destination.push_back(*model.destination_record());
  else if (state.traced_destination)
    destination = RecordsNamed(*state.traced_destination);
  map_->SetPicks(std::move(start), std::move(destination));
  ShowReachable();

  const std::vector<std::size_t>& route = model.route_path().records;
  if (route != shown_route_) {
    shown_route_ = route;
    map_->SetRoute(route);
    if (!route.empty()) map_->FitRoute();
  }
}

void MapSide::SaveView(QSettings& settings, const QString& database) const {
  if (!scene_) return;
  const Viewport& view = map_->viewport();
  settings.setValue(QStringLiteral("map/database"), database);
  settings.setValue(QStringLiteral("map/view"),
                    QVariantList{view.center().x, view.center().y, view.scale()});
}

void MapSide::RestoreView(const QSettings& settings, const QString& database) {
  if (!scene_ || settings.value(QStringLiteral("map/database")).toString() != database) return;
  const QVariantList view = settings.value(QStringLiteral("map/view")).toList();
  if (view.size() != 3) return;
  bool ok[3];
  const double x = view[0].toDouble(&ok[0]), y = view[1].toDouble(&ok[1]),
               scale = view[2].toDouble(&ok[2]);
  if (!ok[0] || !ok[1] || !ok[2] || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(scale) || scale <= 0)
    return;
  map_->viewport().SetCenterAndScale({x, y}, scale);
  map_->ViewportChanged();
}

void MapSide::FindRoad(const std::string& name) {
  if (!model_ || !scene_) return;
  std::vector<std::size_t> records = RecordsNamed(name);
  map_->FitRecords(records);
  map_->SetFound(std::move(records));
}

void MapSide::ShowReachable() {
  if (!model_ || !scene_) return;
  if (!reachable_button_->isChecked()) {
    map_->SetReachable({});
    return;
  }
  // Worked out again only when a pick has refilled the destination list.
  if (reachable_revision_ == model_->destination_items_revision && reachable_revision_ != 0) return;
  reachable_revision_ = model_->destination_items_revision;
  map_->SetReachable(model_->ReachableRecords());
}

void MapSide::ShowStep(int step) {
  if (!model_ || step < 0) return;
  const auto& steps = model_->route_steps().steps;
  const auto& records = model_->route_path().records;
  if (static_cast<std::size_t>(step) >= steps.size()) return;
  const RouteStep& s = steps[static_cast<std::size_t>(step)];
  map_->StressRoute(s.first, std::min(s.first + s.count, records.size()));
}

void MapSide::CopyRoute() {
  if (!model_) return;
  QString text = ShownRoute(model_->route_text);
  const QString directions = directions_->Text();
  if (!directions.isEmpty()) text += (text.endsWith('\n') ? "" : "\n") + directions + '\n';
  QGuiApplication::clipboard()->setText(text);
}

bool MapSide::SaveMapImage(const QString& path) {
  if (!scene_) return false;
  const auto format = PictureFormatOf(path);
  if (!format) {
    alerts_.error(tr("無法寫入 %1：檔名須以 .png、.svg 或 .pdf 結尾").arg(path));
    return false;
  }
  // The view as the window shows it, without the piece under the cursor.
  const Viewport view = map_->viewport();
  MapMarks marks = map_->Marks();
  marks.hover.reset();
  const QueryState* state = model_ ? &model_->state() : nullptr;
  const auto why = WritePicture(
      path, *format, QSize(qRound(view.width()), qRound(view.height())),
      [&](QPainter& painter) {
        DrawMapPicture(painter, *scene_, view, state, map_->reachable(), marks);
      },
      {database_file_});
  if (!why) return true;
  alerts_.error(tr("無法寫入 %1：%2").arg(path, *why));
  return false;
}

bool MapSide::SaveRoute(const QString& path) {
  if (!model_ || !scene_ || model_->route_path().empty()) return false;
  const WeightUnits units{ToUtf8(length_unit_), ToUtf8(time_unit_)};
  const std::string json = RouteGeoJson(model_->state(), scene_->geometry(), model_->route_path(),
                                        model_->route_steps(), units);
  // Written whole or not at all, never over the database or into a FIFO.
  WrittenFile file(QFile::encodeName(path).toStdString());
  auto why = file.Open({QFile::encodeName(database_file_).toStdString()});
  if (!why && !file.Write(json.data(), json.size())) why = file.error();
  if (!why) why = file.Commit();
  if (!why) return true;
  alerts_.error(tr("無法寫入 %1：%2").arg(path, QString::fromLocal8Bit(*why)));
  return false;
}
