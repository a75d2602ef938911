/*
 * Fills an open SQLite connection with the GeoPackage metadata tables, a line layer, an R-tree
 * over the bounding boxes of its rows and a table of turn restrictions. WriteGeoPackage drives the
 * steps: metadata tables and reference systems first, then the layer and its index row by row, the
 * triggers, the restrictions, and last the rows that register the tables. The layer's overall box
 * is gathered while its rows are written and stored at registration. Fixed SQL runs through Exec
 * and rows with bound values through Statement; both turn an SQLite error into an ImportError,
 * which leaves the undoing to the caller's transaction.
 */
#include "import/geopackage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "import/import_error.h"

// Written by hand to the standard with SQLite rather than through GDAL: the tables are few
// and fixed, the layer goes into the same connection and transaction as the road table (so
// the output is still written completely or not at all), and the importer does not load
// GDAL for it.

namespace {

// Goes into each geometry blob; the SQL texts below spell the same number out, so a change here
// has to be made there too.
constexpr int kWgs84 = 4326;

// `sql` may hold several statements separated by semicolons. sqlite3_exec stops at the first that
// fails, and the ones before it stay in effect until the caller rolls its transaction back.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases it. If SQLite could not allocate a message,
    // the connection's own error text stands in.
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw ImportError("cannot write the map layer: " + message);
  }
}

// Call it straight after the failing call: sqlite3_errmsg describes the most recent call on the
// connection, so another one in between could replace the reason.
[[noreturn]] void Fail(sqlite3* db) {
  throw ImportError(std::string("cannot write the map layer: ") + sqlite3_errmsg(db));
}

// Appends the value's bytes in little-endian order whatever the host's order is; the type T
// decides how many. Callers therefore name the type where the format fixes a width: Put<int32_t>
// of 4326 (0x10E6) gives E6 10 00 00.
template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof value);
  out.append(bytes, sizeof value);
}

// WGS 84 as the OGC's well-known text of EPSG:4326.
constexpr const char kWgs84Definition[] =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
    "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\","
    "\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]";

// The six triggers that keep the R-tree in step with the layer when another program edits
// it (GeoPackage 1.3, spatial index extension). They call the ST_ functions that a
// GeoPackage-aware SQLite connection provides, so they are made after the layer is filled.
std::string IndexTriggers(const std::string& t, const std::string& c, const std::string& i) {
  // The names go into the SQL unquoted, so they must be plain identifiers. WriteGeoPackage builds
  // the same "rtree_" name when it creates the index, and the two must agree.
  const std::string rtree = "rtree_" + t + "_" + c;
  // OR REPLACE lets an entry that already has this id be overwritten instead of failing on the
  // duplicate.
  const std::string values = "INSERT OR REPLACE INTO " + rtree + " VALUES (NEW." + i +
                             ", ST_MinX(NEW." + c + "), ST_MaxX(NEW." + c + "), ST_MinY(NEW." + c +
                             "), ST_MaxY(NEW." + c + "));";
  const std::string on = " ON " + t;
  // The update triggers split the cases by whether the id changed and whether the new geometry is
  // usable. With the same id, update1 writes the new box and update2 removes the entry. With a
  // changed id, update3 removes the old entry and writes the new one, while update4 removes both
  // ids. Moving a row with a line from fid 7 to 9 thus fires update3: entry 7 goes and entry 9 is
  // written.
  return "CREATE TRIGGER " + rtree + "_insert AFTER INSERT" + on + " WHEN (new." + c +
         " NOT NULL AND NOT ST_IsEmpty(NEW." + c + ")) BEGIN " + values + " END;" +
         "CREATE TRIGGER " + rtree + "_update1 AFTER UPDATE OF " + c + on + " WHEN OLD." + i +
         " = NEW." + i + " AND (NEW." + c + " NOTNULL AND NOT ST_IsEmpty(NEW." + c + ")) BEGIN " +
         values + " END;" + "CREATE TRIGGER " + rtree + "_update2 AFTER UPDATE OF " + c + on +
         " WHEN OLD." + i + " = NEW." + i + " AND (NEW." + c + " ISNULL OR ST_IsEmpty(NEW." + c +
         ")) BEGIN DELETE FROM " + rtree + " WHERE id = OLD." + i + "; END;" + "CREATE TRIGGER " +
         rtree + "_update3 AFTER UPDATE" + on + " WHEN OLD." + i + " != NEW." + i + " AND (NEW." +
         c + " NOTNULL AND NOT ST_IsEmpty(NEW." + c + ")) BEGIN DELETE FROM " + rtree +
         " WHERE id = OLD." + i + "; " + values + " END;" + "CREATE TRIGGER " + rtree +
         "_update4 AFTER UPDATE" + on + " WHEN OLD." + i + " != NEW." + i + " AND (NEW." + c +
         " ISNULL OR ST_IsEmpty(NEW." + c + ")) BEGIN DELETE FROM " + rtree + " WHERE id IN (OLD." +
         i + ", NEW." + i + "); END;" + "CREATE TRIGGER " + rtree + "_delete AFTER DELETE" + on +
         " WHEN old." + c + " NOT NULL BEGIN DELETE FROM " + rtree + " WHERE id = OLD." + i +
         "; END;";
}

