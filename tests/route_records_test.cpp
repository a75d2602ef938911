// The shown route as records, and picks of records: the start at a record whose name
// repeats, and a destination that is one record rather than a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "form/form_model.h"
#include "network/links.h"
#include "road_fixture.h"
#include "routes/enumerate.h"
#include "codec/number_text.h"
#include "routes/record_picks.h"
#include "routes/route_query.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"

namespace {

constexpr Requirement kAll[] = {Requirement::BestLength, Requirement::TracedRoute,
                                Requirement::BestTime};

FormModel Loaded(const RoadTable& table) {
  FormModel f;
  f.FormCreate(table);
  return f;
}

void ShowFor(FormModel& f, const std::string& start, const std::string& destination,
             Requirement requirement) {
  f.start_text = start;
  f.ComboBox1Click();
  f.destination_text = destination;
  f.ComboBox2Click();
  f.requirement = requirement;
  f.Button1Click();
}

TEST(RouteRecords, WorkedExample) {
  // S -> A (5) | B (2);  A -> D (1);  B -> D (3) | A (1).
  struct Case {
    Requirement requirement;
    std::vector<std::size_t> records;
  } cases[] = {
      {Requirement::BestLength, {0, 2, 1, 3}},   // S B A D: 4
      {Requirement::TracedRoute, {0, 2, 1, 3}},  // the shorter link at each fork
      {Requirement::BestTime, {0, 1, 3}},        // S A D: 1.75
  };
  for (const Case& c : cases) {
    FormModel f = Loaded(WorkedExampleTable());
    ShowFor(f, "S", "D", c.requirement);
    EXPECT_EQ(f.route_path().records, c.records);
    f.Button2Click();
    EXPECT_TRUE(f.route_path().empty());
    f.Button1Click();
    EXPECT_EQ(f.route_path().records, c.records);
    EXPECT_EQ(f.route_steps().steps.size(), c.records.size());
  }
}

// Lists every path as the enumeration does, keeping the nodes, and picks the entry the
// window shows: the least finite total among those ending on the destination, the first
// made on ties.
struct Entry {
  std::vector<std::size_t> records;
  double cost = 0;
  bool arrived = false;
};

void Enumerate(const DList* node, std::size_t index, const Destination& destination,
               WeightKind kind, const LoadedState& s, NodeSet& path, std::vector<Entry>& entries) {
  entries[index].records.push_back(NodeIdentity(s, node)->position);
  if (destination.EndsAt(s.network(), s, *node)) {
    entries[index].arrived = true;
    return;
  }
  if (LinkPresent(s.network(), *node, LinkSide::AnRoad, kind, path)) {
    entries.push_back(entries[index]);
    const std::size_t j = entries.size() - 1;
    entries[j].cost += LinkWeight(*node, LinkSide::AnRoad, kind);
    path.insert(AnRoadOf(s, node));
    Enumerate(AnRoadOf(s, node), j, destination, kind, s, path, entries);
    path.pop();
  }
  if (LinkPresent(s.network(), *node, LinkSide::Road, kind, path)) {
    entries[index].cost += LinkWeight(*node, LinkSide::Road, kind);
    path.insert(RoadOf(s, node));
    Enumerate(RoadOf(s, node), index, destination, kind, s, path, entries);
    path.pop();
  }
}

std::vector<std::size_t> EnumeratedBest(const LoadedState& s, const Destination& destination,
                                        WeightKind kind) {
  std::vector<Entry> entries(1);
  NodeSet path;
  path.insert(NodeIdentity(s, s.start_road));
  Enumerate(s.start_road, 0, destination, kind, s, path, entries);
  const Entry* best = nullptr;
  for (const Entry& e : entries)
    if (e.arrived && std::isfinite(e.cost) && (best == nullptr || e.cost < best->cost)) best = &e;
  return best ? best->records : std::vector<std::size_t>{};
}

// Small networks with repeated names, parallel links, equal weights, links of no length or
// time and a few negative lengths (which leave the answer to the enumeration), so that many
// paths spell the same text at the same total.
RoadRows RandomTable(std::mt19937& random) {
  const auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int n = pick(2, 8);
  std::vector<Road> roads;
  for (int i = 1; i <= n; ++i) {
    Road r{i, std::string(1, static_cast<char>('A' + pick(0, 2)))};
    r.temp = i == 1 ? -1 : -2;
    r.road = pick(0, n);
    r.an_road = pick(0, n) == 0 ? 0 : pick(0, n);
    r.road_numeral = pick(0, 12) == 0 ? -1 : pick(0, 3);
    r.an_road_numeral = pick(0, 3);
    r.road_speed = pick(0, 2) * 0.5;
    r.an_road_speed = pick(0, 3) == 3 ? 0.1 : pick(0, 2) * 0.5;
    roads.push_back(r);
  }
  return TableOf(roads);
}

std::vector<std::string> Names(const std::string& text) {
  std::vector<std::string> names;
  const std::string separator = kPathSeparator;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(separator, at);
    names.push_back(text.substr(at, next - at));
    if (next == std::string::npos) return names;
    at = next + separator.size();
  }
}

