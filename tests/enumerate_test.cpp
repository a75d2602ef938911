/*
 * Checks path enumeration over small networks: which paths are listed, in what order, at what
 * cost, and which of them arrive at the destination. Most tests go through one helper that picks
 * the start road, clears the path entries, runs the enumeration by distance or by time, and
 * gathers the state's parallel lists into values that compare as a whole. The start must be picked
 * before the enumeration, because the descent begins at the state's `start_road`. The test of the
 * path limit makes these calls itself, so that it can catch the error and then inspect the state
 * left behind.
 */
#include "routes/enumerate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "road_fixture.h"
#include "routes/start_pick.h"

namespace {

struct Entry {
  std::string text;
  double cost;
  bool arrived;
  // Costs compare exactly, so the expected totals must be sums that doubles hold exactly, such as
  // 1.75 or 2.5.
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.text << ", " << e.cost << ", " << e.arrived << "}";
}

enum class By { Distance, Time };

std::vector<Entry> Enumerate(LoadedState& s, const std::string& start, const std::string& dest,
                             By by) {
  PickStartRoad(s.network(), s, start);
  // Without this reset, a second enumeration on the same state would add its entries to those of
  // the first.
  StartPathEntries(s);
  if (by == By::Distance)
    EnumeratePathsByDistance(s.network(), s, s.start_road, dest, 0);
  else
    EnumeratePathsByTime(s.network(), s, s.start_road, dest, 0);
  // The three lists are read by one index below, so they must be equally long.
  EXPECT_EQ(s.path_texts.size(), s.path_costs.size());
  EXPECT_EQ(s.path_texts.size(), s.path_arrived.size());
  std::vector<Entry> out;
  for (std::size_t i = 0; i < s.path_texts.size(); ++i)
    out.push_back({s.path_texts[i], s.path_costs[i], s.path_arrived[i]});
  return out;
}

LoadedState WorkedExample() {
  LoadedState s;
  LoadNetwork(s, WorkedExampleTable());
  return s;
}

TEST(Enumerate, TheWorkedExampleGivesItsThreeEntriesInOrder) {
  LoadedState s = WorkedExample();
  EXPECT_EQ(
      Enumerate(s, "S", "D", By::Distance),
      (std::vector<Entry>{
          {"S－＞A－＞D", 6, true}, {"S－＞B－＞D", 5, true}, {"S－＞B－＞A－＞D", 4, true}}));
  EXPECT_EQ(Enumerate(s, "S", "D", By::Time),
            (std::vector<Entry>{{"S－＞A－＞D", 1.75, true},
                                {"S－＞B－＞D", 2.75, true},
                                {"S－＞B－＞A－＞D", 2.5, true}}));
}

TEST(Enumerate, EveryPathIsValidLinkByLinkAndCostsTheSumOfItsWeights) {
  LoadedState s = WorkedExample();
  for (By by : {By::Distance, By::Time}) {
    for (const Entry& e : Enumerate(s, "S", "D", by)) {
      // Walk the text's names through the network, summing the link weights taken.
      std::vector<std::string> names;
      std::size_t from = 0, at;
      const std::string sep = kPathSeparator;
      // Splits at each separator; the last name has none after it and is added after the loop.
      // "S－＞A－＞D" yields S and A here, then D.
      while ((at = e.text.find(sep, from)) != std::string::npos) {
        names.push_back(e.text.substr(from, at - from));
        from = at + sep.size();
      }
      names.push_back(e.text.substr(from));
      double sum = 0;
      for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const DList* n = NodeNamed(s, names[i]);
        const DList* next = NodeNamed(s, names[i + 1]);
        ASSERT_TRUE(RoadOf(s, n) == next || AnRoadOf(s, n) == next) << e.text;
        // Where both links lead to the same node, the `road` link's weight is the one counted.
        const bool road = RoadOf(s, n) == next;
        sum += by == By::Distance ? (road ? n->road_numeral : n->an_road_numeral)
                                  : (road ? n->road_speed : n->an_road_speed);
      }
      EXPECT_DOUBLE_EQ(sum, e.cost) << e.text;
    }
  }
}

