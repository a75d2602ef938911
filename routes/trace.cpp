#include "routes/trace.h"

#include <vector>

#include "network/links.h"
#include "routes/name_lists.h"
#include "routes/walks.h"

namespace {

// Adds the node entered to the route; the destination record as an entry of its own.
void AppendEntered(QueryState& state, const DList& node, const Destination& destination) {
  if (destination.record && destination.EndsAt(state, node))
    AppendRouteRecord(state, node.roadname);
  else
    AppendRouteRoadname(state, node.roadname);
}

}  // namespace

DList* TraceRoute(QueryState& state, DList* node, const Destination& destination) {
  std::vector<DList*> set_aside;
  WalkMarks entered(state);
  entered.insert(NodeIdentity(state, node));
  AppendEntered(state, *node, destination);
  for (;;) {
    PollCancel(state);
    const bool road = LinkPresent(*node, LinkSide::Road, WeightKind::Length, entered);
    const bool an_road = LinkPresent(*node, LinkSide::AnRoad, WeightKind::Length, entered);
    if (!road && !an_road) break;
    if (destination.EndsAt(state, *node)) break;
    LinkSide taken = road ? LinkSide::Road : LinkSide::AnRoad;
    if (road && an_road) {
      taken = node->road_numeral > node->an_road_numeral ? LinkSide::AnRoad : LinkSide::Road;
      const LinkSide other = taken == LinkSide::Road ? LinkSide::AnRoad : LinkSide::Road;
      DList* alternative = LinkTarget(*node, other);
      BranchNameHolder(state, set_aside.size())->roadname = node->roadname;
      set_aside.push_back(alternative);
      alternative->reached_distance = state.route_distance + LinkLength(*node, other);
    }
    state.route_distance += LinkLength(*node, taken);
    node = LinkTarget(*node, taken);
    entered.insert(node);
    AppendEntered(state, *node, destination);
  }
  PublishBranches(state, set_aside);
  return node;
}

void PickDestination(QueryState& state, const Destination& destination) {
  StartNameList(state);
  state.route_distance = 0;
  state.traced_destination = destination.name;
  state.traced_record = destination.record;
  state.route_reached = false;
  if (state.start_road == nullptr) return;
  DList* end = TraceRoute(state, state.start_road, destination);
  // Each retry reads the branch table that the walk before it published.
  for (std::size_t i = 0; !destination.EndsAt(state, *end) && i < state.branch_count; ++i) {
    CutRouteAfter(state, state.branch_names[i]->roadname);
    DList* alternative = state.branch_roads[i];
    state.route_distance = alternative->reached_distance;
    end = TraceRoute(state, alternative, destination);
  }
  state.route_reached = destination.EndsAt(state, *end);
}
