#include "routes/route_query.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "network/large_memory.h"
#include "routes/enumerate.h"
#include "routes/landmarks.h"
#include "routes/ordered_key.h"
#include "routes/radix_heap.h"
#include "routes/stamp_table.h"

// Why this gives the enumeration's answer.
//
// The enumeration makes one entry per path from the start: entry 0 follows `road` links;
// taking an `an_road` link copies the entry into a new one that from there on follows `road`
// links. Entries are numbered in the order they are made, depth first with the `an_road` side
// first, and the pick takes the least finite total among the entries ending on a node that
// the destination ends at (a sink: one bearing its name, or its one record), the lowest
// number on ties. So the answer is the first entry made, in that order, whose path is a best
// one. A path never enters a node twice, counts the start as its origin node, and ends on a
// sink.
//
// Totals are left-to-right sums in doubles. Rounding is monotone (a <= b implies
// fl(a + w) <= fl(b + w)), so with non-negative weights cutting a cycle out of a walk never
// raises its sum, and a forward Dijkstra on those sums finds the best total T over the
// paths. When every weight a path can take is at least ulp(T), every addition up to T
// strictly raises the sum. Then:
//  - budget(n) is the largest sum a path may have on reaching n and still end on exactly T;
//    it follows from budget(sink) = T through g(U, w) = the largest c with fl(c + w) <= U,
//    by a Dijkstra that settles the largest budget first (g(U, w) < U and g is monotone);
//  - chain(n) is the same along n's `road`-only chain alone: the budget under which the
//    entry made on reaching n is itself a best path.
// The descent then visits the entries in the enumeration's order, stepping only into links
// whose sum stays within the target's budget: a subtree within budget holds a path ending on
// T, so the first entry made within chain(n) is the answer. The budgets ignore the rule
// against entering a node twice; with exact sums a path within budget can never break it
// (every prefix is then a least one), and where rounding lets it, the descent backtracks and
// each entry it accepts is walked to its end first. Decisions are all taken on the same
// left-to-right sums the enumeration forms, so ties fall as they would there and the total
// shown is that sum, bit for bit.

namespace {

constexpr double kNone = kNoSum;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr uint32_t kUnseen = std::numeric_limits<uint32_t>::max();

// A table of a search, by node number: as large as the part of the network a search reaches,
// up to the whole network.
template <typename T>
using Table = std::vector<T, LargeAllocator<T>>;

struct Link {
  uint32_t to;
  double weight;
};

// The links read from the nodes themselves, where they are needed.
class NodeLinks {
 public:
  NodeLinks(const RoadNetwork& network, WeightKind kind) : network_(network), kind_(kind) {}
  PositionLink Link(uint32_t position, LinkSide side) const {
    return ReadLink(network_, *network_.network_nodes[position], side, kind_);
  }
  bool NameMayBe(uint32_t, uint32_t) const { return true; }
  void Prefetch(uint32_t) const {}
  std::span<const uint32_t> PositionsWithHash(uint32_t) const { return {}; }  // not indexed

 private:
  const RoadNetwork& network_;
  WeightKind kind_;
};

}  // namespace

// The tables of one search, kept from one search to the next, so that a search costs what it
// touches: the tables by node number are cleared to the size of the part of the network the
// search reaches, and the one table by position (which node has which number) is stamped
// instead of being cleared.
struct RouteQuery::Scratch {
  StampTable<uint32_t> local{kUnseen};  // by position: the node's number
  Table<uint32_t> nodes;          // by number: the node's position
  Table<char> sink;
  Table<Link> links;
  Table<double> dist;
  Table<double> done;   // by number: the sum the node was last taken with
  Table<double> bound;  // by number: the landmarks' bound on the rest of its way
  MonotoneHeap heap;
  Table<uint32_t> into_first;
  Table<Link> into;
  std::vector<uint32_t> fill;
  Table<double> budget;
  Table<double> chain;
  Table<char> on_path;
  std::vector<uint32_t> walked;
  std::vector<uint32_t> chain_stack;
  std::vector<uint32_t> budget_stack;
  std::vector<uint32_t> targets;  // the positions the landmarks aim at

