#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "map/geometry.h"

// The piece nearest to a point, and the pieces within reach of one, by a Boost.Geometry
// R-tree over the segments of every line.
//
// The index works in a plane: by default metres on a local equirectangular plane around the
// middle of geographic data (so distances are in metres, accurate to a fraction of a percent
// within a city), or the layout's own units; or any plane the caller projects to (screen
// or world coordinates of a map view), so that a tolerance can be in pixels.
class PieceIndex {
 public:
  using Projection = std::function<MapPoint(const MapPoint&)>;

  // Indexes `geometry` on the default plane.
  explicit PieceIndex(const NetworkGeometry& geometry);
  // Indexes `geometry` on the plane `to_plane` maps its points to.
  PieceIndex(const NetworkGeometry& geometry, Projection to_plane);
  ~PieceIndex();
  PieceIndex(PieceIndex&&) noexcept;
  PieceIndex& operator=(PieceIndex&&) noexcept;

  struct Hit {
    std::size_t record = 0;  // position of the record in table order
    double distance = 0.0;   // from the point to the piece's line, in plane units
    MapPoint nearest;        // the line's point nearest to the point, in the geometry's units
    // Whether the point lies to the right of the line's direction of travel, in the
    // geometry's own orientation (north up): on a two-way street, the side a driver keeps to.
    bool right_side = false;

    bool operator==(const Hit&) const = default;
  };

  // The piece whose line passes nearest to `point` (in the geometry's own units: longitude
  // and latitude, or layout units); for geographic data its distance is in metres on the
  // ground. Among equally near pieces the first in table order. None when no record has a
  // line, or when the point is not finite or lies off the plane (past kMaxPlaneCoordinate
  // once projected).
  std::optional<Hit> Nearest(const MapPoint& point) const;

  // Every piece whose line passes within `tolerance` of `plane_point` (both in plane units),
  // nearest first, equally near ones in the order Nearest prefers them; none for a point off
  // the plane.
  std::vector<Hit> Within(const MapPoint& plane_point, double tolerance) const;

  // Maps a point of the geometry to the plane.
  MapPoint ToPlane(const MapPoint& point) const;

  std::size_t SegmentCount() const;
  // How many records' lines were left out: a point not finite, or outside longitude and
  // latitude on geographic data (UsableLine), or off the plane once projected. Such a line
  // is never picked and never moves the plane another pick is measured on.
  std::size_t LeftOut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
