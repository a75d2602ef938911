#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/route_steps.h"
#include "network/prepared_file.h"
#include "network/query_state.h"
#include "network/road_names.h"
#include "network/road_table.h"
#include "network/route_path.h"
#include "form/show_boxes.h"

// A box raised over the window.
struct Alert {
  enum class Kind {
    Message,  // an information box: what Show has to say instead of a route
    Error,    // an error box: a load failure, or an exception that escaped a handler
  };
  Kind kind = Kind::Message;
  Message message;

  bool operator==(const Alert&) const = default;
};

// The main window without the window: the contents of every control a handler reads or
// writes, the query state the handlers share, and the handlers themselves. A view copies
// what the user changed into the public members, runs a handler, and shows the members.
//
// Each handler catches an exception that escapes it and raises it as an error box, so a
// handler never throws and the form stays usable.
class FormModel {
 public:
  // --- The controls ----------------------------------------------------------------------
  // ComboBox1, the start list: its items (the loaded network's names, where it keeps them)
  // and its text.
  RoadNames start_items;
  std::string start_text = kStartPlaceholder;
  // ComboBox2, the destination list.
  std::vector<std::string> destination_items;
  std::string destination_text = kDestinationPlaceholder;
  // The checked radio button.
  Requirement requirement = Requirement::BestLength;
  std::string route_text;     // Memo1
  std::string distance_text;  // Edit1
  std::string time_text;      // Edit2
  // Label7, the unit beside the distance box: the database's length unit where it names one.
  std::string length_unit_text = "km";
  // The boxes raised so far that the view has not yet shown, oldest first.
  std::vector<Alert> alerts;
  // A line for the window's status bar: what the latest pick undid besides what it was
  // asked to do, and why; none for nothing.
  std::optional<Message> status_note;
  // Go up by one whenever a handler replaces the items of the list, so that a view copies
  // the items (which may be many) only when they changed.
  uint64_t start_items_revision = 0;
  uint64_t destination_items_revision = 0;

  // The user's decimal separator, for the totals Show writes.
  std::string decimal_point = ".";
  // Whether Show also works out the shown route's steps (route_steps()): the map's steps
  // table needs them; an answer of the boxes alone does not, and spares the work.
  bool keep_route_records = true;

  // --- The handlers --------------------------------------------------------------------
  // Loads the network from `table` and lists every road name in the start list. A failed
  // read (`read_error`: why reading stopped) is raised rather than the loader's own error,
  // which would only say that records are missing.
  void FormCreate(const RoadTable& table, const std::optional<Message>& read_error = {});
  // A pick in the start list: lists the destinations reachable from `start_text`. A
  // destination picked on the map stays picked while the new list holds its name; else it is
  // dropped, and status_note says so.
  void ComboBox1Click();
  // A pick in the destination list: traces the route to `destination_text`.
  void ComboBox2Click();
  // Show.
  void Button1Click();
  // Clear: empties the distance box and the route box.
  void Button2Click();

  // Returns the form to the state FormCreate left it in: the same controls, the same boxes
  // raised, and query state that no later handler can tell from a fresh load. Costs what
  // the queries since then built, not the size of the network: the network is kept.
  void RestoreLoaded();

  // Moves the boxes raised so far out of the form.
  std::vector<Alert> TakeAlerts();
  // The boxes the latest load raised.
  const std::vector<Alert>& loaded_alerts() const { return loaded_alerts_; }

  const QueryState& state() const { return state_; }
  // The network loaded, which every query of the form reads; an empty one before loading.
  const RoadNetwork& network() const { return NetworkOrEmpty(network_); }
  // The same network, kept alive by whoever holds it; null before loading.
  const SharedNetwork& shared_network() const { return network_; }

  // Builds now what the best-route searches of the loaded network would build as they pay
  // for it (PrebuildRouteIndexes): for a run that copies the form to threads that each
  // search many times, before them or beside them (after PackSearch). The indexes are the
  // network's: every copy of the form searches with them, with query state and scratch of
  // its own. Stops, throwing Cancelled, soon after `stop` is set; it polls a copy of the
  // state, so the form's own cancel flag is left as it is.
  void PrebuildSearch(const std::atomic<bool>* stop = nullptr) const {
    QueryState polled = state_;
    polled.cancel = stop;
    PrebuildRouteIndexes(network(), polled);
  }
  // Packs now the links every search reads (PackRouteIndexes): the part of PrebuildSearch
  // that copies of the form must not wait for, while PrebuildSearch runs beside them.
  void PackSearch() const { PackRouteIndexes(network()); }

  // --- A query's whole life, for the window and for runs without one ------------------
  // The database's units, where it names them.
  std::optional<RoadUnits> units;
  // Loads what reading the database gave: FormCreate on its table (a failed read raised as
  // its error box), with the distance box's unit taken from the database's units.
  void Load(const ReadResult& read, const std::optional<RoadUnits>& database_units);
  // Loads the network of a prepared file as Load loads the table it was prepared from; the
  // reason, with the form unchanged, when the file's network does not hold together. The
  // network keeps `file`, whose names it reads where they lie.
  std::optional<std::string> LoadPrepared(const std::shared_ptr<const PreparedFile>& file,
                                          const std::optional<RoadUnits>& database_units);
  // Whether the start list holds `start`.
  bool StartListed(const std::string& start) const;
  // Picks `start` in the start list as a person does: false, running no handler, when the
  // list does not hold it.
  bool PickStart(const std::string& start);
  // Puts `destination` in the destination list: a name the list holds is picked; any other
  // is typed in, which picks nothing.
  void EnterDestination(const std::string& destination);
  // Checks `choice` and presses Show.
  void ShowFor(Requirement choice);

