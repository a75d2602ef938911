// The window's map: how long the window with its map takes to open, a redraw of the whole
// network and of closer views after a pan, finding the piece under the cursor, and the map's
// own memory.
//
//   map_window_bench DATABASE            the figures for the window on DATABASE
//   map_window_bench grid SIDE OUT       writes a SIDE x SIDE grid of roads with `x`/`y` columns
//                                 (SIDE^2 pieces, 50 m apart, near Gothenburg) to OUT
//
// Opening is wall-clock time; redraws and finding a piece are medians of the processor time
// of repeated runs, in milliseconds. Qt's offscreen platform, a window of 1400 x 800 pixels.
#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "map/geometry_reader.h"
#include "map/map_scene.h"
#include "network/road_database.h"
#include "networks.h"
#include "ui/Unit1.h"
#include "ui/alerts.h"
#include "ui/map_side.h"
#include "ui/map_view.h"

namespace {

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The thread's processor time, in milliseconds: on a machine that other work shares, the
// time the step itself takes.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The median processor time of `runs` runs of `step`, in milliseconds.
double Timed(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = CpuMs();
    step();
    times.push_back(CpuMs() - start);
  }
  return Median(times);
}

// Bytes in use on the heap, small blocks and large (mapped) ones.
std::size_t Heap() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

int WriteGrid(int side, const std::string& out) {
  const BenchNetwork net = GridNetwork(side, side);
  std::remove(out.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db,
               "CREATE TABLE \"1\" (number INTEGER, roadname TEXT, road INTEGER, temp INTEGER, "
               "road_numeral INTEGER, an_road INTEGER, an_road_numeral INTEGER, road_speed REAL, "
               "an_road_speed REAL, x REAL, y REAL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"1\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                     nullptr);
  for (std::size_t i = 0; i < net.roads.size(); ++i) {
    const Road& r = net.roads[i];
    const int x = static_cast<int>(i) % side, y = static_cast<int>(i) / side;
    sqlite3_bind_int(insert, 1, r.number);
    sqlite3_bind_text(insert, 2, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.road);
    sqlite3_bind_int(insert, 4, r.temp);
    sqlite3_bind_int(insert, 5, r.road_numeral);
    sqlite3_bind_int(insert, 6, r.an_road);
    sqlite3_bind_int(insert, 7, r.an_road_numeral);
    sqlite3_bind_double(insert, 8, r.road_speed);
    sqlite3_bind_double(insert, 9, r.an_road_speed);
    sqlite3_bind_double(insert, 10, 11.5 + x * 0.00084);  // about 50 m at 57.7 degrees north
    sqlite3_bind_double(insert, 11, 58.0 - y * 0.00045);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::printf("wrote %s: %zu roads\n", out.c_str(), net.roads.size());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::string(argv[1]) == "grid") return WriteGrid(std::stoi(argv[2]), argv[3]);
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: map_window_bench DATABASE | map_window_bench grid SIDE OUT\n");
    return 2;
  }
  const QString connection = QStringLiteral("map_window_bench");
  CapturingAlerts alerts;
  std::unique_ptr<TForm1> form;
  std::printf("map on %s\n", qPrintable(args[1]));

  QElapsedTimer open;
  open.start();
  if (const auto error = OpenRoadDatabase(args[1], connection))
    qFatal("%s", ChineseText(*error).c_str());
  form = std::make_unique<TForm1>(connection, &alerts);
  form->Create();
  form->resize(1400, 800);
  form->show();
  QApplication::processEvents();
  MapView* map = form->mapSide()->map();
  map->repaint();
  std::printf("  %-52s %9.1f ms\n", "open: database, form, load, map, first drawing", Ms(open));
  if (!map->scene()) {
    std::printf("  no map: %s\n", qPrintable(form->mapSide()->note()));
    return 0;
  }
  const std::size_t records = map->scene()->RecordCount();
  std::printf("  %-52s %9zu (%zu points)\n", "records with lines", records,
              map->scene()->geometry().points.size());

  // The map's own memory and time: the lines, the boxes' R-tree and the drawn-from table,
  // built again on their own.
  {
    const std::size_t before = Heap();
    QElapsedTimer t;
    t.start();
    auto read =
        std::make_unique<GeometryRead>(ReadNetworkGeometry(args[1].toStdString(), form->state()));
    std::printf("  %-52s %9.1f ms\n", "  of which: read the lines (again)", Ms(t));
    t.restart();
    auto scene = std::make_unique<MapScene>(std::move(read->geometry), form->state());
    std::printf("  %-52s %9.1f ms\n", "  of which: the map's index of them (again)", Ms(t));
    read.reset();
    const std::size_t bytes = Heap() - before;
    std::printf("  %-52s %9.1f bytes\n", "map memory a piece (lines, indexes)",
                static_cast<double>(bytes) / static_cast<double>(records));
  }

  constexpr int kRuns = 21;
  map->FitAll();
  QApplication::processEvents();
  const double whole_scale = map->viewport().scale();
  const auto redraw_whole = [&] {
    map->FitAll();
    map->repaint();
  };
  std::printf("  %-52s %9.2f ms\n", "redraw, the whole network", Timed(kRuns, redraw_whole));

  // Closer views, each redrawn after a pan of 40 pixels.
  const WorldBox bounds = map->scene()->Bounds();
  const WorldPoint middle{(bounds.min_x + bounds.max_x) / 2, (bounds.min_y + bounds.max_y) / 2};
  std::mt19937 rng(7);
  for (const double zoom : {4.0, 16.0, 64.0, 0.0}) {
    // 0: street level, 1 pixel a metre on geographic data.
    const double scale = zoom > 0 ? whole_scale * zoom : 1.0;
    map->viewport().SetCenterAndScale(middle, scale);
    int direction = 1;
    const double ms = Timed(kRuns, [&] {
      map->viewport().Pan(40 * direction, 0);
      direction = -direction;
      map->ViewportChanged();
      map->repaint();
    });
    char what[96];
    if (zoom > 0)
      std::snprintf(what, sizeof what, "redraw after a pan, %gx the whole network", zoom);
    else
      std::snprintf(what, sizeof what, "redraw after a pan, street level (1 px/m)");
    std::printf("  %-52s %9.2f ms\n", what, ms);

    // The piece under the cursor at points of this view.
    std::uniform_real_distribution<double> x(0, map->width()), y(0, map->height());
    std::vector<double> finds;
    int found = 0;
    for (int i = 0; i < 1000; ++i) {
      const QPointF at(x(rng), y(rng));
      const double start = CpuMs();
      found += map->PieceAt(at).has_value();
      finds.push_back(CpuMs() - start);
    }
    std::printf("  %-52s %9.4f ms (max %.4f, %d of 1000 on a piece)\n",
                "  hover/click: the piece under the cursor", Median(finds),
                *std::max_element(finds.begin(), finds.end()), found);
  }
  form.reset();
  CloseRoadDatabase(connection);
  return 0;
}
