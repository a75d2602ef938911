/*
 * Places a network's lines on the world plane and answers queries on them: the records whose boxes
 * meet a view, the piece nearest a point, the link weights behind a piece. The constructor works
 * out the scales, the bounds and, in one packed word per record, the link that leads to it;
 * WeightsOf later decodes that word against the network it is given. The R-tree and the piece
 * index are built inside const queries, each under its own once_flag, so the geometry must stay
 * unchanged after construction.
 */
#include "map/map_scene.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <cmath>
#include <iterator>
#include <numbers>

#include "map/diagram.h"
#include "map/piece_index.h"
#include "network/road_network.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BoxPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;
using Value = std::pair<Box, uint32_t>;

}  // namespace

// The box of every line on the world plane, for finding the lines a view shows. Floats: a
// box a fraction of a metre too small or large only draws a line more or less.
struct MapScene::Boxes {
  bgi::rtree<Value, bgi::rstar<16>> tree;
};

MapScene::MapScene(NetworkGeometry geometry, const RoadNetwork& network)
    : geometry_(std::move(geometry)) {
  // The lines were read point by point: what the vectors hold beyond them is kept as long as
  // the map is, for nothing.
  geometry_.points.shrink_to_fit();
  geometry_.offsets.shrink_to_fit();
  // The scales must be set before the loop over the points, since ToWorld multiplies by them.
  const LocalPlane plane = LocalPlaneOf(geometry_);
  kx_ = plane.kx;
  ky_ = plane.ky;
  for (const MapPoint& p : geometry_.points) bounds_.Add(ToWorld(p));

  const std::size_t n = std::min(network.network_nodes.size(), network.loaded_records);
  drawn_from_.assign(geometry_.RecordCount(), kNone);
  for (std::size_t r = 0; r < n; ++r) {
    const DList& node = *network.network_nodes[r];
    // The first link to reach a record keeps it, so table order decides; a link back to its own
    // record is ignored. Record 5's AnRoad link is stored as 0x80000005, its Road link as 5, which
    // leaves 31 bits for the record number.
    const auto lead = [&](const DList* to, uint32_t side) {
      if (to && to->position < drawn_from_.size() && to->position != r &&
          drawn_from_[to->position] == kNone)
        drawn_from_[to->position] = static_cast<uint32_t>(r) | side;
    };
    // Road goes first, so it wins when both links of a node lead to the same record.
    if (node.road_numeral != 0) lead(network.Link(node, LinkSide::Road), 0);
    if (node.an_road_numeral != 0) lead(network.Link(node, LinkSide::AnRoad), kAnRoadBit);
  }
  if (geometry_.source == GeometrySource::Stored || n > kMaxDiagramRecords) return;
  for (std::size_t r = 0; r < n; ++r) {
    const DList& node = *network.network_nodes[r];
    const auto check = [&](const DList* to, int64_t weight) {
      if (weight == 0 || !to || to->position >= drawn_from_.size() || to->position == r) return;
      // With the side bit masked off, a target drawn from r along either link counts as shown, so
      // two parallel links from r to it add nothing here.
      if ((drawn_from_[to->position] & ~kAnRoadBit) == r) return;
      if (geometry_.Line(r).empty() || geometry_.Line(to->position).empty()) return;
      undrawn_links_.emplace_back(static_cast<uint32_t>(r), static_cast<uint32_t>(to->position));
    };
    check(network.Link(node, LinkSide::Road), node.road_numeral);
    check(network.Link(node, LinkSide::AnRoad), node.an_road_numeral);
  }
}

// Defined here, where Boxes and PieceIndex are complete types, as the unique_ptr members need to
// destroy them.
MapScene::~MapScene() = default;

