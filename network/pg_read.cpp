// The PostgreSQL reader's module: the road table, its units and its map read with libpq in
// one read-only snapshot.

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/numbers.h"
#include "codec/wkb.h"
#include "network/pg_connection.h"
#include "network/pg_module.h"
#include "network/read_limit.h"
#include "network/road_schema.h"
#include "network/road_source.h"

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

Result Exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {},
            bool binary = false) {
  return PgExec(conn, sql, params, binary);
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
    case kBytea:
      AddBytesCell(table, column, p, static_cast<std::size_t>(n));
      return true;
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

// A coordinate of the `x`/`y` columns, read as text: NaN where it is no number.
double Coordinate(const char* p, int32_t n) {
  if (n < 0) return std::nan("");
  return ParseNumber(std::string_view(p, static_cast<std::size_t>(n))).value_or(std::nan(""));
}

// What a bounded read ended in.
enum class Bounded { Done, TimedOut, TooLarge, Broken };

// The rows of one statement read as they arrive, within the read's deadline and its limit on
// the bytes it keeps: a view without end, or a server that stops answering, ends in an
// error, never in a wait or a memory without bound.
class BoundedRows {
 public:
  BoundedRows(PGconn* conn, std::chrono::steady_clock::time_point deadline, std::size_t& kept,
              std::size_t kept_limit)
      : conn_(conn), deadline_(deadline), kept_(kept), kept_limit_(kept_limit) {}

  // Waits for more input until the deadline; false at the deadline or when the connection
  // fails.
  bool Wait() {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{PQsocket(conn_), POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (ready > 0) return PQconsumeInput(conn_) == 1;
    }
  }

  // Counts `bytes` more kept; false beyond the limit.
  bool Keep(std::size_t bytes) {
    kept_ += bytes;
    return kept_ <= kept_limit_;
  }

  // The statement's next result (none at its end), waiting no longer than the deadline;
  // `timed_out` says whether it was given up for that.
  Result Next(bool& timed_out) {
    timed_out = false;
    while (PQisBusy(conn_) == 1) {
      if (!Wait()) {
        timed_out = PQstatus(conn_) == CONNECTION_OK;
        return Result(nullptr, &PQclear);
      }
    }
    return Result(PQgetResult(conn_), &PQclear);
  }

 private:
  PGconn* conn_;
  std::chrono::steady_clock::time_point deadline_;
  std::size_t& kept_;
  std::size_t kept_limit_;
};

// Whether `r` is a statement the server cancelled for running past statement_timeout.
bool TimedOut(const PGresult* r) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::strcmp(state, "57014") == 0;  // query_canceled
}

class PgReader {
 public:
  PgReader(PGconn* conn, const PgLocation& location, bool with_map,
           std::chrono::milliseconds time_limit)
      : conn_(conn),
        where_(location.shown),
        table_(location.table),
        with_map_(with_map),
        time_limit_(time_limit),
        deadline_(std::chrono::steady_clock::now() + time_limit),
        kept_limit_(KeptRowsLimit()) {}

