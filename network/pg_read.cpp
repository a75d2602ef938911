// The PostgreSQL reader's module: the road table read over Qt's PostgreSQL driver's own
// connection, with libpq.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/pg_connection.h"
#include "network/pg_module.h"
#include "network/road_database.h"
#include "network/road_schema.h"

namespace {

// PostgreSQL's type numbers (pg_type.oid) that the binary copy reads as they are; every other
// type is read as its text, which the loader converts as it converts a text cell.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
};

using Result = PgResult;

Result Exec(PGconn* conn, const char* sql, const std::vector<std::string>& params = {}) {
  return PgExec(conn, sql, params);
}

bool Ok(const Result& r) { return PgOk(r); }

// Reads big-endian values from one message of a binary copy.
class Bytes {
 public:
  Bytes(const char* data, std::size_t size) : data_(data), size_(size) {}
  template <typename T>
  bool Take(T& v) {
    if (size_ - at_ < sizeof v) return false;
    unsigned char b[sizeof v];
    std::memcpy(b, data_ + at_, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
      for (std::size_t i = 0; i < sizeof v / 2; ++i) std::swap(b[i], b[sizeof v - 1 - i]);
    std::memcpy(&v, b, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool Span(std::size_t n, const char*& p) {
    if (size_ - at_ < n) return false;
    p = data_ + at_;
    at_ += n;
    return true;
  }
  bool done() const { return at_ == size_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Adds one value of a binary copy to the table; false when the value is malformed.
bool AddValue(RoadTable& table, RoadColumn column, Oid type, const char* p, int32_t n) {
  if (n < 0) {
    table.AddCell(column, Cell::Null());
    return true;
  }
  Bytes b(p, static_cast<std::size_t>(n));
  switch (type) {
    case kInt2: {
      int16_t v;
      if (!b.Take(v)) return false;
      table.AddInt(column, v);
      return true;
    }
    case kInt4: {
      int32_t v;
      if (!b.Take(v)) return false;
      table.AddInt(column, v);
      return true;
    }
    case kInt8: {
      int64_t v;
      if (!b.Take(v)) return false;
      table.AddInt(column, v);
      return true;
    }
    case kFloat4: {
      uint32_t bits;
      if (!b.Take(bits)) return false;
      table.AddReal(column, static_cast<double>(std::bit_cast<float>(bits)));
      return true;
    }
    case kFloat8: {
      uint64_t bits;
      if (!b.Take(bits)) return false;
      table.AddReal(column, std::bit_cast<double>(bits));
      return true;
    }
    case kBytea: {
      const QByteArray bytes(p, n);
      if (column != kRoadnameColumn) {
        Cell c;
        c.kind = Cell::Kind::Blob;
        c.text = bytes.toStdString();
        table.AddCell(column, std::move(c));
      } else if (auto text = DecodeBig5(bytes)) {
        table.AddText(column, *text);
      } else {
        Cell c;
        c.kind = Cell::Kind::BadText;
        c.text = "不是有效的 Big5 文字";
        table.AddCell(column, std::move(c));
      }
      return true;
    }
    default:  // text in the client encoding, UTF-8
      table.AddText(column, std::string_view(p, static_cast<std::size_t>(n)));
      return true;
  }
}

// The select list's entry for a column of type `type`.
std::string Selected(PGconn* conn, const std::string& name, Oid type) {
  std::unique_ptr<char, decltype(&PQfreemem)> quoted(
      PQescapeIdentifier(conn, name.c_str(), name.size()), &PQfreemem);
  const std::string column = quoted ? quoted.get() : QuotedIdentifier(name);
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kBytea:
      return column;
    case kBool:
      return column + "::int4";  // as SQLite holds a truth value: 1 or 0
    case kText:
    case kName:
    case kBpchar:
    case kVarchar:
      return column;
    default:
      return column + "::text";
  }
}

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

class PgReader {
 public:
  PgReader(PGconn* conn, const PgLocation& location)
      : conn_(conn), where_(location.shown), table_(location.table) {}

  // Reads the table and the units into `read`; returns why it failed.
  std::optional<Message> Read(PgTableRead& read) {
    // A scan from the table's first row, never joined to another session's scan part way
    // through: the map's end points are read again later in the same order.
    if (!Ok(Exec(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) ||
        !Ok(Exec(conn_, "SET LOCAL synchronize_seqscans = off")))
      return Message{MessageId::PgCannotBegin, {where_, ServerError()}, {}};
    auto error = ReadTable(read);
    if (!error) read.units = ReadUnits();
    if (!error && !Ok(Exec(conn_, "COMMIT")))
      error = Message{MessageId::PgCannotEnd, {where_, ServerError()}, {}};
    if (error && PQstatus(conn_) == CONNECTION_OK) Exec(conn_, "ROLLBACK");
    return error;
  }

 private:
  std::string ServerError() const { return OneLine(PQerrorMessage(conn_)); }
  // The message `id` about the road table, with the server's reason.
  Message Failed(MessageId id) const { return {id, {where_, table_, ServerError()}, {}}; }
  // The same with `what` in the reason's place.
  Message About(MessageId id, std::string what = {}) const {
    Message m{id, {where_, table_}, {}};
    if (!what.empty()) m.args.push_back(std::move(what));
    return m;
  }

  std::optional<Message> ReadTable(PgTableRead& read) {
    const Result relation = Exec(conn_, "SELECT to_regclass(quote_ident($1))::oid", {table_});
    if (!Ok(relation)) return Failed(MessageId::PgCannotQueryTable);
    if (PQntuples(relation.get()) != 1 || PQgetisnull(relation.get(), 0, 0))
      return About(MessageId::PgNoTable);
    const std::string oid = PQgetvalue(relation.get(), 0, 0);
    const Result attributes = Exec(conn_,
                                   "SELECT attname, atttypid FROM pg_attribute WHERE attrelid = "
                                   "$1::oid AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                                   {oid});
    if (!Ok(attributes)) return Failed(MessageId::PgCannotQueryColumns);
    std::string select;
    Oid types[kRoadColumnCount];
    for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
      int found = -1;
      for (int i = 0; i < PQntuples(attributes.get()) && found < 0; ++i)
        if (SameName(PQgetvalue(attributes.get(), i, 0), kRoadColumns[c].name)) found = i;
      if (found < 0) return About(MessageId::PgMissingColumn, kRoadColumns[c].name);
      types[c] = static_cast<Oid>(std::stoul(PQgetvalue(attributes.get(), found, 1)));
      select += (c ? ", " : "") + Selected(conn_, PQgetvalue(attributes.get(), found, 0), types[c]);
      // A column read as text is text in the copy.
      const std::string& last = select;
      if (last.size() > 6 && last.compare(last.size() - 6, 6, "::text") == 0) types[c] = kText;
      if (last.size() > 6 && last.compare(last.size() - 6, 6, "::int4") == 0) types[c] = kInt4;
    }
    const std::string copy = "COPY (SELECT " + select + " FROM " + QuotedIdentifier(table_) +
                             ") TO STDOUT (FORMAT binary)";
    {
      const Result started(PQexec(conn_, copy.c_str()), &PQclear);
      if (PQresultStatus(started.get()) != PGRES_COPY_OUT)
        return Failed(MessageId::PgCannotReadTable);
    }
    ReadResult out;
    bool header = true, trailer = false;
    std::optional<std::string> malformed;
    for (;;) {
      char* buffer = nullptr;
      const int n = PQgetCopyData(conn_, &buffer, 0);
      if (n == -1) break;
      if (n == -2) return Failed(MessageId::PgReadBroken);
      std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
      if (!malformed)
        malformed = Rows(buffer, static_cast<std::size_t>(n), header, trailer, types, out.table);
      if (malformed && malformed->empty()) malformed.reset();
    }
    const Result finished(PQgetResult(conn_), &PQclear);
    if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK) return Failed(MessageId::PgReadBroken);
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (malformed) return About(MessageId::PgMalformed, *malformed);
    if (out.table.empty()) return About(MessageId::PgNoRecords);
    read.table = std::move(out);
    return std::nullopt;
  }

  // Parses one message of the binary copy; returns an empty text, or what was wrong.
  static std::optional<std::string> Rows(const char* data, std::size_t size, bool& header,
                                         bool& trailer, const Oid* types, RoadTable& table) {
    Bytes b(data, size);
    if (header) {
      static const char kSignature[] = "PGCOPY\n\377\r\n";
      const char* sig;
      int32_t flags, extension;
      if (!b.Span(11, sig) || std::memcmp(sig, kSignature, 11) != 0 || !b.Take(flags) ||
          !b.Take(extension) || extension < 0 || !b.Span(static_cast<std::size_t>(extension), sig))
        return std::string("copy header");
      header = false;
    }
    while (!b.done()) {
      int16_t fields;
      if (trailer || !b.Take(fields)) return std::string("row");
      if (fields == -1) {
        trailer = true;
        continue;
      }
      if (fields != static_cast<int16_t>(kRoadColumnCount)) return std::string("field count");
      for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
        int32_t n;
        const char* p = nullptr;
        if (!b.Take(n) || (n > 0 && !b.Span(static_cast<std::size_t>(n), p)))
          return std::string("field");
        if (!AddValue(table, static_cast<RoadColumn>(c), types[c], p, n))
          return std::string("value");
      }
    }
    return std::string();
  }

  // The units of this table: from `roadroute_units`, the row for this table where the
  // units table names its road table (a database may hold many), else its first row.
  std::optional<RoadUnits> ReadUnits() {
    const Result units = Exec(conn_, "SELECT to_regclass('roadroute_units')::oid");
    if (!Ok(units) || PQntuples(units.get()) != 1 || PQgetisnull(units.get(), 0, 0))
      return std::nullopt;
    const Result keyed = Exec(conn_,
                              "SELECT 1 FROM pg_attribute WHERE attrelid = $1::oid AND attname "
                              "= 'road_table' AND NOT attisdropped",
                              {PQgetvalue(units.get(), 0, 0)});
    const bool by_table = Ok(keyed) && PQntuples(keyed.get()) == 1;
    const Result row =
        by_table ? Exec(conn_,
                        "SELECT length_unit::text, time_unit::text FROM roadroute_units WHERE "
                        "road_table = $1 LIMIT 1",
                        {table_})
                 : Exec(conn_,
                        "SELECT length_unit::text, time_unit::text FROM roadroute_units "
                        "LIMIT 1");
    if (!Ok(row) || PQntuples(row.get()) != 1 || PQgetisnull(row.get(), 0, 0)) return std::nullopt;
    return RoadUnits{PQgetvalue(row.get(), 0, 0),
                     PQgetisnull(row.get(), 0, 1) ? std::string() : PQgetvalue(row.get(), 0, 1)};
  }

  PGconn* conn_;
  std::string where_;
  std::string table_;
};

// libpq's value quoted for a connection string.
QString ConnectValue(const std::string& value) {
  QString v = QString::fromStdString(value);
  v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  v.replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

extern "C" void RoadroutePgOpen(const QString& uri, const QString& connection, const QString& table,
                                PgTableRead& read, std::optional<Message>& failure) {
  failure.reset();
  std::string error;
  std::optional<PgLocation> location = ParsePgLocation(uri.toStdString(), error);
  if (!location || !location->UseTable(table.toStdString(), error)) {
    failure = VerbatimMessage(error);
    return;
  }
  location->LimitStatements();
  const QString shown = QString::fromStdString(location->shown);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    if (!db.isValid()) {
      failure = Message{MessageId::PgNoDriver, {shown.toStdString()}, {}};
    } else {
      // The fields Qt quotes itself, and every other keyword quoted here.
      QStringList options;
      for (const auto& [key, value] : location->parameters) {
        if (key == "host") {
          db.setHostName(QString::fromStdString(value));
        } else if (key == "dbname") {
          db.setDatabaseName(QString::fromStdString(value));
        } else if (key == "user") {
          db.setUserName(QString::fromStdString(value));
        } else if (key == "password") {
          db.setPassword(QString::fromStdString(value));
        } else if (key == "port" && QString::fromStdString(value).toInt() > 0) {
          db.setPort(QString::fromStdString(value).toInt());
        } else if (value.find(';') == std::string::npos) {
          options.append(QString::fromStdString(key) + QLatin1Char('=') + ConnectValue(value));
        }
      }
      db.setConnectOptions(options.join(QLatin1Char(' ')));
      if (!db.open()) {
        failure = Message{
            MessageId::PgCannotConnect,
            {shown.toStdString(), OneLine(db.lastError().databaseText().toUtf8().constData())},
            {}};
      } else {
        const QVariant handle = db.driver()->handle();
        // Qt names the handle's type by libpq's struct, pg_conn.
        PGconn* conn = handle.isValid() && (std::strcmp(handle.typeName(), "PGconn*") == 0 ||
                                            std::strcmp(handle.typeName(), "pg_conn*") == 0)
                           ? *static_cast<PGconn* const*>(handle.constData())
                           : nullptr;
        if (conn == nullptr) {
          failure = Message{MessageId::PgCannotOpen, {shown.toStdString()}, {}};
        } else if (auto why = PgReader(conn, *location).Read(read)) {
          failure = std::move(*why);
        } else {
          read.table_name = location->table;
        }
      }
    }
  }
  if (failure) {
    {
      QSqlDatabase db = QSqlDatabase::database(connection, false);
      if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(connection);
  }
}
