// The PostgreSQL reader's module's side of the map: the pieces' lines read with libpq.

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "map/geometry_reader.h"
#include "network/pg_connection.h"

namespace {

using Result = PgResult;

Result Exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {},
            bool binary = false) {
  return PgExec(conn, sql, params, binary);
}

bool Ok(const Result& r) { return PgOk(r); }

// Whether `relation` has every one of `columns`.
bool HasColumns(PGconn* conn, const std::string& relation, std::vector<std::string> columns) {
  for (const std::string& column : columns) {
    const Result r =
        Exec(conn,
             "SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1)) "
             "AND attname = $2 AND attnum > 0 AND NOT attisdropped",
             {relation, column});
    if (!Ok(r) || PQntuples(r.get()) != 1) return false;
  }
  return true;
}

std::optional<double> Number(const PGresult* rows, int row, int column) {
  if (PQgetisnull(rows, row, column)) return std::nullopt;
  const char* text = PQgetvalue(rows, row, column);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0) return std::nullopt;
  return v;
}

}  // namespace

// As ReadPgNetworkGeometry (map/pg_geometry_reader.h) promises, into `out`.
extern "C" void RoadroutePgGeometry(const std::string& uri, const std::string& table,
                                    const QueryState& state, GeometryRead& out) {
  out = GeometryRead();
  std::string error;
  std::optional<PgLocation> location = ParsePgLocation(uri, error);
  if (!location || !location->UseTable(table, error)) {
    out.error = error;
    return;
  }
  location->LimitStatements();
  const std::string where = "the PostgreSQL database \"" + location->shown + "\"";
  auto conn = ConnectPg(*location, error);
  if (!conn) {
    out.error = "cannot connect to " + where + ": " + error;
    return;
  }
  PGconn* c = conn->get();
  const auto failed = [&](const std::string& what) {
    out.error = "cannot read " + what + " in " + where + ": " + OneLine(PQerrorMessage(c));
  };
  // A snapshot, and a scan of the road table from its first row: the order the table was
  // read in when its records were loaded.
  if (!Ok(Exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) ||
      !Ok(Exec(c, "SET LOCAL synchronize_seqscans = off")))
    return failed("the map");
  // A layer whose name PostgreSQL would cut short would be another table: there is none.
  const std::string pieces = PgPiecesTable(location->table);
  const bool layer_named = FitsPgName(pieces);

  const Result postgis = Exec(c, "SELECT 1 FROM pg_extension WHERE extname = 'postgis'");
  if (layer_named && Ok(postgis) && PQntuples(postgis.get()) == 1 && HasColumns(c, pieces, {"number", "geom"})) {
    // Binary results: the number as a big-endian int8, the line as well-known binary, its
    // SRID as a big-endian int4.
    const Result rows = Exec(c,
                             "SELECT number::int8, ST_AsBinary(geom), ST_SRID(geom) FROM " +
                                 QuotedIdentifier(pieces) + " WHERE geom IS NOT NULL",
                             {}, true);
    if (!Ok(rows)) return failed("the layer \"" + pieces + "\"");
    NumberedLines lines(state);
    for (int r = 0; r < PQntuples(rows.get()); ++r) {
      if (PQgetisnull(rows.get(), r, 0) || PQgetlength(rows.get(), r, 0) != 8) continue;
      // A line in a known system other than longitude and latitude would be read as degrees
      // and pick wrongly; an unknown one (0) is read as degrees, where the range checks hold.
      if (PQgetlength(rows.get(), r, 2) == 4) {
        uint32_t srid_bits;
        std::memcpy(&srid_bits, PQgetvalue(rows.get(), r, 2), sizeof srid_bits);
        if constexpr (std::endian::native == std::endian::little)
          srid_bits = __builtin_bswap32(srid_bits);
        const auto srid = static_cast<int32_t>(srid_bits);
        if (srid != 0 && srid != 4326) {
          out = GeometryRead();
          out.error = "the layer \"" + pieces + "\" in " + where + " is in SRID " +
                      std::to_string(srid) +
                      ", not in longitude and latitude (EPSG:4326); convert it, for example "
                      "with ST_Transform(geom, 4326)";
          Exec(c, "COMMIT");
          return;
        }
      }
      uint64_t bits;
      std::memcpy(&bits, PQgetvalue(rows.get(), r, 0), sizeof bits);
      if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
      const auto* wkb = reinterpret_cast<const unsigned char*>(PQgetvalue(rows.get(), r, 1));
      if (auto line = DecodeWkbLine(wkb, static_cast<std::size_t>(PQgetlength(rows.get(), r, 1))))
        lines.Add(static_cast<int64_t>(bits), std::move(*line));
    }
    out.geometry = std::move(lines).Geometry();
  } else if (HasColumns(c, location->table, {"x", "y"})) {
    const Result rows =
        Exec(c, "SELECT x::text, y::text FROM " + QuotedIdentifier(location->table));
    if (!Ok(rows)) return failed("the end points of the table \"" + location->table + "\"");
    std::vector<std::optional<MapPoint>> ends;
    const int n = PQntuples(rows.get());
    for (int r = 0; r < n && ends.size() < state.network_nodes.size(); ++r) {
      const auto x = Number(rows.get(), r, 0), y = Number(rows.get(), r, 1);
      ends.push_back(x && y ? std::optional<MapPoint>(MapPoint{*x, *y}) : std::nullopt);
    }
    ends.resize(state.network_nodes.size());
    out.geometry = GeometryFromEndPoints(state, ends);
  }
  Exec(c, "COMMIT");
}
