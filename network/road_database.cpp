#include "network/road_database.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QVariant>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "network/pg_database.h"
#include "network/pg_location.h"
#include "network/sqlite_deadline.h"

namespace {

// A driver's error as one text that reads after the program's sentence and its colon: the
// database's reason, then what the driver was doing in brackets. Qt's own text runs the two
// together without punctuation.
QString SqlErrorText(const QSqlError& e) {
  const QString reason = e.databaseText().trimmed();
  const QString doing = e.driverText().trimmed();
  if (reason.isEmpty()) return doing;
  if (doing.isEmpty() || doing == reason) return reason;
  return QStringLiteral("%1 (%2)").arg(reason, doing);
}

// Access databases (Jet 3/4 and ACE) carry this text at byte 4.
bool LooksLikeAccess(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

// The message `id` about the database `path`, with `more` after it.
Message AboutDatabase(MessageId id, const QString& path, const QString& more = {}) {
  Message m{id, {path.toStdString()}, {}};
  if (!more.isNull()) m.args.push_back(more.toStdString());
  return m;
}

// Bytes that are not text: a name stored as bytes is old Big5 data, decoded once, here; in a
// number column they stay bytes, which the loader refuses.
void AddBytes(RoadTable& table, RoadColumn column, const QByteArray& bytes) {
  if (column != kRoadnameColumn) {
    Cell c;
    c.kind = Cell::Kind::Blob;
    c.text = bytes.toStdString();
    return table.AddCell(column, std::move(c));
  }
  if (auto text = DecodeBig5(bytes)) return table.AddText(column, *text);
  Cell c;
  c.kind = Cell::Kind::BadText;
  c.text = "不是有效的 Big5 文字";
  table.AddCell(column, std::move(c));
}

// Adds a value Qt SQL read to `table`.
void AddValue(RoadTable& table, RoadColumn column, const QVariant& v) {
  if (v.isNull()) return table.AddCell(column, Cell::Null());
  switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
      return table.AddInt(column, v.toLongLong());
    case QMetaType::Double:
      return table.AddReal(column, v.toDouble());
    case QMetaType::QByteArray:
      return AddBytes(table, column, v.toByteArray());
    default:
      return table.AddText(column, v.toString().toStdString());
  }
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

namespace {

// Whether the file is an SQLite database in WAL mode (its header's read and write versions are
// 2) with no write-ahead log beside it: nothing is waiting in a log, and no connection has the
// file open, since an open WAL connection keeps its log.
bool WalWithoutLog(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.size() == 20 && head.startsWith("SQLite format 3") && head[18] == 2 &&
         head[19] == 2 && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

// The URI that opens `path` only for reading and so that reading creates no file beside it.
// A database in rollback-journal mode opened with mode=ro never writes; one in WAL mode would
// still make a log and a shared-memory file, so when no log is there it is opened as
// immutable, which reads the file alone. With a log there, a writer may be at work, and the
// log (which holds the latest data) is read as SQLite reads it.
QString ReadOnlyUri(const QString& path) {
  const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  QByteArray uri = "file:";
  for (const char ch : file) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::strchr("/-._~", b) != nullptr) {
      uri += ch;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  uri += "?mode=ro";
  if (WalWithoutLog(path)) uri += "&immutable=1";
  return QString::fromLatin1(uri);
}

// The SQLite handle behind a Qt SQL connection, or null for another driver.
sqlite3* SqliteHandle(const QSqlDatabase& db) {
  if (!db.isValid() || db.driver() == nullptr) return nullptr;
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

// What SQLite's read-only refusals mean for the user; none for other failures.
std::optional<Message> ReadOnlyRefusal(const QSqlDatabase& db, const QString& path) {
  sqlite3* handle = SqliteHandle(db);
  if (handle == nullptr) return std::nullopt;
  switch (sqlite3_extended_errcode(handle)) {
    case SQLITE_READONLY_ROLLBACK:
      return AboutDatabase(MessageId::HotJournal, path, path + QStringLiteral("-journal"));
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
      return AboutDatabase(MessageId::WalNeedsWriter, path, path + QStringLiteral("-wal"));
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace {

// The road table each open connection reads: "1" unless the command line names another.
std::map<QString, std::string>& ChosenTables() {
  static std::map<QString, std::string> tables;
  return tables;
}

std::string TableOf(const QString& connection) {
  const auto it = ChosenTables().find(connection);
  return it == ChosenTables().end() ? std::string(kRoadTableName) : it->second;
}

}  // namespace

std::optional<Message> OpenRoadDatabase(const QString& path, const QString& connection,
                                        const QString& table) {
  if (IsPostgresUri(path.toStdString())) return OpenPgRoadDatabase(path, connection, table);
  const std::string road_table =
      table.isEmpty() ? std::string(kRoadTableName) : table.toStdString();
  const QFileInfo info(path);
  // A key=value connection string is no file's name, and its password is never shown.
  if (!info.exists() && LooksLikeConnectionString(path.toStdString()))
    return AboutDatabase(MessageId::ConnectionString,
                         QString::fromStdString(WithoutPassword(path.toStdString())));
  if (!info.exists()) return AboutDatabase(MessageId::FileMissing, path);
  if (!info.isFile()) return AboutDatabase(MessageId::NotAFile, path);
  if (LooksLikeAccess(path)) return AboutDatabase(MessageId::AccessDatabase, path);

  std::optional<Message> error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(ReadOnlyUri(path));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open()) {
      error = AboutDatabase(MessageId::CannotOpen, path, SqlErrorText(db.lastError()));
    } else {
      QSqlQuery q(db);
      // A file that is not a database fails already in prepare, with the driver's reason.
      bool ran = q.prepare(QStringLiteral(
          "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"));
      if (ran) {
        q.addBindValue(QString::fromStdString(road_table));
        ran = q.exec();
      }
      if (!ran) {
        error = ReadOnlyRefusal(db, path);
        if (!error) error = AboutDatabase(MessageId::CannotRead, path, SqlErrorText(q.lastError()));
      } else if (!q.next()) {
        error = AboutDatabase(MessageId::NoRoadTable, path, QString::fromStdString(road_table));
      }
    }
  }
  if (error)
    CloseRoadDatabase(connection);
  else
    ChosenTables()[connection] = road_table;
  return error;
}

void CloseRoadDatabase(const QString& connection) {
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  ChosenTables().erase(connection);
  ForgetPgRead(connection);
}

namespace {

Message MissingColumn(const std::string& table, RoadColumn c) {
  return {MessageId::TableMissingColumn, {table, kRoadColumns[c].name}, {}};
}

bool SameColumnName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

// Whether `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF. Such text reads the same whichever way it is converted.
bool IsUtf8(const unsigned char* s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// An integer from a one-value query, or nothing.
std::optional<sqlite3_int64> QueryInteger(sqlite3* handle, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::optional<sqlite3_int64> value;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

// How many records the table can hold, for making room: its greatest rowid, found in the
// index at once, where that is no more than the file could hold; otherwise a count, which
// reads every page of the table.
std::size_t RecordsAtMost(sqlite3* handle, const std::string& road_table) {
  const std::string table = QuotedIdentifier(road_table);
  const auto pages = QueryInteger(handle, "PRAGMA page_count");
  const auto page_size = QueryInteger(handle, "PRAGMA page_size");
  const auto greatest = QueryInteger(handle, "SELECT max(rowid) FROM " + table);
  // A record takes a few bytes of a page at least.
  if (pages && page_size && greatest && *greatest >= 0 && *greatest <= *pages * *page_size / 4)
    return static_cast<std::size_t>(*greatest);
  const auto count = QueryInteger(handle, "SELECT count(*) FROM " + table);
  return count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
}

// Reads the table through SQLite itself: each value goes straight into its typed column.
// Values are taken as Qt SQL's SQLite driver takes them, so both ways read the same table.
ReadResult ReadWithSqlite(sqlite3* handle, const std::string& road_table,
                          std::chrono::milliseconds time_limit) {
  const std::string kTableQuery = "SELECT * FROM " + QuotedIdentifier(road_table);
  ReadResult out;
  const SqliteDeadline deadline(handle, time_limit);
  const auto failure = [&](const char* what) {
    return std::string(sqlite3_errmsg(handle)) + " " + what;
  };
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, kTableQuery.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    out.error = Message{
        MessageId::TableCannotRead, {road_table, failure("Unable to execute statement")}, {}};
    sqlite3_finalize(stmt);
    return out;
  }
  int col[kRoadColumnCount];
  const int count = sqlite3_column_count(stmt);
  for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
    col[c] = -1;
    for (int i = 0; i < count && col[c] < 0; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      if (name != nullptr && SameColumnName(name, kRoadColumns[c].name)) col[c] = i;
    }
    if (col[c] < 0) {
      out.error = MissingColumn(road_table, static_cast<RoadColumn>(c));
      sqlite3_finalize(stmt);
      return out;
    }
  }
  // Room for every record at once, so that no column is copied as it grows.
  out.table.reserve(RecordsAtMost(handle, road_table));
  RoadTable& table = out.table;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
      const auto column = static_cast<RoadColumn>(c);
      const int i = col[c];
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          table.AddInt(column, sqlite3_column_int64(stmt, i));
          break;
        case SQLITE_FLOAT:
          table.AddReal(column, sqlite3_column_double(stmt, i));
          break;
        case SQLITE_NULL:
          table.AddCell(column, Cell::Null());
          break;
        case SQLITE_BLOB: {
          const void* bytes = sqlite3_column_blob(stmt, i);
          const int n = sqlite3_column_bytes(stmt, i);
          AddBytes(table, column, QByteArray(static_cast<const char*>(bytes), n));
          break;
        }
        default: {
          const auto* text = sqlite3_column_text(stmt, i);
          const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
          if (text == nullptr || IsUtf8(text, n)) {
            table.AddText(column,
                          std::string_view(reinterpret_cast<const char*>(text), text ? n : 0));
          } else {
            // Bytes that are not UTF-8 become what UTF-16 makes of them, as Qt reads them.
            const void* wide = sqlite3_column_text16(stmt, i);
            const int units = sqlite3_column_bytes16(stmt, i) / 2;
            table.AddText(column, QString(static_cast<const QChar*>(wide), units).toStdString());
          }
        }
      }
    }
  }
  if (deadline.expired()) {
    // A table that never ends: what was read of it is no table at all.
    out.table = {};
    out.error = Message{MessageId::TableReadTimeout, {road_table, deadline.LimitText()}, {}};
  } else if (rc != SQLITE_DONE) {
    // The records read before the failure still load; a record cut short is dropped.
    out.error =
        Message{MessageId::TableReadError, {road_table, failure("Unable to fetch row")}, {}};
  }
  sqlite3_finalize(stmt);
  return out;
}

// Reads the nine columns through Qt SQL, by position, with a forward-only query: the way
// for drivers other than SQLite's.
ReadResult ReadWithQtSql(const QSqlDatabase& db, const std::string& road_table) {
  ReadResult out;
  const QSqlRecord columns = db.record(QString::fromStdString(road_table));
  QStringList names;
  for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
    const int i = columns.indexOf(QLatin1String(kRoadColumns[c].name));
    if (!columns.isEmpty() && i < 0) {
      out.error = MissingColumn(road_table, static_cast<RoadColumn>(c));
      return out;
    }
    names.append(
        db.driver()->escapeIdentifier(QLatin1String(kRoadColumns[c].name), QSqlDriver::FieldName));
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2")
                  .arg(names.join(QStringLiteral(", ")),
                       QString::fromStdString(QuotedIdentifier(road_table))))) {
    out.error = Message{
        MessageId::TableCannotRead, {road_table, SqlErrorText(q.lastError()).toStdString()}, {}};
    return out;
  }
  while (q.next())
    for (std::size_t c = 0; c < kRoadColumnCount; ++c)
      AddValue(out.table, static_cast<RoadColumn>(c), q.value(static_cast<int>(c)));
  if (q.lastError().isValid())
    out.error = Message{
        MessageId::TableReadError, {road_table, SqlErrorText(q.lastError()).toStdString()}, {}};
  return out;
}

}  // namespace

