#include "form/form_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "form/error_text.h"
#include "road_fixture.h"

namespace {

// A destination pick whose first walk ends on a dead end (E) and whose retry reaches D, so
// tracing writes the arrival distance of the road it sets aside.
RoadRows RetryTable() {
  return TableOf({{1, "S", 2, -1, 1, 3, 4, 1, 2},
                  {2, "E", 0, -2},
                  {3, "B", 4, -2, 2, 0, 0, 0.5},
                  {4, "D"},
                  {5, "X", 4, -2, 1}});
}

// Everything the form shows.
struct Shown {
  std::vector<std::string> start_items;
  std::string start_text;
  std::vector<std::string> destination_items;
  std::string destination_text;
  std::string route, distance, time;
  std::vector<Alert> alerts;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(const FormModel& f) {
  return {f.start_items.Strings(), f.start_text,    f.destination_items, f.destination_text,
          f.route_text,  f.distance_text, f.time_text,         f.alerts};
}

struct Query {
  std::string start, destination;
  Requirement requirement;
  bool pick_destination = true;  // else the destination is typed in
};

// Works the form as a person works the window.
Shown Ask(FormModel& f, const Query& q) {
  f.start_text = q.start;
  f.ComboBox1Click();
  f.destination_text = q.destination;
  if (q.pick_destination) f.ComboBox2Click();
  f.requirement = q.requirement;
  f.Button1Click();
  return ShownBy(f);
}

TEST(FormModel, CreateListsEveryRoadAndAsksForChoices) {
  FormModel f;
  const uint64_t revision = f.start_items_revision;
  f.FormCreate(WorkedExampleTable());
  EXPECT_EQ(f.start_items, (std::vector<std::string>{"S", "A", "B", "D"}));
  EXPECT_GT(f.start_items_revision, revision);
  EXPECT_EQ(f.start_text, kStartPlaceholder);
  EXPECT_TRUE(f.destination_items.empty());
  EXPECT_EQ(f.destination_text, kDestinationPlaceholder);
  EXPECT_EQ(f.requirement, Requirement::BestLength);
  EXPECT_TRUE(f.route_text.empty() && f.distance_text.empty() && f.time_text.empty());
  EXPECT_TRUE(f.alerts.empty());
}

TEST(FormModel, LoadFailuresRaiseOneErrorBox) {
  RoadRows bad = WorkedExampleTable();
  bad.rows[2].road_numeral = Cell::Null();
  struct Case {
    const char* label;
    RoadTable table;
    std::optional<Message> read_error;
    std::vector<std::string> items;
    std::string says;
  };
  const Case cases[] = {
      {"a bad cell stops loading there", bad, {}, {"S", "A"}, "road_numeral"},
      {"a failed read says why, not the loader",
       {},
       VerbatimMessage("cannot read"),
       {},
       "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FormModel f;
    f.FormCreate(c.table, c.read_error);
    EXPECT_EQ(f.start_items, c.items);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].kind, Alert::Kind::Error);
    const std::string said = ChineseText(f.alerts[0].message);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // The form still works on what was loaded; a list of no roads picks nothing.
    if (!c.items.empty()) {
      EXPECT_EQ(Ask(f, {"S", "A", Requirement::BestLength}).route, "從S－＞A");
    }
  }
}

TEST(FormModel, HandlersWriteTheControlsOfTheirRequirement) {
  struct Case {
    Requirement requirement;
    const char *route, *distance, *time;
  };
  const Case cases[] = {
      {Requirement::BestLength, "從S－＞B－＞A－＞D", "4", ""},
      {Requirement::TracedRoute, "從S－＞B－＞A－＞D", "4", ""},
      {Requirement::BestTime, "從S－＞A－＞D", "", "1.75"},
  };
  for (const Case& c : cases) {
    FormModel f;
    f.FormCreate(WorkedExampleTable());
    f.route_text = f.distance_text = f.time_text = "old";
    f.start_text = "S";
    const uint64_t revision = f.destination_items_revision;
    f.ComboBox1Click();
    EXPECT_EQ(f.destination_items, (std::vector<std::string>{"A", "D", "B"}));
    EXPECT_GT(f.destination_items_revision, revision);
    EXPECT_EQ(f.destination_text, "");
    f.destination_text = "D";
    f.ComboBox2Click();
    f.requirement = c.requirement;
    f.Button1Click();
    EXPECT_EQ(f.route_text, c.route);
    EXPECT_EQ(f.distance_text, c.distance);
    EXPECT_EQ(f.time_text, c.time);
    EXPECT_TRUE(f.alerts.empty());

    // Clear empties the distance and the route only.
    f.Button2Click();
    EXPECT_EQ(f.route_text, "");
    EXPECT_EQ(f.distance_text, "");
    EXPECT_EQ(f.time_text, c.time);
    EXPECT_EQ(f.destination_text, "D");
  }
}

TEST(FormModel, ShowBeforeChoosingRaisesTheMessageAndChangesNothing) {
  FormModel f;
  f.FormCreate(WorkedExampleTable());
  f.route_text = "route";
  f.distance_text = "1";
  f.time_text = "2";
  const Shown before = ShownBy(f);
  f.Button1Click();
  Shown expected = before;
  expected.alerts = {{Alert::Kind::Message, {MessageId::NotChosen, {}, {}}}};
  EXPECT_EQ(ShownBy(f), expected);
  EXPECT_EQ(f.TakeAlerts(), expected.alerts);
  EXPECT_TRUE(f.alerts.empty());
}

// Whatever ran before, a restored form answers every query as a freshly loaded one does.
TEST(FormModel, RestoredFormAnswersAsFreshlyLoaded) {
  RoadRows with_bad_tail = RetryTable();
  with_bad_tail.rows.push_back(with_bad_tail.rows.back());
  with_bad_tail.rows.back().roadname = Cell::Null();
  for (const RoadRows& table : {WorkedExampleTable(), RetryTable(), with_bad_tail}) {
    std::vector<Query> queries;
    FormModel names;
    names.FormCreate(table);
    for (const std::string& start : names.start_items.Strings())
      for (const std::string& destination : names.start_items.Strings())
        for (Requirement r :
             {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime})
          for (bool pick : {true, false}) queries.push_back({start, destination, r, pick});
    queries.push_back({"S", "", Requirement::BestLength});

    std::vector<Shown> fresh;
    for (const Query& q : queries) {
      FormModel f;
      f.FormCreate(table);
      fresh.push_back(Ask(f, q));
    }
    FormModel reused;
    reused.FormCreate(table);
    const Shown loaded = ShownBy(reused);
    for (std::size_t i = 0; i < queries.size(); ++i) {
      // Each query runs after many different ones: the list from both ends, interleaved.
      for (std::size_t j : {i, queries.size() - 1 - i}) {
        reused.RestoreLoaded();
        EXPECT_EQ(ShownBy(reused), loaded);
        EXPECT_EQ(Ask(reused, queries[j]), fresh[j])
            << queries[j].start << " -> " << queries[j].destination;
      }
    }
  }
}

}  // namespace

