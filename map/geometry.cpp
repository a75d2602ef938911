#include "map/geometry.h"

#include <algorithm>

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
