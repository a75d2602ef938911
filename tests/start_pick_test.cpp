#include "routes/start_pick.h"

#include <gtest/gtest.h>

#include "road_fixture.h"

namespace {

using Names = std::vector<std::string>;

TEST(StartPick, ListsTheMainWalkThenOneLevelOfBranches) {
  // S forks to A (kept) and B (set aside); A leads to the dead end C; B forks to D and E.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 3, 3, 5},
                            {2, "A", 4, -2, 2},
                            {3, "B", 5, -2, 4, 6, 1},
                            {4, "C"},
                            {5, "D"},
                            {6, "E"}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), (Names{"A", "C", "B", "D"}));
  EXPECT_EQ(NameOf(s, s.start_road), "S");
  EXPECT_EQ(s.start_origin, s.network().road_root);
  // Picking the same road again gives the same list, not a doubled one.
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), (Names{"A", "C", "B", "D"}));
}

TEST(StartPick, ADeadEndStartListsItself) {
  LoadedState s = NetworkOf({{1, "R", 2, -1, 1}, {2, "S"}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), Names{"S"});
  EXPECT_EQ(NameOf(s, s.start_road), "S");
}

TEST(StartPick, ALinkToASlotPastTheRecordsLeadsNowhere) {
  // The node table has one slot per record after the first: a "temp" past it, even a small
  // one, names no node, so no blank road can enter a list.
  struct Case {
    const char* what;
    std::vector<Road> roads;
    std::string start;
    Names names;
  };
  const Case cases[] = {
      {"one record linking to itself",
       {{101, "乙路", 0, 0, 0, 101, 1, 0.0, 1.0}},
       "乙路",
       {"乙路"}},
      {"a record whose temp lies past the table",
       {{1, "S", 2, 0, 1, 0, 0, 1.0, 0.0},
        {2, "A", 3, 0, 1, 0, 0, 1.0, 0.0},
        {3, "B", 1, 5, 1, 0, 0, 1.0, 0.0}},
       "S",
       {"A"}},
  };
  for (const Case& c : cases) {
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, TableOf(c.roads)).error) << c.what;
    EXPECT_EQ(PickStartRoad(s.network(), s, c.start), c.names) << c.what;
  }
}

TEST(StartPick, TheStartNodeIsACopyOfTheFoundNode) {
  LoadedState s =
      NetworkOf({{1, "R", 2, -1, 1, 3, 1, 0.5, 0.25}, {2, "A"}, {3, "S", 4, -2, 7}, {4, "X"}});
  // R's walk ends on A and sets S aside; the retry from S finds it at once.
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), Names{"X"});
  const DList* found = NodeNamed(s, "S");
  EXPECT_EQ(s.start_origin, found);
  EXPECT_NE(s.start_road, found);
  EXPECT_EQ(s.start_road->number, 3);
  EXPECT_EQ(s.start_road->road_numeral, 7);
  EXPECT_EQ(RoadOf(s, s.start_road), NodeNamed(s, "X"));
}

TEST(StartPick, ARetryThatReachesTheStartEndsTheRetries) {
  // R -> A (dead end) | B;  B -> G | H;  G -> S | K.
  LoadedState s = NetworkOf({{1, "R", 2, -1, 1, 3, 1},
                            {2, "A"},
                            {3, "B", 4, -2, 1, 5, 1},
                            {4, "G", 6, -2, 1, 7, 1},
                            {5, "H"},
                            {6, "S"},
                            {7, "K"}});
  PickStartRoad(s.network(), s, "S");
  EXPECT_EQ(s.start_origin, NodeNamed(s, "S"));
}

TEST(StartPick, ARoadNoWalkFindsIsStillThePickedRoad) {
  // The search ends on C and publishes B, D; the retry from B ends on E and leaves one
  // entry, so the retries stop before D, behind which S lies.
  LoadedState s = NetworkOf({{1, "R", 2, -1, 1, 3, 1},
                            {2, "A", 4, -2, 1, 5, 1},
                            {3, "B", 6, -2, 1, 7, 1},
                            {4, "C"},
                            {5, "D", 8, -2, 1},
                            {6, "E"},
                            {7, "F"},
                            {8, "S", 9, -2, 1},
                            {9, "T"}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), Names{"T"});
  EXPECT_EQ(s.start_origin, NodeNamed(s, "S"));
  // An unlinked record is found the same way.
  LoadedState t = NetworkOf({{1, "R"}, {2, "Lone", 3, -2, 2}, {3, "Next"}});
  EXPECT_EQ(PickStartRoad(t.network(), t, "Lone"), Names{"Next"});
}

