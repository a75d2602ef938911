// Runs without a window answer exactly as the window does: every query on the sample and on
// broken tables, asked of the window, of the form model alone, and of one --batch run in
// two different orders. Hostile input (far or broken coordinates, a layer in another
// system, views without end, outputs that are the database or a FIFO, long batch lines)
// ends in one error line and leaves everything as it was.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QDir>
#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <tuple>
#include <vector>

#include "app/qt_text.h"
#include "app/run.h"
#include "codec/wkb.h"
#include "map/geometry_reader.h"
#include "map/map_picture.h"
#include "map/source_geometry.h"
#include "network/loader.h"
#include "network/road_source.h"
#include "program_run.h"
#include "road_db_file.h"
#include "ui/Unit1.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
// A requirement's number, as the command line and batch lines give it.
int Number(Requirement r) { return static_cast<int>(r); }
std::string S(const QString& text) { return text.toStdString(); }
std::vector<std::string> S(const QStringList& texts) {
  std::vector<std::string> out;
  for (const QString& text : texts) out.push_back(S(text));
  return out;
}
QJsonObject ToQt(const nlohmann::json& object) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(JsonText(object))).object();
}

struct Table {
  const char* name;
  QList<QVariantList> rows;
};

QList<Table> BrokenTables() {
  QList<QVariantList> bad_cell = WorkedExampleRows();
  bad_cell[2][4] = QVariant();  // road_numeral of record 3
  const auto road = [](int number, QVariant name, int link, int temp, int length, int an_link,
                       int an_length, double speed = 1, double an_speed = 1) {
    return QVariantList{number, name, link, temp, length, an_link, an_length, speed, an_speed};
  };
  return {
      {"worked example", WorkedExampleRows()},
      {"a bad cell", bad_cell},
      {"a Big5 BLOB name and names Big5 cannot hold",
       {road(1, "S", 2, -1, 3, 3, 1),
        road(2, QByteArray("\xA4\xA4\xA4\x73\xB8\xF4"), 0, 0, 0, 0, 0),
        road(3, "堃😀𠀀", 2, 1, 1, 0, 0)}},
      {"an invalid Big5 BLOB",
       {road(1, "S", 2, -1, 3, 0, 0), road(2, QByteArray("\xFF"), 0, 0, 0, 0, 0)}},
      {"duplicate numbers",
       {road(1, "S", 2, -1, 3, 0, 0), road(2, "A", 0, 0, 0, 0, 0), road(2, "B", 0, 1, 0, 0, 0)}},
      {"a link to itself",
       {road(1, "S", 2, -1, 3, 0, 0), road(2, "A", 2, 0, 1, 3, 2), road(3, "D", 0, 1, 0, 0, 0)}},
      {"a cycle of negative lengths",
       {road(1, "S", 2, -1, -1, 0, 0), road(2, "A", 3, 0, -1, 4, 5), road(3, "B", 2, 1, -1, 0, 0),
        road(4, "D", 0, 2, 0, 0, 0)}},
      {"a dangling link", {road(1, "S", 99, -1, 1, 2, 6), road(2, "D", 0, 0, 0, 0, 0)}},
  };
}

// Every query a person can ask: each start road (and one that is not listed) alone, then
// with each destination listed and one typed in, in each requirement.
QList<Query> AllQueries(const QString& database) {
  QList<Query> queries;
  FormModel form;
  const auto source = OpenSource(database);
  if (!source) return queries;
  const ReadResult read = source->ReadTable();
  form.FormCreate(read.table, read.error);
  QStringList starts;
  for (const std::string& name : form.start_items.Strings()) starts.append(QString::fromStdString(name));
  starts.append(QStringLiteral("不在清單"));
  for (const QString& start : starts) {
    queries.append({S(start), std::nullopt, Requirement::BestLength});
    Answer answer;
    if (!AskForm(form, {S(start), std::nullopt, Requirement::BestLength}, answer)) continue;
    std::vector<std::string> destinations = answer.destinations;
    destinations.insert(destinations.end(), {"未列出", ""});
    for (const std::string& destination : destinations)
      for (const Requirement requirement :
           {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime})
        queries.append({S(start), destination, requirement});
  }
  return queries;
}

