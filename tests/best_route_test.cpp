#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <random>

#include "road_fixture.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "routes/record_picks.h"
#include "routes/route_query.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"

namespace {

using Outcome = BestRoute::Outcome;

// The entry that listing every path and picking the best shows, for comparison.
BestRoute Enumerated(LoadedState& s, const std::string& destination, WeightKind kind) {
  StartPathEntries(s);
  if (kind == WeightKind::Length)
    EnumeratePathsByDistance(s.network(), s, s.start_road, destination, 0);
  else
    EnumeratePathsByTime(s.network(), s, s.start_road, destination, 0);
  const auto best = PickBestEntry(s);
  BestRoute out{best ? Outcome::Found : Outcome::NoRoute, {}, 0.0};
  if (best) {
    out.path = s.path_records[*best];
    EXPECT_EQ(RouteText(s.network(), out.path), s.path_texts[*best]);
    out.cost = s.path_costs[*best];
  }
  ClearPathEntries(s);
  return out;
}

TEST(BestRoute, AnswersAsTheEnumerationDoes) {
  struct Case {
    const char* what;
    std::vector<Road> roads;
    std::string start, destination;
    WeightKind kind;
    Outcome outcome;
    std::string text;
    double cost;
  };
  const Case cases[] = {
      // S -> A (5) | B (2);  A -> D (1);  B -> D (3) | A (1).
      {"least length over a fork",
       {{1, "S", 2, -1, 5, 3, 2}, {2, "A", 4, -2, 1}, {3, "B", 4, -2, 3, 2, 1}, {4, "D"}},
       "S",
       "D",
       WeightKind::Length,
       Outcome::Found,
       "S－＞B－＞A－＞D",
       4},
      {"equal lengths: the first path listed, `road` links all the way",
       {{1, "S", 2, -1, 1, 3, 1}, {2, "A", 4, -2, 1}, {3, "B", 4, -2, 1}, {4, "D"}},
       "S",
       "D",
       WeightKind::Length,
       Outcome::Found,
       "S－＞A－＞D",
       2},
      {"0.1 + 0.2 is more than 0.3 in doubles",
       {{1, "S", 2, -1, 1, 3, 1, 0.1, 0.3}, {2, "A", 4, -2, 1, 0, 0, 0.2}, {3, "D"}, {4, "D"}},
       "S",
       "D",
       WeightKind::Time,
       Outcome::Found,
       "S－＞D",
       0.3},
      {"the nearer of two roads bearing the name",
       {{1, "S", 2, -1, 1, 3, 1, 1.5, 0.5}, {2, "D"}, {3, "A", 4, -2, 1, 0, 0, 1.5}, {4, "D"}},
       "S",
       "D",
       WeightKind::Time,
       Outcome::Found,
       "S－＞D",
       1.5},
      {"a start bearing the name",
       {{1, "D", 2, -1, 1}, {2, "D"}},
       "D",
       "D",
       WeightKind::Length,
       Outcome::Found,
       "D",
       0},
      {"a link back into the start leads nowhere",
       {{1, "S", 2, -1, 1}, {2, "A", 1, -2, 1}},
       "S",
       "S",
       WeightKind::Length,
       Outcome::Found,
       "S",
       0},
      {"no path reaches the name",
       {{1, "S", 2, -1, 1}, {2, "A"}, {3, "D"}},
       "S",
       "D",
       WeightKind::Length,
       Outcome::NoRoute,
       "",
       0},
      {"a total past the doubles is no total",
       {{1, "S", 2, -1, 1, 0, 0, 1e308}, {2, "A", 3, -2, 1, 0, 0, 1e308}, {3, "D"}},
       "S",
       "D",
       WeightKind::Time,
       Outcome::NoRoute,
       "",
       0},
      {"a negative length is left to the enumeration",
       {{1, "S", 2, -1, 5, 3, -1}, {2, "D"}, {3, "D"}},
       "S",
       "D",
       WeightKind::Length,
       Outcome::NotExact,
       "",
       0},
      // S -> A (1) | C (20);  A -> D (10);  C -> D (-15): the least sum over D is 11, but
      // the path through C, past it, comes back down to 5.
      {"a negative length past the best total is left to the enumeration",
       {{1, "S", 2, -1, 1, 3, 20}, {2, "A", 4, -2, 10}, {3, "C", 4, -2, -15}, {4, "D"}},
       "S",
       "D",
       WeightKind::Length,
       Outcome::NotExact,
       "",
       0},
      {"a negative time past the best total is left to the enumeration",
       {{1, "S", 2, -1, 0, 3, 0, 1, 20}, {2, "D"}, {3, "C", 4, -2, 0, 0, 0, -30}, {4, "D"}},
       "S",
       "D",
       WeightKind::Time,
       Outcome::NotExact,
       "",
       0},
      {"an infinite time is left to the enumeration",
       {{1, "S", 2, -1, 1, 0, 0, INFINITY}, {2, "D"}},
       "S",
       "D",
       WeightKind::Time,
       Outcome::NotExact,
       "",
       0},
  };
  for (const Case& c : cases) {
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, TableOf(c.roads)).error) << c.what;
    PickStartRoad(s.network(), s, c.start);
    RouteSearch search;
    const BestRoute got = search.FindBest(s.network(), s, c.destination, c.kind);
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    EXPECT_EQ(RouteText(s.network(), got.path), c.text) << c.what;
    EXPECT_EQ(got.cost, c.cost) << c.what;
    if (got.outcome == Outcome::NotExact) continue;
    const BestRoute listed = Enumerated(s, c.destination, c.kind);
    EXPECT_EQ(listed.outcome, got.outcome) << c.what;
    EXPECT_EQ(listed.path, got.path) << c.what;
    EXPECT_EQ(listed.cost, got.cost) << c.what;
  }
}

