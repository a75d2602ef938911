#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "map/geometry.h"

// The piece nearest to a point, and the pieces within reach of one, by a Boost.Geometry
// R-tree over the segments of every line: the one pick rule of the program, for a click or
// a hover on the map (MapScene::PieceAt) as for --from, --to and a batch's "from" and "to".
//
// The index works in a plane: by default the map's LocalPlane (map/geometry.h), or any plane
// the caller projects to (screen coordinates of a map view), so that a tolerance can be in
// pixels.
//
// The tie rule: pieces whose distances differ by at most a millionth of a unit (a micrometre
// on geographic data) are equally near;
// of those, a piece the point lies to the right of comes first (on a two-way street, the
// side a driver keeps to), then the first in table order.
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
    // From the point to the piece's line: on the default plane of geographic data metres on
    // the ground, measured at the point's own latitude; else in plane units.
    double distance = 0.0;
    double plane_distance = 0.0;  // the same, in plane units
    MapPoint nearest;             // the line's point nearest to the point, in the geometry's units
    // Whether the point lies to the right of the line's direction of travel, in the
    // geometry's own orientation (north up): on a two-way street, the side a driver keeps to.
    bool right_side = false;

    bool operator==(const Hit&) const = default;
  };

  // The piece whose line passes nearest to `point` (in the geometry's own units: longitude
  // and latitude, or layout units), by the tie rule. None when no record has a line, or
  // when the point is not finite or lies off the plane (past kMaxPlaneCoordinate once
  // projected).
  std::optional<Hit> Nearest(const MapPoint& point) const;
  // The piece of the other direction through `point`: the one Nearest would pick but for
  // the side, equally near as `nearest` (Nearest's hit) with the point on its other side -
  // on a two-way street, the piece the other way along it. None where no such piece is.
  std::optional<Hit> OtherWay(const MapPoint& point, const Hit& nearest) const;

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
  // The hits of the segments nearest to `point`, measured as Nearest measures them.
  std::vector<Hit> Candidates(const MapPoint& point) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};