  // Starts a search over a network of `positions` nodes.
  // The tables that grow node by node have room for every node from the start: they are
  // never copied as they grow, and room never filled costs nothing.
  void Begin(std::size_t positions) {
    local.Begin(positions);
    nodes.reserve(positions);
    sink.reserve(positions);
    links.reserve(2 * positions);
    dist.reserve(positions);
    nodes.clear();
    sink.clear();
    links.clear();
    dist.clear();
    done.clear();
    bound.clear();
  }
};

namespace {

using Scratch = RouteQuery::Scratch;

// `Graph` reads the network's links by position: NodeLinks or PackedLinks.
template <typename Graph>
class Search {
 public:
  // With `landmarks`, the forward search is guided towards the destination by them.
  Search(const RoadNetwork& network, const QueryState& state, const Destination& destination,
         WeightKind kind, const Graph& links, Scratch& scratch,
         const Landmarks* landmarks = nullptr)
      : network_(network),
        state_(state),
        destination_(destination),
        kind_(kind),
        graph_(links),
        scratch_(scratch),
        landmarks_(landmarks) {}

  BestRoute Run() {
    const DList* origin = state_.start_origin;
    if (origin == nullptr || state_.start_road == nullptr) return NotExact();
    if (destination_.EndsAt(network_, state_, *state_.start_road)) return StartAlone();
    if (!network_.Owns(origin)) return NotExact();
    origin_ = static_cast<uint32_t>(origin->position);
    if (destination_.record) {
      if (*destination_.record >= network_.network_nodes.size()) return NotExact();
      record_ = static_cast<uint32_t>(*destination_.record);
    } else {
      destination_hash_ = NameHash(destination_.name);
    }
    // With no link of the network weighing nothing, less than nothing or without end, a path
    // through a node whose least sum is over T cannot come back down to T: the search then
    // looks only at what lies within T, numbering nodes as the forward search reaches them.
    // Otherwise every link a path can take is checked before anything else.
    reach_all_ =
        !(kind_ == WeightKind::Length ? network_.lengths_all_positive : network_.times_all_positive);
    if (!reach_all_ && landmarks_ != nullptr) Aim();
    Admit(origin_);
    if (reach_all_ && !ExploreAll()) return NotExact();
    switch (Distances()) {
      case Reach::Best:
        break;
      case Reach::NoSink:
        return {BestRoute::Outcome::NoRoute, {}, 0.0};
      case Reach::NotExact:
        return NotExact();
    }
    // Below ulp(T) a weight can leave a sum unchanged, and a cycle could then cost nothing.
    if (least_weight_ < std::nextafter(best_, kInfinity) - best_) return NotExact();
    // Sums are exact when every weight is a whole multiple of 2^-k and T is below 2^(53-k):
    // always for lengths (k = 0) up to 2^53, and for time weights such as 0.5 and 1.5.
    if (fraction_bits_ <= 52 && best_ < std::ldexp(1.0, 53 - fraction_bits_))
      ExactBudgets();
    else
      Budgets();
    return Descend();
  }

 private:
  static BestRoute NotExact() { return {BestRoute::Outcome::NotExact, {}, 0.0}; }

  // Numbers every node a path from the start can reach and takes their links.
  bool ExploreAll() {
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      PollCancel(state_);
      if (!Expand(i)) return false;
    }
    return true;
  }

