/*
 * Gathers a stretch's points in route order, dropping a point equal to the one just before it.
 * Stored lines contribute all their points; other lines contribute only their last, after one
 * starting point.
 */
#include "map/route_line.h"

#include <algorithm>

std::vector<MapPoint> RouteLine(const NetworkGeometry& geometry,
                                std::span<const std::size_t> records, std::size_t first,
                                std::size_t last) {
  std::vector<MapPoint> points;
  last = std::min(last, records.size());
  const auto add = [&](const MapPoint& p) {
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  };
  const bool whole_pieces = geometry.source == GeometrySource::Stored;
  for (std::size_t i = first; i < last; ++i) {
    const std::span<const MapPoint> line = geometry.Line(records[i]);
    if (line.empty()) continue;
    if (whole_pieces) {
      for (const MapPoint& p : line) add(p);
      continue;
    }
    // This tests the route's start, not the stretch's: with `first` 2, the drawing begins at the
    // end of record 1's line.
    if (i == 0) {
      add(line.front());
    } else if (points.empty()) {
      // The stretch begins where the route arrives from the record before it.
      const std::span<const MapPoint> before = geometry.Line(records[i - 1]);
      if (!before.empty()) add(before.back());
    }
    add(line.back());
  }
  return points;
}