// An exception that escapes a handler is said in the program's words, the library's after.
TEST(FormModel, EscapedExceptionsAreSaidInTheProgramsWords) {
  const struct {
    std::string text;
    std::string starts_with;
    std::string library_text;
  } cases[] = {
      {ChineseText(ErrorMessage(std::bad_alloc())), "記憶體不足", "std::bad_alloc"},
      {ChineseText(ErrorMessage(std::length_error("basic_string::_M_create"))), "發生未預期的錯誤",
       "basic_string::_M_create"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.rfind(c.starts_with, 0), 0u) << c.text;
    EXPECT_NE(c.text.find(c.library_text), std::string::npos) << c.text;
  }
}

// The pick rules of a query: a start must be listed (else nothing runs), a listed destination
// is picked (tracing its route) and any other text is only typed in.
TEST(FormModel, PickRulesOfAQuery) {
  FormModel f;
  f.Load({WorkedExampleTable(), {}}, RoadUnits{"m", "s"});
  EXPECT_EQ(f.length_unit_text, "m");
  EXPECT_FALSE(f.PickStart("Z"));
  EXPECT_FALSE(f.StartListed("Z"));
  EXPECT_EQ(f.start_text, kStartPlaceholder);
  EXPECT_TRUE(f.destination_items.empty());
  EXPECT_EQ(ChineseText(NotListedMessage("Z")), "起始道路清單中沒有「Z」");

  ASSERT_TRUE(f.PickStart("S"));
  EXPECT_EQ(f.destination_items, (std::vector<std::string>{"A", "D", "B"}));
  f.EnterDestination("Nowhere");  // typed: no trace
  EXPECT_FALSE(f.state().traced_destination);
  f.EnterDestination("D");
  EXPECT_EQ(f.state().traced_destination, "D");
  f.ShowFor(Requirement::TracedRoute);
  EXPECT_EQ(f.requirement, Requirement::TracedRoute);
  EXPECT_FALSE(f.route_text.empty());
}

