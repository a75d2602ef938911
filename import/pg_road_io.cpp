// roadroute-import's PostgreSQL module (kPgImportModule, network/module_loader.h): the road
// table written and the pgRouting edge table read with libpq, as import/pg_road_io.h
// promises. Its failures come back as texts, never as exceptions across the module's edge.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "codec/numbers.h"
#include "import/import_error.h"
#include "import/road_records.h"
#include "import/road_source.h"
#include "import/road_db_writer.h"
#include "import/way_tags.h"
#include "network/pg_connection.h"
#include "network/read_limit.h"
#include "network/road_schema.h"

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One connection to the database a URI names.
class Connection {
 public:
  // A connection for writing (`reading` false: no statement timeout, since one COPY writes
  // the whole table) or for reading.
  Connection(const std::string& uri, bool reading) {
    std::string error;
    std::optional<PgLocation> location = ParsePgLocation(uri, error);
    if (!location) throw ImportError(error);
    location_ = *location;
    // Done before the connection is made, because ConnectPg is handed location_ and a limit set
    // afterwards would not be in it.
    if (reading) location_.LimitStatements();
    auto conn = ConnectPg(location_, error);
    if (!conn)
      throw ImportError("cannot connect to the PostgreSQL database \"" + location_.shown +
                        "\": " + error);
    // Ownership passes from the smart pointer to this object here, as the last step that matters:
    // a constructor that throws gets no destructor call, so the throws above must come before it.
    conn_ = conn->release();
    // Quiet notices (a DROP ... IF EXISTS that had nothing to drop).
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  // Closing the connection is also the rollback. A throw between BEGIN and COMMIT unwinds to here,
  // and the server drops the open transaction with its new tables.
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  PGconn* get() const { return conn_; }
  const std::string& table() const { return location_.table; }
  const std::string& shown() const { return location_.shown; }

  // PQerrorMessage tells of the connection's latest operation, so call this right after the call
  // that failed, before another one on the same connection.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ImportError(what + " in the PostgreSQL database \"" + location_.shown +
                      "\": " + OneLine(PQerrorMessage(conn_)));
  }

  // Runs one statement, its $1, $2, ... filled from `params` as text with types the server infers.
  // A COPY does not go through here: its status, PGRES_COPY_IN, is neither of the two accepted
  // below and would count as a failure.
  Result Run(const std::string& sql, const std::vector<std::string>& params = {},
             const char* what = "cannot write the road table") const {
    std::vector<const char*> values;
    // These are pointers into `params`, which outlives the call; nothing is copied.
    for (const std::string& p : params) values.push_back(p.c_str());
    Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0),
             &PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) Fail(what);
    return r;
  }

  bool Exists(const std::string& relation) const {
    // to_regclass gives NULL for a name it cannot find instead of an error, which would abort the
    // transaction this may run in. quote_ident keeps capitals and odd characters: without it,
    // Roads would be looked up as roads. Views and other relations count as existing too.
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

// The new tables' names while they are written: private to this import until the rename.
std::string NewTableName() { return "roadroute_new_" + std::to_string(getpid()); }
// The process id is the same at each call, so the name CheckNames measures is the one WritePieces
// creates. It differs from NewTableName's because both belong to one transaction.
std::string NewPiecesName() { return "roadroute_new_pieces_" + std::to_string(getpid()); }

// SQLite's declared types as PostgreSQL's: REAL is 8 bytes in SQLite, `real` 4 in PostgreSQL.
const char* PgType(const char* type) {
  // Made a std::string so that == compares the characters, not the pointers.
  const std::string t = type;
  if (t == "INTEGER") return "integer";
  if (t == "REAL") return "double precision";
  return "text";
}

// A value as COPY's text format takes it.
void AppendText(std::string& line, const std::string& value) {
  // Tab and newline separate COPY's cells and rows, and the backslash starts its escapes, so a raw
  // one would shift or break the row. With the backslash doubled, a road named \N stays those two
  // characters instead of becoming NULL.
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

// 17 significant digits are enough for a double to read back as exactly the same value; 15 would
// lose the last bits of some coordinates.
void AppendReal(std::string& line, double v) { line += NumberG(v, 17); }

// The pieces' lines as the layer `<table>_pieces` (number, roadname, geom: a LINESTRING in
// EPSG:4326, the record's piece in its direction of travel, with a GiST index), one row per
// record that has a line; written inside the caller's transaction into a new table renamed
// over the old layer, as the road table is.
void WritePieces(const Connection& db, const RoadRecords& records, bool force) {
  const std::string name = PgPiecesTable(db.table());
  const std::string fresh = QuotedIdentifier(NewPiecesName());
  db.Run("CREATE TABLE " + fresh +
         " (number integer, roadname text, geom geometry(LineString, 4326))");
  {
    // PQexec and not Run, since the good answer here is PGRES_COPY_IN. From then on the connection
    // takes copy data until PQputCopyEnd, so no other statement fits in between.
    const Result copy(PQexec(db.get(), ("COPY " + fresh + " FROM STDIN").c_str()), &PQclear);
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) db.Fail("cannot write the pieces' lines");
  }
  std::string block;
  const auto send = [&] {
    if (PQputCopyData(db.get(), block.data(), static_cast<int>(block.size())) != 1)
      db.Fail("cannot write the pieces' lines");
    block.clear();
  };
  // Record r owns the points from line_offsets[r] up to, not including, line_offsets[r + 1].
  // Offsets 0, 3, 3, 5 give record 0 the points 0 to 2, record 1 none and record 2 the points 3
  // and 4. Written as r + 1 < size, the test also holds for empty offsets, where size - 1 would
  // wrap around.
  for (std::size_t r = 0; r + 1 < records.line_offsets.size() && r < records.records.size(); ++r) {
    const std::uint32_t begin = records.line_offsets[r], end = records.line_offsets[r + 1];
    // A line needs two points; a record with fewer gets no row in the layer.
    if (end - begin < 2) continue;
    const ImportRecord& record = records.records[r];
    block += std::to_string(record.number);
    block += '\t';
    AppendText(block, record.roadname);
    // PostGIS reads the cell as text with the SRID in front, which must match the column's 4326.
    // Longitude comes first, as x.
    block += "\tSRID=4326;LINESTRING(";
    for (std::uint32_t i = begin; i < end; ++i) {
      if (i != begin) block += ',';
      AppendReal(block, records.line_points[i].lon);
      block += ' ';
      AppendReal(block, records.line_points[i].lat);
    }
    block += ")\n";
    // Rows are gathered to a little over 64 KiB before they are sent, which spares a libpq call
    // per row and keeps the block far below the int its size is cast to.
    if (block.size() > (1 << 16)) send();
  }
  if (!block.empty()) send();
  // This only ends the sending. Whether the server accepted the rows comes with the next result.
  if (PQputCopyEnd(db.get(), nullptr) != 1) db.Fail("cannot write the pieces' lines");
  {
    // A bad row shows up here, not in PQputCopyData. The results must then be read until there are
    // none, or the connection refuses the next statement.
    const Result copied(PQgetResult(db.get()), &PQclear);
    if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK) db.Fail("cannot write the pieces' lines");
    while (PGresult* more = PQgetResult(db.get())) PQclear(more);
  }
  // Looked up again although CheckPgOutput did so: the layer may have appeared while the input was
  // read. Throwing here also undoes the road table, which is still uncommitted.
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

// Every name the import writes under, checked before anything is written: PostgreSQL would
// cut a longer one short, and the layer NAME_pieces would then take the road table's place.
void CheckNames(const std::string& uri) {
  std::string error;
  const std::optional<PgLocation> location = ParsePgLocation(uri, error);
  if (!location) throw ImportError(error);
  // The derived names can be too long where the given one fits: with PostgreSQL's usual 63 bytes,
  // a table name of 60 passes, but its layer, 7 bytes longer with _pieces, has 67 and is refused.
  for (const std::string& name :
       {location->table, PgPiecesTable(location->table), NewTableName(), NewPiecesName()})
    if (!FitsPgName(name))
      throw ImportError("the table name \"" + name + "\" (for the road table \"" +
                        location->table + "\" in \"" + location->shown + "\") is " +
                        std::to_string(name.size()) + " bytes long; PostgreSQL keeps at most " +
                        std::to_string(kPgNameLimit) + ", so nothing was written");
}

void CheckPgOutput(const std::string& uri, bool force) {
  CheckNames(uri);
  // Connects even with `force`, so that a wrong address or password is reported before the input
  // is read.
  const Connection db(uri, false);
  if (force) return;
  for (const std::string& name : {db.table(), PgPiecesTable(db.table())})
    if (db.Exists(name))
      throw ImportError("the table \"" + name + "\" exists in the PostgreSQL database \"" +
                        db.shown() + "\"; use --force to replace it");
}

std::string WritePgRoadTable(const std::string& uri, const RoadRecords& records, bool force,
                             const std::function<void(double)>& progress) {
  CheckNames(uri);
  const Connection db(uri, false);
  const std::string table = QuotedIdentifier(db.table());
  const std::string fresh = QuotedIdentifier(NewTableName());
  // From here to COMMIT everything is one transaction, table creation, drops and renames included,
  // since PostgreSQL can roll those back as well.
  db.Run("BEGIN");
  // Asked once and used for the column, the cells and the layer, which have to agree.
  const bool postgis = db.HasPostgis();
  std::string columns;
  // COPY below names no columns, so its cells are matched by position: the order of kRoadColumns,
  // then x, y and geom, must be the order in which the loop over the records appends them. Change
  // one and the other must follow.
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
    // Widened to 64 bits so that one loop can take fields of different integer types.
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
    // Reports once per 4096 records. `total` cannot be zero here, as the loop body runs only when
    // there is a record.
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
  // The old name must be free by now, hence the drop before it. Other connections go on seeing the
  // old table until COMMIT.
  db.Run("ALTER TABLE " + fresh + " RENAME TO " + table);
  // Before COMMIT, so that the table and its layer appear together or not at all.
  if (postgis) WritePieces(db, records, force);
  db.Run(std::string("CREATE TABLE IF NOT EXISTS ") + kUnitsTableName +
         " (length_unit text, time_unit text, road_table text)");
  // For a units table that already exists without the road_table column: CREATE ... IF NOT EXISTS
  // leaves such a table as it is, and the statements below need the column.
  db.Run(std::string("ALTER TABLE ") + kUnitsTableName +
         " ADD COLUMN IF NOT EXISTS road_table text");
  // Delete, then insert, leaves one units row for this table however often it is imported, and
  // does not touch the rows of other road tables.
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

RoadSource ReadPgRoutingEdges(const std::string& uri,
                              const std::function<void(double)>& progress) {
  const Connection db(uri, true);
  // Repeatable read gives the queries below one snapshot, so the columns found are those of the
  // table whose rows are then read.
  db.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, "cannot read");
  if (!db.Exists(db.table()))
    throw ImportError("the PostgreSQL database \"" + db.shown() + "\" has no table \"" +
                      db.table() + "\"");
  // Reading a missing key with [] adds it as false, so has["x1"] is false for a table without that
  // column.
  std::map<std::string, bool> has;
  {
    // Positive attnum leaves out the system columns. Dropped columns stay in pg_attribute and must
    // be skipped.
    const Result columns = db.Run(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1)) "
        "AND attnum > 0 AND NOT attisdropped",
        {db.table()}, "cannot read the edge table's columns");
    for (int i = 0; i < PQntuples(columns.get()); ++i) has[PQgetvalue(columns.get(), i, 0)] = true;
  }
  const auto q = [](const char* name) { return QuotedIdentifier(name); };
  // `id` wins where the table has both. The choice orders the rows and names the edge in error
  // messages.
  const std::string id = has["id"] ? "id" : "gid";
  for (const char* needed : {"source", "target", "cost", "reverse_cost"})
    if (!has[needed])
      throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                        "\" has no column \"" + needed + "\"");
  if (!has[id])
    throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                      "\" has no column \"id\" or \"gid\"");
  // All four or none: with one missing, the end points come from the geometry.
  const bool ends = has["x1"] && has["y1"] && has["x2"] && has["y2"];
  const char* geom = has["the_geom"] ? "the_geom" : has["geom"] ? "geom" : nullptr;
  // The result has 12 columns at fixed places: 0 source, 1 target, 2 cost, 3 reverse_cost, 4 name,
  // 5 length_m, 6 maxspeed_forward, 7 to 10 the end points, 11 the id. An absent optional column
  // is selected as NULL to keep its place. The loop below reads by these numbers.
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
  // Places are numbered as they are first met, so ordering by id keeps that numbering the same
  // from run to run when the ids are unique.
  select += ", " + q(id.c_str()) + "::text FROM " + QuotedIdentifier(db.table()) + " ORDER BY " +
            q(id.c_str());
  // How many edges there are, for the progress only: the planner's count of a table (none
  // for a view).
  const Result estimate = db.Run(
      "SELECT reltuples FROM pg_class WHERE oid = to_regclass(quote_ident($1))", {db.table()},
      "cannot read the edge table");
  // A table that was never analysed can have a negative count here; the test for expected > 0 then
  // leaves the progress out.
  const double expected =
      PQntuples(estimate.get()) == 1
          ? ParseNumber(PQgetvalue(estimate.get(), 0, 0)).value_or(0.0) : 0.0;
  // The edges a row at a time, each kept as read: what they keep is bounded (KeptRowsLimit),
  // so that a view without end stops with an error rather than with the memory; its time is
  // bounded by the reading connection's statement timeout.
  if (PQsendQuery(db.get(), select.c_str()) != 1 || PQsetSingleRowMode(db.get()) != 1)
    db.Fail("cannot read the edge table");
  const std::size_t kept_limit = KeptRowsLimit();
  std::size_t kept = 0;

  RoadSource source;
  // The vertex id as text, mapped to its index in source.places. Edges meet where they share an
  // id, whatever their coordinates say.
  std::unordered_map<std::string, std::uint32_t> place_of;
  Result rows(nullptr, &PQclear);
  const auto place = [&](int row, int column, double lon, double lat) {
    // The first edge that names a vertex sets its position; later ones get the same index back.
    // Edges 5 to 7 and 7 to 9 give vertex 5 the place 0, 7 the place 1 and 9 the place 2, so the
    // ways are {0, 1} and {1, 2}.
    const auto [it, added] = place_of.try_emplace(PQgetvalue(rows.get(), row, column),
                                                  static_cast<std::uint32_t>(source.places.size()));
    if (added) source.places.push_back({lon, lat});
    return it->second;
  };
  const double default_kmh = DefaultSpeed("residential").value_or(50.0);
  // NaN where the cell is NULL or no number.
  const auto number = [&](int row, int column) {
    return PQgetisnull(rows.get(), row, column)
               ? std::nan("")
               : ParseNumber(PQgetvalue(rows.get(), row, column)).value_or(std::nan(""));
  };
  // The same rules as for every other input: coordinates finite and on the map, lengths
  // finite and no longer than half the equator (the farthest two places on Earth lie apart),
  // costs finite or NULL.
  const auto refuse = [&](int row, const std::string& what) {
    throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                      "\": the edge " + PQgetvalue(rows.get(), row, 11) + " " + what);
  };
  const auto text = [&](int row, int column) -> std::string {
    return PQgetisnull(rows.get(), row, column) ? "NULL" : PQgetvalue(rows.get(), row, column);
  };
  constexpr double kLongestEdgeMetres = 20037508.0;
  for (std::size_t seen = 0;; ++seen) {
    // Frees the row before, so nothing may keep a pointer from PQgetvalue past this line; names
    // and vertex ids are copied into strings.
    rows.reset(PQgetResult(db.get()));
    if (!rows) break;
    const ExecStatusType status = PQresultStatus(rows.get());
    // Single-row mode closes with an empty PGRES_TUPLES_OK; the next PQgetResult returns null and
    // ends the loop.
    if (status == PGRES_TUPLES_OK) continue;  // after the last row
    // The query can still fail after many good rows, for example when the statement timeout
    // strikes, and then the edges read so far are given up.
    if (status != PGRES_SINGLE_TUPLE) db.Fail("cannot read the edge table");
    // Counts the rows that are skipped below too.
    source.ways_seen = seen + 1;
    // A row's cells, and about what its edge and places keep beside them.
    for (int c = 0; c < PQnfields(rows.get()); ++c)
      kept += static_cast<std::size_t>(PQgetlength(rows.get(), 0, c));
    // A row whose cells hold 60 bytes counts as 188. Skipped rows count as well, so an endless
    // view of loops also reaches the limit.
    kept += 128;
    if (kept > kept_limit)
      throw ImportError("the edge table \"" + db.table() + "\" in \"" + db.shown() +
                        "\" holds more than the " + std::to_string(kept_limit / (1024 * 1024)) +
                        " MiB this program may keep (is it a view without end?)");
    // Held at 0.99 because `expected` is an estimate and there may be more rows than that.
    if (seen % 4096 == 0 && expected > 0)
      progress(std::min(0.99, static_cast<double>(seen) / expected));
    const int r = 0;
    // An edge without a vertex at one end joins nothing and is passed over before its values are
    // checked.
    if (PQgetisnull(rows.get(), r, 0) || PQgetisnull(rows.get(), r, 1)) continue;
    const double cost = number(r, 2), reverse = number(r, 3);
    // A NULL cost is let through and later reads as not drivable; a cell that says NaN or Infinity
    // stops the import.
    for (const int c : {2, 3})
      if (!PQgetisnull(rows.get(), r, c) && !std::isfinite(number(r, c)))
        refuse(r, "has the cost " + text(r, c) + ", which is not a finite number");
    // Columns 7 and 8 are the start, 9 and 10 the end. A NULL coordinate becomes NaN and is
    // refused, even for an edge that would be left out further down.
    for (const int c : {7, 9}) {
      const double lon = number(r, c), lat = number(r, c + 1);
      if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180.0 ||
          std::fabs(lat) > 90.0)
        refuse(r, "has the end point (" + text(r, c) + ", " + text(r, c + 1) +
                      "), outside longitude -180 to 180 and latitude -90 to 90");
    }
    const double metres = number(r, 5);
    if (!PQgetisnull(rows.get(), r, 5) &&
        (!std::isfinite(metres) || metres < 0.0 || metres > kLongestEdgeMetres))
      refuse(r, "has the length_m " + text(r, 5) + ", which is not a length from 0 to " +
                    std::to_string(static_cast<long long>(kLongestEdgeMetres)) + " m");
    SourceWay way;
    // Zero counts as drivable, and a NULL cost, being NaN, compares false: cost 12.5 with
    // reverse_cost -1 is a one-way road forward.
    way.profile.forward = cost >= 0;
    way.profile.backward = reverse >= 0;
    if (!way.profile.forward && !way.profile.backward) continue;
    // Both ends are compared as text, as in place_of, and before place() runs, so a loop adds no
    // place of its own.
    if (std::string(PQgetvalue(rows.get(), r, 0)) == PQgetvalue(rows.get(), r, 1)) continue;
    way.profile.name = PQgetisnull(rows.get(), r, 4) ? std::string() : PQgetvalue(rows.get(), r, 4);
    const double kmh = number(r, 6);
    // NaN fails both comparisons, so a missing or NULL speed takes the default just as an
    // implausible one does.
    way.profile.speed_kmh = kmh >= kMinPlausibleKmh && kmh <= kMaxPlausibleKmh ? kmh : default_kmh;
    // A NULL length is NaN and fails the test, leaving stated_metres unset; a stated 0 is kept.
    if (metres >= 0) way.stated_metres = metres;
    // Braces evaluate from left to right, so the source vertex gets its number before the target.
    way.places = {place(r, 0, number(r, 7), number(r, 8)),
                  place(r, 1, number(r, 9), number(r, 10))};
    source.ways.push_back(std::move(way));
  }
  db.Run("COMMIT", {}, "cannot read");
  return source;
}

}  // namespace

extern "C" void RoadroutePgCheckOutput(const std::string& uri, bool force, std::string& error) {
  try {
    // `error` is written only on failure, so a caller that passes it in empty can tell the outcome
    // by it.
    CheckPgOutput(uri, force);
  } catch (const ImportError& e) {
    error = e.what();
  }
}

extern "C" void RoadroutePgWrite(const std::string& uri, const RoadRecords& records, bool force,
                                 const std::function<void(double)>& progress, std::string& note,
                                 std::string& error) {
  try {
    // On failure `note` keeps what it held and `error` gets the text; the throw has already closed
    // the connection and so rolled the import back.
    note = WritePgRoadTable(uri, records, force, progress);
  } catch (const ImportError& e) {
    error = e.what();
  }
}

extern "C" void RoadroutePgReadEdges(const std::string& uri,
                                     const std::function<void(double)>& progress,
                                     RoadSource& source, std::string& error) {
  try {
    // Assigned only once the whole table has been read: a failure partway leaves the caller's
    // `source` as it was, not half filled.
    source = ReadPgRoutingEdges(uri, progress);
  } catch (const ImportError& e) {
    error = e.what();
  }
}