TEST(StartPick, OfTwoEquallyNamedRoadsTheWalkTakesTheOneItReaches) {
  // The second "S" in table order is the one on R's walk.
  LoadedState s = NetworkOf({{1, "R", 3, -1, 1}, {2, "S", 4, -2, 1}, {3, "S"}, {4, "X"}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), Names{"S"});
  EXPECT_EQ(s.start_origin, s.network().road_nodes[1]);
}

TEST(StartPick, NamesAreListedOnceAndTheStartNameOnlyAtADeadEnd) {
  // The main walk passes A and ends on a dead end bearing the start name, which is listed.
  // The fork S' bearing the start name is not listed, yet its branch is walked; D, reached
  // twice, stands once.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 1, 3, 1},
                            {2, "A", 4, -2, 1},
                            {3, "S", 5, -2, 1, 6, 1},
                            {4, "S"},
                            {5, "D"},
                            {6, "E", 5, -2, 1}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), (Names{"A", "S", "D"}));
}

TEST(StartPick, EmptyNamesFillTheFreeSlot) {
  struct Case {
    const char* label;
    std::initializer_list<Road> roads;
    Names expected;
  };
  const Case cases[] = {
      // Added while the list holds only its empty head: nothing changes.
      {"empty first", {{1, "S", 2, -1, 1}, {2, "", 3, -2, 1}, {3, "X"}}, {"X"}},
      // Added after names: it becomes the last entry, which the next new name takes.
      {"empty between",
       {{1, "S", 2, -1, 1}, {2, "A", 3, -2, 1}, {3, "", 4, -2, 1}, {4, "X"}},
       {"A", "X"}},
      // With no new name after it, the list ends in an empty item.
      {"empty last", {{1, "S", 2, -1, 1}, {2, "A", 3, -2, 1}, {3, ""}}, {"A", ""}},
      // No name at all: the head alone, empty.
      {"nothing but empty", {{1, "S", 2, -1, 1}, {2, ""}}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedState s = NetworkOf(c.roads);
    EXPECT_EQ(PickStartRoad(s.network(), s, "S"), c.expected);
  }
}

TEST(StartPick, CyclesAndSelfLinksEndTheWalks) {
  // A -> B -> A and B -> B: the walk ends at B, whose links all lead back.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 1}, {2, "A", 3, -2, 1}, {3, "B", 2, -2, 1, 3, 1}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), (Names{"A", "B"}));
  // A link back to the start road's own node counts as entered too.
  LoadedState t = NetworkOf({{1, "R", 2, -1, 1}, {2, "S", 3, -2, 1}, {3, "A", 2, -2, 1}});
  EXPECT_EQ(PickStartRoad(t.network(), t, "S"), Names{"A"});
}

TEST(StartPick, ALinkIntoNothingIsAbsent) {
  // S has a length on a link to no record: S is a dead end.
  LoadedState s = NetworkOf({{1, "S", 99, -1, 4, 0, 3}});
  EXPECT_EQ(PickStartRoad(s.network(), s, "S"), Names{"S"});
}

TEST(StartPick, EveryForkIsRememberedHoweverMany) {
  // A chain of eleven forks, each setting aside its own dead end.
  RoadRows t;
  const int forks = 11;
  auto add = [&](int number, std::string name, int road, int an_road) {
    RoadRow row;
    row.number = Cell::Int(number);
    row.roadname = Cell::Text(std::move(name));
    row.road = Cell::Int(road);
    row.temp = Cell::Int(static_cast<int>(t.rows.size()) - 1);
    row.road_numeral = Cell::Int(road > 0 ? 1 : 0);
    row.an_road = Cell::Int(an_road);
    row.an_road_numeral = Cell::Int(an_road > 0 ? 1 : 0);
    row.road_speed = row.an_road_speed = Cell::Real(0);
    t.rows.push_back(row);
  };
  for (int i = 1; i <= forks; ++i) add(i, "F" + std::to_string(i), i + 1, 100 + i);
  add(forks + 1, "End", 0, 0);
  for (int i = 1; i <= forks; ++i) add(100 + i, "D" + std::to_string(i), 0, 0);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  const Names names = PickStartRoad(s.network(), s, "F1");
  ASSERT_EQ(names.size(), static_cast<std::size_t>(forks - 1 + 1 + forks));
  EXPECT_EQ(names[forks], "D1");
  EXPECT_EQ(names.back(), "D11");
  // The search walk's eleventh fork is remembered as well: the last branch is found.
  EXPECT_EQ(NameOf(s, FindStartRoad(s.network(), s, s.network().road_root, "nowhere")), "End");
  EXPECT_EQ(s.branch_count, static_cast<std::size_t>(forks));
}

}  // namespace
