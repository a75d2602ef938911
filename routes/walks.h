#pragma once

#include <cstdint>
#include <vector>

#include "network/links.h"
#include "network/query_state.h"
#include "network/stamp_set.h"

// The step that the walks of a start pick take from a node, by the lengths of its links and
// the presence rule of links.h: at a fork (both links present) the `an_road` target is set
// aside and the walk moves along `road`; with one link present it moves along that link;
// with none it has reached its end.
struct WalkStep {
  const DList* next = nullptr;       // null: the walk ends here
  const DList* set_aside = nullptr;  // the `an_road` target at a fork
};

// The nodes one walk of `network` has entered. The network's own nodes are marked by
// position with the walk's stamp in the state's scratch (`walk_marks`), so a walk costs what
// it enters, with no hashing and nothing to clear; other nodes (a copy, a node built by hand)
// are kept in a NodeSet. One walk at a time per state: a walk begun on a state ends the walk
// before it there. `network` must outlive the marks.
class WalkMarks {
 public:
  WalkMarks(const RoadNetwork& network, QueryState& state)
      : network_(network), marks_(state.scratch().walk_marks) {
    marks_.Begin(network.network_nodes.size());
  }
  WalkMarks(const WalkMarks&) = delete;
  WalkMarks& operator=(const WalkMarks&) = delete;

  void insert(const DList* node) {
    if (Owned(node))
      marks_.insert(node->position);
    else
      others_.insert(node);
  }
  bool contains(const DList* node) const {
    return Owned(node) ? marks_.contains(node->position) : others_.contains(node);
  }
  // Whether the walk entered the network's node at `position` (below the network's size).
  bool ContainsAt(uint32_t position) const { return marks_.contains(position); }

 private:
  bool Owned(const DList* node) const { return network_.Owns(node); }

  const RoadNetwork& network_;
  StampSet& marks_;  // the network's nodes the walk entered, by position
  NodeSet others_;
};

// Whether a walk that entered `entered` may take the link on `side` of `node`: LinkPresent's
// rule for lengths, read by position. A link's target is one of the network's own nodes, so
// whether the walk entered it is its mark, and the target's record is not read.
inline bool WalkMayTake(const RoadNetwork& network, const DList& node, LinkSide side,
                        const WalkMarks& entered) {
  const uint32_t target = TargetPosition(node, side);
  return target < network.network_nodes.size() &&
         WeightQualifies(node, side, WeightKind::Length) && !entered.ContainsAt(target);
}

inline WalkStep TakeWalkStep(const RoadNetwork& network, const DList& node,
                             const WalkMarks& entered) {
  const bool road = WalkMayTake(network, node, LinkSide::Road, entered);
  const bool an_road = WalkMayTake(network, node, LinkSide::AnRoad, entered);
  const ConstNodeList& nodes = network.network_nodes;
  if (road && an_road) return {nodes[node.road_target], nodes[node.an_road_target]};
  if (road) return {nodes[node.road_target], nullptr};
  if (an_road) return {nodes[node.an_road_target], nullptr};
  return {};
}

// Replaces the branch table with the alternatives a walk set aside, in order.
inline void PublishBranches(QueryState& state, const std::vector<const DList*>& alternatives) {
  if (state.branch_roads.size() < alternatives.size())
    state.branch_roads.resize(alternatives.size());
  std::copy(alternatives.begin(), alternatives.end(), state.branch_roads.begin());
  state.branch_count = alternatives.size();
}
