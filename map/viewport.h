#pragma once

#include <algorithm>
#include <limits>

// Where things are on the map, in three kinds of coordinates:
// - lon/lat in degrees (WGS 84), as the road table's geometry holds them;
// - world coordinates: east and north on a plane, in metres of the Web Mercator projection
//   (EPSG:3857) for lon/lat, or in the units of a computed diagram;
// - screen coordinates: pixels of the map's widget, x to the right and y downwards.

struct WorldPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const WorldPoint&) const = default;
};

struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const ScreenPoint&) const = default;
};

// An axis-aligned box of world coordinates; empty until a point is added.
struct WorldBox {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  bool Empty() const { return min_x > max_x || min_y > max_y; }
  void Add(WorldPoint p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  void Add(const WorldBox& b) {
    if (b.Empty()) return;
    Add(WorldPoint{b.min_x, b.min_y});
    Add(WorldPoint{b.max_x, b.max_y});
  }
  bool Intersects(const WorldBox& b) const {
    return min_x <= b.max_x && b.min_x <= max_x && min_y <= b.max_y && b.min_y <= max_y;
  }
  double Width() const { return Empty() ? 0.0 : max_x - min_x; }
  double Height() const { return Empty() ? 0.0 : max_y - min_y; }
};

// Web Mercator: lon/lat in degrees to metres east and north of (0, 0). Latitudes beyond the
// projection's limit (about 85.05 degrees) are taken at the limit.
WorldPoint ProjectLonLat(double lon, double lat);
// The inverse of ProjectLonLat.
void UnprojectToLonLat(WorldPoint p, double& lon, double& lat);

// What part of the world the map shows and how large: a centre and a scale (pixels per
// world unit) for a widget of a given size, north up. Every change keeps the scale within
// kMinScale..kMaxScale.
class Viewport {
 public:
  static constexpr double kMinScale = 1e-9;
  static constexpr double kMaxScale = 1e6;

  void SetSize(double width, double height) {
    width_ = std::max(width, 1.0);
    height_ = std::max(height, 1.0);
  }
  double width() const { return width_; }
  double height() const { return height_; }
  WorldPoint center() const { return center_; }
  double scale() const { return scale_; }
  void SetCenterAndScale(WorldPoint center, double scale);

  ScreenPoint ToScreen(WorldPoint p) const {
    return {width_ / 2 + (p.x - center_.x) * scale_, height_ / 2 - (p.y - center_.y) * scale_};
  }
  WorldPoint ToWorld(ScreenPoint s) const {
    return {center_.x + (s.x - width_ / 2) / scale_, center_.y - (s.y - height_ / 2) / scale_};
  }
  // The world the widget shows.
  WorldBox Visible() const;

  // Moves what is shown by (dx, dy) pixels, as a drag by that much does.
  void Pan(double dx, double dy);
  // Scales by `factor` (above 1 zooms in), keeping the world point under `at` there.
  void ZoomAt(ScreenPoint at, double factor);
  // Shows all of `box` as large as fits with `margin` pixels left free on every side. A
  // box of no extent (one point) is shown at `point_scale` pixels per unit.
  void Fit(const WorldBox& box, double margin, double point_scale);

 private:
  double width_ = 1.0;
  double height_ = 1.0;
  WorldPoint center_;
  double scale_ = 1.0;
};
