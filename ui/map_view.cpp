/*
 * Draws the network with its marks and turns mouse input into panning, zooming, hovering and
 * picks. The network is painted into an image that is reused until network_stale_ is set; the
 * marks are drawn over it at each paint, so hovering or a new route needs no redrawing of the
 * network. Changes to the view therefore have to set that flag as well as call update. Records are
 * given as numbers that belong to the current scene, so SetScene comes before the picks and the
 * route.
 */
#include "ui/map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "map/map_picture.h"
#include "map/route_line.h"
#include "network/road_network.h"
#include "codec/number_text.h"
#include "ui/qt_text.h"

namespace {

// How far from a piece, in pixels, the cursor still counts as on it.
constexpr double kPickTolerance = 6.0;
// How far a press may move before it is a drag rather than a click.
constexpr double kDragThreshold = 4.0;

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events would arrive only while a button is held, and hovering could not
  // name a piece.
  setMouseTracking(true);
  // Tells Qt not to clear the background before painting, as the network's image covers the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setFont(MapLabelFont());
}

MapView::~MapView() = default;

// Picks, route and hover are dropped because their record numbers belong to the old scene. A null
// scene leaves just the background.
void MapView::SetScene(std::shared_ptr<const MapScene> scene, SharedNetwork network) {
  scene_ = std::move(scene);
  road_network_ = std::move(network);
  route_.clear();
  start_picks_.clear();
  destination_picks_.clear();
  route_line_.clear();
  stressed_line_.clear();
  hover_.reset();
  FitAll();
}

void MapView::SetRoute(std::vector<std::size_t> records) {
  // The stressed line was cut from the old route by position, so it cannot outlive it.
  route_ = std::move(records);
  route_line_.clear();
  stressed_line_.clear();
  if (scene_) route_line_ = RouteLine(scene_->geometry(), route_, 0, route_.size());
  update();
}

void MapView::SetPicks(std::vector<std::size_t> start, std::vector<std::size_t> destination) {
  start_picks_ = std::move(start);
  destination_picks_ = std::move(destination);
  update();
}

void MapView::SetRouteStale(bool stale) {
  if (stale == route_stale_) return;
  route_stale_ = stale;
  update();
}

void MapView::ZoomBy(double factor) {
  if (!scene_) return;
  viewport_.ZoomAt({width() / 2.0, height() / 2.0}, factor);
  ViewChanged();
}

void MapView::SetPointedAt(std::vector<std::size_t> records) {
  if (records == pointed_) return;
  pointed_ = std::move(records);
  if (!pointed_.empty()) {
    // Shown where the view does not already show it.
    const WorldBox box = scene_ ? scene_->BoxOf(pointed_) : WorldBox{};
    // The view moves only if none of the box is in sight, so pointing at pieces already visible
    // does not make the map jump.
    if (scene_ && !viewport_.Visible().Intersects(box)) FitRecords(pointed_);
  }
  update();
}

void MapView::SetFound(std::vector<std::size_t> records) {
  found_ = std::move(records);
  update();
}

void MapView::SetReachable(std::vector<std::size_t> records) {
  if (records == reachable_) return;
  reachable_ = std::move(records);
  // Drawn under the pieces, into the network's image.
  network_stale_ = true;
  update();
}

// The range is half-open and counts places in route_, not record numbers, so SetRoute must have
// been called with the same route. An empty range just removes the stress.
void MapView::StressRoute(std::size_t first, std::size_t last) {
  stressed_line_.clear();
  if (scene_ && first < last) stressed_line_ = RouteLine(scene_->geometry(), route_, first, last);
  if (!stressed_line_.empty()) FitLine(stressed_line_);
  update();
}

void MapView::FitRoute() { FitLine(route_line_); }

void MapView::FitLine(const std::vector<MapPoint>& line) {
  if (!scene_ || line.empty()) return;
  WorldBox box;
  for (const MapPoint& p : line) box.Add(scene_->ToWorld(p));
  FitBox(box);
}

