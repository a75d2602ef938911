#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "map/geometry.h"
#include "map/viewport.h"

class RoadNetwork;
class PieceIndex;

// The map's contents without a window: every record's line on the world plane, which lines
// a view of part of the world shows, and which piece lies under a point.
//
// The world plane is the lines' LocalPlane (map/geometry.h): for longitude/latitude a local
// equirectangular plane in metres around the middle latitude of the lines, else the layout's
// own units. It is a linear map of the lines' points, so a view draws straight from the
// stored points.
//
// An R-tree of the lines' boxes serves the drawing of part of the network (which lines a
// view shows), made at the first such view: the whole network, as the map opens, is drawn
// without it. The piece under the cursor is picked by the program's one pick rule, a
// PieceIndex on the world plane (map/piece_index.h), made at the first pick so that opening
// the map does not wait for it either.
class MapScene {
 public:
  // Takes `geometry`; `network` is the one loaded from the same table, which says where
  // each piece is drawn from.
  MapScene(NetworkGeometry geometry, const RoadNetwork& network);
  ~MapScene();

  const NetworkGeometry& geometry() const { return geometry_; }
  std::size_t RecordCount() const { return geometry_.RecordCount(); }
  std::span<const MapPoint> Line(std::size_t record) const { return geometry_.Line(record); }

  // The world plane: x = kx * point.x, y = ky * point.y.
  double kx() const { return kx_; }
  double ky() const { return ky_; }
  WorldPoint ToWorld(MapPoint p) const { return {p.x * kx_, p.y * ky_}; }
  MapPoint FromWorld(WorldPoint p) const { return {p.x / kx_, p.y / ky_}; }

  // Every line's box together; empty when no record has a line.
  const WorldBox& Bounds() const { return bounds_; }
  // The box of the given records' lines.
  WorldBox BoxOf(std::span<const std::size_t> records) const;

  // The records whose lines may show in `box`, in table order; all records with a line when
  // `box` holds the whole network.
  std::vector<uint32_t> RecordsIn(const WorldBox& box) const;

  // The piece PieceIndex::Nearest picks at `at`, if its line passes within `tolerance` (both
  // in world units): the record --from and --to pick at the same point.
  std::optional<std::size_t> PieceAt(WorldPoint at, double tolerance) const;

  // The weights of a piece: those of the link along which it is drawn, from the first
  // record in table order whose link leads to it. None for a piece no link leads to.
  struct Weights {
    std::size_t from = 0;  // the record whose link it is
    int64_t length = 0;
    double time = 0.0;
  };
  std::optional<Weights> WeightsOf(const RoadNetwork& network, std::size_t record) const;

  // In a small network drawn from end points (a diagram, or a small table's `x`/`y`): the
  // links that no piece shows, because the record they lead to is drawn from another one, as
  // (from, to) records; a link runs from the end of one line to the end of the other.
  const std::vector<std::pair<uint32_t, uint32_t>>& UndrawnLinks() const { return undrawn_links_; }

 private:
  struct Boxes;
  const Boxes& LineBoxes() const;
  NetworkGeometry geometry_;
  double kx_ = 1.0;
  double ky_ = 1.0;
  WorldBox bounds_;
  // Built from the geometry once, at their first use, by whichever caller (in any thread)
  // comes first, and only read after.
  mutable std::once_flag boxes_once_;
  mutable std::unique_ptr<Boxes> boxes_;
  mutable std::once_flag index_once_;
  mutable std::unique_ptr<PieceIndex> index_;
  // For each record, the record whose link the piece is drawn along and which link it is
  // (kAnRoadBit set for the `an_road` link); kNone where no link leads to it.
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kAnRoadBit = 1u << 31;
  std::vector<uint32_t> drawn_from_;
  std::vector<std::pair<uint32_t, uint32_t>> undrawn_links_;
};

// The lines of a diagram, as a layout geometry.
struct Diagram;
NetworkGeometry DiagramGeometry(const Diagram& diagram);
