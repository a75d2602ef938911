#include "routes/contraction_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <utility>

static_assert(sizeof(ContractionHierarchy::Arc) == 16);

namespace {

constexpr uint64_t kLayout = 1;
constexpr uint64_t kFar = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kNoMiddle = ContractionHierarchy::kNoMiddle;

// How many nodes a witness search settles before it gives up (and lets a shortcut be added,
// which is always safe): while choosing the order, and while contracting.
constexpr uint32_t kGuessSettled = 60;
constexpr uint32_t kWitnessSettled = 300;

// What contracting may cost, per node and link of the network, before it gives up: a road
// network takes a few hundred witness steps and well under two arcs each, a network of links
// without locality (random targets) ever more as its core grows dense, and is searched
// without a hierarchy instead.
constexpr uint64_t kWorkPerElement = 2000;
constexpr uint64_t kArcsPerElement = 6;

struct Edge {
  uint32_t other;
  uint32_t middle;  // position, or kNoMiddle
  uint64_t length;
};

// Contracts the nodes one by one, least important first: a node's importance is the number of
// shortcuts its contraction adds less the arcs it removes, plus how many of its neighbours are
// contracted already (which spreads the contraction evenly). A shortcut u -> w over v is added
// unless a witness, a path from u to w avoiding v, is no longer than u -> v -> w.
class Contractor {
 public:
  explicit Contractor(const FlatGraph& g)
      : n_(g.node_count),
        work_budget_(kWorkPerElement * (g.node_count + g.head.size()) + 10'000'000),
        arc_budget_(kArcsPerElement * (g.node_count + g.head.size()) + 1'000),
        out_(n_),
        in_(n_),
        contracted_(n_, 0),
        deleted_(n_, 0),
        dist_(n_, kFar),
        stamp_(n_, 0) {
    for (uint32_t u = 0; u < n_; ++u)
      for (uint32_t a = g.first_out[u]; a < g.first_out[u + 1]; ++a)
        if (g.head[a] != u) AddArc(u, g.head[a], static_cast<uint64_t>(g.weight[a]), kNoMiddle);
  }

  // The order (positions by rank) after every node is contracted; each node's `out_` and
  // `in_` then hold its arcs to and from higher-ranked nodes. None when contracting would cost
  // more than its budgets.
  std::optional<std::vector<uint32_t>> Run() {
    using Item = std::pair<int64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    std::vector<int64_t> priority(n_);
    for (uint32_t v = 0; v < n_; ++v) {
      priority[v] = Priority(v);
      queue.push({priority[v], v});
    }
    std::vector<uint32_t> order;
    order.reserve(n_);
    std::vector<uint32_t> neighbours;
    while (!queue.empty()) {
      const auto [p, v] = queue.top();
      queue.pop();
      if (contracted_[v] || p != priority[v]) continue;
      const int64_t now = Priority(v);
      if (!queue.empty() && now > queue.top().first) {
        priority[v] = now;
        queue.push({now, v});
        continue;
      }
      neighbours.clear();
      for (const Edge& e : in_[v]) neighbours.push_back(e.other);
      for (const Edge& e : out_[v]) neighbours.push_back(e.other);
      Contract(v);
      order.push_back(v);
      if (work_ > work_budget_ || arcs_ > arc_budget_) return std::nullopt;
      std::sort(neighbours.begin(), neighbours.end());
      neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
      for (const uint32_t x : neighbours) {
        ++deleted_[x];
        priority[x] = Priority(x);
        queue.push({priority[x], x});
      }
    }
    return order;
  }

  const std::vector<Edge>& Out(uint32_t v) const { return out_[v]; }
  const std::vector<Edge>& In(uint32_t v) const { return in_[v]; }

 private:
  // Adds the arc u -> w, or lowers the one there to `length`.
  void AddArc(uint32_t u, uint32_t w, uint64_t length, uint32_t middle) {
    for (Edge& e : out_[u]) {
      if (e.other != w) continue;
      if (length < e.length) {
        e.length = length;
        e.middle = middle;
        for (Edge& back : in_[w])
          if (back.other == u) {
            back.length = length;
            back.middle = middle;
          }
      }
      return;
    }
    out_[u].push_back({w, middle, length});
    in_[w].push_back({u, middle, length});
    ++arcs_;
  }

  uint64_t Dist(uint32_t x) const { return stamp_[x] == round_ ? dist_[x] : kFar; }

  // Least lengths from `u` in the graph left, avoiding `v`, as far as `limit` and `settled`
  // nodes: exact where they are below what it stopped at, too long (never too short) else.
  void Witness(uint32_t u, uint32_t v, uint64_t limit, uint32_t settled) {
    ++round_;
    heap_.clear();
    const auto reach = [&](uint32_t x, uint64_t d) {
      stamp_[x] = round_;
      dist_[x] = d;
      heap_.push_back({d, x});
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    };
    reach(u, 0);
    uint32_t count = 0;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const auto [d, x] = heap_.back();
      heap_.pop_back();
      if (d != Dist(x)) continue;
      if (d > limit || ++count > settled) break;
      work_ += 1 + out_[x].size();
      for (const Edge& e : out_[x]) {
        if (e.other == v) continue;
        const uint64_t nd = d + e.length;
        if (nd < Dist(e.other)) reach(e.other, nd);
      }
    }
  }

