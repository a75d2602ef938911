/*
 * Computes least totals from many origins to many destinations, with the rows shared out among
 * threads. Destinations are first resolved to node positions; then either the hierarchy's buckets
 * answer each row in whole numbers, or a Dijkstra search per origin sums doubles. Both ways write
 * into one array of cells where a row belongs to a single thread, so no lock is needed. The
 * functions at the end build, store and read the hierarchy, each from a flat graph of the
 * network's lengths.
 */
#include "routes/cost_matrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "routes/contraction_hierarchy_query.h"
#include "routes/flat_graph.h"
#include "routes/radix_heap.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// For each destination, the positions of the nodes it ends at.
std::vector<std::vector<uint32_t>> SinksOf(const RoadNetwork& network,
                                           const std::vector<Destination>& destinations) {
  std::vector<std::vector<uint32_t>> sinks(destinations.size());
  // Maps a name to all columns asking for it, as several may. The keys are views into
  // `destinations`, which must outlive the map.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  for (std::size_t j = 0; j < destinations.size(); ++j) {
    const Destination& d = destinations[j];
    if (d.record) {
      // A record outside the network leaves its list empty, so no path ends there.
      if (*d.record < network.network_nodes.size())
        sinks[j].push_back(static_cast<uint32_t>(*d.record));
    } else {
      by_name[d.name].push_back(j);
    }
  }
  // One pass over the nodes serves every name, and is skipped when all destinations are records.
  if (!by_name.empty())
    for (uint32_t p = 0; p < network.network_nodes.size(); ++p) {
      const auto it = by_name.find(network.RecordName(p));
      if (it != by_name.end())
        for (const std::size_t j : it->second) sinks[j].push_back(p);
    }
  return sinks;
}

// Runs `row(i, worker)` for every origin i on `jobs` threads, each its own `worker`.
template <typename Worker, typename Row>
void ForEachRow(std::size_t rows, unsigned jobs, Row row) {
  // Threads draw the next row from this shared counter as they finish one, so each row runs
  // exactly once and slow rows do not hold up the others.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    Worker worker;
    for (std::size_t i = next++; i < rows; i = next++) row(i, worker);
  };
  // The calling thread works too: 8 jobs for 3 rows give 3 threads, of which 2 are started here.
  const unsigned threads = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(rows)));
  std::vector<std::thread> others;
  for (unsigned t = 1; t < threads; ++t) others.emplace_back(work);
  work();
  for (std::thread& t : others) t.join();
}

// The tables of one origin's exact search, kept from one origin to the next.
struct ExactWorker {
  std::vector<double> dist;
  std::vector<uint32_t> stamp;
  uint32_t round = 0;
  std::vector<uint32_t> stack;
  std::vector<char> found;
  MonotoneHeap heap;

  void Begin(uint32_t nodes) {
    if (stamp.size() != nodes) {
      stamp.assign(nodes, 0);
      dist.assign(nodes, kInfinity);
      round = 0;
    }
    // When the counter wraps to 0, stamps of long past rounds could match again, so they are
    // cleared and counting restarts at 1.
    if (++round == 0) {
      std::fill(stamp.begin(), stamp.end(), 0);
      round = 1;
    }
  }
  double Dist(uint32_t p) const { return stamp[p] == round ? dist[p] : kInfinity; }
  void Set(uint32_t p, double d) {
    stamp[p] = round;
    dist[p] = d;
  }
};

// Whether every arc reachable from `origin` weighs something positive and finite, and the
// least of those weights.
bool ReachPositive(const FlatGraph& g, uint32_t origin, ExactWorker& w, double& least) {
  // Here distances are mere marks, 0 for seen and infinity for not. ExactRow must therefore begin
  // a new round before its own search.
  w.Begin(g.node_count);
  w.stack.assign(1, origin);
  w.Set(origin, 0);
  least = kInfinity;
  while (!w.stack.empty()) {
    const uint32_t p = w.stack.back();
    w.stack.pop_back();
    for (uint32_t a = g.first_out[p]; a < g.first_out[p + 1]; ++a) {
      if (!WeightPositiveFinite(g.weight[a])) return false;
      least = std::min(least, g.weight[a]);
      if (w.Dist(g.head[a]) == kInfinity) {
        w.Set(g.head[a], 0);
        w.stack.push_back(g.head[a]);
      }
    }
  }
  return true;
}

// `ending`: how many destinations end at some node.
void ExactRow(const FlatGraph& g, const std::vector<uint32_t>& sink_first,
              const std::vector<uint32_t>& sink_of, std::size_t ending, uint32_t origin,
              ExactWorker& w, double* row, std::size_t columns) {
  // When some weight in the graph is unfit, only the origin's reach decides, so a bad link
  // elsewhere does not cost this row its totals.
  double least = g.least_weight;
  if (!g.all_positive && !ReachPositive(g, origin, w, least)) {
    std::fill(row, row + columns, kMatrixUndecided);
    return;
  }
  std::fill(row, row + columns, kMatrixNoRoute);
  w.found.assign(columns, 0);
  // Destinations without a sink are left out of the count; they could never be found, and the
  // search would not stop early.
  std::size_t left = ending;
  w.Begin(g.node_count);
  w.heap.Clear();
  w.Set(origin, 0.0);
  w.heap.Push(0.0, origin);
  while (!w.heap.Empty() && left > 0) {
    const auto [d, p] = w.heap.Top();
    w.heap.Pop();
    // A node reached again more cheaply is pushed again, not updated in the heap; its older,
    // dearer entry is dropped here.
    if (d != w.Dist(p)) continue;
    for (uint32_t k = sink_first[p]; k < sink_first[p + 1]; ++k) {
      const uint32_t j = sink_of[k];
      // Nodes settle in order of distance, so the first sink met is the destination's nearest and
      // later ones are ignored.
      if (w.found[j]) continue;
      w.found[j] = 1;
      // The gap to the next double grows with d: at 2^53 it is 2, so a least weight of 1 leaves
      // the cell undecided, while at 1000 it is about 1.1e-13.
      --left;
      // Below ulp(T) a weight could leave a sum unchanged: the best-route search gives up.
      row[j] = least < std::nextafter(d, kInfinity) - d ? kMatrixUndecided : d;
    }
    for (uint32_t a = g.first_out[p]; a < g.first_out[p + 1]; ++a) {
      const double sum = d + g.weight[a];
      if (sum < w.Dist(g.head[a])) {
        w.Set(g.head[a], sum);
        w.heap.Push(sum, g.head[a]);
      }
    }
  }
}

}  // namespace

