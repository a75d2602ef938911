#include "map/map_picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "map/diagram.h"
#include "map/labels.h"
#include "map/scale_bar.h"
#include "network/road_network.h"
#include "network/written_file.h"

namespace {

// Names are tried only on pieces at least this long on the screen, and at most this many
// are written in one drawing: beyond that a map is no easier to read.
constexpr double kLabelMinExtent = 28.0;
constexpr std::size_t kMaxLabels = 600;
// The scale bar's longest length, in pixels, and its room from the corner.
constexpr double kScaleBarMax = 120.0;
constexpr double kScaleBarMargin = 12.0;

const QColor kPieceColour(150, 150, 150);
const QColor kLabelColour(60, 60, 60);
// Opaque, under the pieces: a translucent band would darken where its segments overlap.
// The area the start reaches: a pale band of its own hue under the pieces, far from a
// stressed step's orange and a found road's violet.
const QColor kReachableColour(160, 205, 245);
constexpr double kReachableHalfWidth = 3.0;
const QColor kFoundColour(170, 60, 220, 170);
const QColor kStressColour(255, 170, 0);
const QColor kStartColour(20, 160, 60);
const QColor kDestinationColour(210, 40, 40);
const QColor kHoverColour(0, 0, 0);
// A route drawn for picks that have since changed.
const QColor kStaleRouteColour(140, 140, 140, 190);

// The painter's state saved for a scope and restored when it ends, also when an allocation
// fails part way: a painter ended with states still saved warns.
class SavedState {
 public:
  explicit SavedState(QPainter& painter) : painter_(painter) { painter_.save(); }
  ~SavedState() { painter_.restore(); }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  QPainter& painter_;
};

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

  // A line `half` pixels wide on each side, and as much longer at each end: parallel
  // one-pixel lines across its main direction.
  void Wide(double x0, double y0, double x1, double y1, double half) {
    const bool flat = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (length > 0) {
      const double ex = (x1 - x0) / length * half, ey = (y1 - y0) / length * half;
      x0 -= ex, y0 -= ey, x1 += ex, y1 += ey;
    }
    const int steps = std::max(1, static_cast<int>(std::lround(2 * half)));
    for (int i = 0; i <= steps; ++i) {
      const double off = -half + 2 * half * i / steps;
      if (flat)
        Line(x0, y0 + off, x1, y1 + off);
      else
        Line(x0 + off, y0, x1 + off, y1);
    }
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

QPointF ToScreen(const MapScene& scene, const Viewport& view, const MapPoint& p) {
  const ScreenPoint s = view.ToScreen(scene.ToWorld(p));
  return {s.x, s.y};
}

// The image `painter` draws straight onto, pixel for pixel but for its device pixel ratio,
// when pixels may be set in it directly; else null.
QImage* PlainImage(QPainter& painter) {
  auto* image = dynamic_cast<QImage*>(painter.device());
  if (!image || !painter.worldTransform().isIdentity()) return nullptr;
  const QImage::Format format = image->format();
  if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32 &&
      format != QImage::Format_ARGB32)
    return nullptr;
  return image;
}

void DrawLine(QPainter& painter, const MapScene& scene, const Viewport& view,
              std::span<const MapPoint> line) {
  if (line.empty()) return;
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(line.size()));
  for (const MapPoint& p : line) polygon.append(ToScreen(scene, view, p));
  if (polygon.size() == 1)
    painter.drawPoint(polygon.front());
  else
    painter.drawPolyline(polygon);
}

void DrawPieces(QPainter& painter, const MapScene& scene, const Viewport& view,
                std::span<const std::size_t> records) {
  for (const std::size_t r : records)
    if (r < scene.RecordCount()) DrawLine(painter, scene, view, scene.Line(r));
}

}  // namespace

QFont MapLabelFont() {
  // The window's one typeface (Noto Sans CJK TC, which the package depends on), else a sans
  // face: never a Ming face, which sets Latin names as a typewriter does.
  QFont labels;
  labels.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("DejaVu Sans")});
  labels.setStyleHint(QFont::SansSerif);
  labels.setPixelSize(12);
  return labels;
}