  // Reads the table, its units and, when asked, its map into `read`, all in one snapshot;
  // returns why it failed.
  std::optional<Message> Read(PgTableRead& read) {
    // Text arrives as UTF-8, whatever the database's own encoding. A table's order is its
    // rows' physical order, the order of a plain scan from its first page, stated here for
    // the one read: a scan never joins another session's part way through nor is split
    // among parallel workers. (ORDER BY ctid says the same but sorts the whole table:
    // at 10^6 records it costs more than half again a psql \copy of it.) The records' own
    // `x`/`y` come in the same scan, so the map never depends on two reads agreeing.
    if (PQsetClientEncoding(conn_, "UTF8") != 0 ||
        !Ok(Exec(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) ||
        !Ok(Exec(conn_, "SET LOCAL synchronize_seqscans = off")) ||
        !Ok(Exec(conn_, "SET LOCAL max_parallel_workers_per_gather = 0")) ||
        !Ok(Exec(conn_, "SET LOCAL statement_timeout = " +
                            std::to_string(std::max<long long>(1, time_limit_.count())))))
      return Message{MessageId::PgCannotBegin, {where_, ServerError()}, {}};
    auto error = ReadTable(read);
    if (!error) read.units = ReadUnits();
    if (!error && with_map_) error = ReadLayer(read);
    if (!error && !Ok(Exec(conn_, "COMMIT")))
      error = Message{MessageId::PgCannotEnd, {where_, ServerError()}, {}};
    if (error && !abandoned_ && PQstatus(conn_) == CONNECTION_OK) Exec(conn_, "ROLLBACK");
    return error;
  }

 private:
  std::string ServerError() const { return OneLine(PQerrorMessage(conn_)); }
  // The message `id` about the road table, with the server's reason.
  Message Failed(MessageId id) const { return {id, {where_, table_, ServerError()}, {}}; }
  // Why a bounded read of the road table ended before its end; none when it did not.
  std::optional<Message> Ended(Bounded how) {
    switch (how) {
      case Bounded::Done:
        return std::nullopt;
      case Bounded::TimedOut:
        return Message{MessageId::PgReadTimeout, {where_, table_, LimitText(time_limit_)}, {}};
      case Bounded::TooLarge:
        return Message{
            MessageId::PgReadTooLarge,
            {where_, table_, std::to_string(kept_limit_ / (1024 * 1024)) + " MiB"},
            {}};
      case Bounded::Broken:
        break;
    }
    return Failed(MessageId::PgReadBroken);
  }
  // Gives a statement up part way: the connection can then only be closed.
  Bounded GiveUp(Bounded how) {
    abandoned_ = true;
    return how;
  }
  // The same with `what` in the reason's place.
  Message About(MessageId id, std::string what = {}) const {
    Message m{id, {where_, table_}, {}};
    if (!what.empty()) m.args.push_back(std::move(what));
    return m;
  }

  std::optional<Message> ReadTable(PgTableRead& read) {
    const Result relation = Exec(conn_,
                                 "SELECT c.oid FROM pg_class c WHERE c.oid = "
                                 "to_regclass(quote_ident($1))",
                                 {table_});
    if (!Ok(relation)) return Failed(MessageId::PgCannotQueryTable);
    if (PQntuples(relation.get()) != 1 || PQgetisnull(relation.get(), 0, 0))
      return About(MessageId::PgNoTable);
    const std::string oid = PQgetvalue(relation.get(), 0, 0);
    read.table_oid = oid;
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
        if (SameColumnName(PQgetvalue(attributes.get(), i, 0), kRoadColumns[c].name)) found = i;
      if (found < 0) return About(MessageId::PgMissingColumn, kRoadColumns[c].name);
      types[c] = static_cast<Oid>(std::stoul(PQgetvalue(attributes.get(), found, 1)));
      select += (c ? ", " : "") + Selected(conn_, PQgetvalue(attributes.get(), found, 0), types[c]);
      // A column read as text is text in the copy.
      const std::string& last = select;
      if (last.size() > 6 && last.compare(last.size() - 6, 6, "::text") == 0) types[c] = kText;
      if (last.size() > 6 && last.compare(last.size() - 6, 6, "::int4") == 0) types[c] = kInt4;
    }
    // The end points the map draws from, read with the records they belong to.
    int xy[2] = {-1, -1};
    if (with_map_)
      for (int i = 0; i < PQntuples(attributes.get()); ++i)
        for (int k = 0; k < 2; ++k)
          if (xy[k] < 0 && SameColumnName(PQgetvalue(attributes.get(), i, 0), k ? "y" : "x"))
            xy[k] = i;
    const bool ends = xy[0] >= 0 && xy[1] >= 0;
    if (ends) {
      for (const int i : xy)
        select += ", " + Selected(conn_, PQgetvalue(attributes.get(), i, 0), 0);
      read.ends.emplace();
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
    BoundedRows rows(conn_, deadline_, kept_, kept_limit_);
    const Bounded how = [&] {
      for (;;) {
        char* buffer = nullptr;
        const int n = PQgetCopyData(conn_, &buffer, 1);
        if (n == 0) {
          if (!rows.Wait()) return GiveUp(Bounded::TimedOut);
          continue;
        }
        if (n == -1) return Bounded::Done;
        if (n == -2) return Bounded::Broken;
        std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
        if (!rows.Keep(static_cast<std::size_t>(n))) return GiveUp(Bounded::TooLarge);
        if (!malformed)
          malformed = Rows(buffer, static_cast<std::size_t>(n), header, trailer, types,
                           out.table, read.ends ? &*read.ends : nullptr);
        if (malformed && malformed->empty()) malformed.reset();
      }
    }();
    if (how != Bounded::Done) return Ended(how);
    bool late = false;
    const Result finished = rows.Next(late);
    if (late) return Ended(GiveUp(Bounded::TimedOut));
    if (TimedOut(finished.get())) return Ended(Bounded::TimedOut);
    if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK) return Failed(MessageId::PgReadBroken);
    for (Result more = rows.Next(late); more; more = rows.Next(late)) {
    }
    if (late) return Ended(GiveUp(Bounded::TimedOut));
    if (malformed) return About(MessageId::PgMalformed, *malformed);
    if (out.table.empty()) return About(MessageId::PgNoRecords);
    read.table = std::move(out);
    return std::nullopt;
  }

