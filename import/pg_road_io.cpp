#include "import/pg_road_io.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "import/import_error.h"
#include "import/road_db_writer.h"
#include "import/way_tags.h"
#include "network/pg_location.h"
#include "network/road_schema.h"

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One connection to the database a URI names.
class Connection {
 public:
  explicit Connection(const std::string& uri) {
    std::string error;
    std::optional<PgLocation> location = ParsePgLocation(uri, error);
    if (!location) throw ImportError(error);
    location_ = *location;
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : location_.parameters) {
      keys.push_back(key.c_str());
      values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn_ == nullptr) throw ImportError("out of memory connecting to PostgreSQL");
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = OneLine(PQerrorMessage(conn_));
      PQfinish(conn_);
      conn_ = nullptr;
      throw ImportError("cannot connect to the PostgreSQL database \"" + location_.shown +
                        "\": " + why);
    }
    // Quiet notices (a DROP ... IF EXISTS that had nothing to drop).
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  PGconn* get() const { return conn_; }
  const std::string& table() const { return location_.table; }
  const std::string& shown() const { return location_.shown; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ImportError(what + " in the PostgreSQL database \"" + location_.shown +
                      "\": " + OneLine(PQerrorMessage(conn_)));
  }

  Result Run(const std::string& sql, const std::vector<std::string>& params = {},
             const char* what = "cannot write the road table") const {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0),
             &PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) Fail(what);
    return r;
  }

  bool Exists(const std::string& relation) const {
    const Result r = Run("SELECT to_regclass(quote_ident($1)) IS NOT NULL", {relation},
                         "cannot look up a table");
    return std::string(PQgetvalue(r.get(), 0, 0)) == "t";
  }

  bool HasPostgis() const {
    const Result r =
        Run("SELECT 1 FROM pg_extension WHERE extname = 'postgis'", {}, "cannot look up PostGIS");
    return PQntuples(r.get()) == 1;
  }

 private:
  PgLocation location_;
  PGconn* conn_ = nullptr;
};

// SQLite's declared types as PostgreSQL's: REAL is 8 bytes in SQLite, `real` 4 in PostgreSQL.
const char* PgType(const char* type) {
  const std::string t = type;
  if (t == "INTEGER") return "integer";
  if (t == "REAL") return "double precision";
  return "text";
}

// A value as COPY's text format takes it.
void AppendText(std::string& line, const std::string& value) {
  for (const char c : value) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      default:
        line += c;
    }
  }
}

void AppendReal(std::string& line, double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  line += buffer;
}

// The pieces' lines as the layer `<table>_pieces` (number, roadname, geom: a LINESTRING in
// EPSG:4326, the record's piece in its direction of travel, with a GiST index), one row per
// record that has a line; written inside the caller's transaction into a new table renamed
// over the old layer, as the road table is.
void WritePieces(const Connection& db, const RoadRecords& records, bool force) {
  const std::string name = PgPiecesTable(db.table());
  const std::string fresh = QuotedIdentifier("roadroute_new_pieces_" + std::to_string(getpid()));
  db.Run("CREATE TABLE " + fresh +
         " (number integer, roadname text, geom geometry(LineString, 4326))");
  {
    const Result copy(PQexec(db.get(), ("COPY " + fresh + " FROM STDIN").c_str()), &PQclear);
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) db.Fail("cannot write the pieces' lines");
  }
  std::string block;
  const auto send = [&] {
    if (PQputCopyData(db.get(), block.data(), static_cast<int>(block.size())) != 1)
      db.Fail("cannot write the pieces' lines");
    block.clear();
  };
  for (std::size_t r = 0; r + 1 < records.line_offsets.size() && r < records.records.size(); ++r) {
    const std::uint32_t begin = records.line_offsets[r], end = records.line_offsets[r + 1];
    if (end - begin < 2) continue;
    const ImportRecord& record = records.records[r];
    block += std::to_string(record.number);
    block += '\t';
    AppendText(block, record.roadname);
    block += "\tSRID=4326;LINESTRING(";
    for (std::uint32_t i = begin; i < end; ++i) {
      if (i != begin) block += ',';
      AppendReal(block, records.line_points[i].lon);
      block += ' ';
      AppendReal(block, records.line_points[i].lat);
    }
    block += ")\n";
    if (block.size() > (1 << 16)) send();
  }
  if (!block.empty()) send();
  if (PQputCopyEnd(db.get(), nullptr) != 1) db.Fail("cannot write the pieces' lines");
  {
    const Result copied(PQgetResult(db.get()), &PQclear);
    if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK) db.Fail("cannot write the pieces' lines");
    while (PGresult* more = PQgetResult(db.get())) PQclear(more);
  }
  if (db.Exists(name)) {
    if (!force)
      throw ImportError("the table \"" + name + "\" exists in the PostgreSQL database \"" +
                        db.shown() + "\"; use --force to replace it");
    db.Run("DROP TABLE " + QuotedIdentifier(name));
  }
  db.Run("ALTER TABLE " + fresh + " RENAME TO " + QuotedIdentifier(name));
  // Indexed under its final name, PostgreSQL's "<table>_geom_idx".
  db.Run("CREATE INDEX ON " + QuotedIdentifier(name) + " USING gist (geom)");
}

}  // namespace