// Lookups in the start list answer alike whether they scan it (the first), repeat the name
// found last, or search its sorted index, and follow a list that is replaced.
TEST(FormModel, StartListedFollowsTheList) {
  FormModel f;
  f.Load({WorkedExampleTable(), {}}, RoadUnits{"m", "s"});
  const std::vector<std::pair<std::string, bool>> lookups = {
      {"S", true}, {"S", true}, {"Z", false}, {"D", true}, {"Z", false}, {"A", true}, {"", false}};
  for (const auto& [name, listed] : lookups) EXPECT_EQ(f.StartListed(name), listed) << name;
  f.FormCreate(TableOf({{1, "Z"}}));
  EXPECT_TRUE(f.StartListed("Z"));
  EXPECT_FALSE(f.StartListed("A"));
  EXPECT_FALSE(f.StartListed("S"));
  EXPECT_TRUE(f.StartListed("Z"));
}

// The start list sees the network's names: a copy of it keeps its own network's names when
// the form loads another table.
TEST(FormModel, StartListOutlivesTheNetworkItCameFrom) {
  FormModel f;
  f.FormCreate(WorkedExampleTable());
  const RoadNames kept = f.start_items;
  f.FormCreate(TableOf({{1, "Z"}, {2, "Y"}}));
  EXPECT_EQ(f.start_items, (std::vector<std::string>{"Z", "Y"}));
  EXPECT_EQ(kept, (std::vector<std::string>{"S", "A", "B", "D"}));
}

// A form restored from what it saved before loading another network, and a copy of the form
// made before that load, go on over the network they had: their states point into it, and the
// saved form and the copy keep it. Each then answers as a form that never loaded the other.
TEST(FormModel, SavedAndCopiedFormsKeepTheirNetworkAcrossALoad) {
  const Query queries[] = {{"S", "D", Requirement::BestLength},
                           {"S", "D", Requirement::TracedRoute},
                           {"B", "D", Requirement::BestTime}};
  const auto answers = [&](FormModel& f) {
    std::vector<Shown> shown;
    for (const Query& q : queries) {
      f.RestoreLoaded();
      shown.push_back(Ask(f, q));
    }
    return shown;
  };
  FormModel never;
  never.FormCreate(WorkedExampleTable());
  Ask(never, queries[0]);
  const Shown before = ShownBy(never);
  const std::vector<Shown> expected = answers(never);
  FormModel other;
  other.FormCreate(RetryTable());
  ASSERT_NE(answers(other), expected);  // else the load below would change nothing

  for (const bool restored : {true, false}) {
    SCOPED_TRACE(restored ? "restored" : "copied");
    FormModel f;
    f.FormCreate(WorkedExampleTable());
    Ask(f, queries[0]);
    const auto saved = f.Save();
    std::optional<FormModel> copy;
    if (!restored) copy.emplace(f);
    f.FormCreate(RetryTable());
    FormModel& kept = restored ? f : *copy;
    if (restored) f.Restore(*saved);
    EXPECT_EQ(ShownBy(kept), before);
    EXPECT_EQ(answers(kept), expected);
  }
}

// The picks made on the map and the route shown as records come back too when a handler
// is cancelled after them: the map keeps marking what the form answers for.
TEST(FormModel, CancelledHandlerKeepsTheMapPicks) {
  using Handler = void (FormModel::*)();
  int cancelled_handlers = 0;
  for (Handler handler :
       {&FormModel::ComboBox1Click, &FormModel::ComboBox2Click, &FormModel::Button1Click}) {
    FormModel f;
    f.FormCreate(WorkedExampleTable());
    f.PickStartRecord(0);        // S
    f.PickDestinationRecord(3);  // D
    f.requirement = Requirement::BestLength;
    f.Button1Click();
    ASSERT_FALSE(f.route_path().records.empty());
    const RoutePath route = f.route_path();
    const auto saved = f.Save();
    std::atomic<bool> flag{true};
    f.SetCancelFlag(&flag);
    f.start_text = "B";
    f.destination_text = "A";
    bool stopped = false;
    try {
      (f.*handler)();
    } catch (const Cancelled&) {
      stopped = true;
    }
    f.SetCancelFlag(nullptr);
    if (!stopped) continue;
    ++cancelled_handlers;
    f.Restore(*saved);
    EXPECT_EQ(f.start_record(), std::optional<std::size_t>(0));
    EXPECT_EQ(f.destination_record(), std::optional<std::size_t>(3));
    EXPECT_EQ(f.route_path().records, route.records);
    // Show again ends on the picked record, as before.
    f.Button1Click();
    EXPECT_EQ(f.route_path().records, route.records);
  }
  EXPECT_GT(cancelled_handlers, 0);
}

