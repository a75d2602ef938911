#include "network/road_database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QVariant>

namespace {

// Access databases (Jet 3/4 and ACE) carry this text at byte 4.
bool LooksLikeAccess(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

QString Quoted(const QString& path) { return QStringLiteral("「%1」").arg(path); }

Cell CellFrom(const QVariant& v) {
  if (v.isNull()) return Cell::Null();
  switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
      return Cell::Int(v.toLongLong());
    case QMetaType::Double:
      return Cell::Real(v.toDouble());
    case QMetaType::QByteArray: {
      Cell c;
      c.kind = Cell::Kind::Blob;
      c.text = v.toByteArray().toStdString();
      return c;
    }
    default:
      return Cell::Text(v.toString().toStdString());
  }
}

// A name stored as bytes is old Big5 data: decode it once, here.
Cell NameCellFrom(const QVariant& v) {
  if (v.isNull() || v.metaType().id() != QMetaType::QByteArray) return CellFrom(v);
  if (auto text = DecodeBig5(v.toByteArray())) return Cell::Text(*text);
  Cell c;
  c.kind = Cell::Kind::BadText;
  c.text = "不是有效的 Big5 文字";
  return c;
}

// Big5's byte structure: ASCII bytes stand alone; a lead byte 0x81-0xFE takes one trail byte
// 0x40-0x7E or 0xA1-0xFE. The codec lets some other bytes through, so they are checked here.
bool HasBig5Structure(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    if (b == 0x80 || b == 0xFF || i + 1 == bytes.size()) return false;
    const auto t = static_cast<unsigned char>(bytes[++i]);
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DecodeBig5(const QByteArray& bytes) {
  if (!HasBig5Structure(bytes)) return std::nullopt;
  // Stateless: a name cut off inside a double-byte character is an error, not a character
  // the decoder keeps waiting for.
  QStringDecoder decoder("Big5", QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  const QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text.toStdString();
}

std::optional<QString> OpenRoadDatabase(const QString& path, const QString& connection) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("找不到資料庫檔案%1").arg(Quoted(path));
  if (!info.isFile()) return QStringLiteral("資料庫%1不是檔案").arg(Quoted(path));
  if (LooksLikeAccess(path))
    return QStringLiteral(
               "資料庫%1是 Microsoft Access 資料庫，必須先轉換成 SQLite 才能使用（轉換方法見 "
               "README）")
        .arg(Quoted(path));

  std::optional<QString> error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
      error = QStringLiteral("無法開啟資料庫%1：%2").arg(Quoted(path), db.lastError().text());
    } else {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral(
              "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = '1'"))) {
        error = QStringLiteral("無法讀取資料庫%1：%2").arg(Quoted(path), q.lastError().text());
      } else if (!q.next()) {
        error = QStringLiteral("資料庫%1中沒有道路資料表「1」").arg(Quoted(path));
      }
    }
  }
  if (error) CloseRoadDatabase(connection);
  return error;
}

void CloseRoadDatabase(const QString& connection) {
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

ReadResult ReadRoadTable(const QString& connection) {
  ReadResult out;
  QSqlDatabase db = QSqlDatabase::database(connection, false);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(QLatin1String(kRoadTableName)))) {
    out.error = "無法讀取道路資料表「1」：" + q.lastError().text().toStdString();
    return out;
  }
  const QSqlRecord rec = q.record();
  int col[std::size(kRoadColumns)];
  for (std::size_t i = 0; i < std::size(kRoadColumns); ++i) {
    col[i] = rec.indexOf(QLatin1String(kRoadColumns[i]));
    if (col[i] < 0) {
      out.error = std::string("道路資料表「1」缺少欄位「") + kRoadColumns[i] + "」";
      return out;
    }
  }
  {
    // Room for every row at once: a row takes about half a kilobyte of cells, so growing the
    // table step by step would copy a large table over and over.
    QSqlQuery count(db);
    if (count.exec(
            QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(kRoadTableName))) &&
        count.next())
      out.table.rows.reserve(static_cast<std::size_t>(count.value(0).toLongLong()));
  }
  while (q.next()) {
    RoadRow row;
    Cell* cells[] = {
        &row.number,  &row.roadname,        &row.road,       &row.temp,         &row.road_numeral,
        &row.an_road, &row.an_road_numeral, &row.road_speed, &row.an_road_speed};
    for (std::size_t i = 0; i < std::size(kRoadColumns); ++i)
      *cells[i] = i == 1 ? NameCellFrom(q.value(col[i])) : CellFrom(q.value(col[i]));
    out.table.rows.push_back(std::move(row));
  }
  if (q.lastError().isValid()) {
    // The records read before the failure still load.
    out.error = "讀取道路資料表「1」時發生錯誤：" + q.lastError().text().toStdString();
  }
  return out;
}

std::optional<RoadUnits> ReadUnits(const QString& connection) {
  QSqlQuery q(QSqlDatabase::database(connection, false));
  if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                             "'roadroute_units'")) ||
      !q.next())
    return std::nullopt;
  if (!q.exec(QStringLiteral("SELECT length_unit, time_unit FROM roadroute_units LIMIT 1")) ||
      !q.next() || q.value(0).isNull())
    return std::nullopt;
  return RoadUnits{q.value(0).toString(), q.value(1).toString()};
}
