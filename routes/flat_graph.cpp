#include "routes/flat_graph.h"

#include "routes/route_index.h"

FlatGraph FlatGraphOf(const QueryState& state, WeightKind kind) {
  FlatGraph g;
  const std::size_t n = state.network_nodes.size();
  if (n >= kForeign || 2 * n >= std::numeric_limits<uint32_t>::max()) return g;
  g.node_count = static_cast<uint32_t>(n);
  g.first_out.reserve(n + 1);
  g.head.reserve(2 * n);
  g.weight.reserve(2 * n);
  for (std::size_t p = 0; p < n; ++p) {
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const PositionLink l = ReadLink(state, *state.network_nodes[p], side, kind);
      if (l.to == kNoLink || l.to == kForeign) continue;
      g.head.push_back(l.to);
      g.weight.push_back(l.weight);
      if (!WeightPositiveFinite(l.weight)) g.all_positive = false;
      if (l.weight < g.least_weight) g.least_weight = l.weight;
    }
    g.first_out.push_back(static_cast<uint32_t>(g.head.size()));
  }
  return g;
}
