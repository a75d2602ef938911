/*
 * Flattens each node's two links into consecutive arcs in one pass by position, AnRoad before
 * Road.
 */
#include "routes/flat_graph.h"

FlatGraph FlatGraphOf(const RoadNetwork& network, WeightKind kind) {
  FlatGraph g;
  const std::size_t n = network.network_nodes.size();
  // A node adds at most two arcs, so this limit keeps arc offsets within 32 bits too.
  if (n >= std::numeric_limits<uint32_t>::max() / 2) return g;
  g.node_count = static_cast<uint32_t>(n);
  g.first_out.reserve(n + 1);
  g.head.reserve(2 * n);
  g.weight.reserve(2 * n);
  for (std::size_t p = 0; p < n; ++p) {
    const DList& node = *network.network_nodes[p];
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const uint32_t target = TargetPosition(node, side);
      if (target >= n || !WeightQualifies(node, side, kind)) continue;
      const double w = LinkWeight(node, side, kind);
      g.head.push_back(target);
      g.weight.push_back(w);
      if (!WeightPositiveFinite(w)) g.all_positive = false;
      if (w < g.least_weight) g.least_weight = w;
    }
    // Closes the row even if it gained no arc: nodes with 2, 0 and 1 arcs give 0, 2, 2, 3.
    g.first_out.push_back(static_cast<uint32_t>(g.head.size()));
  }
  return g;
}
