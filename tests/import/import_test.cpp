// roadroute-import as a user runs it: small OpenStreetMap files of known shape, read as XML
// and as PBF, give exactly the expected road tables, which roadroute then answers on; every
// bad input gets its error and leaves no file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "codec/wkb.h"
#include "program_run.h"
#include "import/way_tags.h"
#include "network/escaped_text.h"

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
    {"maxspeed huge", {{"highway", "primary"}, {"maxspeed", "1e300"}}, true, kUnnamedRoad, 70},
    {"maxspeed tiny", {{"highway", "primary"}, {"maxspeed", "1e-300"}}, true, kUnnamedRoad, 70},
    {"maxspeed 301", {{"highway", "primary"}, {"maxspeed", "301"}}, true, kUnnamedRoad, 70},
    {"maxspeed 300", {{"highway", "primary"}, {"maxspeed", "300"}}, true, kUnnamedRoad, 300},
    {"maxspeed 190 mph", {{"highway", "primary"}, {"maxspeed", "190 mph"}}, true, kUnnamedRoad, 70},
    {"maxspeed negative", {{"highway", "primary"}, {"maxspeed", "-50"}}, true, kUnnamedRoad, 70},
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

// What the summary counts: unknown and implausible maxspeed values, repaired names.
TEST(WayTags, NotesCountWhatWasNotTakenAsGiven) {
  ImportNotes notes;
  const std::vector<std::map<std::string, std::string>> ways = {
      {{"highway", "primary"}, {"maxspeed", "signals"}},
      {{"highway", "primary"}, {"maxspeed", "signals"}},
      {{"highway", "primary"}, {"maxspeed", "none"}},
      {{"highway", "primary"}, {"maxspeed", "1e300"}},
      {{"highway", "primary"}, {"maxspeed", "50"}, {"name", "A\xff\xfe"}},
      {{"highway", "footway"}, {"maxspeed", "walk"}},  // not drivable: not counted
  };
  for (const auto& tags : ways)
    DrivableProfile(
        [&tags](std::string_view key) -> const char* {
          const auto it = tags.find(std::string(key));
          return it == tags.end() ? nullptr : it->second.c_str();
        },
        &notes);
  EXPECT_EQ(notes.unknown_maxspeed,
            (std::map<std::string, std::size_t>{{"signals", 2}, {"none", 1}}));
  EXPECT_EQ(notes.implausible_maxspeed, 1u);
  EXPECT_EQ(notes.replaced_names, 1u);
}

// Each sequence that is not UTF-8 becomes one U+FFFD per maximal start of a valid sequence.
TEST(WayTags, RepairedUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"中山路 A1", "中山路 A1"},
      {"A\xff"
       "B",
       "A" + r + "B"},
      {"\xc0\xaf", r + r},                  // overlong '/'
      {"\xed\xa0\x80", r + r + r},          // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xe4\xb8", r},                      // cut short at the end
      {"\xe4\xb8"
       "A",
       r + "A"},                                 // cut short before a letter
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // four bytes, valid
  };
  for (const auto& c : cases) {
    bool replaced = false;
    EXPECT_EQ(RepairedUtf8(c.in, replaced), c.out);
    EXPECT_EQ(replaced, c.in != c.out);
  }
}

