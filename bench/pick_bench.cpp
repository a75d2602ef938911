// A map pick of a destination record beside a pick of the same road's name in the
// destination list, on a database file, through the form model as the window runs it: for
// random (start, destination) pairs among the roads the start reaches, the destination pick
// and Show for requirements 1, 2 and 3, one way and then the other. The destinations are
// records whose name no other record bears, so that both ways end on the same record.
//
//   pick_bench DATABASE [PAIRS] [SEED] [ROUNDS]
//
// Prints one JSON line per round and way: the wall time of all pairs, and per pair.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "database_form.h"
#include "form/form_model.h"

namespace {

struct Pair {
  std::string start;
  std::size_t record;  // the destination record
};

// Runs the destination pick (by record or by its name) and the three Shows of every pair;
// returns the wall time in ms and adds the route boxes' bytes to `check`.
double Run(FormModel& form, const std::vector<Pair>& pairs, bool by_record, std::size_t& check) {
  double ms = 0;
  for (const Pair& p : pairs) {
    form.start_text = p.start;
    form.ComboBox1Click();
    const auto begin = std::chrono::steady_clock::now();
    if (by_record) {
      form.PickDestinationRecord(p.record);
    } else {
      form.destination_text = form.network().RecordName(p.record);
      form.ComboBox2Click();
    }
    for (const Requirement r :
         {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
      form.requirement = r;
      form.Button1Click();
      check += form.route_text.size();
    }
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count();
  }
  return ms;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: pick_bench DATABASE [PAIRS] [SEED] [ROUNDS]\n");
    return 2;
  }
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoll(argv[3])) : 20261215u;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  FormModel form;
  if (!LoadDatabaseForm("pick_bench", argv[1], form)) return 1;

  // Pairs whose destination record the start lists: the records bearing a listed name.
  std::unordered_map<std::string, int> bearers;
  for (std::size_t r = 0; r < form.network().loaded_records; ++r)
    ++bearers[std::string(form.network().RecordName(r))];
  std::mt19937 random(seed);
  std::vector<Pair> pairs;
  while (static_cast<int>(pairs.size()) < count) {
    const std::string start(form.start_items[std::uniform_int_distribution<std::size_t>(
        0, form.start_items.size() - 1)(random)]);
    form.start_text = start;
    form.ComboBox1Click();
    std::vector<std::size_t> reachable = form.ReachableRecords();
    std::erase_if(reachable, [&](std::size_t r) {
      return bearers[std::string(form.network().RecordName(r))] != 1;
    });
    if (reachable.empty()) continue;
    pairs.push_back({start, reachable[std::uniform_int_distribution<std::size_t>(
                                0, reachable.size() - 1)(random)]});
  }

  for (int round = 0; round < rounds; ++round) {
    for (const bool by_record : {false, true}) {
      std::size_t check = 0;
      const double ms = Run(form, pairs, by_record, check);
      std::printf(
          "{\"round\": %d, \"pick\": \"%s\", \"pairs\": %zu, \"ms\": %.1f, \"ms_per_pair\": %.3f, "
          "\"route_bytes\": %zu}\n",
          round, by_record ? "record" : "name", pairs.size(), ms, ms / pairs.size(), check);
    }
  }
  return 0;
}
