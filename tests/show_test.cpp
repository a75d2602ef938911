/*
 * Drives Show on small loaded networks and compares the route, distance and time texts, the
 * message and the error it returns, then checks FloatToStr and IntToStr alone. A LoadedState
 * carries the data between steps: LoadNetwork fills it, PickStartRoad sets the start road in it,
 * and Show reads that start together with the request's texts, requirement and decimal mark. The
 * start must therefore be picked before Show can give a route. Show also uses the state's path
 * lists while it works, so some tests check that they are empty afterwards.
 */
#include "form/show_boxes.h"

#include <gtest/gtest.h>

#include "road_fixture.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "codec/number_text.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

namespace {

LoadedState WorkedExample() {
  LoadedState s;
  LoadNetwork(s, WorkedExampleTable());
  return s;
}

// Picks nothing itself: the caller must already have picked the road named by `start`, or Show
// answers with the NotChosen message.
ShowResult ShowFor(LoadedState& s, const std::string& dest, Requirement r,
                   const std::string& start = "S") {
  return Show(s.network(), s, {start, dest, r, "."});
}

TEST(Show, TheChoicesMustBeMade) {
  LoadedState s = WorkedExample();
  const ShowResult refused{{}, {}, {}, Message{MessageId::NotChosen, {}, {}}, {}, {}, {}};
  struct Case {
    const char* label;
    const char* start_text;
    const char* dest_text;
    bool pick_first;
  };
  // A start counts only if it was picked and the text still names it. In the last case S is picked
  // but the box says A, so Show refuses although both names exist in the network.
  const Case cases[] = {
      {"start placeholder", kStartPlaceholder, "D", false},
      {"nothing picked, start typed", "S", "D", false},
      {"destination empty", "S", "", true},
      {"start typed over after the pick", "A", "D", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.pick_first) PickStartRoad(s.network(), s, "S");
    for (Requirement r :
         {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
      const ShowResult got = Show(s.network(), s, {c.start_text, c.dest_text, r, "."});
      EXPECT_EQ(got.message, refused.message);
      // Unset, not empty: a refusal gives no text for any box, while a search that finds no route
      // returns empty texts.
      EXPECT_FALSE(got.route || got.distance || got.time || got.error);
    }
  }
}

TEST(Show, BestLengthShowsTheLeastTotalAndEmptiesTheTimeBox) {
  LoadedState s = WorkedExample();
  PickStartRoad(s.network(), s, "S");
  // The second round would show entries left over from the first, since both use the same state.
  for (int twice = 0; twice < 2; ++twice) {
    // The three paths total 6 (S A D: 5 + 1), 5 (S B D: 2 + 3) and 4 (S B A D: 2 + 1 + 1), so the
    // path with the most links wins.
    const ShowResult got = ShowFor(s, "D", Requirement::BestLength);
    EXPECT_EQ(got.route, "從S－＞B－＞A－＞D");
    EXPECT_EQ(got.distance, "4");
    EXPECT_EQ(got.time, "");
    EXPECT_FALSE(got.message);
    EXPECT_TRUE(s.path_texts.empty() && s.path_costs.empty());
  }
}

TEST(Show, BestTimeShowsTheLeastTotalAndEmptiesTheDistanceBox) {
  LoadedState s = WorkedExample();
  PickStartRoad(s.network(), s, "S");
  const ShowResult got = Show(s.network(), s, {"S", "D", Requirement::BestTime, ","});
  EXPECT_EQ(got.route, "從S－＞A－＞D");
  EXPECT_EQ(got.time, "1,75");
  EXPECT_EQ(got.distance, "");
}

TEST(Show, ThePickComparesExactTotals) {
  struct Case {
    const char* label;
    double first, second;
    const char* route;
    const char* time;
  };
  // S forks to A (first) and B (second), both leading on to D with no weight.
  const Case cases[] = {
      {"10.7 then 10.2: the less wins", 10.7, 10.2, "從S－＞B－＞D", "10.2"},
      {"10.5 then 9.9", 10.5, 9.9, "從S－＞B－＞D", "9.9"},
      {"a tie goes to the lower index", 3.0, 3.0, "從S－＞A－＞D", "3"},
      {"no ceiling at 9999", 12000.0, 12500.0, "從S－＞A－＞D", "12000"},
      {"an infinite total never wins", 1.0 / 0.0, 7.0, "從S－＞B－＞D", "7"},
  };
  // The values catch a pick that compares whole numbers: 10.7 and 10.2 both truncate to 10, and
  // 10.5 (half to even) and 9.9 both round to 10, which would make a tie and give A. The 1e-300 on
  // the last links is above zero but vanishes in a double sum, so each total is exactly `first` or
  // `second`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The an_road side is entry 1, so `second` goes on the road link's counterpart.
    LoadedState s = NetworkOf({{1, "S", 2, -1, 1, 3, 1, c.first, c.second},
                              {2, "A", 4, -2, 1, 0, 0, 1e-300},
                              {3, "B", 4, -2, 1, 0, 0, 1e-300},
                              {4, "D"}});
    PickStartRoad(s.network(), s, "S");
    const ShowResult got = ShowFor(s, "D", Requirement::BestTime);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.time, c.time);
  }
}

TEST(Show, APathThatOnlyPassesALongerNameDoesNotQualify) {
  // The road "DD" contains "D" but the path through it ends elsewhere; the real D is
  // further and is shown.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 1, 3, 5}, {2, "DD"}, {3, "D"}});
  // Matching by substring would accept DD at a total of 1 and beat the real D at 5.
  PickStartRoad(s.network(), s, "S");
  const ShowResult got = ShowFor(s, "D", Requirement::BestLength);
  EXPECT_EQ(got.route, "從S－＞D");
  EXPECT_EQ(got.distance, "5");
}

