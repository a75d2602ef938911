#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "road_fixture.h"
#include "routes/contraction_hierarchy.h"
#include "routes/contraction_hierarchy_query.h"
#include "routes/cost_matrix.h"
#include "routes/flat_graph.h"
#include "routes/record_picks.h"
#include "routes/route_query.h"

namespace {

// `n` roads whose links lead at most `reach` records away (the whole table when `reach` is
// n), of lengths 1 to `longest`; about one road in ten ends its `road` link, one in three
// its `an_road` link.
RoadRows RandomRoads(int n, int reach, int longest, uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto near = [&](int i) {
    if (reach >= n) return pick(1, n);
    const int t = i + pick(-reach, reach);
    return t < 1 ? t + n : t > n ? t - n : t;
  };
  std::vector<Road> roads;
  for (int i = 1; i <= n; ++i) {
    Road r{i, "R" + std::to_string(i)};
    r.temp = i == 1 ? -1 : -2;
    r.road = pick(0, 9) == 0 ? 0 : near(i);
    r.an_road = pick(0, 2) == 0 ? 0 : near(i);
    r.road_numeral = pick(1, longest);
    r.an_road_numeral = pick(1, longest);
    r.road_speed = 1.0;
    r.an_road_speed = 1.0;
    roads.push_back(r);
  }
  return TableOf(roads);
}

}  // namespace

// On networks of 10^3 to 10^5 records, the hierarchy's least total between two records is the
// exact search's best total to the one record from the other, and no route where it finds
// none: random links all over a small table, links to nearby records on a large one, and
// one-way grids of unit lengths, where almost every pair has many best paths. The hierarchy
// stored in a prepared file and read back answers alike; lengths that are not all positive
// get none.
TEST(ContractionHierarchy, TotalsAreTheExactSearchs) {
  struct Case {
    const char* what;
    RoadRows table;
    int queries;
    uint32_t apart;  // how many records apart in the table a query's two ends are at most
  };
  const Case cases[] = {
      {"random links, 1000 records", RandomRoads(1000, 1000, 4, 1), 150, 1000},
      {"nearby links, 100000 records", RandomRoads(100000, 40, 9, 2), 40, 400},
      {"unit grid 100 x 100", GridTable(100, 100), 150, 10000},
      {"unit grid 400 x 25", GridTable(400, 25), 100, 10000},
  };
  std::mt19937 random(20270104);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedState s;
    ASSERT_FALSE(LoadNetwork(s, c.table).error);
    const FlatGraph lengths = FlatGraphOf(s.network(), WeightKind::Length);
    const auto built = ContractionHierarchy::Build(lengths);
    ASSERT_TRUE(built);
    PreparedWriter writer;
    built->AddTo(writer, lengths);
    const std::vector<unsigned char> bytes = writer.Bytes();
    auto file = std::get<std::shared_ptr<PreparedFile>>(PreparedFile::FromBytes(bytes));
    const auto read = ContractionHierarchy::Read(file, lengths);
    ASSERT_TRUE(std::holds_alternative<ContractionHierarchy>(read)) << std::get<std::string>(read);
    const auto& stored = std::get<ContractionHierarchy>(read);

    ContractionHierarchyQuery query;
    RouteSearch search;
    const auto n = static_cast<uint32_t>(s.network().loaded_records);
    const auto record = [&](uint32_t lo, uint32_t hi) {
      return std::uniform_int_distribution<uint32_t>(lo, hi)(random);
    };
    int routes = 0;
    for (int q = 0; q < c.queries; ++q) {
      const uint32_t from = record(0, n - 1);
      const uint32_t to = (from + record(0, std::min(c.apart, n) - 1)) % n;
      PickStartRecord(s.network(), s, from);
      const BestRoute best = search.FindBest(s.network(), s, Destination::Record(s.network(), to), WeightKind::Length);
      ASSERT_NE(best.outcome, BestRoute::Outcome::NotExact);
      const uint64_t total = query.Distance(*built, from, {&to, 1});
      if (best.outcome == BestRoute::Outcome::NoRoute) {
        EXPECT_EQ(total, ContractionHierarchyQuery::kNone) << from << " to " << to;
        continue;
      }
      ++routes;
      EXPECT_EQ(static_cast<double>(total), best.cost) << from << " to " << to;
      if (q % 10 == 0) {
        EXPECT_EQ(query.Distance(stored, from, {&to, 1}), total) << from;
      }
    }
    EXPECT_GT(routes, c.queries / 5);  // the networks are not all dead ends
  }
  LoadedState negative = NetworkOf({{1, "A", 2, -1, 3}, {2, "B", 3, -2, -1}, {3, "C"}});
  EXPECT_FALSE(ContractionHierarchy::Build(FlatGraphOf(negative.network(), WeightKind::Length)));
}

// A table's rows answered on several threads are its rows answered on one, by the hierarchy's
// buckets and by the exact search per origin (run under ThreadSanitizer with the other queries
// on many threads).
TEST(ParallelQueries, ATableOnThreadsIsTheTableOnOne) {
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, RandomRoads(3000, 60, 5, 7)).error);
  const auto hierarchy = BuildLengthsHierarchy(s.network());
  ASSERT_TRUE(hierarchy);
  MatrixRequest request;
  for (uint32_t p = 0; p < 3000; p += 37) request.origins.push_back(p);
  for (int r = 1; r <= 3000; r += 29) request.destinations.push_back("R" + std::to_string(r));
  for (const WeightKind kind : {WeightKind::Length, WeightKind::Time}) {
    request.kind = kind;
    request.jobs = 1;
    const std::vector<double> one = MatrixTotals(s.network(), &*hierarchy, request);
    request.jobs = 4;
    const std::vector<double> four = MatrixTotals(s.network(), &*hierarchy, request);
    ASSERT_EQ(one.size(), four.size());
    EXPECT_GT(std::count_if(one.begin(), one.end(), [](double c) { return std::isfinite(c); }),
              static_cast<std::ptrdiff_t>(one.size() / 10));
    for (std::size_t k = 0; k < one.size(); ++k)
      EXPECT_EQ(std::bit_cast<uint64_t>(one[k]), std::bit_cast<uint64_t>(four[k])) << k;
  }
}