const MapScene::Boxes& MapScene::LineBoxes() const {
  std::call_once(boxes_once_, [this] {
    std::vector<Value> values;
    values.reserve(geometry_.RecordCount());
    for (std::size_t r = 0; r < geometry_.RecordCount(); ++r) {
      const std::span<const MapPoint> line = geometry_.Line(r);
      if (line.empty()) continue;
      WorldBox box;
      for (const MapPoint& p : line) box.Add(ToWorld(p));
      values.emplace_back(
          Box(BoxPoint(static_cast<float>(box.min_x), static_cast<float>(box.min_y)),
              BoxPoint(static_cast<float>(box.max_x), static_cast<float>(box.max_y))),
          static_cast<uint32_t>(r));
    }
    auto boxes = std::make_unique<Boxes>();
    // Building from the whole range lets Boost pack the tree in one go instead of inserting box by
    // box.
    boxes->tree = bgi::rtree<Value, bgi::rstar<16>>(values.begin(), values.end());
    boxes_ = std::move(boxes);
  });
  return *boxes_;
}

WorldBox MapScene::BoxOf(std::span<const std::size_t> records) const {
  WorldBox box;
  for (std::size_t r : records)
    for (const MapPoint& p : geometry_.Line(r)) box.Add(ToWorld(p));
  return box;
}

std::vector<uint32_t> MapScene::RecordsIn(const WorldBox& box) const {
  std::vector<uint32_t> records;
  if (box.Empty() || bounds_.Empty()) return records;
  // A view that holds all the bounds is answered from the offsets alone, without building the
  // tree; equal neighbouring offsets mean a record without a line.
  if (box.min_x <= bounds_.min_x && box.min_y <= bounds_.min_y && box.max_x >= bounds_.max_x &&
      box.max_y >= bounds_.max_y) {
    records.reserve(geometry_.RecordCount());
    for (std::size_t r = 0; r < geometry_.RecordCount(); ++r)
      if (geometry_.offsets[r] != geometry_.offsets[r + 1])
        records.push_back(static_cast<uint32_t>(r));
    return records;
  }
  const Box query(BoxPoint(static_cast<float>(box.min_x), static_cast<float>(box.min_y)),
                  BoxPoint(static_cast<float>(box.max_x), static_cast<float>(box.max_y)));
  LineBoxes().tree.query(
      bgi::intersects(query),
      boost::make_function_output_iterator([&](const Value& v) { records.push_back(v.second); }));
  // The tree yields matches in its own order; sorting restores table order.
  std::sort(records.begin(), records.end());
  return records;
}

std::optional<std::size_t> MapScene::PieceAt(WorldPoint at, double tolerance) const {
  // Written as a negation so that a NaN tolerance is refused along with negative ones.
  if (!(tolerance >= 0)) return std::nullopt;
  std::call_once(index_once_, [this] { index_ = std::make_unique<PieceIndex>(geometry_); });
  // Nearest takes a point in the geometry's own coordinates, hence the way back from the world
  // plane, while plane_distance is compared in world units. Only this one hit is tested: if it
  // lies too far, no other piece is tried.
  const auto hit = index_->Nearest(FromWorld(at));
  if (!hit || !(hit->plane_distance <= tolerance)) return std::nullopt;
  return hit->record;
}

std::optional<MapScene::Weights> MapScene::WeightsOf(const RoadNetwork& network,
                                                     std::size_t record) const {
  // kNone has to be caught before the mask, which would turn it into an ordinary-looking record
  // number with the AnRoad bit set.
  if (record >= drawn_from_.size() || drawn_from_[record] == kNone) return std::nullopt;
  const uint32_t from = drawn_from_[record] & ~kAnRoadBit;
  if (from >= network.network_nodes.size()) return std::nullopt;
  const DList& node = *network.network_nodes[from];
  if (drawn_from_[record] & kAnRoadBit)
    return Weights{from, node.an_road_numeral, node.an_road_speed};
  return Weights{from, node.road_numeral, node.road_speed};
}

// Each record becomes a two-point line from its start to its end, so `start` needs at least as
// many entries as `end`. The Layout source lets MapScene collect undrawn links for it.
NetworkGeometry DiagramGeometry(const Diagram& diagram) {
  NetworkGeometry geometry;
  geometry.source = GeometrySource::Layout;
  for (std::size_t r = 0; r < diagram.end.size(); ++r) {
    const MapPoint line[] = {{diagram.start[r].x, diagram.start[r].y},
                             {diagram.end[r].x, diagram.end[r].y}};
    geometry.AddLine(line);
  }
  return geometry;
}
