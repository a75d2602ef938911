#include "routes/name_lists.h"

// A list only ever gains entries at its end and only its last entry can be empty, so the
// scan of a list from its head (stop at the first entry that bears the name, has an empty
// name, or is the last) stops before the last entry exactly when the name stands earlier in
// the list. The index of first entries answers that without the scan.

namespace {

enum class SameLastName { Keep, Link };

void AddName(QueryState& state, std::string_view name, SameLastName same_last) {
  if (state.roadname_list == nullptr) StartNameList(state);
  const std::size_t last = state.roadname_entries.size() - 1;
  const auto first = state.roadname_first.find(name);
  if (first != state.roadname_first.end() &&
      (first->second != last || same_last == SameLastName::Keep))
    return;
  if (state.roadname_entries[last]->roadname.empty())
    RenameLastEntry(state, name);
  else
    LinkNameEntry(state, name);
}

}  // namespace

void AddUniqueRoadname(QueryState& state, std::string_view name) {
  AddName(state, name, SameLastName::Keep);
}

void AppendRouteRoadname(QueryState& state, std::string_view name) {
  AddName(state, name, SameLastName::Link);
}

void AppendRouteRecord(QueryState& state, std::string_view name) {
  if (state.roadname_list == nullptr) StartNameList(state);
  if (state.roadname_entries.back()->roadname.empty())
    RenameLastEntry(state, name);
  else
    LinkNameEntry(state, name);
}

void CutRouteAfter(QueryState& state, std::string_view name) {
  const auto first = state.roadname_first.find(name);
  if (first != state.roadname_first.end()) CutNameListAfter(state, first->second);
}
