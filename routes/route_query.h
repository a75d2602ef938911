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

  // Finds the best entry among the paths from `state.start_road` towards `destination`,
  // weighed by `index.kind()`: the least finite total among the paths that end on a node
  // the destination ends at (Destination::EndsAt), and among equal totals the path the
  // enumeration lists first. `index` belongs to `state`'s network, and grows with the searches
  // (RouteIndex).
  //
  // Exact whenever every link a path from the start can take has a positive, finite weight
  // that is not too small to change a sum up to the best total; otherwise (and in the rare
  // network where the rule against entering a node twice would make it search too long) the
  // outcome is NotExact. Its cost is that of two Dijkstra searches over the part of the
  // network within the best total of the start, plus the length of the route; over the
  // whole part reachable from the start where the loader found a link whose weight is not
  // positive and finite. With the index's landmarks the forward search is guided by them
  // and looks at the nodes towards the destination only.
  BestRoute FindBest(const QueryState& state, RouteIndex& index, const Destination& destination);

  // The tables a search works in; defined beside the search.
  struct Scratch;

 private:
  std::unique_ptr<Scratch> scratch_;
};

// What the best-route searches of one loaded network share, an index for each weight kind,
// and the query that runs them, which is this search's own. The owner of the network keeps
// one beside it, for the window's handlers and a batch alike, and drops it with the network;
// each thread that searches the network at the same time has its own, made by Sharing().
class RouteSearch {
 public:
  explicit RouteSearch(double landmark_work = kLandmarkWork)
      : indexes_(std::make_shared<Indexes>(landmark_work)) {}
  // A copy shares the indexes and has tables of its own.
  RouteSearch(const RouteSearch& other) : indexes_(other.indexes_) {}
  RouteSearch& operator=(const RouteSearch& other) {
    indexes_ = other.indexes_;
    return *this;
  }
  RouteSearch(RouteSearch&&) noexcept = default;
  RouteSearch& operator=(RouteSearch&&) noexcept = default;

  RouteIndex& For(WeightKind kind) {
    return kind == WeightKind::Length ? indexes_->length : indexes_->time;
  }
  BestRoute FindBest(const QueryState& state, const Destination& destination, WeightKind kind) {
    return query_.FindBest(state, For(kind), destination);
  }
  // Builds both indexes for `state`'s network now (RouteIndex::Prebuild), side by side.
  void Prebuild(const QueryState& state);
  // Packs both indexes' links now (RouteIndex::Pack), leaving the landmarks to Prebuild.
  void Pack(const QueryState& state) {
    indexes_->length.Pack(state);
    indexes_->time.Pack(state);
  }

 private:
  struct Indexes {
    explicit Indexes(double landmark_work)
        : length(WeightKind::Length, landmark_work), time(WeightKind::Time, landmark_work) {}
    RouteIndex length;
    RouteIndex time;
  };
  std::shared_ptr<Indexes> indexes_;
  RouteQuery query_;
};