std::vector<double> MatrixTotals(const RoadNetwork& network, const ContractionHierarchy* hierarchy,
                                 const MatrixRequest& request) {
  const std::size_t rows = request.origins.size(), columns = request.destinations.size();
  // Cells start undecided, so each early return below hands the whole table to the single query;
  // one origin out of range is enough for that.
  std::vector<double> cells(rows * columns, kMatrixUndecided);
  if (rows == 0 || columns == 0) return cells;
  const FlatGraph g = FlatGraphOf(network, request.kind);
  if (g.node_count == 0) return cells;
  for (const uint32_t o : request.origins)
    if (o >= g.node_count) return cells;
  const std::vector<std::vector<uint32_t>> sinks = SinksOf(network, request.destinations);

  // Equal node counts do not prove that the hierarchy describes these lengths; the caller answers
  // for that.
  if (request.kind == WeightKind::Length && hierarchy != nullptr && g.all_positive &&
      hierarchy->node_count() == g.node_count) {
    HierarchyBuckets buckets;
    {
      // Scoped so that the search tables are freed before the workers make their own.
      ContractionHierarchyQuery query;
      buckets.Fill(*hierarchy, sinks, query);
    }
    struct Worker {
      ContractionHierarchyQuery query;
      std::vector<uint64_t> row;
    };
    ForEachRow<Worker>(rows, request.jobs, [&](std::size_t i, Worker& w) {
      w.row.resize(columns);
      buckets.Row(*hierarchy, request.origins[i], w.query, w.row);
      for (std::size_t j = 0; j < columns; ++j) {
        const uint64_t d = w.row[j];
        // Whole numbers up to 2^53 are exact as doubles, but 2^53 + 1 is not, so totals from 2^53
        // on are left undecided. Sums that Sum capped at kNone - 1 land there too.
        cells[i * columns + j] = d == ContractionHierarchyQuery::kNone ? kMatrixNoRoute
                                 : d < (uint64_t{1} << 53)             ? static_cast<double>(d)
                                                                       : kMatrixUndecided;
      }
    });
    return cells;
  }

  // Which destinations end at each position, by counting.
  std::vector<uint32_t> sink_first(std::size_t{g.node_count} + 1, 0), sink_of;
  for (const auto& list : sinks)
    for (const uint32_t p : list) ++sink_first[p + 1];
  // Turns counts into starts: with two destinations ending at position 0 and one at position 1,
  // sink_first begins 0, 2, 3, and sink_of[2] is the one at position 1.
  for (std::size_t p = 0; p < g.node_count; ++p) sink_first[p + 1] += sink_first[p];
  sink_of.resize(sink_first.back());
  {
    // Write positions advance in this copy, so sink_first keeps the starts that ExactRow reads.
    std::vector<uint32_t> fill(sink_first.begin(), sink_first.end() - 1);
    for (uint32_t j = 0; j < sinks.size(); ++j)
      for (const uint32_t p : sinks[j]) sink_of[fill[p]++] = j;
  }
  const auto ending = static_cast<std::size_t>(
      std::count_if(sinks.begin(), sinks.end(), [](const auto& list) { return !list.empty(); }));
  ForEachRow<ExactWorker>(rows, request.jobs, [&](std::size_t i, ExactWorker& w) {
    ExactRow(g, sink_first, sink_of, ending, request.origins[i], w, &cells[i * columns], columns);
  });
  return cells;
}

std::optional<ContractionHierarchy> BuildLengthsHierarchy(const RoadNetwork& network) {
  const FlatGraph lengths = FlatGraphOf(network, WeightKind::Length);
  if (lengths.node_count == 0) return std::nullopt;
  return ContractionHierarchy::Build(lengths);
}

void AddPreparedHierarchy(PreparedWriter& writer, const RoadNetwork& network) {
  const FlatGraph lengths = FlatGraphOf(network, WeightKind::Length);
  // With no nodes, or lengths that Build refuses, nothing is added, and ReadPreparedHierarchy then
  // gives the empty text for this file.
  if (lengths.node_count == 0) return;
  if (const auto hierarchy = ContractionHierarchy::Build(lengths))
    hierarchy->AddTo(writer, lengths);
}

std::variant<ContractionHierarchy, std::string> ReadPreparedHierarchy(
    const std::shared_ptr<const PreparedFile>& file, const RoadNetwork& network) {
  // The null test must come first, as In takes a reference. An empty text lets a caller tell a
  // hierarchy that was never stored from one that Read rejects with a reason.
  if (!file || !ContractionHierarchy::In(*file)) return std::string();
  return ContractionHierarchy::Read(file, FlatGraphOf(network, WeightKind::Length));
}
