#pragma once

#include <vector>

#include "network/links.h"
#include "network/query_state.h"

// The step that the walks of a start pick take from a node, by the lengths of its links and
// the presence rule of links.h: at a fork (both links present) the `an_road` target is set
// aside and the walk moves along `road`; with one link present it moves along that link;
// with none it has reached its end.
struct WalkStep {
  DList* next = nullptr;       // null: the walk ends here
  DList* set_aside = nullptr;  // the `an_road` target at a fork
};

inline WalkStep TakeWalkStep(const DList& node, const NodeSet& entered) {
  const bool road = LinkPresent(node, LinkSide::Road, WeightKind::Length, entered);
  const bool an_road = LinkPresent(node, LinkSide::AnRoad, WeightKind::Length, entered);
  if (road && an_road) return {node.road_link, node.an_road_link};
  if (road) return {node.road_link, nullptr};
  if (an_road) return {node.an_road_link, nullptr};
  return {};
}

// Replaces the branch table with the alternatives a walk set aside, in order.
inline void PublishBranches(QueryState& state, const std::vector<DList*>& alternatives) {
  if (state.branch_roads.size() < alternatives.size())
    state.branch_roads.resize(alternatives.size());
  std::copy(alternatives.begin(), alternatives.end(), state.branch_roads.begin());
  state.branch_count = alternatives.size();
}