std::vector<std::size_t> DrawNetwork(QPainter& painter, const MapScene& scene,
                                     const Viewport& view, const RoadNetwork* network,
                                     const QFont& font, std::span<const std::size_t> reachable) {
  std::vector<std::size_t> labelled;
  const SavedState saved(painter);
  painter.fillRect(QRectF(0, 0, view.width(), view.height()), kMapBackground);
  QImage* image = PlainImage(painter);
  const bool smooth = !image || scene.RecordCount() <= kMaxDiagramRecords;
  const double ratio = image ? image->devicePixelRatio() : 1.0;
  if (!reachable.empty()) {
    // Many thousand pieces in a city: on an image, set straight into its pixels; else their
    // segments in one call, without antialiasing.
    const WorldBox seen = view.Visible();
    std::optional<Pixels> wide;
    if (!smooth) wide.emplace(*image, kReachableColour.rgba());
    std::vector<QLineF> band;
    for (const std::size_t r : reachable) {
      if (r >= scene.RecordCount()) continue;
      const std::span<const MapPoint> line = scene.Line(r);
      if (line.empty()) continue;
      WorldBox box;
      for (const MapPoint& p : line) box.Add(scene.ToWorld(p));
      if (!box.Intersects(seen)) continue;
      // Points closer than a pixel to the last one drawn add nothing to a band this wide.
      QPointF from = ToScreen(scene, view, line.front());
      if (line.size() == 1) band.emplace_back(from, from);
      for (std::size_t i = 1; i < line.size(); ++i) {
        const QPointF to = ToScreen(scene, view, line[i]);
        if (i + 1 < line.size() && std::abs(to.x() - from.x()) < 1 &&
            std::abs(to.y() - from.y()) < 1)
          continue;
        band.emplace_back(from, to);
        from = to;
      }
      if (wide) {
        for (const QLineF& l : band)
          wide->Wide(l.x1() * ratio, l.y1() * ratio, l.x2() * ratio, l.y2() * ratio,
                     kReachableHalfWidth * ratio);
        band.clear();
      }
    }
    QPen pen(kReachableColour, 2 * kReachableHalfWidth, Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLines(band.data(), static_cast<int>(band.size()));
  }

  // The view's affine map from the stored points to the picture.
  const double s = view.scale();
  const double ax = s * scene.kx(), ay = -s * scene.ky();
  const double bx = view.width() / 2 - view.center().x * s;
  const double by = view.height() / 2 + view.center().y * s;

  WorldBox seen = view.Visible();
  const double slack = 2.0 / s;
  seen.min_x -= slack, seen.min_y -= slack, seen.max_x += slack, seen.max_y += slack;
  // A view of much of the network goes through every line, which costs less than asking
  // the index for most of them; a closer view asks the index.
  const WorldBox& all = scene.Bounds();
  const double shown =
      std::max(0.0, std::min(seen.max_x, all.max_x) - std::max(seen.min_x, all.min_x)) *
      std::max(0.0, std::min(seen.max_y, all.max_y) - std::max(seen.min_y, all.min_y));
  const bool every = shown >= 0.25 * all.Width() * all.Height();
  std::vector<uint32_t> visible;
  if (!every) visible = scene.RecordsIn(seen);
  const std::size_t count = every ? scene.RecordCount() : visible.size();

  // A small network's pieces, and any network on a device other than a plain image, are
  // drawn smooth by QPainter; a large network's on an image are one-pixel lines set straight
  // into its pixels.
  std::optional<Pixels> plot;
  if (!smooth) plot.emplace(*image, kPieceColour.rgba());
  const double px = ax * ratio, pbx = bx * ratio, py = ay * ratio, pby = by * ratio;
  const double device_width = view.width() * ratio, device_height = view.height() * ratio;
  std::vector<QLineF> lines;
  std::vector<QPointF> singles;  // pieces of one point
  std::vector<uint32_t> labelable;
  const double label_extent = kLabelMinExtent * ratio;
  for (std::size_t k = 0; k < count; ++k) {
    const uint32_t r = every ? static_cast<uint32_t>(k) : visible[k];
    const std::span<const MapPoint> line = scene.Line(r);
    if (line.empty()) continue;
    // In device pixels.
    double x0 = px * line[0].x + pbx, y0 = py * line[0].y + pby;
    double min_x = x0, max_x = x0, min_y = y0, max_y = y0;
    if (line.size() == 1) {
      if (smooth)
        singles.emplace_back(x0 / ratio, y0 / ratio);
      else
        plot->Line(x0, y0, x0, y0);
      continue;
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
      const double x1 = px * line[i].x + pbx, y1 = py * line[i].y + pby;
      if (smooth)
        lines.emplace_back(x0 / ratio, y0 / ratio, x1 / ratio, y1 / ratio);
      else
        plot->Line(x0, y0, x1, y1);
      min_x = std::min(min_x, x1), max_x = std::max(max_x, x1);
      min_y = std::min(min_y, y1), max_y = std::max(max_y, y1);
      x0 = x1, y0 = y1;
    }
    const bool seen_here =
        max_x >= 0 && max_y >= 0 && min_x < device_width && min_y < device_height;
    if (seen_here && (max_x - min_x >= label_extent || max_y - min_y >= label_extent))
      labelable.push_back(r);
  }

  painter.setRenderHint(QPainter::Antialiasing, smooth);
  QPen pen(kPieceColour, 1.5);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.setBrush(kPieceColour);
  for (const QPointF& p : singles) painter.drawEllipse(p, 2.5, 2.5);
  if (!scene.UndrawnLinks().empty()) {
    // The links no piece shows, so that every way on can be seen.
    QPen dashed(kPieceColour, 1.0, Qt::DashLine);
    dashed.setCosmetic(true);
    painter.setPen(dashed);
    for (const auto& [from, to] : scene.UndrawnLinks())
      painter.drawLine(ToScreen(scene, view, scene.Line(from).back()),
                       ToScreen(scene, view, scene.Line(to).back()));
    painter.setPen(pen);
  }
  if (scene.geometry().source == GeometrySource::Layout) {
    // A diagram's pieces meet at points: show them.
    painter.setBrush(kPieceColour);
    for (std::size_t r = 0; r < scene.RecordCount(); ++r)
      for (const MapPoint& p : scene.Line(r))
        painter.drawEllipse(ToScreen(scene, view, p), 2.5, 2.5);
  }

  // Names where they fit, in table order, none over another.
  if (network) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(kLabelColour);
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    LabelSpace space(view.width(), view.height());
    std::vector<ScreenPoint> points;
    for (const uint32_t r : labelable) {
      if (labelled.size() >= kMaxLabels) break;
      if (r >= network->loaded_records || r >= network->network_nodes.size()) continue;
      const std::string_view name = network->RecordName(r);
      if (!NameIsLabelled(name)) continue;
      points.clear();
      for (const MapPoint& p : scene.Line(r)) points.push_back({ax * p.x + bx, ay * p.y + by});
      const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
      const double text_width = metrics.horizontalAdvance(text);
      auto at = FitAlong(points, text_width, 4.0);
      if (!at) continue;
      // Written over the line, not on it: the label's middle is half its height off the line.
      const double turn = at->angle * std::numbers::pi / 180.0, lift = metrics.height() / 2 + 1;
      at->center.x += std::sin(turn) * lift;
      at->center.y -= std::cos(turn) * lift;
      if (!space.Take(*at, text_width + 4, metrics.height(), name)) continue;
      {
        const SavedState label(painter);
        painter.translate(at->center.x, at->center.y);
        painter.rotate(at->angle);
        painter.drawText(QPointF(-text_width / 2, metrics.ascent() - metrics.height() / 2),
                         text);
      }
      labelled.push_back(r);
    }
  }
  return labelled;
}

