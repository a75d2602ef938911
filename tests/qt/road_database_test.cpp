// The reader on real SQLite files: columns found by name, Big5 names stored as bytes, and
// files left exactly as they were.

#include "network/road_source.h"

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "network/loader.h"
#include "road_db_file.h"

namespace {


struct Loaded {
  LoadOutcome outcome;  // keeps the network loaded
  std::optional<Message> read_error;
};

// Opens, reads and loads `path`, and checks that the file is byte for byte as before.
void ReadAndLoad(const QString& path, Loaded& out) {
  const QByteArray before = FileBytes(path);
  const auto source = OpenSource(path);
  QVERIFY(source);
  const ReadResult read = source->ReadTable();
  out.read_error = read.error;
  out.outcome = LoadNetwork(read.table);
  QCOMPARE(FileBytes(path), before);
}

// Runs `sql` on `path` through a writable connection of the test's own.
sqlite3* Writer(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) qFatal("open");
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) qFatal("sql: %s", error);
  return db;
}

QStringList FolderOf(const QString& path) {
  return QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot);
}

}  // namespace

class RoadDatabaseTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void columnsAreFoundByName() {
    QStringList columns = kRoadColumnNames;
    std::reverse(columns.begin(), columns.end());
    columns.insert(3, "note");
    QList<QVariantList> rows;
    for (QVariantList row : WorkedExampleRows()) {
      std::reverse(row.begin(), row.end());
      row.insert(3, "not read");
      rows.append(row);
    }
    const QString path = dir_.filePath("reordered.sqlite");
    WriteRoadTable(path, columns, rows);
    Loaded loaded;
    ReadAndLoad(path, loaded);
    QCOMPARE(loaded.read_error, std::nullopt);
    QCOMPARE(loaded.outcome.error, std::nullopt);
    QCOMPARE(loaded.outcome.names, (std::vector<std::string>{"S", "A", "B", "D"}));
    const DList& s = *loaded.outcome.network->road_root;
    QCOMPARE(s.road_numeral, 5);
    QCOMPARE(s.an_road_numeral, 2);
    QCOMPARE(s.an_road_speed, 0.25);
    const DList* road = loaded.outcome.network->Link(s, LinkSide::Road);
    QCOMPARE(road, loaded.outcome.network->road_nodes[0]);
    QCOMPARE(std::string(loaded.outcome.network->Name(*road)), std::string("A"));
  }

  // A database in WAL mode is read without a log or shared-memory file appearing beside it,
  // and reads the same as any other.
  void aWalDatabaseLeavesItsFolderAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wal ?#%.sqlite"));
    WriteRoadTable(path, kRoadColumnNames, WorkedExampleRows());
    sqlite3_close(Writer(path, "PRAGMA journal_mode=WAL"));
    QCOMPARE(FileBytes(path).mid(18, 2), QByteArray("\x02\x02"));
    const QStringList before = FolderOf(path);
    QCOMPARE(before, QStringList{QFileInfo(path).fileName()});
    Loaded loaded;
    ReadAndLoad(path, loaded);
    QCOMPARE(loaded.read_error, std::nullopt);
    QCOMPARE(loaded.outcome.names, (std::vector<std::string>{"S", "A", "B", "D"}));
    QCOMPARE(FolderOf(path), before);
  }

  // A write cut off part way leaves a journal that must be rolled back before the file can
  // be read; a reader that may not write says so, and changes nothing.
  void aHotJournalIsNamed() {
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live.sqlite"));
    WriteRoadTable(live, kRoadColumnNames, WorkedExampleRows());
    // Without syncing, the journal is marked valid as soon as it is written: copying both
    // files mid-transaction leaves what a crash leaves.
    sqlite3* writer = Writer(live,
                             "PRAGMA synchronous=OFF; PRAGMA cache_size=1; BEGIN; "
                             "UPDATE \"1\" SET roadname = roadname || '!'");
    const QString path = dir.filePath(QStringLiteral("crashed.sqlite"));
    std::filesystem::copy_file(QFile::encodeName(live).constData(),
                               QFile::encodeName(path).constData());
    std::filesystem::copy_file(QFile::encodeName(live + "-journal").constData(),
                               QFile::encodeName(path + "-journal").constData());
    sqlite3_close(writer);
    const QByteArray db_before = FileBytes(path);
    const QByteArray journal_before = FileBytes(path + "-journal");
    Message opened;
    QVERIFY(!RoadSource::Open(path, {}, opened));
    const QString error = QString::fromStdString(ChineseText(opened));
    QVERIFY2(
        error.contains(QStringLiteral("hot journal")) && error.contains("crashed.sqlite-journal"),
        qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("readonly")), qPrintable(error));
    QCOMPARE(FileBytes(path), db_before);
    QCOMPARE(FileBytes(path + "-journal"), journal_before);
  }

  void names_data() {
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QString>("name");  // empty: loading fails on this record's name
    QTest::newRow("Big5 bytes") << QVariant(QByteArray("\xA4\xA4\xA4\x73\xB8\xF4")) << "中山路";
    QTest::newRow("lead byte before a space") << QVariant(QByteArray("\xA4\x20")) << "";
    QTest::newRow("cut inside a character") << QVariant(QByteArray("\xA4\xA4\xA4")) << "";
    QTest::newRow("byte that no Big5 character starts with")
        << QVariant(QByteArray("\xFF\x30")) << "";
    QTest::newRow("text Big5 cannot hold") << QVariant("堃") << "堃";
    QTest::newRow("emoji") << QVariant("路😀") << "路😀";
  }
  // The name under test is the second record's, so an error has a record to name.
  void names() {
    QFETCH(QVariant, cell);
    QFETCH(QString, name);
    QList<QVariantList> rows = WorkedExampleRows();
    rows[1][1] = cell;
    const QString path =
        dir_.filePath(QStringLiteral("names-%1.sqlite").arg(QTest::currentDataTag()));
    WriteRoadTable(path, kRoadColumnNames, rows);
    Loaded loaded;
    ReadAndLoad(path, loaded);
    QCOMPARE(loaded.read_error, std::nullopt);
    if (name.isEmpty()) {
      QVERIFY(loaded.outcome.error);
      const QString error = QString::fromStdString(ChineseText(*loaded.outcome.error));
      QVERIFY2(error.contains("第 2 筆記錄") && error.contains("roadname"), qPrintable(error));
      QCOMPARE(loaded.outcome.names, std::vector<std::string>{"S"});
    } else {
      QCOMPARE(loaded.outcome.error, std::nullopt);
      QCOMPARE(QString::fromStdString(loaded.outcome.names.Strings().at(1)), name);
    }
  }
};

QTEST_MAIN(RoadDatabaseTest)
#include "road_database_test.moc"