void CheckPgOutput(const std::string& uri, bool force) {
  const Connection db(uri);
  if (force) return;
  for (const std::string& name : {db.table(), PgPiecesTable(db.table())})
    if (db.Exists(name))
      throw ImportError("the table \"" + name + "\" exists in the PostgreSQL database \"" +
                        db.shown() + "\"; use --force to replace it");
}

std::string WritePgRoadTable(const std::string& uri, const RoadRecords& records, bool force,
                             const std::function<void(double)>& progress) {
  const Connection db(uri);
  const std::string table = QuotedIdentifier(db.table());
  // The new table's name while it is written: private to this import until the rename.
  const std::string fresh = QuotedIdentifier("roadroute_new_" + std::to_string(getpid()));
  db.Run("BEGIN");
  const bool postgis = db.HasPostgis();
  std::string columns;
  for (const SchemaColumn& c : kRoadColumns)
    columns +=
        std::string(columns.empty() ? "" : ", ") + QuotedIdentifier(c.name) + " " + PgType(c.type);
  columns += ", x double precision, y double precision";
  if (postgis) columns += ", geom geometry(Point, 4326)";
  db.Run("CREATE TABLE " + fresh + " (" + columns + ")");

  {
    const Result copy(PQexec(db.get(), ("COPY " + fresh + " FROM STDIN").c_str()), &PQclear);
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) db.Fail("cannot write the road table");
  }
  std::string block;
  const double total = static_cast<double>(records.records.size());
  std::size_t done = 0;
  const auto send = [&] {
    if (PQputCopyData(db.get(), block.data(), static_cast<int>(block.size())) != 1)
      db.Fail("cannot write the road table");
    block.clear();
  };
  for (const ImportRecord& r : records.records) {
    for (const std::int64_t v : {r.number}) block += std::to_string(v);
    block += '\t';
    AppendText(block, r.roadname);
    for (const std::int64_t v : {r.road, r.temp, r.road_numeral, r.an_road, r.an_road_numeral})
      block += '\t' + std::to_string(v);
    for (const double v : {r.road_speed, r.an_road_speed, r.x, r.y}) {
      block += '\t';
      AppendReal(block, v);
    }
    if (postgis) {
      block += "\tSRID=4326;POINT(";
      AppendReal(block, r.x);
      block += ' ';
      AppendReal(block, r.y);
      block += ')';
    }
    block += '\n';
    if (block.size() > (1 << 16)) send();
    if (++done % 4096 == 0) progress(static_cast<double>(done) / total);
  }
  if (!block.empty()) send();
  if (PQputCopyEnd(db.get(), nullptr) != 1) db.Fail("cannot write the road table");
  {
    const Result copied(PQgetResult(db.get()), &PQclear);
    if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK) db.Fail("cannot write the road table");
    while (PGresult* more = PQgetResult(db.get())) PQclear(more);
  }

  // The old table goes, and the new one takes its name, in the same transaction; without
  // --force, a table that appeared since the check stops the import here.
  if (db.Exists(db.table())) {
    if (!force)
      throw ImportError("the table \"" + db.table() + "\" exists in the PostgreSQL database \"" +
                        db.shown() + "\"; use --force to replace it");
    db.Run("DROP TABLE " + table);
  }
  db.Run("ALTER TABLE " + fresh + " RENAME TO " + table);
  if (postgis) WritePieces(db, records, force);
  db.Run(std::string("CREATE TABLE IF NOT EXISTS ") + kUnitsTableName +
         " (length_unit text, time_unit text, road_table text)");
  db.Run(std::string("ALTER TABLE ") + kUnitsTableName +
         " ADD COLUMN IF NOT EXISTS road_table text");
  db.Run(std::string("DELETE FROM ") + kUnitsTableName + " WHERE road_table = $1", {db.table()});
  db.Run(std::string("INSERT INTO ") + kUnitsTableName +
             " (length_unit, time_unit, road_table) VALUES ($1, $2, $3)",
         {kLengthUnit, kTimeUnit, db.table()});
  db.Run("COMMIT");
  progress(1.0);
  return postgis ? std::string()
                 : "the database has no PostGIS extension: the records' end points are in x and "
                   "y only, with no geometry column";
}