// Owns one prepared statement and finalizes it at the end of its scope. Copying is forbidden
// because two owners would finalize the same handle twice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // When this throws, the destructor does not run, but nothing leaks: sqlite3_prepare_v2 leaves
    // a null handle on error.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(db);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return stmt_; }
  void Run() {
    // Meant for statements that return no rows; a result row would count as a failure here.
    if (sqlite3_step(stmt_) != SQLITE_DONE) Fail(db_);
    // Makes the statement ready for the next row but keeps its bindings. A parameter that is not
    // bound again carries the previous row's value, so loops must bind each one, NULLs included.
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct Envelope {
  // x is longitude and y latitude. The order matches the blob's envelope and the R-tree's columns,
  // but not gpkg_contents, which puts both minimums first.
  double min_x, max_x, min_y, max_y;
};

// Needs at least one point, since the box starts from points[0]. The points (10, 50) and (12, 49)
// give 10, 12, 49, 50.
Envelope EnvelopeOf(const LonLat* points, std::size_t count) {
  Envelope e{points[0].lon, points[0].lon, points[0].lat, points[0].lat};
  for (std::size_t i = 1; i < count; ++i) {
    e.min_x = std::min(e.min_x, points[i].lon);
    e.max_x = std::max(e.max_x, points[i].lon);
    e.min_y = std::min(e.min_y, points[i].lat);
    e.max_y = std::max(e.max_y, points[i].lat);
  }
  return e;
}

// The turn restrictions applied, one row for each from and to way: an attribute table.
void WriteRestrictions(sqlite3* db, const RoadRecords& records) {
  Exec(db, std::string("CREATE TABLE ") + kRestrictionsTable +
               " (id INTEGER PRIMARY KEY NOT NULL, relation_id INTEGER NOT NULL, kind TEXT NOT "
               "NULL, from_way INTEGER NOT NULL, via_node INTEGER, via_ways TEXT, to_way INTEGER "
               "NOT NULL)");
  Statement row(
      db,
      (std::string("INSERT INTO ") + kRestrictionsTable + " VALUES (?, ?, ?, ?, ?, ?, ?)").c_str());
  std::int64_t id = 0;
  for (const AppliedRestriction& r : records.applied) {
    // Row ids count up from 1 in the order of `records.applied`.
    sqlite3_bind_int64(row.get(), 1, ++id);
    sqlite3_bind_int64(row.get(), 2, r.relation);
    sqlite3_bind_text(row.get(), 3, r.kind.data(), static_cast<int>(r.kind.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(row.get(), 4, r.from_way);
    std::string via_ways;
    // Joins the ids in their given order, with the separator before each one but the first: 12, 15
    // and 18 become "12;15;18".
    for (const std::int64_t w : r.via_ways)
      via_ways += (via_ways.empty() ? "" : ";") + std::to_string(w);
    // One of via_node and via_ways is filled and the other is NULL. Both are bound in either
    // branch because the bindings of the row before survive the reset.
    if (r.via_ways.empty()) {
      sqlite3_bind_int64(row.get(), 5, r.via_node);
      sqlite3_bind_null(row.get(), 6);
    } else {
      sqlite3_bind_null(row.get(), 5);
      sqlite3_bind_text(row.get(), 6, via_ways.data(), static_cast<int>(via_ways.size()),
                        SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(row.get(), 7, r.to_way);
    row.Run();
  }
}

}  // namespace

// The count must be at least 1, as the envelope needs a point and the flags declare the geometry
// not empty. WriteGeoPackage passes two or more.
std::string GeoPackageLine(const LonLat* points, std::size_t count) {
  std::string out;
  // The header takes 8 bytes, the envelope 32, the WKB prefix 9 and each point 16, so a line of
  // two points takes 81.
  out.reserve(8 + 32 + 9 + count * 16);
  const Envelope e = EnvelopeOf(points, count);
  out += "GP";
  out += '\0';    // version 1
  out += '\x03';  // little endian, envelope [minx, maxx, miny, maxy], not empty, standard
  Put<int32_t>(out, kWgs84);
  for (double v : {e.min_x, e.max_x, e.min_y, e.max_y}) Put(out, v);
  // WKB carries its own byte order mark, separate from the one in the header's flags.
  out += '\x01';          // WKB little endian
  Put<uint32_t>(out, 2);  // LINESTRING
  Put<uint32_t>(out, static_cast<uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    // Longitude comes first: GeoPackage stores x before y, whatever the axis order in the
    // reference system's definition, which here names latitude first.
    Put(out, points[i].lon);
    Put(out, points[i].lat);
  }
  return out;
}

// The tables are created without IF NOT EXISTS, so a database that already holds one of them makes
// this throw.
void WriteGeoPackage(sqlite3* db, const RoadRecords& records) {
  const std::string t = kPiecesTable, c = kGeometryColumn;
  // The application_id is the four ASCII bytes "GPKG" read as a big-endian number, 0x47504B47. The
  // user_version packs the version as 1 * 10000 + 3 * 100 + 0.
  Exec(db, "PRAGMA application_id = 1196444487; PRAGMA user_version = 10300;");
  Exec(db,
       "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER NOT NULL "
       "PRIMARY KEY, organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, "
       "definition TEXT NOT NULL, description TEXT);"
       "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT "
       "NULL, identifier TEXT UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT "
       "NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, "
       "max_x DOUBLE, max_y DOUBLE, srs_id INTEGER, CONSTRAINT fk_gc_r_srs_id FOREIGN KEY "
       "(srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));"
       "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT "
       "NULL, geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m "
       "TINYINT NOT NULL, CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name), "
       "CONSTRAINT uk_gc_table_name UNIQUE (table_name), CONSTRAINT fk_gc_tn FOREIGN KEY "
       "(table_name) REFERENCES gpkg_contents(table_name), CONSTRAINT fk_gc_srs FOREIGN KEY "
       "(srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));"
       "CREATE TABLE gpkg_extensions (table_name TEXT, column_name TEXT, extension_name TEXT "
       "NOT NULL, definition TEXT NOT NULL, scope TEXT NOT NULL, CONSTRAINT ge_tce UNIQUE "
       "(table_name, column_name, extension_name));"
       "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, "
       "'undefined', 'undefined cartesian coordinate reference system');"
       "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined geographic SRS', 0, 'NONE', 0, "
       "'undefined', 'undefined geographic coordinate reference system');");
  {
    Statement srs(db,
                  "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', "
                  "4326, ?, 'longitude/latitude coordinates in decimal degrees on the WGS 84 "
                  "spheroid')");
    // SQLITE_STATIC spares a copy, as the constant lives as long as the program.
    sqlite3_bind_text(srs.get(), 1, kWgs84Definition, -1, SQLITE_STATIC);
    srs.Run();
  }
  Exec(db, "CREATE TABLE " + t + " (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, " + c +
               " LINESTRING, number INTEGER, roadname TEXT, length_m INTEGER, minutes REAL, "
               "oneway BOOLEAN, highway TEXT);" +
               "CREATE VIRTUAL TABLE rtree_" + t + "_" + c +
               " USING rtree(id, minx, maxx, miny, maxy);");

  // Tells a layer without lines from one whose box really is at 0, 0.
  bool any = false;
  Envelope all{0, 0, 0, 0};
  {
    Statement feature(
        db,
        ("INSERT INTO " + t + " (fid, " + c +
         ", number, roadname, length_m, minutes, oneway, highway) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .c_str());
    Statement index(db, ("INSERT INTO rtree_" + t + "_" + c + " VALUES (?, ?, ?, ?, ?)").c_str());
    int64_t fid = 0;
    // The points of record r run from line_offsets[r] up to, but not including, line_offsets[r +
    // 1]. Offsets 0, 3, 3, 5 give record 0 three points, record 1 none and record 2 two. Comparing
    // r + 1 with the size also copes with an empty vector, where size() - 1 would wrap round.
    for (std::size_t r = 0; r + 1 < records.line_offsets.size() && r < records.records.size();
         ++r) {
      const uint32_t begin = records.line_offsets[r], end = records.line_offsets[r + 1];
      // Records without a line get no row. The subtraction is unsigned, so the offsets must not
      // descend.
      if (end - begin < 2) continue;
      const LonLat* points = records.line_points.data() + begin;
      const std::string blob = GeoPackageLine(points, end - begin);
      const Envelope e = EnvelopeOf(points, end - begin);
      // The first line's box replaces the zeros, which would otherwise stretch the layer's box to
      // 0, 0.
      if (!any) all = e;
      all = {std::min(all.min_x, e.min_x), std::max(all.max_x, e.max_x),
             std::min(all.min_y, e.min_y), std::max(all.max_y, e.max_y)};
      any = true;
      // Counts written rows, not records, so fid and r drift apart after a skipped record; the
      // `number` column leads back to the record.
      ++fid;
      const ImportRecord& record = records.records[r];
      sqlite3_bind_int64(feature.get(), 1, fid);
      sqlite3_bind_blob(feature.get(), 2, blob.data(), static_cast<int>(blob.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(feature.get(), 3, record.number);
      sqlite3_bind_text(feature.get(), 4, record.roadname.data(),
                        static_cast<int>(record.roadname.size()), SQLITE_TRANSIENT);
      // Records made without their ways' facts get NULLs there.
      for (int column = 5; column <= 8; ++column) sqlite3_bind_null(feature.get(), column);
      // An index past the end of `ways` means the record has no facts. Columns 5 to 8 were set to
      // NULL just before, so the last row's values do not show through.
      if (record.way < records.ways.size()) {
        const WayFacts& way = records.ways[record.way];
        sqlite3_bind_int64(feature.get(), 5, record.piece_metres);
        sqlite3_bind_double(feature.get(), 6, PieceMinutes(record.piece_metres, way.speed_kmh));
        sqlite3_bind_int(feature.get(), 7, way.one_way ? 1 : 0);
        // An empty type stays NULL. The text is bound without a copy, so it must stay in place
        // until feature.Run() has stepped.
        if (!way.highway.empty())
          sqlite3_bind_text(feature.get(), 8, way.highway.data(),
                            static_cast<int>(way.highway.size()), SQLITE_STATIC);
      }
      feature.Run();
      // The index entry shares the feature's fid, which is how a box found in the R-tree leads to
      // its row. The R-tree keeps 32-bit floats and rounds outwards, so its box may be slightly
      // larger than the line's.
      sqlite3_bind_int64(index.get(), 1, fid);
      sqlite3_bind_double(index.get(), 2, e.min_x);
      sqlite3_bind_double(index.get(), 3, e.max_x);
      sqlite3_bind_double(index.get(), 4, e.min_y);
      sqlite3_bind_double(index.get(), 5, e.max_y);
      index.Run();
    }
  }
  Exec(db, IndexTriggers(t, c, "fid"));
  WriteRestrictions(db, records);
  {
    Statement contents(db,
                       "INSERT INTO gpkg_contents (table_name, data_type, identifier, "
                       "description, min_x, min_y, max_x, max_y, srs_id) VALUES (?, 'features', "
                       "?, 'the road pieces, one per record, in the direction of travel', "
                       "?, ?, ?, ?, 4326)");
    sqlite3_bind_text(contents.get(), 1, kPiecesTable, -1, SQLITE_STATIC);
    sqlite3_bind_text(contents.get(), 2, kPiecesTable, -1, SQLITE_STATIC);
    // Without any line the four parameters stay unbound, which SQLite stores as NULL: an unknown
    // extent rather than a point at 0, 0.
    if (any) {
      sqlite3_bind_double(contents.get(), 3, all.min_x);
      sqlite3_bind_double(contents.get(), 4, all.min_y);
      sqlite3_bind_double(contents.get(), 5, all.max_x);
      sqlite3_bind_double(contents.get(), 6, all.max_y);
    }
    contents.Run();
  }
  // The layer's gpkg_contents row has to exist by now, since gpkg_geometry_columns refers to it by
  // a foreign key. The two zeros declare that the geometries have no z and no m values.
  Exec(db, "INSERT INTO gpkg_geometry_columns VALUES ('" + t + "', '" + c +
               "', 'LINESTRING', 4326, 0, 0);"
               "INSERT INTO gpkg_extensions VALUES ('" +
               t + "', '" + c +
               "', 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', "
               "'write-only');"
               "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
               "VALUES ('1', 'attributes', 'road table', 'the road table roadroute reads');"
               "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
               "VALUES ('roadroute_units', 'attributes', 'units', 'the units of the road "
               "table''s weights');"
               "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
               "VALUES ('" +
               std::string(kRestrictionsTable) +
               "', 'attributes', 'turn "
               "restrictions', 'the turn restrictions applied to the road table''s links');");
}
