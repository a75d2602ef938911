#include "routes/trace.h"

#include <vector>

#include "network/links.h"
#include "routes/name_lists.h"
#include "routes/walks.h"

DList* TraceRoute(QueryState& state, DList* node, const std::string& destination) {
  std::vector<DList*> set_aside;
  WalkMarks entered(state);
  entered.insert(NodeIdentity(state, node));
  AppendRouteRoadname(state, node->roadname);
  for (;;) {
    PollCancel(state);
    const bool road = LinkPresent(*node, LinkSide::Road, WeightKind::Length, entered);
    const bool an_road = LinkPresent(*node, LinkSide::AnRoad, WeightKind::Length, entered);
    if (!road && !an_road) break;
    if (node->roadname == destination) break;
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
    AppendRouteRoadname(state, node->roadname);
  }
  PublishBranches(state, set_aside);
  return node;
}

void PickDestination(QueryState& state, const std::string& destination) {
  StartNameList(state);
  state.route_distance = 0;
  state.traced_destination = destination;
  state.route_reached = false;
  if (state.start_road == nullptr) return;
  DList* end = TraceRoute(state, state.start_road, destination);
  // Each retry reads the branch table that the walk before it published.
  for (std::size_t i = 0; end->roadname != destination && i < state.branch_count; ++i) {
    CutRouteAfter(state, state.branch_names[i]->roadname);
    DList* alternative = state.branch_roads[i];
    state.route_distance = alternative->reached_distance;
    end = TraceRoute(state, alternative, destination);
  }
  state.route_reached = end->roadname == destination;
}
