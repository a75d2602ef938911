#pragma once

#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include "network/road_schema.h"
#include "network/road_source.h"

// SQLite files for the tests, written through a writable connection of their own: the
// program itself only ever opens a database read-only.

// The nine columns in the order the program reads them.
inline const QStringList kRoadColumnNames = [] {
  QStringList names;
  for (const SchemaColumn& c : kRoadColumns) names.append(QString::fromLatin1(c.name));
  return names;
}();

// Writes table "1" with `columns`, in that order, and one record per row (values in the
// order of `columns`) into a new file at `path`.
inline void WriteRoadTable(const QString& path, const QStringList& columns,
                           const QList<QVariantList>& rows) {
  const QString connection = QStringLiteral("fixture-writer");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE \"1\" (%1)").arg(columns.join(", "))),
             qPrintable(q.lastError().text()));
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(", ");
    // One transaction: a city's rows are not each written to the disk on their own.
    QVERIFY(db.transaction());
    for (const QVariantList& row : rows) {
      QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"1\" VALUES (%1)").arg(marks)));
      for (const QVariant& value : row) q.addBindValue(value);
      QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

// The network of the worked example: S forks to A (length 5) and B (2); A leads to D (1);
// B forks to D (3) and A (1); D is a dead end. Time weights make S, B, A, D the quickest.
// Gives the database at `path` the units table an importer writes, naming `length` and `time`.
inline void AddUnitsTable(const QString& path, const QString& length, const QString& time) {
  const QString connection = QStringLiteral("units-writer");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QString::fromStdString(CreateUnitsTableSql())));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO roadroute_units VALUES (?, ?)")));
    q.addBindValue(length);
    q.addBindValue(time);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

inline QList<QVariantList> WorkedExampleRows() {
  return {
      {1, "S", 2, -1, 5, 3, 2, 0.5, 0.25},
      {2, "A", 4, 0, 1, 0, 0, 0.1, 0.0},
      {3, "B", 4, 1, 3, 2, 1, 0.4, 0.2},
      {4, "D", 0, 2, 0, 0, 0, 0.0, 0.0},
  };
}

// The road source at `path` (table `table`, else "1"); none, with the reason as a warning,
// when it cannot be opened.
inline std::unique_ptr<RoadSource> OpenSource(const QString& path, const QString& table = {}) {
  Message error;
  auto source = RoadSource::Open(path, table, error);
  if (!source) qWarning("%s", ChineseText(error).c_str());
  return source;
}

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
