// The prepared network as the program uses it: answers from it equal answers from the
// database, and a prepared file that does not match its database is never used.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "road_db_file.h"

namespace {

struct Run {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// Runs the program with its cache folder under `cache` (XDG_CACHE_HOME); `trace`: the
// dynamic loader writes which libraries it loads into files named so (LD_DEBUG_OUTPUT).
QProcess* Start(const QString& cache, const QStringList& arguments, const QString& trace = {},
                const QString& program = QStringLiteral(ROADROUTE_BINARY)) {
  auto* process = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
  if (!trace.isEmpty()) {
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
  }
  process->setProcessEnvironment(env);
  process->start(program, arguments);
  return process;
}

Run Finish(QProcess* process, const QByteArray& input = {}) {
  if (!input.isEmpty()) process->write(input);
  process->closeWriteChannel();
  // A run still going after a minute (waiting on a FIFO, say) counts as one that failed.
  const bool finished = process->waitForFinished(60000);
  Run run{finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
          process->readAllStandardOutput(), process->readAllStandardError()};
  delete process;
  return run;
}

Run RunProgram(const QString& cache, const QStringList& arguments, const QByteArray& input = {},
               const QString& program = QStringLiteral(ROADROUTE_BINARY)) {
  return Finish(Start(cache, arguments, {}, program), input);
}

// Dates the file's last change back, as for a database left alone since.
void Age(const QString& path, int seconds = 60) {
  const struct utimbuf times { time(nullptr) - seconds, time(nullptr) - seconds };
  QVERIFY(utime(QFile::encodeName(path).constData(), &times) == 0);
}

// The prepared files in the cache folder under `cache`, and anything else there.
QStringList CacheEntries(const QString& cache) {
  return QDir(cache + QStringLiteral("/roadroute/prepared"))
      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString PreparedFileIn(const QString& cache) {
  const QStringList entries = CacheEntries(cache);
  return entries.size() == 1 ? cache + QStringLiteral("/roadroute/prepared/") + entries[0]
                             : QString();
}

void Execute(const QString& database, const QString& sql) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
    db.setDatabaseName(database);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(sql));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("w"));
}

// A grid of `side` x `side` one-way roads with `x`/`y` end points near Gothenburg, each road
// leading east and south; written in one transaction.
void WriteGrid(const QString& path, int side) {
  const QStringList columns = kRoadColumnNames + QStringList{"x", "y"};
  const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(", ");
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid"));
  db.setDatabaseName(path);
  QVERIFY(db.open());
  QSqlQuery q(db);
  QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"1\" (%1)").arg(columns.join(", "))));
  QVERIFY(db.transaction());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int number = y * side + x + 1;
      const bool east = x + 1 < side, south = y + 1 < side;
      const QVariantList row{number,
                             QStringLiteral("G%1").arg(number % 7),
                             east ? number + 1 : 0,
                             number - 2,
                             east ? 3 + number % 5 : 0,
                             south ? number + side : 0,
                             south ? 4 + number % 3 : 0,
                             east ? 0.5 : 0.0,
                             south ? 0.25 * (1 + number % 4) : 0.0,
                             11.9 + 0.001 * x,
                             57.7 + 0.001 * y};
      QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"1\" VALUES (%1)").arg(marks)));
      for (const QVariant& value : row) q.addBindValue(value);
      QVERIFY(q.exec());
    }
  QVERIFY(db.commit());
  q = QSqlQuery();
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("grid"));
}

}  // namespace

// Sleeps until files changed now count as settled (the program prepares no other).
void WaitUntilSettled() { QTest::qSleep(2300); }

// Where the first section after the identity (the records' numbers) begins in a prepared file.
qsizetype NumbersSection(const QByteArray& bytes) {
  uint64_t offset = 0;
  std::memcpy(&offset, bytes.constData() + 40 + 32 + 8, sizeof offset);
  return static_cast<qsizetype>(offset);
}

