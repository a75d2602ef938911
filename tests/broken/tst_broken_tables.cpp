// The built program on broken and hostile road tables, each run as its own process through
// the headless query mode: every table gives a clear error or a correct answer, with the
// right exit status, ends, and leaves the database file exactly as it was.

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "network/road_schema.h"

namespace {

// The added semicolon ends the CREATE statement, so INSERT rows can be appended and the whole text
// run in one sqlite3_exec call.
const QByteArray kSchema = QByteArray::fromStdString(CreateRoadTableSql() + ";");

// S -> A (5) | B (2);  A -> D (1);  B -> D (3) | A (1). Best length S, B, A, D: 4.
const char* const kWorkedExample =
    "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 5, 3, 2, 0.5, 0.75);"
    "INSERT INTO \"1\" VALUES (2, 'A', 4, 0, 1, 0, 0, 1.25, 0);"
    "INSERT INTO \"1\" VALUES (3, 'B', 4, 1, 3, 2, 1, 2.0, 0.5);"
    "INSERT INTO \"1\" VALUES (4, 'D', 0, 2, 0, 0, 0, 0, 0);";

// What one run of the program gave. The exit code stays -1 until the run is over, and json is
// filled by Run alone, so after a bare RunProgram it is empty.
struct Outcome {
  int exit_code = -1;
  QJsonObject json;
  QByteArray out, err;
};

// QtTest runs each private slot as a test, once per row of the matching _data slot where there is
// one. The helpers above the slots build a database or a raw file in the temporary directory,
// start the program on it and collect an Outcome, which the slots compare with answers worked out
// by hand.
class BrokenTables : public QObject {
  Q_OBJECT

 private:
  // Holds the files the tests make; it is deleted with its contents when the test object goes.
  QTemporaryDir dir_;

  QString PathFor(const QString& name) { return dir_.filePath(name); }

  // Writes a database from SQL; the program only ever reads it.
  QString MakeDb(const QString& name, const QByteArray& sql) {
    const QString path = PathFor(name);
    // A file left under the same name would make CREATE TABLE fail on the existing table.
    QFile::remove(path);
    sqlite3* db = nullptr;
    // A fixture that cannot be built aborts the whole test program, since no check after it would
    // mean anything.
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) qFatal("open");
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
      qFatal("sql: %s", error);
    // Closed before the path is handed out, so the test holds no connection or lock of its own
    // while the program reads the file.
    sqlite3_close(db);
    return path;
  }