  // Calls `add(u, w, length)` for each shortcut contracting `v` needs.
  template <typename Add>
  void Shortcuts(uint32_t v, uint32_t settled, Add add) {
    uint64_t longest_out = 0;
    for (const Edge& e : out_[v]) longest_out = std::max(longest_out, e.length);
    for (const Edge& in : in_[v]) {
      Witness(in.other, v, in.length + longest_out, settled);
      for (const Edge& out : out_[v]) {
        if (out.other == in.other) continue;
        const uint64_t through = in.length + out.length;
        if (Dist(out.other) > through) add(in.other, out.other, through);
      }
    }
  }

  int64_t Priority(uint32_t v) {
    int64_t added = 0;
    Shortcuts(v, kGuessSettled, [&](uint32_t, uint32_t, uint64_t) { ++added; });
    const auto removed = static_cast<int64_t>(in_[v].size() + out_[v].size());
    return 2 * added - removed + deleted_[v];
  }

  void Contract(uint32_t v) {
    pending_.clear();
    Shortcuts(v, kWitnessSettled, [&](uint32_t u, uint32_t w, uint64_t length) {
      pending_.push_back({u, w, length});
    });
    contracted_[v] = 1;
    const auto drop = [v](std::vector<Edge>& list) {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [v](const Edge& e) { return e.other == v; }),
                 list.end());
    };
    for (const Edge& e : in_[v]) {
      const std::size_t before = out_[e.other].size();
      drop(out_[e.other]);
      arcs_ -= before - out_[e.other].size();
    }
    arcs_ += in_[v].size();  // kept downward
    for (const Edge& e : out_[v]) drop(in_[e.other]);
    for (const auto& [u, w, length] : pending_) AddArc(u, w, length, v);
  }

  uint32_t n_;
  uint64_t work_budget_, arc_budget_;
  std::vector<std::vector<Edge>> out_, in_;
  std::vector<char> contracted_;
  std::vector<int64_t> deleted_;
  std::vector<uint64_t> dist_;
  std::vector<uint32_t> stamp_;
  uint32_t round_ = 0;
  uint64_t work_ = 0;  // nodes settled and arcs looked at by the witness searches
  uint64_t arcs_ = 0;  // arcs held: those of the graph left and those kept upward
  std::vector<std::pair<uint64_t, uint32_t>> heap_;
  std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> pending_;
};

uint64_t Mix(uint64_t h, uint64_t value) {
  h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

template <typename T>
uint64_t SpanChecksum(const std::vector<T>& v) {
  return PreparedChecksum(v.data(), v.size() * sizeof(T));
}

}  // namespace

uint64_t LengthsFingerprint(const FlatGraph& lengths) {
  uint64_t h = Mix(0, lengths.node_count);
  h = Mix(h, SpanChecksum(lengths.first_out));
  h = Mix(h, SpanChecksum(lengths.head));
  return Mix(h, SpanChecksum(lengths.weight));
}

std::optional<ContractionHierarchy> ContractionHierarchy::Build(const FlatGraph& lengths) {
  if (!lengths.all_positive) return std::nullopt;
  for (const double w : lengths.weight)
    if (w != std::floor(w) || w >= 0x1p53) return std::nullopt;
  Contractor contractor(lengths);
  const std::optional<std::vector<uint32_t>> contracted = contractor.Run();
  if (!contracted) return std::nullopt;
  const std::vector<uint32_t>& order = *contracted;
  const uint32_t n = lengths.node_count;
  auto owned = std::make_shared<Owned>();
  owned->rank_of.resize(n);
  for (uint32_t r = 0; r < n; ++r) owned->rank_of[order[r]] = r;
  const auto rank = [&](uint32_t position) {
    return position == kNoMiddle ? kNoMiddle : owned->rank_of[position];
  };
  const auto fill = [&](std::vector<uint32_t>& first, std::vector<Arc>& arcs, bool up) {
    first.assign(1, 0);
    for (uint32_t r = 0; r < n; ++r) {
      const std::vector<Edge>& edges = up ? contractor.Out(order[r]) : contractor.In(order[r]);
      const std::size_t begin = arcs.size();
      for (const Edge& e : edges) arcs.push_back({e.length, rank(e.other), rank(e.middle)});
      std::sort(arcs.begin() + static_cast<std::ptrdiff_t>(begin), arcs.end(),
                [](const Arc& a, const Arc& b) { return a.other < b.other; });
      first.push_back(static_cast<uint32_t>(arcs.size()));
    }
  };
  fill(owned->up_first, owned->up_arcs, true);
  fill(owned->down_first, owned->down_arcs, false);
  ContractionHierarchy ch;
  ch.owned_ = std::move(owned);
  ch.Point();
  return ch;
}

void ContractionHierarchy::Point() {
  rank_of_ = owned_->rank_of;
  up_first_ = owned_->up_first;
  down_first_ = owned_->down_first;
  up_arcs_ = owned_->up_arcs;
  down_arcs_ = owned_->down_arcs;
}

