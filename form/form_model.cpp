/*
 * Runs the form's steps on plain members and one shared QueryState. Loading fills the query state
 * and the start list, a start pick fills the destination list from them, a destination pick
 * traces, and Show turns the current texts into result texts and boxes. Revision counters tell a
 * view when a list was replaced. There are two ways back: a reset to the state just after loading,
 * and a snapshot put back after a cancelled step. A field that a handler starts to change has to
 * be covered by both.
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

// Nothing is rolled back here: what the handler changed before it threw stays changed, with the
// error box added to it.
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
    route_search_ = RouteSearch();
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
  // Copied after Guarded returns, so a box raised for an exception during loading is included.
  // RestoreLoaded raises these boxes again.
  loaded_alerts_ = alerts;
}

void FormModel::ComboBox1Click() {
  status_note.reset();
  Guarded([&] {
    // Copied before anything is forgotten, and handed back only once the new list is filled,
    // because whether the pick survives depends on the names in that list.
    const std::optional<std::size_t> kept = destination_record_;
    ForgetStartRecord();
    destination_items.clear();
    destination_text.clear();
    // Counted here as well as in FillDestinationBox: if PickStartRoad throws, a view still learns
    // that the list was emptied.
    ++destination_items_revision;
    FillDestinationBox(*this, PickStartRoad(state_, start_text));
    KeepDestinationRecord(kept);
  });
}

void FillDestinationBox(FormModel& form, const std::vector<std::string>& names) {
  form.destination_items.insert(form.destination_items.end(), names.begin(), names.end());
  ++form.destination_items_revision;
  form.destination_text.clear();
}

void FormModel::ComboBox2Click() {
  status_note.reset();
  Guarded([&] {
    ForgetDestinationRecord();
    PickDestination(state_, destination_text);
  });
}

void FormModel::Button1Click() {
  Guarded([&] {
    const ShowRequest request{start_text, destination_text, requirement, decimal_point};
    ShowResult result = ShowRequested(request);
    // Takes the whole result before the lines below move its strings out.
    KeepShownRoute(result);
    // Only the parts Show returned are written. A result that carries just a message leaves the
    // earlier texts in their boxes.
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
  // The records and steps go with the route text, so that they do not outlive the route they
  // describe. The time text and the query state stay.
  route_path_ = {};
  route_steps_ = {};
}

void FormModel::RestoreLoaded() {
  start_text = kStartPlaceholder;
  // An already empty list keeps its revision, which spares the view a copy. The start list is not
  // touched because only loading replaces it.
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

  // What the handlers leave in the query state. The entries of the branch table, the branch
  // names and the nodes' `reached_distance` stay: every walk writes them before anything
  // reads them.
  state_.roadname_list = nullptr;
  state_.roadname_entries.clear();
  state_.roadname_first.clear();
  state_.route_distance = 0;
  state_.traced_path.clear();
  state_.branch_count = 0;
  state_.picked_start.reset();
  state_.traced_destination.reset();
  state_.traced_record.reset();
  state_.route_reached = false;
  // The node is blanked in place, not replaced, so the pointer made by loading stays valid for the
  // next pick.
  if (state_.start_node) *state_.start_node = DList{};
  state_.start_origin = nullptr;
  ClearPathEntries(state_);
}

std::vector<Alert> FormModel::TakeAlerts() { return std::exchange(alerts, {}); }

void FormModel::Load(const ReadResult& read, const std::optional<RoadUnits>& database_units) {
  units = database_units;
  // Without database units the text keeps its earlier value, "km" unless something has set it.
  if (units) length_unit_text = units->length_unit;
  FormCreate(read.table, read.error);
}

std::optional<std::string> FormModel::LoadPrepared(
    const PreparedFile& file, const std::optional<RoadUnits>& database_units) {
  auto built = LoadPreparedNetwork(state_, file);
  // Leaves before any control is assigned. The members below change only once the network has been
  // accepted.
  if (auto* why = std::get_if<std::string>(&built)) return std::move(*why);
  units = database_units;
  if (units) length_unit_text = units->length_unit;
  // The old search object holds an index of the previous network and must not be used with the new
  // one.
  route_search_ = RouteSearch();
  start_items = std::get<std::vector<std::string>>(std::move(built));
  ++start_items_revision;
  start_text = kStartPlaceholder;
  loaded_alerts_ = alerts;
  return std::nullopt;
}

// Answers from the last name found, then by a scan, then by binary search in a sorted index; a new
// items revision discards all three. It writes mutable fields although it is const, so two threads
// must not call it on one form at once.
bool FormModel::StartListed(const std::string& start) const {
  if (lookups_ == 0 || listed_revision_ != start_items_revision) {
    listed_revision_ = start_items_revision;
    lookups_ = 0;
    listed_made_ = false;
    last_listed_.reset();
  }
  ++lookups_;
  // Checking a name and then picking it gives two lookups, but the second ends here and sorts
  // nothing. A different name after that is lookup 3 and builds the index.
  if (last_listed_ == start) return true;
  bool found;
  if (lookups_ == 1) {
    // One lookup is cheaper as a scan than as a sort: a single query never sorts the list.
    found = std::find(start_items.begin(), start_items.end(), start) != start_items.end();
  } else {
    // Tested by flag and not by lookups_ == 2, since the second lookup may have been answered from
    // last_listed_.
    if (!listed_made_) {
      // Sorts positions, not names, so the start list keeps its order: items C, A, B give 1, 2, 0.
      listed_.resize(start_items.size());
      for (std::size_t i = 0; i < listed_.size(); ++i) listed_[i] = i;
      std::sort(listed_.begin(), listed_.end(),
                [&](std::size_t a, std::size_t b) { return start_items[a] < start_items[b]; });
      listed_made_ = true;
    }
    const auto it =
        std::lower_bound(listed_.begin(), listed_.end(), start,
                         [&](std::size_t i, const std::string& s) { return start_items[i] < s; });
    // lower_bound finds the first name not less than `start`, which may be a different name or the
    // end.
    found = it != listed_.end() && start_items[*it] == start;
  }
  if (found) last_listed_ = start;
  return found;
}

bool FormModel::PickStart(const std::string& start) {
  if (!StartListed(start)) return false;
  start_text = start;
  ComboBox1Click();
  return true;
}

// Call it after the start pick, which fills the list searched here and empties the destination
// text.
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
  // Only the id changes; the arguments and details are passed on, so both messages must accept the
  // same ones.
  return {MessageId::NoTracedRoute, message.args, message.details};
}

Message DestinationDroppedMessage(const std::string& destination) {
  return {MessageId::DestinationDropped, {destination}, {}};
}

// Save fills this struct by position, so a new field needs the same place in the initializer
// there, and a line in Restore.
struct FormModel::Saved {
  // The controls. The start list is kept only before loading: no other handler changes it.
  std::vector<std::string> start_items;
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
  // The query state.
  DList start_node;
  // This and branch_roads save pointers, not the nodes behind them. A snapshot is therefore usable
  // only while the network it was taken from stays loaded.
  const DList* start_origin;
  std::vector<DList*> branch_roads;
  std::vector<std::string> branch_names;
  // Kept beside the names because Restore must tell a null list from one that exists.
  bool has_list;
  std::vector<std::string> list_names;
  int64_t route_distance;
  RoutePath traced_path;
  std::vector<std::string> path_texts;
  std::vector<double> path_costs;
  std::vector<bool> path_arrived;
  std::vector<RoutePath> path_records;
  std::optional<std::string> picked_start;
  std::optional<std::string> traced_destination;
  std::optional<std::size_t> traced_record;
  bool route_reached;
};

std::shared_ptr<const FormModel::Saved> FormModel::Save() const {
  const QueryState& s = state_;
  std::vector<std::string> branch_names;
  // The names are copied as text because the holders are reused: later walks overwrite what they
  // contain.
  for (const Save_roadname* holder : s.branch_names) branch_names.push_back(holder->roadname);
  const bool loaded = s.road_root != nullptr;
  return std::shared_ptr<const Saved>(new Saved{
      loaded ? std::vector<std::string>() : start_items,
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
      s.start_node ? *s.start_node : DList{},
      s.start_origin,
      std::vector<DList*>(s.branch_roads.begin(), s.branch_roads.begin() + s.branch_count),
      std::move(branch_names),
      s.roadname_list != nullptr,
      NameListNames(s),
      s.route_distance,
      s.traced_path,
      s.path_texts,
      s.path_costs,
      s.path_arrived,
      s.path_records,
      s.picked_start,
      s.traced_destination,
      s.traced_record,
      s.route_reached});
}

void FormModel::Restore(const Saved& saved) {
  // When both the snapshot and the form have a network, the saved start list is empty on purpose
  // and the current one is still right.
  if (!saved.loaded || state_.road_root == nullptr) {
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

  QueryState& s = state_;
  if (!saved.loaded) {
    // A load that never finished: the form as it was before, with no network.
    const std::atomic<bool>* cancel = s.cancel;
    // The flag pointer is read first because assigning a fresh QueryState would lose it. The
    // search object is renewed along with the network it indexed.
    route_search_ = RouteSearch();
    s = QueryState();
    s.cancel = cancel;
    return;
  }
  if (s.start_node) *s.start_node = saved.start_node;
  s.start_origin = saved.start_origin;
  s.branch_roads = saved.branch_roads;
  // Save cut the table at branch_count, so its size is the count: with 3 of 8 entries in use, 3
  // pointers were saved and the count becomes 3 again.
  s.branch_count = saved.branch_roads.size();
  // Holders beyond the saved names keep their text, which is harmless because a walk writes a name
  // before reading it.
  for (std::size_t j = 0; j < saved.branch_names.size(); ++j)
    BranchNameHolder(s, j)->roadname = saved.branch_names[j];
  if (!saved.has_list) {
    s.roadname_list = nullptr;
    s.roadname_entries.clear();
    s.roadname_first.clear();
  } else {
    // Rebuilt as it was built: a first entry, then one linked after the last for each name.
    StartNameList(s);
    for (std::size_t i = 0; i < saved.list_names.size(); ++i) {
      if (i == 0)
        RenameLastEntry(s, saved.list_names[i]);
      else
        LinkNameEntry(s, saved.list_names[i]);
    }
  }
  // The rest is copied, not moved, so the same snapshot can be restored again.
  s.route_distance = saved.route_distance;
  s.traced_path = saved.traced_path;
  s.path_texts = saved.path_texts;
  s.path_costs = saved.path_costs;
  s.path_arrived = saved.path_arrived;
  s.path_records = saved.path_records;
  s.picked_start = saved.picked_start;
  s.traced_destination = saved.traced_destination;
  s.traced_record = saved.traced_record;
  s.route_reached = saved.route_reached;
}
