#include "network/road_source.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "network/module_loader.h"
#include "network/pg_location.h"
#include "network/pg_module.h"
#include "network/sqlite_deadline.h"
#include "network/utf8.h"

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

// The first `n` bytes of the file at `path` (fewer when it is shorter); empty when it is not a
// regular file. Opened without blocking and read only once seen to be a regular file, so that
// a FIFO put at the name is never waited on.
QByteArray FileHead(const QString& path, int n) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  QByteArray head(n, '\0');
  struct stat st {};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, head.data(), n, 0);
  ::close(fd);
  head.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
  return head;
}

// Access databases (Jet 3/4 and ACE) carry this text at byte 4.
bool LooksLikeAccess(const QString& path) {
  const QByteArray head = FileHead(path, 20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

// The message `id` about the database `path`, with `more` after it.
Message AboutDatabase(MessageId id, const QString& path, const QString& more = {}) {
  Message m{id, {path.toStdString()}, {}};
  if (!more.isNull()) m.args.push_back(more.toStdString());
  return m;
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

void AddBytesCell(RoadTable& table, RoadColumn column, const char* bytes, std::size_t size) {
  if (column != kRoadnameColumn) {
    Cell c;
    c.kind = Cell::Kind::Blob;
    c.text.assign(bytes, size);
    return table.AddCell(column, std::move(c));
  }
  if (auto text = DecodeBig5(QByteArray(bytes, static_cast<qsizetype>(size))))
    return table.AddText(column, *text);
  Cell c;
  c.kind = Cell::Kind::BadText;
  c.text = "不是有效的 Big5 文字";
  table.AddCell(column, std::move(c));
}

namespace {

// Whether the file is an SQLite database in WAL mode (its header's read and write versions are
// 2) with no write-ahead log beside it: nothing is waiting in a log, and no connection has the
// file open, since an open WAL connection keeps its log.
bool WalWithoutLog(const QString& path) {
  const QByteArray head = FileHead(path, 20);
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

// The message `id` about the PostgreSQL database shown as `shown`, with `why` after it.
Message AboutPg(MessageId id, const QString& shown, const std::string& why) {
  return {id, {shown.toStdString(), why}, {}};
}

}  // namespace

namespace {

Message MissingColumn(const std::string& table, RoadColumn c) {
  return {MessageId::TableMissingColumn, {table, kRoadColumns[c].name}, {}};
}

// Whether `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF. Such text reads the same whichever way it is converted.
bool IsUtf8(const unsigned char* s, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(s), n);
  for (std::size_t i = 0; i < n;) {
    const Utf8Sequence sequence = Utf8SequenceAt(text, i);
    if (!sequence.whole()) return false;
    i += sequence.length;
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

// Reads the table through SQLite itself: each value goes straight into its typed column,
// taken as Qt SQL's SQLite driver takes them. The `x`/`y` columns, where the table has both,
// go into `ends` in the same pass; `ends` is left empty otherwise.
ReadResult ReadWithSqlite(sqlite3* handle, const std::string& road_table,
                          std::chrono::milliseconds time_limit,
                          std::optional<EndPointColumns>& ends) {
  ends.reset();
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
  int x = -1, y = -1;
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    if (name != nullptr && x < 0 && SameColumnName(name, "x")) x = i;
    if (name != nullptr && y < 0 && SameColumnName(name, "y")) y = i;
  }
  // Room for every record at once, so that no column is copied as it grows.
  const std::size_t room = RecordsAtMost(handle, road_table);
  out.table.reserve(room);
  if (x >= 0 && y >= 0) {
    ends.emplace();
    ends->x.reserve(room);
    ends->y.reserve(room);
  }
  const auto coordinate = [&](int i) {
    const int type = sqlite3_column_type(stmt, i);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(stmt, i)
                                                          : std::nan("");
  };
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
          AddBytesCell(table, column, static_cast<const char*>(bytes), static_cast<std::size_t>(n));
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
    if (ends) {
      ends->x.push_back(coordinate(x));
      ends->y.push_back(coordinate(y));
    }
  }
  if (deadline.expired()) {
    ends.reset();
    // A table that never ends: what was read of it is no table at all.
    out.table = {};
    out.error = Message{MessageId::TableReadTimeout, {road_table, deadline.LimitText()}, {}};
  } else if (rc != SQLITE_DONE) {
    // The records read before the failure still load; a record cut short is dropped.
    out.error =
        Message{MessageId::TableReadError, {road_table, failure("Unable to fetch row")}, {}};
  }
  if (ends) AddNamedLinks(*ends, out.table);
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace

QSqlDatabase RoadSource::Sql() const {
  return connection_.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(connection_, false);
}

QString RoadSource::Shown() const {
  return QString::fromStdString(WithoutPassword(database_.toStdString()));
}

std::string RoadSource::Identity() const {
  if (postgres_) return "postgresql\n" + Shown().toStdString() + "\n" + table_ + "\n" + pg_oid_;
  const QFileInfo info(file_);
  std::string identity = "sqlite\n" + QFile::encodeName(info.absoluteFilePath()).toStdString() +
                         "\n" + std::to_string(info.size()) + "\n" +
                         std::to_string(info.lastModified().toMSecsSinceEpoch()) + "\n" + table_;
  if (sqlite3* handle = SqliteHandle())
    if (const auto cookie = QueryInteger(handle, "PRAGMA schema_version"))
      identity += "\n" + std::to_string(*cookie);
  return identity;
}

bool RoadSource::ReadsOnlyTables(const std::vector<std::string>& more) const {
  sqlite3* handle = SqliteHandle();
  if (postgres_ || handle == nullptr) return false;
  std::vector<std::string> names{table_, kUnitsTableName};
  names.insert(names.end(), more.begin(), more.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names are matched as SQLite matches them, without regard to ASCII case; a temporary
    // object of the name would come first, but this connection makes none.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle,
                           "SELECT type, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE "
                           "AND type IN ('table', 'view')",
                           -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return false;
    }
    sqlite3_bind_text(stmt, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
    bool ordinary = true;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      ordinary = type != nullptr && std::strcmp(type, "table") == 0 &&
                 !(sql != nullptr && sqlite3_strnicmp(sql, "CREATE VIRTUAL", 14) == 0);
    } else {
      // Only the road table itself must be there.
      ordinary = rc == SQLITE_DONE && i > 0;
    }
    sqlite3_finalize(stmt);
    if (!ordinary) return false;
  }
  return true;
}

ReadResult RoadSource::ReadTable(std::chrono::milliseconds time_limit) {
  if (postgres_) {
    if (pg_table_) return std::exchange(pg_table_, std::nullopt).value();
    return ReadResult{{}, Message{MessageId::TableReadTwice, {}, {}}};
  }
  return ReadWithSqlite(SqliteHandle(), table_, time_limit, ends_);
}

std::function<ReadResult()> RoadSource::AnyThreadReader(std::chrono::milliseconds time_limit) {
  if (postgres_) return [this, time_limit] { return ReadTable(time_limit); };
  if (sqlite3_threadsafe() == 0) {
    // An SQLite built without locking is read here, on the thread that owns the connection.
    auto read = std::make_shared<ReadResult>(ReadTable(time_limit));
    return [read] { return std::move(*read); };
  }
  sqlite3* handle = SqliteHandle();
  return [this, handle, time_limit] { return ReadWithSqlite(handle, table_, time_limit, ends_); };
}

namespace {

// The units from `roadroute_units`: none when it is missing or names no length unit.
std::optional<RoadUnits> ReadSqliteUnits(sqlite3* handle) {
  if (handle == nullptr) return std::nullopt;
  const std::string sql = std::string("SELECT ") + kUnitsColumns[0].name + ", " +
                          kUnitsColumns[1].name + " FROM " + kUnitsTableName + " LIMIT 1";
  sqlite3_stmt* stmt = nullptr;
  std::optional<RoadUnits> units;
  // A database without the table fails in prepare.
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    const auto text = [&](int i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
               : std::string();
    };
    units = RoadUnits{text(0), text(1)};
  }
  sqlite3_finalize(stmt);
  return units;
}

}  // namespace

std::unique_ptr<RoadSource> RoadSource::Open(const QString& database, const QString& table,
                                             Message& error, bool with_map,
                                             std::chrono::milliseconds time_limit) {
  std::unique_ptr<RoadSource> source(new RoadSource);
  source->database_ = database;
  if (IsPostgresUri(database.toStdString())) {
    source->postgres_ = true;
    const QString shown = QString::fromStdString(WithoutPassword(database.toStdString()));
    std::string why;
    const auto open = reinterpret_cast<PgOpenFunction>(ModuleSymbol(kPgModule, kPgOpenSymbol, why));
    if (open == nullptr) {
      error = AboutPg(MessageId::PgNoModule, shown, why);
      return nullptr;
    }
    PgTableRead read;
    std::optional<Message> failure;
    open(database.toStdString(), table.toStdString(), with_map, time_limit, read, failure);
    if (failure) {
      error = std::move(*failure);
      return nullptr;
    }
    source->table_ = read.table_name;
    source->pg_oid_ = read.table_oid;
    source->pg_table_ = std::move(read.table);
    source->units_ = std::move(read.units);
    source->ends_ = std::move(read.ends);
    if (source->ends_ && source->pg_table_) AddNamedLinks(*source->ends_, source->pg_table_->table);
    source->layer_ = std::move(read.layer);
    return source;
  }

  const QString& path = database;
  source->table_ = table.isEmpty() ? std::string(kRoadTableName) : table.toStdString();
  const QFileInfo info(path);
  // A key=value connection string is no file's name, and its password is never shown.
  if (!info.exists() && LooksLikeConnectionString(path.toStdString())) {
    error = AboutDatabase(MessageId::ConnectionString,
                          QString::fromStdString(WithoutPassword(path.toStdString())));
    return nullptr;
  }
  if (!info.exists()) {
    error = AboutDatabase(MessageId::FileMissing, path);
    return nullptr;
  }
  if (!info.isFile()) {
    error = AboutDatabase(MessageId::NotAFile, path);
    return nullptr;
  }
  if (LooksLikeAccess(path)) {
    error = AboutDatabase(MessageId::AccessDatabase, path);
    return nullptr;
  }
  source->file_ = path;
  // Unique while the source lives: the Qt SQL connection is the source's own.
  source->connection_ =
      QStringLiteral("roadroute-source-%1").arg(reinterpret_cast<quintptr>(source.get()), 0, 16);
  std::optional<Message> failed;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), source->connection_);
    db.setDatabaseName(ReadOnlyUri(path));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open()) {
      failed = AboutDatabase(MessageId::CannotOpen, path, SqlErrorText(db.lastError()));
    } else {
      QSqlQuery q(db);
      // A file that is not a database fails already in prepare, with the driver's reason.
      bool ran = q.prepare(QStringLiteral(
          "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"));
      if (ran) {
        q.addBindValue(QString::fromStdString(source->table_));
        ran = q.exec();
      }
      if (!ran) {
        failed = ReadOnlyRefusal(db, path);
        if (!failed)
          failed = AboutDatabase(MessageId::CannotRead, path, SqlErrorText(q.lastError()));
      } else if (!q.next()) {
        failed =
            AboutDatabase(MessageId::NoRoadTable, path, QString::fromStdString(source->table_));
      }
    }
  }
  if (failed) {
    error = std::move(*failed);
    return nullptr;  // the destructor closes the connection
  }
  source->handle_ = ::SqliteHandle(source->Sql());
  source->units_ = ReadSqliteUnits(source->handle_);
  return source;
}

RoadSource::~RoadSource() {
  if (connection_.isEmpty()) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}
