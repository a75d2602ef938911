#include "ui/map_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "map/diagram.h"
#include "map/labels.h"
#include "map/route_line.h"
#include "network/query_state.h"
#include "routes/number_text.h"
#include "ui/qt_text.h"

namespace {

// How far from a piece, in pixels, the cursor still counts as on it.
constexpr double kPickTolerance = 6.0;
// How far a press may move before it is a drag rather than a click.
constexpr double kDragThreshold = 4.0;
// Room left around what a fit shows, in pixels.
constexpr double kFitMargin = 32.0;
// The scale a fit to a single point takes: a few hundred metres across.
constexpr double kPointScale = 1.0;
// Names are tried only on pieces at least this long on the screen, and at most this many
// are written in one drawing: beyond that a map is no easier to read.
constexpr double kLabelMinExtent = 28.0;
constexpr std::size_t kMaxLabels = 600;

const QColor kBackground(250, 250, 247);
const QColor kPieceColour(150, 150, 150);
const QColor kLabelColour(60, 60, 60);
// The area the start reaches: a wide pale band under the pieces.
const QColor kReachableColour(255, 190, 90, 140);
// The pieces of a road found by name.
const QColor kFoundColour(170, 60, 220, 170);
const QColor kRouteColour(30, 100, 220);
const QColor kStressColour(255, 170, 0);
const QColor kStartColour(20, 160, 60);
const QColor kDestinationColour(210, 40, 40);
const QColor kHoverColour(0, 0, 0);

// One-pixel lines set straight into a 32-bit image, clipped to it: the large networks'
// pieces, far more of them than QPainter draws in a frame's time.
class Pixels {
 public:
  Pixels(QImage& image, uint32_t colour)
      : bits_(reinterpret_cast<uint32_t*>(image.bits())),
        stride_(image.bytesPerLine() / 4),
        width_(image.width()),
        height_(image.height()),
        colour_(colour) {}

  void Line(double x0, double y0, double x1, double y1) {
    if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 < width_ && x1 < width_ && y0 < height_ &&
        y1 < height_) {
      Inside(x0, y0, x1, y1);
      return;
    }
    // Liang-Barsky: the part of the line inside the image.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, width_ - 1e-6 - x0, y0, height_ - 1e-6 - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
      if (t0 > t1) return;
    }
    Inside(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy);
  }

 private:
  // A line whose ends lie in the image.
  void Inside(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy))) + 1;
    const double sx = dx / steps, sy = dy / steps;
    for (int i = 0; i <= steps; ++i) {
      const int px = std::min(static_cast<int>(x0 + i * sx), width_ - 1);
      const int py = std::min(static_cast<int>(y0 + i * sy), height_ - 1);
      bits_[py * stride_ + px] = colour_;
    }
  }

  uint32_t* bits_;
  qsizetype stride_;
  int width_;
  int height_;
  uint32_t colour_;
};

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  QFont labels(QStringLiteral("新細明體"));
  labels.setPixelSize(12);
  setFont(labels);
}

MapView::~MapView() = default;

void MapView::SetScene(std::shared_ptr<const MapScene> scene, const QueryState* state) {
  scene_ = std::move(scene);
  state_ = state;
  route_.clear();
  start_picks_.clear();
  destination_picks_.clear();
  route_line_.clear();
  stressed_line_.clear();
  hover_.reset();
  FitAll();
}

void MapView::SetRoute(std::vector<std::size_t> records) {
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

void MapView::SetFound(std::vector<std::size_t> records) {
  found_ = std::move(records);
  update();
}

void MapView::SetReachable(std::vector<std::size_t> records) {
  reachable_ = std::move(records);
  update();
}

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
  viewport_.SetSize(width(), height());
  viewport_.Fit(box, kFitMargin, kPointScale);
  ViewChanged();
}

void MapView::FitAll() {
  viewport_.SetSize(width(), height());
  if (scene_ && !scene_->Bounds().Empty()) viewport_.Fit(scene_->Bounds(), kFitMargin, kPointScale);
  ViewChanged();
}

void MapView::FitRecords(const std::vector<std::size_t>& records) {
  if (!scene_) return;
  const WorldBox box = scene_->BoxOf(records);
  if (box.Empty()) return;
  viewport_.SetSize(width(), height());
  viewport_.Fit(box, kFitMargin, kPointScale);
  ViewChanged();
}

QPointF MapView::ToScreen(const MapPoint& p) const {
  const ScreenPoint s = viewport_.ToScreen(scene_->ToWorld(p));
  return {s.x, s.y};
}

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
    if (d >= left && d > 0) return a + (b - a) * (left / d);
    left -= d;
  }
  return ToScreen(line.back());
}

std::optional<std::size_t> MapView::PieceAt(QPointF at) const {
  if (!scene_) return std::nullopt;
  const WorldPoint world = viewport_.ToWorld({at.x(), at.y()});
  return scene_->PieceAt(world, kPickTolerance / viewport_.scale());
}

