#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "form/form_model.h"
#include "routes/record_picks.h"
#include "routes/start_pick.h"

void FormModel::PickStartRecord(std::size_t record) {
  status_note.reset();
  Guarded([&] {
    if (record >= state_.network().network_nodes.size()) return;
    const std::optional<std::size_t> kept = destination_record_;
    start_record_ = record;
    destination_record_.reset();
    start_text = state_.network().RecordName(record);
    destination_items.clear();
    destination_text.clear();
    ++destination_items_revision;
    FillDestinationBox(*this, ::PickStartRecord(state_, record));
    KeepDestinationRecord(kept);
  });
}

void FormModel::PickDestinationRecord(std::size_t record) {
  status_note.reset();
  Guarded([&] {
    if (record >= state_.network().network_nodes.size()) return;
    destination_record_ = record;
    destination_text = state_.network().RecordName(record);
    ::PickDestinationRecord(state_, record);
  });
}

std::vector<std::size_t> FormModel::ReachableRecords() const {
  std::vector<std::size_t> records;
  if (destination_items.empty()) return records;
  const std::unordered_set<std::string_view> names(destination_items.begin(),
                                                   destination_items.end());
  const std::size_t count = std::min(state_.network().loaded_records, state_.network().network_nodes.size());
  for (std::size_t r = 0; r < count; ++r)
    if (names.contains(state_.network().RecordName(r))) records.push_back(r);
  return records;
}

namespace {

bool NamesRecord(const QueryState& state, std::optional<std::size_t> record,
                 const std::string& text) {
  return record && *record < state.network().network_nodes.size() &&
         state.network().RecordName(*record) == text;
}

}  // namespace

std::optional<double> FormModel::TotalFor(std::optional<std::size_t> start_record,
                                         const std::string& start_name,
                                         std::optional<std::size_t> destination_record,
                                         const std::string& destination_name,
                                         Requirement requirement) const {
  QueryState s = loaded_state_;
  s.cancel = state_.cancel;
  RouteSearch search = route_search_;
  const std::size_t records = s.network().network_nodes.size();
  if ((start_record && *start_record >= records) ||
      (destination_record && *destination_record >= records))
    return std::nullopt;
  ShowRequest request{start_name, destination_name, requirement, decimal_point};
  if (start_record) {
    request.start_text = s.network().RecordName(*start_record);
    ::PickStartRecord(s, *start_record);
  } else {
    PickStartRoad(s, start_name);
  }
  if (!destination_record) return Show(s, request, search).total;
  request.destination_text = s.network().RecordName(*destination_record);
  ::PickDestinationRecord(s, *destination_record);
  return ShowToRecord(s, request, *destination_record, search).total;
}

ShowResult FormModel::ShowRequested(const ShowRequest& request) {
  // The record picked on the map counts while the destination list still shows its name.
  if (NamesRecord(state_, destination_record_, request.destination_text))
    return ShowToRecord(state_, request, *destination_record_, route_search_);
  return Show(state_, request, route_search_);
}

void FormModel::KeepShownRoute(ShowResult& result) {
  // A box Show leaves as it is keeps the route it shows.
  if (!result.route) return;
  route_path_ = result.path ? std::move(*result.path) : RoutePath();
  route_steps_ = keep_route_records ? MakeRouteSteps(state_, route_path_) : RouteSteps();
}

void FormModel::ForgetStartRecord() {
  start_record_.reset();
  destination_record_.reset();
}

void FormModel::ForgetDestinationRecord() { destination_record_.reset(); }

void FormModel::KeepDestinationRecord(std::optional<std::size_t> record) {
  if (!record || *record >= state_.network().network_nodes.size()) return;
  const std::string name(state_.network().RecordName(*record));
  if (std::find(destination_items.begin(), destination_items.end(), name) ==
      destination_items.end()) {
    status_note = DestinationDroppedMessage(name);
    return;
  }
  destination_record_ = record;
  destination_text = name;
  ::PickDestinationRecord(state_, *record);
}