// Whether `part` is `whole` with some elements left out.
bool Subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t k = 0;
  for (const std::string& name : whole)
    if (k < part.size() && part[k] == name) ++k;
  return k == part.size();
}

// For every start, every destination (each name listed, and each record as a map pick) and
// every requirement, on random small tables: the records Show returns are a real route from
// the start record to one the destination ends at, over links the requirement's weights
// take; for requirements 1 and 3 they are the enumeration's chosen entry, spell the route
// text and add up to the total shown; the traced route's text lists the names of the
// records it drove, some left out by the name list's rules.
TEST(RouteRecords, ShowReturnsTheRouteItShowsAsRecords) {
  std::mt19937 random(16);
  int routes = 0, record_routes = 0;
  for (int network = 0; network < 400; ++network) {
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, RandomTable(random)).error);
    RouteSearch search(network % 2 == 0 ? kLandmarkWork : 0.0);  // the second: with landmarks
    std::vector<std::string> starts;
    for (std::size_t r = 0; r < s.network().loaded_records; ++r)
      if (std::find(starts.begin(), starts.end(), s.network().RecordName(r)) == starts.end())
        starts.emplace_back(s.network().RecordName(r));
    for (const std::string& start : starts) {
      std::vector<Destination> destinations;
      for (const std::string& name : PickStartRoad(s.network(), s, start)) destinations.emplace_back(name);
      for (std::size_t r = 0; r < s.network().loaded_records; ++r)
        destinations.push_back(Destination::Record(s.network(), r));
      for (const Destination& destination : destinations) {
        for (const Requirement requirement : kAll) {
          SCOPED_TRACE(testing::Message()
                       << "network " << network << ": " << start << " to " << destination.name
                       << " (record " << destination.record.value_or(999) << "), requirement "
                       << static_cast<int>(requirement));
          const ShowRequest request{start, destination.name, requirement, "."};
          const ShowResult shown = ShowTo(s.network(), s, request, destination, search);
          ASSERT_FALSE(shown.error);
          if (shown.message) {
            EXPECT_FALSE(shown.path && !shown.path->empty());
            continue;
          }
          ASSERT_TRUE(shown.path && !shown.path->empty());
          ++routes;
          record_routes += destination.record ? 1 : 0;
          const RoutePath& route = *shown.path;
          ASSERT_EQ(route.links.size() + 1, route.records.size());
          EXPECT_EQ(route.records.front(), s.start_origin->position);
          EXPECT_TRUE(destination.EndsAt(s.network(), s, *s.network().network_nodes[route.records.back()]));
          const WeightKind kind =
              requirement == Requirement::BestTime ? WeightKind::Time : WeightKind::Length;
          std::vector<std::string> names;
          double total = 0;
          for (std::size_t i = 0; i < route.records.size(); ++i) {
            const DList& node = *s.network().network_nodes[route.records[i]];
            names.emplace_back(NameOf(s, &node));
            if (i + 1 == route.records.size()) break;
            ASSERT_EQ(LinkTarget(s.network(), node, route.links[i]), s.network().network_nodes[route.records[i + 1]]);
            ASSERT_TRUE(WeightQualifies(node, route.links[i], kind));
            total += LinkWeight(node, route.links[i], kind);
          }
          ASSERT_TRUE(shown.route && shown.route->starts_with(kRoutePrefix));
          const std::string text = shown.route->substr(std::string_view(kRoutePrefix).size());
          if (requirement == Requirement::TracedRoute) {
            // The distance box adds up what each retry's road was last set aside with, which
            // differs from the road driven where two forks set aside the same road.
            const std::vector<std::string> listed = Names(text);
            EXPECT_TRUE(Subsequence(listed, names));
            EXPECT_EQ(listed.back(), names.back());
            continue;
          }
          std::string spelt;
          for (const std::string& name : names) {
            if (!spelt.empty()) spelt += kPathSeparator;
            spelt += name;
          }
          EXPECT_EQ(text, spelt);
          EXPECT_EQ(route.records, EnumeratedBest(s, destination, kind));
          EXPECT_EQ(kind == WeightKind::Length ? shown.distance : shown.time, FloatToStr(total));
        }
      }
    }
  }
  EXPECT_GT(routes, 5000);
  EXPECT_GT(record_routes, 2000);
}

// S -> X (1) | Y (1); Y -> X (1): two records named X, the first one next to the start.
RoadTable TwoXTable() {
  return TableOf(
      {{1, "S", 2, -1, 1, 3, 1, 1.0, 1.0}, {2, "X"}, {3, "Y", 4, -2, 1, 0, 0, 1.0}, {4, "X"}});
}