RoadSource ReadPgRoutingEdges(const std::string& uri, Progress& progress) {
  const Connection db(uri);
  db.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, "cannot read");
  if (!db.Exists(db.table()))
    throw ImportError("the PostgreSQL database \"" + db.shown() + "\" has no table \"" +
                      db.table() + "\"");
  std::map<std::string, bool> has;
  {
    const Result columns = db.Run(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1)) "
        "AND attnum > 0 AND NOT attisdropped",
        {db.table()}, "cannot read the edge table's columns");
    for (int i = 0; i < PQntuples(columns.get()); ++i) has[PQgetvalue(columns.get(), i, 0)] = true;
  }
  const auto q = [](const char* name) { return QuotedIdentifier(name); };
  const std::string id = has["id"] ? "id" : "gid";
  for (const char* needed : {"source", "target", "cost", "reverse_cost"})
    if (!has[needed])
      throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                        "\" has no column \"" + needed + "\"");
  if (!has[id])
    throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                      "\" has no column \"id\" or \"gid\"");
  const bool ends = has["x1"] && has["y1"] && has["x2"] && has["y2"];
  const char* geom = has["the_geom"] ? "the_geom" : has["geom"] ? "geom" : nullptr;
  std::string select =
      "SELECT " + q("source") + ", " + q("target") + ", " + q("cost") + "::float8, " +
      q("reverse_cost") + "::float8, " +
      (has["name"] ? q("name") + "::text" : std::string("NULL")) + ", " +
      (has["length_m"] ? q("length_m") + "::float8" : std::string("NULL")) + ", " +
      (has["maxspeed_forward"] ? q("maxspeed_forward") + "::float8" : std::string("NULL")) + ", ";
  if (ends)
    select += "x1, y1, x2, y2";
  else if (geom != nullptr && db.HasPostgis())
    select += "ST_X(ST_StartPoint(" + q(geom) + ")), ST_Y(ST_StartPoint(" + q(geom) +
              ")), ST_X(ST_EndPoint(" + q(geom) + ")), ST_Y(ST_EndPoint(" + q(geom) + "))";
  else
    select += "0, 0, 0, 0";
  select += " FROM " + QuotedIdentifier(db.table()) + " ORDER BY " + q(id.c_str());
  const Result rows = db.Run(select, {}, "cannot read the edge table");
  db.Run("COMMIT", {}, "cannot read");

  RoadSource source;
  std::unordered_map<std::string, std::uint32_t> place_of;
  const auto place = [&](int row, int column, double lon, double lat) {
    const auto [it, added] = place_of.try_emplace(PQgetvalue(rows.get(), row, column),
                                                  static_cast<std::uint32_t>(source.places.size()));
    if (added) source.places.push_back({lon, lat});
    return it->second;
  };
  const double default_kmh = DefaultSpeed("residential").value_or(50.0);
  const int n = PQntuples(rows.get());
  source.ways_seen = static_cast<std::size_t>(n);
  const auto number = [&](int row, int column) {
    return PQgetisnull(rows.get(), row, column)
               ? std::nan("")
               : std::strtod(PQgetvalue(rows.get(), row, column), nullptr);
  };
  for (int r = 0; r < n; ++r) {
    if (PQgetisnull(rows.get(), r, 0) || PQgetisnull(rows.get(), r, 1)) continue;
    const double cost = number(r, 2), reverse = number(r, 3);
    SourceWay way;
    way.profile.forward = cost >= 0;
    way.profile.backward = reverse >= 0;
    if (!way.profile.forward && !way.profile.backward) continue;
    if (std::string(PQgetvalue(rows.get(), r, 0)) == PQgetvalue(rows.get(), r, 1)) continue;
    way.profile.name = PQgetisnull(rows.get(), r, 4) ? std::string() : PQgetvalue(rows.get(), r, 4);
    const double kmh = number(r, 6);
    way.profile.speed_kmh = kmh >= kMinPlausibleKmh && kmh <= kMaxPlausibleKmh ? kmh : default_kmh;
    const double metres = number(r, 5);
    if (metres >= 0) way.stated_metres = metres;
    way.places = {place(r, 0, number(r, 7), number(r, 8)),
                  place(r, 1, number(r, 9), number(r, 10))};
    source.ways.push_back(std::move(way));
    if (r % 4096 == 0) progress.Update(Progress::Stage::Reading, static_cast<double>(r) / n);
  }
  return source;
}
