/*
 * Splits a table of totals into one backward search per destination and one forward search per
 * origin. Fill keeps what the backward searches visit, grouped by rank; Row then joins an origin's
 * forward search with those groups. Fill must come first, with the same hierarchy.
 */
#include "routes/contraction_hierarchy_query.h"

void HierarchyBuckets::Fill(const ContractionHierarchy& ch,
                            const std::vector<std::vector<uint32_t>>& sinks,
                            ContractionHierarchyQuery& query) {
  struct Reached {
    uint32_t rank;
    Entry entry;
  };
  std::vector<Reached> reached;
  std::vector<uint32_t> ranks;
  for (uint32_t j = 0; j < sinks.size(); ++j) {
    ranks.clear();
    for (const uint32_t p : sinks[j]) ranks.push_back(ch.RankOf(p));
    // All sinks of j start one search, so d is the length to the nearest of them.
    query.Upward(ch, ranks, false,
                 [&](uint32_t v, uint64_t d) { reached.push_back({v, {d, j}}); });
  }
  // By rank, counted first, so that a forward search reads each bucket in one run.
  first_.assign(std::size_t{ch.node_count()} + 1, 0);
  // Counting one slot up makes the running sum yield starts: counts 2, 0, 1 become 0, 2, 2, 3.
  for (const Reached& r : reached) ++first_[r.rank + 1];
  for (std::size_t v = 0; v < ch.node_count(); ++v) first_[v + 1] += first_[v];
  entries_.resize(reached.size());
  std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
  for (const Reached& r : reached) entries_[fill[r.rank]++] = r.entry;
}

void HierarchyBuckets::Row(const ContractionHierarchy& ch, uint32_t origin,
                           ContractionHierarchyQuery& query, std::span<uint64_t> row) const {
  std::fill(row.begin(), row.end(), ContractionHierarchyQuery::kNone);
  const uint32_t source = ch.RankOf(origin);
  query.Upward(ch, std::span<const uint32_t>(&source, 1), true, [&](uint32_t v, uint64_t d) {
    // An origin and a destination may meet at several nodes, so the least sum is kept.
    for (uint32_t k = first_[v]; k < first_[v + 1]; ++k) {
      const Entry& e = entries_[k];
      row[e.destination] =
          std::min(row[e.destination], ContractionHierarchyQuery::Sum(d, e.length));
    }
  });
}
