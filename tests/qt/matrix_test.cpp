#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/answer.h"
#include "form/prepared_cache.h"
#include "codec/wkb.h"
#include "network/prepared_file.h"
#include "program_run.h"
#include "road_db_file.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The program on `arguments` with `input` on standard input; `cache`: its cache folder (none:
// the tests' folder that can be neither read nor written).
Run Program(const QStringList& arguments, const QByteArray& input = {},
            const QString& cache = {}) {
  QProcess process;
  if (!cache.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    process.setProcessEnvironment(env);
  }
  process.start(QStringLiteral(ROADROUTE_BINARY), arguments);
  process.write(input);
  process.closeWriteChannel();
  return Finish(process, 120000);
}

QVariantList Road(int number, const QString& name, int link, int temp, int length, int an_link,
                  int an_length, double speed, double an_speed) {
  return {number, name, link, temp, length, an_link, an_length, speed, an_speed};
}

// A table like the fuzz tables: names drawn from a few (so that they repeat), links to any
// record or none (some records out of reach), lengths from `lengths` (zero and negative ones
// where it holds them) and time weights that round, are exact, zero or negative.
QList<QVariantList> RandomRows(uint32_t seed, int n, std::vector<int> lengths) {
  std::mt19937 random(seed);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const double times[] = {0.1, 0.2, 0.3, 0.7, 0.5, 1.5, 0.0, -0.5};
  QList<QVariantList> rows;
  for (int i = 1; i <= n; ++i) {
    const auto time = [&] { return times[pick(0, pick(0, 3) == 0 ? 7 : 5)]; };
    const auto length = [&] { return lengths[pick(0, static_cast<int>(lengths.size()) - 1)]; };
    rows.append(Road(i, QString("R%1").arg(pick(0, n / 3)), pick(0, 5) == 0 ? 0 : pick(1, n),
                     i - 2, length(), pick(0, 2) == 0 ? 0 : pick(1, n), length(), time(),
                     time()));
  }
  return rows;
}

// The worked example with each record's piece along the equator, 0.001 degrees apart from
// north to south, as an importer writes the lines.
void AddPieces(const QString& path, int records) {
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  const char* sql =
      "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT, srs_id INTEGER PRIMARY KEY, "
      "organization TEXT, organization_coordsys_id INTEGER, definition TEXT, description TEXT);"
      "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84', 4326, 'EPSG', 4326, '', '');"
      "CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, "
      "geometry_type_name TEXT, srs_id INTEGER, z INTEGER, m INTEGER);"
      "CREATE TABLE roadroute_pieces (fid INTEGER PRIMARY KEY, number INTEGER, roadname TEXT, "
      "geom BLOB);"
      "INSERT INTO gpkg_geometry_columns VALUES ('roadroute_pieces', 'geom', 'LINESTRING', "
      "4326, 0, 0);";
  QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  QCOMPARE(sqlite3_prepare_v2(db, "INSERT INTO roadroute_pieces (number, geom) VALUES (?, ?)",
                              -1, &insert, nullptr),
           SQLITE_OK);
  for (int r = 0; r < records; ++r) {
    const double y = 0.001 * (records - r);
    const std::vector<unsigned char> blob = EncodeGeoPackageLine({{0, y}, {0.001, y}}, 4326);
    sqlite3_bind_int(insert, 1, r + 1);
    sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  QCOMPARE(sqlite3_close(db), SQLITE_OK);
}

// A table's network loaded as the window loads it.
struct Loaded {
  FormModel form;
  std::vector<std::string> names;  // distinct, in table order
  std::vector<int> numbers;        // the records' numbers, in table order
};

void Load(const QString& path, Loaded& out) {
  const auto source = OpenSource(path);
  QVERIFY(source);
  const ReadResult read = source->ReadTable();
  out.form.FormCreate(read.table, read.error);
  const RoadNetwork& state = out.form.network();
  for (std::size_t p = 0; p < state.loaded_records; ++p) {
    const std::string name(state.RecordName(p));
    if (std::find(out.names.begin(), out.names.end(), name) == out.names.end())
      out.names.push_back(name);
    out.numbers.push_back(state.network_nodes[p]->number);
  }
}

// The section of kind `kind` in the prepared file `bytes`: its offset and size.
std::pair<std::size_t, std::size_t> Section(const QByteArray& bytes, uint32_t kind) {
  uint32_t count = 0;
  std::memcpy(&count, bytes.constData() + 24, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const char* at = bytes.constData() + 40 + 32 * i;
    uint32_t k = 0;
    uint64_t offset = 0, size = 0;
    std::memcpy(&k, at, 4);
    std::memcpy(&offset, at + 8, 8);
    std::memcpy(&size, at + 16, 8);
    if (k == kind) return {offset, size};
  }
  return {0, 0};
}

}  // namespace

class MatrixTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  struct Case {
    QString name;
    QString path;
    bool points = false;
  };
  QList<Case> cases_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    cases_.append({"sample", QStringLiteral(ROADROUTE_SAMPLE_DB)});
    const auto add = [&](const QString& name, const QList<QVariantList>& rows, bool points) {
      const QString path = dir_.filePath(name + ".sqlite");
      WriteRoadTable(path, kRoadColumnNames, rows);
      if (points) AddPieces(path, static_cast<int>(rows.size()));
      cases_.append({name, path, points});
    };
    add("worked example on a map", WorkedExampleRows(), true);
    add("random, positive lengths", RandomRows(1, 30, {1, 2, 3, 5}), true);
    add("random, zero and negative lengths", RandomRows(2, 24, {0, 1, 2, -1, 3}), false);
    add("random, unit lengths", RandomRows(3, 40, {1}), false);
    // Prepared files are written only of databases left alone for a moment.
    QTest::qSleep(2300);
  }

  // Every cell equals the total the single query shows for its pair (the distance box for
  // requirement 1, the time box for 3), null where it shows none, for origins and destinations
  // by name, by record and, on a map, by point: read from the database (which prepares the
  // copy), then from the copy (which a table by length writes anew with its hierarchy), then
  // from a copy whose hierarchy is damaged, which is refused, built anew and written again.
  void cellsAreTheSingleQuerysTotals_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("requirement");
    for (int i = 0; i < cases_.size(); ++i)
      for (const int r : {1, 3})
        QTest::newRow(qPrintable(QString("%1, requirement %2").arg(cases_[i].name).arg(r)))
            << i << r;
  }
  void cellsAreTheSingleQuerysTotals() {
    QFETCH(int, index);
    QFETCH(int, requirement);
    const Case& c = cases_[index];
    Loaded loaded;
    Load(c.path, loaded);
    // The entries, each with the single query's end it stands for.
    QJsonArray origins, destinations;
    std::vector<QueryEnd> starts, ends;
    for (const std::string& name : loaded.form.start_items.Strings()) {
      if (std::any_of(starts.begin(), starts.end(),
                      [&](const QueryEnd& e) { return e.name == name && !e.record; }))
        continue;
      origins.append(Q(name));
      starts.push_back({name, std::nullopt});
    }
    for (const std::string& name : loaded.names) {
      destinations.append(Q(name));
      ends.push_back({name, std::nullopt});
    }
    destinations.append("未列出");
    ends.push_back({"未列出", std::nullopt});
    for (std::size_t p = 0; p < loaded.numbers.size(); p += 3) {
      if (std::count(loaded.numbers.begin(), loaded.numbers.end(), loaded.numbers[p]) != 1)
        continue;
      origins.append(QJsonObject{{"record", loaded.numbers[p]}});
      destinations.append(QJsonObject{{"record", loaded.numbers[p]}});
      starts.push_back({{}, p});
      ends.push_back({{}, p});
    }
    const std::size_t records = loaded.numbers.size();
    std::vector<std::optional<std::size_t>> start_points(starts.size()), end_points(ends.size());
    if (c.points)
      for (std::size_t p = 0; p < records; p += 2) {
        // On the middle of record p's piece, 0.001 degrees long.
        const QJsonArray point{0.0005, 0.001 * static_cast<double>(records - p)};
        origins.append(point);
        destinations.append(point);
        starts.push_back({{}, p});
        ends.push_back({{}, p});
        start_points.push_back(p);
        end_points.push_back(p);
      }
    const QByteArray input = QJsonDocument(QJsonObject{{"origins", origins},
                                                       {"destinations", destinations},
                                                       {"requirement", requirement}})
                                 .toJson();

    // The single query's totals.
    std::vector<std::vector<std::optional<double>>> expected(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
      for (std::size_t j = 0; j < ends.size(); ++j) {
        loaded.form.RestoreLoaded();
        Answer answer;
        QVERIFY(AskPicks(loaded.form, starts[i], ends[j], *RequirementNumbered(requirement), false,
                         answer));
        const std::string& shown = requirement == 3 ? answer.time : answer.distance;
        expected[i].push_back(shown.empty() ? std::nullopt
                                            : std::optional<double>(Q(shown).toDouble()));
      }

    const QString cache = dir_.filePath("cache " + QString::number(index) + "-" +
                                        QString::number(requirement));
    const QString prepared = QString::fromStdString(PreparedPath(
        (cache + "/roadroute/prepared").toStdString(), c.path.toStdString(), "1"));
    QByteArray said;  // what the latest run said on standard error
    const auto check = [&](const char* how, const QStringList& options, const QString& folder) {
      const Run run = Program(QStringList{c.path, "--matrix", "-"} + options, input, folder);
      said = run.err;
      QVERIFY2(run.status == 0, qPrintable(how + (": " + run.err)));
      const QJsonObject table = QJsonDocument::fromJson(run.out).object();
      const QJsonArray rows = table["rows"].toArray();
      QCOMPARE(rows.size(), static_cast<qsizetype>(starts.size()));
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const QJsonArray row = rows[static_cast<qsizetype>(i)].toArray();
        QCOMPARE(row.size(), static_cast<qsizetype>(ends.size()));
        bool none = false;
        for (std::size_t j = 0; j < ends.size(); ++j) {
          const QJsonValue cell = row[static_cast<qsizetype>(j)];
          const std::optional<double> got =
              cell.isNull() ? std::nullopt : std::optional<double>(cell.toDouble());
          QVERIFY2(got == expected[i][j],
                   qPrintable(QString("%1: origin %2, destination %3: %4, not %5")
                                  .arg(how)
                                  .arg(i)
                                  .arg(j)
                                  .arg(got ? QString::number(*got) : "null")
                                  .arg(expected[i][j] ? QString::number(*expected[i][j])
                                                      : "null")));
          none = none || !got;
        }
        const QJsonObject origin = table["origins"].toArray()[static_cast<qsizetype>(i)].toObject();
        QCOMPARE(origin["reason"].isString(), none);
        if (start_points[i]) {
          QCOMPARE(origin["record"].toInt(), loaded.numbers[*start_points[i]]);
          QVERIFY(origin["metres"].toDouble() < 1);
        }
      }
    };
    check("read from the database", {"--no-cache"}, {});
    check("read from the database, prepared", {"--jobs", "3"}, cache);
    QVERIFY(QFile::exists(prepared));
    check("from the copy", {}, cache);
    QFile file(prepared);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto [offset, size] =
        Section(bytes, static_cast<uint32_t>(PreparedSection::HierarchyUpArcs));
    // A table by length writes its hierarchy into the copy, where every length is positive.
    QCOMPARE(size > 0, requirement == 1 && !c.name.contains("negative"));
    if (size > 0) {
      bytes[static_cast<qsizetype>(offset + size / 2)] ^= 0x10;
      file.seek(0);
      file.write(bytes);
      file.close();
      check("from a copy whose hierarchy is damaged", {}, cache);
      if (requirement == 1) {
        QVERIFY2(said.contains("hierarchy not used (section 43 does not match its checksum)"),
                 said.constData());
        // Written anew with a sound one.
        check("from the copy written anew", {}, cache);
        QVERIFY2(!said.contains("hierarchy"), said.constData());
      }
    }
  }

  // Input that cannot be a table is one error naming the entry, on standard error, and nothing
  // on standard output.
  void badInputIsOneErrorNamingTheEntry_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("not JSON") << QByteArray("{\"origins\": [") << none << "not JSON";
    QTest::newRow("unknown key") << QByteArray(R"({"origins": [], "destinations": [], "to": 1})")
                                 << none << "unknown key \"to\"";
    QTest::newRow("an entry of no kind")
        << QByteArray(R"({"origins": ["S", true], "destinations": ["D"]})") << none
        << "origins[1]: must be a road name";
    QTest::newRow("a start not listed")
        << QByteArray(R"({"origins": ["S", "X"], "destinations": ["D"]})") << none
        << "origins[1]:";
    QTest::newRow("a record not in the table")
        << QByteArray(R"({"origins": ["S"], "destinations": [{"record": 99}]})") << none
        << "destinations[0]: no record 99";
    QTest::newRow("a point off the map")
        << QByteArray(R"({"origins": [[1.5, 0.002]], "destinations": ["D"]})") << none
        << "origins[0]";
    QTest::newRow("requirement 2")
        << QByteArray(R"({"origins": ["S"], "destinations": ["D"], "requirement": 2})") << none
        << "\"requirement\" must be 1 or 3";
    QTest::newRow("two requirements")
        << QByteArray(R"({"origins": ["S"], "destinations": ["D"], "requirement": 3})")
        << QStringList{"--requirement", "1"} << "give one of them";
    QTest::newRow("CSV without a role") << QByteArray("name\nS\n") << none << "no column \"role\"";
    QTest::newRow("CSV, a name and a record")
        << QByteArray("role,name,record\norigin,S,\ndestination,D,4\n") << none
        << "line 3: give a name, a record or a point";
    QTest::newRow("CSV, an unclosed quote")
        << QByteArray("role,name\norigin,\"S\n") << none << "line 2: a quoted field is not closed";
  }
  void badInputIsOneErrorNamingTheEntry() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    const Run run = Program(QStringList{cases_[1].path, "--matrix", "-", "--no-cache"} + options,
                            input);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(QString::fromUtf8(run.err).contains(error), run.err.constData());
    QCOMPARE(run.err.count("error:"), 1);
  }

  // The same table as CSV in and out: one row per pair, the records and totals as in JSON.
  void csvInAndOut() {
    const Run run = Program({cases_[1].path, "--matrix", "-", "--no-cache", "--format", "csv"},
                            "role,name,record,lon,lat\norigin,S,,,\norigin,,3,,\n"
                            "destination,D,,,\ndestination,,,0.0005,0.002\n");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QByteArray("origin,destination,origin_record,origin_metres,destination_record,"
                        "destination_metres,total,reason\n"
                        "S,D,1,,,,4,\n"
                        "S,\"0.0005,0.002\",1,,3,0.00,2,\n"
                        "record 3,D,3,,,,2,\n"
                        "record 3,\"0.0005,0.002\",3,,3,0.00,0,\n"));
  }
};

QTEST_MAIN(MatrixTest)
#include "matrix_test.moc"