  // The total the latest Show put in the distance or time box, as a number; none where it
  // put none.
  std::optional<double> shown_total() const { return shown_total_; }
  // The total Show would give for `requirement` on the form as loaded, from the start
  // record `start_record` (else the start named `start_name`) to the destination record
  // `destination_record` (else the destination text `destination_name`): the picks and the
  // search run on a copy of the query state just after loading, with the network's search
  // indexes, and leave the form as it is. None where that Show shows no total.
  std::optional<double> TotalFor(std::optional<std::size_t> start_record,
                                 const std::string& start_name,
                                 std::optional<std::size_t> destination_record,
                                 const std::string& destination_name,
                                 Requirement requirement) const;

  // --- Long steps --------------------------------------------------------------------------
  // A handler run with a cancel flag stops, throwing Cancelled (the one exception a handler
  // lets out), soon after the flag is set; Restore then puts back what Save kept before it.
  void SetCancelFlag(const std::atomic<bool>* flag) {
    state_.cancel = flag;
    state_.steps_to_poll = 0;  // the next step looks at it
  }
  // The controls, the network loaded and what the queries left in the query state: what a
  // handler may change. The saved form keeps its network, so restoring it after a step that
  // loaded another gives back the network its state points into.
  struct Saved;
  std::shared_ptr<const Saved> Save() const;
  void Restore(const Saved& saved);

 private:
  // Runs `handler`, raising an exception that escapes it as an error box; lets Cancelled out.
  void Guarded(const std::function<void()>& handler);

  // The network loaded, which the queries of the two states below read (their nodes are its):
  // a copy of the form shares it and keeps it alive with its own states.
  SharedNetwork network_;
  QueryState state_;
  // The query state just after the latest load: where every query from a fresh form starts.
  QueryState loaded_state_;
  // The best-route searches' tables (the indexes they read are the network's).
  RouteSearch route_search_;
  std::vector<Alert> loaded_alerts_;

 public:
  // --- Picks of records (on the map) and the shown route as records ----------------------
  // (form_model_records.cpp) A record is a position in table order.

  // Picks record `record` as the start: the start node is that record's node even where its
  // name repeats; the start list shows its name and the destination list is filled as a
  // pick of that name fills it; a destination picked on the map is kept as ComboBox1Click
  // keeps it. A record out of range changes nothing.
  void PickStartRecord(std::size_t record);
  // Picks record `record` as the destination: the destination list shows its name, and
  // Show (every requirement) gives a route that ends on this very record for as long as
  // the destination list shows its name.
  void PickDestinationRecord(std::size_t record);

  // The records, in table order, whose names the destination list holds: where the picked
  // start can lead, as pieces.
  std::vector<std::size_t> ReachableRecords() const;

  // The records picked on the map that are still in force.
  std::optional<std::size_t> start_record() const { return start_record_; }
  std::optional<std::size_t> destination_record() const { return destination_record_; }

  // The route the latest Show showed, as records, and its steps; empty when the route box
  // shows no route, the steps also when Show did not keep them (keep_route_records).
  const RoutePath& route_path() const { return route_path_; }
  const RouteSteps& route_steps() const { return route_steps_; }

 private:
  // Show for the current request, to the destination record where one is in force.
  ShowResult ShowRequested(const ShowRequest& request);
  // After Show: the shown route's records and steps.
  void KeepShownRoute(ShowResult& result);
  // A pick in a list: forgets the record picks that it replaces.
  void ForgetStartRecord();
  void ForgetDestinationRecord();
  // After a new start has filled the destination list: picks `record` (the destination
  // picked on the map before) again where the list holds its name, else notes that it was
  // dropped.
  void KeepDestinationRecord(std::optional<std::size_t> record);

  std::optional<std::size_t> start_record_;
  std::optional<std::size_t> destination_record_;
  std::optional<double> shown_total_;
  RoutePath route_path_;
  RouteSteps route_steps_;
  // The indices of the start list's items in the order of their names, for StartListed;
  // made at the second lookup among the items of revision `listed_revision_`; the number of
  // lookups among them, and the name last found, which a pick looks up again.
  mutable std::vector<std::size_t> listed_;
  mutable uint64_t listed_revision_ = 0;
  mutable bool listed_made_ = false;
  mutable uint64_t lookups_ = 0;
  mutable std::optional<std::string> last_listed_;
};

// The message that says the start list does not hold `start`.
Message NotListedMessage(const std::string& start);
// The message box for `message`, raised by Show for `requirement`: where the traced route
// found no way, the box also says why a route may still exist.
Message ExplainedMessage(const Message& message, Requirement requirement);

// The message that says the destination `destination`, picked on the map, was dropped
// because the new start does not list it.
Message DestinationDroppedMessage(const std::string& destination);

// Appends `names` to the items of the destination list and leaves its text empty: a filled
// list does not choose a destination for the user.
void FillDestinationBox(FormModel& form, const std::vector<std::string>& names);
