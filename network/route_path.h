#pragma once

#include <cstddef>
#include <vector>

#include "network/links.h"

// A route as records: the nodes it passes, by their position in table order
// (`QueryState::network_nodes`; the start node counts as the record it was copied from), and
// the link it takes from each to the next. Every view of a shown route reads this.
struct RoutePath {
  std::vector<std::size_t> records;
  // links[i] is the link taken from records[i] to records[i + 1].
  std::vector<LinkSide> links;

  bool empty() const { return records.empty(); }
  void clear() {
    records.clear();
    links.clear();
  }
  bool operator==(const RoutePath&) const = default;
};
