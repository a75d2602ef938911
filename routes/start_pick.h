#pragma once

#include <string>
#include <vector>

#include "network/query_state.h"

// Walks `network` from `node` until a node bears `name` or no link leads on, setting aside the
// `an_road` target of every fork passed. Publishes what it set aside; returns the node on
// which it ended.
const DList* FindStartRoad(const RoadNetwork& network, QueryState& state, const DList* node, const std::string& name);

// Walks from `node` to its end as FindStartRoad does, adding to `roadname_list` the name of
// every node passed that differs from `start_name`, and then the name of the node it ends
// on whatever it is. Publishes what it set aside.
void CollectReachableRoads(const RoadNetwork& network, QueryState& state, const DList* node,
                           const std::string& start_name);

// A pick of `start_name` in the start list of `network`: finds the start road, copies its node into the
// start node, and makes `roadname_list` the list of destinations reachable from it (the
// main walk, then one walk from each fork it passed). Returns the destination names.
std::vector<std::string> PickStartRoad(const RoadNetwork& network, QueryState& state,
                                       const std::string& start_name);

// The same pick with the start road given: `found`, a node of `network` bearing
// `start_name`, or, when null, the road the walks find as PickStartRoad does.
std::vector<std::string> PickStartAt(const RoadNetwork& network, QueryState& state,
                                     const std::string& start_name, const DList* found);
