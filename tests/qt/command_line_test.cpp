// The roadroute program as scripts use it: one query answered without a window, the exit
// statuses, a database that cannot be opened, and a quiet standard error.

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/run.h"
#include "program_run.h"
#include "road_db_file.h"

namespace {

// Runs the program through the shell, so that its standard streams can be redirected as a
// script would: `redirect` is appended to the command, for example "> /dev/full".
Run RunRedirected(const QStringList& arguments, const QString& redirect) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(
      QStringLiteral("/bin/sh"),
      QStringList{"-c", "\"$0\" \"$@\" " + redirect, QStringLiteral(ROADROUTE_BINARY)} + arguments);
  return Finish(process, 30000);
}

Run RunProgram(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& working_dir = QString()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(working_dir);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QStringLiteral(ROADROUTE_BINARY), arguments);
  return Finish(process, 30000);
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString db_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    db_ = dir_.filePath("example.sqlite");
    WriteRoadTable(db_, kRoadColumnNames, WorkedExampleRows());
  }

  void jsonQuery() {
    const Run run = RunProgram({db_, "--start", "S", "--destination", "D", "--json"});
    QCOMPARE(run.status, 0);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &parse);
    QVERIFY2(doc.isObject(), qPrintable(parse.errorString() + ": " + run.out));
    const QJsonObject answer = doc.object();
    QStringList keys = answer.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({"destinations", "distance", "error", "message", "route", "time"}));
    QCOMPARE(answer["destinations"].toVariant().toStringList(), QStringList({"A", "D", "B"}));
    QCOMPARE(answer["route"].toString(), QString("從S－＞B－＞A－＞D"));
    QCOMPARE(answer["distance"].toString(), QString("4"));
    QCOMPARE(answer["time"].toString(), QString(""));
    QVERIFY(answer["message"].isNull());
    QVERIFY(answer["error"].isNull());
  }

  void plainQueries_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::newRow("destinations only") << QStringList{"--start", "S"} << "destinations: A, D, B\n";
    QTest::newRow("typed destination, time")
        << QStringList{"--start", "S", "--destination", "D", "--requirement", "3"}
        << "destinations: A, D, B\nroute: 從S－＞B－＞A－＞D\ndistance:\ntime: 0.55\n";
    QTest::newRow("no destination chosen") << QStringList{"--start", "S", "--destination", ""}
                                           << "destinations: A, D, B\nroute:\ndistance:\ntime:\n"
                                              "message: 您未選擇起始道路或目的地哦！！\n";
  }
  void plainQueries() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    const Run run = RunProgram(QStringList{db_} + arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.out), output);
  }

  // Names are printed with their control characters escaped: a map file can neither break
  // the line format nor send the terminal an escape sequence.
  void controlCharactersAreEscaped() {
    const QString db = dir_.filePath("controls.sqlite");
    WriteRoadTable(db, kRoadColumnNames,
                   {{1, "S", 2, -1, 1, 3, 2, 0, 0},
                    {2, "A\x1b[2J\x07", 0, 0, 0, 0, 0, 0, 0},
                    {3, "B\nerror: fake\r\\x", 4, 1, 1, 0, 0, 0, 0},
                    // Shown on a terminal as "distance: 1000" where "0001" is written.
                    {4, "\u202e0001 :ecnatsid", 0, 2, 0, 0, 0, 0, 0}});
    const Run run = RunProgram({db, "--start", "S", "--destination", "A\x1b[2J\x07"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.out),
             QString("destinations: A\\u001b[2J\\u0007, B\\nerror: fake\\r\\\\x, "
                     "\\u202e0001 :ecnatsid\n"
                     "route: 從S－＞A\\u001b[2J\\u0007\ndistance: 1\ntime:\n"));
    // An argument quoted in an error stays on its line too.
    const Run bad = RunProgram({db, "--from", "1\n\u202e2,3"});
    QCOMPARE(bad.status, 2);
    QVERIFY2(bad.err.startsWith("roadroute: --from must be") && bad.err.count('\n') == 2 &&
                 bad.err.contains("not \"1\\n\\u202e2,3\"."),
             bad.err.constData());
    // JSON carries the names as they are.
    const Run json = RunProgram({db, "--start", "S", "--json"});
    QCOMPARE(QJsonDocument::fromJson(json.out)["destinations"].toVariant().toStringList(),
             QStringList({"A\x1b[2J\x07", "B\nerror: fake\r\\x", "\u202e0001 :ecnatsid"}));
  }

  // Output that cannot be written, and queries that cannot be read, are errors in every mode:
  // a message on standard error and status 1.
  void outputAndInputErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("says");
    const QStringList query{db_, "--start", "S", "--destination", "D"};
    const QString full = "> /dev/full";
    QTest::newRow("query, full device") << query << full << "無法寫入標準輸出：";
    QTest::newRow("json, full device")
        << query + QStringList{"--json"} << full << "無法寫入標準輸出：";
    QTest::newRow("batch, full device")
        << QStringList{db_, "--batch"} << "> /dev/full < " + db_ + ".lines"
        << "無法寫入標準輸出：";
    QTest::newRow("help, full device") << QStringList{"--help"} << full << "無法寫入標準輸出：";
    QTest::newRow("version, full device")
        << QStringList{"--version"} << full << "無法寫入標準輸出：";
    QTest::newRow("query, closed output") << query << ">&-"
                                          << "標準輸出已關閉";
    QTest::newRow("batch, closed output")
        << QStringList{db_, "--batch"} << ">&- < " + db_ + ".lines"
        << "標準輸出已關閉";
    QTest::newRow("batch, input a directory")
        << QStringList{db_, "--batch"} << "< " + dir_.path() << "無法讀取標準輸入的查詢：";
    QTest::newRow("batch, closed input") << QStringList{db_, "--batch"} << "<&-"
                                         << "標準輸入已關閉";
  }
  void outputAndInputErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, redirect);
    QFETCH(QString, says);
    {
      QFile lines(db_ + ".lines");
      QVERIFY(lines.open(QIODevice::WriteOnly));
      lines.write("{\"start\": \"S\"}\n{\"start\": \"A\"}\n");
    }
    const Run run = RunRedirected(arguments, redirect);
    QCOMPARE(run.status, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(says), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
  }

  void exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QString missing = dir_.filePath("missing.sqlite");
    QTest::newRow("missing database") << QStringList{missing, "--start", "S", "--json"} << 1;
    QTest::newRow("unknown start road") << QStringList{db_, "--start", "X"} << 2;
    QTest::newRow("requirement 4") << QStringList{db_, "--start", "S", "--requirement", "4"} << 2;
    QTest::newRow("destination without start") << QStringList{db_, "--destination", "D"} << 2;
    QTest::newRow("two databases") << QStringList{db_, db_, "--start", "S"} << 2;
    QTest::newRow("batch with a start") << QStringList{db_, "--batch", "--start", "S"} << 2;
  }
  void exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const Run run = RunProgram(arguments);
    QCOMPARE(run.status, status);
    if (status == 1) {
      // The JSON answer carries the reason, and nothing was created in place of the file.
      const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
      QVERIFY2(answer["error"].toString().contains(arguments[0]), run.out.constData());
      QVERIFY(!QFile::exists(arguments[0]));
    } else {
      QVERIFY(!run.err.isEmpty());
    }
  }

  // On a server or in a container there is no display and no XDG_RUNTIME_DIR: the answer
  // comes without any warning from Qt, and nothing is left behind in the temporary folder.
  void quietWithoutSession() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(name);
    environment.insert("TMPDIR", tmp.path());
    const Run run =
        RunProgram({db_, "--start", "S", "--destination", "D", "--requirement", "3"}, environment);
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.err), QString());
    QVERIFY(run.out.contains("time: 0.55"));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A headless run never asks for a database: without one it fails as before, at once.
  void headlessWithoutDatabase() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const Run run =
        RunProgram({"--start", "S"}, QProcessEnvironment::systemEnvironment(), empty.path());
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("db2.sqlite"), run.err.constData());
    QVERIFY(!QFile::exists(empty.filePath("db2.sqlite")));
  }

  void version() {
    const Run run = RunProgram({"--version"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("roadroute " ROADROUTE_VERSION "\n"));
  }

  // Runs without a window load neither Qt GUI nor Qt Widgets (the window is a plugin), and
  // runs on an SQLite file neither libpq nor a TLS library (PostgreSQL's reader is a module).
  void noWindowLibrariesWithoutAWindow() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "files");
    for (const QStringList& arguments :
         {QStringList{db_, "--start", "S", "--destination", "D"}, QStringList{db_, "--batch"}}) {
      const Run run = RunProgram(arguments, environment);
      QCOMPARE(run.status, 0);
      QVERIFY2(run.err.contains("libQt6Sql.so"), run.err.left(2000).constData());
      QVERIFY(!run.err.contains("libQt6Gui.so") && !run.err.contains("libQt6Widgets.so"));
      for (const char* library : {"libpq.so", "libssl.so", "libgnutls.so", "roadroute_pg.so"})
        QVERIFY2(!run.err.contains(library), library);
    }
  }

  // The window's start: one error box and no window.
  void windowWithoutDatabase() {
    const QString missing = dir_.filePath("missing.sqlite");
    CapturingAlerts alerts;
    QCOMPARE(RunWindow(missing, alerts), WindowEnd::BadDatabase);
    QCOMPARE(alerts.errors.size(), 1);
    QVERIFY(alerts.errors[0].contains(missing));
    for (const QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
    QVERIFY(!QFile::exists(missing));
  }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
