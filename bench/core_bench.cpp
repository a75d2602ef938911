// Benchmarks of the Qt-free core: loading the road table, the start pick, the destination
// pick, and the Show logic of each requirement on the sample network, on the worst network
// of 11 roads for the path enumeration, and on that shape grown until the entry limit stops
// the enumeration. docs/performance.md explains the networks and records the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "form/form_model.h"
#include "network/loader.h"
#include "network/query_state.h"
#include "network/road_table.h"
#include "road_fixture.h"
#include "routes/enumerate.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

namespace {

// ---------------------------------------------------------------------------------------
// Tables

// Reads the records of the sample SQL text, so that the benchmarks run on the very network
// the program ships.
std::vector<Road> ReadSampleSql(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "core_bench: cannot read %s\n", path);
    std::exit(2);
  }
  std::vector<Road> roads;
  std::string line;
  while (std::getline(in, line)) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (line.rfind("  (", 0) != 0 || close == std::string::npos) continue;
    std::string body = line.substr(open + 1, close - open - 1);
    for (char& c : body)
      if (c == ',' || c == '\'') c = ' ';
    std::istringstream fields(body);
    Road r;
    fields >> r.number >> r.name >> r.road >> r.temp >> r.road_numeral >> r.an_road >>
        r.an_road_numeral >> r.road_speed >> r.an_road_speed;
    if (!fields) {
      std::fprintf(stderr, "core_bench: cannot parse: %s\n", line.c_str());
      std::exit(2);
    }
    roads.push_back(r);
  }
  return roads;
}

// The records of data/sample_network.sql.
const std::vector<Road>& SampleRoads() {
  static const std::vector<Road> roads = ReadSampleSql(ROADROUTE_SAMPLE_SQL);
  return roads;
}

// Twenty distinct road names, nine bytes each like the sample's.
const char* const kNames[] = {"東大路", "西門路", "南京路", "北平路", "長安路", "延平路", "重慶路",
                              "承德路", "林森路", "松江路", "新生路", "敦化路", "基隆路", "羅斯路",
                              "汀州路", "永康路", "青田路", "麗水路", "潮州路", "臨沂路"};
constexpr int kMaxChainRoads = static_cast<int>(sizeof kNames / sizeof kNames[0]);

// The worst shape for the path enumeration: a chain of `n` roads in which every road but
// the last is a fork whose two links both lead to the next road. A path never enters a road
// twice, so it has at most n - 1 links, each with at most two choices: no network of n roads
// can give more than 2^(n-1) paths, and this one gives exactly that many, every one ending
// on the last road. Lengths and time weights differ from road to road so that the best
// entry is not simply the first.
std::vector<Road> DoubledChain(int n, bool short_names = false) {
  std::vector<Road> roads;
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    const int next = last ? 0 : i + 2;
    // A short name is the road name's first character: three bytes instead of nine.
    const std::string name = short_names ? std::string(kNames[i], 3) : std::string(kNames[i]);
    roads.push_back({i + 1, name, next, i - 1, last ? 0 : 1 + (i * 7) % 5, next,
                     last ? 0 : 1 + (i * 3) % 4, last ? 0.0 : 0.25 + 0.1 * ((i * 5) % 7),
                     last ? 0.0 : 0.3 + 0.1 * ((i * 2) % 5)});
  }
  return roads;
}

// Every fork with links to two different later roads, i -> i+1 and i -> i+2: the number of
// paths grows as the Fibonacci numbers (89 on 11 roads). Kept for comparison.
std::vector<Road> SkipChain(int n) {
  std::vector<Road> roads;
  for (int i = 0; i < n; ++i) {
    const int road = i + 1 < n ? i + 2 : 0;
    const int an_road = i + 2 < n ? i + 3 : 0;
    roads.push_back({i + 1, kNames[i], road, i - 1, road ? 1 + (i * 7) % 5 : 0, an_road,
                     an_road ? 2 + (i * 3) % 4 : 0, road ? 0.25 + 0.1 * ((i * 5) % 7) : 0.0,
                     an_road ? 0.4 + 0.1 * ((i * 2) % 5) : 0.0});
  }
  return roads;
}

