#include "routes/route_records.h"

#include <cmath>
#include <functional>

#include "routes/enumerate.h"

// Show gives a route as text. The records behind it are found again here from the start
// node, by the same rules that made the text, so that the searches themselves need not keep
// them: requirement 2 replays the trace; requirements 1 and 3 search the paths whose names
// spell the text and take the one the enumeration's pick would.

namespace {

using IsDestination = std::function<bool(const DList&)>;

std::size_t RecordOf(const DList* node) { return node->position; }

// Route tracing, as PickDestination and TraceRoute do it, keeping the nodes instead of the
// names and changing nothing in the state.
RoutePath ReplayTrace(const QueryState& state, const IsDestination& at_destination) {
  struct SetAside {
    const DList* node;
    std::size_t fork;  // position of the fork in the route
    LinkSide side;     // the link from the fork to `node`
  };
  RoutePath route;
  std::vector<SetAside> branches;
  const auto walk = [&](const DList* node) {
    std::vector<SetAside> set_aside;
    NodeSet entered;
    entered.insert(NodeIdentity(state, node));
    route.records.push_back(RecordOf(node));
    for (;;) {
      const bool road = LinkPresent(*node, LinkSide::Road, WeightKind::Length, entered);
      const bool an_road = LinkPresent(*node, LinkSide::AnRoad, WeightKind::Length, entered);
      if (!road && !an_road) break;
      if (at_destination(*node)) break;
      LinkSide taken = road ? LinkSide::Road : LinkSide::AnRoad;
      if (road && an_road) {
        taken = node->road_numeral > node->an_road_numeral ? LinkSide::AnRoad : LinkSide::Road;
        const LinkSide other = taken == LinkSide::Road ? LinkSide::AnRoad : LinkSide::Road;
        set_aside.push_back({LinkTarget(*node, other), route.records.size() - 1, other});
      }
      route.links.push_back(taken);
      node = LinkTarget(*node, taken);
      entered.insert(node);
      route.records.push_back(RecordOf(node));
    }
    branches = std::move(set_aside);
    return node;
  };
  if (state.start_road == nullptr) return {};
  const DList* end = walk(state.start_road);
  // Each retry reads the branch table that the walk before it left.
  for (std::size_t i = 0; !at_destination(*end) && i < branches.size(); ++i) {
    const SetAside b = branches[i];
    route.records.resize(b.fork + 1);
    route.links.resize(b.fork);
    route.links.push_back(b.side);
    end = walk(b.node);
  }
  if (!at_destination(*end)) return {};
  return route;
}

// The paths from the start whose names spell `text`, weighed by `kind`: the one the
// enumeration's pick shows.
class SpelledPaths {
 public:
  SpelledPaths(const QueryState& state, const std::string& text, WeightKind kind,
               const IsDestination& at_destination)
      : state_(state), text_(text), kind_(kind), at_destination_(at_destination) {}

  RoutePath Find() {
    if (state_.start_road == nullptr) return {};
    path_.insert(NodeIdentity(state_, state_.start_road));
    Visit(state_.start_road);
    return best_;
  }

 private:
  // How many nodes one search may enter: the names keep a search near the length of the
  // route; only long runs of equally named forks could make it wander.
  static constexpr std::size_t kBudget = std::size_t{1} << 22;

