/*
 * Checks the walk that traces a route from a start road to a destination, and the query state that
 * walk leaves behind. The tests build small networks by hand, pick a start, then a destination,
 * and read names, distance and branch table back from the same state object. At a fork the walk
 * takes the shorter link and sets the other road aside; a walk that ends short of the destination
 * is retried from a road set aside. The last test copies such a state and assigns it back.
 */
#include "routes/trace.h"

#include <gtest/gtest.h>

#include "road_fixture.h"
#include "routes/start_pick.h"

namespace {

using Names = std::vector<std::string>;

struct Trace {
  Names route;
  int64_t distance;
  // False does not mean an empty route: route and distance then hold what the last walk covered,
  // as S, A, B and 2 in the cycle case.
  bool reached;
};

// The start must be picked first, since the destination pick walks from it. The results are read
// out of `s`, which stays changed, so a caller can go on to inspect its branch table.
Trace TraceFrom(LoadedState& s, const std::string& start, const std::string& destination) {
  PickStartRoad(s.network(), s, start);
  PickDestination(s.network(), s, destination);
  return {NameListNames(s), s.route_distance, s.route_reached};
}

TEST(Trace, TheTableOfCases) {
  struct Case {
    const char* label;
    // Only refers to the array its braces create, which lives as long as `cases`; a Case copied
    // out of there must not outlive it.
    std::initializer_list<Road> roads;
    const char* destination;
    // Can be shorter than the walk: in S, X, Y, X, D the second X is not listed, yet its link
    // still counts, giving 4. A name equal to the one just before it is listed again.
    Names route;
    int64_t distance;
    bool reached;
  };
  // In the retry row S takes B (3) over A (5); B leads nowhere, so the walk resumes at A from 5
  // and adds 2, giving 7, with B cut from the names.
  const Case cases[] = {
      {"destination is the start",
       {{1, "S", 2, -1, 5, 3, 3}, {2, "A"}, {3, "B"}},
       "S",
       {"S"},
       0,
       true},
      {"reached by the first walk, shorter link taken",
       {{1, "S", 2, -1, 5, 3, 3}, {2, "A"}, {3, "B", 4, -2, 2}, {4, "D"}},
       "D",
       {"S", "B", "D"},
       5,
       true},
      {"reached only after a retry",
       {{1, "S", 2, -1, 5, 3, 3}, {2, "A", 4, -2, 2}, {3, "B"}, {4, "D"}},
       "D",
       {"S", "A", "D"},
       7,
       true},
      {"never reached", {{1, "S", 2, -1, 5, 3, 3}, {2, "A"}, {3, "B"}}, "D", {"S", "A"}, 5, false},
      {"equal lengths take the road link",
       {{1, "S", 2, -1, 2, 3, 2}, {2, "A"}, {3, "B"}},
       "A",
       {"S", "A"},
       2,
       true},
      {"an_road only", {{1, "S", 0, -1, 0, 2, 4}, {2, "A"}}, "A", {"S", "A"}, 4, true},
      {"zero length is not followed", {{1, "S", 2, -1, 0}, {2, "A"}}, "A", {"S"}, 0, false},
      {"dangling link is absent", {{1, "S", 9, -1, 3}}, "A", {"S"}, 0, false},
      {"negative lengths count",
       {{1, "S", 2, -1, -4, 3, 1}, {2, "A"}, {3, "B"}},
       "A",
       {"S", "A"},
       -4,
       true},
      {"same name twice in a row",
       {{1, "S", 2, -1, 1}, {2, "X", 3, -2, 1}, {3, "X", 4, -2, 1}, {4, "D"}},
       "D",
       {"S", "X", "X", "D"},
       3,
       true},
      {"an earlier name is not added again",
       {{1, "S", 2, -1, 1}, {2, "X", 3, -2, 1}, {3, "Y", 4, -2, 1}, {4, "X", 5, -2, 1}, {5, "D"}},
       "D",
       {"S", "X", "Y", "D"},
       4,
       true},
      {"a cycle ends the walk",
       {{1, "S", 2, -1, 1}, {2, "A", 3, -2, 1}, {3, "B", 2, -2, 1, 3, 1}},
       "D",
       {"S", "A", "B"},
       2,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh state for each row, so that no branch or name of one case reaches the next.
    LoadedState s = NetworkOf(c.roads);
    const Trace t = TraceFrom(s, "S", c.destination);
    EXPECT_EQ(t.route, c.route);
    EXPECT_EQ(t.distance, c.distance);
    EXPECT_EQ(t.reached, c.reached);
  }
}

TEST(Trace, AlternativesOfAWalkThatArrivesStayUnwalked) {
  LoadedState s = NetworkOf({{1, "S", 2, -1, 5, 3, 3}, {2, "A"}, {3, "B"}});
  TraceFrom(s, "S", "B");
  // Fatal on failure, because entry 0 is read below.
  ASSERT_EQ(s.branch_count, 1u);
  EXPECT_EQ(s.branch_roads[0], NodeNamed(s, "A"));
  EXPECT_EQ(s.branch_names[0]->roadname, "S");
  // A has its distance from being set aside at S, although no walk went through it.
  EXPECT_EQ(ReachedDistance(s.network(), s, NodeNamed(s, "A")), 5);
}

TEST(Trace, RetriesRunOverTheTableTheLatestWalkLeft) {
  // The first walk sets Y and W aside; the retry from Y sets nothing aside and ends, so W
  // is never walked.
  LoadedState s =
      NetworkOf({{1, "S", 2, -1, 1, 3, 2}, {2, "X", 4, -2, 1, 5, 5}, {3, "Y"}, {4, "Z"}, {5, "W"}});
  const Trace t = TraceFrom(s, "S", "W");
  EXPECT_EQ(t.route, (Names{"S", "Y"}));
  EXPECT_EQ(t.distance, 2);
  EXPECT_FALSE(t.reached);
  // The first walk left two entries, Y at 2 and W at 1 + 5 = 6; the retry emptied the table before
  // W's turn.
  EXPECT_EQ(s.branch_count, 0u);
}

TEST(Trace, ANodeSetAsideTwiceKeepsTheLaterDistance) {
  // T is set aside at S (10) and again at A (1 + 3); the retry of entry 0 cuts after S and
  // goes on from 4.
  LoadedState s =
      NetworkOf({{1, "S", 2, -1, 1, 3, 10}, {2, "A", 4, -2, 1, 3, 3}, {3, "T"}, {4, "B"}});
  const Trace t = TraceFrom(s, "S", "T");
  EXPECT_EQ(t.route, (Names{"S", "T"}));
  // The distance is kept with the node, not with the table entry, so the later 4 replaces the 10
  // for entry 0 as well.
  EXPECT_EQ(t.distance, 4);
  EXPECT_TRUE(t.reached);
}

TEST(Trace, PickingTheSameDestinationTwiceGivesTheSameRoute) {
  LoadedState s = NetworkOf({{1, "S", 2, -1, 5, 3, 3}, {2, "A", 4, -2, 2}, {3, "B"}, {4, "D"}});
  const Trace first = TraceFrom(s, "S", "D");
  // Only the destination is picked again: the walk must begin anew from the start, giving 7 again
  // rather than adding to the earlier total.
  PickDestination(s.network(), s, "D");
  EXPECT_EQ(NameListNames(s), first.route);
  EXPECT_EQ(s.route_distance, first.distance);
}

}  // namespace

// The query state is a value: a copy holds the same start node, branch table, name list and
// route, in objects of its own over the same network, and goes its own way after.
TEST(QueryStateValue, ACopyIsItsOwnAndTheNetworkIsShared) {
  LoadedState s = NetworkOf({{1, "S", 2, -1, 5, 3, 3}, {2, "A", 4, -2, 2}, {3, "B"}, {4, "D"}});
  PickStartRoad(s.network(), s, "S");
  PickDestination(s.network(), s, "D");
  const QueryState copy = s;
  // `start_road` points into its own object, so copying the pointer as it stands would leave it
  // aimed at the node inside `s`.
  EXPECT_EQ(copy.start_road, &copy.start_node);
  EXPECT_EQ(copy.start_origin, s.start_origin);
  EXPECT_EQ(NameListNames(copy), NameListNames(s));
  EXPECT_NE(copy.roadname_list, s.roadname_list);
  ASSERT_EQ(copy.branch_names.size(), s.branch_names.size());
  for (std::size_t j = 0; j < s.branch_count; ++j) {
    EXPECT_NE(copy.branch_names[j], s.branch_names[j]);
    EXPECT_EQ(copy.branch_names[j]->roadname, s.branch_names[j]->roadname);
  }
  EXPECT_EQ(copy.route_distance, s.route_distance);
  EXPECT_EQ(copy.traced_path, s.traced_path);

  // A new pick on the original leaves the copy as it was; assigning it back restores it.
  const std::vector<std::string> route = NameListNames(s);
  PickStartRoad(s.network(), s, "A");
  EXPECT_EQ(NameListNames(copy), route);
  // The copy's node is named through `s`, which works because both use one network.
  EXPECT_EQ(NameOf(s, &copy.start_node), "S");
  s = copy;
  EXPECT_EQ(NameListNames(s), route);
  // Assignment has to aim the pointer at the node of `s` too, not at the copy's.
  EXPECT_EQ(s.start_road, &s.start_node);
  EXPECT_EQ(NameOf(s, &s.start_node), "S");
  // Picking again shows that the restored state can be walked from, not merely read.
  PickDestination(s.network(), s, "D");
  EXPECT_EQ(NameListNames(s), route);
}
