#include "map/geometry.h"

#include <algorithm>
#include <cmath>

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

bool UsableLine(std::span<const MapPoint> line, bool geographic) {
  const double max_x = geographic ? 180.0 : kMaxPlaneCoordinate;
  const double max_y = geographic ? 90.0 : kMaxPlaneCoordinate;
  // Written so that NaN fails every comparison.
  return std::all_of(line.begin(), line.end(), [&](const MapPoint& p) {
    return std::fabs(p.x) <= max_x && std::fabs(p.y) <= max_y;
  });
}