// With nothing to fit, the viewport still takes the widget's size, and ViewChanged has the image
// drawn anew.
void MapView::FitAll() {
  if (scene_ && !scene_->Bounds().Empty()) {
    FitBox(scene_->Bounds());
    return;
  }
  viewport_.SetSize(width(), height());
  ViewChanged();
}

void MapView::FitRecords(const std::vector<std::size_t>& records) {
  if (!scene_) return;
  const WorldBox box = scene_->BoxOf(records);
  if (!box.Empty()) FitBox(box);
}

// While the widget is hidden the box is remembered, and resizeEvent fits it again at each new size
// until the view is changed some other way.
void MapView::FitBox(const WorldBox& box) {
  viewport_.SetSize(width(), height());
  viewport_.Fit(box, kMapFitMargin, kMapPointScale);
  // A map not yet shown has no final size yet: the window lays it out later.
  if (isVisible())
    pending_fit_.reset();
  else
    pending_fit_ = box;
  network_stale_ = true;
  update();
}

QPointF MapView::ToScreen(const MapPoint& p) const {
  const ScreenPoint s = viewport_.ToScreen(scene_->ToWorld(p));
  return {s.x, s.y};
}

// Finds the point halfway along the piece as drawn, in pixels. With segments of 30 and 70, half is
// 50; the first leaves 20, so the point lies 20/70 along the second. A piece of one point gives
// that point.
std::optional<QPointF> MapView::PiecePoint(std::size_t record) const {
  if (!scene_) return std::nullopt;
  const std::span<const MapPoint> line = scene_->Line(record);
  if (line.empty()) return std::nullopt;
  if (line.size() == 1) return ToScreen(line.front());
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const QPointF a = ToScreen(line[i]), b = ToScreen(line[i + 1]);
    total += std::hypot(b.x() - a.x(), b.y() - a.y());
  }
  double left = total / 2;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const QPointF a = ToScreen(line[i]), b = ToScreen(line[i + 1]);
    const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
    // The test for d > 0 prevents a division by zero when points coincide. If the whole piece has
    // no length, its last point is returned below.
    if (d >= left && d > 0) return a + (b - a) * (left / d);
    left -= d;
  }
  return ToScreen(line.back());
}

std::optional<std::size_t> MapView::PieceAt(QPointF at) const {
  if (!scene_) return std::nullopt;
  const WorldPoint world = viewport_.ToWorld({at.x(), at.y()});
  // The tolerance is in pixels and the search in world units, so it is divided by the scale: at
  // scale 2, 6 pixels become 3 units. The reach on the screen is thus the same at any zoom.
  return scene_->PieceAt(world, kPickTolerance / viewport_.scale());
}

QString MapView::Describe(std::size_t record) const {
  if (!road_network_ || record >= road_network_->network_nodes.size() ||
      record >= road_network_->loaded_records)
    return {};
  const DList& node = *road_network_->network_nodes[record];
  // The dashes stay if the scene or the weights are missing, and then no unit is added to them.
  QString length = QStringLiteral("—");
  QString time = QStringLiteral("—");
  if (scene_) {
    if (const auto weights = scene_->WeightsOf(*road_network_, record)) {
      length = FromUtf8(IntToStr(weights->length));
      time = FromUtf8(FloatToStr(weights->time));
      if (!length_unit_.isEmpty()) length += QLatin1Char(' ') + length_unit_;
      if (!time_unit_.isEmpty()) time += QLatin1Char(' ') + time_unit_;
    }
  }
  return tr("%1　記錄 %2　長度 %3　時間 %4")
      .arg(FromUtf8(road_network_->Name(node)), QString::number(node.number), length, time);
}

void MapView::SetUnits(const QString& length_unit, const QString& time_unit) {
  length_unit_ = length_unit;
  time_unit_ = time_unit;
}