// A network on which the destination pick needs two retries. Route tracing takes the
// shorter link at each fork; each retry starts from the table of roads set aside that the
// walk before it published.
//   起點路: 1 km to 死巷一 (dead end), 5 km to 岔路一
//   岔路一: 1 km to 岔路二,             5 km to 死巷二 (dead end)
//   岔路二: 1 km to 死巷三 (dead end),  5 km to 岔路三
//   岔路三: 2 km to 目的路
// Walk 1 goes 起點路 -> 死巷一 and sets 岔路一 aside. Retry 0, from 岔路一, goes
// 岔路一 -> 岔路二 -> 死巷三, setting 死巷二 and 岔路三 aside. Retry 1, from 岔路三, reaches
// 目的路: the route 起點路, 岔路一, 岔路二, 岔路三, 目的路 of 13 km.
std::vector<Road> RetryRoads() {
  return {
      {1, "起點路", 2, -1, 1, 3, 5, 0.1, 0.5}, {2, "死巷一", 0, 0, 0, 0, 0, 0, 0},
      {3, "岔路一", 4, 1, 1, 5, 5, 0.1, 0.5},  {4, "岔路二", 6, 2, 1, 7, 5, 0.1, 0.5},
      {5, "死巷二", 0, 3, 0, 0, 0, 0, 0},      {6, "死巷三", 0, 4, 0, 0, 0, 0, 0},
      {7, "岔路三", 8, 5, 2, 0, 0, 0.2, 0},    {8, "目的路", 0, 6, 0, 0, 0, 0, 0},
  };
}

void Load(LoadedState& state, const std::vector<Road>& roads) {
  const LoadOutcome out = LoadNetwork(state, TableOf(roads));
  if (out.error) {
    std::fprintf(stderr, "core_bench: loading failed: %s\n", ChineseText(*out.error).c_str());
    std::exit(2);
  }
}

// A query ready for Show: the network loaded, the start road picked, the destination picked.
struct Query {
  LoadedState state;
  RouteSearch search;  // kept from one Show to the next, as the window keeps it
  ShowRequest request;
};

void Prepare(Query& q, const std::vector<Road>& roads, const std::string& start,
             const std::string& destination, Requirement requirement) {
  Load(q.state, roads);
  PickStartRoad(q.state.network(), q.state, start);
  PickDestination(q.state.network(), q.state, destination);
  q.request.start_text = start;
  q.request.destination_text = destination;
  q.request.requirement = requirement;
}

Requirement RequirementOf(int64_t n) {
  return n == 1   ? Requirement::BestLength
         : n == 2 ? Requirement::TracedRoute
                  : Requirement::BestTime;
}

// Fails the benchmark unless Show answered with a route.
bool CheckShown(benchmark::State& st, const ShowResult& r) {
  if (r.error || r.message || !r.route || r.route->empty()) {
    const std::string why = r.error     ? ChineseText(*r.error)
                            : r.message ? ChineseText(*r.message)
                                        : "no route";
    st.SkipWithError(why.c_str());
    return false;
  }
  return true;
}

// The number of path entries one enumeration makes from the start road, and whether the
// entry limit stopped it.
struct Count {
  std::size_t entries = 0;
  std::size_t text_bytes = 0;
  bool stopped = false;
};

Count CountEntries(LoadedState& state, const std::string& destination, Requirement r) {
  Count c;
  StartPathEntries(state);
  try {
    if (r == Requirement::BestTime)
      EnumeratePathsByTime(state.network(), state, state.start_road, destination, 0);
    else
      EnumeratePathsByDistance(state.network(), state, state.start_road, destination, 0);
  } catch (const PathLimitError&) {
    c.stopped = true;
  }
  c.entries = state.path_texts.size();
  for (const std::string& t : state.path_texts) c.text_bytes += t.size();
  ClearPathEntries(state);
  return c;
}

// ---------------------------------------------------------------------------------------
// Loading and picks

void BM_LoadSampleTable(benchmark::State& st) {
  const RoadTable table = TableOf(SampleRoads());
  for (auto _ : st) {
    const LoadOutcome out = LoadNetwork(table);
    benchmark::DoNotOptimize(out.names.size());
  }
}
BENCHMARK(BM_LoadSampleTable);

