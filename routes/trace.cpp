#include "routes/trace.h"

#include <vector>

#include "network/links.h"
#include "routes/name_lists.h"
#include "routes/walks.h"

namespace {

// Where the trace keeps `node`'s `reached_distance`.
int64_t& Reached(const RoadNetwork& network, QueryState& state, const DList* node) {
  QueryScratch& scratch = state.scratch();
  if (!network.Owns(node)) return scratch.reached_elsewhere[node];
  if (scratch.reached_distance.size() < network.network_nodes.size())
    scratch.reached_distance.resize(network.network_nodes.size(), 0);
  return scratch.reached_distance[node->position];
}

// Adds the node entered to the route; the destination record as an entry of its own.
void AppendEntered(const RoadNetwork& network, QueryState& state, const DList& node, const Destination& destination) {
  if (destination.record && destination.EndsAt(network, state, node))
    AppendRouteRecord(state, network.Name(node));
  else
    AppendRouteRoadname(state, network.Name(node));
}

// Where an alternative was set aside: the fork's place in the traced path, and the link from
// the fork to the alternative.
struct SetAside {
  std::size_t fork;
  LinkSide side;
};

// One walk (TraceRoute), which also adds the records it enters to `traced_path` and, where
// `forks` is given, leaves there where each alternative it published was set aside.
const DList* Walk(const RoadNetwork& network, QueryState& state, const DList* node,
                  const Destination& destination, std::vector<SetAside>* forks) {
  std::vector<const DList*> set_aside;
  if (forks != nullptr) forks->clear();
  RoutePath& path = state.traced_path;
  WalkMarks entered(network, state);
  entered.insert(NodeIdentity(state, node));
  AppendEntered(network, state, *node, destination);
  path.records.push_back(NodeIdentity(state, node)->position);
  for (;;) {
    PollCancel(state);
    const bool road = WalkMayTake(network, *node, LinkSide::Road, entered);
    const bool an_road = WalkMayTake(network, *node, LinkSide::AnRoad, entered);
    if (!road && !an_road) break;
    if (destination.EndsAt(network, state, *node)) break;
    LinkSide taken = road ? LinkSide::Road : LinkSide::AnRoad;
    if (road && an_road) {
      taken = node->road_numeral > node->an_road_numeral ? LinkSide::AnRoad : LinkSide::Road;
      const LinkSide other = taken == LinkSide::Road ? LinkSide::AnRoad : LinkSide::Road;
      const DList* alternative = network.Link(*node, other);
      BranchNameHolder(state, set_aside.size())->roadname = network.Name(*node);
      set_aside.push_back(alternative);
      if (forks != nullptr) forks->push_back({path.records.size() - 1, other});
      Reached(network, state, alternative) = state.route_distance + LinkLength(*node, other);
    }
    state.route_distance += LinkLength(*node, taken);
    node = network.Link(*node, taken);
    entered.insert(node);
    AppendEntered(network, state, *node, destination);
    path.links.push_back(taken);
    path.records.push_back(node->position);
  }
  PublishBranches(state, set_aside);
  return node;
}

}  // namespace

const DList* TraceRoute(const RoadNetwork& network, QueryState& state, const DList* node,
                        const Destination& destination) {
  return Walk(network, state, node, destination, nullptr);
}

void PickDestination(const RoadNetwork& network, QueryState& state, const Destination& destination) {
  StartNameList(state);
  state.route_distance = 0;
  state.traced_path.clear();
  state.traced_destination = destination.name;
  state.traced_record = destination.record;
  state.route_reached = false;
  if (state.start_road == nullptr) return;
  std::vector<SetAside> forks;
  const DList* end = Walk(network, state, state.start_road, destination, &forks);
  // Each retry reads the branch table that the walk before it published. The name list is
  // cut after the first entry of the fork's name; the path, at the fork itself.
  for (std::size_t i = 0; !destination.EndsAt(network, state, *end) && i < state.branch_count; ++i) {
    CutRouteAfter(state, state.branch_names[i]->roadname);
    const DList* alternative = state.branch_roads[i];
    state.route_distance = Reached(network, state, alternative);
    const SetAside at = forks[i];
    state.traced_path.records.resize(at.fork + 1);
    state.traced_path.links.resize(at.fork);
    state.traced_path.links.push_back(at.side);
    end = Walk(network, state, alternative, destination, &forks);
  }
  state.route_reached = destination.EndsAt(network, state, *end);
  if (!state.route_reached) state.traced_path.clear();
}

int64_t ReachedDistance(const RoadNetwork& network, QueryState& state, const DList* node) {
  return Reached(network, state, node);
}