  // Takes node i's links into `links_`, numbering their targets, and checks that every link
  // a path can take from it has a positive, finite weight. The origin, which every path has
  // entered, is no target.
  bool Expand(uint32_t i) {
    if (sink_[i]) return true;  // a path ends there
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const PositionLink l = graph_.Link(nodes_[i], side);
      if (l.to == kNoLink || l.to == origin_) continue;
      if (!WeightPositiveFinite(l.weight)) return false;
      least_weight_ = std::min(least_weight_, l.weight);
      fraction_bits_ = std::max(fraction_bits_, FractionBits(l.weight));
      // Admitting a node adds its links to `links_`: no reference into it is held across.
      if (Local(l.to) == kUnseen) Admit(l.to);
      links_[2 * std::size_t{i} + (side == LinkSide::Road ? 1 : 0)] = {Local(l.to), l.weight};
    }
    return true;
  }

  // Node i's links, the `an_road` link first; `to` is kUnseen where a path cannot go on.
  const Link* Links(uint32_t i) const { return &links_[2 * std::size_t{i}]; }
  const Link& RoadLink(uint32_t i) const { return links_[2 * std::size_t{i} + 1]; }

  // The number of the node at `position`, or kUnseen.
  uint32_t Local(uint32_t position) const { return scratch_.local.Get(position); }

  // Gives the node at `position` the next number.
  void Admit(uint32_t position) {
    scratch_.local.Set(position, static_cast<uint32_t>(nodes_.size()));
    sink_.push_back(!nodes_.empty() &&
                    (record_ != kNoLink
                         ? position == record_
                         : graph_.NameMayBe(position, destination_hash_) &&
                               network_.RecordName(position) == destination_.name));
    links_.push_back({kUnseen, 0.0});
    links_.push_back({kUnseen, 0.0});
    dist_.push_back(kInfinity);
    if (guided_) {
      done_.push_back(kNone);
      // The bound is taken when the node is first reached; its landmarks' line is asked for
      // now, to come while the rest of the node's neighbourhood is read.
      bound_.push_back(kUnknown);
      bounds_->Prefetch(position);
    }
    nodes_.push_back(position);
  }

  // Aims the landmarks' bounds at the nodes the destination ends at.
  void Aim() {
    std::vector<uint32_t>& targets = scratch_.targets;
    targets.clear();
    if (record_ != kNoLink) {
      targets.push_back(record_);
    } else {
      for (const uint32_t p : graph_.PositionsWithHash(destination_hash_))
        if (network_.RecordName(p) == destination_.name) targets.push_back(p);
    }
    bounds_.emplace(*landmarks_, targets);
    guided_ = true;
    done_.reserve(network_.network_nodes.size());
    bound_.reserve(network_.network_nodes.size());
  }

  // The greatest key the forward search takes: the best total found so far, or guided, a
  // little more, for the rounding of the bounds and of the keys.
  double Horizon() const {
    if (!guided_ || best_ == kInfinity) return best_;
    return best_ + best_ * 0x1p-18;
  }

  void Push(uint32_t i, double sum) {
    double key = sum;
    if (guided_) {
      if (bound_[i] != bound_[i]) bound_[i] = bounds_->Bound(nodes_[i]);
      if (bound_[i] == kInfinity) return;  // no sink lies ahead
      // The bounds are lowered by margins, so a key may fall a little below the one taken
      // last; it waits as that one, which the horizon allows for.
      key = std::max(sum + bound_[i], scratch_.heap.Floor());
    }
    scratch_.heap.Push(key, i);
    graph_.Prefetch(nodes_[i]);
  }

  enum class Reach { Best, NoSink, NotExact };

  // Least left-to-right sums from the start, up to the best total `best_`: exact for every
  // node whose least sum is below it. NoSink when no sink is reached with a finite sum.
  // Where nodes are numbered as they are reached, every node whose least sum is T itself is
  // taken too, so that the links a path ending on T can take have all been checked.
  //
  // Guided, the search takes nodes by their sum plus the landmarks' bound on the rest of
  // their way (A*), up to a little over the best total. A node on a path that ends on T has
  // a key within T plus the rounding of that path's sums, so every such node, and every
  // node on a least way to one, is taken with its least sum before the search stops; a node
  // whose sum falls after it was taken (by rounding) is taken again. Nodes that no path
  // ending on T passes may be left with sums that are not the least: their budgets are
  // below those sums, so the descent never enters them.
  Reach Distances() {
    // Every weight taken is positive, so no key pushed falls below the one taken last.
    MonotoneHeap& heap = scratch_.heap;
    heap.Clear();
    dist_[0] = 0.0;
    Push(0, 0.0);
    while (!heap.Empty()) {
      PollCancel(state_);
      const auto [key, i] = heap.Top();
      if (key > Horizon()) break;
      heap.Pop();
      const double d = dist_[i];
      bool first = true;  // whether the node is taken for the first time
      if (guided_) {
        if (done_[i] == d) continue;  // taken already with this sum
        first = done_[i] == kNone;
        done_[i] = d;
      } else if (key != d) {
        continue;  // its sum fell since: each sum is pushed once, and the least is taken first
      }
      if (first && !reach_all_ && !Expand(i)) return Reach::NotExact;
      if (sink_[i]) {
        best_ = std::min(best_, d);
        if (reach_all_) break;
        continue;
      }
      for (const Link* l = Links(i); l != Links(i) + 2; ++l) {
        if (l->to == kUnseen) continue;
        const uint32_t j = l->to;
        const double sum = d + l->weight;
        if (sum < dist_[j]) {
          dist_[j] = sum;
          Push(j, sum);
        }
      }
    }
    return best_ != kInfinity ? Reach::Best : Reach::NoSink;
  }

  // A node a best path can pass on its way (its least sum is below T), or end on.
  bool Inner(uint32_t i) const { return !sink_[i] && dist_[i] < best_; }
  bool BestSink(uint32_t i) const { return sink_[i] && dist_[i] == best_; }

  // The budgets where sums are exact: a path can still end on T from a node only along
  // links whose sums are the least ones (d(n) + w = d(m)), so the budget of a node is its
  // least sum when such links lead from it to a sink, and none otherwise. They are found
  // when the descent asks for them (ExactBudget()): it asks about few nodes.
  void ExactBudgets() {
    exact_budgets_ = true;
    budget_.assign(nodes_.size(), kUnknown);
    chain_.assign(nodes_.size(), kUnknown);
  }

  // Node i's budget, where sums are exact. Links whose sums are the least ones lead to
  // greater sums, so following them never comes back to a node on the way.
  double ExactBudget(uint32_t i) {
    if (budget_[i] == budget_[i]) return budget_[i];  // known (kUnknown is NaN)
    std::vector<uint32_t>& stack = scratch_.budget_stack;
    stack.assign(1, i);
    while (!stack.empty()) {
      const uint32_t k = stack.back();
      double budget = kNone;
      if (BestSink(k)) {
        budget = best_;
      } else if (Inner(k)) {
        bool waiting = false;
        for (const Link* l = Links(k); l != Links(k) + 2 && budget == kNone; ++l) {
          const uint32_t j = l->to;
          if (j == kUnseen || dist_[k] + l->weight != dist_[j]) continue;
          if (budget_[j] != budget_[j]) {
            stack.push_back(j);
            waiting = true;
            break;
          }
          if (budget_[j] != kNone) budget = dist_[k];
        }
        if (waiting) continue;
      }
      budget_[k] = budget;
      stack.pop_back();
    }
    return budget_[i];
  }

  double BudgetOf(uint32_t i) { return exact_budgets_ ? ExactBudget(i) : budget_[i]; }

  void Budgets() {
    // The links between the nodes a best path can use, reversed: a range of `into_` for
    // each target, filled by counting.
    const auto for_each_link = [&](auto&& use) {
      for (uint32_t i = 0; i < nodes_.size(); ++i) {
        if (!Inner(i)) continue;
        for (const Link* l = Links(i); l != Links(i) + 2; ++l) {
          if (l->to == kUnseen) continue;
          if (Inner(l->to) || BestSink(l->to)) use(l->to, Link{i, l->weight});
        }
      }
    };
    into_first_.assign(nodes_.size() + 1, 0);
    for_each_link([&](uint32_t j, const Link&) { ++into_first_[j + 1]; });
    for (std::size_t j = 0; j < nodes_.size(); ++j) into_first_[j + 1] += into_first_[j];
    into_.resize(into_first_.back());
    std::vector<uint32_t>& fill = scratch_.fill;
    fill.assign(into_first_.begin(), into_first_.end() - 1);
    for_each_link([&](uint32_t j, const Link& link) { into_[fill[j]++] = link; });

    using Item = std::pair<double, uint32_t>;
    std::priority_queue<Item> heap;
    budget_.assign(nodes_.size(), kNone);
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!BestSink(i)) continue;
      budget_[i] = best_;
      heap.push({best_, i});
    }
    while (!heap.empty()) {
      PollCancel(state_);
      const auto [u, j] = heap.top();
      heap.pop();
      if (u != budget_[j]) continue;
      for (uint32_t k = into_first_[j]; k < into_first_[j + 1]; ++k) {
        const Link& link = into_[k];
        const double b = SumBudget(u, link.weight);
        // A budget below the node's least sum admits no path.
        if (b > budget_[link.to] && b >= dist_[link.to]) {
          budget_[link.to] = b;
          heap.push({b, link.to});
        }
      }
    }
    chain_.assign(nodes_.size(), kUnknown);
  }

  // The budget of node i's `road`-only chain (kNone when the chain never ends on a sink).
  double Chain(uint32_t i) {
    if (chain_[i] == chain_[i]) return chain_[i];  // known (kUnknown is NaN)
    std::vector<uint32_t>& stack = scratch_.chain_stack;
    stack.clear();
    double tail = kNone;
    for (uint32_t k = i;;) {
      if (sink_[k]) {
        tail = best_;
        chain_[k] = best_;
        break;
      }
      if (chain_[k] == kInProgress) break;  // a cycle of `road` links: no sink ahead
      if (chain_[k] == chain_[k]) {
        tail = chain_[k];
        break;
      }
      chain_[k] = kInProgress;
      stack.push_back(k);
      if (RoadLink(k).to == kUnseen) break;
      k = RoadLink(k).to;
    }
    while (!stack.empty()) {
      const uint32_t k = stack.back();
      stack.pop_back();
      tail = tail == kNone ? kNone : SumBudget(tail, RoadLink(k).weight);
      chain_[k] = tail;
    }
    return chain_[i];
  }

  // Walks the `road`-only chain from node i, reached with sum c, beside the path on the
  // stack: true when it ends on a sink with exactly T without entering a node twice. The
  // nodes walked are left in `walked_`.
  bool WalkChain(uint32_t i, double c) {
    walked_.clear();
    bool ok = false;
    for (uint32_t k = i;;) {
      if (++steps_ > step_limit_) break;
      walked_.push_back(k);
      on_path_[k] = true;
      if (sink_[k]) {
        ok = c == best_;
        break;
      }
      const uint32_t next = RoadLink(k).to;
      if (next == kUnseen || on_path_[next]) break;
      c += RoadLink(k).weight;
      if (c > best_) break;
      k = next;
    }
    for (const uint32_t k : walked_) on_path_[k] = false;
    return ok;
  }

  // A node on the path the descent is on, reached with `sum`; `stage` 0 tries the `an_road`
  // link next, 1 the `road` link, 2 leaves the node.
  struct Frame {
    uint32_t node;
    double sum;
    int stage;
  };

  BestRoute Descend() {
    on_path_.assign(nodes_.size(), 0);
    // The descent visits each node of the route once; more work means the path rule is
    // cutting paths that the budgets admit, and enumerating is the safer way on.
    step_limit_ = 4 * static_cast<uint64_t>(nodes_.size()) + 1024;
    if (0.0 <= Chain(0) && WalkChain(0, 0.0)) return Answer({});
    std::vector<Frame> stack{{0, 0.0, 0}};
    on_path_[0] = true;
    while (!stack.empty()) {
      PollCancel(state_);
      if (++steps_ > step_limit_) return NotExact();
      Frame& f = stack.back();
      if (f.stage == 2) {
        on_path_[f.node] = false;
        stack.pop_back();
        continue;
      }
      const bool an_road = f.stage == 0;
      const Link& link = Links(f.node)[f.stage++];
      const uint32_t j = link.to;
      if (j == kUnseen) continue;
      const double sum = f.sum + link.weight;
      if (on_path_[j] || !(sum <= BudgetOf(j))) continue;
      // Taking an `an_road` link makes a new entry: the answer when its own chain is a best
      // path, since every entry made before it was ruled out.
      if (an_road && sum <= Chain(j) && WalkChain(j, sum)) return Answer(stack);
      if (sink_[j]) continue;
      on_path_[j] = true;
      stack.push_back({j, sum, 0});
    }
    return NotExact();
  }

  // The route of the entry found: the nodes on the stack, each of which has taken the link
  // of the stage before the one it is in, then the `road`-only chain walked from the top.
  BestRoute Answer(const std::vector<Frame>& stack) {
    BestRoute out{BestRoute::Outcome::Found, {}, best_};
    RoutePath& path = out.path;
    path.records.reserve(stack.size() + walked_.size());
    path.links.reserve(stack.size() + walked_.size());
    for (const Frame& f : stack) {
      path.records.push_back(nodes_[f.node]);
      path.links.push_back(f.stage == 1 ? LinkSide::AnRoad : LinkSide::Road);
    }
    for (const uint32_t k : walked_) {
      path.records.push_back(nodes_[k]);
      path.links.push_back(LinkSide::Road);
    }
    path.links.pop_back();  // the last node takes none
    return out;
  }

  // The start alone, which the destination ends at.
  BestRoute StartAlone() const {
    BestRoute out{BestRoute::Outcome::Found, {}, 0.0};
    out.path.records.push_back(state_.start_origin->position);
    return out;
  }

  static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
  static constexpr double kInProgress = std::numeric_limits<double>::lowest();

  const RoadNetwork& network_;
  const QueryState& state_;
  const Destination& destination_;
  const WeightKind kind_;
  const Graph& graph_;
  Scratch& scratch_;
  uint32_t origin_ = 0;  // the origin's position
  uint32_t destination_hash_ = 0;
  uint32_t record_ = kNoLink;  // the destination record's position, where it is one record

  Table<uint32_t>& nodes_ = scratch_.nodes;  // by number: the position
  Table<char>& sink_ = scratch_.sink;        // by number: the destination ends at it
  Table<Link>& links_ = scratch_.links;      // by number, two each: see Links()
  double least_weight_ = kInfinity;                // the least weight of a link a path can take
  int fraction_bits_ = 0;  // the most binary places after the point of such a weight
  bool reach_all_ = true;  // whether every node a path can reach is numbered before the search
  Table<double>& dist_ = scratch_.dist;    // least sum from the start, exact below best_
  Table<double>& done_ = scratch_.done;    // by number, guided: the sum last taken with
  Table<double>& bound_ = scratch_.bound;  // by number, guided: Bound(), where known
  const Landmarks* const landmarks_;
  std::optional<LandmarkBounds> bounds_;  // guided: the landmarks aimed at the sinks
  bool guided_ = false;                   // whether the forward search is guided by `bounds_`
  bool exact_budgets_ = false;            // whether budget_ is filled by ExactBudget() as asked
  double best_ = kInfinity;               // T, the best total
  Table<uint32_t>& into_first_ = scratch_.into_first;  // reversed links: ranges of into_
  Table<Link>& into_ = scratch_.into;
  Table<double>& budget_ = scratch_.budget;  // by number
  Table<double>& chain_ = scratch_.chain;    // by number: Chain() memo
  Table<char>& on_path_ = scratch_.on_path;
  std::vector<uint32_t>& walked_ = scratch_.walked;
  uint64_t steps_ = 0;
  uint64_t step_limit_ = 0;
};

}  // namespace

