// The map's data on the Gothenburg network: reading the pieces' lines of the GeoPackage,
// indexing them, and the lookups a click or a hover makes (the nearest piece; the pieces
// within reach). The database is build-release/gothenburg.sqlite (scripts/sample-city), or
// the file named by ROADROUTE_GOTHENBURG; without it the benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "map/geometry_reader.h"
#include "map/piece_index.h"
#include "map/prepared_geometry.h"
#include "network/loader.h"

namespace {

std::string DatabasePath() {
  const char* path = std::getenv("ROADROUTE_GOTHENBURG");
  return path != nullptr ? path : "build-release/gothenburg.sqlite";
}

// The city's stored lines, read over a read-only handle of their own.
GeometryRead ReadFileGeometry(const RoadNetwork& network) {
  sqlite3* db = nullptr;
  GeometryRead read;
  if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    read = ReadNetworkGeometry(db, kRoadTableName, network, nullptr);
  sqlite3_close(db);
  return read;
}

Cell CellOf(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return Cell::Int(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return Cell::Real(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
      return Cell::Text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    default:
      return Cell::Null();
  }
}

// The network as the window loads it, and the lines, read once.
struct City {
  SharedNetwork network;
  NetworkGeometry geometry;
  bool ok = false;

  City() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return;
    }
    RoadRows table;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT number, roadname, road, temp, road_numeral, an_road, "
                       "an_road_numeral, road_speed, an_road_speed FROM \"1\"",
                       -1, &stmt, nullptr);
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      RoadRow row;
      Cell* cells[] = {
          &row.number,  &row.roadname,        &row.road,       &row.temp,         &row.road_numeral,
          &row.an_road, &row.an_road_numeral, &row.road_speed, &row.an_road_speed};
      for (int c = 0; c < 9; ++c) *cells[c] = CellOf(stmt, c);
      table.rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    network = LoadNetwork(table).network;
    GeometryRead read = ReadFileGeometry(*network);
    geometry = std::move(read.geometry);
    ok = !read.error && geometry.source == GeometrySource::Stored;
  }
};

City& TheCity() {
  static City city;
  return city;
}

// Points spread over the city's extent: clicks anywhere on the map.
std::vector<MapPoint> RandomPoints(const NetworkGeometry& g, std::size_t n) {
  MapBounds b;
  GeometryBounds(g, b);
  std::mt19937 random(16);
  std::uniform_real_distribution<double> x(b.min.x, b.max.x), y(b.min.y, b.max.y);
  std::vector<MapPoint> points(n);
  for (MapPoint& p : points) p = {x(random), y(random)};
  return points;
}

void BM_ReadGeometry(benchmark::State& s) {
  City& city = TheCity();
  if (!city.ok) return s.SkipWithError(("no geometry in " + DatabasePath()).c_str());
  for (auto _ : s) {
    GeometryRead read = ReadFileGeometry(*city.network);
    benchmark::DoNotOptimize(read.geometry.points.data());
  }
  s.counters["pieces"] = static_cast<double>(city.geometry.RecordCount());
  s.counters["points"] = static_cast<double>(city.geometry.points.size());
}
BENCHMARK(BM_ReadGeometry)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State& s) {
  City& city = TheCity();
  if (!city.ok) return s.SkipWithError(("no geometry in " + DatabasePath()).c_str());
  for (auto _ : s) {
    PieceIndex index(city.geometry);
    benchmark::DoNotOptimize(index.SegmentCount());
  }
  s.counters["segments"] = static_cast<double>(PieceIndex(city.geometry).SegmentCount());
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// One click: the nearest piece to a point anywhere on the map.
void BM_NearestPiece(benchmark::State& s) {
  City& city = TheCity();
  if (!city.ok) return s.SkipWithError(("no geometry in " + DatabasePath()).c_str());
  const PieceIndex index(city.geometry);
  const std::vector<MapPoint> points = RandomPoints(city.geometry, 4096);
  std::size_t i = 0;
  for (auto _ : s) benchmark::DoNotOptimize(index.Nearest(points[i++ % points.size()]));
}
BENCHMARK(BM_NearestPiece)->Unit(benchmark::kMicrosecond);

// One hover: the pieces within 10 m (a few pixels at street level) of a point.
void BM_PiecesWithin10m(benchmark::State& s) {
  City& city = TheCity();
  if (!city.ok) return s.SkipWithError(("no geometry in " + DatabasePath()).c_str());
  const PieceIndex index(city.geometry);
  const std::vector<MapPoint> points = RandomPoints(city.geometry, 4096);
  std::size_t i = 0;
  for (auto _ : s)
    benchmark::DoNotOptimize(index.Within(index.ToPlane(points[i++ % points.size()]), 10.0));
}
BENCHMARK(BM_PiecesWithin10m)->Unit(benchmark::kMicrosecond);

// A run's first pick from a prepared file: mapping the file, reading the lines and their
// index where they lie (each section's checksum checked on this first use), and one nearest
// piece. The file is in the page cache, as a run's is. With argument 1 the bytes are read
// from memory already touched: what is left is the checksums' own cost.
void BM_FirstPickFromPreparedFile(benchmark::State& s) {
  City& city = TheCity();
  if (!city.ok) return s.SkipWithError(("no geometry in " + DatabasePath()).c_str());
  GeometryRead lines;
  lines.geometry = city.geometry;
  PreparedWriter writer;
  AddPreparedGeometry(writer, lines);
  const std::vector<unsigned char> bytes = writer.Bytes();
  const std::string path = "map_bench.roadroute-prepared";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::vector<MapPoint> points = RandomPoints(city.geometry, 4096);
  std::size_t i = 0;
  for (auto _ : s) {
    auto mapped = s.range(0) == 0 ? PreparedFile::Map(path) : PreparedFile::FromBytes(bytes);
    auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped);
    if (file == nullptr) return s.SkipWithError("the prepared file was refused");
    auto read = ReadPreparedGeometry(*file, city.geometry.RecordCount());
    auto* got = std::get_if<GeometryRead>(&read);
    if (got == nullptr) return s.SkipWithError("the prepared lines were refused");
    const PieceIndex index(got->geometry);
    benchmark::DoNotOptimize(index.Nearest(points[i++ % points.size()]));
  }
  std::remove(path.c_str());
  s.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FirstPickFromPreparedFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