  // Parses one message of the binary copy; returns an empty text, or what was wrong.
  static std::optional<std::string> Rows(const char* data, std::size_t size, bool& header,
                                         bool& trailer, const Oid* types, RoadTable& table,
                                         EndPointColumns* ends) {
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
      if (fields != static_cast<int16_t>(kRoadColumnCount + (ends ? 2 : 0)))
        return std::string("field count");
      for (std::size_t c = 0; c < kRoadColumnCount; ++c) {
        int32_t n;
        const char* p = nullptr;
        if (!b.Take(n) || (n > 0 && !b.Span(static_cast<std::size_t>(n), p)))
          return std::string("field");
        if (!AddValue(table, static_cast<RoadColumn>(c), types[c], p, n))
          return std::string("value");
      }
      if (ends != nullptr) {
        for (std::vector<double>* coordinates : {&ends->x, &ends->y}) {
          int32_t n;
          const char* p = nullptr;
          if (!b.Take(n) || (n > 0 && !b.Span(static_cast<std::size_t>(n), p)))
            return std::string("field");
          coordinates->push_back(Coordinate(p, n));
        }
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

  // Whether `relation` has every one of `columns`.
  bool HasColumns(const std::string& relation, const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
      const Result r = Exec(conn_,
                            "SELECT 1 FROM pg_attribute WHERE attrelid = "
                            "to_regclass(quote_ident($1)) AND attname = $2 AND attnum > 0 AND "
                            "NOT attisdropped",
                            {relation, column});
      if (!Ok(r) || PQntuples(r.get()) != 1) return false;
    }
    return true;
  }

  // The lines of the PostGIS layer PgPiecesTable(table), which draws this road table, each
  // with the `number` of its record; none when the database has no such layer. A layer in a
  // known system other than longitude and latitude is refused: read as degrees it would pick
  // wrongly (an unknown one, 0, is read as degrees, where the range checks hold).
  std::optional<Message> ReadLayer(PgTableRead& read) {
    const std::string pieces = PgPiecesTable(table_);
    // A layer whose name PostgreSQL would cut short would be another table: there is none.
    if (!FitsPgName(pieces)) return std::nullopt;
    const Result postgis = Exec(conn_, "SELECT 1 FROM pg_extension WHERE extname = 'postgis'");
    if (!Ok(postgis) || PQntuples(postgis.get()) != 1 || !HasColumns(pieces, {"number", "geom"}))
      return std::nullopt;
    LayerLines& layer = read.layer.emplace();
    const std::string where = "the PostgreSQL database \"" + where_ + "\"";
    // Binary results, a row at a time: the number as a big-endian int8, the line as
    // well-known binary, its SRID as a big-endian int4.
    const std::string sql = "SELECT number::int8, ST_AsBinary(geom), ST_SRID(geom) FROM " +
                            QuotedIdentifier(pieces) + " WHERE geom IS NOT NULL";
    if (PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) != 1) {
      layer.error = "cannot read the layer \"" + pieces + "\" in " + where + ": " +
                    OneLine(PQerrorMessage(conn_));
      return std::nullopt;
    }
    // Without it every row would be kept by libpq until the last.
    if (PQsetSingleRowMode(conn_) != 1) return Ended(GiveUp(Bounded::Broken));
    BoundedRows bounded(conn_, deadline_, kept_, kept_limit_);
    std::optional<std::string> failed;
    for (;;) {
      bool late = false;
      const Result rows = bounded.Next(late);
      if (late) return Ended(GiveUp(Bounded::TimedOut));
      if (!rows) break;
      const ExecStatusType status = PQresultStatus(rows.get());
      if (status == PGRES_TUPLES_OK) continue;  // the end of the rows
      if (status != PGRES_SINGLE_TUPLE) {
        if (TimedOut(rows.get())) return Ended(Bounded::TimedOut);
        if (!failed) failed = OneLine(PQresultErrorMessage(rows.get()));
        continue;
      }
      if (failed) continue;
      // The line, and about what its record keeps beside it.
      if (!bounded.Keep(static_cast<std::size_t>(PQgetlength(rows.get(), 0, 1)) + 64))
        return Ended(GiveUp(Bounded::TooLarge));
      AddLayerRow(layer, pieces, where, rows.get());
      if (layer.error) failed = std::string();
    }
    if (failed && !layer.error) {
      layer = LayerLines();
      layer.error = "cannot read the layer \"" + pieces + "\" in " + where + ": " + *failed;
    }
    return std::nullopt;
  }

