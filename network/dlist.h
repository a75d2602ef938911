#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

// The two onward links a node may have.
enum class LinkSide { Road, AnRoad };

// The target of a link that leads to no node.
inline constexpr uint32_t kNoNode = std::numeric_limits<uint32_t>::max();

// One road of the network: a record with up to two onward links, the `road` link and the
// `an_road` link. Each link has a length (integer) and a time weight (double). Whether a
// link is there is decided by links.h, never by the target alone.
//
// A record holds no pointer: its name is a range of the network's name buffer and its links
// are positions in the network's records, both read through the network (RoadNetwork::Name,
// RoadNetwork::Link). So a record has the same bytes in memory and in a prepared file, and
// the records of a prepared file are used where the file is mapped. A copy of a record (the
// start node) reads the same names and leads to the same nodes as the record itself.
//
// The length the traced route would have on arriving at a node set aside (`reached_distance`)
// is the query's, kept in its scratch (QueryScratch), so that the network stays the same for
// every query.
struct DList {
  // The record's road name: `name_size` bytes from `name_offset` in the network's names.
  uint64_t name_offset = 0;
  uint32_t name_size = 0;
  int32_t number = 0;
  int32_t road_numeral = 0;
  int32_t an_road_numeral = 0;
  // Where the node stands in the network's node list (`RoadNetwork::network_nodes`), so
  // that searches can keep per-node tables; a start node keeps its origin's position. A table
  // has fewer than 2^32 records, and 32 bits keep a node within one smaller allocation.
  uint32_t position = 0;
  // The position of the node the `road` (`an_road`) link leads to; kNoNode for none.
  uint32_t road_target = kNoNode;
  uint32_t an_road_target = kNoNode;
  // Always 0: every byte of a record has a value, so that equal networks give equal files.
  uint32_t unused = 0;
  double road_speed = 0.0;
  double an_road_speed = 0.0;
};

// The layout a prepared file stores (in the byte order its header names).
static_assert(std::is_trivially_copyable_v<DList> && std::is_standard_layout_v<DList>);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(sizeof(DList) == 56 && alignof(DList) == 8);
static_assert(offsetof(DList, name_offset) == 0 && offsetof(DList, name_size) == 8 &&
              offsetof(DList, number) == 12 && offsetof(DList, road_numeral) == 16 &&
              offsetof(DList, an_road_numeral) == 20 && offsetof(DList, position) == 24 &&
              offsetof(DList, road_target) == 28 && offsetof(DList, an_road_target) == 32 &&
              offsetof(DList, unused) == 36 && offsetof(DList, road_speed) == 40 &&
              offsetof(DList, an_road_speed) == 48);

// The position the link on `side` of `node` leads to; kNoNode for none.
inline uint32_t TargetPosition(const DList& node, LinkSide side) {
  return side == LinkSide::Road ? node.road_target : node.an_road_target;
}
