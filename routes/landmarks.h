#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Lower bounds on the least weight from any node to the nearest of a set of nodes, taken
// from the least weights to and from a few far-apart nodes (landmarks) by the triangle
// inequality: for a landmark L and a target t, d(n, t) >= d(L, t) - d(L, n) and
// d(n, t) >= d(n, L) - d(t, L).
//
// The bounds hold for the exact sums of the weights along any walk of the graph the
// landmarks were built from, and so along any walk of a part of it. The weights are read
// in doubles and kept in floats; each bound is lowered by a margin far larger than the
// rounding of either, so it never exceeds the exact least weight. That margin is relative,
// so the weights must keep every value clear of the floats' subnormal range, where rounding
// is not (see Build()).
class Landmarks {
 public:
  // The graph: node p has the links `to[2p]` and `to[2p + 1]`, of weights `weight[2p]` and
  // `weight[2p + 1]`; a target of `nodes` or more is no link. Every weight of a link must be
  // positive and finite. Builds nothing (built() stays false) where the graph is too large
  // or its weights too heavy or too light (below 2^-100) for the bounds to be trusted.
  // `poll` is called once per node taken by each search while building; it may throw to
  // stop, leaving nothing built.
  void Build(std::size_t nodes, std::span<const uint32_t> to, std::span<const double> weight,
             const std::function<void()>& poll);
  bool built() const { return !by_node_.empty(); }

  // The number of landmarks, each built by two whole-graph searches.
  static constexpr std::size_t kCount = 8;

 private:
  friend class LandmarkBounds;
  // A node's least weights from each landmark and to each landmark, infinity where there
  // is no walk; one cache line.
  struct alignas(64) Node {
    float from[kCount];
    float to[kCount];
  };
  std::vector<Node> by_node_;
};

// The landmarks' lower bounds aimed at one set of targets: what one search reads.
class LandmarkBounds {
 public:
  // Aims `landmarks`, which must be built and outlive this, at `targets`.
  LandmarkBounds(const Landmarks& landmarks, std::span<const uint32_t> targets);

  // A lower bound on the exact least weight of a walk from node `p` to a target, at least 0;
  // infinity where no walk leads from `p` to a target.
  double Bound(uint32_t p) const;
  // Asks for what Bound(p) reads to be brought near.
  void Prefetch(uint32_t p) const { __builtin_prefetch(&landmarks_.by_node_[p]); }

 private:
  static constexpr std::size_t kCount = Landmarks::kCount;
  const Landmarks& landmarks_;
  // By landmark, lowered and raised by the margin: the least weight from the landmark to a
  // target, and the greatest from a target to the landmark.
  float nearest_from_[kCount] = {};
  float farthest_to_[kCount] = {};
  bool no_targets_ = true;
};
