// The map's data without a window: the nearest piece and hit testing, the lines drawn from
// end points, the GeoPackage geometry blobs, the steps and the route's GeoJSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "codec/wkb.h"
#include "map/geometry_reader.h"
#include "map/piece_index.h"
#include "map/prepared_geometry.h"
#include "map/route_geojson.h"
#include "map/route_steps.h"
#include "road_fixture.h"

namespace {

// Lines in a layout's units, one per record; an empty list is a record without a line.
NetworkGeometry LayoutOf(const std::vector<std::vector<MapPoint>>& lines,
                         GeometrySource source = GeometrySource::Layout) {
  NetworkGeometry g;
  for (const auto& line : lines) g.AddLine(line);
  g.source = source;
  return g;
}

// r0 none; r1 east and r2 west along the same street; r3 north from its east end; r4 a
// point.
NetworkGeometry Street() {
  return LayoutOf({{}, {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, {{10, 0}, {10, 10}}, {{20, 20}}});
}

TEST(PieceIndex, NearestPiece) {
  const PieceIndex index(Street());
  struct Case {
    MapPoint point;
    std::size_t record;
    double distance;
  } cases[] = {
      {{5, -1}, 1, 1},                     // south of the street: the eastbound side
      {{5, 1}, 2, 1},                      // north of it: the westbound side
      {{5, 0}, 1, 0},                      // on it: the first in table order
      {{-3, -4}, 1, 5},                    // beyond its end, measured to the end point
      {{11, 5}, 3, 1},  {{20, 21}, 4, 1},  // a line of one point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    const auto hit = index.Nearest(c.point);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->record, c.record);
    EXPECT_DOUBLE_EQ(hit->distance, c.distance);
  }
  EXPECT_FALSE(PieceIndex(LayoutOf({{}, {}})).Nearest({0, 0}));
}

// Lines with a point that is not finite or not on the Earth are left out, counted, and move
// neither another pick nor the plane it is measured on: picks are those of the intact lines
// alone. A point that is not finite picks nothing.
TEST(PieceIndex, BrokenLinesAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<MapPoint> intact_a = {{0, 0}, {0.001, 0}}, intact_b = {{0, 0.01}, {0.001, 0.01}};
  const std::vector<std::vector<MapPoint>> broken = {
      {{nan, 0}, {0.001, 0.0001}}, {{0, inf}, {0.0005, 0.0001}}, {{0, 1e308}, {0, 0.0001}},
      {{181, 0}, {0, 0.0001}},      {{0, 0.0001}, {0, -90.5}},  {{-inf, -inf}}};
  std::vector<std::vector<MapPoint>> mixed = {intact_a};
  mixed.insert(mixed.end(), broken.begin(), broken.end());
  mixed.push_back(intact_b);
  const PieceIndex index(LayoutOf(mixed, GeometrySource::Stored));
  const PieceIndex alone(LayoutOf({intact_a, {}, {}, {}, {}, {}, {}, intact_b}, GeometrySource::Stored));
  EXPECT_EQ(index.LeftOut(), broken.size());
  EXPECT_EQ(alone.LeftOut(), 0u);
  for (const MapPoint p : {MapPoint{0.0005, 0.0001}, MapPoint{0.0005, 0.004}, MapPoint{0, 0.009},
                           MapPoint{170, 80}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const auto hit = index.Nearest(p);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, *alone.Nearest(p));
    EXPECT_TRUE(std::isfinite(hit->distance));
  }
  for (const MapPoint p : {MapPoint{nan, 0}, MapPoint{0, inf}}) EXPECT_FALSE(index.Nearest(p));
  // Dropped from the geometry, they leave their records without a line.
  NetworkGeometry dropped = LayoutOf(mixed, GeometrySource::Stored);
  EXPECT_EQ(DropUnusableLines(dropped), broken.size());
  ASSERT_EQ(dropped.RecordCount(), mixed.size());
  for (std::size_t r = 0; r < mixed.size(); ++r) {
    const auto line = dropped.Line(r);
    const bool intact = r == 0 || r + 1 == mixed.size();
    EXPECT_EQ(std::vector<MapPoint>(line.begin(), line.end()),
              intact ? mixed[r] : std::vector<MapPoint>())
        << "record " << r;
  }
  EXPECT_EQ(DropUnusableLines(dropped), 0u);
  // On a layout, coordinates past kMaxPlaneCoordinate are left out too.
  const PieceIndex layout(LayoutOf({{{0, 0}, {1, 0}}, {{0, 1e300}, {1, 1e300}}, {{nan, 1}}}));
  EXPECT_EQ(layout.LeftOut(), 2u);
  EXPECT_EQ(layout.Nearest({0.5, 1e15})->record, 0u);
  // A point off the plane is nowhere near a piece: a distance to it would overflow.
  EXPECT_FALSE(layout.Nearest({1.7e308, 1.7e308}));
}

TEST(PieceIndex, WithinToleranceNearestFirstOnAnyPlane) {
  // The same queries on the layout's own plane and on a screen's: doubled, y downwards.
  const NetworkGeometry street = Street();
  const PieceIndex own(street);
  const PieceIndex screen(street, [](const MapPoint& p) { return MapPoint{2 * p.x, -2 * p.y}; });
  struct Case {
    MapPoint point;  // in the layout's units
    double tolerance;
    std::vector<std::size_t> records;
  } cases[] = {
      {{10, 1}, 1.5, {3, 2, 1}},   // on r3; r2 and r1 one unit away, westbound on this side
      {{10, -1}, 1.5, {1, 2, 3}},  // all at 1: the eastbound side first
      {{10, 1}, 0.5, {3}},        {{5, 5}, 1, {}}, {{20, 20}, 0, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " within " << c.tolerance);
    std::vector<std::size_t> found;
    for (const auto& hit : own.Within(c.point, c.tolerance)) found.push_back(hit.record);
    EXPECT_EQ(found, c.records);
    found.clear();
    for (const auto& hit : screen.Within(screen.ToPlane(c.point), 2 * c.tolerance))
      found.push_back(hit.record);
    EXPECT_EQ(found, c.records);
  }
}

TEST(PieceIndex, GeographicDistancesInMetres) {
  // 0.0001 degrees of latitude is 11.12 m; a degree of longitude shrinks with the latitude.
  const NetworkGeometry g =
      LayoutOf({{{0, 0}, {0.001, 0}}, {{10, 60}, {10.002, 60}}}, GeometrySource::Stored);
  const PieceIndex index(g);
  struct Case {
    MapPoint point;
    std::size_t record;
    double metres;
  } cases[] = {
      {{0.0005, 0.0001}, 0, 11.12},
      {{0.002, 0}, 0, 111.19},
      {{10.001, 60.0001}, 1, 11.12},
      {{10.003, 60}, 1, 55.6},
  };
  for (const Case& c : cases) {
    const auto hit = index.Nearest(c.point);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->record, c.record);
    EXPECT_NEAR(hit->distance, c.metres, 0.05);
  }
}

// The pick rule by a scan of every segment, measured as documented: on the default plane,
// re-measured in metres at the point's latitude on geographic data; the hits within a
// millionth of the least, the right-hand side first, then table order, then the nearest
// segment of the piece (then its nearest point, least in x, then y).
struct Scan {
  const NetworkGeometry& g;