TEST(RecordPicks, DestinationIsThatRecordForEveryRequirement) {
  struct Case {
    Requirement requirement;
    std::string distance, time;
  } cases[] = {
      {Requirement::BestLength, "2", ""},
      {Requirement::TracedRoute, "2", ""},
      {Requirement::BestTime, "", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.requirement));
    FormModel f = Loaded(TwoXTable());
    f.start_text = "S";
    f.ComboBox1Click();
    f.PickDestinationRecord(3);
    EXPECT_EQ(f.destination_text, "X");
    f.requirement = c.requirement;
    f.Button1Click();
    EXPECT_EQ(f.route_text, "從S－＞Y－＞X");
    EXPECT_EQ(f.distance_text, c.distance);
    EXPECT_EQ(f.time_text, c.time);
    EXPECT_EQ(f.route_path().records, (std::vector<std::size_t>{0, 2, 3}));
    // The network keeps its names.
    EXPECT_EQ(f.network().RecordName(3), "X");

    // Picked in the list, X is the first record bearing the name that the search reaches.
    f.ComboBox2Click();
    EXPECT_FALSE(f.destination_record());
    f.Button1Click();
    EXPECT_EQ(f.route_text, "從S－＞X");
    EXPECT_EQ(f.route_path().records, (std::vector<std::size_t>{0, 1}));
  }
}

TEST(RecordPicks, TheStartRecordAsDestination) {
  // As the start's name would: the route of the start alone, for every requirement.
  for (const Requirement requirement : kAll) {
    FormModel f = Loaded(TwoXTable());
    f.PickStartRecord(1);  // the first X
    f.PickDestinationRecord(1);
    f.requirement = requirement;
    f.Button1Click();
    EXPECT_EQ(f.route_text, "從X");
    EXPECT_EQ(f.route_path().records, (std::vector<std::size_t>{1}));
    EXPECT_EQ(f.network().Name(*f.state().start_road), "X");
  }
}

// The route passes another road of the record's name before it: that road ends nothing, and
// the traced route names the record's road again at its end, where it ends.
TEST(RecordPicks, ARecordWhoseNameTheRoutePassedEndsIt) {
  // A -> X -> B -> X.
  const RoadTable table = TableOf({{1, "A", 2, -1, 1, 0, 0, 1.0},
                                   {2, "X", 3, -2, 1, 0, 0, 1.0},
                                   {3, "B", 4, -2, 1, 0, 0, 1.0},
                                   {4, "X"}});
  for (const Requirement requirement : kAll) {
    FormModel f = Loaded(table);
    f.PickStartRecord(0);
    f.PickDestinationRecord(3);
    f.requirement = requirement;
    f.Button1Click();
    EXPECT_EQ(f.route_text, "從A－＞X－＞B－＞X");
    EXPECT_EQ(f.route_path().records, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(requirement == Requirement::BestTime ? f.time_text : f.distance_text, "3");
  }
}

TEST(RecordPicks, StartAtTheRecordPicked) {
  // A -> B -> A -> C: the name A twice.
  const RoadTable table = TableOf({{1, "A", 2, -1, 1, 0, 0, 1.0},
                                   {2, "B", 3, -2, 1, 0, 0, 1.0},
                                   {3, "A", 4, -2, 1, 0, 0, 1.0},
                                   {4, "C"}});
  struct Case {
    std::optional<std::size_t> record;  // none: picked in the list
    std::vector<std::string> destinations;
    std::string route;
    std::string traced_route;  // a traced route names a road once unless twice in a row
    std::vector<std::size_t> records;
  } cases[] = {
      {std::nullopt, {"B", "C"}, "從A－＞B－＞A－＞C", "從A－＞B－＞C", {0, 1, 2, 3}},
      {0, {"B", "C"}, "從A－＞B－＞A－＞C", "從A－＞B－＞C", {0, 1, 2, 3}},
      {2, {"C"}, "從A－＞C", "從A－＞C", {2, 3}},
  };
  for (const Case& c : cases) {
    FormModel f = Loaded(table);
    if (c.record) {
      f.PickStartRecord(*c.record);
    } else {
      f.start_text = "A";
      f.ComboBox1Click();
    }
    EXPECT_EQ(f.start_text, "A");
    EXPECT_EQ(f.destination_items, c.destinations);
    EXPECT_EQ(f.destination_text, "");
    for (const Requirement requirement : kAll) {
      f.destination_text = "C";
      f.ComboBox2Click();
      f.requirement = requirement;
      f.Button1Click();
      EXPECT_EQ(f.route_text, requirement == Requirement::TracedRoute ? c.traced_route : c.route);
      EXPECT_EQ(f.route_path().records, c.records);
    }
  }
  // A record that is not there changes nothing.
  FormModel f = Loaded(table);
  f.PickStartRecord(4);
  EXPECT_TRUE(f.destination_items.empty());
  EXPECT_FALSE(f.start_record());
}

}  // namespace
