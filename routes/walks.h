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

// The nodes one walk has entered. The network's own nodes are marked by position with the
// walk's stamp in the state's scratch (`walk_marks`), so a walk costs what it enters, with no hashing
// and nothing to clear; other nodes (a copy, a node built by hand) are kept in a NodeSet.
// One walk at a time per state: a walk begun on a state ends the walk before it there.
class WalkMarks {
 public:
  explicit WalkMarks(QueryState& state) : state_(state), marks_(state.scratch().walk_marks) {
    marks_.Begin(state.network().network_nodes.size());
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

 private:
  bool Owned(const DList* node) const { return state_.network().Owns(node); }

  const QueryState& state_;
  StampSet& marks_;  // the network's nodes the walk entered, by position
  NodeSet others_;
};

template <typename Entered>
WalkStep TakeWalkStep(const RoadNetwork& network, const DList& node, const Entered& entered) {
  // LinkPresent's rule, each target found once.
  const DList* road_target = network.Link(node, LinkSide::Road);
  const DList* an_road_target = network.Link(node, LinkSide::AnRoad);
  const bool road = road_target != nullptr &&
                    WeightQualifies(node, LinkSide::Road, WeightKind::Length) &&
                    !entered.contains(road_target);
  const bool an_road = an_road_target != nullptr &&
                       WeightQualifies(node, LinkSide::AnRoad, WeightKind::Length) &&
                       !entered.contains(an_road_target);
  if (road && an_road) return {road_target, an_road_target};
  if (road) return {road_target, nullptr};
  if (an_road) return {an_road_target, nullptr};
  return {};
}

// Replaces the branch table with the alternatives a walk set aside, in order.
inline void PublishBranches(QueryState& state, const std::vector<const DList*>& alternatives) {
  if (state.branch_roads.size() < alternatives.size())
    state.branch_roads.resize(alternatives.size());
  std::copy(alternatives.begin(), alternatives.end(), state.branch_roads.begin());
  state.branch_count = alternatives.size();
}
