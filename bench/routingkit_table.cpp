// A peer for the table of totals: RoutingKit's contraction hierarchy (built by the caller from
// RoutingKit's sources, never part of this project) answers the table matrix_bench exported,
// and its totals are checked against ours.
//
//   routingkit_table DIR [ROUNDS]
//
// Reads DIR's first_out, head, weight, sources, target_first, targets and totals (matrix_bench
// --export), builds the hierarchy (timed), then answers the table once per round with one
// query per origin to all the destinations' records pinned (timed, median), each cell the least
// over its destination's records. Prints one JSON object; exit status 1 when a total differs.
//
// Built by bench/matrix_side_by_side.py with ROUTINGKIT_DIR:
//   g++ -O3 -std=c++17 -I$ROUTINGKIT_DIR/include bench/routingkit_table.cpp \
//       $ROUTINGKIT_DIR/lib/libroutingkit.a -o routingkit_table

#include <routingkit/contraction_hierarchy.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

template <typename T>
std::vector<T> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamsize bytes = in.tellg();
  std::vector<T> out(static_cast<std::size_t>(bytes) / sizeof(T));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), bytes);
  return out;
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: routingkit_table DIR [ROUNDS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const auto first_out = Read<unsigned>(dir + "/first_out");
  const auto head = Read<unsigned>(dir + "/head");
  const auto weight = Read<unsigned>(dir + "/weight");
  const auto sources = Read<unsigned>(dir + "/sources");
  const auto target_first = Read<unsigned>(dir + "/target_first");
  const auto targets = Read<unsigned>(dir + "/targets");
  const auto totals = Read<double>(dir + "/totals");
  const unsigned n = static_cast<unsigned>(first_out.size() - 1);
  std::vector<unsigned> tail(head.size());
  for (unsigned u = 0; u < n; ++u)
    for (unsigned a = first_out[u]; a < first_out[u + 1]; ++a) tail[a] = u;

  auto began = std::chrono::steady_clock::now();
  const auto ch = RoutingKit::ContractionHierarchy::build(n, tail, head, weight);
  const double build_ms = Ms(began);

  const std::size_t columns = target_first.size() - 1;
  std::vector<double> ms;
  std::vector<double> cells(sources.size() * columns);
  RoutingKit::ContractionHierarchyQuery query(ch);
  std::vector<unsigned> distance(targets.size());
  for (int r = 0; r < rounds; ++r) {
    began = std::chrono::steady_clock::now();
    query.reset().pin_targets(targets);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      query.reset_source().add_source(sources[i]).run_to_pinned_targets().get_distances_to_targets(
          distance.data());
      for (std::size_t j = 0; j < columns; ++j) {
        unsigned best = RoutingKit::inf_weight;
        for (unsigned k = target_first[j]; k < target_first[j + 1]; ++k)
          best = std::min(best, distance[k]);
        cells[i * columns + j] = best == RoutingKit::inf_weight
                                     ? std::numeric_limits<double>::infinity()
                                     : static_cast<double>(best);
      }
    }
    ms.push_back(Ms(began));
  }
  std::sort(ms.begin(), ms.end());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < cells.size() && k < totals.size(); ++k)
    if (cells[k] != totals[k]) ++differ;
  std::printf("{\"peer\": \"RoutingKit\", \"build_ms\": %.1f, \"table\": \"%zux%zu\", "
              "\"ms_median\": %.2f, \"cells\": %zu, \"cells_differing\": %zu}\n",
              build_ms, sources.size(), columns, ms[ms.size() / 2], cells.size(), differ);
  return differ == 0 && cells.size() == totals.size() ? 0 : 1;
}