void DrawMarks(QPainter& painter, const MapScene& scene, const Viewport& view,
               const MapMarks& marks) {
  const SavedState saved(painter);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  const auto pen = [](const QColor& colour, double width) {
    QPen p(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setCosmetic(true);
    return p;
  };
  painter.setPen(pen(kFoundColour, 6));
  DrawPieces(painter, scene, view, marks.found);
  painter.setPen(pen(kStressColour, 10));
  DrawLine(painter, scene, view, marks.stressed_line);
  DrawPieces(painter, scene, view, marks.pointed);
  if (marks.route_stale) {
    QPen stale = pen(kStaleRouteColour, 4);
    stale.setStyle(Qt::DashLine);
    painter.setPen(stale);
  } else {
    painter.setPen(pen(kMapRouteColour, 4));
  }
  DrawLine(painter, scene, view, marks.route_line);
  painter.setPen(pen(kStartColour, 3));
  DrawPieces(painter, scene, view, marks.start_picks);
  painter.setPen(pen(kDestinationColour, 3));
  DrawPieces(painter, scene, view, marks.destination_picks);
  if (marks.hover) {
    painter.setPen(pen(kHoverColour, 3));
    const std::size_t hover[] = {*marks.hover};
    DrawPieces(painter, scene, view, hover);
  }
  // The route's start and end.
  if (!marks.route_line.empty()) {
    const auto mark = [&](const MapPoint& p, const QColor& colour) {
      painter.setPen(QPen(Qt::white, 2));
      painter.setBrush(colour);
      painter.drawEllipse(ToScreen(scene, view, p), 7, 7);
    };
    mark(marks.route_line.front(), marks.route_stale ? kStaleRouteColour : kStartColour);
    mark(marks.route_line.back(), marks.route_stale ? kStaleRouteColour : kDestinationColour);
  }
}

void DrawScaleBar(QPainter& painter, const MapScene& scene, const Viewport& view) {
  // The world plane of a map in longitude and latitude is in metres.
  if (!scene.geometry().Geographic()) return;
  const auto bar =
      ChooseScaleBar(view.scale(), std::min(kScaleBarMax, view.width() - 2 * kScaleBarMargin));
  if (!bar) return;
  const SavedState saved(painter);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QFont font = MapLabelFont();
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetricsF metrics(font, painter.device());
  const QString text = QString::fromStdString(bar->text);
  const double x = kScaleBarMargin, y = view.height() - kScaleBarMargin;
  const double tick = 5.0;
  // A pale box under the bar keeps it readable over the pieces.
  const double box_width = std::max(bar->pixels, metrics.horizontalAdvance(text)) + 8;
  const double box_height = metrics.height() + tick + 8;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 200));
  painter.drawRect(QRectF(x - 4, y - box_height + 4, box_width, box_height));
  QPen pen(QColor(40, 40, 40), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QPointF bar_line[] = {{x, y - tick}, {x, y}, {x + bar->pixels, y}, {x + bar->pixels, y - tick}};
  painter.drawPolyline(bar_line, 4);
  painter.drawText(QPointF(x + 2, y - tick - metrics.descent() - 1), text);
}