  // Writes the bytes as they are, with no SQLite involved; empty input gives a zero-byte file. The
  // QFile is closed, and so flushed, when it goes out of scope on return.
  QString MakeFile(const QString& name, const QByteArray& bytes) {
    const QString path = PathFor(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("write");
    f.write(bytes);
    return path;
  }

  // Joins the SHA-256 of the contents to the modification time in milliseconds, so that rewriting
  // a file with the same bytes shows as a change too.
  static QByteArray Fingerprint(const QString& path) {
    QFile f(path);
    // An absent file and a directory both end here. The word compares equal before and after a
    // run, but no longer does if the program creates the file.
    if (!f.open(QIODevice::ReadOnly)) return "missing";
    const QByteArray hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    return hash.toHex() + " " +
           QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
  }

  // Runs the program with `arguments` and `input` on standard input, and checks that it ends
  // and leaves the database as it was.
  Outcome RunProgram(const QString& db, const QStringList& arguments,
                     const QByteArray& input = {}) {
    const QByteArray before = Fingerprint(db);
    QProcess p;
    p.start(QStringLiteral(ROADROUTE_BINARY), arguments);
    p.write(input);
    // Ends standard input once the pending bytes are written; a program that reads its queries to
    // the end of input would otherwise wait until the timeout.
    p.closeWriteChannel();
    // Two minutes at most. The result is false on a timeout, and also when the program could not
    // be started.
    const bool ended = p.waitForFinished(120000);
    if (!ended) p.kill();
    Outcome o;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    // The check macros leave by a bare return when they fail, which does not compile in a function
    // that returns an Outcome. Inside a void lambda they record the failure, and RunProgram goes
    // on to return what it has.
    [&] {
      QVERIFY2(ended, "the program did not end");
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    }();
    o.exit_code = p.exitCode();
    // Compares the file with its state before the start, then looks for the side files SQLite
    // keeps next to a database it writes to.
    [&] {
      QCOMPARE(Fingerprint(db), before);
      QVERIFY(!QFile::exists(db + "-journal"));
      QVERIFY(!QFile::exists(db + "-wal"));
    }();
    return o;
  }

  // Runs one headless query with --json.
  Outcome Run(const QString& db, const QStringList& query) {
    Outcome o = RunProgram(db, QStringList{db} + query + QStringList{"--json"});
    // Output that is not a JSON object gives an empty one here, so the later comparisons fail on
    // missing values.
    o.json = QJsonDocument::fromJson(o.out).object();
    return o;
  }

  // Gives an empty string when the key is absent or its value is not a JSON string. Totals are
  // therefore expected as strings such as "4", not as numbers.
  static QString Text(const Outcome& o, const char* key) { return o.json.value(key).toString(); }

 private slots:
  // QtTest skips the other tests if this one fails, as none could make its files.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // A file that is no road database, or whose road table gives no record at all, is refused
  // as a whole: one error naming the file (and the table and column where there is one),
  // status 1, in every headless mode; --batch answers nothing.
  void badDatabasesEndWithOneErrorAndStatus1_data() {
    QTest::addColumn<QString>("path");
    // Fragments that must all appear in the error; the wording between them is left free.
    QTest::addColumn<QStringList>("says");
    // The path is never created. Opening it with SQLite's default flags would create an empty
    // file, which the fingerprint check in RunProgram would catch.
    QTest::newRow("missing file") << PathFor("absent.sqlite") << QStringList{"找不到資料庫檔案"};
    // SQLite takes a zero-byte file for a valid empty database, so the complaint is about the
    // missing table and not about an unreadable file.
    QTest::newRow("zero-byte file")
        << MakeFile("empty.sqlite", {}) << QStringList{"沒有道路資料表「1」"};
    QByteArray noise(4096, '\0');
    // A fixed formula instead of a random source: the bytes start 13, 151, 38 and are the same on
    // every run.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    // Not a database: the driver's own words come after the program's sentence, what it was
    // doing in brackets after its reason.
    QTest::newRow("random bytes") << MakeFile("noise.sqlite", noise)
                                  << QStringList{
                                         "無法讀取資料庫",
                                         "：file is not a database (Unable to execute statement)"};
    QTest::newRow("text file") << MakeFile("notes.txt", "just some notes\n")
                               << QStringList{"無法讀取資料庫"};
    // The name ends like a database's, so only the kind of the path gives it away.
    QDir(dir_.path()).mkdir("a directory.sqlite");
    QTest::newRow("a directory") << PathFor("a directory.sqlite") << QStringList{"不是檔案"};
    QByteArray jet(2048, '\0');
    // The length 19 is given outright, 4 bytes and then 15 characters, because the first byte is a
    // NUL and would end a C string at once. Replacing 19 bytes by 19 keeps the size at 2048.
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    QTest::newRow("Access signature") << MakeFile("db2.mdb", jet) << QStringList{"README"};
    QTest::newRow("no table 1") << MakeDb("other.sqlite", "CREATE TABLE roads (x);")
                                << QStringList{"沒有道路資料表「1」"};
    // Adds one row per schema column, with a table that has all the columns but that one.
    for (const SchemaColumn& column : kRoadColumns) {
      const char* missing = column.name;
      QByteArray create = "CREATE TABLE \"1\" (";
      for (const SchemaColumn& c : kRoadColumns)
        if (qstrcmp(c.name, missing) != 0) create += QByteArray(c.name) + " INTEGER, ";
      // Each kept column leaves a trailing comma, so a last column is needed to close the list.
      // The inserted record keeps the table from being empty, so the missing column is the fault
      // to report.
      create += "extra TEXT); INSERT INTO \"1\" DEFAULT VALUES;";
      QTest::addRow("missing column %s", missing)
          << MakeDb(QStringLiteral("missing_%1.sqlite").arg(missing), create)
          << QStringList{"道路資料表「1」", QStringLiteral("缺少欄位「%1」").arg(missing)};
    }
    QTest::newRow("misspelt column")
        << MakeDb("misspelt.sqlite",
                  "CREATE TABLE \"1\" (number, roadnme, road, temp, road_numeral, an_road, "
                  "an_road_numeral, road_speed, an_road_speed);"
                  "INSERT INTO \"1\" VALUES (1, 'S', 0, 0, 0, 0, 0, 0, 0);")
        << QStringList{"道路資料表「1」", "缺少欄位「roadname」"};
    // The columns are all there, but a table without records is refused as well.
    QTest::newRow("no records") << MakeDb("no records.sqlite", kSchema)
                                << QStringList{"道路資料表「1」", "沒有任何記錄"};
    // SQLite stores the text 'one' even in a column declared as a number. Loading stops at this
    // first record, so the good second one does not save the table.
    QTest::newRow("a first record that cannot be read")
        << MakeDb("first bad.sqlite",
                  QByteArray(kSchema) +
                      "INSERT INTO \"1\" VALUES ('one', 'S', 0, 0, 0, 0, 0, 0, 0),"
                      "(2, 'A', 0, 0, 0, 0, 0, 0, 0);")
        << QStringList{"道路資料表「1」", "欄位「number」不是數字"};
    // SQLite reads a view by name just like a table, so the view counts as table 1 and it is its
    // columns that fall short.
    QTest::newRow("a view with the wrong columns")
        << MakeDb("view.sqlite", "CREATE TABLE t (a); CREATE VIEW \"1\" AS SELECT a FROM t;")
        << QStringList{"道路資料表「1」", "缺少欄位「number」"};
  }

  void badDatabasesEndWithOneErrorAndStatus1() {
    QFETCH(QString, path);
    QFETCH(QStringList, says);
    // A failed check returns from the lambda only; the failure is recorded and the test runs on to
    // the other modes.
    const auto check = [&](const QString& error) {
      for (const QString& part : says) QVERIFY2(error.contains(part), qPrintable(error));
      QVERIFY2(error.contains(QFileInfo(path).fileName()), "the message names the file");
    };
    // --json: the answer carries the one error.
    const Outcome json = Run(path, {"--start", "S", "--destination", "S"});
    QCOMPARE(json.exit_code, 1);
    // A message with a line break in it would not stay one line in the plain mode below.
    QCOMPARE(json.json.value("error").toString().count('\n'), 0);
    check(Text(json, "error"));
    QVERIFY(json.err.isEmpty());
    // Plain text: one error line on standard error, nothing on standard output.
    const Outcome plain = RunProgram(path, {path, "--start", "S"});
    QCOMPARE(plain.exit_code, 1);
    QVERIFY(plain.out.isEmpty());
    QVERIFY2(plain.err.startsWith("error: ") && plain.err.count('\n') == 1, plain.err.constData());
    check(QString::fromUtf8(plain.err));
    // --batch: the same line, and no answer for any query.
    const Outcome batch =
        RunProgram(path, {path, "--batch"}, "{\"start\": \"S\"}\n{\"start\": \"A\"}\n");
    QCOMPARE(batch.exit_code, 1);
    QVERIFY2(batch.out.isEmpty(), batch.out.constData());
    // Byte for byte the same as the plain run, whose text has been checked, so the fragments need
    // no second look.
    QCOMPARE(batch.err, plain.err);
  }

  // Each row is a third record with one bad cell, added after two good ones. The expected text
  // gives the record's place in the table and the column at fault.
  void aBadCellStopsLoadingButTheRecordsBeforeItWork_data() {
    QTest::addColumn<QByteArray>("third");
    QTest::addColumn<QString>("says");
    QTest::newRow("NULL cell") << QByteArray("(3, 'C', 0, 1, NULL, 0, 0, 0, 0)")
                               << "第 3 筆記錄的欄位「road_numeral」沒有值";
    QTest::newRow("text in a number column") << QByteArray("(3, 'C', 0, 1, 'far', 0, 0, 0, 0)")
                                             << "第 3 筆記錄的欄位「road_numeral」不是數字";
    // The name is a BLOB, which is read as Big5, and 0xFF cannot begin a Big5 character.
    QTest::newRow("invalid Big5 name")
        << QByteArray("(3, x'FF30', 0, 1, 0, 0, 0, 0, 0)") << "第 3 筆記錄的欄位「roadname」";
  }

  void aBadCellStopsLoadingButTheRecordsBeforeItWork() {
    QFETCH(QByteArray, third);
    QFETCH(QString, says);
    // The row's tag goes into the file name, so each row gets a database of its own.
    const QString db = MakeDb(QStringLiteral("bad_%1.sqlite").arg(QTest::currentDataTag()),
                              QByteArray(kSchema) +
                                  "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 4, 0, 0, 0, 0),"
                                  "(2, 'A', 0, 0, 0, 0, 0, 0, 0)," +
                                  third + ";");
    const Outcome o = Run(db, {"--start", "S", "--destination", "A"});
    // Unlike a table with no usable record, this one ends with status 0: the answer carries the
    // error and the route side by side.
    QCOMPARE(o.exit_code, 0);
    QVERIFY2(Text(o, "error").contains(says), qPrintable(Text(o, "error")));
    QCOMPARE(Text(o, "route"), QStringLiteral("從S－＞A"));
    QCOMPARE(Text(o, "distance"), QStringLiteral("4"));
  }

  // The requirement is the command line value: 1 asks for the least length, 2 for the traced route
  // and 3 for the least time. The total is a length for 1 and 2 and a time for 3.
  void hostileTablesGiveCorrectAnswers_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("requirement");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("total");
    // The three paths cost 5 + 1 = 6 through A, 2 + 3 = 5 through B, and 2 + 1 + 1 = 4 through B
    // and A.
    QTest::newRow("worked example, length") << QByteArray(kWorkedExample) << "D"
                                            << "1"
                                            << "從S－＞B－＞A－＞D"
                                            << "4";
    // Tracing takes B from S as 2 is less than 5, then A from B as 1 is less than 3, and so
    // reaches the same path one link at a time.
    QTest::newRow("worked example, traced") << QByteArray(kWorkedExample) << "D"
                                            << "2"
                                            << "從S－＞B－＞A－＞D"
                                            << "4";
    // By time the order turns: 0.5 + 1.25 = 1.75 through A, against 2.75 through B and 2.5 through
    // B and A.
    QTest::newRow("worked example, time") << QByteArray(kWorkedExample) << "D"
                                          << "3"
                                          << "從S－＞A－＞D"
                                          << "1.75";
    // The name must pass unchanged through the table, the command line and the JSON output.
    QTest::newRow("names Big5 cannot hold")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 3, 0, 0, 1, 0),"
               "(2, '堃😀𠀀', 0, 0, 0, 0, 0, 0, 0);")
        << "堃😀𠀀"
        << "1"
        << "從S－＞堃😀𠀀"
        << "3";
    // Six bytes that make three Big5 characters; the query and the answer use the decoded name.
    QTest::newRow("a Big5 BLOB name")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 3, 0, 0, 1, 0),"
               "(2, x'A4A4A473B8F4', 0, 0, 0, 0, 0, 0, 0);")
        << "中山路"
        << "1"
        << "從S－＞中山路"
        << "3";
    // The first record with a number is the one a link names.
    QTest::newRow("duplicate numbers")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 3, 0, 0, 0, 0),"
               "(2, 'A', 0, 0, 0, 0, 0, 0, 0), (2, 'B', 0, 1, 0, 0, 0, 0, 0);")
        << "A"
        << "1"
        << "從S－＞A"
        << "3";
    // The first link of A leads back to A with length 1. It must be passed over, leaving 3 + 2 =
    // 5.
    QTest::newRow("a link to itself")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, 3, 0, 0, 0, 0),"
               "(2, 'A', 2, 0, 1, 3, 2, 0, 0), (3, 'D', 0, 1, 0, 0, 0, 0, 0);")
        << "D"
        << "1"
        << "從S－＞A－＞D"
        << "5";
    // Each round from A to B and back would lower the total by 2 without end. As a path visits no
    // road twice, the answer is -1 + 5 = 4.
    QTest::newRow("a cycle of negative lengths")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 2, -1, -1, 0, 0, 0, 0),"
               "(2, 'A', 3, 0, -1, 4, 5, 0, 0), (3, 'B', 2, 1, -1, 0, 0, 0, 0),"
               "(4, 'D', 0, 2, 0, 0, 0, 0, 0);")
        << "D"
        << "1"
        << "從S－＞A－＞D"
        << "4";
    // No record has the number 99, so the shorter link of length 1 leads nowhere and the other, of
    // length 6, is taken.
    QTest::newRow("a dangling link")
        << QByteArray(
               "INSERT INTO \"1\" VALUES (1, 'S', 99, -1, 1, 2, 6, 0, 0),"
               "(2, 'D', 0, 0, 0, 0, 0, 0, 0);")
        << "D"
        << "1"
        << "從S－＞D"
        << "6";
  }

  void hostileTablesGiveCorrectAnswers() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, destination);
    QFETCH(QString, requirement);
    QFETCH(QString, route);
    QFETCH(QString, total);
    const QString db = MakeDb(QStringLiteral("hostile_%1.sqlite").arg(QTest::currentDataTag()),
                              QByteArray(kSchema) + rows);
    const Outcome o =
        Run(db, {"--start", "S", "--destination", destination, "--requirement", requirement});
    QCOMPARE(o.exit_code, 0);
    // An absent key reads as undefined, which isNull does not accept, so the answer must carry
    // both keys with null in them.
    QVERIFY2(o.json.value("error").isNull(), qPrintable(Text(o, "error")));
    QVERIFY2(o.json.value("message").isNull(), qPrintable(Text(o, "message")));
    QCOMPARE(Text(o, "route"), route);
    QCOMPARE(Text(o, requirement == "3" ? "time" : "distance"), total);
  }

  void fiveThousandRecordsLoadAndAnswer() {
    QByteArray sql = kSchema;
    // One transaction for all the rows; without it SQLite would commit each of the 5000 inserts
    // separately.
    sql += "BEGIN;";
    const int n = 5000;
    for (int i = 1; i <= n; ++i) {
      // The last record gets 0 for both links, and the one before it has no skip.
      const int next = i < n ? i + 1 : 0;
      // Every record forks to the next two: far too many paths to list.
      const int skip = i + 2 <= n ? i + 2 : 0;
      // Both %1 marks take the same number. A step has length 1 and a skip length 3, so two steps
      // (2) beat one skip by length, while by time a skip costs 1 like a step and covers twice the
      // way.
      sql += QStringLiteral("INSERT INTO \"1\" VALUES (%1, 'R%1', %2, %3, %4, %5, %6, 1, 1);")
                 .arg(i)
                 .arg(next)
                 .arg(i - 2)
                 .arg(next ? 1 : 0)
                 .arg(skip)
                 .arg(skip ? 3 : 0)
                 .toUtf8();
    }
    sql += "COMMIT;";
    const QString db = MakeDb("five thousand.sqlite", sql);
    // Tracing takes the shorter link each time: R1 to R5000 one step at a time.
    Outcome o = Run(db, {"--start", "R1", "--destination", "R5000", "--requirement", "2"});
    QCOMPARE(o.exit_code, 0);
    QCOMPARE(Text(o, "distance"), QStringLiteral("4999"));
    QVERIFY(Text(o, "route").endsWith(QStringLiteral("－＞R5000")));
    // The best paths are found all the same: by length one step at a time, the first path
    // listed; by time every second road, the path that takes the skips first.
    o = Run(db, {"--start", "R1", "--destination", "R5000", "--requirement", "1"});
    QCOMPARE(o.exit_code, 0);
    QVERIFY2(o.json.value("error").isNull(), qPrintable(Text(o, "error")));
    QCOMPARE(Text(o, "distance"), QStringLiteral("4999"));
    QVERIFY(Text(o, "route").startsWith(QStringLiteral("從R1－＞R2－＞R3－＞")));
    o = Run(db, {"--start", "R1", "--destination", "R5000", "--requirement", "3"});
    QCOMPARE(o.exit_code, 0);
    // 2499 skips lead from R1 to R4999 and one step to R5000, 2500 in all. The single step could
    // fall anywhere at the same cost, so the checks on the route also fix which of the equal paths
    // is given.
    QCOMPARE(Text(o, "time"), QStringLiteral("2500"));
    QVERIFY(Text(o, "route").startsWith(QStringLiteral("從R1－＞R3－＞R5－＞")));
    QVERIFY(Text(o, "route").endsWith(QStringLiteral("－＞R4997－＞R4999－＞R5000")));
  }

  void aPathWithSpacesAndChineseWorks() {
    // SQLite does not create directories, so they must exist before MakeDb opens the file.
    QDir(dir_.path()).mkpath("道路 資料/子 目錄");
    const QString db =
        MakeDb("道路 資料/子 目錄/路網 db.sqlite", QByteArray(kSchema) + kWorkedExample);
    const Outcome o = Run(db, {"--start", "S", "--destination", "D"});
    QCOMPARE(o.exit_code, 0);
    QCOMPARE(Text(o, "route"), QStringLiteral("從S－＞B－＞A－＞D"));
    // S can reach A, B and D.
    QCOMPARE(o.json.value("destinations").toArray().size(), 3);
  }
};

}  // namespace

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BrokenTables)
#include "tst_broken_tables.moc"
