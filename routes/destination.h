#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "network/query_state.h"

// Where a route is to end: on any node bearing a name (a pick in the destination list), or
// on one record (a piece picked on the map), which bears its own name and no other node
// stands for.
struct Destination {
  Destination(std::string name) : name(std::move(name)) {}  // NOLINT: a name is a destination
  Destination(const char* name) : name(name) {}             // NOLINT

  // Record `record` of `network`, which must hold it.
  static Destination Record(const RoadNetwork& network, std::size_t record) {
    Destination d(std::string(network.Name(*network.network_nodes[record])));
    d.record = record;
    return d;
  }

  // Whether a route through `network` that enters `node` ends there. The start node of
  // `state`, a copy, is the record it was copied from.
  bool EndsAt(const RoadNetwork& network, const QueryState& state, const DList& node) const {
    if (!record) return network.Name(node) == name;
    const DList* own = network.network_nodes[*record];
    return &node == own || (&node == state.start_road && state.start_origin == own);
  }

  bool operator==(const Destination&) const = default;

  std::string name;  // for a record, its own name
  std::optional<std::size_t> record;
};
