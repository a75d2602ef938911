/*
 * Carries out the form's actions: loading a network, picking the two ends of a route, showing the
 * answer and going back to an earlier state. A load replaces the network, the query state and the
 * start list together and keeps a snapshot for RestoreLoaded. A start pick then fills the
 * destination list, and Show turns the controls' contents into texts, records and boxes. The query
 * states point into the network, so code that replaces one must keep them matched. Guarded turns
 * exceptions from the querying handlers into alerts, while Save and Restore frame a step that may
 * be cancelled.
 */
#include "form/form_model.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "form/error_text.h"
#include "network/loader.h"
#include "network/prepared_network.h"
#include "routes/enumerate.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

// What the handler changed before it threw stays changed; nothing is rolled back here.
void FormModel::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Cancelled&) {
    throw;  // the caller puts the form back
  } catch (const std::exception& e) {
    alerts.push_back({Alert::Kind::Error, ErrorMessage(e)});
  }
}

void FormModel::FormCreate(const RoadTable& table, const std::optional<Message>& read_error) {
  Guarded([&] {
    // Loading makes the start node and the name holders even when the read found no
    // records, so every later handler has them.
    LoadOutcome loaded = LoadNetwork(table, state_);
    // A fresh state before the old network may go: nothing then points into it.
    state_ = QueryState::AfterLoading();
    network_ = std::move(loaded.network);
    start_items = std::move(loaded.names);
    ++start_items_revision;
    // Filling the list chooses nothing: it still asks for a choice.
    start_text = kStartPlaceholder;
    // One box at most: the read error wins, since missing records are only its consequence.
    if (read_error)
      alerts.push_back({Alert::Kind::Error, *read_error});
    else if (loaded.error)
      alerts.push_back({Alert::Kind::Error, *loaded.error});
  });
  // Taken outside Guarded, so that a load that ended in an error box gets its snapshot too. A
  // cancelled load leaves by exception and skips it.
  loaded_alerts_ = alerts;
  loaded_state_ = state_;
}

void FormModel::ComboBox1Click() {
  status_note.reset();
  Guarded([&] {
    // Copied first, so that the destination picked on the map can be tried against the new list
    // whatever the steps below forget.
    const std::optional<std::size_t> kept = destination_record_;
    ForgetStartRecord();
    destination_items.clear();
    destination_text.clear();
    // FillDestinationBox raises the revision again, but it is not reached when the pick throws;
    // without this step a view would go on showing the previous start's destinations.
    ++destination_items_revision;
    FillDestinationBox(*this, PickStartRoad(network(), state_, start_text));
    KeepDestinationRecord(kept);
  });
}

// Only appends, so a caller that wants a new list must empty the old one first, as ComboBox1Click
// does.
void FillDestinationBox(FormModel& form, const std::vector<std::string>& names) {
  form.destination_items.insert(form.destination_items.end(), names.begin(), names.end());
  ++form.destination_items_revision;
  form.destination_text.clear();
}

void FormModel::ComboBox2Click() {
  status_note.reset();
  Guarded([&] {
    ForgetDestinationRecord();
    PickDestination(network(), state_, destination_text);
  });
}