  // Depth first, as the enumeration goes, with a stack of its own: a route may pass
  // thousands of records.
  void Visit(const DList* start) {
    struct Frame {
      const DList* node;
      std::size_t next_at;  // where the next name starts in the text
      double cost;
      int side;  // 0: the `an_road` side is next, 1: the `road` side, 2: done
    };
    std::vector<Frame> stack;
    const auto enter = [&](const DList* node, std::size_t at, double cost) {
      if (++visits_ > kBudget) return false;
      const std::string& name = node->roadname;
      if (text_.compare(at, name.size(), name) != 0) return false;
      const std::size_t after = at + name.size();
      if (at_destination_(*node)) {
        if (after == text_.size() && std::isfinite(cost)) {
          nodes_.push_back(node);
          Offer(cost);
          nodes_.pop_back();
        }
        return false;
      }
      if (after >= text_.size() || text_.compare(after, kSeparator.size(), kSeparator) != 0)
        return false;
      nodes_.push_back(node);
      stack.push_back({node, after + kSeparator.size(), cost, 0});
      return true;
    };
    enter(start, 0, 0.0);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.side == 2) {
        stack.pop_back();
        nodes_.pop_back();
        if (!stack.empty()) {
          path_.pop();
          links_.pop_back();
        }
        continue;
      }
      // The enumeration takes the `an_road` side first.
      const LinkSide side = f.side == 0 ? LinkSide::AnRoad : LinkSide::Road;
      ++f.side;
      if (!LinkPresent(*f.node, side, kind_, path_)) continue;
      DList* next = LinkTarget(*f.node, side);
      const double cost = f.cost + LinkWeight(*f.node, side, kind_);
      const std::size_t at = f.next_at;
      links_.push_back(side);
      path_.insert(next);
      if (!enter(next, at, cost)) {
        path_.pop();
        links_.pop_back();
      }
    }
  }

  // A path that spells the text and ends on the destination. The enumeration shows the least
  // total and, among equal totals, the entry it made first. An entry is made where its path
  // last takes an `an_road` link (the first entry follows `road` links only), and at a node
  // the `an_road` side is explored before the `road` side. So of two paths parting at a node,
  // the one taking `road` there was made first unless it takes `an_road` later on.
  void Offer(double cost) {
    if (!best_.empty()) {
      if (cost > best_cost_) return;
      if (cost == best_cost_) {
        std::size_t d = 0;
        while (d < links_.size() && d < best_.links.size() && links_[d] == best_.links[d]) ++d;
        if (d >= links_.size() || d >= best_.links.size()) return;
        const std::vector<LinkSide>& road_one = links_[d] == LinkSide::Road ? links_ : best_.links;
        bool later_an_road = false;
        for (std::size_t k = d + 1; k < road_one.size(); ++k)
          later_an_road = later_an_road || road_one[k] == LinkSide::AnRoad;
        const bool new_first = (&road_one == &links_) != later_an_road;
        if (!new_first) return;
      }
    }
    best_cost_ = cost;
    best_.records.clear();
    for (const DList* n : nodes_) best_.records.push_back(RecordOf(n));
    best_.links = links_;
  }

  const QueryState& state_;
  const std::string& text_;
  const WeightKind kind_;
  const IsDestination& at_destination_;
  const std::string kSeparator = kPathSeparator;
  NodeSet path_;
  std::vector<const DList*> nodes_;
  std::vector<LinkSide> links_;
  std::size_t visits_ = 0;
  RoutePath best_;
  double best_cost_ = 0.0;
};

RoutePath Records(const QueryState& state, Requirement requirement, const std::string& text,
                  const IsDestination& at_destination) {
  switch (requirement) {
    case Requirement::TracedRoute:
      return ReplayTrace(state, at_destination);
    case Requirement::BestLength:
      return SpelledPaths(state, text, WeightKind::Length, at_destination).Find();
    case Requirement::BestTime:
      return SpelledPaths(state, text, WeightKind::Time, at_destination).Find();
    case Requirement::None:
      break;
  }
  return {};
}

}  // namespace

RoutePath ShownRouteRecords(const QueryState& state, Requirement requirement,
                            const std::string& route_text, const std::string& destination) {
  return Records(state, requirement, route_text,
                 [&](const DList& node) { return node.roadname == destination; });
}

RoutePath ShownRouteRecordsTo(const QueryState& state, Requirement requirement,
                              const std::string& route_text, std::size_t record) {
  return Records(state, requirement, route_text,
                 [&](const DList& node) { return node.position == record; });
}
