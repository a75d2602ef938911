// Times each step a query takes on a road database, one after the other as the window takes
// them, and prints one JSON object per line as each step ends: {"step", "ms"} with the least
// of REPEAT runs, then {"answer"} per requirement, so that a run stopped by a time limit
// still reports the steps before.
//
//   pipeline_steps DATABASE START DESTINATION [REPEAT]
//
// Steps: "read" (the road table through Qt SQL), "load" (LoadNetwork), "start_pick"
// (PickStartRoad), "trace" (PickDestination), "show1" and "show3" (Show, requirements 1
// and 3).
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "network/loader.h"
#include "network/road_source.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

namespace {

// Runs `step` `repeat` times and returns the least wall time in milliseconds.
template <typename Step>
double LeastMs(int repeat, Step&& step) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

QString Text(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString();
}

QString Text(const std::optional<Message>& m) {
  return m ? QString::fromStdString(ChineseText(*m)) : QString();
}

void Print(const QJsonObject& line) {
  std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
}

void PrintStep(const char* step, double ms, QJsonObject more = {}) {
  more["step"] = QLatin1String(step);
  more["ms"] = ms;
  Print(more);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: pipeline_steps DATABASE START DESTINATION [REPEAT]\n");
    return 2;
  }
  const std::string start = argv[2];
  const std::string destination = argv[3];
  const int repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  Message error;
  auto source = RoadSource::Open(QString::fromLocal8Bit(argv[1]), {}, error);
  if (!source) {
    std::fprintf(stderr, "pipeline_steps: %s\n", ChineseText(error).c_str());
    return 1;
  }

  ReadResult read;
  const double read_ms = LeastMs(repeat, [&] { read = source->ReadTable(); });
  source.reset();
  if (read.error) {
    std::fprintf(stderr, "pipeline_steps: %s\n", ChineseText(*read.error).c_str());
    return 1;
  }
  PrintStep("read", read_ms, {{"records", static_cast<double>(read.table.size())}});

  LoadOutcome loaded;
  double load_ms = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    // The network loaded before is freed outside the timed part.
    loaded = LoadOutcome();
    load_ms = std::min(load_ms, LeastMs(1, [&] { loaded = LoadNetwork(read.table); }));
  }
  QueryState state = QueryState::AfterLoading();
  const RoadNetwork& network = *loaded.network;
  if (loaded.error) {
    std::fprintf(stderr, "pipeline_steps: %s\n", ChineseText(*loaded.error).c_str());
    return 1;
  }
  PrintStep("load", load_ms);
  read.table = {};

  std::vector<std::string> destinations;
  const double pick_ms = LeastMs(repeat, [&] { destinations = PickStartRoad(network, state, start); });
  PrintStep("start_pick", pick_ms, {{"destinations", static_cast<double>(destinations.size())}});
  const double trace_ms = LeastMs(repeat, [&] { PickDestination(network, state, destination); });
  PrintStep("trace", trace_ms, {{"reached", state.route_reached}});

  ShowRequest request;
  request.start_text = start;
  request.destination_text = destination;
  RouteSearch search;
  for (const int r : {1, 3}) {
    request.requirement = r == 1 ? Requirement::BestLength : Requirement::BestTime;
    ShowResult shown;
    const double show_ms = LeastMs(repeat, [&] { shown = Show(network, state, request, search); });
    PrintStep(r == 1 ? "show1" : "show3", show_ms,
              {{"total", Text(r == 1 ? shown.distance : shown.time)},
               {"route_bytes", shown.route ? static_cast<double>(shown.route->size()) : -1.0},
               {"message", Text(shown.message)},
               {"error", Text(shown.error)}});
  }
  return 0;
}
