#pragma once

#include <string>

#include "network/query_state.h"
#include "routes/destination.h"

// One walk of route tracing through `network` from `node` towards `destination`: it appends the name of each
// node entered to the route, adds each link taken to `route_distance`, and at a fork takes
// the shorter link (the `road` link on equal lengths). The node at the end of the other link
// becomes the next alternative: its `reached_distance` (in the state's scratch) is the
// route's length on arriving there, and the fork's name goes into `branch_names`. Stops on a node the destination ends
// at (Destination::EndsAt) or on a node with no present link. Publishes the alternatives;
// returns the node it stopped on.
const DList* TraceRoute(const RoadNetwork& network, QueryState& state, const DList* node,
                        const Destination& destination);

// A pick of `destination` in the destination list: traces a new route from the start node
// and, while it does not reach the destination, retries from the alternatives that the
// latest walk set aside. Leaves the route in `roadname_list`, its length in
// `route_distance`, and records the destination and whether the route reached it.
void PickDestination(const RoadNetwork& network, QueryState& state, const Destination& destination);

// The `reached_distance` a trace of `network` wrote last for `node`; 0 where none wrote one.
int64_t ReachedDistance(const RoadNetwork& network, QueryState& state, const DList* node);
