#include "routes/landmarks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();

// How much a bound is lowered, relative to the weights it is made of. A least weight
// summed in doubles over at most 2^24 links is within 2^-28 of the exact one, a float keeps
// it within 2^-24 more, and each float operation of a bound rounds by 2^-24 at most: the
// minuend of a bound is lowered by 2^-20 and the subtrahend raised by as much, which leaves
// room for all of them.
//
// Those relative errors hold only for values in the normal range of each type. Below 2^-126
// a float's spacing is a fixed 2^-149: converting a least weight to a float, or lowering or
// raising it by the margin, then rounds by up to 2^-150 whatever the value, so a product
// with kLower may not fall at all and a bound made of such values can exceed the exact
// least weight (and a double's subnormal range, below 2^-1022, has the same fault). So no
// landmarks are built where a link weighs less than kLightestWeight: every value a bound is
// made of is then 0 or a least weight of at least that much, far inside the normal range of
// both types, where every operation above rounds relatively; a difference of two such floats
// that falls into the subnormal range is exact. The searches they guide add bounds to sums
// of the same weights, in doubles, and so stay in the normal range too.
constexpr float kLower = 1.0f - 0x1p-20f;
constexpr float kRaise = 1.0f + 0x1p-20f;
constexpr std::size_t kMostNodes = std::size_t{1} << 24;
constexpr double kLightestWeight = 0x1p-100;
// Sums must stay far inside the range of a float, where infinity means "no walk".
constexpr double kHeaviestSum = 1e37;

// Links by node as ranges of one array, as a search reads them.
struct Adjacency {
  std::vector<uint32_t> first;  // node p's links are [first[p], first[p + 1])
  std::vector<std::pair<uint32_t, double>> links;
};

Adjacency Forward(std::size_t n, std::span<const uint32_t> to, std::span<const double> weight) {
  Adjacency a;
  a.first.assign(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t k = 2 * p; k < 2 * p + 2; ++k)
      if (to[k] < n) a.links.emplace_back(to[k], weight[k]);
    a.first[p + 1] = static_cast<uint32_t>(a.links.size());
  }
  return a;
}

Adjacency Reversed(std::size_t n, std::span<const uint32_t> to, std::span<const double> weight) {
  Adjacency a;
  a.first.assign(n + 1, 0);
  for (std::size_t k = 0; k < 2 * n; ++k)
    if (to[k] < n) ++a.first[to[k] + 1];
  for (std::size_t p = 0; p < n; ++p) a.first[p + 1] += a.first[p];
  a.links.resize(a.first[n]);
  std::vector<uint32_t> fill(a.first.begin(), a.first.end() - 1);
  for (std::size_t k = 0; k < 2 * n; ++k)
    if (to[k] < n) a.links[fill[to[k]]++] = {static_cast<uint32_t>(k / 2), weight[k]};
  return a;
}

// Least sums from `source` over the links of `graph`, infinity where there is no walk.
std::vector<double> LeastSums(const Adjacency& graph, uint32_t source,
                              const std::function<void()>& poll) {
  std::vector<double> dist(graph.first.size() - 1, kInfinity);
  using Item = std::pair<double, uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  dist[source] = 0.0;
  heap.push({0.0, source});
  while (!heap.empty()) {
    poll();
    const auto [d, p] = heap.top();
    heap.pop();
    if (d != dist[p]) continue;
    for (uint32_t k = graph.first[p]; k < graph.first[p + 1]; ++k) {
      const auto [q, w] = graph.links[k];
      if (d + w < dist[q]) {
        dist[q] = d + w;
        heap.push({dist[q], q});
      }
    }
  }
  return dist;
}

}  // namespace

void Landmarks::Build(std::size_t nodes, std::span<const uint32_t> to,
                      std::span<const double> weight, const std::function<void()>& poll) {
  by_node_.clear();
  if (nodes == 0 || nodes >= kMostNodes) return;
  double heaviest = 0.0, lightest = kInfinity;
  for (std::size_t k = 0; k < 2 * nodes; ++k)
    if (to[k] < nodes) {
      heaviest = std::max(heaviest, weight[k]);
      lightest = std::min(lightest, weight[k]);
    }
  if (!(heaviest * static_cast<double>(nodes) < kHeaviestSum)) return;
  if (!(lightest >= kLightestWeight)) return;

  const Adjacency forward = Forward(nodes, to, weight);
  const Adjacency reversed = Reversed(nodes, to, weight);
  std::vector<Node> by_node(nodes);
  // Each landmark is the node farthest, there and back, from those chosen before it (one
  // no landmark reaches first); the first is the node farthest from node 0. A graph of
  // fewer nodes than landmarks repeats some.
  std::vector<double> nearest(nodes, kInfinity);
  const std::vector<double> seed = LeastSums(forward, 0, poll);
  uint32_t next = 0;
  for (uint32_t p = 0; p < nodes; ++p)
    if (seed[p] != kInfinity && seed[p] > seed[next]) next = p;
  for (std::size_t l = 0; l < kCount; ++l) {
    const std::vector<double> there = LeastSums(forward, next, poll);
    const std::vector<double> back = LeastSums(reversed, next, poll);
    for (std::size_t p = 0; p < nodes; ++p) {
      by_node[p].from[l] = static_cast<float>(there[p]);
      by_node[p].to[l] = static_cast<float>(back[p]);
      nearest[p] = std::min(nearest[p], there[p] + back[p]);
    }
    next =
        static_cast<uint32_t>(std::max_element(nearest.begin(), nearest.end()) - nearest.begin());
  }
  by_node_ = std::move(by_node);
}

LandmarkBounds::LandmarkBounds(const Landmarks& landmarks, std::span<const uint32_t> targets)
    : landmarks_(landmarks) {
  no_targets_ = targets.empty();
  for (std::size_t l = 0; l < kCount; ++l) {
    float nearest = kFloatInfinity, farthest = 0.0f;
    for (const uint32_t t : targets) {
      nearest = std::min(nearest, landmarks.by_node_[t].from[l]);
      farthest = std::max(farthest, landmarks.by_node_[t].to[l]);
    }
    nearest_from_[l] = nearest * kLower;
    farthest_to_[l] = farthest * kRaise;
  }
}

double LandmarkBounds::Bound(uint32_t p) const {
  if (no_targets_) return kInfinity;
  // d(p, t) >= d(L, t) - d(L, p), and d(p, t) >= d(p, L) - d(t, L). Infinities keep their
  // meaning: where L reaches p but no target, or every target reaches L but p does not, p
  // reaches no target, and the difference is infinite; where neither side is finite it is
  // not a number, which the comparison passes over.
  const Landmarks::Node& n = landmarks_.by_node_[p];
  float bound = 0.0f;
  for (std::size_t l = 0; l < kCount; ++l) {
    const float ahead = nearest_from_[l] - n.from[l] * kRaise;
    bound = ahead > bound ? ahead : bound;
    const float back = n.to[l] * kLower - farthest_to_[l];
    bound = back > bound ? back : bound;
  }
  return bound;
}