  std::vector<PieceIndex::Hit> Hits(const MapPoint& point) const {
    std::vector<PieceIndex::Hit> hits;
    const LocalPlane plane = LocalPlaneOf(g);
    const MapPoint p = plane.To(point);
    for (std::size_t r = 0; r < g.RecordCount(); ++r) {
      const auto line = g.Line(r);
      if (line.empty() || !UsableLine(line, g.Geographic())) continue;
      for (std::size_t i = 0; i == 0 || i + 1 < line.size(); ++i) {
        const MapPoint ga = line[i], gb = line.size() == 1 ? ga : line[i + 1];
        const MapPoint a = plane.To(ga), b = plane.To(gb);
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t =
            len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        const MapPoint on{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        PieceIndex::Hit h;
        h.record = r;
        h.plane_distance = h.distance = std::hypot(on.x - p.x, on.y - p.y);
        h.nearest = {ga.x + (gb.x - ga.x) * t, ga.y + (gb.y - ga.y) * t};
        h.right_side = dx * (p.y - a.y) - dy * (p.x - a.x) < 0;
        if (g.Geographic())
          h.distance = std::hypot((h.nearest.x - point.x) * MetresPerDegreeOfLongitude(point.y),
                                  (h.nearest.y - point.y) * kMetresPerDegree);
        hits.push_back(h);
      }
    }
    return hits;
  }

  static std::optional<PieceIndex::Hit> Pick(std::vector<PieceIndex::Hit> hits) {
    if (hits.empty()) return std::nullopt;
    double least = hits.front().distance;
    for (const auto& h : hits) least = std::min(least, h.distance);
    std::erase_if(hits, [&](const PieceIndex::Hit& h) { return h.distance - least > 1e-6; });
    return *std::min_element(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      return std::tuple(!a.right_side, a.record, a.distance, a.nearest.x, a.nearest.y) <
             std::tuple(!b.right_side, b.record, b.distance, b.nearest.x, b.nearest.y);
    });
  }

