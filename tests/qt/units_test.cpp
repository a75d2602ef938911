// A database that names its units (the table roadroute_units, as roadroute-import writes it):
// the window's unit caption and the headless JSON answer follow it; a database without it
// shows and answers exactly as before.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/run.h"
#include "network/road_source.h"
#include "road_db_file.h"
#include "ui/Unit1.h"

namespace {


// Runs the program as a child process and returns its standard output. A run that cannot start,
// takes over 30 seconds or exits with a nonzero status gives an empty string, which matches no
// expected text in plainTextUnits.
QString QueryText(const QString& db, const QString& requirement) {
  QProcess process;
  // QStringLiteral needs a string literal, so the path of the program is fixed when the test is
  // built.
  process.start(QStringLiteral(ROADROUTE_BINARY),
                {db, "--start", "S", "--destination", "D", "--requirement", requirement});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A failed run gives the list "failed" rather than an empty one, because an empty list is the
// right answer for a route that does not exist.
QStringList StepLines(const QString& db, const QString& destination) {
  QProcess process;
  process.start(QStringLiteral(ROADROUTE_BINARY),
                {db, "--start", "S", "--destination", destination, "--steps"});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {"failed"};
  QStringList lines;
  // The prefix has no colon, so it keeps both the "step:" lines and the closing "steps total:"
  // line, in the order printed.
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
    if (line.startsWith("step")) lines.append(line);
  return lines;
}

// Failure, and output that is not a JSON object, both give an empty object, so callers must rule
// that out before checking that a key is absent.
QJsonObject QueryJson(const QString& db) {
  QProcess process;
  process.start(QStringLiteral(ROADROUTE_BINARY),
                {db, "--start", "S", "--destination", "D", "--requirement", "3", "--json"});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

}  // namespace

// The caption is checked on a form built in this process; the other tests start the program and
// check what it prints.
class UnitsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Paths of two databases with the same road records; only metres_ has a units table, so a
  // difference in answers can come only from the units.
  QString plain_, metres_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    plain_ = dir_.filePath("plain.sqlite");
    metres_ = dir_.filePath("metres.sqlite");
    WriteRoadTable(plain_, kRoadColumnNames, WorkedExampleRows());
    WriteRoadTable(metres_, kRoadColumnNames, WorkedExampleRows());
    AddUnitsTable(metres_, "m", "分鐘");
  }

  void unitCaption_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no units table") << "plain.sqlite"
                                    << "km";
    QTest::newRow("metres") << "metres.sqlite"
                            << "m";
  }
  void unitCaption() {
    QFETCH(QString, file);
    QFETCH(QString, caption);
    const auto source = OpenSource(dir_.filePath(file));
    QVERIFY(source);
    {
      // Declared before the form, which is given its address, so it is destroyed after the form.
      CapturingAlerts alerts;
      TForm1 form(*source, &alerts);
      form.Create();
      QCOMPARE(form.Label7->text(), caption);
      QVERIFY(alerts.errors.isEmpty());
    }
  }

  // The plain text shows a total with the database's unit after it; without units exactly the
  // total. An empty total is the label alone, with no space after it.
  void plainTextUnits_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("requirement");
    QTest::addColumn<QString>("totals");
    // The route S, B, A, D has length 2 + 1 + 1 = 4, against 5 through B alone and 6 through A
    // alone.
    QTest::newRow("no units, length") << "plain.sqlite"
                                      << "1"
                                      << "distance: 4\ntime:\n";
    // By time the same route wins: 0.25 + 0.2 + 0.1 = 0.55, against 0.65 and 0.6.
    QTest::newRow("no units, time") << "plain.sqlite"
                                    << "3"
                                    << "distance:\ntime: 0.55\n";
    QTest::newRow("metres") << "metres.sqlite"
                            << "1"
                            << "distance: 4 m\ntime:\n";
    QTest::newRow("minutes") << "metres.sqlite"
                             << "3"
                             << "distance:\ntime: 0.55 分鐘\n";
  }
  void plainTextUnits() {
    QFETCH(QString, file);
    QFETCH(QString, requirement);
    QFETCH(QString, totals);
    // One route line serves every row because the shortest and the quickest route are the same.
    QCOMPARE(QueryText(dir_.filePath(file), requirement),
             "destinations: A, D, B\nroute: 從S－＞B－＞A－＞D\n" + totals);
  }

  // The plain-text steps carry their units: the database's, else kilometres and a bare
  // time. A route that does not exist has no steps.
  void stepLinesCarryUnits_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("lines");
    // Each step shows its own leg, not a running sum, and the start counts as zero: 2 + 1 = 3 and
    // 0.25 + 0.2 = 0.45.
    QTest::newRow("no units") << "plain.sqlite"
                              << "A"
                              << QStringList{"step: S, 0 km, 0", "step: B, 2 km, 0.25",
                                             "step: A, 1 km, 0.2", "steps total: 3 km, 0.45"};
    QTest::newRow("metres") << "metres.sqlite"
                            << "A"
                            << QStringList{"step: S, 0 m, 0 分鐘", "step: B, 2 m, 0.25 分鐘",
                                           "step: A, 1 m, 0.2 分鐘", "steps total: 3 m, 0.45 分鐘"};
    // This row also requires the program to exit with status 0 for an unknown destination.
    QTest::newRow("no route") << "metres.sqlite"
                              << "Nowhere" << QStringList{};
  }
  void stepLinesCarryUnits() {
    QFETCH(QString, file);
    QFETCH(QString, destination);
    QFETCH(QStringList, lines);
    QCOMPARE(StepLines(dir_.filePath(file), destination), lines);
  }

  void jsonUnits() {
    const QJsonObject plain = QueryJson(plain_);
    // Without this check a failed run would pass the next one, since an empty object has no unit
    // keys.
    QVERIFY(!plain.isEmpty());
    QVERIFY(!plain.contains("distance_unit") && !plain.contains("time_unit"));

    const QJsonObject metres = QueryJson(metres_);
    QCOMPARE(metres["distance_unit"].toString(), QString("m"));
    QCOMPARE(metres["time_unit"].toString(), QString("分鐘"));
    // The answer itself does not change with the units.
    QJsonObject without_units = metres;
    without_units.remove("distance_unit");
    without_units.remove("time_unit");
    // Compares all remaining keys and values at once, whatever their order.
    QCOMPARE(without_units, plain);
  }
};

// Creates the application object before the tests run, which the form's widgets need.
QTEST_MAIN(UnitsTest)
#include "units_test.moc"
