#pragma once

#include <string>

#include "network/links.h"
#include "network/query_state.h"

// The entry that listing every path from the start node and then picking the best entry
// would show, found without listing the paths.
struct BestRoute {
  enum class Outcome {
    Found,     // `text` and `cost` hold the entry the pick would choose
    NoRoute,   // no path from the start ends on the destination with a finite total
    NotExact,  // this search cannot promise the enumeration's answer: enumerate instead
  };
  Outcome outcome = Outcome::NotExact;
  // The path text: road names joined by the separator, from the start's name on.
  std::string text;
  // Its total, summed from the start link by link in doubles, as the enumeration sums it.
  double cost = 0.0;
};

// Finds the best entry among the paths from `state.start_road` towards `destination`,
// weighed by `kind`: the least finite total among the paths that end on a node bearing the
// destination's name, and among equal totals the path the enumeration lists first.
//
// Exact whenever every link a path from the start can take has a positive, finite weight
// that is not too small to change a sum up to the best total; otherwise (and in the rare
// network where the rule against entering a node twice would make it search too long) the
// outcome is NotExact. Its cost is that of two Dijkstra searches over the part of the
// network within the best total of the start, plus the length of the route; over the whole
// part reachable from the start where the loader found a link whose weight is not positive
// and finite.
// From a network's second search on, its links are read from packed tables; once its
// searches have done about as much work as building landmarks takes, the forward search is
// guided by them (SetLandmarkWork) and looks at the nodes towards the destination only.
BestRoute FindBestRoute(const QueryState& state, const std::string& destination, WeightKind kind);

// A network searched many times on one thread is searched from then on with the help of
// landmarks, built once the searches of that network and weight kind have numbered
// `nodes_per_node` times as many nodes as the network has (kLandmarkWork by default, about
// the cost of building them). The answers are the same either way; tests set 0 to build
// them at once.
void SetLandmarkWork(double nodes_per_node);
inline constexpr double kLandmarkWork = 16.0;
