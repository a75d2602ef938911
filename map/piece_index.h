#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "map/geometry.h"

// The arrays of a nearest-piece index: a packed static R-tree over the segments of every
// line on a plane, laid out flat so that a prepared file holds it as it is used.
//
// The segments lie in packed order (along a Hilbert curve through their boxes' centres);
// leaf node i covers segments [i * kFanout, (i + 1) * kFanout), node i of level k + 1 covers
// nodes [i * kFanout, (i + 1) * kFanout) of level k, each range cut at the level's end. The
// child ranges follow from the number of segments alone; only the boxes are stored.
struct PieceTree {
  static constexpr uint32_t kFanout = 16;
  // Set in Segment::record for the segment of a line of one point (from the point to itself).
  static constexpr uint32_t kSinglePoint = 1u << 31;

  struct Info {
    uint64_t fanout = kFanout;
    uint64_t left_out = 0;  // PieceIndex::LeftOut()
    uint64_t metric = 0;    // 1 where distances are re-measured in metres (geographic data)
    double kx = 1.0, ky = 1.0;  // the plane: x = kx * point.x, y = ky * point.y
    double orientation = 1.0;   // +1 where the plane keeps the geometry's orientation, else -1
  };
  struct Segment {
    uint32_t first = 0;   // position in the geometry's points of the segment's first point
    uint32_t record = 0;  // the record whose line it is, with kSinglePoint for a point alone
  };
  struct Box {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  };

  Info info;
  std::span<const Segment> segments;
  // Every node's box on the plane, level by level from the leaves, the root last.
  std::span<const Box> boxes;
  // The arrays the tree was made from: it answers for them alone.
  const MapPoint* points = nullptr;
  std::size_t point_count = 0;
  const uint32_t* offsets = nullptr;
  std::size_t offset_count = 0;
  // What holds the arrays above in place.
  std::shared_ptr<const void> keeper;
};

// How many node boxes a tree over `segments` segments has.
std::size_t PieceTreeBoxCount(std::size_t segments);

// The piece nearest to a point, and the pieces within reach of one, by a PieceTree over the
// segments of every line: the one pick rule of the program, for a click or a hover on the
// map (MapScene::PieceAt) as for --from, --to and a batch's "from" and "to".
//
// The index works in a plane: by default the map's LocalPlane (map/geometry.h), or any plane
// the caller projects to (screen coordinates of a map view), so that a tolerance can be in
// pixels.
//
// The tie rule: pieces whose distances are at most a millionth of a unit (a micrometre on
// geographic data) above the least distance are equally near; of those, a piece the point
// lies to the right of comes first (on a two-way street, the side a driver keeps to), then
// the first in table order. A piece is measured by its nearest segment (of equally near
// segments of one line on one side, the one whose nearest point is least in x, then y).
// Every segment takes part: the answer is that of a scan of all of them.
class PieceIndex {
 public:
  using Projection = std::function<MapPoint(const MapPoint&)>;

  // Indexes `geometry` on the default plane; uses `geometry.piece_tree` where it was made
  // from the geometry's arrays as they are, without copying or building anything.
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
  // on a two-way street, the piece the other way along it. A point on the line itself (within
  // the tie rule's distance of it) is on neither side: any other piece as near is the other
  // way. None where no such piece is.
  std::optional<Hit> OtherWay(const MapPoint& point, const Hit& nearest) const;

  // Every piece whose line passes within `tolerance` of `plane_point` (both in plane units),
  // nearest first, equally near ones in the order Nearest prefers them; none for a point off
  // the plane.
  std::vector<Hit> Within(const MapPoint& plane_point, double tolerance) const;

  // Maps a point of the geometry to the plane.
  MapPoint ToPlane(const MapPoint& point) const;

  std::size_t SegmentCount() const;
  // The index's arrays, to be stored with the geometry they were made from; those of an
  // index on the default plane are what PieceIndex(geometry) uses as `piece_tree`.
  PieceTree Tree() const;
  // How many records' lines were left out: a point not finite, or outside longitude and
  // latitude on geographic data (UsableLine), or off the plane once projected. Such a line
  // is never picked and never moves the plane another pick is measured on.
  std::size_t LeftOut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