// Where section `kind` of a prepared file begins; -1 when it has none.
qsizetype SectionAt(const QByteArray& bytes, uint32_t kind) {
  uint32_t count = 0;
  std::memcpy(&count, bytes.constData() + 24, sizeof count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* entry = bytes.constData() + 40 + 32 * i;
    uint32_t k = 0;
    uint64_t offset = 0;
    std::memcpy(&k, entry, sizeof k);
    std::memcpy(&offset, entry + 8, sizeof offset);
    if (k == kind) return static_cast<qsizetype>(offset);
  }
  return -1;
}

// Everything in `folder`, links and FIFOs included, each with what lstat says of it.
QMap<QString, QString> Entries(const QString& folder) {
  QMap<QString, QString> out;
  for (const QString& name : QDir(folder).entryList(
           QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
    struct stat st {};
    ::lstat(QFile::encodeName(folder + "/" + name).constData(), &st);
    out[name] = QStringLiteral("%1 %2 %3").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_size);
  }
  return out;
}

class PreparedSourceTest : public QObject {
  Q_OBJECT

 private slots:
  // The databases, made once and left to settle.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    WriteRoadTable(Db("worked"), kRoadColumnNames, WorkedExampleRows());
    WriteRoadTable(Db("table"), kRoadColumnNames, WorkedExampleRows());
    WriteRoadTable(Db("replaced"), kRoadColumnNames, WorkedExampleRows());
    QVERIFY(QFile::copy(QStringLiteral(ROADROUTE_SAMPLE_DB), Db("sample")));
    WriteGrid(Db("grid"), 9);
    WriteGrid(Db("large grid"), 40);
    // Road tables that are views: over a table, and over another view.
    WriteRoadTable(Db("view"), kRoadColumnNames, WorkedExampleRows());
    Execute(Db("view"), QStringLiteral("ALTER TABLE \"1\" RENAME TO base"));
    Execute(Db("view"), QStringLiteral("CREATE VIEW \"1\" AS SELECT * FROM base"));
    Execute(Db("view"), QStringLiteral("CREATE VIEW over_view AS SELECT * FROM \"1\""));
    for (const char* name :
         {"worked", "table", "replaced", "sample", "grid", "large grid", "view"})
      Age(Db(name));
    WaitUntilSettled();
  }
  // Each test its own cache folder.
  void init() { cache_ = dir_.filePath(QStringLiteral("cache%1").arg(++caches_)); }

  // Batch answers by names (every start to every name and one not listed, every
  // requirement) and by points, from the database and from its prepared file, on the test
  // towns.
  void answersAsTheDatabase_data() {
    QTest::addColumn<QString>("town");
    QTest::newRow("worked example") << QStringLiteral("worked");
    QTest::newRow("sample") << QStringLiteral("sample");
    QTest::newRow("grid with end points") << QStringLiteral("grid");
  }
  void answersAsTheDatabase() {
    QFETCH(QString, town);
    const QString database = Db(town);
    QStringList names;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
      db.setDatabaseName(database);
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
      QVERIFY(db.open());
      QSqlQuery q(QStringLiteral("SELECT DISTINCT roadname FROM \"1\""), db);
      while (q.next()) names.append(q.value(0).toString());
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("r"));
    QByteArray input;
    const auto line = [&](const QJsonObject& object) {
      input += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    };
    for (const QString& start : names)
      for (const QString& destination : names + QStringList{QStringLiteral("nowhere")})
        for (int requirement = 1; requirement <= 3; ++requirement)
          line({{"start", start}, {"destination", destination}, {"requirement", requirement}});
    if (town == QLatin1String("grid"))
      for (int i = 0; i < 20; ++i)
        line({{"from", QJsonArray{11.9 + 0.0004 * i, 57.7001}},
              {"to", QJsonArray{11.9052, 57.7 + 0.0003 * i}},
              {"requirement", 1 + i % 3},
              {"steps", true},
              {"geometry", true}});
    const Run source = RunProgram(cache_, {database, "--batch", "--no-cache"}, input);
    QCOMPARE(source.status, 0);
    QVERIFY(CacheEntries(cache_).isEmpty());
    const Run preparing = RunProgram(cache_, {database, "--batch"}, input);
    QVERIFY(!PreparedFileIn(cache_).isEmpty());
    const Run prepared = RunProgram(cache_, {database, "--batch"}, input);
    QCOMPARE(preparing.out, source.out);
    QCOMPARE(prepared.out, source.out);
    QCOMPARE(prepared.err, source.err);
    QCOMPARE(prepared.status, source.status);
  }

  // Whatever is wrong with the prepared file, the answer is the database's; one note says
  // why the file was not used, and it is prepared anew.
  void neverAnswersFromAFileThatDoesNotMatch_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("note");
    QTest::newRow("unchanged") << "none"
                               << "";
    QTest::newRow("truncated") << "truncate"
                               << "truncated";
    QTest::newRow("corrupted array") << "corrupt"
                                     << "checksum";
    QTest::newRow("other format version") << "version"
                                          << "format version 99";
    QTest::newRow("other byte order") << "order"
                                      << "byte order";
    QTest::newRow("not a prepared file") << "text"
                                         << "not a prepared network file";
    QTest::newRow("table changed") << "table"
                                   << "the database changed since";
    QTest::newRow("database replaced, its times set back") << "replaced"
                                                           << "the database changed since";
  }
  void neverAnswersFromAFileThatDoesNotMatch() {
    QFETCH(QString, change);
    QFETCH(QString, note);
    const bool database_changes =
        change == QLatin1String("table") || change == QLatin1String("replaced");
    const QString database = Db(database_changes ? change : QStringLiteral("worked"));
    const QStringList query{database, "--start", "S", "--destination", "D", "--json"};
    const Run first = RunProgram(cache_, query);
    QCOMPARE(first.status, 0);
    const QString prepared = PreparedFileIn(cache_);
    QVERIFY(!prepared.isEmpty());
    QByteArray bytes = FileBytes(prepared);
    if (change == QLatin1String("table")) {
      // S to B is longer: the best route goes by A.
      Execute(database, QStringLiteral("UPDATE \"1\" SET an_road_numeral = 20 WHERE number = 1"));
    } else if (change == QLatin1String("replaced")) {
      // Another network with the same size, header and modification time.
      const QFileInfo old(database);
      const QDateTime modified = old.lastModified();
      QVERIFY(QFile::remove(database));
      QList<QVariantList> rows = WorkedExampleRows();
      rows[0][6] = 20;  // S to B is longer
      WriteRoadTable(database, kRoadColumnNames, rows);
      QFile file(database);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
      file.close();
      QCOMPARE(QFileInfo(database).size(), old.size());
    } else if (change != QLatin1String("none")) {
      if (change == QLatin1String("truncate")) bytes.chop(100);
      if (change == QLatin1String("corrupt")) bytes[NumbersSection(bytes)] ^= 0x20;
      if (change == QLatin1String("version")) bytes[8] = 99;
      if (change == QLatin1String("order")) std::reverse(bytes.begin() + 12, bytes.begin() + 16);
      if (change == QLatin1String("text")) bytes = "not a network\n";
      QFile file(prepared);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
      file.close();
    }
    const Run expected = RunProgram(cache_, query + QStringList{"--no-cache"});
    if (database_changes) QVERIFY(expected.out != first.out);
    const QDateTime before = QFileInfo(prepared).lastModified();
    const Run run = RunProgram(cache_, query);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected.out);
    if (note.isEmpty()) {
      QCOMPARE(run.err, QByteArray());
      QCOMPARE(QFileInfo(prepared).lastModified(), before);  // used, not written again
      return;
    }
    QVERIFY2(run.err.startsWith("note: prepared network ") && run.err.contains(note.toUtf8()) &&
                 run.err.count('\n') == 1,
             run.err.constData());
    // Prepared anew (a changed database once it has settled): the next run uses it.
    if (database_changes) {
      WaitUntilSettled();
      QVERIFY(!RunProgram(cache_, query).err.isEmpty());
    }
    QCOMPARE(PreparedFileIn(cache_), prepared);
    const Run again = RunProgram(cache_, query);
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(again.out, expected.out);
  }

  // A database changed a moment ago may change again within the same tick of the file
  // system's clock: it is not prepared; and nothing is with --no-cache. A settled one is,
  // readable by its owner alone.
  void preparesOnlyASettledDatabase() {
    const QString fresh = dir_.filePath(QStringLiteral("fresh.sqlite"));
    WriteRoadTable(fresh, kRoadColumnNames, WorkedExampleRows());
    Age(fresh);  // its status change time is still now
    QCOMPARE(RunProgram(cache_, {fresh, "--start", "S"}).status, 0);
    QVERIFY(CacheEntries(cache_).isEmpty());
    QCOMPARE(RunProgram(cache_, {Db("worked"), "--start", "S", "--no-cache"}).status, 0);
    QVERIFY(CacheEntries(cache_).isEmpty());
    QCOMPARE(RunProgram(cache_, {Db("worked"), "--start", "S"}).status, 0);
    QCOMPARE(CacheEntries(cache_).size(), 1);
    // The copy of a network is its owner's alone, as a private database would be.
    const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    QVERIFY(!(QFileInfo(PreparedFileIn(cache_)).permissions() & others));
  }

  // A run answered from a prepared file loads no Qt library (the loader's own trace says what
  // it loads), and answers as the database does; without the prepared file the database is
  // read through the module that brings Qt.
  void preparedRunsLoadNoQt_data() {
    QTest::addColumn<QString>("town");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    const QStringList points{"--from", "11.9005,57.7001", "--to", "11.9052,57.7021"};
    QTest::newRow("by names") << "sample" << QStringList{"--start", "S", "--destination", "D"}
                              << QByteArray();
    QTest::newRow("by names, JSON, steps")
        << "worked" << QStringList{"--start", "S", "--destination", "D", "--json", "--steps"}
        << QByteArray();
    QTest::newRow("by points, steps") << "grid" << points + QStringList{"--steps"} << QByteArray();
    QTest::newRow("by points, either way, JSON")
        << "grid" << points + QStringList{"--either-way", "--json"} << QByteArray();
    QTest::newRow("batch") << "grid" << QStringList{"--batch"}
                           << QByteArray(R"({"start": "G1", "destination": "G3"})"
                                         "\n"
                                         R"({"from": [11.9005, 57.7001], "to": [11.9052, 57.7021],)"
                                         R"( "steps": true, "geometry": true})"
                                         "\nnot json\n");
  }
  void preparedRunsLoadNoQt() {
    QFETCH(QString, town);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    const QStringList run = QStringList{Db(town)} + arguments;
    const auto traced = [&](const QStringList& extra, const QString& name) {
      const QString trace = dir_.filePath(name);
      const Run result = Finish(Start(cache_, run + extra, trace), input);
      QByteArray loaded;
      for (const QString& file : QDir(dir_.path()).entryList({name + ".*"}, QDir::Files)) {
        QFile log(dir_.filePath(file));
        if (log.open(QIODevice::ReadOnly)) loaded += log.readAll();
        log.close();
        log.remove();
      }
      return std::pair{result, loaded};
    };
    const auto [database, database_trace] = traced({"--no-cache"}, "database");
    QVERIFY(database_trace.contains("libQt6Core"));
    QVERIFY(CacheEntries(cache_).isEmpty());
    RunProgram(cache_, run, input);  // prepares
    QVERIFY(!PreparedFileIn(cache_).isEmpty());
    const auto [prepared, prepared_trace] = traced({}, "prepared");
    QVERIFY(prepared_trace.contains("calling init"));
    QVERIFY2(!prepared_trace.contains("libQt6"), prepared_trace.constData());
    QCOMPARE(prepared.out, database.out);
    QCOMPARE(prepared.err, database.err);
    QCOMPARE(prepared.status, database.status);
  }

  // Preparing a database clears the cache of the copies no run can use: that of a database
  // since deleted, a file of another format left unused for a month, and a new copy a run
  // left unfinished a day ago; a file of another format written lately is kept for the
  // program that wrote it, and a new copy being written now for the run writing it.
  void removesCopiesNoRunCanUse() {
    const QString gone = dir_.filePath(QStringLiteral("gone.sqlite"));
    QVERIFY(QFile::copy(Db("worked"), gone));
    Age(gone);
    WaitUntilSettled();
    QCOMPARE(RunProgram(cache_, {gone, "--start", "S"}).status, 0);
    const QString of_gone = PreparedFileIn(cache_);
    QVERIFY(!of_gone.isEmpty());
    const QString folder = cache_ + QStringLiteral("/roadroute/prepared/");
    const char* const unfinished = ".0000000000000004.roadroute-prepared.1-2-0.roadroute-new";
    const char* const being_written = ".0000000000000004.roadroute-prepared.3-4-0.roadroute-new";
    for (const char* name : {"0000000000000001.roadroute-prepared",
                             "0000000000000002.roadroute-prepared", "notes.txt", unfinished,
                             being_written}) {
      QFile other(folder + QLatin1String(name));
      QVERIFY(other.open(QIODevice::WriteOnly));
      other.write("written by another version");
    }
    Age(folder + QStringLiteral("0000000000000001.roadroute-prepared"), 31 * 24 * 3600);
    Age(folder + QStringLiteral("notes.txt"), 31 * 24 * 3600);
    Age(folder + QLatin1String(unfinished), 25 * 3600);
    QVERIFY(QFile::remove(gone));
    QCOMPARE(RunProgram(cache_, {Db("worked"), "--start", "S"}).status, 0);
    const QStringList left = CacheEntries(cache_);
    QCOMPARE(left.size(), 4);
    QVERIFY(!left.contains(QFileInfo(of_gone).fileName()));
    QVERIFY(left.contains(QStringLiteral("0000000000000002.roadroute-prepared")));
    QVERIFY(left.contains(QStringLiteral("notes.txt")));
    QVERIFY(left.contains(QLatin1String(being_written)));
  }

  // What another user, or a program gone wrong, may leave in the cache folder. Each is passed
  // over with one note, and the answer is the database's; no link is written through, no
  // FIFO waited on, no copy of another user's or in a folder others may write in is used.
  // In the user's own folder the copy is made anew, byte for byte as a fresh one; in any
  // other, nothing there is touched.
  void hostileCacheIsPassedOver_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("note");  // {copy}, {folder}: theirs; empty: none
    QTest::addColumn<bool>("trusted");
    const auto copy = [](const char* why) {
      return QStringLiteral("prepared network {copy} not used (%1); read from the database").arg(why);
    };
    const auto folder = [](const char* why) {
      return QStringLiteral("prepared networks in {folder} not used (the folder is %1); read from "
                            "the database").arg(why);
    };
    QTest::newRow("link to the user's file") << "link" << copy("it is a symbolic link") << true;
    QTest::newRow("FIFO at the copy's name") << "fifo" << copy("not a regular file") << true;
    QTest::newRow("FIFO beside it") << "fifo beside" << QString() << true;
    QTest::newRow("another user's copy") << "copy owner" << copy("owned by another user") << true;
    QTest::newRow("copy others may write")
        << "copy mode" << copy("writable by others than its owner") << true;
    QTest::newRow("damaged lines")
        << "lines" << QStringLiteral("the prepared network's lines not used (section 31 does not "
                                     "match its checksum); read from the database")
        << true;
    QTest::newRow("damaged index") << "index" << QString() << true;
    QTest::newRow("another user's folder")
        << "folder owner" << folder("owned by another user") << false;
    QTest::newRow("folder others may write")
        << "folder mode" << folder("writable by others than its owner") << false;
  }
  void hostileCacheIsPassedOver() {
    QFETCH(QString, plant);
    QFETCH(QString, note);
    QFETCH(bool, trusted);
    const QStringList query{Db("grid"), "--from", "11.9005,57.7001", "--to", "11.9052,57.7021"};
    const Run expected = RunProgram(cache_, query + QStringList{"--no-cache"});
    QCOMPARE(expected.status, 0);
    QCOMPARE(RunProgram(cache_, query).status, 0);
    const QString folder = cache_ + QStringLiteral("/roadroute/prepared");
    const QString copy = PreparedFileIn(cache_);
    QVERIFY(!copy.isEmpty());
    const QByteArray pristine = FileBytes(copy);
    const QByteArray at = QFile::encodeName(copy), folder_at = QFile::encodeName(folder);
    const QString victim = dir_.filePath(QStringLiteral("victim-%1").arg(caches_));
    {
      QFile file(victim);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("the user's own file");
    }
    const QString victim_before = Entries(dir_.path()).value(QFileInfo(victim).fileName());
    const auto damage = [&](uint32_t kind) {
      QByteArray bytes = pristine;
      const qsizetype section = SectionAt(bytes, kind);
      QVERIFY(section > 0);
      bytes[section + 5] ^= 0x40;
      QFile file(copy);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    };
    const QString beside = folder + QStringLiteral("/0000000000000003.roadroute-prepared");
    if (plant == "link" || plant == "fifo" || plant == "fifo beside") QVERIFY(QFile::remove(copy));
    if (plant == "link") QVERIFY(::symlink(QFile::encodeName(victim).constData(), at) == 0);
    if (plant == "fifo") QVERIFY(::mkfifo(at, 0600) == 0);
    if (plant == "fifo beside") QVERIFY(::mkfifo(QFile::encodeName(beside).constData(), 0600) == 0);
    if (plant == "copy owner") QVERIFY(::chown(at, 65534, 65534) == 0);
    if (plant == "copy mode") QVERIFY(::chmod(at, 0666) == 0);
    if (plant == "lines") damage(31);
    if (plant == "index") damage(34);
    if (plant == "folder owner") QVERIFY(::chown(folder_at, 65534, 65534) == 0);
    if (plant == "folder mode") QVERIFY(::chmod(folder_at, 0777) == 0);
    const QMap<QString, QString> planted = Entries(folder);

    const Run run = RunProgram(cache_, query);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected.out);
    const QByteArray said =
        note.isEmpty() ? QByteArray()
                       : "note: " + QString(note).replace("{copy}", copy).replace("{folder}", folder).toUtf8() + "\n";
    QCOMPARE(run.err, said);
    QCOMPARE(FileBytes(victim), QByteArray("the user's own file"));
    QCOMPARE(Entries(dir_.path()).value(QFileInfo(victim).fileName()), victim_before);
    if (!trusted) {
      QCOMPARE(Entries(folder), planted);
      QCOMPARE(FileBytes(copy), pristine);
      return;
    }
    struct stat st {};
    QVERIFY(::lstat(at, &st) == 0);
    QVERIFY(S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0);
    QCOMPARE(FileBytes(copy), pristine);
    QStringList left = Entries(folder).keys();
    if (plant == "fifo beside") {
      QVERIFY(::lstat(QFile::encodeName(beside).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
      left.removeOne(QFileInfo(beside).fileName());
    }
    QCOMPARE(left, QStringList{QFileInfo(copy).fileName()});  // no new file left behind
    const Run again = RunProgram(cache_, query);
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(again.out, expected.out);
  }

  // A database that is no regular file (a FIFO, a folder) is refused at once, by a query and
  // by a batch, with the error --no-cache gives; nothing is left beside it or in the cache.
  void databaseThatIsNoFileIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("batch");
    QTest::newRow("FIFO, query") << "fifo" << false;
    QTest::newRow("FIFO, batch") << "fifo" << true;
    QTest::newRow("folder, query") << "folder" << false;
  }
  void databaseThatIsNoFileIsRefusedAtOnce() {
    QFETCH(QString, kind);
    QFETCH(bool, batch);
    const QString place = dir_.filePath(QStringLiteral("odd-%1").arg(caches_));
    QVERIFY(QDir().mkpath(place));
    const QString database = place + QStringLiteral("/roads.sqlite");
    if (kind == "fifo") QVERIFY(::mkfifo(QFile::encodeName(database).constData(), 0600) == 0);
    if (kind == "folder") QVERIFY(QDir().mkpath(database));
    const QStringList query = batch ? QStringList{database, "--batch"}
                                    : QStringList{database, "--start", "S"};
    const QByteArray input = batch ? QByteArray("{\"start\": \"S\"}\n") : QByteArray();
    const Run refused = RunProgram(cache_, query + QStringList{"--no-cache"}, input);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.startsWith("error: ") && refused.err.count('\n') == 1,
             refused.err.constData());
    const Run run = RunProgram(cache_, query, input);
    QCOMPARE(run.status, refused.status);
    QCOMPARE(run.err, refused.err);
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                   QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("roads.sqlite")});
    QVERIFY(CacheEntries(cache_).isEmpty());
  }

  // A road table that is a view, or reads one, may answer anew at each read (the clock,
  // random()): it is read every time, never prepared.
  void viewsAreReadEveryTime_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("a view over a table") << "1";
    QTest::newRow("a view over a view") << "over_view";
  }
  void viewsAreReadEveryTime() {
    QFETCH(QString, table);
    const QStringList query{Db("view"), "--table", table, "--start", "S", "--destination", "D"};
    const Run expected = RunProgram(cache_, query + QStringList{"--no-cache"});
    QCOMPARE(expected.status, 0);
    for (int run = 0; run < 2; ++run) {
      const Run answered = RunProgram(cache_, query);
      QCOMPARE(answered.out, expected.out);
      QCOMPARE(answered.err, QByteArray());
      QVERIFY(CacheEntries(cache_).isEmpty());
    }
  }

  // Under a file-size limit smaller than what a run writes, the write fails, not the run: the
  // copy for the cache is passed over and the answer still comes; a GeoJSON file or a picture
  // that cannot be written whole fails the run with one line, and nothing is left of it.
  void fileSizeLimitFailsOnlyTheWrite_data() {
    QTest::addColumn<QString>("output");  // the option that writes a file; empty: none
    QTest::newRow("the copy for the cache") << QString();
    QTest::newRow("GeoJSON") << "--geojson";
    QTest::newRow("picture") << "--map-image";
  }
  void fileSizeLimitFailsOnlyTheWrite() {
    QFETCH(QString, output);
    const QString place = dir_.filePath(QStringLiteral("out-%1").arg(caches_));
    QVERIFY(QDir().mkpath(place));
    const QString file = place + (output == "--map-image" ? "/map.png" : "/route.geojson");
    QStringList query{Db("large grid"), "--from", "11.9005,57.7001", "--to", "11.93,57.72"};
    if (!output.isEmpty()) query += QStringList{output, file, "--no-cache"};
    // dash's ulimit counts blocks of 512 bytes.
    const Run run = RunProgram(cache_, QStringList{"-c", "ulimit -f 1 && exec \"$0\" \"$@\"",
                                                   QStringLiteral(ROADROUTE_BINARY)} + query,
                               {}, QStringLiteral("/bin/sh"));
    QVERIFY(QDir(place).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(CacheEntries(cache_).isEmpty());
    if (output.isEmpty()) {
      QCOMPARE(run.status, 0);
      QCOMPARE(run.out, RunProgram(cache_, query + QStringList{"--no-cache"}).out);
      QCOMPARE(run.err, QByteArray());
      return;
    }
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, "error: cannot write \"" + file.toUtf8() + "\": " +
                          QByteArray(std::strerror(EFBIG)) + "\n");
  }

  // Two runs preparing the same database at once both answer, and leave one whole file.
  void twoRunsPrepareAtOnce() {
    const QStringList query{Db("large grid"), "--from", "11.9005,57.7001", "--to", "11.93,57.72",
                            "--requirement",  "3"};
    const Run expected = RunProgram(cache_, query + QStringList{"--no-cache"});
    QCOMPARE(expected.status, 0);
    for (int round = 0; round < 3; ++round) {
      QDir(cache_).removeRecursively();
      QProcess* a = Start(cache_, query);
      QProcess* b = Start(cache_, query);
      const Run first = Finish(a), second = Finish(b);
      QCOMPARE(first.out, expected.out);
      QCOMPARE(second.out, expected.out);
      QCOMPARE(CacheEntries(cache_).size(), 1);  // nothing half written left behind
      const QString prepared = PreparedFileIn(cache_);
      const QDateTime before = QFileInfo(prepared).lastModified();
      const Run third = RunProgram(cache_, query);
      QCOMPARE(third.out, expected.out);
      QCOMPARE(third.err, QByteArray());
      QCOMPARE(QFileInfo(prepared).lastModified(), before);
    }
  }

 private:
  QString Db(const QString& name) const { return dir_.filePath(name + QStringLiteral(".sqlite")); }
  QString Db(const char* name) const { return Db(QString::fromUtf8(name)); }

  QTemporaryDir dir_;
  QString cache_;
  int caches_ = 0;
};

QTEST_GUILESS_MAIN(PreparedSourceTest)
#include "prepared_source_test.moc"
