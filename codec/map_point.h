#pragma once

// A point of the map: longitude and latitude in degrees (EPSG:4326) for geographic
// geometry, or a point of a computed layout in its own units.
struct MapPoint {
  double x = 0.0;  // longitude, or layout x
  double y = 0.0;  // latitude, or layout y

  bool operator==(const MapPoint&) const = default;
};
