/*
 * Keeps a query's state copyable although it points into itself and owns its name entries through
 * pointers. Copies, moves and assignments go through CopyValue, which rebuilds the owned entries
 * and redirects the inner pointers. The free functions edit the name list and keep three views of
 * it in step: the `next` links, `roadname_entries` in list order, and `roadname_first` from a name
 * to its first index. A change to one must be made in the others.
 */
#include "network/query_state.h"

#include <utility>

namespace {

constexpr std::size_t kNameHolders = 10;

}  // namespace

QueryState QueryState::AfterLoading() {
  QueryState state;
  state.start_road = &state.start_node;
  for (std::size_t j = 0; j < kNameHolders; ++j) BranchNameHolder(state, j);
  return state;
}

// Construction takes over `cancel`; CopyValue leaves it out, so an assignment keeps the target's
// own.
QueryState::QueryState(const QueryState& other) : cancel(other.cancel) { CopyValue(other); }

QueryState& QueryState::operator=(const QueryState& other) {
  // CopyValue clears the target's entries before reading the source's, so copying a state onto
  // itself would lose its names.
  if (this != &other) CopyValue(other);
  return *this;
}

// A move copies the value (its lists are short beside the network it points into) and takes
// the other's scratch.
QueryState::QueryState(QueryState&& other) : cancel(other.cancel) {
  CopyValue(other);
  scratch_ = std::move(other.scratch_);
}

QueryState& QueryState::operator=(QueryState&& other) {
  if (this == &other) return *this;
  CopyValue(other);
  // A scratch this state already has is kept, and the other then keeps its own.
  if (!scratch_) scratch_ = std::move(other.scratch_);
  return *this;
}

QueryState::~QueryState() = default;

void QueryState::CopyValue(const QueryState& other) {
  start_node = other.start_node;
  // A pointer to the other's own start node must become one to ours, or it would dangle once the
  // other is gone. Null is copied as it is.
  start_road = other.start_road == &other.start_node ? &start_node : other.start_road;
  start_origin = other.start_origin;
  branch_roads = other.branch_roads;
  branch_count = other.branch_count;
  // The name holders and the name list are owned through pointers: copied entry by entry and
  // linked again.
  branch_name_holders.clear();
  branch_names.clear();
  for (const Save_roadname* holder : other.branch_names) {
    branch_name_holders.push_back(std::make_unique<Save_roadname>(Save_roadname{holder->roadname, nullptr}));
    branch_names.push_back(branch_name_holders.back().get());
  }
  roadname_entries.clear();
  for (const auto& entry : other.roadname_entries) {
    roadname_entries.push_back(std::make_unique<Save_roadname>(Save_roadname{entry->roadname, nullptr}));
    if (roadname_entries.size() > 1)
      roadname_entries[roadname_entries.size() - 2]->next = roadname_entries.back().get();
  }
  roadname_list = other.roadname_list != nullptr && !roadname_entries.empty()
                      ? roadname_entries.front().get()
                      : nullptr;
  // Holds indices, not pointers, so it fits the rebuilt entries unchanged.
  roadname_first = other.roadname_first;
  route_distance = other.route_distance;
  traced_path = other.traced_path;
  path_texts = other.path_texts;
  path_costs = other.path_costs;
  path_arrived = other.path_arrived;
  path_records = other.path_records;
  picked_start = other.picked_start;
  traced_destination = other.traced_destination;
  traced_record = other.traced_record;
  route_reached = other.route_reached;
}

QueryScratch& QueryState::scratch() const {
  if (!scratch_) scratch_ = std::make_unique<QueryScratch>();
  return *scratch_;
}

void StartNameList(QueryState& state) {
  state.roadname_entries.clear();
  state.roadname_first.clear();
  state.roadname_entries.push_back(std::make_unique<Save_roadname>());
  state.roadname_list = state.roadname_entries.front().get();
  // The empty name is indexed too, so that RenameLastEntry can find and drop it.
  state.roadname_first.emplace(std::string(), 0);
}

void LinkNameEntry(QueryState& state, std::string_view name) {
  // With no list yet, the name goes into the fresh first entry, so no empty entry stays ahead of
  // it.
  if (state.roadname_list == nullptr) {
    StartNameList(state);
    RenameLastEntry(state, name);
    return;
  }
  auto entry = std::make_unique<Save_roadname>();
  entry->roadname = name;
  state.roadname_entries.back()->next = entry.get();
  state.roadname_entries.push_back(std::move(entry));
  // emplace leaves an existing key alone, so a repeated name keeps its first index: A, B, A maps A
  // to 0.
  state.roadname_first.emplace(name, state.roadname_entries.size() - 1);
}

void RenameLastEntry(QueryState& state, std::string_view name) {
  if (state.roadname_list == nullptr) StartNameList(state);
  const std::size_t last = state.roadname_entries.size() - 1;
  Save_roadname& entry = *state.roadname_entries[last];
  const auto old = state.roadname_first.find(entry.roadname);
  // The old name is dropped only if this entry was its first. Renaming the last of A, B, A to C
  // keeps A at 0 and adds C at 2.
  if (old != state.roadname_first.end() && old->second == last) state.roadname_first.erase(old);
  entry.roadname = name;
  state.roadname_first.emplace(name, last);
}

void CutNameListAfter(QueryState& state, std::size_t index) {
  if (index >= state.roadname_entries.size()) return;
  // Unlinked before the resize destroys the entries behind it. An index past the end has already
  // returned without a change.
  state.roadname_entries[index]->next = nullptr;
  state.roadname_entries.resize(index + 1);
  // Rebuilt from the front, so names that stood only in the cut part disappear and repeated ones
  // keep their first index.
  state.roadname_first.clear();
  for (std::size_t i = 0; i <= index; ++i)
    state.roadname_first.emplace(state.roadname_entries[i]->roadname, i);
}

// Fills the table up to j. An existing holder comes back with the name it has, and its address
// survives growth because the vector stores pointers.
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
