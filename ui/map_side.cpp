/*
 * Builds the map tab, its toolbar, legend and hover line, and the directions pane, and keeps them
 * in step with a form model. Load comes first: it reads or lays out the network's geometry and
 * makes the scene, or puts a one-line note in the map's place. Show then passes the model's picks,
 * route and steps on to the map and the directions. A null scene_ means there is no map, and the
 * methods that need one return early on it. Clicks on the map leave as signals, while saving and
 * copying read the model and scene as they stand at that moment.
 */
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
#include <QDir>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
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
#include "form/name_index.h"
#include "ui/directions_pane.h"
#include "ui/elided_label.h"
#include "ui/name_completer.h"
#include "ui/map_view.h"
#include "ui/qt_text.h"
#include "ui/window_frame.h"
#include "ui/window_settings.h"
#include "ui/window_texts.h"

namespace {

// How long the status bar says what was saved or copied.
constexpr int kSavedMessageTime = 8000;

}  // namespace

// Members are initialized in the order the header declares them, not the order written here.
// legend_ takes map_ as its parent and find_completer_ takes find_, so map_ and find_ must stay
// declared ahead of them.
MapSide::MapSide(WindowFrame& frame, Alerts& alerts, QObject* parent)
    : QObject(parent),
      alerts_(alerts),
      frame_(frame),
      map_(new MapView),
      directions_(new DirectionsPane),
      stack_(new QStackedWidget),
      note_(new QLabel),
      fit_(new QPushButton(tr("全圖"))),
      reachable_button_(new QPushButton(tr("可到達範圍"))),
      save_map_(new QPushButton(tr("另存地圖…"))),
      find_(new QLineEdit),
      hover_line_(new ElidedLabel),
      bar_(new QToolBar),
      legend_(new QLabel(map_)),
      set_start_(new QPushButton(tr("設為起點"))),
      set_destination_(new QPushButton(tr("設為目的地"))),
      find_completer_(new NameCompleter(find_)) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A toolbar: what does not fit the map's width moves into its overflow menu.
  bar_->setObjectName(QStringLiteral("MapToolBar"));
  bar_->setMovable(false);
  bar_->setFloatable(false);
  fit_->setToolTip(tr("顯示整個路網"));
  bar_->addWidget(fit_);
  reachable_button_->setCheckable(true);
  reachable_button_->setChecked(true);
  reachable_button_->setToolTip(tr("標示起點可到達的道路（目的地清單中的道路）"));
  bar_->addWidget(reachable_button_);
  find_->setObjectName(QStringLiteral("FindBox"));
  find_->setPlaceholderText(tr("尋找道路"));
  find_->setClearButtonEnabled(true);
  {
    // Room for a dozen characters of a name, and for the placeholder.
    const QFontMetrics metrics(find_->font());
    // The wider of twelve letters M and the placeholder decides the width, with 40 pixels added. A
    // text width of 120 gives a minimum of 160 and a maximum of 260; a width of 240 gives 280 for
    // both, so the maximum cannot fall below the minimum.
    const int text = std::max(metrics.horizontalAdvance(QLatin1Char('M')) * 12,
                              metrics.horizontalAdvance(find_->placeholderText()));
    find_->setMinimumWidth(text + 40);
    find_->setMaximumWidth(std::max(text + 40, 260));
  }
  bar_->addWidget(find_);
  set_start_->setToolTip(tr("把找到的道路設為起點"));
  set_destination_->setToolTip(tr("把找到的道路設為目的地"));
  // Both buttons act on found_name_, which is empty until FindRoad finds a road, so they start
  // disabled.
  set_start_->setEnabled(false);
  set_destination_->setEnabled(false);
  bar_->addWidget(set_start_);
  bar_->addWidget(set_destination_);
  bar_->addWidget(save_map_);
  connect(save_map_, &QPushButton::clicked, this, &MapSide::AskAndSaveMapImage);
  // The box is filled with the chosen name in full, since the user may have typed only a part of
  // it.
  connect(find_completer_, &NameCompleter::chosen, this, [this](const std::string& name) {
    find_->setText(FromUtf8(name));
    FindRoad(name);
  });
  connect(set_start_, &QPushButton::clicked, this, [this] {
    if (!found_name_.empty()) emit startNamed(found_name_);
  });
  connect(set_destination_, &QPushButton::clicked, this, [this] {
    if (!found_name_.empty()) emit destinationNamed(found_name_);
  });
  layout->addWidget(bar_);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  stack_->addWidget(map_);
  stack_->addWidget(note_);
  layout->addWidget(stack_, 1);
  // Hovering names the piece in the status bar, where a long name takes no room from the
  // map's tools.
  hover_line_->setObjectName(QStringLiteral("HoverLine"));
  hover_line_->SetFullText(tr("按一下道路設為起點，按右鍵設為目的地"));
  // The stretch of 1 gives the hover line the bar's spare width. Messages from showMessage cover
  // it for their time, after which it is visible again.
  frame.statusBar()->addWidget(hover_line_, 1);
  frame.SetMap(page);
  frame.SetDirections(directions_);

  legend_->setObjectName(QStringLiteral("MapLegend"));
  legend_->setTextFormat(Qt::RichText);
  legend_->setAutoFillBackground(true);
  legend_->setStyleSheet(QStringLiteral(
      "QLabel { background: rgba(255, 255, 255, 220); border: 1px solid #bbb; padding: 4px; }"));
  {
    // Each row takes its colour from MapMarkColour, so the legend follows that function's colours.
    // The text is escaped because the label shows rich text.
    const auto row = [](MapMark mark, const QString& text) {
      return QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
          .arg(MapMarkColour(mark).name(), text.toHtmlEscaped());
    };
    legend_->setText(QStringList{row(MapMark::Start, tr("起點")),
                                 row(MapMark::Destination, tr("目的地")),
                                 row(MapMark::Route, tr("路線")),
                                 row(MapMark::Reachable, tr("可到達範圍")),
                                 row(MapMark::Found, tr("找到的道路"))}
                         .join(QStringLiteral("<br>")));
  }
  legend_->adjustSize();
  // The legend is a child laid over the map and belongs to no layout, so nothing moves it when the
  // map changes size. Watching the map's events lets eventFilter do that.
  map_->installEventFilter(this);

  connect(fit_, &QPushButton::clicked, map_, &MapView::FitAll);
  // Setting the revision to 0 defeats the early return in ShowReachable. Without it, switching the
  // button off and on again with the same destination list would leave the area cleared.
  connect(reachable_button_, &QPushButton::toggled, this, [this] {
    reachable_revision_ = 0;
    ShowReachable();
  });
  connect(map_, &MapView::hovered, this, [this](const QString& text) {
    hover_line_->SetFullText(text.isEmpty() ? tr("按一下道路設為起點，按右鍵設為目的地") : text);
  });
  connect(map_, &MapView::startPicked, this, &MapSide::startPicked);
  connect(map_, &MapView::destinationPicked, this, &MapSide::destinationPicked);
  connect(directions_, &DirectionsPane::stepClicked, this, &MapSide::ShowStep);
  connect(directions_, &DirectionsPane::copyRequested, this, &MapSide::CopyRoute);
  connect(directions_, &DirectionsPane::saveRequested, this, &MapSide::AskAndSaveRoute);
}

