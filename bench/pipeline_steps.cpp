// Times each step a query takes on a road database, one after the other as the window takes
// them, and prints one JSON object: the milliseconds of each step (the least of REPEAT runs)
// and what the query answered.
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
#include "network/road_database.h"
#include "routes/show.h"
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

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: pipeline_steps DATABASE START DESTINATION [REPEAT]\n");
    return 2;
  }
  const QString connection = QStringLiteral("pipeline_steps");
  const std::string start = argv[2];
  const std::string destination = argv[3];
  const int repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  if (const auto error = OpenRoadDatabase(QString::fromLocal8Bit(argv[1]), connection)) {
    std::fprintf(stderr, "pipeline_steps: %s\n", qPrintable(*error));
    return 1;
  }
  QJsonObject ms;
  QJsonObject out;

  ReadResult read;
  ms["read"] = LeastMs(repeat, [&] { read = ReadRoadTable(connection); });
  CloseRoadDatabase(connection);
  if (read.error) {
    std::fprintf(stderr, "pipeline_steps: %s\n", read.error->c_str());
    return 1;
  }

  QueryState state;
  LoadOutcome loaded;
  double load_ms = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    // The network loaded before is freed outside the timed part.
    state = QueryState();
    load_ms = std::min(load_ms, LeastMs(1, [&] { loaded = LoadNetwork(state, read.table); }));
  }
  ms["load"] = load_ms;
  if (loaded.error) {
    std::fprintf(stderr, "pipeline_steps: %s\n", loaded.error->c_str());
    return 1;
  }
  read.table.rows = {};

  std::vector<std::string> destinations;
  ms["start_pick"] = LeastMs(repeat, [&] { destinations = PickStartRoad(state, start); });
  ms["trace"] = LeastMs(repeat, [&] { PickDestination(state, destination); });
  out["records"] = static_cast<double>(loaded.names.size());
  out["destinations"] = static_cast<double>(destinations.size());
  out["trace_reached"] = state.route_reached;

  ShowRequest request;
  request.start_text = start;
  request.destination_text = destination;
  for (const int r : {1, 3}) {
    request.requirement = r == 1 ? Requirement::BestLength : Requirement::BestTime;
    ShowResult shown;
    ms[QStringLiteral("show%1").arg(r)] = LeastMs(repeat, [&] { shown = Show(state, request); });
    QJsonObject answer;
    answer["route_chars"] = shown.route ? static_cast<double>(shown.route->size()) : -1.0;
    answer["total"] = Text(r == 1 ? shown.distance : shown.time);
    answer["message"] = Text(shown.message);
    answer["error"] = Text(shown.error);
    out[QStringLiteral("req%1").arg(r)] = answer;
  }
  out["ms"] = ms;
  std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  return 0;
}