TEST(BestRoute, EveryCornerOfASmallGridAsTheEnumerationAnswers) {
  // Unit lengths, and time weights whose sums round (0.1) or are exact (0.5): every
  // monotone path ties, in both kinds. From its second search on, the network is searched
  // as a batch searches it, and with landmarks.
  for (const bool landmarks : {false, true})
    for (const double time : {0.1, 0.5}) {
      RouteSearch search(landmarks ? 0.0 : kLandmarkWork);
      const RoadTable t = GridTable(5, 4, time);
      LoadedState s;
      ASSERT_FALSE(LoadNetwork(s, t).error);
      for (const std::string start : {"0,0", "1,1", "3,0"}) {
        PickStartRoad(s.network(), s, start);
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 5; ++x) {
            const std::string d = std::to_string(x) + "," + std::to_string(y);
            for (const WeightKind kind : {WeightKind::Length, WeightKind::Time}) {
              const BestRoute got = search.FindBest(s.network(), s, d, kind);
              const BestRoute listed = Enumerated(s, d, kind);
              EXPECT_EQ(got.outcome, listed.outcome) << start << " to " << d;
              EXPECT_EQ(got.path, listed.path) << start << " to " << d;
              EXPECT_EQ(got.cost, listed.cost) << start << " to " << d;
            }
          }
        }
      }
    }
}

TEST(BestRoute, AGridTooLargeToListAnswersTheFirstBestPath) {
  // 300 x 300 roads: far more paths than could be listed. The first best path listed goes
  // south first, as deep as it can, then east along the last row.
  const RoadTable t = GridTable(300, 300);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  PickStartRoad(s.network(), s, "0,0");
  std::string text = "0,0";
  for (int y = 1; y < 300; ++y) text += "－＞0," + std::to_string(y);
  for (int x = 1; x < 300; ++x) text += "－＞" + std::to_string(x) + ",299";
  RouteSearch search(0.0);  // landmarks from the second search of each kind on
  for (int round = 0; round < 2; ++round) {
    for (const WeightKind kind : {WeightKind::Length, WeightKind::Time}) {
      const BestRoute got = search.FindBest(s.network(), s, "299,299", kind);
      EXPECT_EQ(got.outcome, Outcome::Found);
      EXPECT_EQ(RouteText(s.network(), got.path), text);
      EXPECT_EQ(got.cost, 598);
    }
  }
}