MapSide::~MapSide() = default;

// The map's events are only observed: the base class returns false, so the map still receives its
// resize and show events.
bool MapSide::eventFilter(QObject* watched, QEvent* event) {
  if (watched == map_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    UpdateLegendPlace();
  return QObject::eventFilter(watched, event);
}

// Puts the legend 8 pixels from the top and right edges. A map 800 wide and a legend 120 wide give
// x = 672; on a map narrower than the legend, x stops at 0 so that the start of the text stays in
// view.
void MapSide::UpdateLegendPlace() {
  legend_->adjustSize();
  legend_->move(std::max(0, map_->width() - legend_->width() - 8), 8);
}

// The wish is remembered even while there is no map, and Load applies it when one appears.
void MapSide::SetLegendShown(bool shown) {
  legend_wanted_ = shown;
  legend_->setVisible(shown && scene_ != nullptr);
  if (shown) UpdateLegendPlace();
}

void MapSide::AskAndSaveMapImage() {
  if (!scene_) return;
  const QString path = QFileDialog::getSaveFileName(
      map_->window(), tr("另存地圖"), QDir(LastFolder(FolderUse::Saved)).filePath("map.png"),
      tr("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"));
  if (path.isEmpty()) return;
  // The folder is kept before the save is tried, so the next dialog opens there even if this save
  // fails.
  KeepFolderOf(FolderUse::Saved, path);
  if (SaveMapImage(path))
    frame_.statusBar()->showMessage(tr("已將地圖存到 %1").arg(QDir::toNativeSeparators(path)),
                                    kSavedMessageTime);
}

void MapSide::AskAndSaveRoute() {
  // A route that no longer answers the picks, or an empty one, is turned away before the dialog
  // opens.
  if (!routeCurrent()) return;
  const QString path = QFileDialog::getSaveFileName(
      directions_->window(), tr("另存路線"),
      QDir(LastFolder(FolderUse::Saved)).filePath("route.geojson"),
      tr("GeoJSON (*.geojson *.json)"));
  if (path.isEmpty()) return;
  KeepFolderOf(FolderUse::Saved, path);
  if (SaveRoute(path))
    frame_.statusBar()->showMessage(
        tr("已將路線存為 GeoJSON：%1").arg(QDir::toNativeSeparators(path)), kSavedMessageTime);
}

// The label keeps its old text once a map is shown again, so the page on top of the stack decides
// whether there is a note, not the text itself.
QString MapSide::note() const {
  return stack_->currentWidget() == note_ ? note_->text() : QString();
}

// Picks, route and steps are not shown here; Show does that afterwards. The model is kept by
// pointer, so it must outlive its use by this object.
void MapSide::Load(RoadSource& source, const FormModel& model, PreparedSource* prepared) {
  model_ = &model;
  const RoadNetwork& network = model.network();
  length_unit_ = FromUtf8(model.length_unit_text);
  // Cleared first, because a source without units would otherwise leave the previous network's
  // time unit in place.
  time_unit_.clear();
  if (const auto units = source.Units()) time_unit_ = FromUtf8(units->time_unit);
  map_->SetUnits(ShownUnit(ToUtf8(length_unit_)), ShownUnit(ToUtf8(time_unit_)));

  // Kept for SaveMapImage and SaveRoute, which hand it to the file writers as a file that must not
  // be overwritten.
  database_file_ = source.File();
  GeometryRead read = prepared != nullptr ? prepared->Geometry(source, network)
                                          : ReadSourceGeometry(source, network);
  NetworkGeometry geometry = std::move(read.geometry);
  QString why;
  if (geometry.source == GeometrySource::None) {
    // Only a network without coordinates gets here. One with more than kMaxDiagramRecords records
    // gets a note instead of a diagram.
    if (network.loaded_records > kMaxDiagramRecords) {
      why = tr("這個道路資料表沒有座標，且超過 %1 筆記錄，不繪製地圖。").arg(kMaxDiagramRecords);
    } else {
      // Room along every piece for the longest name.
      const QFontMetricsF metrics(map_->font());
      double longest = 0.0;
      for (std::size_t r = 0; r < network.loaded_records && r < network.network_nodes.size(); ++r)
        longest = std::max(longest,
                           metrics.horizontalAdvance(FromUtf8(network.RecordName(r))));
      // The spacing asked for is the longest name's width in the map's font plus 24, so a longest
      // name of 100 pixels asks for 124. The layout may fail, and then the reason goes into the
      // note.
      if (const auto diagram = LayOutDiagram(DiagramRecords(network), longest + 24))
        geometry = DiagramGeometry(*diagram);
      else
        why = tr("無法排出這個路網的圖形。");
    }
  }
  // A read error replaces the reasons found above, but only if nothing can be drawn. When the
  // diagram worked there are points, and the error does not keep the map away.
  if (read.error && geometry.points.empty()) why = FromUtf8(*read.error);
  if (geometry.points.empty() && why.isEmpty()) why = tr("這個路網沒有可以繪製的道路。");

  // What follows holds record numbers or names of the previous network. Forgetting shown_route_
  // also makes the next Show send its route to the map even if the numbers happen to be the same,
  // since SetScene clears the map's route.
  shown_route_.clear();
  reachable_revision_ = 0;
  map_->SetFound({});
  find_completer_->SetNames(nullptr);
  found_name_.clear();
  set_start_->setEnabled(false);
  set_destination_->setEnabled(false);
  // The cache of RecordsNamed must go too: the same name may stand for other records in the new
  // network.
  named_.clear();
  named_records_.clear();
  if (!why.isEmpty()) {
    // Dropping the scene is what turns off the methods that need a map. The tools that work on the
    // map are disabled with it, so the user sees only the note.
    scene_.reset();
    map_->SetScene(nullptr, nullptr);
    note_->setText(why);
    stack_->setCurrentWidget(note_);
    fit_->setEnabled(false);
    reachable_button_->setEnabled(false);
    find_->setEnabled(false);
    save_map_->setEnabled(false);
    legend_->hide();
    return;
  }
  {
    // The find box's offers: each name once, with its pieces that have a line.
    std::unordered_map<std::string_view, std::size_t> pieces;
    // Counted before the geometry is moved into the scene below, as Line is asked for every record
    // here. A name borne by four records of which three have a line is offered with 3; a name with
    // no line at all is not offered.
    for (std::size_t r = 0; r < network.loaded_records && r < network.network_nodes.size(); ++r)
      if (!geometry.Line(r).empty()) ++pieces[network.RecordName(r)];
    std::vector<std::pair<std::string, std::size_t>> named;
    named.reserve(pieces.size());
    for (const auto& [name, count] : pieces) named.emplace_back(std::string(name), count);
    find_completer_->SetNames(std::make_shared<const NameIndex>(std::move(named)));
  }
  // From here the scene owns the geometry, and the local variable must not be read again. The map
  // and this object share the scene.
  scene_ = std::make_shared<MapScene>(std::move(geometry), network);
  map_->SetScene(scene_, model.shared_network());
  stack_->setCurrentWidget(map_);
  fit_->setEnabled(true);
  reachable_button_->setEnabled(true);
  find_->setEnabled(true);
  save_map_->setEnabled(true);
  legend_->setVisible(legend_wanted_);
}

// Returns the cached list if the same name is asked for again, else scans the loaded records once.
// The reference is to the cache and its contents change with the next other name, so callers copy
// the list. A name without records is scanned for each time. model_ must be set.
const std::vector<std::size_t>& MapSide::RecordsNamed(const std::string& name) {
  if (name == named_ && !named_records_.empty()) return named_records_;
  named_ = name;
  named_records_.clear();
  const RoadNetwork& network = model_->network();
  for (std::size_t r = 0; r < network.loaded_records && r < network.network_nodes.size(); ++r)
    if (network.RecordName(r) == name) named_records_.push_back(r);
  return named_records_;
}

// The directions and the state of the route are updated even without a map; the rest needs a
// scene. Call it after Load, which sets the units used here and the scene.
void MapSide::Show(const FormModel& model, const std::string& destination_text,
                   const QString& stale_line) {
  model_ = &model;
  const QueryState& state = model.state();
  directions_->SetStale(stale_line);
  directions_->SetSteps(model.route_steps(), ShownUnit(ToUtf8(length_unit_)),
                        ShownUnit(ToUtf8(time_unit_)), QLocale().decimalPoint());
  // An empty route counts as not current even when no stale line is given, so there is then
  // nothing to copy or save.
  SetRouteCurrent(stale_line.isEmpty() && !model.route_path().empty());
  if (!scene_) return;

  // A pick on the map is that record; a pick in the start list is the record whose node the
  // search found; a destination is the record picked on the map while the box names it, else
  // every piece of the name the box shows.
  std::vector<std::size_t> start, destination;
  // A record picked on the map wins over the search's origin. With neither, the list stays empty
  // and the map marks no start.
  if (model.start_record())
    start.push_back(*model.start_record());
  else if (state.picked_start && state.start_origin)
    start.push_back(state.start_origin->position);
  const auto record = model.destination_record();
  // The bound is checked before the name is read. If the box has since been changed to another
  // name, the picked record no longer matches and the name's pieces are marked instead.
  if (record && *record < model.network().network_nodes.size() &&
      model.network().RecordName(*record) == destination_text)
    destination.push_back(*record);
  else if (!destination_text.empty())
    destination = RecordsNamed(destination_text);
  map_->SetPicks(std::move(start), std::move(destination));
  ShowReachable();

  const std::vector<std::size_t>& route = model.route_path().records;
  // Show also runs when the route has not changed. Fitting only to a different route keeps the
  // user's own pan and zoom.
  if (route != shown_route_) {
    shown_route_ = route;
    map_->SetRoute(route);
    if (!route.empty()) map_->FitRoute();
  }
  map_->SetRouteStale(!stale_line.isEmpty());
}

bool MapSide::routeCurrent() const { return route_current_; }

// Emits only on a change, so listeners may count on each signal meaning a new state.
void MapSide::SetRouteCurrent(bool current) {
  if (current == route_current_) return;
  route_current_ = current;
  emit routeCurrentChanged(current);
}

// The view is kept as centre x, centre y and scale, in the order RestoreView reads them. Without a
// map nothing is written, so the view kept earlier remains.
void MapSide::SaveView(QSettings& settings, const QString& database) const {
  if (!scene_) return;
  const Viewport& view = map_->viewport();
  settings.setValue(QStringLiteral("map/database"), database);
  settings.setValue(QStringLiteral("map/view"),
                    QVariantList{view.center().x, view.center().y, view.scale()});
}

// Call it after Load, as it needs the scene and SetScene fits the whole network. Settings for
// another database, or a value that is not three finite numbers with a positive scale, leave that
// fitted view as it is.
void MapSide::RestoreView(const QSettings& settings, const QString& database) {
  if (!scene_ || settings.value(QStringLiteral("map/database")).toString() != database) return;
  const QVariantList view = settings.value(QStringLiteral("map/view")).toList();
  if (view.size() != 3) return;
  bool ok[3];
  const double x = view[0].toDouble(&ok[0]), y = view[1].toDouble(&ok[1]),
               scale = view[2].toDouble(&ok[2]);
  // A zero scale must not get through: the map divides by the scale to find the piece under the
  // cursor.
  if (!ok[0] || !ok[1] || !ok[2] || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(scale) || scale <= 0)
    return;
  map_->viewport().SetCenterAndScale({x, y}, scale);
  // The viewport was changed directly, behind the map's back, so the map has to be told.
  map_->ViewportChanged();
}

void MapSide::FindRoad(const std::string& name) {
  if (!model_ || !scene_) return;
  // A copy, because the list is moved into the map below; moving the cached one would empty it.
  std::vector<std::size_t> records = RecordsNamed(name);
  // A name no record bears clears the found road, which disables both buttons and removes the
  // highlight.
  found_name_ = records.empty() ? std::string() : name;
  set_start_->setEnabled(!found_name_.empty());
  set_destination_->setEnabled(!found_name_.empty());
  map_->FitRecords(records);
  map_->SetFound(std::move(records));
}

// Revision 0 stands for nothing shown yet, so it never counts as a match. Otherwise an equal
// revision means the map already holds these records, and the work of ReachableRecords is spared.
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

// Turns a clicked step into a half-open range of places in the route. The end is cut to the
// route's length: in a route of 10 records, a step with first 8 and count 3 gives 8 to 10.
void MapSide::ShowStep(int step) {
  if (!model_ || step < 0) return;
  const auto& steps = model_->route_steps().steps;
  const auto& records = model_->route_path().records;
  if (static_cast<std::size_t>(step) >= steps.size()) return;
  const RouteStep& s = steps[static_cast<std::size_t>(step)];
  map_->StressRoute(s.first, std::min(s.first + s.count, records.size()));
}

void MapSide::CopyRoute() {
  if (!model_ || directions_->stale()) return;
  QString text = ShownRoute(model_->route_text);
  const QString directions = directions_->Text();
  // Puts exactly one line break between the route and the directions when the route text has none
  // at its end, and adds none when it already ends in one.
  if (!directions.isEmpty()) text += (text.endsWith('\n') ? "" : "\n") + directions + '\n';
  QGuiApplication::clipboard()->setText(text);
  frame_.statusBar()->showMessage(tr("已將路線複製到剪貼簿"), kSavedMessageTime);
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
  // These are copies, so removing the hover here leaves the highlight on the screen alone.
  MapMarks marks = map_->Marks();
  marks.hover.reset();
  const RoadNetwork* network = model_ ? &model_->network() : nullptr;
  // The picture has the size of the view in the window, rounded to whole pixels, so the file
  // covers the same stretch of the network. The result is empty on success, else the reason shown
  // to the user.
  const auto why = WritePicture(
      path, *format, QSize(qRound(view.width()), qRound(view.height())),
      [&](QPainter& painter) {
        DrawMapPicture(painter, *scene_, view, network, map_->reachable(), marks);
      },
      {database_file_});
  if (!why) return true;
  alerts_.error(tr("無法寫入 %1：%2").arg(path, *why));
  return false;
}

// Checks only that there is a route and a scene. Whether the route still answers the picks is
// checked by AskAndSaveRoute, so a direct caller must see to it.
bool MapSide::SaveRoute(const QString& path) {
  if (!model_ || !scene_ || model_->route_path().empty()) return false;
  const WeightUnits units{ToUtf8(length_unit_), ToUtf8(time_unit_)};
  const std::string json = RouteGeoJson(model_->network(), scene_->geometry(), model_->route_path(),
                                        model_->route_steps(), units);
  // Written whole or not at all, never over the database or into a FIFO.
  WrittenFile file(QFile::encodeName(path).toStdString());
  // Each step runs only if the ones before it gave no reason to stop, and Commit comes last, so a
  // failed write is never committed. The first reason is the one reported.
  auto why = file.Open({QFile::encodeName(database_file_).toStdString()});
  if (!why && !file.Write(json.data(), json.size())) why = file.error();
  if (!why) why = file.Commit();
  if (!why) return true;
  alerts_.error(tr("無法寫入 %1：%2").arg(path, QString::fromLocal8Bit(*why)));
  return false;
}
