#include "routes/record_picks.h"

#include <algorithm>

#include "routes/start_pick.h"
#include "routes/trace.h"

namespace {

// The destination record bears a unique name for as long as this lives. Where the start node
// is a copy of that record, the copy bears it too, so the record stays its own destination.
class UniqueNameScope {
 public:
  UniqueNameScope(QueryState& state, std::size_t record)
      : state_(state), node_(*state.network_nodes[record]), name_(node_.roadname) {
    unique_ = UniqueRecordName(name_);
    // Names come from text columns and are UTF-8; should one still bear the unique name,
    // lengthen it until none does.
    for (bool taken = true; taken;) {
      taken = false;
      for (const auto& n : state.network_nodes)
        if (n->roadname == unique_) taken = true;
      if (taken) unique_ += "\xFF";
    }
    node_.roadname = unique_;
    state.renamed_node = &node_;
    state.renamed_from = name_;
    if (state.start_road != nullptr && state.start_origin == &node_) {
      start_renamed_ = true;
      state.start_road->roadname = unique_;
    }
  }
  ~UniqueNameScope() {
    node_.roadname = name_;
    state_.renamed_node = nullptr;
    state_.renamed_from.clear();
    if (start_renamed_) state_.start_road->roadname = name_;
  }
  UniqueNameScope(const UniqueNameScope&) = delete;
  UniqueNameScope& operator=(const UniqueNameScope&) = delete;

  const std::string& unique() const { return unique_; }
  const std::string& name() const { return name_; }

 private:
  QueryState& state_;
  DList& node_;
  std::string name_;
  std::string unique_;
  bool start_renamed_ = false;
};

// The route list's entries that bear the unique name bear the record's own name again.
void RenameEntries(QueryState& state, const UniqueNameScope& scope) {
  for (const auto& entry : state.roadname_entries)
    if (entry->roadname == scope.unique()) entry->roadname = scope.name();
  const auto unique = state.roadname_first.find(scope.unique());
  if (unique == state.roadname_first.end()) return;
  const std::size_t index = unique->second;
  state.roadname_first.erase(unique);
  const auto named = state.roadname_first.try_emplace(scope.name(), index).first;
  named->second = std::min(named->second, index);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string UniqueRecordName(const std::string& name) {
  // The bytes 0xFF and 0xFE never occur in UTF-8.
  return name + "\xFF\xFE";
}

std::vector<std::string> PickStartRecord(QueryState& state, std::size_t record) {
  if (record >= state.network_nodes.size()) return {};
  DList* found = state.network_nodes[record];
  // As a pick of the name in the start list does, from this record's node.
  return PickStartAt(state, std::string(found->roadname), found);
}

void PickDestinationRecord(QueryState& state, std::size_t record) {
  if (record >= state.network_nodes.size()) return;
  const UniqueNameScope scope(state, record);
  // The trace is left recorded for the unique name: Show for this record finds it traced,
  // and a destination picked by name traces again.
  PickDestination(state, scope.unique());
  RenameEntries(state, scope);
}

ShowResult ShowToRecord(QueryState& state, const ShowRequest& request, std::size_t record,
                        RouteSearch& search) {
  if (record >= state.network_nodes.size()) return Show(state, request, search);
  const UniqueNameScope scope(state, record);
  ShowRequest renamed = request;
  renamed.destination_text = scope.unique();
  ShowResult result = Show(state, renamed, search);
  if (result.route) ReplaceAll(*result.route, scope.unique(), scope.name());
  RenameEntries(state, scope);
  return result;
}
