#include "form/form_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "network/loader.h"
#include "routes/enumerate.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

template <typename Handler>
void FormModel::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    alerts.push_back({Alert::Kind::Error, e.what()});
  }
}

void FormModel::FormCreate(const RoadTable& table, const std::optional<std::string>& read_error) {
  Guarded([&] {
    // Loading makes the start node and the name holders even when the read found no
    // records, so every later handler has them.
    LoadOutcome loaded = LoadNetwork(state_, table);
    start_items = std::move(loaded.names);
    ++start_items_revision;
    // Filling the list chooses nothing: it still asks for a choice.
    start_text = kStartPlaceholder;
    if (read_error)
      alerts.push_back({Alert::Kind::Error, *read_error});
    else if (loaded.error)
      alerts.push_back({Alert::Kind::Error, *loaded.error});
  });
  loaded_alerts_ = alerts;
}

void FormModel::ComboBox1Click() {
  Guarded([&] {
    destination_items.clear();
    destination_text.clear();
    ++destination_items_revision;
    FillDestinationBox(*this, PickStartRoad(state_, start_text));
  });
}

void FillDestinationBox(FormModel& form, const std::vector<std::string>& names) {
  form.destination_items.insert(form.destination_items.end(), names.begin(), names.end());
  ++form.destination_items_revision;
  form.destination_text.clear();
}

void FormModel::ComboBox2Click() {
  Guarded([&] { PickDestination(state_, destination_text); });
}

void FormModel::Button1Click() {
  Guarded([&] {
    const ShowRequest request{start_text, destination_text, requirement, decimal_point};
    ShowResult result = Show(state_, request);
    if (result.route) route_text = std::move(*result.route);
    if (result.distance) distance_text = std::move(*result.distance);
    if (result.time) time_text = std::move(*result.time);
    if (result.message) alerts.push_back({Alert::Kind::Message, std::move(*result.message)});
    if (result.error) alerts.push_back({Alert::Kind::Error, std::move(*result.error)});
  });
}

void FormModel::Button2Click() {
  distance_text.clear();
  route_text.clear();
}

void FormModel::RestoreLoaded() {
  start_text = kStartPlaceholder;
  if (!destination_items.empty()) {
    destination_items.clear();
    ++destination_items_revision;
  }
  destination_text = kDestinationPlaceholder;
  requirement = Requirement::BestLength;
  route_text.clear();
  distance_text.clear();
  time_text.clear();
  alerts = loaded_alerts_;

  // What the handlers leave in the query state. The entries of the branch table, the branch
  // names and the nodes' `reached_distance` stay: every walk writes them before anything
  // reads them.
  state_.roadname_list = nullptr;
  state_.roadname_entries.clear();
  state_.roadname_first.clear();
  state_.route_distance = 0;
  state_.branch_count = 0;
  state_.picked_start.reset();
  state_.traced_destination.reset();
  state_.route_reached = false;
  if (state_.start_node) *state_.start_node = DList{};
  state_.start_origin = nullptr;
  ClearPathEntries(state_);
}

std::vector<Alert> FormModel::TakeAlerts() { return std::exchange(alerts, {}); }

void FormModel::Load(const ReadResult& read, const std::optional<RoadUnits>& database_units) {
  units = database_units;
  if (units) length_unit_text = units->length_unit;
  FormCreate(read.table, read.error);
}

bool FormModel::StartListed(const std::string& start) const {
  if (!listed_made_ || listed_revision_ != start_items_revision) {
    listed_.resize(start_items.size());
    for (std::size_t i = 0; i < listed_.size(); ++i) listed_[i] = i;
    std::sort(listed_.begin(), listed_.end(),
              [&](std::size_t a, std::size_t b) { return start_items[a] < start_items[b]; });
    listed_revision_ = start_items_revision;
    listed_made_ = true;
  }
  const auto it = std::lower_bound(listed_.begin(), listed_.end(), start,
                                   [&](std::size_t i, const std::string& s) { return start_items[i] < s; });
  return it != listed_.end() && start_items[*it] == start;
}

bool FormModel::PickStart(const std::string& start) {
  if (!StartListed(start)) return false;
  start_text = start;
  ComboBox1Click();
  return true;
}

void FormModel::EnterDestination(const std::string& destination) {
  destination_text = destination;
  if (std::find(destination_items.begin(), destination_items.end(), destination_text) !=
      destination_items.end())
    ComboBox2Click();
}

void FormModel::ShowFor(Requirement choice) {
  requirement = choice;
  Button1Click();
}

std::string NotListedText(const std::string& start) { return "起始道路清單中沒有「" + start + "」"; }