TEST(Show, NoRouteIsSaidAndShownAsNothing) {
  // From S nothing reaches D: the first entry ends at A.
  LoadedState s = NetworkOf({{1, "S", 2, -1, 1}, {2, "A"}, {3, "D"}});
  PickStartRoad(s.network(), s, "S");
  for (Requirement r : {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
    const ShowResult got = ShowFor(s, "D", r);
    EXPECT_EQ(got.message, (Message{MessageId::NoRoute, {}, {}}));
    EXPECT_EQ(got.route, "");
    EXPECT_EQ(got.distance, "");
    EXPECT_EQ(got.time, "");
  }
}

TEST(Show, TracedRouteShowsTheKeptRouteAndItsLength) {
  LoadedState s = NetworkOf({{1, "S", 2, -1, 5, 3, 3}, {2, "A", 4, -2, 2}, {3, "B"}, {4, "D"}});
  PickStartRoad(s.network(), s, "S");
  PickDestination(s.network(), s, "D");
  // The walk takes the shorter fork first, B at 3 against A at 5, and meets a dead end; the route
  // then comes from A, which was set aside, with 5 + 2 = 7.
  const ShowResult got = ShowFor(s, "D", Requirement::TracedRoute);
  EXPECT_EQ(got.route, "從S－＞A－＞D");
  EXPECT_EQ(got.distance, "7");
  EXPECT_EQ(got.time, "");
  // A route of one entry: the name alone, no separator.
  const ShowResult self = ShowFor(s, "S", Requirement::TracedRoute);
  EXPECT_EQ(self.route, "從S");
  EXPECT_EQ(self.distance, "0");
}

TEST(Show, TracedRouteAnswersTheDestinationOnScreen) {
  LoadedState s = NetworkOf({{1, "S", 2, -1, 5, 3, 3}, {2, "A", 4, -2, 2}, {3, "B"}, {4, "D"}});
  // Right after a start pick the list holds destination names, not a route: Show traces.
  PickStartRoad(s.network(), s, "S");
  EXPECT_EQ(ShowFor(s, "D", Requirement::TracedRoute).route, "從S－＞A－＞D");
  // A typed destination other than the one picked is traced too.
  PickDestination(s.network(), s, "B");
  const ShowResult got = ShowFor(s, "D", Requirement::TracedRoute);
  EXPECT_EQ(got.route, "從S－＞A－＞D");
  // 5 + 2 for the D asked for, not the 3 that leads to the picked B.
  EXPECT_EQ(got.distance, "7");
}

TEST(Show, ManyEqualPathsShowTheFirstListed) {
  // 2^20 paths of equal length and time from R1 to R21: the first listed takes every
  // `road` link.
  const RoadTable t = ChainTable(21, true);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  PickStartRoad(s.network(), s, "R1");
  std::string route = "從R1";
  for (int i = 2; i <= 21; ++i) route += "－＞R" + std::to_string(i);
  // Listing all 1,048,576 paths would break the limit of 262144 entries, so this passes only if
  // the answer is found without listing them.
  const ShowResult by_length = Show(s.network(), s, {"R1", "R21", Requirement::BestLength, "."});
  EXPECT_EQ(by_length.route, route);
  EXPECT_EQ(by_length.distance, "20");
  const ShowResult by_time = Show(s.network(), s, {"R1", "R21", Requirement::BestTime, "."});
  EXPECT_EQ(by_time.route, route);
  EXPECT_EQ(by_time.time, "20");
}

TEST(Show, AnEnumerationPastTheLimitIsAnErrorAndResetsTheEntries) {
  // A negative length leaves listing every path as the only exact way.
  RoadRows t = ChainTable(21, true);
  // One negative cell is enough to force the listing for the whole network, and its 2^20 paths
  // then exceed the limit.
  t.rows[0].an_road_numeral = Cell::Int(-1);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  PickStartRoad(s.network(), s, "R1");
  const ShowResult got = Show(s.network(), s, {"R1", "R21", Requirement::BestLength, "."});
  ASSERT_TRUE(got.error);
  EXPECT_EQ(ChineseText(*got.error), "路徑數量過多，無法列舉（上限 262144 條）");
  // The time box is still emptied, as for any best length request, while the route stays unset.
  EXPECT_EQ(got.time, "");
  EXPECT_FALSE(got.route);
  // Entries made before the limit was hit must not reach the next Show.
  EXPECT_TRUE(s.path_texts.empty() && s.path_costs.empty() && s.path_arrived.empty());
}

TEST(NumberText, FormatsAsTheWindowShowsNumbers) {
  struct Case {
    double value;
    const char* decimal_point;
    const char* text;
  };
  // Values keep 15 significant digits, so 0.1 + 0.2 loses its trailing error and shows 0.3.
  // Fifteen integer digits still print plainly, while 1e15 needs sixteen and switches to an
  // exponent. The decimal mark also applies to the part before the E.
  const Case cases[] = {
      {4.0, ".", "4"},
      {-0.0, ".", "0"},
      {1.75, ",", "1,75"},
      {0.1 + 0.2, ".", "0.3"},
      {0.0001, ".", "0.0001"},
      {999999999999999.0, ".", "999999999999999"},
      // The exponent has no plus sign and no leading zeros.
      {123456789012345678.0, ".", "1.23456789012346E17"},
      {1e-9, ".", "1E-9"},
      {1.00000008274037e-9, ".", "1.00000008274037E-9"},
      {1e20, ".", "1E20"},
      {-2.5e-7, ",", "-2,5E-7"},
      {1e15, ".", "1E15"},
      {1e-300, ".", "1E-300"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, c.decimal_point), c.text) << c.text;
  EXPECT_EQ(IntToStr(-7), "-7");
}

}  // namespace
