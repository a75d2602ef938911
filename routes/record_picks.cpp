#include "routes/record_picks.h"

#include "routes/start_pick.h"
#include "routes/trace.h"

std::string UniqueRecordName(const std::string& name) {
  // 0xFF never occurs in UTF-8; the names the window loads are UTF-8.
  return name + "\xFF\xFE";
}

std::vector<std::string> PickStartRecord(QueryState& state, std::size_t record) {
  if (record >= state.network_nodes.size()) return {};
  return PickStartRoad(state, state.network_nodes[record]->roadname);
}

void PickDestinationRecord(QueryState& state, std::size_t record) {
  if (record >= state.network_nodes.size()) return;
  PickDestination(state, state.network_nodes[record]->roadname);
}

ShowResult ShowToRecord(QueryState& state, const ShowRequest& request, std::size_t) {
  return Show(state, request);
}