// A pick on the map cancelled part way lets Cancelled out (no error box), and Restore then
// leaves the form as before it, with the records picked on the map before still in force.
TEST(FormModel, CancelledMapPickLeavesTheFormAsBefore) {
  using Pick = void (FormModel::*)(std::size_t);
  for (Pick pick : {&FormModel::PickStartRecord, &FormModel::PickDestinationRecord}) {
    int stops = 0;
    for (std::size_t record = 0; record < 5; ++record) {
      SCOPED_TRACE(record);
      FormModel before, cancelled;
      for (FormModel* f : {&before, &cancelled}) {
        f->FormCreate(RetryTable());
        f->PickStartRecord(0);
        f->PickDestinationRecord(3);
      }
      const auto saved = cancelled.Save();
      std::atomic<bool> flag{true};
      cancelled.SetCancelFlag(&flag);
      try {
        (cancelled.*pick)(record);
      } catch (const Cancelled&) {
        ++stops;
      }
      cancelled.SetCancelFlag(nullptr);
      EXPECT_TRUE(cancelled.alerts.empty());
      cancelled.Restore(*saved);
      EXPECT_EQ(ShownBy(cancelled), ShownBy(before));
      EXPECT_EQ(cancelled.start_record(), before.start_record());
      EXPECT_EQ(cancelled.destination_record(), before.destination_record());
      EXPECT_EQ(cancelled.status_note, before.status_note);
      for (Requirement r :
           {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
        cancelled.requirement = before.requirement = r;
        cancelled.Button1Click();
        before.Button1Click();
        EXPECT_EQ(ShownBy(cancelled), ShownBy(before));
      }
    }
    EXPECT_GT(stops, 0);  // else nothing above was cancelled
  }
}

// A handler cancelled part way and then restored leaves a form that answers every later
// query as one on which that handler never ran.
TEST(FormModel, CancelledHandlerLeavesTheFormAsBefore) {
  using Handler = void (FormModel::*)();
  for (const RoadRows& table : {WorkedExampleTable(), RetryTable()}) {
    FormModel names;
    names.FormCreate(table);
    for (const std::string& start : names.start_items.Strings()) {
      for (const std::string& destination : names.start_items.Strings()) {
        for (Handler handler :
             {&FormModel::ComboBox1Click, &FormModel::ComboBox2Click, &FormModel::Button1Click}) {
          for (Requirement r :
               {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
            // Both forms have picked S and traced to D; `cancelled` then gets a handler
            // cancelled with other choices in the controls.
            FormModel before, cancelled;
            for (FormModel* f : {&before, &cancelled}) {
              f->FormCreate(table);
              Ask(*f, {"S", "D", Requirement::TracedRoute});
            }
            const auto saved = cancelled.Save();
            std::atomic<bool> flag{true};
            cancelled.SetCancelFlag(&flag);
            cancelled.start_text = start;
            cancelled.destination_text = destination;
            cancelled.requirement = r;
            bool stopped = false;
            try {
              (cancelled.*handler)();
            } catch (const Cancelled&) {
              stopped = true;
            }
            cancelled.SetCancelFlag(nullptr);
            if (!stopped) continue;  // nothing to walk: the handler had no step to stop at
            cancelled.Restore(*saved);
            EXPECT_EQ(ShownBy(cancelled), ShownBy(before));
            // Show on the restored choices, then whole new queries; the traced route first,
            // which shows what the restored trace left.
            for (Requirement later :
                 {Requirement::TracedRoute, Requirement::BestLength, Requirement::BestTime}) {
              cancelled.requirement = before.requirement = later;
              cancelled.Button1Click();
              before.Button1Click();
              EXPECT_EQ(ShownBy(cancelled), ShownBy(before));
              EXPECT_EQ(cancelled.route_path(), before.route_path());
              EXPECT_EQ(Ask(cancelled, {start, destination, later}),
                        Ask(before, {start, destination, later}));
            }
          }
        }
      }
    }
  }
}
