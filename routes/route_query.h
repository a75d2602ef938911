#pragma once

#include <memory>
#include <string>

#include "network/links.h"
#include "network/query_state.h"
#include "network/route_path.h"
#include "routes/destination.h"
#include "routes/route_index.h"

// The entry that listing every path from the start node and then picking the best entry
// would show, found without listing the paths.
struct BestRoute {
  enum class Outcome {
    Found,     // `text` and `cost` hold the entry the pick would choose
    NoRoute,   // no path from the start ends on the destination with a finite total
    NotExact,  // this search cannot promise the enumeration's answer: enumerate instead
  };
  Outcome outcome = Outcome::NotExact;
  // The entry's path as records, from the start's.
  RoutePath path;
  // Its total, summed from the start link by link in doubles, as the enumeration sums it.
  double cost = 0.0;
};

// Best-route searches, one at a time: owns the tables a search works in, kept from one
// search to the next so that a search costs what it touches, not the size of the network.
class RouteQuery {
 public:
  RouteQuery();
  ~RouteQuery();
  RouteQuery(RouteQuery&&) noexcept;
  RouteQuery& operator=(RouteQuery&&) noexcept;

  // Finds the best entry among the paths of `network` from `state.start_road` towards
  // `destination`, weighed by `kind`: the least finite total among the paths that end on a
  // node the destination ends at (Destination::EndsAt), and among equal totals the path the
  // enumeration lists first. The search reads and grows the index of `network` for
  // `kind` (RouteIndex::Of), asking for its landmarks once the searches have numbered
  // `landmark_work` nodes per node of the network.
  //
  // Exact whenever every link a path from the start can take has a positive, finite weight
  // that is not too small to change a sum up to the best total; otherwise (and in the rare
  // network where the rule against entering a node twice would make it search too long) the
  // outcome is NotExact. Its cost is that of two Dijkstra searches over the part of the
  // network within the best total of the start, plus the length of the route; over the
  // whole part reachable from the start where the loader found a link whose weight is not
  // positive and finite. With the index's landmarks the forward search is guided by them
  // and looks at the nodes towards the destination only.
  BestRoute FindBest(const RoadNetwork& network, const QueryState& state,
                     const Destination& destination, WeightKind kind,
                     double landmark_work = kLandmarkWork);

  // The tables a search works in; defined beside the search.
  struct Scratch;

 private:
  std::unique_ptr<Scratch> scratch_;
};

// The best-route searches of one query, one at a time: the tables they work in (a
// RouteQuery of their own) and when they ask for the landmarks. What they build from the
// network they search (RouteIndex) is the network's, shared by every search of it; so a
// search made for one network serves any other, and each thread that searches at the same
// time needs only a search of its own (a copy: the same rule, tables of its own).
class RouteSearch {
 public:
  // Asks for the landmarks once the searches of a network have numbered `landmark_work`
  // nodes per node of it (0: at its first search with packed links).
  explicit RouteSearch(double landmark_work = kLandmarkWork) : landmark_work_(landmark_work) {}
  RouteSearch(const RouteSearch& other) : landmark_work_(other.landmark_work_) {}
  RouteSearch& operator=(const RouteSearch& other) {
    landmark_work_ = other.landmark_work_;
    return *this;
  }
  RouteSearch(RouteSearch&&) noexcept = default;
  RouteSearch& operator=(RouteSearch&&) noexcept = default;

  BestRoute FindBest(const RoadNetwork& network, const QueryState& state,
                     const Destination& destination, WeightKind kind) {
    return query_.FindBest(network, state, destination, kind, landmark_work_);
  }

 private:
  double landmark_work_;
  RouteQuery query_;
};
