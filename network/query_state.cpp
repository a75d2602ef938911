#include "network/query_state.h"

void StartNameList(QueryState& state) {
  state.roadname_entries.clear();
  state.roadname_entries.push_back(std::make_unique<Save_roadname>());
  state.roadname_list = state.roadname_entries.front().get();
}

void LinkNameEntry(QueryState& state, const std::string& name) {
  if (state.roadname_list == nullptr) {
    StartNameList(state);
    state.roadname_list->roadname = name;
    return;
  }
  auto entry = std::make_unique<Save_roadname>();
  entry->roadname = name;
  state.roadname_entries.back()->next = entry.get();
  state.roadname_entries.push_back(std::move(entry));
}

Save_roadname* BranchNameHolder(QueryState& state, std::size_t j) {
  while (state.branch_name_holders.size() <= j) {
    state.branch_name_holders.push_back(std::make_unique<Save_roadname>());
    state.branch_names.push_back(state.branch_name_holders.back().get());
  }
  return state.branch_names[j];
}

std::vector<std::string> NameListNames(const QueryState& state) {
  std::vector<std::string> names;
  for (const Save_roadname* e = state.roadname_list; e != nullptr; e = e->next)
    names.push_back(e->roadname);
  return names;
}
