#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "network/links.h"
#include "network/road_network.h"

// A network's links of one weight kind as compressed rows by position: the links of node p
// are arcs first_out[p] to first_out[p + 1] - 1, each with its target and its weight as the
// enumeration adds it. Only links that are present (links.h) become arcs; a node's two links
// to one target are two arcs. What the searches that read no node (the hierarchy, the
// one-to-many search) are built on; FlatGraphOf is the one place that reads the nodes.
struct FlatGraph {
  uint32_t node_count = 0;
  std::vector<uint32_t> first_out{0};
  std::vector<uint32_t> head;
  std::vector<double> weight;
  // Whether every arc's weight is positive and finite, and the least of them.
  bool all_positive = true;
  double least_weight = std::numeric_limits<double>::infinity();

  uint32_t arc_count() const { return static_cast<uint32_t>(head.size()); }
};

// The arcs of `network` weighed by `kind`. A network whose positions or arcs do not fit 32
// bits gives an empty graph of no node.
FlatGraph FlatGraphOf(const RoadNetwork& network, WeightKind kind);