std::vector<std::size_t> DrawMapPicture(QPainter& painter, const MapScene& scene,
                                        const Viewport& view, const RoadNetwork* network,
                                        std::span<const std::size_t> reachable,
                                        const MapMarks& marks) {
  std::vector<std::size_t> labelled =
      DrawNetwork(painter, scene, view, network, MapLabelFont(), reachable);
  DrawMarks(painter, scene, view, marks);
  DrawScaleBar(painter, scene, view);
  return labelled;
}

QColor MapMarkColour(MapMark mark) {
  switch (mark) {
    case MapMark::Start:
      return kStartColour;
    case MapMark::Destination:
      return kDestinationColour;
    case MapMark::Route:
      return kMapRouteColour;
    case MapMark::Reachable:
      return kReachableColour;
    case MapMark::Found:
      return kFoundColour;
  }
  return kHoverColour;
}

std::optional<PictureFormat> PictureFormatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) return PictureFormat::Png;
  if (suffix == QLatin1String("svg")) return PictureFormat::Svg;
  if (suffix == QLatin1String("pdf")) return PictureFormat::Pdf;
  return std::nullopt;
}

std::optional<QString> WritePicture(const QString& path, PictureFormat format, QSize size,
                                    const std::function<void(QPainter&)>& draw,
                                    const QStringList& reading) {
  size = size.expandedTo(QSize(1, 1));
  // The picture is made in memory first, so the file is written in one go.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  const QString pixels = QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height());
  const auto make = [&]() -> std::optional<QString> {
    switch (format) {
      case PictureFormat::Png: {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A picture whose pixels cannot be had is said so once, before a painter on the null
        // image would warn at every step.
        if (image.isNull())
          return QStringLiteral("out of memory for a picture of %1 (%2 MiB)")
              .arg(pixels)
              .arg((qint64{4} * size.width() * size.height() + (1 << 20) - 1) >> 20);
        image.fill(kMapBackground);
        {
          QPainter painter(&image);
          draw(painter);
        }
        QImageWriter png(&bytes, "PNG");
        if (!png.write(image))
          return QStringLiteral("the PNG could not be made: %1").arg(png.errorString());
        break;
      }
      case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("roadroute"));
        QPainter painter;
        if (!painter.begin(&svg)) return QStringLiteral("the SVG could not be made");
        draw(painter);
        painter.end();
        break;
      }
      case PictureFormat::Pdf: {
        QPdfWriter pdf(&bytes);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setCreator(QStringLiteral("roadroute"));
        QPainter painter;
        if (!painter.begin(&pdf)) return QStringLiteral("the PDF could not be made");
        draw(painter);
        painter.end();
        break;
      }
    }
    return std::nullopt;
  };
  try {
    if (auto why = make()) return why;
  } catch (const std::bad_alloc&) {
    // Drawing or encoding ran out of memory after the pixels were had: said as one reason,
    // the painter's states restored on the way out.
    return QStringLiteral("out of memory while drawing a picture of %1").arg(pixels);
  }
  std::vector<std::string> read_files;
  for (const QString& read : reading) read_files.push_back(QFile::encodeName(read).toStdString());
  WrittenFile file(QFile::encodeName(path).toStdString());
  auto why = file.Open(read_files);
  if (!why && !file.Write(bytes.data().constData(), static_cast<std::size_t>(bytes.data().size())))
    why = file.error();
  if (!why) why = file.Commit();
  if (why) return QString::fromLocal8Bit(*why);
  return std::nullopt;
}
