/*
 * Scans the path entries once for the cheapest one that arrived.
 */
#include "routes/best_entry.h"

#include <cmath>

std::optional<std::size_t> PickBestEntry(const QueryState& state) {
  std::optional<std::size_t> best;
  const std::size_t n = std::min(state.path_costs.size(), state.path_arrived.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double cost = state.path_costs[i];
    if (!state.path_arrived[i] || !std::isfinite(cost)) continue;
    // The strict comparison keeps the earlier entry: totals 5, 3, 3 give index 1.
    if (!best || cost < state.path_costs[*best]) best = i;
  }
  return best;
}
