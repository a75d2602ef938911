#include "routes/record_picks.h"

#include "routes/start_pick.h"
#include "routes/trace.h"

std::vector<std::string> PickStartRecord(const RoadNetwork& network, QueryState& state,
                                         std::size_t record) {
  if (record >= network.network_nodes.size()) return {};
  const DList* found = network.network_nodes[record];
  // As a pick of the name in the start list does, from this record's node.
  return PickStartAt(network, state, std::string(network.Name(*found)), found);
}

void PickDestinationRecord(const RoadNetwork& network, QueryState& state, std::size_t record) {
  if (record >= network.network_nodes.size()) return;
  PickDestination(network, state, Destination::Record(network, record));
}