bool PickItem(QComboBox* box, const QString& name) {
  const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  emit box->activated(index);
  return true;
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// The query asked of a freshly opened window through its controls.
QJsonObject AskWindow(const QString& database, const Query& query) {
  Message error;
  const auto source = RoadSource::Open(database, {}, error);
  if (!source) return {{"open", Q(PrintedText(error))}};
  Answer answer;
  CapturingAlerts alerts;
  bool listed = false;
  {
    TForm1 form(*source, &alerts);
    form.Create();
    listed = PickItem(form.ComboBox1, Q(query.start));
    if (listed) {
      answer.destinations = S(Items(form.ComboBox2));
      if (query.destination) {
        if (!PickItem(form.ComboBox2, Q(*query.destination)))
          form.ComboBox2->setEditText(Q(*query.destination));
        QRadioButton* const radios[] = {form.RadioButton1, form.RadioButton2, form.RadioButton3};
        radios[Number(query.requirement) - 1]->click();
        form.Button1->click();
        answer.route = S(form.Memo1->toPlainText());
        answer.distance = S(form.Edit1->text());
        answer.time = S(form.Edit2->text());
      }
    }
  }
  // The note the window adds under a traced route's missing way is the window's own.
  for (const QString& message : alerts.messages)
    answer.messages.push_back(message == Q(PrintedText({MessageId::NoTracedRoute, {}, {}}))
                                  ? PrintedText({MessageId::NoRoute, {}, {}})
                                  : S(message));
  answer.errors = S(alerts.errors);
  if (!listed) answer.errors.push_back(NotListedError(query.start));
  return ToQt(AnswerJson(answer));
}

// The query asked of a freshly loaded form model.
QJsonObject AskModel(const QString& database, const Query& query) {
  Message error;
  const auto source = RoadSource::Open(database, {}, error);
  if (!source) return {{"open", Q(PrintedText(error))}};
  const ReadResult read = source->ReadTable();
  FormModel form;
  form.FormCreate(read.table, read.error);
  Answer answer;
  if (!AskForm(form, query, answer)) answer.errors.push_back(NotListedError(query.start));
  return ToQt(AnswerJson(answer));
}

QByteArray JsonLine(const Query& query) {
  QJsonObject line{{"start", Q(query.start)}};
  if (query.destination) {
    line["destination"] = Q(*query.destination);
    line["requirement"] = Number(query.requirement);
  }
  return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

struct Batch {
  int status = -1;
  QList<QJsonObject> answers;
  QByteArray err;
};

Batch RunBatch(const QString& database, const QByteArray& input,
               const QStringList& options = {}) {
  QProcess process;
  process.start(QStringLiteral(ROADROUTE_BINARY), QStringList{database, "--batch"} + options);
  process.write(input);
  process.closeWriteChannel();
  Batch batch;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return batch;
  }
  batch.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  batch.err = process.readAllStandardError();
  for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) batch.answers.append(QJsonDocument::fromJson(line).object());
  return batch;
}

// A batch run's output as it is, byte for byte.
Run RunBatchBytes(const QString& database, const QByteArray& input, const QStringList& options) {
  QProcess process;
  process.start(QStringLiteral(ROADROUTE_BINARY), QStringList{database, "--batch"} + options);
  process.write(input);
  process.closeWriteChannel();
  return Finish(process, 60000);
}

// Runs the program; `address_space` bytes at most when not 0 (as `ulimit -v` sets it).
Run RunProgram(const QStringList& arguments, rlim_t address_space = 0) {
  QProcess process;
  if (address_space != 0)
    process.setChildProcessModifier([address_space] {
      const rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    });
  process.start(QStringLiteral(ROADROUTE_BINARY), arguments);
  process.closeWriteChannel();
  return Finish(process, 60000);
}

void Exec(sqlite3* db, const QByteArray& sql) {
  char* error = nullptr;
  QVERIFY2(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK, error);
}

// The worked example with a map layer as the importer writes it, in spatial reference
// system `srs`: record r's piece is `lines[r]` (none when empty); then `sql`, if any.
void WriteMapDatabase(const QString& path, const std::vector<std::vector<MapPoint>>& lines,
                      int srs = 4326, const QByteArray& sql = {}) {
  WriteRoadTable(path, kRoadColumnNames, WorkedExampleRows());
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  Exec(db,
       "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT, srs_id INTEGER PRIMARY KEY, "
       "organization TEXT, organization_coordsys_id INTEGER, definition TEXT, description TEXT);"
       "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84', 4326, 'EPSG', 4326, '', ''), "
       "('Web Mercator', 3857, 'EPSG', 3857, '', ''), ('Renumbered WGS 84', 99, 'epsg', 4326, "
       "'', '');"
       "CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, "
       "geometry_type_name TEXT, srs_id INTEGER, z INTEGER, m INTEGER);"
       "CREATE TABLE roadroute_pieces (fid INTEGER PRIMARY KEY, number INTEGER, roadname TEXT, "
       "geom BLOB);" +
           QStringLiteral("INSERT INTO gpkg_geometry_columns VALUES ('roadroute_pieces', 'geom', "
                          "'LINESTRING', %1, 0, 0);")
               .arg(srs)
               .toUtf8());
  sqlite3_stmt* insert = nullptr;
  QCOMPARE(sqlite3_prepare_v2(db, "INSERT INTO roadroute_pieces (number, geom) VALUES (?, ?)",
                              -1, &insert, nullptr),
           SQLITE_OK);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    if (lines[r].empty()) continue;
    const std::vector<unsigned char> blob = EncodeGeoPackageLine(lines[r], srs);
    sqlite3_bind_int(insert, 1, static_cast<int>(r + 1));
    sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (!sql.isEmpty()) Exec(db, sql);
  QCOMPARE(sqlite3_close(db), SQLITE_OK);
}

// S, A, B and D along the equator, each 0.001 degrees (111 m) long, 0.001 degrees apart
// from north to south.
std::vector<std::vector<MapPoint>> Pieces() {
  return {{{0, 0.003}, {0.001, 0.003}},
          {{0, 0.002}, {0.001, 0.002}},
          {{0, 0.001}, {0.001, 0.001}},
          {{0, 0}, {0.001, 0}}};
}

}  // namespace

class HeadlessTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString worked_example_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    worked_example_ = dir_.filePath("worked example.sqlite");
    WriteRoadTable(worked_example_, kRoadColumnNames, WorkedExampleRows());
  }

  void sameAnswersAsTheWindow_data() {
    QTest::addColumn<QString>("database");
    QTest::newRow("sample") << QStringLiteral(ROADROUTE_SAMPLE_DB);
    for (const Table& table : BrokenTables()) {
      const QString path = dir_.filePath("table " + QString::fromUtf8(table.name) + ".sqlite");
      WriteRoadTable(path, kRoadColumnNames, table.rows);
      QTest::newRow(table.name) << path;
    }
  }
  void sameAnswersAsTheWindow() {
    QFETCH(QString, database);
    const QList<Query> queries = AllQueries(database);
    QVERIFY(!queries.isEmpty());
    QList<QJsonObject> expected;
    QByteArray lines;
    for (const Query& query : queries) {
      const QJsonObject window = AskWindow(database, query);
      QCOMPARE(AskModel(database, query), window);
      expected.append(window);
      lines += JsonLine(query);
    }

    // One batch run: every answer as if asked first, whatever was asked before it.
    std::vector<int> order(static_cast<std::size_t>(queries.size()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(12));
    QByteArray shuffled;
    for (int i : order) shuffled += JsonLine(queries[i]);
    const Batch in_order = RunBatch(database, lines);
    const Batch reordered = RunBatch(database, shuffled);
    QCOMPARE(in_order.answers, expected);
    QCOMPARE(reordered.answers.size(), expected.size());
    for (std::size_t k = 0; k < order.size(); ++k)
      QCOMPARE(reordered.answers[static_cast<qsizetype>(k)], expected[order[k]]);
    // Only a start road that is not listed makes a line fail.
    const bool all_listed = std::none_of(queries.begin(), queries.end(), [](const Query& q) {
      return q.start == "不在清單";
    });
    QCOMPARE(in_order.status, all_listed ? 0 : 2);
  }

  // Each bad line gets an answer that says what is wrong with it, and the rest are answered.
  void badLinesAreAnsweredAndTheRunGoesOn() {
    struct Line {
      QByteArray text;
      QString error;  // empty: a good line
    };
    const QList<Line> lines = {
        {R"({"start": "S", "destination": "D", "requirement": 3})", {}},
        {"not json", "line 2: not JSON"},
        {R"(["S"])", "line 3: not a JSON object"},
        {R"({"destination": "D"})", "line 4: \"start\" is missing"},
        {R"({"start": "X"})", "起始道路清單中沒有「X」"},
        {R"({"start": "S", "requirement": 4})", "line 6: \"requirement\" must be 1, 2 or 3, not 4"},
        {R"({"start": "S", "requirement": "1"})",
         "line 7: \"requirement\" must be 1, 2 or 3, not \"1\""},
        {R"({"start": "S", "destination": 5})", "line 8: \"destination\" must be a string"},
        {R"({"start": "S", "destinaton": "D"})", "line 9: unknown key \"destinaton\""},
        {"", "line 10: not JSON"},
        {"{\"start\": \"S\", \"destination\": \"D\"}\r", {}},
        // The JSON reader would keep the last of two equal keys without a word.
        {R"({"start": "S", "start": "A"})", "line 12: key \"start\" given twice"},
        {R"({"start": "S", "destination": "D", "requirement": 1, "destination": "A"})",
         "line 13: key \"destination\" given twice"},
        {R"({"start": "S", "to": {"x": 1, "x": 2}})", "line 14: key \"x\" given twice"},
        {R"({"start": "S", "s\u0074art": "A"})", "line 15: key \"start\" given twice"},
        {R"({"start": "S"})", {}},  // the last line, without a newline
    };
    QByteArray input;
    for (const Line& line : lines) input += line.text + '\n';
    input.chop(1);
    const Batch batch = RunBatch(worked_example_, input);
    QCOMPARE(batch.status, 2);
    QCOMPARE(batch.answers.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QJsonObject& answer = batch.answers[i];
      if (lines[i].error.isEmpty()) {
        QVERIFY2(answer["error"].isNull(), qPrintable(answer["error"].toString()));
        QCOMPARE(answer["destinations"].toArray().size(), 3);
      } else {
        QVERIFY2(answer["error"].toString().startsWith(lines[i].error),
                 qPrintable(answer["error"].toString()));
        QVERIFY(answer["destinations"].toArray().isEmpty());
      }
    }
    QCOMPARE(batch.answers[0]["time"].toString(), QString("0.55"));
    QCOMPARE(batch.answers[10]["distance"].toString(), QString("4"));

    // Good lines only: status 0; a database that cannot be opened: status 1, nothing read.
    QCOMPARE(RunBatch(worked_example_, lines[0].text).status, 0);
    const Batch missing = RunBatch(dir_.filePath("missing.sqlite"), lines[0].text);
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.answers.isEmpty() && !missing.err.isEmpty());
  }

  // A program that writes one line and waits gets its answer before it writes the next.
  void answersComeWhileTheInputStaysOpen() {
    QProcess process;
    process.start(QStringLiteral(ROADROUTE_BINARY), {worked_example_, "--batch"});
    QVERIFY(process.waitForStarted());
    for (const char* line :
         {"{\"start\": \"S\", \"destination\": \"D\"}\n", "{\"start\": \"A\"}\n"}) {
      process.write(line);
      QVERIFY(process.waitForBytesWritten());
      QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
      const QJsonObject answer = QJsonDocument::fromJson(process.readLine()).object();
      QVERIFY(answer["error"].isNull());
      QVERIFY(!answer["destinations"].toArray().isEmpty());
    }
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
  }

  // Each hostile input: its exit status and its one line on stderr, with nothing on stdout.
  void hostileInputEndsInOneError_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");  // what the one line on stderr holds

    const QString map = dir_.filePath("map.gpkg");
    WriteMapDatabase(map, Pieces());
    const QString mercator = dir_.filePath("mercator.gpkg");
    WriteMapDatabase(mercator, Pieces(), 3857);
    // A view that makes rows without end and keeps none of them: it never finishes.
    const QByteArray endless =
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT t.* FROM t, c "
        "WHERE n < 0";
    const QString endless_table = dir_.filePath("endless table.gpkg");
    WriteMapDatabase(endless_table, Pieces(), 4326,
                     "ALTER TABLE \"1\" RENAME TO t; CREATE VIEW \"1\" AS " + endless);
    const QString endless_layer = dir_.filePath("endless layer.gpkg");
    WriteMapDatabase(endless_layer, Pieces(), 4326,
                     "ALTER TABLE roadroute_pieces RENAME TO t; CREATE VIEW roadroute_pieces AS " +
                         endless);

    const auto row = [&](const char* name, const QString& database, const QStringList& arguments,
                         int status, const QString& error) {
      QTest::newRow(name) << database << arguments << status << error;
    };
    const QString lonlat = QStringLiteral("--from must be a longitude (-180 to 180)");
    row("longitude 500", map, {"--from", "500,500"}, 2, lonlat);
    row("latitude past 90", map, {"--from", "0.0005,90.5"}, 2, lonlat);
    row("NaN", map, {"--from", "nan,0"}, 2, lonlat);
    row("infinity", map, {"--from", "0,inf"}, 2, lonlat);
    row("1e308", map, {"--from", "1e308,1e308"}, 2, lonlat);
    row("far from every piece", map, {"--from", "1,1"}, 2,
        "from 1,1: no piece within 1000 m; the nearest is 15");
    row("beyond a stated distance", map, {"--from", "0.0005,0.0035", "--max-snap", "20"}, 2,
        "no piece within 20 m; the nearest is 55.60 m away");
    row("a distance of 0", map, {"--from", "0,0", "--max-snap", "0"}, 2,
        "--max-snap must be a number of metres above 0");
    row("a time limit of NaN", map, {"--start", "S", "--read-timeout", "nan"}, 2,
        "--read-timeout must be a number of seconds");
    row("an option given twice", map, {"--start", "S", "--start", "A"}, 2,
        "Option '--start' is given twice.");
    row("an option given twice, once after =", map, {"--from=0,0", "--to", "0,0", "--from", "0,0"},
        2, "Option '--from' is given twice.");
    row("a flag given twice", map, {"--start", "S", "--json", "--json"}, 2,
        "Option '--json' is given twice.");
    row("-h and --help", map, {"-h", "--help"}, 2, "Option '--help' is given twice.");
    row("a line limit without a batch", map, {"--start", "S", "--max-line", "100"}, 2,
        "--max-line is for --batch.");
    row("a layer in Web Mercator", mercator, {"--from", "0.0005,0"}, 1,
        "SRS 3857 (EPSG:3857), not in longitude and latitude (EPSG:4326)");
    row("a road table without end", endless_table, {"--start", "S", "--read-timeout", "0.5"}, 1,
        "超過時間上限 0.5 s");
    row("a layer without end", endless_layer, {"--from", "0.0005,0", "--read-timeout", "0.5"}, 1,
        "reading the map took longer than 0.5 s");
  }
  void hostileInputEndsInOneError() {
    QFETCH(QString, database);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QByteArray before = FileBytes(database);
    const Run run = RunProgram(QStringList{database} + arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray());
    // Arguments that cannot be used are followed by the pointer to the help, as always.
    QByteArray err = run.err;
    if (err.endsWith("\nTry 'roadroute --help'.\n")) err.chop(sizeof "Try 'roadroute --help'.\n" - 1);
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(error), run.err.constData());
    QCOMPARE(FileBytes(database), before);
  }

  // Every way the program reads a GeoPackage in WAL mode - the table, its map, the picks of
  // --from and --to, a query by name, a batch, the window's load - leaves its folder as it
  // was: no write-ahead log, no shared-memory file, no byte changed.
  void everyReaderLeavesAWalDatabaseAlone() {
    QVERIFY(QDir(dir_.path()).mkpath("wal"));
    const QString folder = dir_.filePath("wal");
    const QString path = folder + "/roads.gpkg";
    WriteMapDatabase(path, Pieces());
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE touched (x); DROP TABLE touched;");
    QCOMPARE(sqlite3_close(db), SQLITE_OK);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{"roads.gpkg"});
    const QByteArray bytes = FileBytes(path);
    QVERIFY(bytes.size() > 20 && bytes[18] == 2 && bytes[19] == 2);  // WAL mode

    const struct {
      const char* path;
      std::function<void()> read;
    } readers[] = {
        {"the table",
         [&] {
           const auto source = OpenSource(path);
           QVERIFY(source);
           QCOMPARE(source->ReadTable().table.size(), std::size_t{4});
         }},
        {"the map",
         [&] {
           const auto source = OpenSource(path);
           QVERIFY(source);
           const LoadOutcome loaded = LoadNetwork(source->ReadTable().table);
           const GeometryRead read = ReadSourceGeometry(*source, *loaded.network);
           QVERIFY(!read.error);
           QCOMPARE(read.geometry.source, GeometrySource::Stored);
         }},
        {"--from and --to",
         [&] {
           const Run run = RunProgram({path, "--from", "0.0005,0.0031", "--to", "0.0005,-0.0001"});
           QVERIFY2(run.status == 0, run.err.constData());
         }},
        {"--start and --destination",
         [&] { QCOMPARE(RunProgram({path, "--start", "S", "--destination", "D"}).status, 0); }},
        {"a batch with picks",
         [&] {
           const Batch batch = RunBatch(path, R"({"from": [0.0005, 0.0031], "to": [0.0005, 0]})"
                                              "\n");
           QCOMPARE(batch.status, 0);
         }},
        {"the window",
         [&] {
           const auto source = OpenSource(path);
           QVERIFY(source);
           CapturingAlerts alerts;
           TForm1 form(*source, &alerts);
           form.Create();
           QCOMPARE(form.model().start_items.size(), std::size_t{4});
         }},
    };
    for (const auto& reader : readers) {
      reader.read();
      QVERIFY2(QDir(folder).entryList(QDir::Files | QDir::Hidden) == files, reader.path);
      QVERIFY2(FileBytes(path) == bytes, reader.path);
    }
  }

  // --table names the table whose own x and y draw the map that --to picks on, whether or
  // not the file holds a table "1" (here the same records in the reverse order), and in
  // whatever order the table holds its records: each record is drawn from where the record
  // its links name ends, not from the node a record's `temp` makes the link lead to.
  void aTableIsPickedOnItsOwnCoordinates_data() {
    QTest::addColumn<bool>("with_table_1");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("alone") << false << false;
    QTest::newRow("beside a table \"1\"") << true << false;
    QTest::newRow("its rows reversed, beside a table \"1\"") << true << true;
  }
  void aTableIsPickedOnItsOwnCoordinates() {
    QFETCH(bool, with_table_1);
    QFETCH(bool, reversed);
    const QString path =
        dir_.filePath(QStringLiteral("alt %1 %2.sqlite").arg(with_table_1).arg(reversed));
    // S at the origin; A north-east and B south-east of it; D east, where only A's link
    // leads: its piece runs from A's end to (0.002, 0).
    const QList<QVariantList> ends = {{0, 0}, {0.001, 0.001}, {0.001, -0.001}, {0.002, 0}};
    QList<QVariantList> rows = WorkedExampleRows();
    for (int r = 0; r < rows.size(); ++r) rows[r] += ends[r];
    WriteRoadTable(path, kRoadColumnNames + QStringList{"x", "y"}, rows);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    Exec(db, "ALTER TABLE \"1\" RENAME TO alt");
    if (with_table_1) Exec(db, "CREATE TABLE \"1\" AS SELECT * FROM alt ORDER BY rowid DESC");
    if (reversed)
      Exec(db, "ALTER TABLE alt RENAME TO t; CREATE TABLE alt AS SELECT * FROM t ORDER BY "
               "rowid DESC; DROP TABLE t");
    QCOMPARE(sqlite3_close(db), SQLITE_OK);

    // Halfway along D's piece.
    const Run run = RunProgram(
        {path, "--table", "alt", "--start", "S", "--to", "0.0015,0.0005", "--json"});
    QVERIFY2(run.status == 0, run.err.constData());
    const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(answer["to_record"].toInt(), 4);
    QCOMPARE(answer["to_metres"].toDouble(), 0.0);
  }

  // On a two-way street the right-hand piece is picked; --either-way (a batch line's
  // "either_way") also tries the piece the other way along it and answers the lesser total.
  void eitherWayAnswersTheShorterDirection() {
    const QString path = dir_.filePath("two-way.gpkg");
    // A runs east and B west along one street; S and D lie apart. From S, B is 2 long and A
    // 3 (by B).
    WriteMapDatabase(path, {{{-0.001, 0.001}, {-0.0005, 0.001}},
                            {{0, 0}, {0.001, 0}},
                            {{0.001, 0}, {0, 0}},
                            {{0.002, 0.002}, {0.0025, 0.002}}});
    const struct {
      const char* where;
      QString to;
      bool either_way;
      int record;
    } cases[] = {
        {"south side", "0.0005,-0.00001", false, 2},
        {"south side, either way", "0.0005,-0.00001", true, 3},
        {"north side", "0.0005,0.00001", false, 3},
        {"north side, either way", "0.0005,0.00001", true, 3},
        // On the street itself neither side is the point's: either way tries both.
        {"on the street", "0.0005,0", false, 2},
        {"on the street, either way", "0.0005,0", true, 3},
    };
    QByteArray lines;
    for (const auto& c : cases) {
      QStringList arguments{path, "--start", "S", "--to", c.to, "--json"};
      if (c.either_way) arguments.append("--either-way");
      const Run run = RunProgram(arguments);
      QVERIFY2(run.status == 0, run.err.constData());
      const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
      QVERIFY2(answer["to_record"].toInt() == c.record, c.where);
      QCOMPARE(answer["distance"].toString(), c.record == 3 ? QString("2") : QString("3"));
      const QStringList point = c.to.split(',');
      lines += QStringLiteral(R"({"start": "S", "to": [%1, %2], "either_way": %3})")
                   .arg(point[0], point[1], c.either_way ? "true" : "false")
                   .toUtf8() +
               '\n';
    }
    const Batch batch = RunBatch(path, lines);
    QCOMPARE(batch.status, 0);
    QCOMPARE(batch.answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
      QCOMPARE(batch.answers[static_cast<qsizetype>(i)]["to_record"].toInt(), cases[i].record);
  }

  // --jobs N writes what --jobs 1 writes, byte for byte, whatever N: lines by name, picks on
  // the map (points, either way, steps, geometry), every requirement and bad lines.
  void jobsAnswerAsOneJob() {
    const QString map = dir_.filePath("jobs map.gpkg");
    WriteMapDatabase(map, Pieces());
    QByteArray names;
    for (const Query& query : AllQueries(QStringLiteral(ROADROUTE_SAMPLE_DB)))
      names += JsonLine(query);
    QByteArray points;
    const char* const ends[] = {"[0.0005, 0.0031]", "[0.0005, 0.0019]", "[0.0005, 0.001]",
                                "[0.0005, -0.0001]", "[0.0009, 0.00201]"};
    for (const char* from : ends)
      for (const char* to : ends)
        for (int requirement = 1; requirement <= 3; ++requirement)
          for (const char* extra : {"", R"(, "either_way": true)", R"(, "steps": true)",
                                    R"(, "geometry": true, "either_way": true)"})
            points += QStringLiteral(R"({"from": %1, "to": %2, "requirement": %3%4})")
                          .arg(from, to)
                          .arg(requirement)
                          .arg(extra)
                          .toUtf8() +
                      '\n';
    points += R"({"start": "S", "to": [0.0005, 0]})" "\n"
              R"({"from": [1, 1]})" "\n"
              R"({"from": [0.0005, 0.0031], "destination": "D", "requirement": 2})" "\n";
    const QByteArray bad =
        "not json\n[1]\n{\"start\": \"S\", \"requirement\": 4}\n{\"destination\": \"D\"}\n"
        "{\"start\": \"X\"}\n{\"start\": \"S\", \"start\": \"A\"}\n\n"
        "{\"start\": \"S\", \"destination\": \"D\", \"requirement\": 3}";
    const struct {
      const char* what;
      QString database;
      QByteArray lines;
      QStringList options;
      QByteArray seen;  // a text some answer holds
    } batches[] = {
        {"names", QStringLiteral(ROADROUTE_SAMPLE_DB), names, {}, "－＞"},
        {"points", map, points, {}, "\"steps\":[{"},
        {"bad lines", worked_example_, bad + '\n' + names.left(2000), {}, "not JSON"},
        {"long lines", worked_example_, bad + "\n" + QByteArray(300, 'x') + "\n" + bad,
         {"--max-line", "100"}, "(--max-line)"},
    };
    for (const auto& batch : batches) {
      const Run one = RunBatchBytes(batch.database, batch.lines, batch.options + QStringList{"--jobs", "1"});
      QVERIFY2(one.status == 0 || one.status == 2, batch.what);
      QVERIFY2(one.out.contains(batch.seen) && one.out.contains("\"route\":\"從"), batch.what);
      QVERIFY2(one.out.count('\n') == batch.lines.count('\n') + (batch.lines.endsWith('\n') ? 0 : 1),
               batch.what);
      for (int jobs = 2; jobs <= 8; ++jobs) {
        const Run many = RunBatchBytes(batch.database, batch.lines,
                                       batch.options + QStringList{"--jobs", QString::number(jobs)});
        QVERIFY2(many.status == one.status, batch.what);
        QVERIFY2(many.out == one.out, qPrintable(QString("%1, --jobs %2").arg(batch.what).arg(jobs)));
        QVERIFY2(many.err == one.err, batch.what);
      }
    }
  }

  // Lines that cannot be measured are left out with one note, and picks on the others are
  // those of a map without them. A layer numbered as the file likes, in EPSG:4326, is read.
  void brokenLinesNeverSteerAPick() {
    const QString intact = dir_.filePath("intact.gpkg");
    WriteMapDatabase(intact, {{}, {}, {}, Pieces()[3]});
    std::vector<std::vector<MapPoint>> lines = Pieces();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    lines[0] = {{nan, nan}, {0.001, 0.003}};
    lines[1] = {{0, 1e308}, {0.001, 0.002}};
    lines[2] = {{0, 100}, {0.001, 100}};
    const QString broken = dir_.filePath("broken.gpkg");
    WriteMapDatabase(broken, lines, 99);
    const QStringList pick = {"--from", "0.0005,0.0012", "--max-snap", "1e6", "--json"};
    const Run expected = RunProgram(QStringList{intact} + pick);
    QCOMPARE(expected.status, 0);
    QCOMPARE(expected.err, QByteArray());
    const Run run = RunProgram(QStringList{broken} + pick);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected.out);
    QVERIFY(!run.out.contains("nan") && !run.out.contains("null,null"));
    QCOMPARE(run.err, QByteArray("note: 3 of the map's lines left out: a point that is not "
                                 "finite, or not a longitude and latitude; no pick lands on "
                                 "them\n"));
  }

  // --geojson writes a new file whole, beside its target; never over the database being
  // read, under any name, nor into what is not a regular file (a FIFO without a reader would
  // block).
  void geojsonIsNeverTheDatabaseNorAFifo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath("in.gpkg");
    WriteMapDatabase(database, Pieces());
    const QByteArray before = FileBytes(database);
    const QString link = dir.filePath("link.geojson");
    QVERIFY(QFile::link(database, link));
    const QString fifo = dir.filePath("fifo.geojson");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.geojson");
    QVERIFY(QDir(dir.path()).mkdir("folder.geojson"));
    const QStringList query = {"--from", "0.0005,0.0031", "--to", "0.0005,-0.0001"};
    struct Case {
      QString target;
      QString error;
    } cases[] = {
        {database, "it is the database being read"},
        {link, "it is the database being read"},
        {fifo, "not a regular file"},
        {folder, "not a regular file"},
    };
    for (const Case& c : cases) {
      QElapsedTimer timer;
      timer.start();
      const Run run = RunProgram(QStringList{database} + query + QStringList{"--geojson", c.target});
      QVERIFY2(timer.elapsed() < 30000, qPrintable(c.target));
      QCOMPARE(run.status, 1);
      QCOMPARE(run.err, QStringLiteral("error: cannot write \"%1\": %2\n")
                            .arg(c.target, c.error)
                            .toUtf8());
      QCOMPARE(FileBytes(database), before);
    }
    // A new file, and one written over: whole, with nothing left beside them.
    const QString out = dir.filePath("route.geojson");
    for (int i = 0; i < 2; ++i) {
      const Run run = RunProgram(QStringList{database} + query + QStringList{"--geojson", out});
      QCOMPARE(run.status, 0);
      QCOMPARE(QJsonDocument::fromJson(FileBytes(out))["geometry"]["coordinates"].toArray().size(),
               8);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"fifo.geojson", "in.gpkg", "link.geojson", "route.geojson"}));
  }

  // --map-image draws the map at the size asked for, with the route in its colour when the
  // query has one; a file it cannot write is an error that leaves nothing behind.
  void mapImage() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath("in.gpkg");
    WriteMapDatabase(database, Pieces());
    const QStringList route = {"--from", "0.0005,0.0031", "--to", "0.0005,-0.0001"};
    const auto route_pixels = [](const QImage& image) {
      int count = 0, top = image.height(), bottom = -1;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) == kMapRouteColour) {
            ++count;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      return std::tuple{count, top, bottom};
    };

    const QString png = dir.filePath("route.png");
    Run run = RunProgram(QStringList{database} + route +
                         QStringList{"--map-image", png, "--width", "300", "--height", "200"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("route: 從S－＞B－＞A－＞D"), run.out.constData());
    QImage image(png);
    QCOMPARE(image.size(), QSize(300, 200));
    // The route runs from north to south over the whole network, which the picture is fitted
    // to: its pieces span the height but for the margins.
    const auto [count, top, bottom] = route_pixels(image);
    QVERIFY2(count >= 150, qPrintable(QString::number(count)));
    QVERIFY2(bottom - top >= 100, qPrintable(QStringLiteral("%1 to %2").arg(top).arg(bottom)));

    // Without a query: the network alone, at the default size, and nothing printed.
    const QString network = dir.filePath("network.png");
    run = RunProgram({database, "--map-image", network});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray());
    image = QImage(network);
    QCOMPARE(image.size(), QSize(1200, 800));
    QCOMPARE(std::get<0>(route_pixels(image)), 0);

    const QString svg = dir.filePath("route.SVG");
    run = RunProgram(QStringList{database} + route +
                     QStringList{"--map-image", svg, "--width", "640", "--height", "480"});
    QCOMPARE(run.status, 0);
    const QByteArray text = FileBytes(svg);
    QVERIFY2(text.contains("viewBox=\"0 0 640 480\""), text.left(600).constData());
    QVERIFY(text.contains("stroke=\"" + kMapRouteColour.name().toUtf8() + "\""));
    QVERIFY(text.contains("<polyline"));

    const auto entries = [&] {
      QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
      names.sort();
      return names;
    };
    QStringList expected = entries() << "folder.png";
    expected.sort();
    QVERIFY(QDir(dir.path()).mkdir("folder.png"));
    const QStringList largest = {"--width", "16384", "--height", "16384"};
    struct Case {
      QString file;
      QStringList more;
      rlim_t address_space;  // 0: as the program finds it
      int status;
      QString error;
    } cases[] = {
        {dir.filePath("route.jpg"), {}, 0, 2, "--map-image must name a .png, .svg or .pdf file"},
        {dir.filePath("route"), {}, 0, 2, "--map-image must name a .png, .svg or .pdf file"},
        {dir.filePath("missing/route.png"), {}, 0, 1, "cannot write"},
        {dir.filePath("folder.png"), {}, 0, 1, "not a regular file"},
        // The program needs far less than 512 MiB, the picture's pixels 1 GiB: one line says
        // so, without a warning of the painter's.
        {dir.filePath("large.png"), largest, rlim_t{512} << 20, 1,
         "cannot write \"" + dir.filePath("large.png") +
             "\": out of memory for a picture of 16384 × 16384 pixels (1024 MiB)\n"},
    };
    for (const Case& c : cases) {
      run = RunProgram(QStringList{database} + route + QStringList{"--map-image", c.file} + c.more,
                       c.address_space);
      QCOMPARE(run.status, c.status);
      QVERIFY2(run.err.contains(c.error.toUtf8()), run.err.constData());
      if (c.status == 1) QVERIFY2(run.err.count('\n') == 1, run.err.constData());
    }
    QCOMPARE(entries(), expected);
    QVERIFY(QDir(dir.filePath("folder.png")).isEmpty());
  }

  // Memory that runs out while a picture is drawn, once its pixels were had, is one reason
  // of the picture's, in each format, with no file written and no painter's warning.
  void aPictureOutOfMemoryIsOneReason() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    for (const auto& [name, format] : {std::pair{"map.png", PictureFormat::Png},
                                       {"map.svg", PictureFormat::Svg},
                                       {"map.pdf", PictureFormat::Pdf}}) {
      const auto why = WritePicture(
          dir.filePath(name), format, QSize(64, 48),
          [](QPainter& painter) {
            painter.fillRect(QRect(0, 0, 8, 8), Qt::red);
            throw std::bad_alloc();
          },
          {});
      QCOMPARE(why.value_or(QString()),
               QString("out of memory while drawing a picture of 64 × 48 pixels"));
    }
    qInstallMessageHandler(before);
    QCOMPARE(warnings, QStringList());
    QVERIFY(QDir(dir.path()).isEmpty());
  }

  // Batch lines: a line past the limit is answered with an error unread and the batch goes
  // on; map keys are checked as the options are; a route's geometry is the answer's own
  // JSON, spelt as the rest of the line.
  void hostileBatchLines() {
    const QString map = dir_.filePath("batch map.gpkg");
    WriteMapDatabase(map, Pieces());
    const QByteArray good = R"({"start": "S", "destination": "D"})";
    const QByteArray route =
        R"({"from": [0.0005, 0.0031], "to": [0.0005, -0.0001], "geometry": true})";
    struct Line {
      QByteArray text;
      QString error;  // how the answer's error begins; empty: a good line
    };
    const QList<Line> lines = {
        {good, {}},
        {QByteArray(101, ' '), "line 2: longer than 100 bytes (--max-line), not read"},
        {QByteArray(100, ' ').replace(0, good.size(), good), {}},
        {R"({"from": [500, 0]})", "line 4: \"from\" must be [longitude, latitude]"},
        {R"({"to": [0, -91], "start": "S"})", "line 5: \"to\" must be [longitude, latitude]"},
        {R"({"from": [1, 1]})", "from 1,1: no piece within 1000 m"},
        {R"({"from": [1, 1], "max_snap": 200000})", {}},
        {R"({"start": "S", "max_snap": 0})", "line 8: \"max_snap\" must be a number"},
        {route, {}},
        {QByteArray(5000, '{'), "line 10: longer than 100 bytes"},
    };
    QByteArray input;
    for (const Line& line : lines) input += line.text + '\n';
    input.chop(1);  // the last line without a newline
    const Batch batch = RunBatch(map, input, {"--max-line", "100"});
    QCOMPARE(batch.status, 2);
    QCOMPARE(batch.answers.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString error = batch.answers[i]["error"].toString();
      QVERIFY2(lines[i].error.isEmpty() ? error.isEmpty() : error.startsWith(lines[i].error),
               qPrintable(QString::number(i + 1) + ": " + error));
    }

    // The geometry is spelt as Qt spells the rest of the line, and is the --geojson file's.
    QProcess process;
    process.start(QStringLiteral(ROADROUTE_BINARY), {map, "--batch"});
    process.write(route + '\n');
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QByteArray line = process.readAllStandardOutput();
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    QCOMPARE(line, QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    const QString file = dir_.filePath("batch route.geojson");
    const Run run = RunProgram({map, "--from", "0.0005,0.0031", "--to", "0.0005,-0.0001",
                                "--geojson", file});
    QCOMPARE(run.status, 0);
    QCOMPARE(answer["geometry"].toObject(), QJsonDocument::fromJson(FileBytes(file)).object());

    // The default limit, 16 MiB: a longer line costs neither the run nor the next line.
    const Batch long_line = RunBatch(map, QByteArray((16 << 20) + 1, ' ') + '\n' + good);
    QCOMPARE(long_line.answers.size(), 2);
    QVERIFY(long_line.answers[0]["error"].toString().startsWith(
        "line 1: longer than 16777216 bytes"));
    QVERIFY(long_line.answers[1]["error"].isNull());
  }

  // A batch answer is the one-query answer, key for key.
  void batchAnswersAsOneQueryRuns() {
    const QList<Query> queries = AllQueries(worked_example_);
    QByteArray lines;
    for (const Query& query : queries) lines += JsonLine(query);
    const Batch batch = RunBatch(worked_example_, lines);
    QCOMPARE(batch.answers.size(), queries.size());
    for (qsizetype i = 0; i < queries.size(); ++i) {
      QStringList arguments{worked_example_, "--start", Q(queries[i].start), "--json"};
      if (queries[i].destination)
        arguments << "--destination" << Q(*queries[i].destination) << "--requirement"
                  << QString::number(Number(queries[i].requirement));
      QProcess process;
      process.start(QStringLiteral(ROADROUTE_BINARY), arguments);
      QVERIFY(process.waitForFinished(30000));
      QCOMPARE(QJsonDocument::fromJson(process.readAllStandardOutput()).object(), batch.answers[i]);
    }
  }
};

QTEST_MAIN(HeadlessTest)
#include "headless_test.moc"
