// Runs without a window answer exactly as the window does: every query on the sample and on
// broken tables, asked of the window, of the form model alone, and of one --batch run in
// two different orders.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <random>
#include <vector>

#include "app/run.h"
#include "network/road_database.h"
#include "road_db_file.h"
#include "ui/Unit1.h"

namespace {

const QString kConnection = QStringLiteral("headless-test");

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
  if (OpenRoadDatabase(database, kConnection)) return queries;
  const ReadResult read = ReadRoadTable(kConnection);
  CloseRoadDatabase(kConnection);
  form.FormCreate(read.table, read.error);
  QStringList starts;
  for (const std::string& name : form.start_items) starts.append(QString::fromStdString(name));
  starts.append(QStringLiteral("不在清單"));
  for (const QString& start : starts) {
    queries.append({start, std::nullopt, 1});
    Answer answer;
    if (!AskForm(form, {start, std::nullopt, 1}, answer)) continue;
    for (const QString& destination : answer.destinations + QStringList{"未列出", ""})
      for (int requirement = 1; requirement <= 3; ++requirement)
        queries.append({start, destination, requirement});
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
  if (const auto error = OpenRoadDatabase(database, kConnection)) return {{"open", *error}};
  Answer answer;
  CapturingAlerts alerts;
  bool listed = false;
  {
    TForm1 form(kConnection, &alerts);
    form.Create();
    listed = PickItem(form.ComboBox1, query.start);
    if (listed) {
      answer.destinations = Items(form.ComboBox2);
      if (query.destination) {
        if (!PickItem(form.ComboBox2, *query.destination))
          form.ComboBox2->setEditText(*query.destination);
        QRadioButton* const radios[] = {form.RadioButton1, form.RadioButton2, form.RadioButton3};
        radios[query.requirement - 1]->click();
        form.Button1->click();
        answer.route = form.Memo1->toPlainText();
        answer.distance = form.Edit1->text();
        answer.time = form.Edit2->text();
      }
    }
  }
  CloseRoadDatabase(kConnection);
  // The note the window adds under a traced route's missing way is the window's own.
  for (const QString& message : alerts.messages)
    answer.messages.append(QString(message).remove("\n\n" + QString(kTracedNoRouteNote)));
  answer.errors = alerts.errors;
  if (!listed) answer.errors.append(NotListedError(query.start));
  return AnswerJson(answer);
}

// The query asked of a freshly loaded form model.
QJsonObject AskModel(const QString& database, const Query& query) {
  if (const auto error = OpenRoadDatabase(database, kConnection)) return {{"open", *error}};
  const ReadResult read = ReadRoadTable(kConnection);
  CloseRoadDatabase(kConnection);
  FormModel form;
  form.FormCreate(read.table, read.error);
  Answer answer;
  if (!AskForm(form, query, answer)) answer.errors.append(NotListedError(query.start));
  return AnswerJson(answer);
}

QByteArray JsonLine(const Query& query) {
  QJsonObject line{{"start", query.start}};
  if (query.destination) {
    line["destination"] = *query.destination;
    line["requirement"] = query.requirement;
  }
  return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

struct Batch {
  int status = -1;
  QList<QJsonObject> answers;
  QByteArray err;
};

Batch RunBatch(const QString& database, const QByteArray& input) {
  QProcess process;
  process.start(QStringLiteral(ROADROUTE_BINARY), {database, "--batch"});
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
      return q.start == QStringLiteral("不在清單");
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

  // A batch answer is the one-query answer, key for key.
  void batchAnswersAsOneQueryRuns() {
    const QList<Query> queries = AllQueries(worked_example_);
    QByteArray lines;
    for (const Query& query : queries) lines += JsonLine(query);
    const Batch batch = RunBatch(worked_example_, lines);
    QCOMPARE(batch.answers.size(), queries.size());
    for (qsizetype i = 0; i < queries.size(); ++i) {
      QStringList arguments{worked_example_, "--start", queries[i].start, "--json"};
      if (queries[i].destination)
        arguments << "--destination" << *queries[i].destination << "--requirement"
                  << QString::number(queries[i].requirement);
      QProcess process;
      process.start(QStringLiteral(ROADROUTE_BINARY), arguments);
      QVERIFY(process.waitForFinished(30000));
      QCOMPARE(QJsonDocument::fromJson(process.readAllStandardOutput()).object(), batch.answers[i]);
    }
  }
};

QTEST_MAIN(HeadlessTest)
#include "headless_test.moc"
