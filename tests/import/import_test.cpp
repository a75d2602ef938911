// roadroute-import as a user runs it: small OpenStreetMap files of known shape, read as XML
// and as PBF, give exactly the expected road tables, which roadroute then answers on; every
// bad input gets its error and leaves no file behind.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "import/way_tags.h"
#include "map/geometry_reader.h"

namespace {

// ---- the tag rules ---------------------------------------------------------------------

struct ProfileCase {
  const char* what;
  std::map<std::string, std::string> tags;
  bool drivable;
  const char* name = "";
  double speed_kmh = 0.0;
  bool forward = true;
  bool backward = true;
};

const ProfileCase kProfileCases[] = {
    {"two-way street", {{"highway", "residential"}, {"name", "中山路"}}, true, "中山路", 30},
    {"oneway yes",
     {{"highway", "residential"}, {"oneway", "yes"}},
     true,
     kUnnamedRoad,
     30,
     true,
     false},
    {"oneway 1", {{"highway", "service"}, {"oneway", "1"}}, true, kUnnamedRoad, 20, true, false},
    {"oneway true",
     {{"highway", "tertiary"}, {"oneway", "true"}},
     true,
     kUnnamedRoad,
     50,
     true,
     false},
    {"oneway -1", {{"highway", "primary"}, {"oneway", "-1"}}, true, kUnnamedRoad, 70, false, true},
    {"roundabout",
     {{"highway", "secondary"}, {"junction", "roundabout"}},
     true,
     kUnnamedRoad,
     60,
     true,
     false},
    {"motorway", {{"highway", "motorway"}}, true, kUnnamedRoad, 110, true, false},
    {"motorway oneway no", {{"highway", "motorway"}, {"oneway", "no"}}, true, kUnnamedRoad, 110},
    {"motorway link", {{"highway", "motorway_link"}}, true, kUnnamedRoad, 60},
    {"maxspeed", {{"highway", "residential"}, {"maxspeed", "50"}}, true, kUnnamedRoad, 50},
    {"maxspeed mph",
     {{"highway", "trunk"}, {"maxspeed", "30 mph"}},
     true,
     kUnnamedRoad,
     30 * 1.609344},
    {"maxspeed of lanes", {{"highway", "trunk"}, {"maxspeed", "80;60"}}, true, kUnnamedRoad, 80},
    {"maxspeed by country",
     {{"highway", "trunk"}, {"maxspeed", "SE:urban"}},
     true,
     kUnnamedRoad,
     90},
    {"maxspeed zero", {{"highway", "living_street"}, {"maxspeed", "0"}}, true, kUnnamedRoad, 10},
    {"name:zh-TW first",
     {{"highway", "unclassified"},
      {"name", "Main"},
      {"name:zh-Hant", "大路"},
      {"name:zh-TW", "正路"}},
     true,
     "正路",
     40},
    {"name:zh-Hant before name",
     {{"highway", "unclassified"}, {"name", "Main"}, {"name:zh-Hant", "大路"}},
     true,
     "大路",
     40},
    {"ref without name", {{"highway", "trunk"}, {"ref", "台1線"}}, true, "台1線", 90},
    {"footway", {{"highway", "footway"}, {"name", "步道"}}, false},
    {"cycleway", {{"highway", "cycleway"}}, false},
    {"no highway", {{"railway", "rail"}}, false},
    {"area", {{"highway", "service"}, {"area", "yes"}}, false},
    {"access no", {{"highway", "residential"}, {"access", "no"}}, false},
    {"access private", {{"highway", "service"}, {"access", "private"}}, false},
    {"motor_vehicle no", {{"highway", "tertiary"}, {"motor_vehicle", "no"}}, false},
    {"motor_vehicle yes over access no",
     {{"highway", "tertiary"}, {"access", "no"}, {"motor_vehicle", "yes"}},
     true,
     kUnnamedRoad,
     50},
    {"access destination",
     {{"highway", "residential"}, {"access", "destination"}},
     true,
     kUnnamedRoad,
     30},
};

TEST(WayTags, DrivableProfile) {
  for (const ProfileCase& c : kProfileCases) {
    SCOPED_TRACE(c.what);
    const auto profile = DrivableProfile([&c](std::string_view key) -> const char* {
      const auto it = c.tags.find(std::string(key));
      return it == c.tags.end() ? nullptr : it->second.c_str();
    });
    ASSERT_EQ(profile.has_value(), c.drivable);
    if (!profile) continue;
    EXPECT_EQ(profile->name, c.name);
    EXPECT_DOUBLE_EQ(profile->speed_kmh, c.speed_kmh);
    EXPECT_EQ(profile->forward, c.forward);
    EXPECT_EQ(profile->backward, c.backward);
  }
}

// ---- running the programs --------------------------------------------------------------

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

ProgramRun RunProgram(const char* program, const QStringList& arguments) {
  QProcess process;
  process.start(QString::fromUtf8(program), arguments);
  ProgramRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

QString Fixture(const char* name) {
  return QStringLiteral(FIXTURE_DIR "/%1").arg(QString::fromUtf8(name));
}

// The input as the test reads it: the XML fixture itself, or a PBF made from it.
QString Input(const QTemporaryDir& dir, const char* fixture, bool pbf) {
  if (!pbf) return Fixture(fixture);
  const QString out = dir.filePath(QString::fromUtf8(fixture) + ".pbf");
  const ProgramRun run =
      RunProgram(OSMIUM_BINARY, {"cat", Fixture(fixture), "-o", out, "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  return out;
}

// ---- the road tables -------------------------------------------------------------------

struct Row {
  std::int64_t number;
  std::string roadname;
  std::int64_t road, temp, road_numeral, an_road, an_road_numeral;
  double road_speed, an_road_speed, x, y;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.number << "|" << r.roadname << "|" << r.road << "|" << r.temp << "|"
            << r.road_numeral << "|" << r.an_road << "|" << r.an_road_numeral << "|" << r.road_speed
            << "|" << r.an_road_speed << "|" << r.x << "|" << r.y;
}

bool operator==(const Row& a, const Row& b) {
  const auto near = [](double p, double q) { return std::fabs(p - q) < 1e-9; };
  return a.number == b.number && a.roadname == b.roadname && a.road == b.road && a.temp == b.temp &&
         a.road_numeral == b.road_numeral && a.an_road == b.an_road &&
         a.an_road_numeral == b.an_road_numeral && near(a.road_speed, b.road_speed) &&
         near(a.an_road_speed, b.an_road_speed) && near(a.x, b.x) && near(a.y, b.y);
}

struct Database {
  std::vector<Row> rows;
  std::vector<std::pair<std::string, std::string>> units;
};

Database ReadDatabase(const QString& path) {
  Database db;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path.toStdString();
    sqlite3_close(handle);
    return db;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(handle,
                     "SELECT number, roadname, road, temp, road_numeral, an_road, "
                     "an_road_numeral, road_speed, an_road_speed, x, y FROM \"1\" ORDER BY rowid",
                     -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto i = [stmt](int c) { return sqlite3_column_int64(stmt, c); };
    const auto d = [stmt](int c) { return sqlite3_column_double(stmt, c); };
    db.rows.push_back({i(0), reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), i(2),
                       i(3), i(4), i(5), i(6), d(7), d(8), d(9), d(10)});
  }
  sqlite3_finalize(stmt);
  sqlite3_prepare_v2(handle, "SELECT length_unit, time_unit FROM roadroute_units", -1, &stmt,
                     nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    db.units.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return db;
}

// Minutes for 111 m at a speed in km/h.
constexpr double Min111(double kmh) { return 111 * 0.06 / kmh; }
constexpr double Min315(double kmh) { return 315 * 0.06 / kmh; }

struct Query {
  const char* start;
  const char* destination;
  int requirement;
  const char* route;
  const char* distance;
  const char* time;
};

struct FixtureCase {
  const char* file;
  std::vector<Row> rows;
  std::vector<Query> queries;
};

// Nodes 0.001 degrees apart on the equator lie 111 m apart; the diagonal sides of the
// roundabout are 157.3 m each. Every link weighs what the piece it enters weighs.
const FixtureCase kFixtures[] = {
    // 中山路 (two-way, node 1 to 2), 民生路 (one-way, 2 to 3), a footway from 3 (dropped), an
    // unnamed tertiary road with maxspeed 50 (3 to 5). At the dead ends a car turns back; at
    // node 3, where the one-way street comes in, it can only turn back too.
    {"street.osm",
     {
         {0, "中山路", 3, 0, 111, 0, 0, Min111(30), 0, 0.001, 0},  // entry: copy of the next
         {1, "中山路", 3, 0, 111, 0, 0, Min111(30), 0, 0.001, 0},
         {2, "中山路", 1, 1, 111, 0, 0, Min111(30), 0, 0.000, 0},
         {3, "民生路", 4, 2, 111, 0, 0, Min111(50), 0, 0.002, 0},
         {4, "無名道路", 5, 3, 111, 0, 0, Min111(50), 0, 0.003, 0},
         {5, "無名道路", 4, 4, 111, 0, 0, Min111(50), 0, 0.002, 0},
     },
     {{"中山路", "無名道路", 1, "從中山路－＞民生路－＞無名道路", "222", ""},
      {"中山路", "無名道路", 3, "從中山路－＞民生路－＞無名道路", "", "0.3552"}}},
    // The roundabout 圓環 (one-way, 60 km/h) split where 東路 comes in on the east (node 1)
    // and 西路 leaves on the west (node 3): two pieces of 315 m.
    {"roundabout.osm",
     {
         {0, "圓環", 2, 0, 315, 5, 111, Min315(60), Min111(60), -0.001, 0},
         {1, "圓環", 2, 0, 315, 5, 111, Min315(60), Min111(60), -0.001, 0},
         {2, "圓環", 1, 1, 315, 4, 111, Min315(60), Min111(60), 0.001, 0},
         {3, "東路", 1, 2, 315, 0, 0, Min315(60), 0, 0.001, 0},
         {4, "東路", 3, 3, 111, 0, 0, Min111(60), 0, 0.002, 0},
         {5, "西路", 6, 4, 111, 0, 0, Min111(60), 0, -0.002, 0},
         {6, "西路", 2, 5, 315, 0, 0, Min315(60), 0, -0.001, 0},
     },
     {{"圓環", "西路", 1, "從圓環－＞西路", "111", ""}}},
    // 南北路 and 台1線 (named by its ref) cross at node 1: from every arm three ways lead
    // on, so every arm's record gets one chain record (1 m, 0.001 min) after it. The way
    // straight on comes first.
    {"fourway.osm",
     {
         {0, "南北路", 4, 0, 111, 2, 1, Min111(70), 0.001, 0, 0},
         {1, "南北路", 4, 0, 111, 2, 1, Min111(70), 0.001, 0, 0},          // from the north
         {2, "南北路", 9, 1, 111, 10, 111, Min111(70), Min111(70), 0, 0},  // its chain
         {3, "南北路", 1, 2, 111, 0, 0, Min111(70), 0, 0, 0.001},          // to the north
         {4, "南北路", 5, 3, 111, 0, 0, Min111(70), 0, 0, -0.001},         // to the south
         {5, "南北路", 3, 4, 111, 6, 1, Min111(70), 0.001, 0, 0},          // from the south
         {6, "南北路", 9, 5, 111, 10, 111, Min111(70), Min111(70), 0, 0},
         {7, "台1線", 10, 6, 111, 8, 1, Min111(70), 0.001, 0, 0},  // from the east
         {8, "台1線", 3, 7, 111, 4, 111, Min111(70), Min111(70), 0, 0},
         {9, "台1線", 7, 8, 111, 0, 0, Min111(70), 0, 0.001, 0},     // to the east
         {10, "台1線", 11, 9, 111, 0, 0, Min111(70), 0, -0.001, 0},  // to the west
         {11, "台1線", 9, 10, 111, 12, 1, Min111(70), 0.001, 0, 0},  // from the west
         {12, "台1線", 3, 11, 111, 4, 111, Min111(70), Min111(70), 0, 0},
     },
     {{"南北路", "台1線", 1, "從南北路－＞南北路－＞台1線", "112", ""}}},
};

class ImportFixture : public ::testing::TestWithParam<bool> {};

TEST_P(ImportFixture, TablesAndQueries) {
  const bool pbf = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.file);
    const QString output = dir.filePath(QString::fromUtf8(c.file) + ".sqlite");
    const ProgramRun run = RunProgram(IMPORT_BINARY, {Input(dir, c.file, pbf), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;

    const Database db = ReadDatabase(output);
    ASSERT_EQ(db.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(db.rows[i], c.rows[i]) << "record " << i + 1;
    EXPECT_EQ(db.units, (std::vector<std::pair<std::string, std::string>>{{"m", "分鐘"}}));

    for (const Query& q : c.queries) {
      SCOPED_TRACE(std::string(q.start) + " to " + q.destination);
      const ProgramRun answer =
          RunProgram(ROADROUTE_BINARY, {output, "--start", q.start, "--destination", q.destination,
                                        "--requirement", QString::number(q.requirement), "--json"});
      ASSERT_EQ(answer.status, 0) << answer.err;
      const QJsonObject json =
          QJsonDocument::fromJson(QByteArray::fromStdString(answer.out)).object();
      EXPECT_EQ(json["route"].toString().toStdString(), q.route) << answer.out;
      EXPECT_EQ(json["distance"].toString().toStdString(), q.distance);
      EXPECT_EQ(json["time"].toString().toStdString(), q.time);
      EXPECT_TRUE(json["error"].isNull());
      EXPECT_EQ(json["distance_unit"].toString().toStdString(), "m");
    }
  }
}

// The same ways as GeoJSON: tags in the properties or in properties.tags, a MultiLineString,
// a maxspeed given as a number, and an area, a point and a feature without geometry to skip.
// Any other file name is read by its first bytes.
TEST(ImportGeoJson, SameTableAsTheOsmFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString unnamed = dir.filePath("street.export");
  ASSERT_TRUE(QFile::copy(Fixture("street.geojson"), unnamed));
  for (const QString& input : {Fixture("street.geojson"), unnamed}) {
    SCOPED_TRACE(input.toStdString());
    const QString output = dir.filePath("street.sqlite");
    const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", output, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Database db = ReadDatabase(output);
    const std::vector<Row>& expected = kFixtures[0].rows;
    ASSERT_EQ(db.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(db.rows[i], expected[i]) << "record " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pbf" : "Xml"; });

// ---- bad input ---------------------------------------------------------------------------

QStringList FilesIn(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(ImportErrors, EachBadInputGetsItsErrorAndNoOutput) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.filePath("in"));
  const QString in = dir.filePath("in");
  WriteFile(in + "/text.osm", "this is not OpenStreetMap data\n");
  WriteFile(in + "/html.osm", "<html><body>not a map</body></html>\n");
  WriteFile(in + "/random.osm.pbf", QByteArray(4096, '\x5a'));
  WriteFile(in + "/list.json", "[1, 2, 3]");
  WriteFile(in + "/broken.geojson", "{\"type\": \"FeatureCollection\", \"features\": [");
  {
    const ProgramRun run = RunProgram(
        OSMIUM_BINARY, {"cat", Fixture("fourway.osm"), "-o", in + "/whole.osm.pbf", "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    QFile whole(in + "/whole.osm.pbf");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    WriteFile(in + "/truncated.osm.pbf", bytes.left(bytes.size() * 2 / 3));
  }

  const struct {
    QString input;
    const char* message;
  } cases[] = {
      {in + "/missing.osm", "cannot open"},
      {in + "/text.osm", "as OpenStreetMap XML data"},
      {in + "/html.osm", "as OpenStreetMap XML data"},
      {in + "/random.osm.pbf", "as OpenStreetMap PBF data"},
      {in + "/truncated.osm.pbf", "as OpenStreetMap PBF data"},
      {in + "/list.json", "is not a GeoJSON FeatureCollection"},
      {in + "/broken.geojson", "as GeoJSON at byte"},
      {Fixture("footways.osm"), "holds no way a car may drive on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    const QString output = dir.filePath("out.sqlite");
    const ProgramRun run = RunProgram(IMPORT_BINARY, {c.input, "-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("roadroute-import: ", 0), 0u) << run.err;
    // Nothing written: no output and no temporary file beside it.
    EXPECT_EQ(FilesIn(dir), QStringList()) << FilesIn(dir).join(' ').toStdString();
  }
}

TEST(ImportErrors, ExistingOutputNeedsForce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString output = dir.filePath("city.sqlite");
  WriteFile(output, "precious");

  const ProgramRun refused = RunProgram(IMPORT_BINARY, {Fixture("street.osm"), "-o", output});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  QFile kept(output);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("precious"));
  kept.close();

  const ProgramRun forced =
      RunProgram(IMPORT_BINARY, {Fixture("street.osm"), "-o", output, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadDatabase(output).rows.size(), 6u);
  EXPECT_EQ(FilesIn(dir), QStringList({"city.sqlite"}));
}

TEST(ImportCommandLine, HelpVersionAndUsage) {
  const ProgramRun help = RunProgram(IMPORT_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--force"), std::string::npos);
  const ProgramRun version = RunProgram(IMPORT_BINARY, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("roadroute-import ", 0), 0u) << version.out;
  for (const QStringList& bad : {QStringList{Fixture("street.osm")}, QStringList{"-o", "x.sqlite"},
                                 QStringList{"--no-such-option"}}) {
    const ProgramRun run = RunProgram(IMPORT_BINARY, bad);
    EXPECT_EQ(run.status, 1) << bad.join(' ').toStdString();
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace

// ---- the map layer ---------------------------------------------------------------------

namespace {

// Each feature of the pieces' layer: the record's number and the line's points.
struct Feature {
  std::int64_t number;
  std::vector<MapPoint> line;
};

std::vector<Feature> ReadFeatures(const QString& path) {
  std::vector<Feature> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT number, geom FROM roadroute_pieces ORDER BY fid", -1, &stmt,
                     nullptr);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 1));
    const auto line =
        DecodeGeoPackageLine(blob, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
    out.push_back({sqlite3_column_int64(stmt, 0), line.value_or(std::vector<MapPoint>{})});
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// RunProgram with `input` on the program's standard input.
ProgramRun RunWithInput(const char* program, const QStringList& arguments,
                        const QByteArray& input) {
  QProcess process;
  process.start(QString::fromUtf8(program), arguments);
  process.write(input);
  process.closeWriteChannel();
  ProgramRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

}  // namespace

// The output is a GeoPackage GIS tools open: ogrinfo lists the layer of pieces with its
// feature count, and each piece's line runs, every place of it in the direction of travel,
// from where a record leading to it ends to where its own record ends.
TEST(ImportMap, GeoPackageLayerOfPieces) {
  struct Case {
    const char* file;
    int features;  // the records of pieces, one per direction a car may take
    std::size_t longest;
  } cases[] = {{"street.osm", 5, 2}, {"fourway.osm", 8, 2}, {"roundabout.osm", 6, 3}};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString output = dir.filePath(QString::fromUtf8(c.file) + ".gpkg");
    ASSERT_EQ(RunProgram(IMPORT_BINARY, {Fixture(c.file), "-o", output}).status, 0);

    const ProgramRun info = RunProgram(OGRINFO_BINARY, {"-ro", "-so", output, "roadroute_pieces"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("using driver `GPKG'"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Geometry: Line String"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Feature Count: " + std::to_string(c.features)), std::string::npos)
        << info.out;
    const ProgramRun tables = RunProgram(OGRINFO_BINARY, {"-ro", "-q", output});
    EXPECT_NE(tables.out.find("1 (None)"), std::string::npos) << tables.out;
    EXPECT_NE(tables.out.find("roadroute_units (None)"), std::string::npos) << tables.out;

    const Database db = ReadDatabase(output);
    const auto at = [&](std::int64_t number) { return db.rows[static_cast<std::size_t>(number)]; };
    const std::vector<Feature> features = ReadFeatures(output);
    ASSERT_EQ(features.size(), static_cast<std::size_t>(c.features));
    std::size_t longest = 0;
    for (const auto& f : features) {
      SCOPED_TRACE(f.number);
      ASSERT_GE(f.line.size(), 2u);
      longest = std::max(longest, f.line.size());
      const Row& own = at(f.number);
      EXPECT_EQ(f.line.back(), (MapPoint{own.x, own.y}));
      bool led_to = false, from_its_end = false;
      for (const Row& r : db.rows) {
        if (r.number == 0 || (r.road != f.number && r.an_road != f.number)) continue;
        led_to = true;
        from_its_end = from_its_end || f.line.front() == MapPoint{r.x, r.y};
      }
      EXPECT_TRUE(!led_to || from_its_end);
    }
    EXPECT_EQ(longest, c.longest);
  }
}

// Picks on the map without a window: the pieces nearest to the points, the route ending on
// the piece picked, its steps and its GeoJSON.
TEST(ImportMap, FromAndToOnTheTestTown) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString town = dir.filePath("street.gpkg");
  ASSERT_EQ(RunProgram(IMPORT_BINARY, {Fixture("street.osm"), "-o", town}).status, 0);
  // 中山路 runs east from 0 to 0.001, 民生路 (one way) on to 0.002, the unnamed road on to
  // 0.003 and back; 0.00001 degrees is 1.11 m. A point beside a two-way road picks the
  // direction of travel on its side (south of an eastward road: eastbound).
  struct Case {
    const char* from;
    const char* to;
    int requirement;
    const char* route;
    int from_record, to_record;
    double from_metres, to_metres;
    std::vector<std::vector<double>> line;
  } cases[] = {
      {"0.0003,-0.00005",
       "0.0025,-0.00001",
       1,
       "從中山路－＞民生路－＞無名道路",
       1,
       4,
       5.56,
       1.11,
       {{0, 0}, {0.001, 0}, {0.002, 0}, {0.003, 0}}},
      // North of the unnamed road: its westbound record, reached by turning at its end.
      {"0.0003,-0.00005",
       "0.0025,0.00001",
       3,
       "從中山路－＞民生路－＞無名道路－＞無名道路",
       1,
       5,
       5.56,
       1.11,
       {{0, 0}, {0.001, 0}, {0.002, 0}, {0.003, 0}, {0.002, 0}}},
      {"0.0015,-0.0001",
       "0.0025,-0.00001",
       2,
       "從民生路－＞無名道路",
       3,
       4,
       11.12,
       1.11,
       {{0.001, 0}, {0.002, 0}, {0.003, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const QString geojson = dir.filePath("route.geojson");
    const ProgramRun run =
        RunProgram(ROADROUTE_BINARY,
                   {town, "--from", c.from, "--to", c.to, "--requirement",
                    QString::number(c.requirement), "--json", "--steps", "--geojson", geojson});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(json["route"].toString().toStdString(), c.route) << run.out;
    EXPECT_EQ(json["from_record"].toInt(), c.from_record);
    EXPECT_EQ(json["to_record"].toInt(), c.to_record);
    EXPECT_NEAR(json["from_metres"].toDouble(), c.from_metres, 0.01);
    EXPECT_NEAR(json["to_metres"].toDouble(), c.to_metres, 0.01);
    EXPECT_FALSE(json["steps"].toArray().isEmpty());

    QFile file(geojson);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject feature = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<std::vector<double>> line;
    for (const QJsonValue& p : feature["geometry"].toObject()["coordinates"].toArray())
      line.push_back({p.toArray()[0].toDouble(), p.toArray()[1].toDouble()});
    EXPECT_EQ(line, c.line);
  }

  // A table without the layer is drawn from its x and y columns: the test town's pieces are
  // straight, so the same pieces are picked.
  const QString plain = dir.filePath("plain.sqlite");
  ASSERT_TRUE(QFile::copy(town, plain));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(plain.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE gpkg_geometry_columns; DROP TABLE roadroute_pieces",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const ProgramRun from_xy =
      RunProgram(ROADROUTE_BINARY, {plain, "--from", cases[0].from, "--to", cases[0].to, "--json"});
  const QJsonObject xy = QJsonDocument::fromJson(QByteArray::fromStdString(from_xy.out)).object();
  EXPECT_EQ(xy["route"].toString().toStdString(), cases[0].route) << from_xy.out;
  EXPECT_EQ(xy["from_record"].toInt(), cases[0].from_record);
  EXPECT_EQ(xy["to_record"].toInt(), cases[0].to_record);

  // The same as batch lines, and keys that do not go together.
  const ProgramRun batch = RunWithInput(
      ROADROUTE_BINARY, {town, "--batch"},
      "{\"from\": [0.0003, -0.00005], \"to\": [0.0025, -0.00001], \"geometry\": true}\n"
      "{\"start\": \"中山路\", \"from\": [0, 0]}\n");
  const QList<QByteArray> lines = QByteArray::fromStdString(batch.out).split('\n');
  ASSERT_GE(lines.size(), 2);
  const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
  EXPECT_EQ(first["route"].toString().toStdString(), "從中山路－＞民生路－＞無名道路");
  EXPECT_EQ(first["geometry"].toObject()["geometry"].toObject()["coordinates"].toArray().size(), 4);
  EXPECT_FALSE(QJsonDocument::fromJson(lines[1]).object()["error"].isNull());
}