QString MapView::Describe(std::size_t record) const {
  if (!state_ || record >= state_->network_nodes.size() || record >= state_->loaded_records)
    return {};
  const DList& node = *state_->network_nodes[record];
  QString length = QStringLiteral("—");
  QString time = QStringLiteral("—");
  if (scene_) {
    if (const auto weights = scene_->WeightsOf(*state_, record)) {
      length = FromUtf8(IntToStr(weights->length));
      time = FromUtf8(FloatToStr(weights->time));
      if (!length_unit_.isEmpty()) length += QLatin1Char(' ') + length_unit_;
      if (!time_unit_.isEmpty()) time += QLatin1Char(' ') + time_unit_;
    }
  }
  return tr("%1　記錄 %2　長度 %3　時間 %4")
      .arg(FromUtf8(node.roadname), QString::number(node.number), length, time);
}

void MapView::SetUnits(const QString& length_unit, const QString& time_unit) {
  length_unit_ = length_unit;
  time_unit_ = time_unit;
}

void MapView::ViewChanged() {
  network_stale_ = true;
  update();
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const WorldPoint center = viewport_.center();
  viewport_.SetSize(width(), height());
  viewport_.SetCenterAndScale(center, viewport_.scale());
  ViewChanged();
}

void MapView::RenderNetwork() {
  network_stale_ = false;
  labelled_.clear();
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
  if (network_.size() != pixels) network_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  network_.setDevicePixelRatio(ratio);
  network_.fill(kBackground);
  if (!scene_) return;

  viewport_.SetSize(width(), height());
  // The view's affine map from the stored points to the widget.
  const double s = viewport_.scale();
  const double ax = s * scene_->kx(), ay = -s * scene_->ky();
  const double bx = viewport_.width() / 2 - viewport_.center().x * s;
  const double by = viewport_.height() / 2 + viewport_.center().y * s;

  WorldBox seen = viewport_.Visible();
  const double slack = 2.0 / s;
  seen.min_x -= slack, seen.min_y -= slack, seen.max_x += slack, seen.max_y += slack;
  // A view of much of the network goes through every line, which costs less than asking
  // the index for most of them; a closer view asks the index.
  const WorldBox& all = scene_->Bounds();
  const double shown =
      std::max(0.0, std::min(seen.max_x, all.max_x) - std::max(seen.min_x, all.min_x)) *
      std::max(0.0, std::min(seen.max_y, all.max_y) - std::max(seen.min_y, all.min_y));
  const bool every = shown >= 0.25 * all.Width() * all.Height();
  std::vector<uint32_t> visible;
  if (!every) visible = scene_->RecordsIn(seen);
  const std::size_t count = every ? scene_->RecordCount() : visible.size();

  // A small network's pieces are drawn smooth by QPainter; a large network's are one-pixel
  // lines set straight into the image.
  const bool small = scene_->RecordCount() <= kMaxDiagramRecords;
  Pixels plot(network_, kPieceColour.rgba());
  const double px = ax * ratio, pbx = bx * ratio, py = ay * ratio, pby = by * ratio;
  std::vector<QLineF> lines;
  std::vector<QPointF> singles;  // pieces of one point
  std::vector<uint32_t> labelable;
  const double label_extent = kLabelMinExtent * ratio;
  for (std::size_t k = 0; k < count; ++k) {
    const uint32_t r = every ? static_cast<uint32_t>(k) : visible[k];
    const std::span<const MapPoint> line = scene_->Line(r);
    if (line.empty()) continue;
    // In device pixels.
    double x0 = px * line[0].x + pbx, y0 = py * line[0].y + pby;
    double min_x = x0, max_x = x0, min_y = y0, max_y = y0;
    if (line.size() == 1) {
      if (small)
        singles.emplace_back(x0 / ratio, y0 / ratio);
      else
        plot.Line(x0, y0, x0, y0);
      continue;
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
      const double x1 = px * line[i].x + pbx, y1 = py * line[i].y + pby;
      if (small)
        lines.emplace_back(x0 / ratio, y0 / ratio, x1 / ratio, y1 / ratio);
      else
        plot.Line(x0, y0, x1, y1);
      min_x = std::min(min_x, x1), max_x = std::max(max_x, x1);
      min_y = std::min(min_y, y1), max_y = std::max(max_y, y1);
      x0 = x1, y0 = y1;
    }
    const bool seen_here =
        max_x >= 0 && max_y >= 0 && min_x < network_.width() && min_y < network_.height();
    if (seen_here && (max_x - min_x >= label_extent || max_y - min_y >= label_extent))
      labelable.push_back(r);
  }

  QPainter painter(&network_);
  painter.setRenderHint(QPainter::Antialiasing, small);
  QPen pen(kPieceColour, 1.5);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.setBrush(kPieceColour);
  for (const QPointF& p : singles) painter.drawEllipse(p, 2.5, 2.5);
  if (!scene_->UndrawnLinks().empty()) {
    // The links no piece shows, so that every way on can be seen.
    QPen dashed(kPieceColour, 1.0, Qt::DashLine);
    dashed.setCosmetic(true);
    painter.setPen(dashed);
    for (const auto& [from, to] : scene_->UndrawnLinks())
      painter.drawLine(ToScreen(scene_->Line(from).back()), ToScreen(scene_->Line(to).back()));
    painter.setPen(pen);
  }
  if (scene_->geometry().source == GeometrySource::Layout) {
    // A diagram's pieces meet at points: show them.
    painter.setBrush(kPieceColour);
    for (std::size_t r = 0; r < scene_->RecordCount(); ++r)
      for (const MapPoint& p : scene_->Line(r)) painter.drawEllipse(ToScreen(p), 2.5, 2.5);
  }

  // Names where they fit, in table order, none over another.
  if (!state_) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(kLabelColour);
  const QFontMetricsF metrics(font());
  LabelSpace space(width(), height());
  std::vector<ScreenPoint> points;
  for (const uint32_t r : labelable) {
    if (labelled_.size() >= kMaxLabels) break;
    if (r >= state_->loaded_records || r >= state_->network_nodes.size()) continue;
    const std::string& name = state_->network_nodes[r]->roadname;
    if (!NameIsLabelled(name)) continue;
    points.clear();
    for (const MapPoint& p : scene_->Line(r)) points.push_back({ax * p.x + bx, ay * p.y + by});
    const QString text = FromUtf8(name);
    const double text_width = metrics.horizontalAdvance(text);
    auto at = FitAlong(points, text_width, 4.0);
    if (!at) continue;
    // Written over the line, not on it: the label's middle is half its height off the line.
    const double turn = at->angle * std::numbers::pi / 180.0, lift = metrics.height() / 2 + 1;
    at->center.x += std::sin(turn) * lift;
    at->center.y -= std::cos(turn) * lift;
    if (!space.Take(*at, text_width + 4, metrics.height(), name)) continue;
    painter.save();
    painter.translate(at->center.x, at->center.y);
    painter.rotate(at->angle);
    painter.drawText(QPointF(-text_width / 2, metrics.ascent() - metrics.height() / 2), text);
    painter.restore();
    labelled_.push_back(r);
  }
}