RouteQuery::RouteQuery() : scratch_(std::make_unique<Scratch>()) {}
RouteQuery::~RouteQuery() = default;
RouteQuery::RouteQuery(RouteQuery&&) noexcept = default;
RouteQuery& RouteQuery::operator=(RouteQuery&&) noexcept = default;

BestRoute RouteQuery::FindBest(const RoadNetwork& network, const QueryState& state,
                               const Destination& destination,
                               WeightKind kind, double landmark_work) {
  // Positions index the tables and must stay clear of the mark kNoLink.
  if (network.network_nodes.size() >= kNoLink) return {BestRoute::Outcome::NotExact, {}, 0.0};
  const RouteIndex& index = RouteIndex::Of(network, kind);
  Scratch& scratch = *scratch_;
  scratch.Begin(network.network_nodes.size());
  const PackedLinks* packed = index.Search();
  if (packed == nullptr) {
    const BestRoute found =
        Search<NodeLinks>(network, state, destination, kind, NodeLinks(network, kind), scratch).Run();
    index.Worked(scratch.nodes.size());
    return found;
  }
  if (const Landmarks* landmarks = index.Guide(state, landmark_work)) {
    BestRoute found =
        Search<PackedLinks>(network, state, destination, kind, *packed, scratch, landmarks).Run();
    // Guided, the search checks the links of a few nodes more than unguided, any of which can
    // make it give up; unguided it may not.
    if (found.outcome != BestRoute::Outcome::NotExact) return found;
    scratch.Begin(network.network_nodes.size());
  }
  const BestRoute found = Search<PackedLinks>(network, state, destination, kind, *packed, scratch).Run();
  index.Worked(scratch.nodes.size());
  return found;
}