// A search cancelled while it builds the landmarks leaves none half built: the searches after
// it build them again and answer as before.
TEST(BestRoute, ACancelledLandmarkBuildLeavesTheAnswersAlone) {
  const RoadTable t = GridTable(40, 40, 0.1);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  PickStartRoad(s.network(), s, "0,0");
  RouteSearch search(0.0);
  const BestRoute first = search.FindBest(s.network(), s, "39,39", WeightKind::Time);  // reads the nodes
  std::atomic<bool> cancel = true;
  s.cancel = &cancel;
  EXPECT_THROW(search.FindBest(s.network(), s, "39,39", WeightKind::Time), Cancelled);
  cancel = false;
  for (int round = 0; round < 2; ++round) {
    const BestRoute again = search.FindBest(s.network(), s, "39,39", WeightKind::Time);
    EXPECT_EQ(again.outcome, Outcome::Found);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(again.cost, first.cost);
  }
}

// Time weights in the subnormal range of a float, where a float's spacing is a fixed 2^-149
// and a margin relative to the weights keeps no bound below the true rest of the way: the
// searches of a batch answer alike before and after the landmarks are built.
TEST(BestRoute, SubnormalWeightsAnswerAlikeBeforeAndAfterTheLandmarks) {
  const std::vector<Road> roads = {
      {102, "R0", 103, 0, 1, 108, 1, 0x1p-149, 1.4e-45}, {103, "R0", 0, 0, 0, 116, 1, 0, 0x1p-149},
      {108, "R1", 0, 1, 0, 114, 1, 0, 0x1p-148},         {114, "R2", 0, 2},
      {116, "R3", 0, 3, 0, 117, 1, 0, 0x1p-150},         {117, "R2", 0, 4},
  };
  for (const double landmark_work : {kLandmarkWork, 0.0}) {
    RouteSearch search(landmark_work);
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, TableOf(roads)).error);
    PickStartRoad(s.network(), s, "R0");
    const BestRoute listed = Enumerated(s, "R2", WeightKind::Time);
    ASSERT_EQ(RouteText(s.network(), listed.path), "R0－＞R0－＞R3－＞R2");
    for (int line = 1; line <= 20; ++line) {
      const BestRoute got = search.FindBest(s.network(), s, "R2", WeightKind::Time);
      EXPECT_EQ(got.outcome, Outcome::Found) << line;
      EXPECT_EQ(got.path, listed.path) << line;
      EXPECT_EQ(std::bit_cast<uint64_t>(got.cost), std::bit_cast<uint64_t>(listed.cost)) << line;
    }
  }
}

// The indexes are those of the network searched: a search kept past a load of another
// network into the same state finds that network's own, and the packed links and landmarks
// of the first mislead no search of the second.
TEST(BestRoute, ASearchKeptPastALoadUsesTheNewNetworksIndexes) {
  RouteSearch search(0.0);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, GridTable(5, 4, 0.5)).error);
  PickStartRoad(s.network(), s, "0,0");
  for (int round = 0; round < 3; ++round)
    for (const WeightKind kind : {WeightKind::Length, WeightKind::Time})
      EXPECT_EQ(search.FindBest(s.network(), s, "4,3", kind).outcome, Outcome::Found);
  // The same names, other links and weights.
  ASSERT_FALSE(LoadNetwork(s, GridTable(4, 5, 0.1)).error);
  PickStartRoad(s.network(), s, "0,0");
  for (int round = 0; round < 3; ++round)
    for (const std::string d : {"3,4", "3,0", "0,4", "2,2"})
      for (const WeightKind kind : {WeightKind::Length, WeightKind::Time}) {
        const BestRoute got = search.FindBest(s.network(), s, d, kind);
        const BestRoute listed = Enumerated(s, d, kind);
        EXPECT_EQ(got.outcome, listed.outcome) << d;
        EXPECT_EQ(got.path, listed.path) << d;
        EXPECT_EQ(got.cost, listed.cost) << d;
      }
}

