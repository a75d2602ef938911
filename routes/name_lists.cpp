#include "routes/name_lists.h"

namespace {

// The entry where a scan for `name` stops: the first entry that bears it, or has an empty
// name, or is the last.
Save_roadname* ScanFor(Save_roadname* head, const std::string& name) {
  Save_roadname* e = head;
  while (e->roadname != name && !e->roadname.empty() && e->next != nullptr) e = e->next;
  return e;
}

enum class SameLastName { Keep, Link };

void AddName(QueryState& state, const std::string& name, SameLastName same_last) {
  if (state.roadname_list == nullptr) StartNameList(state);
  Save_roadname* e = ScanFor(state.roadname_list, name);
  if (e->next != nullptr) return;
  if (e->roadname == name && same_last == SameLastName::Keep) return;
  if (e->roadname.empty())
    e->roadname = name;
  else
    LinkNameEntry(state, name);
}

}  // namespace

void AddUniqueRoadname(QueryState& state, const std::string& name) {
  AddName(state, name, SameLastName::Keep);
}

void AppendRouteRoadname(QueryState& state, const std::string& name) {
  AddName(state, name, SameLastName::Link);
}

void CutRouteAfter(QueryState& state, const std::string& name) {
  auto& entries = state.roadname_entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i]->roadname == name) {
      entries[i]->next = nullptr;
      entries.resize(i + 1);  // the entries are held in list order
      return;
    }
  }
}