  std::optional<PieceIndex::Hit> Nearest(const MapPoint& point) const { return Pick(Hits(point)); }

  std::optional<PieceIndex::Hit> OtherWay(const MapPoint& point, const PieceIndex::Hit& n) const {
    auto hits = Hits(point);
    // A point on the nearest line is on neither side of it.
    const bool on_line = n.distance <= 1e-6;
    std::erase_if(hits, [&](const PieceIndex::Hit& h) {
      return h.record == n.record || (!on_line && h.right_side == n.right_side) ||
             std::fabs(h.distance - n.distance) > 1e-6;
    });
    return Pick(hits);
  }
};

// Random small networks on a coarse grid (shared vertices, crossing and overlapping pieces,
// both directions of a street, zero-length segments, lone points, broken lines), in layout
// units and in longitude and latitude, asked at grid points (on vertices, exact ties), at
// random points and far away: the index built in memory and the one read from a prepared
// file answer exactly as the scan does.
TEST(PieceIndex, AnswersAsAScanOfEverySegment) {
  std::mt19937_64 random(29);
  const auto uniform = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int round = 0; round < 300; ++round) {
    const bool geographic = round % 2 == 1;
    // Layout steps of 1 (exact ties); geographic ones of 0.001 degree around Gothenburg.
    const double step = geographic ? 0.001 : 1.0;
    const MapPoint origin = geographic ? MapPoint{11.95, 57.70} : MapPoint{0, 0};
    const auto grid = [&](int x, int y) { return MapPoint{origin.x + x * step, origin.y + y * step}; };
    std::vector<std::vector<MapPoint>> lines;
    const int records = uniform(1, round % 10 == 0 ? 120 : 30);
    for (int r = 0; r < records; ++r) {
      std::vector<MapPoint> line;
      const int kind = uniform(0, 9);
      if (kind == 0 && !lines.empty()) {  // the other direction of an earlier piece
        line.assign(lines.back().rbegin(), lines.back().rend());
      } else if (kind != 1) {
        for (int n = uniform(1, 5), i = 0; i < n; ++i) line.push_back(grid(uniform(0, 6), uniform(0, 6)));
        if (kind == 2) line.push_back(line.back());  // a zero-length segment
        if (kind == 3) line[0].x = std::numeric_limits<double>::quiet_NaN();
      }
      lines.push_back(line);
    }
    NetworkGeometry g = LayoutOf(lines, geographic ? GeometrySource::Stored : GeometrySource::Layout);

    GeometryRead read;
    read.geometry = g;
    PreparedWriter writer;
    AddPreparedGeometry(writer, read);
    const std::vector<unsigned char> bytes = writer.Bytes();
    auto parsed = PreparedFile::FromBytes(bytes);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<PreparedFile>>(parsed));
    auto back = ReadPreparedGeometry(std::get<std::shared_ptr<PreparedFile>>(parsed), lines.size());
    ASSERT_TRUE(std::holds_alternative<GeometryRead>(back)) << std::get<std::string>(back);
    const NetworkGeometry& mapped = std::get<GeometryRead>(back).geometry;
    ASSERT_TRUE(mapped.piece_tree);

