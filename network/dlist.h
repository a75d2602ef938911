#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One road of the network: a node with up to two onward links, the `road` link and the
// `an_road` link. Each link has a length (integer) and a time weight (double). Whether a
// link is there is decided by links.h, never by the pointer alone.
//
// A node does not own the nodes its links point to. The length the traced route would have
// on arriving at a node set aside (`reached_distance`) is the query's, kept in its scratch
// (QueryScratch), so that the network stays the same for every query.
struct DList {
  // The record's road name, in the network's name buffer (RoadNetwork), which outlives every
  // query of the network; whatever keeps a name beyond the network's life copies it.
  std::string_view roadname;
  int32_t number = 0;
  int32_t road_numeral = 0;
  int32_t an_road_numeral = 0;
  // Where the node stands in the network's node list (`RoadNetwork::network_nodes`), so
  // that searches can keep per-node tables; a start node keeps its origin's position. A table
  // has fewer than 2^32 records, and 32 bits keep a node within one smaller allocation.
  uint32_t position = 0;
  const DList* road_link = nullptr;
  const DList* an_road_link = nullptr;
  double road_speed = 0.0;
  double an_road_speed = 0.0;
};
