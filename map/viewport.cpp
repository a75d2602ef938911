/*
 * Converts between degrees, world metres and pixels, and moves the view by changing its centre and
 * scale. Screen y grows downwards and world y upwards, hence the opposite signs for the two axes.
 */
#include "map/viewport.h"

#include <cmath>
#include <numbers>

namespace {

// The sphere of Web Mercator, in metres.
constexpr double kEarthRadius = 6378137.0;
constexpr double kMaxLatitude = 85.0511287798066;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

WorldPoint ProjectLonLat(double lon, double lat) {
  // At a pole the tangent or its logarithm would run off towards infinity; the clamp keeps y
  // finite.
  lat = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
  return {kEarthRadius * Radians(lon),
          kEarthRadius * std::log(std::tan(std::numbers::pi / 4 + Radians(lat) / 2))};
}

void UnprojectToLonLat(WorldPoint p, double& lon, double& lat) {
  lon = Degrees(p.x / kEarthRadius);
  lat = Degrees(2 * std::atan(std::exp(p.y / kEarthRadius)) - std::numbers::pi / 2);
}

void Viewport::SetCenterAndScale(WorldPoint center, double scale) {
  center_ = center;
  scale_ = std::clamp(scale, kMinScale, kMaxScale);
}

WorldBox Viewport::Visible() const {
  WorldBox box;
  box.Add(ToWorld({0, 0}));
  box.Add(ToWorld({width_, height_}));
  return box;
}

void Viewport::Pan(double dx, double dy) {
  center_.x -= dx / scale_;
  center_.y += dy / scale_;
}

void Viewport::ZoomAt(ScreenPoint at, double factor) {
  // Written this way round, the test also turns away NaN.
  if (!(factor > 0)) return;
  const WorldPoint fixed = ToWorld(at);
  scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
  // Put `fixed` back under `at`.
  center_.x = fixed.x - (at.x - width_ / 2) / scale_;
  // The scale used is the clamped one, so the point stays put even when the zoom stops at a limit.
  center_.y = fixed.y + (at.y - height_ / 2) / scale_;
}

void Viewport::Fit(const WorldBox& box, double margin, double point_scale) {
  if (box.Empty()) return;
  center_ = {(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2};
  const double room_x = std::max(width_ - 2 * margin, 1.0);
  const double room_y = std::max(height_ - 2 * margin, 1.0);
  double scale = point_scale;
  if (box.Width() > 0 || box.Height() > 0) {
    // A side without extent sets no limit, so a flat box is fitted by its other side. With 700 by
    // 500 pixels of room, a box of 1400 by 500 gets min(0.5, 1) = 0.5.
    scale = std::numeric_limits<double>::infinity();
    if (box.Width() > 0) scale = room_x / box.Width();
    if (box.Height() > 0) scale = std::min(scale, room_y / box.Height());
  }
  scale_ = std::clamp(scale, kMinScale, kMaxScale);
}
