#pragma once

#include <cstddef>
#include <limits>
#include <unordered_set>
#include <vector>

#include "network/dlist.h"
#include "network/road_network.h"

// The one rule that decides whether a link of a node is there.
//
// A link is present when
//  - its weight qualifies: a length qualifies when it is not 0 (negative lengths count);
//    a time weight when it compares unequal to 0.0 (so both zeros and NaN do not);
//  - it leads to a node of the network (a link to none is absent whatever its weight); and
//  - that node is not one of the nodes the caller excludes (the nodes a walk has already
//    entered, or the nodes on the current path of an enumeration), so no walk or path ever
//    enters a node twice.

enum class WeightKind { Length, Time };

// Nodes a walk or a path has entered, by identity. A short list is scanned, which beats
// hashing at the sizes real networks have; a long one is also hashed, so that walks over
// large tables stay linear.
class NodeSet {
 public:
  void insert(const DList* node) {
    nodes_.push_back(node);
    if (hashing_) {
      hashed_.insert(node);
    } else if (nodes_.size() > kScanLimit) {
      hashing_ = true;
      hashed_.insert(nodes_.begin(), nodes_.end());
    }
  }
  void pop() {
    if (hashing_) hashed_.erase(nodes_.back());
    nodes_.pop_back();
  }
  bool contains(const DList* node) const {
    if (hashing_) return hashed_.count(node) != 0;
    for (const DList* n : nodes_)
      if (n == node) return true;
    return false;
  }

 private:
  static constexpr std::size_t kScanLimit = 32;
  std::vector<const DList*> nodes_;
  bool hashing_ = false;
  // A node is never entered twice, so each stands once.
  std::unordered_set<const DList*> hashed_;
};

// The node the link on `side` of `node` leads to in `network`; null for none.
inline const DList* LinkTarget(const RoadNetwork& network, const DList& node, LinkSide side) {
  return network.Link(node, side);
}

inline int LinkLength(const DList& node, LinkSide side) {
  return side == LinkSide::Road ? node.road_numeral : node.an_road_numeral;
}

inline double LinkTime(const DList& node, LinkSide side) {
  return side == LinkSide::Road ? node.road_speed : node.an_road_speed;
}

// The link's weight as the enumerations add it.
inline double LinkWeight(const DList& node, LinkSide side, WeightKind kind) {
  return kind == WeightKind::Length ? static_cast<double>(LinkLength(node, side))
                                    : LinkTime(node, side);
}

// A weight that raises every sum it is added to, and keeps a finite sum finite or beyond
// the doubles: what the exact search needs of every link a path can take.
inline bool WeightPositiveFinite(double w) {
  return w > 0 && w != std::numeric_limits<double>::infinity();
}

inline bool WeightQualifies(const DList& node, LinkSide side, WeightKind kind) {
  if (kind == WeightKind::Length) return LinkLength(node, side) != 0;
  const double w = LinkTime(node, side);
  return w != 0.0 && w == w;  // NaN compares unequal to itself and does not qualify
}

// `Excluded` is a NodeSet or any set of nodes with the same `contains`.
template <typename Excluded>
inline bool LinkPresent(const RoadNetwork& network, const DList& node, LinkSide side,
                        WeightKind kind, const Excluded& excluded) {
  const DList* target = network.Link(node, side);
  return target != nullptr && WeightQualifies(node, side, kind) && !excluded.contains(target);
}

// Whether every link of `node` that may be taken by `kind`, and leads to one of the
// `node_count` nodes of its network, weighs more than nothing and less than without end.
inline bool LinkWeightsPositive(const DList& node, std::size_t node_count, WeightKind kind) {
  for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
    if (TargetPosition(node, side) >= node_count || !WeightQualifies(node, side, kind)) continue;
    if (!WeightPositiveFinite(LinkWeight(node, side, kind))) return false;
  }
  return true;
}