void BM_PickStart_Sample(benchmark::State& st) {
  LoadedState state;
  Load(state, SampleRoads());
  for (auto _ : st) {
    const auto names = PickStartRoad(state.network(), state, "中山路");
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_PickStart_Sample);

// Picks `destination` after `start` over and over; fails unless the route reaches it over
// `km`.
void PickDestinationLoop(benchmark::State& st, const std::vector<Road>& roads,
                         const std::string& start, const std::string& destination, int64_t km) {
  LoadedState state;
  Load(state, roads);
  PickStartRoad(state.network(), state, start);
  for (auto _ : st) {
    PickDestination(state.network(), state, destination);
    benchmark::DoNotOptimize(state.route_distance);
  }
  if (!state.route_reached || state.route_distance != km)
    st.SkipWithError("the route does not reach the destination as planned");
}

void BM_PickDestination_Sample(benchmark::State& st) {
  PickDestinationLoop(st, SampleRoads(), "中山路", "建國路", 9);
}
BENCHMARK(BM_PickDestination_Sample);

// Only the second retry reaches 目的路, over 13 km.
void BM_PickDestination_Retries(benchmark::State& st) {
  PickDestinationLoop(st, RetryRoads(), "起點路", "目的路", 13);
}
BENCHMARK(BM_PickDestination_Retries);

// ---------------------------------------------------------------------------------------
// Show

// Show on the sample network, 中山路 to 建國路; the argument is the requirement.
void BM_Show_Sample(benchmark::State& st) {
  Query q;
  const Requirement r = RequirementOf(st.range(0));
  Prepare(q, SampleRoads(), "中山路", "建國路", r);
  for (auto _ : st) {
    const ShowResult res = Show(q.state.network(), q.state, q.request, q.search);
    if (!CheckShown(st, res)) break;
    benchmark::DoNotOptimize(res.route->data());
  }
  if (r != Requirement::TracedRoute)
    st.counters["entries"] = static_cast<double>(CountEntries(q.state, "建國路", r).entries);
}
BENCHMARK(BM_Show_Sample)->ArgName("req")->DenseRange(1, 3);

// One line of a --batch run without its JSON: the form restored to its loaded state, then
// the start pick, the destination pick and Show, as the window runs them.
void BM_FormQuery_Sample(benchmark::State& st) {
  FormModel form;
  form.FormCreate(TableOf(SampleRoads()));
  for (auto _ : st) {
    form.RestoreLoaded();
    form.start_text = "中山路";
    form.ComboBox1Click();
    form.destination_text = "建國路";
    form.ComboBox2Click();
    form.requirement = Requirement::BestLength;
    form.Button1Click();
    benchmark::DoNotOptimize(form.route_text.data());
  }
  if (form.distance_text != "9") st.SkipWithError("wrong total");
}
BENCHMARK(BM_FormQuery_Sample);

// Show on a chain of `roads` roads from the first to the last road.
void ShowOnChain(benchmark::State& st, const std::vector<Road>& roads, Requirement r) {
  Query q;
  const std::string start = roads.front().name;
  const std::string destination = roads.back().name;
  Prepare(q, roads, start, destination, r);
  const Count c = r == Requirement::TracedRoute ? Count{} : CountEntries(q.state, destination, r);
  for (auto _ : st) {
    const ShowResult res = Show(q.state.network(), q.state, q.request, q.search);
    // Every weight of these chains is positive, so Show answers by the best-route search
    // even where the limit would stop the enumeration; the counters say what the
    // enumeration would make.
    if (!CheckShown(st, res)) break;
    benchmark::DoNotOptimize(res.route);
  }
  st.counters["roads"] = static_cast<double>(roads.size());
  if (r != Requirement::TracedRoute) {
    st.counters["entries"] = static_cast<double>(c.entries);
    st.counters["text_MiB"] = static_cast<double>(c.text_bytes) / (1 << 20);
    st.counters["limit_hit"] = c.stopped ? 1 : 0;
  }
}

// The worst network of 11 roads; the argument is the requirement.
void BM_Show_Worst11(benchmark::State& st) {
  ShowOnChain(st, DoubledChain(11), RequirementOf(st.range(0)));
}
BENCHMARK(BM_Show_Worst11)
    ->ArgName("req")
    ->DenseRange(1, 3)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// For comparison: 11 roads, each fork leading to two different later roads.
void BM_Show_Skip11(benchmark::State& st) {
  ShowOnChain(st, SkipChain(11), RequirementOf(st.range(0)));
}
BENCHMARK(BM_Show_Skip11)->ArgName("req")->DenseRange(1, 3);

// The worst shape grown road by road until a limit stops the enumeration; arguments: the
// requirement (1 or 3) and the number of roads. With names of nine bytes, like the sample's,
// the 64 MiB limit on the path texts stops it first, at 19 roads.
void BM_Show_Growth(benchmark::State& st) {
  ShowOnChain(st, DoubledChain(static_cast<int>(st.range(1))), RequirementOf(st.range(0)));
}
BENCHMARK(BM_Show_Growth)
    ->ArgNames({"req", "roads"})
    ->ArgsProduct({{1, 3}, benchmark::CreateDenseRange(11, kMaxChainRoads, 1)})
    ->Unit(benchmark::kMicrosecond);

// The same with one-character names (three bytes), so that the texts stay small and the
// 262,144-entry limit is the one that stops the enumeration, at 20 roads.
void BM_Show_GrowthShortNames(benchmark::State& st) {
  ShowOnChain(st, DoubledChain(static_cast<int>(st.range(1)), true), RequirementOf(st.range(0)));
}
BENCHMARK(BM_Show_GrowthShortNames)
    ->ArgNames({"req", "roads"})
    ->ArgsProduct({{1}, benchmark::CreateDenseRange(17, kMaxChainRoads, 1)})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