void MapView::DrawLine(QPainter& painter, const std::vector<MapPoint>& line) const {
  if (line.empty()) return;
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(line.size()));
  for (const MapPoint& p : line) polygon.append(ToScreen(p));
  if (polygon.size() == 1)
    painter.drawPoint(polygon.front());
  else
    painter.drawPolyline(polygon);
}

void MapView::DrawPieces(QPainter& painter, const std::vector<std::size_t>& records) const {
  for (const std::size_t r : records) {
    const std::span<const MapPoint> line = scene_->Line(r);
    if (line.empty()) continue;
    if (line.size() == 1) {
      painter.drawPoint(ToScreen(line.front()));
      continue;
    }
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(line.size()));
    for (const MapPoint& p : line) polygon.append(ToScreen(p));
    painter.drawPolyline(polygon);
  }
}

void MapView::paintEvent(QPaintEvent*) {
  if (network_stale_ || network_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
    RenderNetwork();
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), network_);
  if (!scene_) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  const auto pen = [](const QColor& colour, double width) {
    QPen p(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setCosmetic(true);
    return p;
  };
  painter.setPen(pen(kReachableColour, 5));
  DrawPieces(painter, reachable_);
  painter.setPen(pen(kFoundColour, 6));
  DrawPieces(painter, found_);
  painter.setPen(pen(kStressColour, 10));
  DrawLine(painter, stressed_line_);
  painter.setPen(pen(kRouteColour, 4));
  DrawLine(painter, route_line_);
  painter.setPen(pen(kStartColour, 3));
  DrawPieces(painter, start_picks_);
  painter.setPen(pen(kDestinationColour, 3));
  DrawPieces(painter, destination_picks_);
  if (hover_) {
    painter.setPen(pen(kHoverColour, 3));
    DrawPieces(painter, {*hover_});
  }
  // The route's start and end.
  if (!route_line_.empty()) {
    const auto mark = [&](const MapPoint& p, const QColor& colour) {
      painter.setPen(QPen(Qt::white, 2));
      painter.setBrush(colour);
      painter.drawEllipse(ToScreen(p), 7, 7);
    };
    mark(route_line_.front(), kStartColour);
    mark(route_line_.back(), kDestinationColour);
  }
}

void MapView::SetHover(std::optional<std::size_t> record) {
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
    if (!dragging_ && QLineF(*pressed_at_, at).length() >= kDragThreshold) dragging_ = true;
    if (dragging_) {
      viewport_.Pan(at.x() - drag_last_.x(), at.y() - drag_last_.y());
      drag_last_ = at;
      ViewChanged();
      return;
    }
  }
  SetHover(PieceAt(at));
}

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
