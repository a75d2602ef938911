/*
 * Makes a road the start: finds its node in the network, copies it into the state's start node and
 * gathers the names of the roads reachable from it. Each walk publishes the forks it set aside in
 * the state's branch table, in place of those of the walk before, and both the retries and the
 * collecting take their next starting nodes from there.
 */
#include "routes/start_pick.h"

#include "routes/name_lists.h"
#include "routes/walks.h"

const DList* FindStartRoad(const RoadNetwork& network, QueryState& state, const DList* node,
                           const std::string& name) {
  std::vector<const DList*> set_aside;
  WalkMarks entered(network, state);
  entered.insert(NodeIdentity(state, node));
  while (network.Name(*node) != name) {
    PollCancel(state);
    const WalkStep step = TakeWalkStep(network, *node, entered);
    if (step.next == nullptr) break;
    if (step.set_aside != nullptr) set_aside.push_back(step.set_aside);
    node = step.next;
    entered.insert(node);
  }
  PublishBranches(state, set_aside);
  return node;
}

void CollectReachableRoads(const RoadNetwork& network, QueryState& state, const DList* node,
                           const std::string& start_name) {
  std::vector<const DList*> set_aside;
  WalkMarks entered(network, state);
  entered.insert(NodeIdentity(state, node));
  for (WalkStep step = TakeWalkStep(network, *node, entered); step.next != nullptr;
       step = TakeWalkStep(network, *node, entered)) {
    PollCancel(state);
    // The start list's text is the start name for as long as a pick runs, so one test
    // covers both.
    if (network.Name(*node) != start_name) AddUniqueRoadname(state, network.Name(*node));
    if (step.set_aside != nullptr) set_aside.push_back(step.set_aside);
    node = step.next;
    entered.insert(node);
  }
  // The loop ends before handling the last node, so its name is added here even when it is the
  // start name: a walk A, B, A through two records named A lists both B and A.
  AddUniqueRoadname(state, network.Name(*node));
  PublishBranches(state, set_aside);
}

namespace {

// `r` keeps counting while the table changes under it: if the first walk leaves three forks and
// the retry from fork 0 leaves one, `r` becomes 1 and the retries end. When no record bears the
// name either, the result is the node the last walk ended on.
const DList* FindWithRetries(const RoadNetwork& network, QueryState& state, const std::string& name) {
  const DList* found = FindStartRoad(network, state, network.road_root, name);
  // Each try reads the table that the try before it published.
  for (std::size_t r = 0; network.Name(*found) != name && r < state.branch_count; ++r)
    found = FindStartRoad(network, state, state.branch_roads[r], name);
  if (network.Name(*found) == name) return found;
  // Every name in the start list is a record's: a road no walk reaches is still the road
  // picked, the first one in table order that bears the name.
  for (std::size_t i = 0; i < network.loaded_records && i < network.network_nodes.size(); ++i) {
    PollCancel(state);
    if (network.Name(*network.network_nodes[i]) == name) return network.network_nodes[i];
  }
  return found;
}

}  // namespace

std::vector<std::string> PickStartAt(const RoadNetwork& network, QueryState& state,
                                     const std::string& start_name, const DList* found) {
  StartNameList(state);
  state.picked_start = start_name;
  // A trace belongs to the start it was made from, so it is forgotten even when the pick returns
  // early below.
  state.traced_destination.reset();
  state.traced_record.reset();
  state.route_reached = false;
  if (network.road_root == nullptr || state.start_road == nullptr) return NameListNames(state);

  if (found == nullptr) found = FindWithRetries(network, state, start_name);
  *state.start_road = *found;
  state.start_origin = found;

  CollectReachableRoads(network, state, found, start_name);
  // Copied because each walk below publishes its own forks over the table; the forks those walks
  // pass are not followed.
  const std::vector<const DList*> forks(state.branch_roads.begin(),
                                  state.branch_roads.begin() + state.branch_count);
  for (const DList* fork : forks) CollectReachableRoads(network, state, fork, start_name);
  return NameListNames(state);
}

std::vector<std::string> PickStartRoad(const RoadNetwork& network, QueryState& state,
                                       const std::string& start_name) {
  return PickStartAt(network, state, start_name, nullptr);
}
