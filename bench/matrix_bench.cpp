// The table of totals on a real network: building the hierarchy, its size beside the prepared
// network's, and the tables by the hierarchy's buckets and by one exact search per origin.
//
//   matrix_bench DATABASE [--pairs N] [--large M] [--rounds R] [--seed S] [--export DIR]
//
// Origins and destinations are N (and M) road names drawn with a seeded generator from the
// start list; an origin starts where a pick of its name starts, a destination ends at every
// record of its name. One JSON object a line: the build (median of R), the sizes, then each
// table's time (median of R, one thread). With --export, DIR receives the network's lengths
// as a graph (first_out, head, weight: little-endian uint32 arrays), the N x N table's origins
// (sources), its destinations' records (target_first, targets) and its totals (totals, as
// doubles, UINT64 max bits for none), for another router to answer the same table and check it.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "database_form.h"
#include "form/form_model.h"
#include "network/prepared_network.h"
#include "routes/contraction_hierarchy.h"
#include "routes/cost_matrix.h"
#include "routes/flat_graph.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename T>
void Write(const std::string& path, const std::vector<T>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(T)));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: matrix_bench DATABASE [--pairs N] [--large M] [--rounds R] "
                         "[--seed S] [--export DIR]\n");
    return 2;
  }
  int pairs = 100, large = 1000, rounds = 5;
  unsigned seed = 20270104u;
  std::string export_dir;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--pairs") pairs = std::atoi(argv[i + 1]);
    else if (key == "--large") large = std::atoi(argv[i + 1]);
    else if (key == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--seed") seed = static_cast<unsigned>(std::atoll(argv[i + 1]));
    else if (key == "--export") export_dir = argv[i + 1];
  }
  FormModel form;
  if (!LoadDatabaseForm("matrix_bench", argv[1], form)) return 1;
  const RoadNetwork& network = form.network();

  std::vector<double> build_ms;
  std::optional<ContractionHierarchy> hierarchy;
  for (int r = 0; r < rounds; ++r) {
    const auto began = Clock::now();
    hierarchy = BuildLengthsHierarchy(network);
    build_ms.push_back(Ms(began));
  }
  if (!hierarchy) {
    std::fprintf(stderr, "matrix_bench: no hierarchy (a length not positive, or contracting past its budget)\n");
    return 1;
  }
  PreparedWriter with, without;
  AddPreparedNetwork(without, network);
  AddPreparedNetwork(with, network);
  AddPreparedHierarchy(with, network);
  std::printf("{\"step\": \"build the hierarchy\", \"records\": %zu, \"arcs\": %zu, "
              "\"ms_median\": %.1f, \"network_bytes\": %zu, \"with_hierarchy_bytes\": %zu}\n",
              network.loaded_records, hierarchy->arc_count(), Median(build_ms),
              without.Bytes().size(), with.Bytes().size());

  // Distinct names in table order, and origins picked by name.
  std::vector<std::string> names;
  {
    std::vector<std::string> sorted = form.start_items.Strings();
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    names = sorted;
  }
  std::mt19937 random(seed);
  const auto draw = [&](int count) {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
      out.push_back(names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)]);
    return out;
  };
  const auto origins_of = [&](const std::vector<std::string>& starts) {
    std::vector<uint32_t> out;
    for (const std::string& name : starts) {
      form.RestoreLoaded();
      form.PickStart(name);
      out.push_back(form.state().start_origin->position);
    }
    return out;
  };

  for (const int size : {pairs, large}) {
    if (size <= 0) continue;
    const std::vector<std::string> starts = draw(size), ends = draw(size);
    MatrixRequest request;
    auto began = Clock::now();
    request.origins = origins_of(starts);
    const double pick_ms = Ms(began);
    for (const std::string& name : ends) request.destinations.push_back(Destination(name));
    for (const int requirement : {1, 3}) {
      request.kind = requirement == 1 ? WeightKind::Length : WeightKind::Time;
      std::vector<double> ms;
      std::vector<double> cells;
      for (int r = 0; r < rounds; ++r) {
        began = Clock::now();
        cells = MatrixTotals(network, requirement == 1 ? &*hierarchy : nullptr, request);
        ms.push_back(Ms(began));
        if (requirement == 3 && size > pairs) break;  // one round: a search per origin is long
      }
      std::size_t found = 0, undecided = 0;
      for (const double c : cells) {
        found += c != kMatrixNoRoute && c == c;
        undecided += c != c;
      }
      std::printf("{\"step\": \"table\", \"size\": \"%dx%d\", \"requirement\": %d, "
                  "\"method\": \"%s\", \"ms_median\": %.2f, \"start_picks_ms\": %.1f, "
                  "\"cells_with_route\": %zu, \"cells_left_to_the_single_query\": %zu}\n",
                  size, size, requirement, requirement == 1 ? "hierarchy buckets" : "exact search per origin",
                  Median(ms), pick_ms, found, undecided);
      if (requirement == 1 && size == pairs && !export_dir.empty()) {
        const FlatGraph g = FlatGraphOf(network, WeightKind::Length);
        std::vector<uint32_t> weight(g.weight.begin(), g.weight.end());
        Write(export_dir + "/first_out", g.first_out);
        Write(export_dir + "/head", g.head);
        Write(export_dir + "/weight", weight);
        Write(export_dir + "/sources", request.origins);
        std::vector<uint32_t> target_first{0}, targets;
        for (const Destination& d : request.destinations) {
          for (std::size_t p = 0; p < network.network_nodes.size(); ++p)
            if (network.RecordName(p) == d.name)
              targets.push_back(static_cast<uint32_t>(p));
          target_first.push_back(static_cast<uint32_t>(targets.size()));
        }
        Write(export_dir + "/target_first", target_first);
        Write(export_dir + "/targets", targets);
        Write(export_dir + "/totals", cells);
      }
    }
  }
  return 0;
}