void MapView::ViewChanged() {
  // A view set by panning, zooming or resizing replaces a fit still waiting, which would otherwise
  // undo it at the next resize.
  pending_fit_.reset();
  network_stale_ = true;
  update();
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The waiting fit is kept after use, as the window may be laid out in several steps before it is
  // shown.
  if (pending_fit_) {
    viewport_.SetSize(width(), height());
    viewport_.Fit(*pending_fit_, kMapFitMargin, kMapPointScale);
    network_stale_ = true;
    update();
    return;
  }
  // Read before the size changes, then set again, so the same place stays in the middle at the
  // same scale.
  const WorldPoint center = viewport_.center();
  viewport_.SetSize(width(), height());
  viewport_.SetCenterAndScale(center, viewport_.scale());
  ViewChanged();
}

void MapView::RenderNetwork() {
  network_stale_ = false;
  labelled_.clear();
  const qreal ratio = devicePixelRatioF();
  // The image is made in device pixels to stay sharp: 800 by 600 at ratio 1.5 gives 1200 by 900.
  // At least one pixel each way keeps it a valid image to paint on.
  const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
  if (network_.size() != pixels) network_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  network_.setDevicePixelRatio(ratio);
  network_.fill(kMapBackground);
  if (!scene_) return;
  viewport_.SetSize(width(), height());
  QPainter painter(&network_);
  labelled_ = DrawNetwork(painter, *scene_, viewport_, road_network_.get(), font(), reachable_);
}

MapMarks MapView::Marks() const {
  MapMarks marks;
  marks.found = found_;
  marks.pointed = pointed_;
  marks.stressed_line = stressed_line_;
  marks.route_line = route_line_;
  marks.start_picks = start_picks_;
  marks.destination_picks = destination_picks_;
  marks.hover = hover_;
  marks.route_stale = route_stale_;
  return marks;
}

void MapView::paintEvent(QPaintEvent*) {
  // Comparing sizes in device pixels also catches a changed pixel ratio, for which no resize need
  // come.
  if (network_stale_ || network_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
    RenderNetwork();
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), network_);
  if (!scene_) return;
  DrawMarks(painter, *scene_, viewport_, Marks());
  DrawScaleBar(painter, *scene_, viewport_);
}

void MapView::SetHover(std::optional<std::size_t> record) {
  // Mouse moves come in great numbers; only a change of piece is announced. Leaving a piece sends
  // an empty text.
  if (record == hover_) return;
  hover_ = record;
  emit hovered(record ? Describe(*record) : QString());
  update();
}

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  pressed_at_ = event->position();
  pressed_button_ = event->button();
  dragging_ = false;
  drag_last_ = event->position();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (pressed_at_ && pressed_button_ == Qt::LeftButton && (event->buttons() & Qt::LeftButton)) {
    // A move of 3 pixels is still a click, one of 4 or more a drag. Once begun, a drag stays one
    // even if the cursor returns to its start.
    if (!dragging_ && QLineF(*pressed_at_, at).length() >= kDragThreshold) dragging_ = true;
    if (dragging_) {
      // drag_last_ still holds the press point when the drag begins, so the first pan makes up for
      // the distance moved until then.
      viewport_.Pan(at.x() - drag_last_.x(), at.y() - drag_last_.y());
      drag_last_ = at;
      ViewChanged();
      return;
    }
  }
  SetHover(PieceAt(at));
}

// Only the button pressed last counts. The right button never drags, so its release is a click
// however far it moved, and the piece is the one under the cursor at release.
void MapView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_at_ || event->button() != pressed_button_) return;
  const bool click = !dragging_;
  pressed_at_.reset();
  dragging_ = false;
  if (!click) return;
  const auto piece = PieceAt(event->position());
  if (!piece) return;
  if (event->button() == Qt::LeftButton)
    emit startPicked(*piece);
  else
    emit destinationPicked(*piece);
}

void MapView::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120 units. One notch forward zooms by 1.25, two by 1.5625 and one back
  // by 0.8, so opposite notches cancel out. Purely sideways scrolling gives 0 and changes nothing.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  viewport_.ZoomAt({event->position().x(), event->position().y()}, std::pow(1.25, steps));
  ViewChanged();
  event->accept();
}

void MapView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  SetHover(std::nullopt);
}