std::function<ReadResult()> AnyThreadTableReader(const QString& connection) {
  sqlite3* handle = SqliteHandle(QSqlDatabase::database(connection, false));
  if (handle == nullptr || sqlite3_threadsafe() == 0) return {};
  return [handle, table = TableOf(connection)] {
    return ReadWithSqlite(handle, table, kDefaultReadLimit);
  };
}

QString RoadDatabaseFile(const QString& connection) {
  const QSqlDatabase db = QSqlDatabase::database(connection, false);
  if (SqliteHandle(db) == nullptr) return {};
  // The URI ReadOnlyUri made: "file:" and the percent-encoded path, then the parameters.
  QString uri = db.databaseName();
  if (!uri.startsWith(QLatin1String("file:"))) return uri;
  uri = uri.mid(5);
  uri.truncate(uri.indexOf(QLatin1Char('?')) < 0 ? uri.size() : uri.indexOf(QLatin1Char('?')));
  return QFile::decodeName(QByteArray::fromPercentEncoding(uri.toLatin1()));
}

ReadResult ReadRoadTable(const QString& connection, std::chrono::milliseconds time_limit) {
  if (IsPgConnection(connection)) {
    if (auto read = TakePgRoadTable(connection)) return std::move(*read);
    return ReadResult{{}, Message{MessageId::TableReadTwice, {}, {}}};
  }
  const QSqlDatabase db = QSqlDatabase::database(connection, false);
  if (sqlite3* handle = SqliteHandle(db))
    return ReadWithSqlite(handle, TableOf(connection), time_limit);
  return ReadWithQtSql(db, TableOf(connection));
}

std::optional<RoadUnits> ReadUnits(const QString& connection) {
  if (IsPgConnection(connection)) return PgUnits(connection);
  QSqlQuery q(QSqlDatabase::database(connection, false));
  if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                             "'%1'")
                  .arg(QLatin1String(kUnitsTableName))) ||
      !q.next())
    return std::nullopt;
  if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3 LIMIT 1")
                  .arg(QLatin1String(kUnitsColumns[0].name), QLatin1String(kUnitsColumns[1].name),
                       QLatin1String(kUnitsTableName))) ||
      !q.next() || q.value(0).isNull())
    return std::nullopt;
  return RoadUnits{q.value(0).toString().toStdString(), q.value(1).toString().toStdString()};
}
