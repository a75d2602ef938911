/*
 * Finds the line of each record, from a GeoPackage layer stored beside the table when there is
 * one, else from end point columns when the caller passes them. Stored lines are decoded, checked
 * and matched to records by number; column points are joined along the links that name a record.
 * Both results follow the order of `network_nodes`. Failures come back as text in `error`, and
 * `left_out` counts the lines and points that UsableLine turns down.
 */
#include "map/geometry_reader.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "codec/wkb.h"
#include "network/road_schema.h"

namespace {

// Owns one prepared statement; `stmt` is null when preparing failed, which sqlite3_finalize
// accepts. Row gives false for an error as well as for the end of the rows, so a caller that must
// tell them apart steps the statement itself.
struct Query {
  sqlite3_stmt* stmt = nullptr;
  Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Query() { sqlite3_finalize(stmt); }
  bool ok() const { return stmt != nullptr; }
  bool Row() { return stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW; }
};

// `name` as SQL names it.
std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

bool HasPiecesLayer(sqlite3* db, const std::string& layer_name) {
  Query q(db,
          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'gpkg_geometry_columns'");
  if (!q.Row()) return false;
  Query layer(db, "SELECT 1 FROM gpkg_geometry_columns WHERE table_name = ?");
  if (!layer.ok()) return false;
  sqlite3_bind_text(layer.stmt, 1, layer_name.c_str(), -1, SQLITE_TRANSIENT);
  return layer.Row();
}

// Whether the layer's spatial reference system is EPSG:4326; why not, when it is not. The
// system is looked up by its id, which a GeoPackage may number as it likes.
std::optional<std::string> NotLonLat(sqlite3* db, const std::string& layer_name) {
  Query layer(db, "SELECT srs_id FROM gpkg_geometry_columns WHERE table_name = ?");
  if (!layer.ok()) return std::string("cannot read the map layer: ") + sqlite3_errmsg(db);
  sqlite3_bind_text(layer.stmt, 1, layer_name.c_str(), -1, SQLITE_TRANSIENT);
  if (!layer.Row() || sqlite3_column_type(layer.stmt, 0) != SQLITE_INTEGER)
    return std::string("the map layer names no spatial reference system");
  const sqlite3_int64 srs_id = sqlite3_column_int64(layer.stmt, 0);
  Query system(db,
               "SELECT organization, organization_coordsys_id FROM gpkg_spatial_ref_sys "
               "WHERE srs_id = ?");
  std::string named = "SRS " + std::to_string(srs_id);
  if (system.ok()) {
    sqlite3_bind_int64(system.stmt, 1, srs_id);
    if (system.Row()) {
      const auto* organization =
          reinterpret_cast<const char*>(sqlite3_column_text(system.stmt, 0));
      const sqlite3_int64 code = sqlite3_column_int64(system.stmt, 1);
      // A listed system is judged by its organization and code, not its id: srs_id 100 listed as
      // EPSG 4326 passes, while srs_id 4326 listed as something else is refused.
      if (organization != nullptr && sqlite3_stricmp(organization, "EPSG") == 0 && code == 4326)
        return std::nullopt;
      if (organization != nullptr)
        named += " (" + std::string(organization) + ":" + std::to_string(code) + ")";
    } else if (srs_id == 4326) {
      // A file without the table of systems: the GeoPackage's own number for WGS 84.
      return std::nullopt;
    }
  } else if (srs_id == 4326) {
    return std::nullopt;
  }
  return "the map layer is in " + named +
         ", not in longitude and latitude (EPSG:4326); convert it, for example with "
         "ogr2ogr -t_srs EPSG:4326";
}

GeometryRead ReadStoredLines(sqlite3* db, const std::string& layer_name,
                             const RoadNetwork& network) {
  GeometryRead out;
  if (auto why = NotLonLat(db, layer_name)) {
    out.error = std::move(why);
    return out;
  }
  NumberedLines lines(network);
  const std::string sql = "SELECT number, geom FROM " + QuotedName(layer_name);
  Query q(db, sql.c_str());
  if (!q.ok()) {
    out.error = std::string("cannot read the map layer: ") + sqlite3_errmsg(db);
    return out;
  }
  int rc;
  // `rc` outlives the loop because a failed step ends it just as the last row does; only
  // SQLITE_DONE means that all rows were read.
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    // Rows without an integer number or a decodable line are passed over without counting in
    // `left_out`.
    if (sqlite3_column_type(q.stmt, 0) != SQLITE_INTEGER) continue;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(q.stmt, 1));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, 1));
    auto line = DecodeGeoPackageLine(blob, size);
    if (!line) continue;
    if (UsableLine(*line, true))
      lines.Add(sqlite3_column_int64(q.stmt, 0), std::move(*line));
    else
      ++out.left_out;
  }
  if (rc != SQLITE_DONE) {
    out.error = std::string("cannot read the map layer: ") + sqlite3_errmsg(db);
    return out;
  }
  out.geometry = std::move(lines).Geometry();
  return out;
}

}  // namespace

std::string PiecesLayerOf(const std::string& table) {
  return table == kRoadTableName ? std::string(kPiecesLayer) : table + "_pieces";
}