// Random networks of a few hundred roads with repeated names, one-way links, links that
// lead nowhere and weights that round: every search guided by landmarks answers as the same
// search unguided, which the comparisons with the enumeration vouch for.
TEST(BestRoute, LandmarksChangeNoAnswer) {
  std::mt19937 random(20261215);
  const auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const double times[] = {0.1, 0.2, 0.3, 0.5, 0.7, 1.5};
  for (int network = 0; network < 12; ++network) {
    const int n = pick(50, 400);
    std::vector<Road> roads;
    for (int i = 1; i <= n; ++i) {
      Road r{i, "R" + std::to_string(pick(0, n / 4))};
      r.temp = i == 1 ? -1 : -2;
      r.road = pick(0, 9) == 0 ? 0 : pick(1, n);
      r.an_road = pick(0, 2) == 0 ? 0 : pick(1, n);
      r.road_numeral = pick(1, 4);
      r.an_road_numeral = pick(1, 4);
      r.road_speed = times[pick(0, 5)];
      r.an_road_speed = times[pick(0, 5)];
      roads.push_back(r);
    }
    std::vector<std::pair<std::string, std::string>> queries;
    for (int query = 0; query < 40; ++query)
      queries.emplace_back(roads[pick(0, n - 1)].name, "R" + std::to_string(pick(0, n / 4)));
    // One network's searches follow each other, as in a batch: a search's tables are kept
    // for the network searched last.
    const auto answers = [&](double landmark_work) {
      RouteSearch search(landmark_work);
      LoadedState s;
      EXPECT_FALSE(LoadNetwork(s, TableOf(roads)).error);
      std::vector<BestRoute> found;
      for (const auto& [start, destination] : queries) {
        PickStartRoad(s.network(), s, start);
        for (const WeightKind kind : {WeightKind::Length, WeightKind::Time})
          found.push_back(search.FindBest(s.network(), s, destination, kind));
      }
      return found;
    };
    const std::vector<BestRoute> with = answers(0.0), without = answers(1e300);
    for (std::size_t k = 0; k < with.size(); ++k) {
      const std::string what = queries[k / 2].first + " to " + queries[k / 2].second;
      EXPECT_EQ(with[k].outcome, without[k].outcome) << what;
      EXPECT_EQ(with[k].path, without[k].path) << what;
      EXPECT_EQ(std::bit_cast<uint64_t>(with[k].cost), std::bit_cast<uint64_t>(without[k].cost))
          << what;
    }
  }
}

// Searched again, a network is read from tables packed by its first searches; a record picked
// on the map bears a name of its own only for the time of its search, and must still be found.
TEST(BestRoute, ARecordPickedAfterRepeatedSearchesIsStillItsOwnDestination) {
  // S -> D (1) | A (1);  A -> D (5): two roads named D, the record picked the farther one.
  // Guided by landmarks too, which must aim at that record alone.
  const std::vector<Road> roads = {
      {1, "S", 2, -1, 1, 3, 1}, {2, "D"}, {3, "A", 4, -2, 5}, {4, "D"}};
  for (const bool landmarks : {false, true}) {
    RouteSearch search(landmarks ? 0.0 : kLandmarkWork);
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, TableOf(roads)).error);
    PickStartRoad(s.network(), s, "S");
    for (int i = 0; i < 3; ++i) {
      const BestRoute nearer = search.FindBest(s.network(), s, "D", WeightKind::Length);
      EXPECT_EQ(RouteText(s.network(), nearer.path), "S－＞D");
      EXPECT_EQ(nearer.cost, 1);
    }
    const ShowResult farther =
        ShowToRecord(s.network(), s, {"S", "D", Requirement::BestLength, "."}, /*record=*/3, search);
    EXPECT_EQ(farther.route, std::string(kRoutePrefix) + "S－＞A－＞D") << landmarks;
    EXPECT_EQ(farther.distance, "6") << landmarks;
    EXPECT_EQ(RouteText(s.network(), search.FindBest(s.network(), s, "D", WeightKind::Length).path), "S－＞D");
  }
}

}  // namespace
