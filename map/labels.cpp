/*
 * Decides where road names can be written on the map and keeps them from covering one another.
 * FitAlong turns a piece's screen points into a centre and an angle, and LabelSpace::Take accepts
 * or refuses a placement. Accepted labels are filed in a grid of square cells, so a new one is
 * compared only with labels in the cells it touches. Room goes to whoever asks first and is not
 * given back, so the order of calls decides which names appear.
 */
#include "map/labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Cells of the label grid, in pixels: about one label's height and half a name's length.
constexpr double kCell = 48.0;
// How much longer than its chord a piece may be and still count as straight.
constexpr double kStraightness = 1.08;
// How many of its own lengths apart a name is written twice at the least.
constexpr double kRepeatLengths = 3.0;

double Distance(ScreenPoint a, ScreenPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Half a turn is added or taken off so that text reads upright: 135 degrees becomes -45, and -90
// becomes 90.
LabelPlacement Along(ScreenPoint a, ScreenPoint b) {
  double angle = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
  if (angle > 90.0) angle -= 180.0;
  if (angle <= -90.0) angle += 180.0;
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, angle};
}

// Whether two convex quadrilaterals overlap: they do unless one of their edges' normals
// separates them.
bool Overlap(const ScreenPoint (&a)[4], const ScreenPoint (&b)[4]) {
  for (const auto* shape : {&a, &b}) {
    for (int i = 0; i < 4; ++i) {
      const ScreenPoint p = (*shape)[i], q = (*shape)[(i + 1) % 4];
      // The edge turned by a right angle. It need not have unit length, since both shapes are
      // projected on the same axis and only compared.
      const double nx = q.y - p.y, ny = p.x - q.x;
      double a_min = INFINITY, a_max = -INFINITY, b_min = INFINITY, b_max = -INFINITY;
      for (int k = 0; k < 4; ++k) {
        const double pa = a[k].x * nx + a[k].y * ny, pb = b[k].x * nx + b[k].y * ny;
        a_min = std::min(a_min, pa), a_max = std::max(a_max, pa);
        b_min = std::min(b_min, pb), b_max = std::max(b_max, pb);
      }
      // Shapes that merely touch count as apart.
      if (a_max <= b_min || b_max <= a_min) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<LabelPlacement> FitAlong(std::span<const ScreenPoint> points, double text_width,
                                       double padding) {
  if (points.size() < 2) return std::nullopt;
  const double needed = text_width + 2 * padding;
  double total = 0.0;
  std::size_t longest = 0;
  double longest_length = -1.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double d = Distance(points[i], points[i + 1]);
    total += d;
    if (d > longest_length) {
      longest_length = d;
      longest = i;
    }
  }
  const double chord = Distance(points.front(), points.back());
  // Text 60 wide with padding 4 needs 68: a chord of 100 will do if the piece is at most 108 long.
  // A closed loop has a chord near 0 and falls through to its longest segment.
  if (chord >= needed && total <= chord * kStraightness)
    return Along(points.front(), points.back());
  if (longest_length >= needed) return Along(points[longest], points[longest + 1]);
  return std::nullopt;
}

LabelSpace::LabelSpace(double width, double height)
    : columns_(std::max(1, static_cast<int>(std::ceil(width / kCell)))),
      rows_(std::max(1, static_cast<int>(std::ceil(height / kCell)))),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

bool LabelSpace::Take(const LabelPlacement& at, double width, double height,
                      std::string_view name) {
  const double a = at.angle * std::numbers::pi / 180.0;
  // (ux, uy) is half the label's width along its baseline and (vx, vy) half its height across it;
  // the corners are the centre plus or minus both.
  const double ux = std::cos(a) * width / 2, uy = std::sin(a) * width / 2;
  const double vx = -std::sin(a) * height / 2, vy = std::cos(a) * height / 2;
  const ScreenPoint c = at.center;
  Box box{{{c.x - ux - vx, c.y - uy - vy},
           {c.x + ux - vx, c.y + uy - vy},
           {c.x + ux + vx, c.y + uy + vy},
           {c.x - ux + vx, c.y - uy + vy}},
          INFINITY,
          INFINITY,
          -INFINITY,
          -INFINITY};
  for (const ScreenPoint& p : box.corners) {
    box.min_x = std::min(box.min_x, p.x), box.max_x = std::max(box.max_x, p.x);
    box.min_y = std::min(box.min_y, p.y), box.max_y = std::max(box.max_y, p.y);
  }
  // Parts beyond the drawing are filed in the border cells. Clamping keeps the order of cells, so
  // two boxes that overlap, even outside, still share a cell.
  const int x0 = std::clamp(static_cast<int>(std::floor(box.min_x / kCell)), 0, columns_ - 1);
  const int x1 = std::clamp(static_cast<int>(std::floor(box.max_x / kCell)), 0, columns_ - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(box.min_y / kCell)), 0, rows_ - 1);
  const int y1 = std::clamp(static_cast<int>(std::floor(box.max_y / kCell)), 0, rows_ - 1);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx)
      for (int other : Cell(cx, cy)) {
        const Box& o = boxes_[static_cast<std::size_t>(other)];
        // The cheap test of the upright boxes comes first; turned labels can pass it without
        // touching, which Overlap settles.
        if (box.min_x < o.max_x && o.min_x < box.max_x && box.min_y < o.max_y &&
            o.min_y < box.max_y && Overlap(box.corners, o.corners))
          return false;
      }
  std::vector<ScreenPoint>& same = written_[name];
  // A label 50 wide needs its centre at least 150 from each earlier one of the same name. Both
  // refusals come before anything is stored.
  for (const ScreenPoint& p : same)
    if (Distance(p, at.center) < kRepeatLengths * width) return false;
  same.push_back(at.center);
  // Cells hold indices, not pointers, because boxes_ may move its elements as it grows.
  const int index = static_cast<int>(boxes_.size());
  boxes_.push_back(box);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) Cell(cx, cy).push_back(index);
  return true;
}
