#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "network/query_state.h"

// Picks of a record rather than a name: a piece picked on the map.
//
// A start picked as a record starts at that record's node, even where other records bear its
// name. A destination picked as a record is that record (Destination::Record): the route
// ends on it, not on the first record bearing its name that a search reaches.

// A pick of record `record` of `network` as the start: copies its node into the start node, records its
// name as the picked start, and makes `roadname_list` the destinations reachable from it
// exactly as a pick of its name in the start list would from that node. Returns the
// destination names; none for a record out of range.
std::vector<std::string> PickStartRecord(const RoadNetwork& network, QueryState& state,
                                         std::size_t record);

// A pick of record `record` of `network` as the destination: traces the route to that record (as a pick
// in the destination list traces to a name) and records it as the traced destination.
void PickDestinationRecord(const RoadNetwork& network, QueryState& state, std::size_t record);
