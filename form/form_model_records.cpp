/*
 * Ties picked records to the text boxes, the destination list and the query state, and chooses
 * between a search by record and one by name. Picking a start rebuilds the destination list and
 * then tries to bring back the earlier destination, so the start has to be picked first. A picked
 * destination counts just as long as the box text still equals its name. TotalFor works on copies,
 * so asking for a total leaves the form's own state_ and route_search_ as they were.
 */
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
    if (record >= network().network_nodes.size()) return;
    // Saved before the reset below, since KeepDestinationRecord needs the old choice once the new
    // list is filled.
    const std::optional<std::size_t> kept = destination_record_;
    start_record_ = record;
    destination_record_.reset();
    start_text = network().RecordName(record);
    destination_items.clear();
    destination_text.clear();
    ++destination_items_revision;
    FillDestinationBox(*this, ::PickStartRecord(network(), state_, record));
    KeepDestinationRecord(kept);
  });
}

void FormModel::PickDestinationRecord(std::size_t record) {
  status_note.reset();
  Guarded([&] {
    if (record >= network().network_nodes.size()) return;
    destination_record_ = record;
    destination_text = network().RecordName(record);
    ::PickDestinationRecord(network(), state_, record);
  });
}

std::vector<std::size_t> FormModel::ReachableRecords() const {
  std::vector<std::size_t> records;
  if (destination_items.empty()) return records;
  // The match is by name: when two loaded records share a listed name, both are returned.
  const std::unordered_set<std::string_view> names(destination_items.begin(),
                                                   destination_items.end());
  const std::size_t count = std::min(network().loaded_records, network().network_nodes.size());
  for (std::size_t r = 0; r < count; ++r)
    if (names.contains(network().RecordName(r))) records.push_back(r);
  return records;
}

namespace {

bool NamesRecord(const RoadNetwork& network, std::optional<std::size_t> record,
                 const std::string& text) {
  return record && *record < network.network_nodes.size() &&
         network.RecordName(*record) == text;
}

}  // namespace

std::optional<double> FormModel::TotalFor(std::optional<std::size_t> start_record,
                                         const std::string& start_name,
                                         std::optional<std::size_t> destination_record,
                                         const std::string& destination_name,
                                         Requirement requirement) const {
  // Starts from the state as loaded, without the picks now held in state_; cancel alone is taken
  // from there.
  QueryState s = loaded_state_;
  s.cancel = state_.cancel;
  RouteSearch search = route_search_;
  const std::size_t records = network().network_nodes.size();
  // Both indexes are checked before RecordName or a pick uses them. An absent one passes, since
  // the name then stands in for it.
  if ((start_record && *start_record >= records) ||
      (destination_record && *destination_record >= records))
    return std::nullopt;
  ShowRequest request{start_name, destination_name, requirement, decimal_point};
  if (start_record) {
    request.start_text = network().RecordName(*start_record);
    ::PickStartRecord(network(), s, *start_record);
  } else {
    PickStartRoad(network(), s, start_name);
  }
  if (!destination_record) return Show(network(), s, request, search).total;
  request.destination_text = network().RecordName(*destination_record);
  ::PickDestinationRecord(network(), s, *destination_record);
  return ShowToRecord(network(), s, request, *destination_record, search).total;
}

ShowResult FormModel::ShowRequested(const ShowRequest& request) {
  // The record picked on the map counts while the destination list still shows its name.
  if (NamesRecord(network(), destination_record_, request.destination_text))
    return ShowToRecord(network(), state_, request, *destination_record_, route_search_);
  return Show(network(), state_, request, route_search_);
}

void FormModel::KeepShownRoute(ShowResult& result) {
  // A box Show leaves as it is keeps the route it shows.
  if (!result.route) return;
  // The path is moved out of result, so callers must not read result.path afterwards.
  // MakeRouteSteps reads route_path_, which is why that is set first.
  route_path_ = result.path ? std::move(*result.path) : RoutePath();
  route_steps_ = keep_route_records ? MakeRouteSteps(network(), route_path_) : RouteSteps();
}

void FormModel::ForgetStartRecord() {
  start_record_.reset();
  // The destination goes too, because the destination list is filled for one particular start.
  destination_record_.reset();
}

void FormModel::ForgetDestinationRecord() { destination_record_.reset(); }

void FormModel::KeepDestinationRecord(std::optional<std::size_t> record) {
  if (!record || *record >= network().network_nodes.size()) return;
  const std::string name(network().RecordName(*record));
  if (std::find(destination_items.begin(), destination_items.end(), name) ==
      destination_items.end()) {
    // destination_record_ stays empty here, as PickStartRecord reset it before calling. The note
    // survives because status_note was cleared at the start of the pick.
    status_note = DestinationDroppedMessage(name);
    return;
  }
  destination_record_ = record;
  destination_text = name;
  ::PickDestinationRecord(network(), state_, *record);
}
