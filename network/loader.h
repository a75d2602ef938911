#pragma once

#include <optional>
#include <string>
#include <vector>

#include "network/query_state.h"
#include "network/road_names.h"
#include "network/road_table.h"

struct LoadOutcome {
  // The network loaded, shared by the queries that read it; left empty by LoadRoadNetwork,
  // which fills a network it is given. Whoever runs queries on it keeps it as long as any
  // query state made after loading it (QueryState::AfterLoading()), which points to its nodes.
  SharedNetwork network;
  // The names of the records read, in table order, where the network keeps them: the items
  // of the start list. Left empty by LoadRoadNetwork, which has no network to share.
  RoadNames names;
  // Why loading stopped early, naming the record and the column; none when every record
  // was read.
  std::optional<Message> error;
};

// Builds the network from the table: the first record into `road_root`, the record at
// position k + 2 into entry k of the node table. A link value below 1 gives a null link; a
// value of 1 or more leads to the node-table entry given by the "temp" of the first record
// whose "number" equals it, or is null when no record has that number or its "temp" lies
// outside the node table. Weights are loaded as they stand. A cell that cannot be converted
// stops loading there: what was read before it stays loaded.
// Fills `network` so; `polled`'s cancel flag is looked at while reading.
LoadOutcome LoadRoadNetwork(RoadNetwork& network, const RoadTable& table,
                            const QueryState& polled = QueryState());
// Loads a new network from the table, as LoadRoadNetwork fills one; the names are that
// network's. `polled`'s cancel flag is looked at while reading.
LoadOutcome LoadNetwork(const RoadTable& table, const QueryState& polled = QueryState());