    const PieceIndex built(g), prepared(mapped);
    // The prepared index is used where it lies, not made again.
    EXPECT_EQ(prepared.Tree().segments.data(), mapped.piece_tree->segments.data());
    EXPECT_EQ(prepared.LeftOut(), built.LeftOut());
    const Scan scan{g};
    for (int q = 0; q < 40; ++q) {
      MapPoint point;
      switch (q % 4) {
        case 0: point = grid(uniform(-1, 7), uniform(-1, 7)); break;  // vertices and ties
        case 1: point = grid(uniform(-2, 14), uniform(-2, 14)); point.x -= step * uniform(0, 12) / 2; break;
        case 2:
          point = {origin.x + std::uniform_real_distribution<double>(-1, 8)(random) * step,
                   origin.y + std::uniform_real_distribution<double>(-1, 8)(random) * step};
          break;
        default: point = grid(uniform(-5000, 5000), uniform(-5000, 5000)); break;  // far away
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " at " << point.x << "," << point.y);
      const auto expected = scan.Nearest(point);
      for (const PieceIndex* index : {&built, &prepared}) {
        const auto hit = index->Nearest(point);
        ASSERT_EQ(hit.has_value(), expected.has_value());
        if (!hit) continue;
        EXPECT_EQ(*hit, *expected);
        EXPECT_EQ(index->OtherWay(point, *hit), scan.OtherWay(point, *expected));
      }
    }
  }
}