// The importer's messages show text from the input as the plain-text answers do: controls
// and line separators escaped, and each byte that is not UTF-8 as \xNN, so that a terminal
// gets neither a line break nor an escape sequence, even an 8-bit one.
TEST(ImportMessages, ControlsEscapedAsInThePlainOutput) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"中山路 Main", "中山路 Main"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31m\x07\x7f", "\\u001b[31m\\u0007\\u007f"},
      {std::string("A\0B", 3), "A\\u0000B"},
      {"back\\slash", "back\\\\slash"},
      {"\xc2\x9b" "2J", "\\u009b2J"},                       // C1 CSI, as UTF-8
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},      // line and paragraph separators
      {"\x9b" "2J", "\\x9b2J"},                             // C1 CSI as a bare byte
      {"\xff\xe4\xb8", "\\xff\\xe4\\xb8"},                  // stray and cut short
      {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},  // overlong, surrogate
      // The bidirectional controls: marks, embeddings, overrides, isolates.
      {"1\xe2\x80\xae" "0001", "1\\u202e0001"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
      // Their neighbours, which scripts need or which move nothing, are kept.
      {"\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5",
       "\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlsUtf8(c.in), c.out) << c.out;
}

// ---- running the programs --------------------------------------------------------------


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

// The content decides the format, whatever the name says: PBF named .osm, gzip- and
// bzip2-compressed XML named .pbf and .json all give the same table.
TEST(ImportFormats, ContentDecidesNotTheName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pbf = dir.filePath("street.osm");
  ASSERT_EQ(
      RunProgram(OSMIUM_BINARY, {"cat", Fixture("street.osm"), "-o", pbf, "-f", "pbf"}).status, 0);
  const QString gz = dir.filePath("street.pbf");
  const QString bz2 = dir.filePath("street.json");
  ASSERT_EQ(
      RunProgram(OSMIUM_BINARY, {"cat", Fixture("street.osm"), "-o", gz, "-f", "osm.gz"}).status,
      0);
  ASSERT_EQ(
      RunProgram(OSMIUM_BINARY, {"cat", Fixture("street.osm"), "-o", bz2, "-f", "osm.bz2"}).status,
      0);
  for (const QString& input : {pbf, gz, bz2}) {
    SCOPED_TRACE(input.toStdString());
    const QString output = dir.filePath("out.sqlite");
    const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", output, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Database db = ReadDatabase(output);
    ASSERT_EQ(db.rows.size(), kFixtures[0].rows.size());
    for (std::size_t i = 0; i < db.rows.size(); ++i) EXPECT_EQ(db.rows[i], kFixtures[0].rows[i]);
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

// A run of the importer with its peak memory, optionally under a limit on the size of the
// files it writes (a limit past which writing raises SIGXFSZ).
struct MeasuredRun {
  int status = -1;  // the exit status, or 128 + N for a signal
  std::string err;
  long peak_kb = 0;
};

MeasuredRun RunMeasured(const QStringList& arguments, rlim_t file_size_limit = RLIM_INFINITY) {
  MeasuredRun run;
  QTemporaryDir scratch;
  const QByteArray err_path = scratch.filePath("stderr").toLocal8Bit();
  std::vector<QByteArray> args{QByteArray(IMPORT_BINARY)};
  for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    const rlimit limit{file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_kb = usage.ru_maxrss;
  QFile err(QString::fromLocal8Bit(err_path));
  if (err.open(QIODevice::ReadOnly)) run.err = err.readAll().toStdString();
  return run;
}

// The memory ceiling an import keeps on the hostile inputs below, whatever their junctions.
constexpr long kCeilingKb = 128 * 1024;

// One way going back and forth between two nodes `passes` times: every pass is a piece that
// meets all the others at both ends.
QByteArray BackAndForthOsm(int passes) {
  QByteArray xml =
      "<osm version=\"0.6\">\n<node id=\"1\" lat=\"0\" lon=\"0\"/>\n"
      "<node id=\"2\" lat=\"0\" lon=\"0.001\"/>\n<way id=\"1\">";
  for (int i = 0; i <= passes; ++i) xml += i % 2 ? "<nd ref=\"2\"/>" : "<nd ref=\"1\"/>";
  return xml + "<tag k=\"highway\" v=\"residential\"/></way>\n</osm>\n";
}

QByteArray GeoJsonWays(const QStringList& features) {
  return "{\"type\": \"FeatureCollection\", \"features\": [" + features.join(",\n").toUtf8() + "]}";
}

QString LineFeature(const QString& properties, const QString& coordinates) {
  return QStringLiteral(
             "{\"type\": \"Feature\", \"properties\": %1, \"geometry\": {\"type\": "
             "\"LineString\", \"coordinates\": %2}}")
      .arg(properties, coordinates);
}

// `ways` GeoJSON ways meeting at one point.
QByteArray StarGeoJson(int ways) {
  QStringList features;
  for (int i = 0; i < ways; ++i)
    features << LineFeature("{\"highway\": \"service\"}",
                            QStringLiteral("[[0, 0], [%1, 0.001]]").arg(i * 0.0001));
  return GeoJsonWays(features);
}

QByteArray Gzipped(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x");
  WriteFile(path, bytes);
  QProcess gzip;
  gzip.start("gzip", {"-c", path});
  gzip.waitForFinished();
  return gzip.readAllStandardOutput();
}

// A PBF file of the OSMHeader block of `valid` (a PBF file) and `blocks` blocks of the type
// `type`, each `unpacked` zero bytes packed with zlib: what a file of zero-filled blocks looks
// like.
QByteArray ZeroBlocksPbf(const QByteArray& valid, int blocks, std::uint32_t unpacked,
                         const QByteArray& type = "OSMData") {
  const auto varint = [](QByteArray& out, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
    out += static_cast<char>(v);
  };
  const auto be32 = [](std::uint32_t v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (24 - 8 * i));
    return out;
  };
  const std::uint32_t header_length = (static_cast<std::uint32_t>(static_cast<uchar>(valid[0])) << 24) |
                                      (static_cast<uchar>(valid[1]) << 16) |
                                      (static_cast<uchar>(valid[2]) << 8) |
                                      static_cast<uchar>(valid[3]);
  // The first block's BlobHeader: its type "OSMHeader" (field 1), then its datasize (field 3).
  std::uint64_t header_data = 0;
  {
    const QByteArray header = valid.mid(4, static_cast<int>(header_length));
    EXPECT_TRUE(header.startsWith("\x0a\x09OSMHeader\x18"));
    for (int i = 12, shift = 0; i < header.size(); ++i, shift += 7)
      header_data |= static_cast<std::uint64_t>(static_cast<uchar>(header[i]) & 0x7F) << shift;
  }
  QByteArray out = valid.left(static_cast<int>(4 + header_length + header_data));
  QByteArray packed(static_cast<int>(compressBound(unpacked)), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  const QByteArray zeros(static_cast<int>(unpacked), '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(zeros.constData()), zeros.size(), 9);
  packed.resize(static_cast<int>(packed_size));
  QByteArray blob("\x10");
  varint(blob, unpacked);
  blob += '\x1a';
  varint(blob, packed.size());
  blob += packed;
  QByteArray header("\x0a");
  varint(header, static_cast<std::uint64_t>(type.size()));
  header += type + '\x18';
  varint(header, static_cast<std::uint64_t>(blob.size()));
  for (int i = 0; i < blocks; ++i) out += be32(static_cast<std::uint32_t>(header.size())) + header + blob;
  return out;
}

TEST(ImportErrors, EachHostileInputGetsItsErrorAndNoOutput) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.filePath("in"));
  const QString in = dir.filePath("in");
  QByteArray random(4096, '\0');
  for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919) % 251);
  const QString far = LineFeature("{\"highway\": \"service\"}", "[[0, 0], [0.001, 1000]]");
  const QString huge = LineFeature("{\"highway\": \"service\"}", "[[0, 0], [1e308, -1e308]]");
  const QString overflow = LineFeature("{\"highway\": \"service\"}", "[[0, 0], [1e400, 0]]");
  const QString nul =
      LineFeature("{\"highway\": \"service\", \"name\": \"A\\u0000B\"}", "[[0, 0], [0.001, 0]]");
  // A feature whose id would print a line break, a colour change and the terminal's bell.
  const QString controls =
      "{\"type\": \"Feature\", \"id\": \"a\\nb\\u001b[31mc\\u0007\", \"properties\": "
      "{\"highway\": \"service\", \"name\": \"A\\u0000B\"}, \"geometry\": {\"type\": "
      "\"LineString\", \"coordinates\": [[0, 0], [0.001, 0]]}}";
  const QString mixed = LineFeature("{\"highway\": \"service\"}", "[[0, 0], 0.001, [0.001, 0]]");
  const QString invalid_utf8 =
      "{\"type\": \"FeatureCollection\", \"features\": [" +
      LineFeature("{\"highway\": \"service\", \"name\": \"A\\udcffB\"}", "[[0, 0], [0.001, 0]]") +
      "]}";
  const struct {
    const char* file;
    QByteArray bytes;
  } files[] = {
      {"text.osm", "this is not OpenStreetMap data\n"},
      {"html.osm", "<!DOCTYPE html>\n<html><body>not a map</body></html>\n"},
      {"empty.osm.pbf", ""},
      {"text.osm.gz", Gzipped("just words\n")},
      {"random.osm.pbf", random},
      {"other.xml", "<?xml version=\"1.0\"?><gpx><trk/></gpx>"},
      {"list.json", "[1, 2, 3]"},
      {"broken.geojson", "{\"type\": \"FeatureCollection\", \"features\": ["},
      {"far.geojson", GeoJsonWays({far})},
      {"huge.geojson", GeoJsonWays({huge})},
      {"overflow.geojson", GeoJsonWays({overflow})},
      {"nul.geojson", GeoJsonWays({nul})},
      {"surrogate.geojson", invalid_utf8.toUtf8()},
      {"back-and-forth.osm", BackAndForthOsm(3000)},
      {"far.osm",
       "<osm version=\"0.6\"><node id=\"1\" lat=\"0\" lon=\"0\"/>"
       "<node id=\"2\" lat=\"91\" lon=\"0\"/><way id=\"3\"><nd ref=\"1\"/><nd ref=\"2\"/>"
       "<tag k=\"highway\" v=\"primary\"/></way></osm>"},
      {"star.geojson", StarGeoJson(2000)},
      {"controls.geojson", GeoJsonWays({controls})},
      {"mixed.geojson", GeoJsonWays({mixed})},
  };
  for (const auto& f : files) WriteFile(in + "/" + f.file, f.bytes);
  {
    const ProgramRun run = RunProgram(
        OSMIUM_BINARY, {"cat", Fixture("fourway.osm"), "-o", in + "/whole.osm.pbf", "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    QFile whole(in + "/whole.osm.pbf");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    WriteFile(in + "/truncated.osm.pbf", bytes.left(bytes.size() * 2 / 3));
    // Blocks of zeros: declared past what a block holds, and within it.
    WriteFile(in + "/zeros-32mib.osm.pbf", ZeroBlocksPbf(bytes, 20, 32 * 1024 * 1024));
    WriteFile(in + "/zeros-8mib.osm.pbf", ZeroBlocksPbf(bytes, 20, 8 * 1024 * 1024));
    // libosmium would take "OSM" for "OSMData".
    WriteFile(in + "/short-type.osm.pbf", ZeroBlocksPbf(bytes, 1, 1024, "OSM"));
    QFile::remove(in + "/whole.osm.pbf");
  }

  const struct {
    QString input;
    const char* message;
  } cases[] = {
      {in + "/missing.osm", "cannot open the input"},
      {in, "is a folder, not a file"},
      {in + "/text.osm", "is a text file, not OpenStreetMap XML or PBF"},
      {in + "/html.osm", "is an HTML page, not OpenStreetMap XML or PBF"},
      {in + "/empty.osm.pbf", "is empty, not OpenStreetMap XML or PBF"},
      {in + "/text.osm.gz", "is a gzip-compressed text file, not OpenStreetMap XML or PBF"},
      {in + "/random.osm.pbf", "is binary data, not OpenStreetMap XML or PBF"},
      {in + "/other.xml", "is an XML file, not OpenStreetMap XML"},
      {in + "/truncated.osm.pbf", "as OpenStreetMap PBF: "},
      {in + "/list.json", "is not a GeoJSON FeatureCollection"},
      {in + "/broken.geojson", "cannot read it as GeoJSON at byte"},
      {in + "/far.geojson", "feature 1 has the coordinate [0.001, 1000], outside longitude"},
      {in + "/huge.geojson", "outside longitude -180 to 180 and latitude -90 to 90"},
      {in + "/overflow.geojson", "cannot read it as GeoJSON at byte"},
      {in + "/nul.geojson", "feature 1 has a NUL character in its \"name\" tag"},
      {in + "/surrogate.geojson", "cannot read it as GeoJSON at byte"},
      {in + "/far.osm",
       "node 2 of way 3 lies outside longitude -180 to 180 and latitude -90 to 90"},
      {in + "/back-and-forth.osm",
       "node 2 (longitude 0.0010000, latitude 0.0000000) joins 3000 pieces of ways; at most 32 "
       "may meet at a junction"},
      {in + "/star.geojson",
       "the point (longitude 0.0000000, latitude 0.0000000) joins 2000 pieces of ways"},
      {Fixture("footways.osm"), "holds no way a car may drive on (of 2 ways)"},
      {in + "/controls.geojson",
       "feature 1 (id \"a\\nb\\u001b[31mc\\u0007\") has a NUL character in its \"name\" tag"},
      {in + "/mixed.geojson", "feature 1 has coordinates that mix numbers and arrays"},
      {in + "/zeros-32mib.osm.pbf",
       "cannot be OpenStreetMap PBF: its block 2 (at byte 73) declares 33554432 bytes of data, "
       "more than the 16 MiB an OpenStreetMap PBF block holds"},
      {in + "/zeros-8mib.osm.pbf",
       "cannot be OpenStreetMap PBF: its block 2 (at byte 73) does not hold OpenStreetMap data "
       "(it starts with the bytes 00 00 00 00 00 00 00 00)"},
      {in + "/short-type.osm.pbf",
       "cannot be OpenStreetMap PBF: its block 2 (at byte 73) is of the type \"OSM\", not "
       "OSMData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    const QString output = dir.filePath("out.sqlite");
    const MeasuredRun run = RunMeasured({c.input, "-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One sentence of the program's own, on one line.
    EXPECT_EQ(run.err.rfind("roadroute-import: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.peak_kb, kCeilingKb);
    // Nothing written: no output and no temporary file beside it.
    EXPECT_EQ(FilesIn(dir), QStringList()) << FilesIn(dir).join(' ').toStdString();
  }
}

// A feature's coordinates belong to it alone: Points, MultiPoints, Polygons and lines before a
// road (drivable or not, well-formed or not) leave the road's table as it is without them.
TEST(ImportGeoJson, EachFeatureKeepsItsCoordinates) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString road_a = LineFeature("{\"highway\": \"residential\", \"name\": \"A\"}",
                                     "[[0, 0], [0.001, 0], [0.002, 0]]");
  const QString road_b = LineFeature("{\"highway\": \"residential\", \"name\": \"B\"}",
                                     "[[0.001, 0], [0.001, 0.001]]");
  const auto feature = [](const char* type, const char* properties, const char* coordinates) {
    return QStringLiteral(
               "{\"type\": \"Feature\", \"properties\": %1, \"geometry\": {\"type\": \"%2\", "
               "\"coordinates\": %3}}")
        .arg(QString::fromUtf8(properties), QString::fromUtf8(type),
             QString::fromUtf8(coordinates));
  };
  const struct {
    const char* what;
    QString before;
  } cases[] = {
      {"a café", feature("Point", "{\"amenity\": \"cafe\"}", "[10, 50]")},
      {"a Point tagged as a road", feature("Point", "{\"highway\": \"residential\"}", "[10, 50]")},
      {"a MultiPoint", feature("MultiPoint", "{\"highway\": \"residential\"}", "[[10, 50], [11, 50]]")},
      {"a Polygon", feature("Polygon", "{\"highway\": \"residential\"}",
                            "[[[10, 50], [11, 50], [11, 51], [10, 50]]]")},
      {"a line given as one position",
       feature("LineString", "{\"highway\": \"residential\"}", "[10, 50]")},
      {"a line of lines",
       feature("LineString", "{\"highway\": \"residential\"}", "[[[10, 50], [11, 50]], [12, 50]]")},
      {"a MultiLineString of a lone point",
       feature("MultiLineString", "{\"highway\": \"residential\"}", "[[[10, 50]], [[12, 50]]]")},
  };
  const QString clean = dir.filePath("clean.sqlite");
  WriteFile(dir.filePath("clean.geojson"), GeoJsonWays({road_a, road_b}));
  ASSERT_EQ(RunProgram(IMPORT_BINARY, {dir.filePath("clean.geojson"), "-o", clean}).status, 0);
  const Database expected = ReadDatabase(clean);
  ASSERT_EQ(expected.rows.size(), 7u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString input = dir.filePath("with.geojson"), output = dir.filePath("with.sqlite");
    WriteFile(input, GeoJsonWays({c.before, road_a, c.before, c.before, road_b}));
    const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", output, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Database db = ReadDatabase(output);
    ASSERT_EQ(db.rows.size(), expected.rows.size());
    for (std::size_t i = 0; i < db.rows.size(); ++i)
      EXPECT_EQ(db.rows[i], expected.rows[i]) << "record " << i;
  }
}

// A node id given again with other coordinates is counted in the summary, and the last one
// given is used, whether the copies are side by side (a file sorted by id) or apart.
TEST(ImportInputs, RepeatedNodeIdsAreCounted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const char* way =
      "<way id=\"7\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"primary\"/></way>\n"
      "</osm>\n";
  const struct {
    const char* file;
    QByteArray nodes;
    const char* summary;  // empty: no summary line
  } cases[] = {
      {"side-by-side.osm",
       "<node id=\"1\" lat=\"0\" lon=\"0\"/><node id=\"2\" lat=\"5\" lon=\"5\"/>"
       "<node id=\"2\" lat=\"0\" lon=\"0.001\"/>",
       "1 node repeating an earlier node's id with other coordinates, the last one used"},
      {"apart.osm",
       "<node id=\"2\" lat=\"5\" lon=\"5\"/><node id=\"1\" lat=\"0\" lon=\"0\"/>"
       "<node id=\"2\" lat=\"6\" lon=\"6\"/><node id=\"3\" lat=\"0\" lon=\"0\"/>"
       "<node id=\"2\" lat=\"0\" lon=\"0.001\"/>",
       "2 nodes repeating an earlier node's id with other coordinates, the last one used"},
      {"same.osm",
       "<node id=\"1\" lat=\"0\" lon=\"0\"/><node id=\"2\" lat=\"0\" lon=\"0.001\"/>"
       "<node id=\"1\" lat=\"0\" lon=\"0\"/>",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString input = dir.filePath(c.file), output = dir.filePath("out.sqlite");
    WriteFile(input, "<osm version=\"0.6\">\n" + c.nodes + "\n" + way);
    const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", output, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    if (*c.summary)
      EXPECT_NE(run.err.find(std::string("roadroute-import: skipped: ") + c.summary),
                std::string::npos)
          << run.err;
    else
      EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    const Database db = ReadDatabase(output);
    ASSERT_EQ(db.rows.size(), 3u);
    EXPECT_EQ(db.rows[1].road_numeral, 111);  // from (0, 0) to (0.001, 0)
    EXPECT_NEAR(db.rows[1].x, 0.001, 1e-9);
  }
}

// Odd inputs that are still maps: nodes and ways with negative ids (not yet uploaded), and
// maxspeed values that are not understood or not plausible, which take the type's default
// speed and are counted in the summary line.
TEST(ImportInputs, NegativeIdsAndImplausibleValuesAreImported) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("new.osm"),
            "<osm version=\"0.6\">\n"
            "<node id=\"-1\" lat=\"0\" lon=\"0\"/><node id=\"-2\" lat=\"0\" lon=\"0.001\"/>\n"
            "<node id=\"-3\" lat=\"0\" lon=\"0.002\"/>\n"
            "<way id=\"-5\"><nd ref=\"-1\"/><nd ref=\"-2\"/><tag k=\"highway\" v=\"primary\"/>"
            "<tag k=\"maxspeed\" v=\"1e300\"/><tag k=\"name\" v=\"新路\"/></way>\n"
            "<way id=\"-6\"><nd ref=\"-2\"/><nd ref=\"-3\"/><tag k=\"highway\" v=\"primary\"/>"
            "<tag k=\"maxspeed\" v=\"signals\"/></way>\n"
            "<way id=\"-7\"><nd ref=\"-9\"/><tag k=\"highway\" v=\"primary\"/></way>\n"
            "</osm>\n");
  WriteFile(dir.filePath("new.geojson"),
            GeoJsonWays({"{\"type\": \"Feature\", \"id\": -5, \"properties\": {\"highway\": "
                         "\"primary\", \"maxspeed\": 1e-300, \"name\": \"新路\"}, \"geometry\": "
                         "{\"type\": \"LineString\", \"coordinates\": [[0, 0], [0.001, 0]]}}",
                         LineFeature("{\"highway\": \"primary\", \"maxspeed\": \"signals\"}",
                                     "[[0.001, 0], [0.002, 0]]")}));
  const ProgramRun pbf = RunProgram(OSMIUM_BINARY, {"cat", dir.filePath("new.osm"), "-o",
                                                    dir.filePath("new.pbf"), "--overwrite"});
  ASSERT_EQ(pbf.status, 0) << pbf.err;
  const char* osm_summary =
      "roadroute-import: skipped: maxspeed not understood on 1 way (\"signals\" 1), default "
      "speed used; maxspeed outside 1 to 300 km/h on 1 way, default speed used; 1 drivable way "
      "without two nodes the file holds\n";
  const struct {
    const char* input;
    const char* summary;
  } cases[] = {
      {"new.osm", osm_summary},
      {"new.pbf", osm_summary},
      {"new.geojson",
       "roadroute-import: skipped: maxspeed not understood on 1 way (\"signals\" 1), default "
       "speed used; maxspeed outside 1 to 300 km/h on 1 way, default speed used\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const QString output = dir.filePath(QString::fromUtf8(c.input) + ".sqlite");
    const ProgramRun run = RunProgram(IMPORT_BINARY, {dir.filePath(c.input), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
    const Database db = ReadDatabase(output);
    ASSERT_EQ(db.rows.size(), 5u);  // two two-way pieces and the entry
    EXPECT_EQ(db.rows[1].roadname, "新路");
    EXPECT_NEAR(db.rows[1].road_speed, Min111(70), 1e-9);  // primary's default speed
  }
}

// The output is checked before anything is read: it is never the input, never anything but a
// regular file, and its folder must take a new file.
TEST(ImportErrors, OutputsThatMustNotBeReplaced) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString input = dir.filePath("city.osm");
  ASSERT_TRUE(QFile::copy(Fixture("street.osm"), input));
  QFile original(input);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  ASSERT_EQ(
      link(input.toLocal8Bit().constData(), dir.filePath("hard.osm").toLocal8Bit().constData()), 0);
  ASSERT_TRUE(QFile::link(input, dir.filePath("soft.sqlite")));
  ASSERT_EQ(mkfifo(dir.filePath("pipe").toLocal8Bit().constData(), 0600), 0);
  QDir().mkpath(dir.filePath("folder.sqlite"));
  const QStringList before =
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

  const struct {
    QString output;
    const char* message;
  } cases[] = {
      {input, "is the input file; choose another output"},
      {dir.filePath("hard.osm"), "is the input file"},
      {dir.filePath("soft.sqlite"), "is the input file"},
      {dir.filePath("pipe"), "is not a regular file (a pipe, a device or a socket)"},
      {dir.filePath("folder.sqlite"), "is a folder, not a file"},
      {dir.filePath("no/such/folder/out.sqlite"), "its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output.toStdString());
    const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", c.output, "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    QFile now(input);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), bytes);
    struct stat st {};
    ASSERT_EQ(stat(dir.filePath("pipe").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              before);
  }
}

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// The temporary files of killed imports of the same output on this host are removed; those of
// running imports, of other hosts and of other outputs are left alone.
TEST(ImportErrors, LeftoversOfKilledImportsAreRemoved) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const pid_t gone = fork();  // a process id that no process has any more
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string host = HostName();
  const QString dead =
      QString::fromStdString("out.sqlite.import-" + std::to_string(gone) + "@" + host);
  const QStringList kept = {
      QString::fromStdString("out.sqlite.import-" + std::to_string(getpid()) + "@" + host),
      QString::fromStdString("out.sqlite.import-" + std::to_string(gone) + "@elsewhere"),
      QString::fromStdString("other.sqlite.import-" + std::to_string(gone) + "@" + host)};
  QStringList all = kept;
  all << dead;
  for (const QString& name : all) WriteFile(dir.filePath(name), "partial");

  const ProgramRun run =
      RunProgram(IMPORT_BINARY, {Fixture("street.osm"), "-o", dir.filePath("out.sqlite")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("removed \"" + dir.filePath(dead).toStdString() +
                         "\", left by an import that was killed"),
            std::string::npos)
      << run.err;
  QStringList expected = QStringList(kept) << "out.sqlite";
  expected.sort();
  EXPECT_EQ(FilesIn(dir), expected);
}

// A grid of streets big enough that an import takes a moment.
QByteArray GridOsm(int side) {
  QByteArray xml = "<osm version=\"0.6\">\n";
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      xml += QStringLiteral("<node id=\"%1\" lat=\"%2\" lon=\"%3\"/>\n")
                 .arg(r * side + c + 1)
                 .arg(r * 0.001)
                 .arg(c * 0.001)
                 .toUtf8();
  for (int r = 0; r < side; ++r) {
    for (int dir = 0; dir < 2; ++dir) {
      xml += QStringLiteral("<way id=\"%1\">").arg(dir * side + r + 1).toUtf8();
      for (int c = 0; c < side; ++c)
        xml += QStringLiteral("<nd ref=\"%1\"/>")
                   .arg(dir ? c * side + r + 1 : r * side + c + 1)
                   .toUtf8();
      xml += "<tag k=\"highway\" v=\"residential\"/></way>\n";
    }
  }
  return xml + "</osm>\n";
}

// An import stopped by a signal exits with 128 + N and leaves no file; a file-size limit
// (SIGXFSZ) makes the write fail with a message.
TEST(ImportErrors, SignalsAndLimitsLeaveNoFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.filePath("in"));
  const QString input = dir.filePath("in/grid.osm");
  WriteFile(input, GridOsm(250));
  const QString output = dir.filePath("grid.sqlite");

  const MeasuredRun limited = RunMeasured({input, "-o", output}, 64 * 1024);
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
  EXPECT_EQ(FilesIn(dir), QStringList());

  for (const int signal : {SIGQUIT, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    QProcess process;
    process.start(IMPORT_BINARY, {input, "-o", output});
    ASSERT_TRUE(process.waitForStarted());
    // Once its temporary file is there, the import is under way.
    for (int i = 0; i < 5000 && FilesIn(dir).isEmpty(); ++i) usleep(1000);
    ASSERT_FALSE(FilesIn(dir).isEmpty());
    kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + signal);
    EXPECT_EQ(FilesIn(dir), QStringList());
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
  EXPECT_EQ(help.out.find("--help-all"), std::string::npos) << help.out;  // no Qt options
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


}  // namespace

// A secret in a URI - spelt as libpq reads it, with its key percent-encoded, or the key's
// passphrase - is left out of the one error line of either program, whichever way the URI
// is used: read by roadroute or by --batch, the importer's input or its output.
TEST(ImportErrors, SecretsInUrisAreNeverShown) {
  const struct {
    const char* uri;
    const char* shown;
  } uris[] = {
      {"postgresql://bob:S3cret@/roads?host=/nonexistent", "postgresql://bob@/roads?host="},
      {"postgresql://bob@/roads?host=/nonexistent&pass%77ord=S3cret", "&pass%77ord=***"},
      {"postgresql://bob@/roads?%70assword=S3cret&host=/nonexistent", "?%70assword=***&host="},
      {"postgresql://bob@/roads?host=/nonexistent&sslpassword=S3cret", "&sslpassword=***"},
      {"postgresql://bob@/roads?host=/nonexistent&pass%77ord=S3cret&nonsense=1", "?host="},
  };
  const QTemporaryDir dir;
  for (const auto& c : uris) {
    const QString uri = QString::fromUtf8(c.uri);
    const struct {
      const char* surface;
      ProgramRun run;
    } runs[] = {
        {"roadroute", RunProgram(ROADROUTE_BINARY, {uri, "--start", "S"})},
        {"--batch", RunProgram(ROADROUTE_BINARY, {uri, "--batch"}, "{\"start\": \"S\"}\n")},
        {"import from", RunProgram(IMPORT_BINARY, {uri, "-o", dir.filePath("out.sqlite")})},
        {"import to", RunProgram(IMPORT_BINARY, {Fixture("street.osm"), "-o", uri})},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(r.surface) + " " + c.uri);
      EXPECT_EQ(r.run.status, 1);
      EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
      EXPECT_NE(r.run.err.find(c.shown), std::string::npos) << r.run.err;
      EXPECT_EQ(r.run.err.find("S3cret"), std::string::npos) << r.run.err;
      EXPECT_EQ(r.run.out.find("S3cret"), std::string::npos) << r.run.out;
    }
  }
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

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

// The layer of pieces tells a GIS user each piece's length, minutes, one-way flag and road
// type without a join: the same length and minutes as every link into its record carries,
// after the columns roadroute reads.
TEST(ImportMap, PiecesCarryTheirLengthTimeOneWayAndType) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* file;
    std::map<std::string, std::pair<const char*, bool>> ways;  // name -> highway, one-way
  } cases[] = {
      {"street.osm",
       {{"中山路", {"residential", false}}, {"民生路", {"residential", true}},
        {kUnnamedRoad, {"tertiary", false}}}},
      {"roundabout.osm",
       {{"圓環", {"secondary", true}}, {"東路", {"secondary", false}},
        {"西路", {"secondary", false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString output = dir.filePath(QString::fromUtf8(c.file) + ".gpkg");
    ASSERT_EQ(RunProgram(IMPORT_BINARY, {Fixture(c.file), "-o", output}).status, 0);
    const ProgramRun info = RunProgram(OGRINFO_BINARY, {"-ro", "-so", output, "roadroute_pieces"});
    for (const char* field : {"length_m: Integer", "minutes: Real", "oneway: Integer(Boolean)",
                              "highway: String"})
      EXPECT_NE(info.out.find(field), std::string::npos) << field << "\n" << info.out;

    const Database db = ReadDatabase(output);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(output.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::vector<std::string> columns;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT name FROM pragma_table_info('roadroute_pieces')", -1,
                       &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    EXPECT_EQ(columns, (std::vector<std::string>{"fid", "geom", "number", "roadname", "length_m",
                                                 "minutes", "oneway", "highway"}));
    sqlite3_prepare_v2(handle,
                       "SELECT number, roadname, length_m, minutes, oneway, highway FROM "
                       "roadroute_pieces ORDER BY fid",
                       -1, &stmt, nullptr);
    int features = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++features;
      const std::int64_t number = sqlite3_column_int64(stmt, 0);
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      SCOPED_TRACE(name);
      const auto way = c.ways.find(name);
      ASSERT_NE(way, c.ways.end());
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 5)), way->second.first);
      EXPECT_EQ(sqlite3_column_int(stmt, 4), way->second.second ? 1 : 0);
      for (const Row& r : db.rows) {
        if (r.number == 0) continue;
        if (r.road == number) {
          EXPECT_EQ(sqlite3_column_int64(stmt, 2), r.road_numeral);
          EXPECT_DOUBLE_EQ(sqlite3_column_double(stmt, 3), r.road_speed);
        }
        if (r.an_road == number) {
          EXPECT_EQ(sqlite3_column_int64(stmt, 2), r.an_road_numeral);
          EXPECT_DOUBLE_EQ(sqlite3_column_double(stmt, 3), r.an_road_speed);
        }
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    EXPECT_GT(features, 0);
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
  const ProgramRun batch = RunProgram(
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
