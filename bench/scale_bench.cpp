// Show for requirements 1 and 3 on one-way grids and random networks from 100 to 1,000,000
// roads, beside a plain Dijkstra from the Boost Graph Library over the same links: the
// floor for an exact answer. Only Show (or the Dijkstra) is timed; generating, loading and
// setting the start happen before. bench/scale_report.py turns the JSON
// output into the ratios docs/performance.md quotes.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "network/loader.h"
#include "network/query_state.h"
#include "networks.h"
#include "codec/number_text.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"

namespace {

constexpr uint64_t kRandomSeed = 20261215;

enum Shape : int64_t { kGrid = 0, kRandom = 1 };

struct LinkWeights {
  double length = 0;
  double time = 0;
};
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    LinkWeights>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// One network ready for both: the query state as Show finds it after a start pick, and the
// same links as a Boost graph whose vertex k is the road numbered k.
struct Prepared {
  int64_t shape = -1;
  int64_t size = 0;
  std::size_t records = 0;
  std::string start;
  std::string destination;
  SharedNetwork network;  // the network `state` was made after loading, which its queries read
  QueryState state;
  RouteSearch search;  // kept from one Show to the next, as the window keeps it
  Graph graph;
  Vertex from = 0;
  Vertex to = 0;
  // The least totals Boost finds, as Show formats a total.
  std::string bgl_length;
  std::string bgl_time;
};

// The benchmarks run network by network, so holding the last one prepared is enough; a
// network of a million roads takes seconds to prepare and hundreds of megabytes to hold.
std::unique_ptr<Prepared> cached;

template <typename WeightMap>
double BglDistance(const Prepared& p, WeightMap weights, std::vector<double>& distance,
                   std::vector<Vertex>& predecessor) {
  boost::dijkstra_shortest_paths(
      p.graph, p.from,
      boost::weight_map(weights).distance_map(distance.data()).predecessor_map(predecessor.data()));
  return distance[p.to];
}

Prepared& PrepareScale(int64_t shape, int64_t size) {
  if (cached && cached->shape == shape && cached->size == size) return *cached;
  cached.reset();
  auto p = std::make_unique<Prepared>();
  p->shape = shape;
  p->size = size;
  BenchNetwork net = shape == kGrid ? SquareGridOf(static_cast<int>(size))
                                    : RandomNetwork(static_cast<int>(size), kRandomSeed);
  p->records = net.roads.size();
  p->start = net.start;
  p->destination = net.destination;
  {
    const LoadOutcome out = LoadNetwork(TableOf(net.roads));
    p->network = out.network;
    p->state = QueryState::AfterLoading();
    if (out.error) {
      std::fprintf(stderr, "core_bench: loading %s failed: %s\n", net.label.c_str(),
                   ChineseText(*out.error).c_str());
      std::exit(2);
    }
  }
  // What a start pick leaves for Show to read (the start node, its origin and the name
  // picked), without the destination list: on the random networks that list costs minutes
  // at a million roads (docs/performance.md), and Show for requirements 1 and 3 never reads
  // it. The start is the root, so the search for it ends where it begins.
  const DList* found = FindStartRoad(*p->network, p->state, p->network->road_root, p->start);
  if (p->network->Name(*found) != p->start) {
    std::fprintf(stderr, "core_bench: %s: the start is not the root\n", net.label.c_str());
    std::exit(2);
  }
  *p->state.start_road = *found;
  p->state.start_origin = found;
  p->state.picked_start = p->start;

  for (std::size_t k = 0; k <= p->records; ++k) boost::add_vertex(p->graph);
  int from = 0;
  int to = 0;
  for (const Road& r : net.roads) {
    if (r.name == p->start) from = r.number;
    if (r.name == p->destination) to = r.number;
  }
  for (const BenchLink& l : LinksOf(net))
    boost::add_edge(static_cast<Vertex>(l.from), static_cast<Vertex>(l.to),
                    LinkWeights{static_cast<double>(l.length), l.time}, p->graph);
  p->from = static_cast<Vertex>(from);
  p->to = static_cast<Vertex>(to);
  std::vector<double> distance(p->records + 1);
  std::vector<Vertex> predecessor(p->records + 1);
  p->bgl_length = FloatToStr(
      BglDistance(*p, boost::get(&LinkWeights::length, p->graph), distance, predecessor), ".");
  p->bgl_time = FloatToStr(
      BglDistance(*p, boost::get(&LinkWeights::time, p->graph), distance, predecessor), ".");
  cached = std::move(p);
  return *cached;
}

// Arguments: the shape, the number of roads asked for (a grid takes the nearest square) and
// the requirement, 1 or 3.
void BM_ScaleShow(benchmark::State& st) {
  Prepared& p = PrepareScale(st.range(0), st.range(1));
  ShowRequest request;
  request.start_text = p.start;
  request.destination_text = p.destination;
  request.requirement = st.range(2) == 1 ? Requirement::BestLength : Requirement::BestTime;
  ShowResult shown;
  for (auto _ : st) {
    shown = Show(*p.network, p.state, request, p.search);
    benchmark::DoNotOptimize(shown.route);
  }
  const auto& total = st.range(2) == 1 ? shown.distance : shown.time;
  const std::string& bgl = st.range(2) == 1 ? p.bgl_length : p.bgl_time;
  st.counters["records"] = static_cast<double>(p.records);
  if (shown.error || shown.message || !total) {
    const std::string why = shown.error     ? ChineseText(*shown.error)
                            : shown.message ? ChineseText(*shown.message)
                                            : "no total";
    st.SkipWithError(why.c_str());
    return;
  }
  st.counters["equals_bgl"] = *total == bgl ? 1 : 0;
  st.SetLabel("total " + *total + ", Boost " + bgl);
}

// The same query by a plain Dijkstra from Boost (no early stop: it settles every road the
// start reaches).
void BM_ScaleBoost(benchmark::State& st) {
  Prepared& p = PrepareScale(st.range(0), st.range(1));
  std::vector<double> distance(p.records + 1);
  std::vector<Vertex> predecessor(p.records + 1);
  for (auto _ : st) {
    const double d =
        st.range(2) == 1
            ? BglDistance(p, boost::get(&LinkWeights::length, p.graph), distance, predecessor)
            : BglDistance(p, boost::get(&LinkWeights::time, p.graph), distance, predecessor);
    benchmark::DoNotOptimize(d);
  }
  st.counters["records"] = static_cast<double>(p.records);
  st.SetLabel("total " + (st.range(2) == 1 ? p.bgl_length : p.bgl_time));
}

// Arguments: shape, roads, requirement, and 1 for Boost instead of Show; Show and Boost
// run side by side on each network before the next one is prepared.
void BM_Scale(benchmark::State& st) {
  if (st.range(3) == 0)
    BM_ScaleShow(st);
  else
    BM_ScaleBoost(st);
}

void ScaleBothArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"shape", "roads", "req", "boost"});
  for (const int64_t shape : {kGrid, kRandom})
    for (const int64_t roads : {100, 1000, 10000, 100000, 1000000})
      for (const int64_t req : {1, 3})
        for (const int64_t boost : {0, 1}) b->Args({shape, roads, req, boost});
}
BENCHMARK(BM_Scale)->Apply(ScaleBothArgs)->Unit(benchmark::kMicrosecond);

}  // namespace
