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

LabelPlacement Along(ScreenPoint a, ScreenPoint b) {
  double angle = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
  if (angle > 90.0) angle -= 180.0;
  if (angle <= -90.0) angle += 180.0;
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, angle};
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
  // The turned label's bounding box: a little more room than the label needs.
  const double a = at.angle * std::numbers::pi / 180.0;
  const double half_w = (std::abs(std::cos(a)) * width + std::abs(std::sin(a)) * height) / 2;
  const double half_h = (std::abs(std::sin(a)) * width + std::abs(std::cos(a)) * height) / 2;
  const Box box{at.center.x - half_w, at.center.y - half_h, at.center.x + half_w,
                at.center.y + half_h};
  const int x0 = std::clamp(static_cast<int>(std::floor(box.min_x / kCell)), 0, columns_ - 1);
  const int x1 = std::clamp(static_cast<int>(std::floor(box.max_x / kCell)), 0, columns_ - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(box.min_y / kCell)), 0, rows_ - 1);
  const int y1 = std::clamp(static_cast<int>(std::floor(box.max_y / kCell)), 0, rows_ - 1);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx)
      for (int other : Cell(cx, cy)) {
        const Box& o = boxes_[static_cast<std::size_t>(other)];
        if (box.min_x < o.max_x && o.min_x < box.max_x && box.min_y < o.max_y &&
            o.min_y < box.max_y)
          return false;
      }
  std::vector<ScreenPoint>& same = written_[name];
  for (const ScreenPoint& p : same)
    if (Distance(p, at.center) < kRepeatLengths * width) return false;
  same.push_back(at.center);
  const int index = static_cast<int>(boxes_.size());
  boxes_.push_back(box);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) Cell(cx, cy).push_back(index);
  return true;
}
