#include "routes/walks.h"

#include <algorithm>

WalkMarks::WalkMarks(const QueryState& state) : state_(state) {
  thread_local std::vector<uint32_t> marks;
  thread_local uint32_t last_stamp = 0;
  if (marks.size() < state.network_nodes.size()) marks.resize(state.network_nodes.size(), 0);
  if (++last_stamp == 0) {  // the counter went round: no mark may look current
    std::fill(marks.begin(), marks.end(), 0);
    last_stamp = 1;
  }
  marks_ = &marks;
  stamp_ = last_stamp;
}
