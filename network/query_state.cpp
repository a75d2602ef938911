/*
 * Keeps a list of road names in three forms that must change together. roadname_entries owns the
 * entries in order, and their `next` pointers chain them from roadname_list. roadname_first maps
 * each name to the index of its first entry. BranchNameHolder grows a separate set of holders on
 * demand.
 */
#include "network/query_state.h"

void StartNameList(QueryState& state) {
  state.roadname_entries.clear();
  state.roadname_first.clear();
  state.roadname_entries.push_back(std::make_unique<Save_roadname>());
  state.roadname_list = state.roadname_entries.front().get();
  state.roadname_first.emplace(std::string(), 0);
}

void LinkNameEntry(QueryState& state, const std::string& name) {
  if (state.roadname_list == nullptr) {
    // A new list already has one blank entry, so the first name fills it instead of adding a
    // second.
    StartNameList(state);
    RenameLastEntry(state, name);
    return;
  }
  auto entry = std::make_unique<Save_roadname>();
  entry->roadname = name;
  state.roadname_entries.back()->next = entry.get();
  state.roadname_entries.push_back(std::move(entry));
  // emplace leaves an existing key alone, so a repeated name keeps its earlier index.
  state.roadname_first.emplace(name, state.roadname_entries.size() - 1);
}

void RenameLastEntry(QueryState& state, const std::string& name) {
  if (state.roadname_list == nullptr) StartNameList(state);
  const std::size_t last = state.roadname_entries.size() - 1;
  Save_roadname& entry = *state.roadname_entries[last];
  const auto old = state.roadname_first.find(entry.roadname);
  // The key may belong to an earlier entry of the same name, and must then stay.
  if (old != state.roadname_first.end() && old->second == last) state.roadname_first.erase(old);
  entry.roadname = name;
  state.roadname_first.emplace(name, last);
}

void CutNameListAfter(QueryState& state, std::size_t index) {
  if (index >= state.roadname_entries.size()) return;
  state.roadname_entries[index]->next = nullptr;
  state.roadname_entries.resize(index + 1);
  // Rebuilt in ascending order, so the first of equal names wins again.
  state.roadname_first.clear();
  for (std::size_t i = 0; i <= index; ++i)
    state.roadname_first.emplace(state.roadname_entries[i]->roadname, i);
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