void FormModel::Button1Click() {
  Guarded([&] {
    const ShowRequest request{start_text, destination_text, requirement, decimal_point};
    ShowResult result = ShowRequested(request);
    // Runs while the result is still whole: the moves below take its texts away.
    KeepShownRoute(result);
    // Replaced at every completed Show, by none where there is no total, whereas a text box keeps
    // its old contents when the result brings nothing for it.
    shown_total_ = result.total;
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
  // The records go with the route box, so that the map does not keep a route the box no longer
  // shows.
  route_path_ = {};
  route_steps_ = {};
}

void FormModel::RestoreLoaded() {
  start_text = kStartPlaceholder;
  // An empty list keeps its revision, which spares a view a needless copy.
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
  status_note.reset();
  start_record_.reset();
  destination_record_.reset();
  route_path_ = {};
  route_steps_ = {};
  shown_total_.reset();

  // The query state as loading left it.
  state_ = loaded_state_;
}

std::vector<Alert> FormModel::TakeAlerts() { return std::exchange(alerts, {}); }

void FormModel::Load(const ReadResult& read, const std::optional<RoadUnits>& database_units) {
  units = database_units;
  if (units) length_unit_text = units->length_unit;
  FormCreate(read.table, read.error);
}

std::optional<std::string> FormModel::LoadPrepared(
    const std::shared_ptr<const PreparedFile>& file,
    const std::optional<RoadUnits>& database_units) {
  auto built = LoadPreparedNetwork(file);
  // Nothing of the form has been touched yet, so a refused file leaves it as it was. This method
  // does not run inside Guarded: an exception reaches the caller.
  if (auto* why = std::get_if<std::string>(&built)) return std::move(*why);
  LoadOutcome& loaded = std::get<LoadOutcome>(built);
  // As in FormCreate, the state is renewed before the next assignment can free the network it
  // pointed into.
  state_ = QueryState::AfterLoading();
  network_ = std::move(loaded.network);
  units = database_units;
  if (units) length_unit_text = units->length_unit;
  start_items = std::move(loaded.names);
  ++start_items_revision;
  start_text = kStartPlaceholder;
  loaded_alerts_ = alerts;
  loaded_state_ = state_;
  return std::nullopt;
}

// Although const, this writes the mutable lookup fields, so threads that run at the same time each
// need their own copy of the form.
bool FormModel::StartListed(const std::string& start) const {
  // A new list makes the sorted indices and the remembered name stale, so counting starts again.
  if (lookups_ == 0 || listed_revision_ != start_items_revision) {
    listed_revision_ = start_items_revision;
    lookups_ = 0;
    listed_made_ = false;
    last_listed_.reset();
  }
  ++lookups_;
  // Asking for "A" and then picking "A" costs one scan: the second call stops here, although it
  // counts as lookup 2. A different name after that brings on the sort.
  if (last_listed_ == start) return true;
  bool found;
  if (lookups_ == 1) {
    // One lookup is cheaper as a scan than as a sort: a single query never sorts the list.
    found = std::find(start_items.begin(), start_items.end(), start) != start_items.end();
  } else {
    if (!listed_made_) {
      listed_.resize(start_items.size());
      // Sorts positions instead of names, so the list keeps its own order.
      for (std::size_t i = 0; i < listed_.size(); ++i) listed_[i] = i;
      std::sort(listed_.begin(), listed_.end(),
                [&](std::size_t a, std::size_t b) { return start_items[a] < start_items[b]; });
      listed_made_ = true;
    }
    const auto it =
        std::lower_bound(listed_.begin(), listed_.end(), start,
                         [&](std::size_t i, std::string_view s) { return start_items[i] < s; });
    // The search stops at the first name not below the wanted one, which may be a different name:
    // among "A" and "C", "B" lands on "C".
    found = it != listed_.end() && start_items[*it] == start;
  }
  if (found) last_listed_ = start;
  return found;
}

// True means that the pick was run, not that it succeeded: an error inside ComboBox1Click becomes
// an alert.
bool FormModel::PickStart(const std::string& start) {
  if (!StartListed(start)) return false;
  start_text = start;
  ComboBox1Click();
  return true;
}

// For a name that is not listed only the text changes; the query state keeps what the earlier
// picks left in it.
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

Message NotListedMessage(const std::string& start) { return {MessageId::NotListed, {start}, {}}; }

Message ExplainedMessage(const Message& message, Requirement requirement) {
  if (requirement != Requirement::TracedRoute || message.id != MessageId::NoRoute) return message;
  return {MessageId::NoTracedRoute, message.args, message.details};
}

Message DestinationDroppedMessage(const std::string& destination) {
  return {MessageId::DestinationDropped, {destination}, {}};
}

// Save fills this by position, so the members must stay in the order of its list. Neighbours of
// one type, such as the result texts, would otherwise trade places and still compile.
struct FormModel::Saved {
  // The controls. The start list lists the network's names: only a load changes it.
  RoadNames start_items;
  uint64_t start_items_revision;
  std::string start_text;
  std::vector<std::string> destination_items;
  uint64_t destination_items_revision;
  std::string destination_text;
  Requirement requirement;
  std::string route_text, distance_text, time_text, length_unit_text;
  std::vector<Alert> alerts;
  // The picks on the map, and the route shown as records: the map shows them.
  std::optional<std::size_t> start_record, destination_record;
  RoutePath route_path;
  RouteSteps route_steps;
  std::optional<Message> status_note;
  bool loaded;  // whether the network was loaded: a cancelled load leaves none
  // The network, and the query states as values, which point into it.
  SharedNetwork network;
  QueryState state;
  QueryState loaded_state;
  std::vector<Alert> loaded_alerts;
};

std::shared_ptr<const FormModel::Saved> FormModel::Save() const {
  // Before a load network() gives an empty network, which has no root.
  const bool loaded = network().road_root != nullptr;
  return std::shared_ptr<const Saved>(new Saved{
      start_items,
      start_items_revision,
      start_text,
      destination_items,
      destination_items_revision,
      destination_text,
      requirement,
      route_text,
      distance_text,
      time_text,
      length_unit_text,
      alerts,
      start_record_,
      destination_record_,
      route_path_,
      route_steps_,
      status_note,
      loaded,
      network_,
      state_,
      loaded_state_,
      loaded_alerts_});
}

void FormModel::Restore(const Saved& saved) {
  // Only a load changes the start list, so with the same network in place the names and their
  // revision stay, and a view need not copy them again.
  if (!saved.loaded || saved.network != network_) {
    start_items = saved.start_items;
    start_items_revision = saved.start_items_revision + 1;  // shown again whatever it was
  }
  start_text = saved.start_text;
  destination_items = saved.destination_items;
  destination_items_revision = saved.destination_items_revision + 1;
  destination_text = saved.destination_text;
  requirement = saved.requirement;
  route_text = saved.route_text;
  distance_text = saved.distance_text;
  time_text = saved.time_text;
  length_unit_text = saved.length_unit_text;
  alerts = saved.alerts;
  start_record_ = saved.start_record;
  destination_record_ = saved.destination_record;
  route_path_ = saved.route_path;
  route_steps_ = saved.route_steps;
  status_note = saved.status_note;

  // The states first: they point into the saved network from here on, before the one a
  // cancelled load put in goes.
  state_ = saved.state;
  loaded_state_ = saved.loaded_state;
  loaded_alerts_ = saved.loaded_alerts;
  network_ = saved.network;
}