void ContractionHierarchy::AddTo(PreparedWriter& writer, const FlatGraph& lengths) const {
  const uint64_t info[5] = {kLayout, node_count(), LengthsFingerprint(lengths),
                            up_arcs_.size(), down_arcs_.size()};
  writer.Add(PreparedSection::HierarchyInfo, info, sizeof info);
  writer.AddArray<uint32_t>(PreparedSection::HierarchyRanks, rank_of_);
  writer.AddArray<uint32_t>(PreparedSection::HierarchyUpFirst, up_first_);
  writer.AddArray<Arc>(PreparedSection::HierarchyUpArcs, up_arcs_);
  writer.AddArray<uint32_t>(PreparedSection::HierarchyDownFirst, down_first_);
  writer.AddArray<Arc>(PreparedSection::HierarchyDownArcs, down_arcs_);
}

bool ContractionHierarchy::In(const PreparedFile& file) {
  return file.Has(PreparedSection::HierarchyInfo);
}

namespace {

// Why the arcs of one direction do not hold together, if they do not: every node's range
// within the arcs, every arc leading to a higher rank, every middle below both ends.
std::optional<std::string> CheckArcs(std::span<const uint32_t> first,
                                     std::span<const ContractionHierarchy::Arc> arcs,
                                     uint32_t n) {
  if (first.size() != std::size_t{n} + 1 || first[0] != 0 || first[n] != arcs.size())
    return std::string("its arcs do not fill their ranges");
  for (uint32_t r = 0; r < n; ++r) {
    if (first[r] > first[r + 1]) return std::string("its arcs are out of order");
    for (uint32_t a = first[r]; a < first[r + 1]; ++a) {
      const ContractionHierarchy::Arc& arc = arcs[a];
      if (arc.other >= n || arc.other <= r || arc.length == 0 || arc.length >= (uint64_t{1} << 62) ||
          (arc.middle != kNoMiddle && arc.middle >= r))
        return std::string("an arc leads nowhere it may");
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<ContractionHierarchy, std::string> ContractionHierarchy::Read(
    const std::shared_ptr<const PreparedFile>& file, const FlatGraph& lengths) {
  const auto refused = [](const std::string& why) { return why; };
  const auto info = file->Array<uint64_t>(PreparedSection::HierarchyInfo);
  if (!info) return refused(file->error().empty() ? "a section of no whole size" : file->error());
  if (info->size() != 5 || (*info)[0] != kLayout) return refused("another layout");
  const uint64_t n = (*info)[1];
  if (n != lengths.node_count || (*info)[2] != LengthsFingerprint(lengths))
    return refused("built for other lengths");
  ContractionHierarchy ch;
  ch.file_ = file;
  const auto get = [&](auto& span, PreparedSection kind) {
    using T = std::remove_const_t<typename std::remove_reference_t<decltype(span)>::element_type>;
    const auto array = file->Array<T>(kind);
    if (!array) return false;
    span = *array;
    return true;
  };
  if (!get(ch.rank_of_, PreparedSection::HierarchyRanks) ||
      !get(ch.up_first_, PreparedSection::HierarchyUpFirst) ||
      !get(ch.up_arcs_, PreparedSection::HierarchyUpArcs) ||
      !get(ch.down_first_, PreparedSection::HierarchyDownFirst) ||
      !get(ch.down_arcs_, PreparedSection::HierarchyDownArcs))
    return refused(file->error().empty() ? "a section of no whole size" : file->error());
  const auto nodes = static_cast<uint32_t>(n);
  if (ch.rank_of_.size() != n || ch.up_arcs_.size() != (*info)[3] ||
      ch.down_arcs_.size() != (*info)[4])
    return refused("its arrays differ in length");
  std::vector<char> seen(n, 0);
  for (const uint32_t r : ch.rank_of_) {
    if (r >= n || seen[r]) return refused("its ranks are not an order of the nodes");
    seen[r] = 1;
  }
  for (const auto& [first, arcs] : {std::pair{ch.up_first_, ch.up_arcs_},
                                    std::pair{ch.down_first_, ch.down_arcs_}})
    if (auto why = CheckArcs(first, arcs, nodes)) return refused(*why);
  return ch;
}

void ContractionHierarchy::Unpack(uint32_t from, uint32_t to, std::vector<uint32_t>& ranks) const {
  // The arcs still to unpack, the last one first.
  std::vector<std::pair<uint32_t, uint32_t>> stack{{from, to}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    const bool up = a < b;
    const std::span<const Arc> arcs = up ? Up(a) : Down(b);
    const uint32_t other = up ? b : a;
    const auto it = std::lower_bound(arcs.begin(), arcs.end(), other,
                                     [](const Arc& arc, uint32_t o) { return arc.other < o; });
    if (it == arcs.end() || it->other != other || it->middle == kNoMiddle) {
      ranks.push_back(b);
      continue;
    }
    stack.push_back({it->middle, b});
    stack.push_back({a, it->middle});
  }
}