TEST(Enumerate, TheWeightTableDecidesWhichLinksAreFollowed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    Road start;
    By by;
    std::vector<Entry> expected;
  };
  // A link counts by the weight of the kind enumerated, and its target must exist. Where the start
  // has no link to follow, the one entry is the start itself, at cost 0 and not arrived.
  const Case cases[] = {
      {"length 0 with time 2.5: time only",
       {1, "S", 2, -1, 0, 0, 0, 2.5},
       By::Distance,
       {{"S", 0, false}}},
      {"length 0 with time 2.5: followed by time",
       {1, "S", 2, -1, 0, 0, 0, 2.5},
       By::Time,
       {{"S－＞D", 2.5, true}}},
      {"negative length lowers the total",
       {1, "S", 2, -1, -3},
       By::Distance,
       {{"S－＞D", -3, true}}},
      {"negative time lowers the total",
       {1, "S", 2, -1, 0, 0, 0, -1.5},
       By::Time,
       {{"S－＞D", -1.5, true}}},
      {"NaN time is not followed", {1, "S", 2, -1, 1, 0, 0, nan}, By::Time, {{"S", 0, false}}},
      {"-0.0 time is not followed", {1, "S", 2, -1, 1, 0, 0, -0.0}, By::Time, {{"S", 0, false}}},
      {"an_road only: the first entry ends at the fork",
       {1, "S", 0, -1, 0, 2, 4},
       By::Distance,
       {{"S", 0, false}, {"S－＞D", 4, true}}},
      {"a dangling link is not followed",
       {1, "S", 9, -1, 3, 0, 0, 1.0},
       By::Distance,
       {{"S", 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedState s = NetworkOf({c.start, {2, "D"}});
    EXPECT_EQ(Enumerate(s, "S", "D", c.by), c.expected);
  }
}

TEST(Enumerate, DescentStopsOnlyOnTheWholeDestinationName) {
  LoadedState s = WorkedExample();
  // The start bears the destination's name: one entry, no link followed.
  EXPECT_EQ(Enumerate(s, "S", "S", By::Distance), (std::vector<Entry>{{"S", 0, true}}));
  // A name that no road bears never stops the descent; "D" inside "DD" is no arrival.
  const auto entries = Enumerate(s, "S", "nowhere", By::Distance);
  // The same three paths as towards D, each now ending because D has no link to follow.
  EXPECT_EQ(entries.size(), 3u);
  for (const Entry& e : entries) EXPECT_FALSE(e.arrived);
}

TEST(Enumerate, AnEmptyStartNameGetsNoSeparatorBeforeTheNextName) {
  LoadedState s = NetworkOf({{1, "", 2, -1, 4}, {2, "D"}});
  EXPECT_EQ(Enumerate(s, "", "D", By::Distance), (std::vector<Entry>{{"D", 4, true}}));
}

TEST(Enumerate, CyclesAndSelfLinksDoNotQualify) {
  // S -> A -> B -> A, B -> B: every path ends when its links all lead back onto it.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 1}, {2, "A", 3, -2, 1}, {3, "B", 2, -2, 1, 3, 1}});
  // At B one link leads back to A and the other to B itself, so the only entry ends there at 1 + 1
  // = 2.
  EXPECT_EQ(Enumerate(s, "S", "X", By::Distance), (std::vector<Entry>{{"S－＞A－＞B", 2, false}}));
  // A link back to the start road's own node: the start node counts as that node.
  LoadedState t = NetworkOf({{1, "R", 2, -1, 1}, {2, "S", 3, -2, 1}, {3, "A", 2, -2, 1}});
  EXPECT_EQ(Enumerate(t, "S", "X", By::Distance), (std::vector<Entry>{{"S－＞A", 1, false}}));
}

TEST(Enumerate, TooManyPathsStopWithAnError) {
  // Twenty forks in a row, each with two parallel links to the next: 2^20 paths.
  const RoadTable t = ChainTable(21, true);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  PickStartRoad(s.network(), s, "R1");
  StartPathEntries(s);
  try {
    EnumeratePathsByDistance(s.network(), s, s.start_road, "R21", 0);
    FAIL() << "no limit";
  } catch (const PathLimitError& e) {
    EXPECT_STREQ(e.what(), "路徑數量過多，無法列舉（上限 262144 條）");
  }
  // The entries listed before the error stay in the state, exactly as many as the limit allows.
  EXPECT_EQ(s.path_texts.size(), kMaxPathEntries);
}

}  // namespace