  // Adds the row of `rows` to `layer`; refuses the layer (its error set) when the row's
  // line is in a system other than longitude and latitude.
  static void AddLayerRow(LayerLines& layer, const std::string& pieces, const std::string& where,
                          const PGresult* rows) {
    for (int r = 0; r < PQntuples(rows); ++r) {
      if (PQgetisnull(rows, r, 0) || PQgetlength(rows, r, 0) != 8) continue;
      if (PQgetlength(rows, r, 2) == 4) {
        uint32_t srid_bits;
        std::memcpy(&srid_bits, PQgetvalue(rows, r, 2), sizeof srid_bits);
        if constexpr (std::endian::native == std::endian::little)
          srid_bits = __builtin_bswap32(srid_bits);
        const auto srid = static_cast<int32_t>(srid_bits);
        if (srid != 0 && srid != 4326) {
          layer = LayerLines();
          layer.error = "the layer \"" + pieces + "\" in " + where + " is in SRID " +
                        std::to_string(srid) +
                        ", not in longitude and latitude (EPSG:4326); convert it, for example "
                        "with ST_Transform(geom, 4326)";
          return;
        }
      }
      uint64_t bits;
      std::memcpy(&bits, PQgetvalue(rows, r, 0), sizeof bits);
      if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
      const auto* wkb = reinterpret_cast<const unsigned char*>(PQgetvalue(rows, r, 1));
      const auto line = DecodeWkbLine(wkb, static_cast<std::size_t>(PQgetlength(rows, r, 1)));
      if (!line) continue;
      layer.numbers.push_back(static_cast<int64_t>(bits));
      for (const MapPoint& point : *line) {
        layer.xy.push_back(point.x);
        layer.xy.push_back(point.y);
      }
      layer.offsets.push_back(static_cast<uint32_t>(layer.xy.size() / 2));
    }
  }

  PGconn* conn_;
  std::string where_;
  std::string table_;
  bool with_map_;
  std::chrono::milliseconds time_limit_;
  std::chrono::steady_clock::time_point deadline_;
  // The bytes of rows kept so far, and the most the read may keep (KeptRowsLimit).
  std::size_t kept_ = 0;
  std::size_t kept_limit_;
  // Whether a statement was given up part way: the connection can then only be closed.
  bool abandoned_ = false;
};

}  // namespace

extern "C" void RoadroutePgOpen(const std::string& uri, const std::string& table, bool with_map,
                                std::chrono::milliseconds time_limit, PgTableRead& read,
                                std::optional<Message>& failure) {
  failure.reset();
  std::string error;
  std::optional<PgLocation> location = ParsePgLocation(uri, error);
  if (!location || !location->UseTable(table, error)) {
    failure = VerbatimMessage(error);
    return;
  }
  location->LimitStatements();
  // Every parameter goes to libpq as a value of its own: none is pasted into a connection
  // string, so a `;` or a quote in one stays as it was given.
  auto conn = ConnectPg(*location, error);
  if (!conn) {
    failure = Message{MessageId::PgCannotConnect, {location->shown, error}, {}};
    return;
  }
  if (auto why = PgReader(conn->get(), *location, with_map, time_limit).Read(read)) {
    failure = std::move(why);
    read = PgTableRead();
    return;
  }
  read.table_name = location->table;
}
