#include "routes/record_picks.h"

#include "routes/start_pick.h"
#include "routes/trace.h"

std::vector<std::string> PickStartRecord(QueryState& state, std::size_t record) {
  if (record >= state.network().network_nodes.size()) return {};
  const DList* found = state.network().network_nodes[record];
  // As a pick of the name in the start list does, from this record's node.
  return PickStartAt(state, std::string(state.network().Name(*found)), found);
}

void PickDestinationRecord(QueryState& state, std::size_t record) {
  if (record >= state.network().network_nodes.size()) return;
  PickDestination(state, Destination::Record(state, record));
}
