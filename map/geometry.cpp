/*
 * Finds the extent of a geometry, the scales of its local plane, and the lines that cannot be
 * measured. UsableLine is the one test behind both UsableBounds and DropUnusableLines, so a stray
 * coordinate can shift neither the plane's middle latitude nor what remains after dropping.
 */
#include "map/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool GeometryBounds(const NetworkGeometry& geometry, MapBounds& bounds) {
  if (geometry.points.empty()) return false;
  bounds.min = bounds.max = geometry.points.front();
  for (const MapPoint& p : geometry.points) {
    bounds.min.x = std::min(bounds.min.x, p.x);
    bounds.min.y = std::min(bounds.min.y, p.y);
    bounds.max.x = std::max(bounds.max.x, p.x);
    bounds.max.y = std::max(bounds.max.y, p.y);
  }
  return true;
}

// An empty line passes UsableLine but adds no point, so a geometry of empty lines alone gives
// false and leaves `bounds` untouched.
bool UsableBounds(const NetworkGeometry& geometry, MapBounds& bounds) {
  bool any = false;
  for (std::size_t r = 0; r < geometry.RecordCount(); ++r) {
    const auto line = geometry.Line(r);
    if (!UsableLine(line, geometry.Geographic())) continue;
    for (const MapPoint& p : line) {
      if (!any) bounds.min = bounds.max = p;
      any = true;
      bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)};
      bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y)};
    }
  }
  return any;
}

// At latitude 60 the cosine is 0.5, so a degree of longitude is half as long as one of latitude.
double MetresPerDegreeOfLongitude(double latitude) {
  return kMetresPerDegree * std::max(std::cos(latitude * std::numbers::pi / 180.0), 1e-6);
}

LocalPlane LocalPlaneOf(const NetworkGeometry& geometry) {
  if (!geometry.Geographic()) return {};
  MapBounds bounds;
  // Halfway between the extremes, not a mean over points: lines spanning 24 to 26 give 25. With
  // nothing measurable the equator stands in.
  const double middle = UsableBounds(geometry, bounds) ? (bounds.min.y + bounds.max.y) / 2 : 0.0;
  return {MetresPerDegreeOfLongitude(middle), kMetresPerDegree};
}

bool UsableLine(std::span<const MapPoint> line, bool geographic) {
  const double max_x = geographic ? 180.0 : kMaxPlaneCoordinate;
  const double max_y = geographic ? 90.0 : kMaxPlaneCoordinate;
  // Written so that NaN fails every comparison.
  return std::all_of(line.begin(), line.end(), [&](const MapPoint& p) {
    return std::fabs(p.x) <= max_x && std::fabs(p.y) <= max_y;
  });
}

std::size_t DropUnusableLines(NetworkGeometry& geometry) {
  const bool geographic = geometry.Geographic();
  bool any = false;
  for (std::size_t r = 0; r < geometry.RecordCount() && !any; ++r)
    any = !UsableLine(geometry.Line(r), geographic);
  // Leaving here keeps the arrays as they are, so borrowed values are not copied when nothing has
  // to go.
  if (!any) return 0;
  std::size_t dropped = 0;
  std::vector<MapPoint> points;
  std::vector<uint32_t> offsets;
  if (!geometry.offsets.empty()) offsets.push_back(0);
  for (std::size_t r = 0; r < geometry.RecordCount(); ++r) {
    const auto line = geometry.Line(r);
    if (UsableLine(line, geographic))
      points.insert(points.end(), line.begin(), line.end());
    else
      ++dropped;
    // Pushed for dropped lines too, so later records keep their positions: lines of 2, 3 and 2
    // points without the middle one give 0, 2, 2, 4.
    offsets.push_back(static_cast<uint32_t>(points.size()));
  }
  // Replaced only after the loop, since each `line` views the old arrays.
  geometry.points = std::move(points);
  geometry.offsets = std::move(offsets);
  return dropped;
}