GeometryRead GeometryFromColumns(const RoadNetwork& network, const EndPointColumns& ends) {
  GeometryRead out;
  const std::size_t records = network.network_nodes.size();
  std::vector<std::optional<MapPoint>> points(records);
  for (std::size_t r = 0; r < records && r < ends.x.size() && r < ends.y.size(); ++r) {
    const MapPoint end{ends.x[r], ends.y[r]};
    // NaN in either column means that the record has no end point, so it is not counted as left
    // out.
    if (std::isnan(end.x) || std::isnan(end.y)) continue;
    // Checked as plane units, since the columns need not hold degrees: x = 200 passes here and
    // later clears `lon_lat`.
    if (UsableLine({&end, 1}, false))
      points[r] = end;
    else
      ++out.left_out;
  }
  out.geometry = GeometryFromEndPoints(network, points, ends.road, ends.an_road);
  return out;
}

GeometryRead ReadNetworkGeometry(sqlite3* db, const std::string& table, const RoadNetwork& network,
                                 const EndPointColumns* ends,
                                 std::chrono::milliseconds time_limit) {
  GeometryRead out;
  const SqliteDeadline deadline(db, time_limit);
  const std::string layer = PiecesLayerOf(table);
  // A layer that exists is the one used even if reading it fails: its error is returned and the
  // columns are not tried.
  if (HasPiecesLayer(db, layer))
    out = ReadStoredLines(db, layer, network);
  else if (ends != nullptr)
    out = GeometryFromColumns(network, *ends);
  // Tested last, so that a partial result or the error of a stopped statement gives way to this
  // one message.
  if (deadline.expired()) {
    out = {};
    out.error = "reading the map took longer than " + deadline.LimitText() +
                " and was stopped (a view without end?)";
  }
  return out;
}

NumberedLines::NumberedLines(const RoadNetwork& network) : lines_(network.network_nodes.size()) {
  // Walks backwards so that the first record bearing a number is the one kept: for numbers 7, 5,
  // 7, record 2 claims 7 and record 0 then overwrites it.
  for (std::size_t r = network.network_nodes.size(); r-- > 0;)
    record_of_[network.network_nodes[r]->number] = r;
}

// A number no record bears is ignored, and a later line for the same number replaces the earlier
// one.
void NumberedLines::Add(int64_t number, std::vector<MapPoint> line) {
  const auto found = record_of_.find(number);
  if (found != record_of_.end()) lines_[found->second] = std::move(line);
}

// Records that got no line still add an empty one, which keeps record r's line at offsets[r].
NetworkGeometry NumberedLines::Geometry() && {
  NetworkGeometry geometry;
  geometry.source = GeometrySource::Stored;
  for (const auto& line : lines_) geometry.AddLine(line);
  return geometry;
}

NetworkGeometry GeometryFromEndPoints(const RoadNetwork& network,
                                      const std::vector<std::optional<MapPoint>>& ends,
                                      std::span<const int32_t> road,
                                      std::span<const int32_t> an_road) {
  NetworkGeometry geometry;
  const std::size_t records = network.network_nodes.size();
  // The numbers in order, each with the first record in table order bearing it, as links
  // find the record they name.
  std::vector<std::pair<int32_t, uint32_t>> numbered(records);
  for (std::size_t r = 0; r < records; ++r)
    numbered[r] = {network.network_nodes[r]->number, static_cast<uint32_t>(r)};
  // Equal numbers must stay in table order, as lower_bound stops at the first: 7, 5, 7 sorts to
  // (5,1), (7,0), (7,2), so 7 names record 0.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto named = [&](int32_t number) -> std::optional<uint32_t> {
    if (number < 1) return std::nullopt;
    const auto found =
        std::lower_bound(numbered.begin(), numbered.end(), number,
                         [](const auto& entry, int32_t n) { return entry.first < n; });
    if (found == numbered.end() || found->first != number) return std::nullopt;
    return found->second;
  };
  // Each record's line starts where the record of least number that names it in a link
  // ends (of equal numbers the first in table order): the same record whatever the rows'
  // order.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> from(records, kNone);
  const auto number_of = [&](std::size_t r) { return network.network_nodes[r]->number; };
  for (std::size_t q = 0; q < records; ++q)
    for (const std::span<const int32_t> links : {road, an_road}) {
      if (q >= links.size()) continue;
      const auto target = named(links[q]);
      // The strict comparison keeps the earlier record on equal numbers. If records numbered 9 and
      // then 4 both link to one target, 9 is taken first and 4 replaces it.
      if (target && (from[*target] == kNone || number_of(q) < number_of(from[*target])))
        from[*target] = q;
    }
  bool any = false;
  for (std::size_t r = 0; r < records; ++r) {
    std::vector<MapPoint> line;
    // No end point gives an empty line, an end point without a known start a line of one point,
    // and both together a line of two.
    if (r < ends.size() && ends[r]) {
      if (from[r] != kNone && from[r] < ends.size() && ends[from[r]])
        line.push_back(*ends[from[r]]);
      line.push_back(*ends[r]);
      any = true;
      const MapPoint& p = *ends[r];
      if (!(std::fabs(p.x) <= 180 && std::fabs(p.y) <= 90)) geometry.lon_lat = false;
    }
    geometry.AddLine(line);
  }
  geometry.source = any ? GeometrySource::EndPoints : GeometrySource::None;
  // Without a single end point the offsets are dropped too, so RecordCount is 0 rather than the
  // number of records.
  if (!any) geometry = {};
  return geometry;
}
