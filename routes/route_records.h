#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "network/links.h"
#include "network/query_state.h"
#include "routes/show.h"

// The shown route as records: the nodes it passes, by their position in table order
// (`QueryState::network_nodes`), and the link it takes from each to the next.
struct RoutePath {
  std::vector<std::size_t> records;
  // links[i] is the link taken from records[i] to records[i + 1].
  std::vector<LinkSide> links;

  bool empty() const { return records.empty(); }
  bool operator==(const RoutePath&) const = default;
};

// The records of the route Show showed as `route_text` (without its leading prefix) for
// `requirement`, from the start node: for requirements 1 and 3 the path the enumeration's
// best entry holds, for requirement 2 the route the trace for `destination` took. Reads
// the state, never changes it. Empty when no such path is found.
RoutePath ShownRouteRecords(const QueryState& state, Requirement requirement,
                            const std::string& route_text, const std::string& destination);

// The same for a route Show showed to the destination record `record` (see record_picks.h).
RoutePath ShownRouteRecordsTo(const QueryState& state, Requirement requirement,
                              const std::string& route_text, std::size_t record);
