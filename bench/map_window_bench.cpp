// The window's map: how long the window with its map takes to open, a redraw of the whole
// network and of closer views after a pan, finding the piece under the cursor, the map's
// own memory, the reachable highlight after a start pick, the find box's list a keystroke,
// and the whole network as a picture (PNG, SVG, PDF).
//
//   map_window_bench DATABASE [FOLDER [ROUNDS]]   the figures for the window on DATABASE;
//                                 with FOLDER, also the opening from a prepared network kept
//                                 there (once to prepare it, then ROUNDS times, 5 unless
//                                 given, in turn with as many openings from the database)
//   map_window_bench grid SIDE OUT       writes a SIDE x SIDE grid of roads with `x`/`y` columns
//                                 (SIDE^2 pieces, 50 m apart, near Gothenburg) to OUT
//
// Opening is wall-clock time; redraws and finding a piece are medians of the processor time
// of repeated runs, in milliseconds. Qt's offscreen platform on a screen of 1920 x 1080, a
// window of 1400 x 800 pixels, in a configuration folder of its own (no kept layout).
#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "map/source_geometry.h"
#include "map/map_picture.h"
#include "map/map_scene.h"
#include "network/road_source.h"
#include "networks.h"
#include "ui/Unit1.h"
#include "ui/alerts.h"
#include "ui/map_side.h"
#include "ui/name_completer.h"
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
  // The window as first opened, not as some earlier run left its layout.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  // Qt's offscreen screen is 800 x 600, too small for the form and a map beside it: a screen
  // of 1920 x 1080 instead.
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
    QFile screen(settings.filePath(QStringLiteral("screen.json")));
    if (screen.open(QIODevice::WriteOnly))
      screen.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                     "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
  }
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2 || args.size() > 4) {
    std::fprintf(stderr,
                 "usage: map_window_bench DATABASE [FOLDER [ROUNDS]] | "
                 "map_window_bench grid SIDE OUT\n");
    return 2;
  }
  Message error;
  std::unique_ptr<RoadSource> source;
  CapturingAlerts alerts;
  std::unique_ptr<TForm1> form;
  std::printf("map on %s\n", qPrintable(args[1]));

  // The same opening with the prepared network: the first prepares it, then rounds of it and
  // of the opening from the database alone, taken in turn, each step timed.
  if (args.size() >= 3) {
    const int rounds = args.size() == 4 ? std::max(1, args[3].toInt()) : 5;
    struct Steps {
      std::vector<double> open, form, load, show, draw, total;
    } prepared_steps, database_steps;
    for (int run = 0; run <= 2 * rounds; ++run) {
      const bool prepared = run == 0 || run % 2 == 1;
      Steps& steps = prepared ? prepared_steps : database_steps;
      QElapsedTimer total, step;
      total.start();
      step.start();
      Message why;
      const auto opened = RoadSource::Open(args[1], {}, why);
      if (!opened) qFatal("%s", ChineseText(why).c_str());
      const double open_ms = Ms(step);
      step.restart();
      {
        TForm1 window(*opened, &alerts);
        const double form_ms = Ms(step);
        step.restart();
        if (prepared) window.UsePrepared(args[2]);
        window.Create();
        const double load_ms = Ms(step);
        step.restart();
        window.resize(1400, 800);
        window.show();
        QApplication::processEvents();
        const double show_ms = Ms(step);
        step.restart();
        window.mapSide()->map()->repaint();
        const double draw_ms = Ms(step);
        const double total_ms = Ms(total);
        if (run == 0) {
          std::printf("  %-52s %9.1f ms\n", "open, preparing the network (once)", total_ms);
          continue;
        }
        steps.open.push_back(open_ms);
        steps.form.push_back(form_ms);
        steps.load.push_back(load_ms);
        steps.show.push_back(show_ms);
        steps.draw.push_back(draw_ms);
        steps.total.push_back(total_ms);
      }
    }
    for (const auto& [what, steps] : {std::pair{"open from the prepared network", &prepared_steps},
                                      std::pair{"open from the database", &database_steps}}) {
      std::printf("  %-52s %9.1f ms (median of %d)\n", what, Median(steps->total), rounds);
      std::printf("  %-52s %9.1f ms\n", "  of which: the database opened", Median(steps->open));
      std::printf("  %-52s %9.1f ms\n", "  the window's widgets", Median(steps->form));
      std::printf("  %-52s %9.1f ms\n", "  the network and the map loaded", Median(steps->load));
      std::printf("  %-52s %9.1f ms\n", "  shown, laid out and first drawn", Median(steps->show));
      std::printf("  %-52s %9.1f ms\n", "  drawn again", Median(steps->draw));
    }
  }

  QElapsedTimer open;
  open.start();
  source = RoadSource::Open(args[1], {}, error);
  if (!source) qFatal("%s", ChineseText(error).c_str());
  form = std::make_unique<TForm1>(*source, &alerts);
  form->Create();
  form->resize(1400, 800);
  form->show();
  QApplication::processEvents();
  MapView* map = form->mapSide()->map();
  std::printf("  %-52s %4d x %d\n", "the map's pixels", map->width(), map->height());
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
        std::make_unique<GeometryRead>(ReadSourceGeometry(*source, form->model().network()));
    std::printf("  %-52s %9.1f ms\n", "  of which: read the lines (again)", Ms(t));
    t.restart();
    auto scene = std::make_unique<MapScene>(std::move(read->geometry), form->model().network());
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

  // The reachable area: after a start pick's answer (the destination list filled), the
  // records it names and the map drawn with them highlighted, for starts at random pieces.
  {
    map->FitAll();
    QApplication::processEvents();
    std::uniform_int_distribution<std::size_t> any(0, records - 1);
    std::vector<double> times, listing, clearing;
    std::vector<double> sizes;
    for (int i = 0; i < 40 && times.size() < 20; ++i) {
      const std::size_t start = any(rng);
      if (map->scene()->Line(start).empty()) continue;
      form->PickStartRecord(start);
      QApplication::processEvents();
      // The pick's answer drew the area already: drawn again from none.
      const double clear = CpuMs();
      map->SetReachable({});
      map->repaint();
      clearing.push_back(CpuMs() - clear);
      const double begin = CpuMs();
      std::vector<std::size_t> reachable = form->model().ReachableRecords();
      listing.push_back(CpuMs() - begin);
      map->SetReachable(std::move(reachable));
      map->repaint();
      times.push_back(CpuMs() - begin);
      sizes.push_back(static_cast<double>(map->reachable().size()));
    }
    std::printf("  %-52s %9.2f ms (max %.2f; median %.0f pieces)\n",
                "reachable highlight after a start pick", Median(times),
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
                Median(sizes));
    std::printf("  %-52s %9.2f ms\n", "  of which: the records the list names", Median(listing));
    std::printf("  %-52s %9.2f ms\n", "  (the same view drawn without the area)", Median(clearing));
  }

  // The find box: each keystroke filters the names and shows the list.
  {
    QLineEdit* find = form->mapSide()->findBox();
    find->setFocus();
    std::vector<double> times;
    for (const char* name : {"Kungsgatan", "Vasagatan", "Eklandagatan", "ab", "gatan"}) {
      find->clear();
      QApplication::processEvents();
      for (const QChar c : QString::fromUtf8(name)) {
        const double begin = CpuMs();
        QTest::keyClicks(find, QString(c));
        QApplication::processEvents();
        times.push_back(CpuMs() - begin);
      }
    }
    find->clear();
    form->mapSide()->findOffers()->completer()->popup()->hide();
    std::printf("  %-52s %9.2f ms (max %.2f, %zu keys)\n", "find box: a keystroke's list",
                Median(times), *std::max_element(times.begin(), times.end()), times.size());
  }

  // The whole network as a picture 1200 x 800 pixels, as --map-image draws it: drawn, and
  // drawn and written (into memory-backed /tmp files, replaced each time).
  {
    const MapScene& scene = *map->scene();
    Viewport view;
    view.SetSize(1200, 800);
    view.Fit(scene.Bounds(), kMapFitMargin, kMapPointScale);
    const double draw = Timed(5, [&] {
      QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
      QPainter painter(&image);
      DrawMapPicture(painter, scene, view, &form->model().network(), {}, {});
    });
    std::printf("  %-52s %9.2f ms\n", "map picture of the whole network, drawn", draw);
    for (const auto& [format, suffix] :
         {std::pair{PictureFormat::Png, "png"}, std::pair{PictureFormat::Svg, "svg"},
          std::pair{PictureFormat::Pdf, "pdf"}}) {
      const QString path = QDir::temp().filePath(QStringLiteral("map_window_bench.") + suffix);
      const double ms = Timed(5, [&] {
        const auto why = WritePicture(
            path, format, QSize(1200, 800),
            [&](QPainter& painter) { DrawMapPicture(painter, scene, view, &form->model().network(), {}, {}); },
            {});
        if (why) qFatal("%s", qPrintable(*why));
      });
      char what[96];
      std::snprintf(what, sizeof what, "  drawn and written as %s (%lld bytes)", suffix,
                    static_cast<long long>(QFileInfo(path).size()));
      std::printf("  %-52s %9.2f ms\n", what, ms);
      QFile::remove(path);
    }
  }
  form.reset();
  source.reset();
  return 0;
}