TEST(Geometry, LinesFromEndPoints) {
  // S -> A | B; A -> D; B -> D | A. Each record runs from the end of the record of least
  // number that links to it.
  LoadedState s;
  const RoadTable table = WorkedExampleTable();
  LoadNetwork(s, table);
  const auto road = table.Ints(kRoadColumn), an_road = table.Ints(kAnRoadColumn);
  const std::vector<std::optional<MapPoint>> ends = {MapPoint{0, 0}, MapPoint{1, 1},
                                                     MapPoint{1, -1}, std::nullopt};
  const NetworkGeometry g = GeometryFromEndPoints(s.network(), ends, road, an_road);
  EXPECT_EQ(g.source, GeometrySource::EndPoints);
  EXPECT_TRUE(g.Geographic());
  const std::vector<std::vector<MapPoint>> expected = {
      {{0, 0}},          // S: no link leads to it
      {{0, 0}, {1, 1}},  // A: from S, the first to link to it (B does too)
      {{0, 0}, {1, -1}},
      {},  // D: no end point of its own
  };
  ASSERT_EQ(g.RecordCount(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const auto line = g.Line(r);
    EXPECT_EQ(std::vector<MapPoint>(line.begin(), line.end()), expected[r]) << "record " << r;
  }
  // Values outside longitude and latitude are drawn as they are, not measured in metres.
  const NetworkGeometry metres = GeometryFromEndPoints(
      s.network(), {MapPoint{500000, 6400000}, MapPoint{500100, 6400000}}, road, an_road);
  EXPECT_FALSE(metres.Geographic());
  EXPECT_EQ(GeometryFromEndPoints(s.network(), {}, road, an_road).source, GeometrySource::None);
}

// The same records in any row order - their `temp` kept, so that links lead to other nodes
// than in table order - give every record the same line: its own end point, after that of
// the record its links' numbers name.
TEST(Geometry, LinesFromEndPointsWhateverTheRowOrder) {
  const RoadRows rows = WorkedExampleTable();
  const std::vector<MapPoint> end_of = {{0, 0}, {1, 1}, {1, -1}, {2, 0}};  // by number - 1
  const std::vector<std::vector<MapPoint>> expected = {
      {{0, 0}}, {{0, 0}, {1, 1}}, {{0, 0}, {1, -1}}, {{1, 1}, {2, 0}}};
  std::vector<std::size_t> order = {0, 1, 2, 3};
  do {
    RoadRows shuffled;
    std::vector<std::optional<MapPoint>> ends;
    for (const std::size_t r : order) {
      shuffled.rows.push_back(rows.rows[r]);
      ends.push_back(end_of[r]);
    }
    const RoadTable table = shuffled;
    LoadedState s;
    LoadNetwork(s, table);
    EndPointColumns columns;
    AddNamedLinks(columns, table);
    const NetworkGeometry g = GeometryFromEndPoints(s.network(), ends, columns.road, columns.an_road);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const auto line = g.Line(k);
      EXPECT_EQ(std::vector<MapPoint>(line.begin(), line.end()), expected[order[k]])
          << "record " << order[k] + 1 << " in row " << k;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Geometry, GeoPackageLineBlobs) {
  const std::vector<MapPoint> line = {{11.97, 57.70}, {11.98, 57.71}, {-0.5, 1e-9}};
  const std::vector<unsigned char> blob = EncodeGeoPackageLine(line, 4326);
  EXPECT_EQ(DecodeGeoPackageLine(blob.data(), blob.size()), line);

  // What a blob may hold besides: no envelope, a big-endian WKB, Z values.
  std::vector<unsigned char> big = {'G', 'P', 0, 0x01, 0xE6, 0x10, 0, 0,  // no envelope
                                    0,   0,   0, 0x03, 0xEA,              // big-endian, Z
                                    0,   0,   0, 1};                      // one point
  for (double v : {1.5, -2.0, 9.0}) {
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    for (int i = 7; i >= 0; --i) big.push_back(bytes[i]);
  }
  EXPECT_EQ(DecodeGeoPackageLine(big.data(), big.size()), std::vector<MapPoint>({{1.5, -2.0}}));

  std::vector<unsigned char> truncated = blob;
  truncated.pop_back();
  std::vector<unsigned char> not_gp = blob;
  not_gp[0] = 'X';
  std::vector<unsigned char> point = blob;
  point[8 + 32 + 1] = 1;  // a POINT, not a line
  const std::vector<unsigned char> empty = EncodeGeoPackageLine({}, 4326);
  for (const auto& bad : {truncated, not_gp, point, empty})
    EXPECT_FALSE(DecodeGeoPackageLine(bad.data(), bad.size()));
  EXPECT_FALSE(DecodeGeoPackageLine(nullptr, 0));
}

TEST(RouteSteps, ConsecutiveNamesMakeOneStep) {
  // A -> A -> B -> B -> B -> C -> A, weights on the links taken; B's second link is its
  // `an_road` link.
  const LoadedState s = NetworkOf({{1, "A", 2, -1, 3, 0, 0, 0.5},
                                  {2, "A", 3, -2, 4, 0, 0, 1.0},
                                  {3, "B", 4, -2, 5, 0, 0, 2.0},
                                  {4, "B", 0, -2, 0, 5, 6, 0.0, 0.25},
                                  {5, "B", 6, -2, 7, 0, 0, 1.5},
                                  {6, "C", 7, -2, 8, 0, 0, 3.0},
                                  {7, "A"}});
  using L = LinkSide;
  struct Case {
    RoutePath route;
    std::vector<RouteStep> steps;
    double length, time;
  } cases[] = {
      {{{0, 1, 2, 3, 4, 5, 6}, {L::Road, L::Road, L::Road, L::AnRoad, L::Road, L::Road}},
       {{"A", 0, 2, 3, 0.5},
        {"B", 2, 3, 4 + 5 + 6, 1.0 + 2.0 + 0.25},
        {"C", 5, 1, 7, 1.5},
        {"A", 6, 1, 8, 3.0}},
       33,
       8.25},
      {{{3}, {}}, {{"B", 0, 1, 0, 0}}, 0, 0},  // the start alone: nothing driven yet
      {{}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const RouteSteps steps = MakeRouteSteps(s.network(), c.route);
    EXPECT_EQ(steps.steps, c.steps);
    EXPECT_EQ(steps.total_length, c.length);
    EXPECT_EQ(steps.total_time, c.time);
  }
}

// Figures as the directions show them: metres, kilometres past 10 km, times rounded and as
// h:mm:ss from an hour; figures of units not known only rounded.
TEST(RouteSteps, ReadableFigures) {
  struct Case {
    bool length;  // else a time
    double value;
    const char* unit;
    const char* text;
  } cases[] = {
      {true, 8.39498376623377, "km", "8395 m"},
      {true, 0.0004, "km", "0 m"},
      {true, 9999.4, "m", "9999 m"},
      {true, 10000, "m", "10 km"},
      {true, 12345.6, "m", "12,3 km"},
      {true, 2.25, "", "2,3"},
      {true, 0.01234, "mi", "0,012 mi"},
      {false, 0.601714285714286, "分鐘", "0,6 分鐘"},
      {false, 59.96, "min", "60 min"},
      {false, 60, "分鐘", "1:00:00"},
      {false, 3725.4, "s", "1:02:05"},
      {false, 0.07, "", "0,07"},
      {false, 150.4, "", "150"},
      {false, 0, "分鐘", "0 分鐘"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.length ? ReadableLength(c.value, c.unit, ",") : ReadableTime(c.value, c.unit, ","),
              c.text)
        << c.value << " " << c.unit;
}

TEST(RouteGeoJson, LineOfThePiecesInOrder) {
  LoadedState s;
  LoadNetwork(s, WorkedExampleTable());  // S -> B -> A -> D is the best by length
  const NetworkGeometry g = LayoutOf(
      {{{0, 0}, {0.5, 0.5}}, {{1, 0}, {2, 0}, {3, 0}}, {{0.5, 0.5}, {1, 0}}, {{3, 0}, {4, 1}}},
      GeometrySource::Stored);
  const RoutePath route{{0, 2, 1, 3}, {LinkSide::AnRoad, LinkSide::AnRoad, LinkSide::Road}};
  const RouteSteps steps = MakeRouteSteps(s.network(), route);
  const auto doc = nlohmann::json::parse(RouteGeoJson(s.network(), g, route, steps, {"m", "分鐘"}));
  EXPECT_EQ(doc["type"], "Feature");
  EXPECT_EQ(doc["geometry"]["type"], "LineString");
  // Every point of the pieces in route order; where one piece ends the next begins, and
  // that point stands once.
  const std::vector<std::vector<double>> expected = {{0, 0}, {0.5, 0.5}, {1, 0},
                                                     {2, 0}, {3, 0},     {4, 1}};
  EXPECT_EQ(doc["geometry"]["coordinates"].get<std::vector<std::vector<double>>>(), expected);
  const auto& p = doc["properties"];
  EXPECT_EQ(p["names"], nlohmann::json({"S", "B", "A", "D"}));
  EXPECT_EQ(p["records"], nlohmann::json({1, 3, 2, 4}));
  EXPECT_EQ(p["steps"].size(), 4u);
  EXPECT_EQ(p["steps"][1], nlohmann::json({{"name", "B"}, {"length", 2.0}, {"time", 0.75}}));
  EXPECT_EQ(p["total_length"], 4.0);
  EXPECT_EQ(p["units"], nlohmann::json({{"length", "m"}, {"time", "分鐘"}}));

  // A layout is not on the Earth: no geometry, the rest as before.
  const auto layout =
      nlohmann::json::parse(RouteGeoJson(s.network(), LayoutOf({{{0, 0}, {1, 1}}}), route, steps, {}));
  EXPECT_TRUE(layout["geometry"].is_null());
  EXPECT_EQ(layout["properties"]["names"].size(), 4u);
}

// The text is made as it is written, and is what a JSON library writes of it: compact, keys
// in order, numbers and strings spelt alike.
TEST(RouteGeoJson, TextAsAJsonLibraryWritesIt) {
  const LoadedState s = NetworkOf({{1, "引號\"與\\反斜線", 2, -1, 1000000, 0, 0, 1e-5},
                                  {2, "控制\x01\n字元", 3, 0, 3, 0, 0, 0.1},
                                  {3, "", 0, 1, 0, 0, 0, 0}});
  const NetworkGeometry g = LayoutOf(
      {{{0.1, 1e-7}, {179.99999999999997, -89.5}}, {{179.99999999999997, -89.5}, {-0.0, 3}}, {{-0.0, 3}, {1, 2}}},
      GeometrySource::Stored);
  const RoutePath route{{0, 1, 2}, {LinkSide::Road, LinkSide::Road}};
  const RouteSteps steps = MakeRouteSteps(s.network(), route);
  for (const NetworkGeometry& geometry : {g, LayoutOf({})}) {
    const std::string text = RouteGeoJson(s.network(), geometry, route, steps, {"公尺", "\t"});
    EXPECT_EQ(text, nlohmann::json::parse(text).dump());
  }
}

// Lines from end points show a record from where the first record linking to it ends; the
// route's line runs from end point to end point along the route's own links instead, also
// where it enters a record from another record than that one.
TEST(RouteGeoJson, EndPointLinesFollowTheRoutesLinks) {
  LoadedState s;
  const RoadTable table = WorkedExampleTable();
  LoadNetwork(s, table);  // S -> A | B; A -> D; B -> D | A
  // A and B drawn from S; D drawn from A, the record of least number to link to it.
  const NetworkGeometry g =
      GeometryFromEndPoints(s.network(), {MapPoint{0, 0}, MapPoint{1, 1}, MapPoint{1, -1}, MapPoint{2, 0}},
                            table.Ints(kRoadColumn), table.Ints(kAnRoadColumn));
  ASSERT_EQ(g.source, GeometrySource::EndPoints);
  struct Case {
    const char* what;
    RoutePath route;
    std::vector<std::vector<double>> coordinates;
  };
  const Case cases[] = {
      {"S -> A -> D: the lines as drawn",
       {{0, 1, 3}, {LinkSide::Road, LinkSide::Road}},
       {{0, 0}, {1, 1}, {2, 0}}},
      {"S -> B -> A -> D: A entered from B, not from S",
       {{0, 2, 1, 3}, {LinkSide::AnRoad, LinkSide::AnRoad, LinkSide::Road}},
       {{0, 0}, {1, -1}, {1, 1}, {2, 0}}},
      {"S -> B -> D: D entered from B, not from A",
       {{0, 2, 3}, {LinkSide::AnRoad, LinkSide::Road}},
       {{0, 0}, {1, -1}, {2, 0}}},
  };
  for (const Case& c : cases) {
    const auto doc =
        nlohmann::json::parse(RouteGeoJson(s.network(), g, c.route, MakeRouteSteps(s.network(), c.route), {"m", ""}));
    EXPECT_EQ(doc["geometry"]["type"], "LineString") << c.what;
    EXPECT_EQ(doc["geometry"]["coordinates"].get<std::vector<std::vector<double>>>(), c.coordinates)
        << c.what;
  }
}

}  // namespace
