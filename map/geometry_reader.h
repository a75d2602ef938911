#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/geometry.h"
#include "network/road_network.h"
#include "network/road_table.h"
#include "network/sqlite_deadline.h"

struct sqlite3;

// Reading the pieces' lines of a road database, without GDAL: the stored polylines of the
// GeoPackage feature layer the importer writes are read with SQLite and decoded
// by codec/wkb.h.

// The feature layer of pieces the importer writes beside the road table "1": one row per
// record that is a piece, with the record's `number`, its name and its line.
inline constexpr const char kPiecesLayer[] = "roadroute_pieces";

// The feature layer that draws the road table `table` in a GeoPackage: kPiecesLayer for the
// table "1", else "<table>_pieces" (as in PostgreSQL). A layer draws only its own table.
std::string PiecesLayerOf(const std::string& table);

struct GeometryRead {
  NetworkGeometry geometry;          // source None when the file holds neither lines nor `x`/`y`
  std::optional<std::string> error;  // why the stored lines could not be read
  // Lines left out because a point is not finite or, on a geographic map, not a longitude
  // and latitude (UsableLine); their records have no line.
  std::size_t left_out = 0;
};

// Reads the lines of the road table `table` of the SQLite database `db` (which it only reads):
// from the feature layer PiecesLayerOf(table) when the file has one, matched to records by
// `number`; else from `ends`, the table's own `x`/`y` columns read with its records, drawn by
// the links of `network` (loaded from the same table); else none. Records are in table order,
// as `network.network_nodes` holds them. A feature layer whose spatial reference system is
// not EPSG:4326 (longitude and latitude) is refused, and so is a read that takes longer than
// `time_limit`.
GeometryRead ReadNetworkGeometry(sqlite3* db, const std::string& table, const RoadNetwork& network,
                                 const EndPointColumns* ends,
                                 std::chrono::milliseconds time_limit = kDefaultReadLimit);

// The lines drawn from a table's `x`/`y` columns (see GeometryFromEndPoints): a point that
// is not a number leaves its record without an end, one that cannot be measured
// (UsableLine) too, counted in `left_out`.
GeometryRead GeometryFromColumns(const RoadNetwork& network, const EndPointColumns& ends);

// The stored lines of the pieces, matched to the records of a loaded network by `number`:
// each line goes to the first record in table order bearing its number, as links do; lines
// of numbers the network does not hold are left out.
class NumberedLines {
 public:
  explicit NumberedLines(const RoadNetwork& network);
  void Add(int64_t number, std::vector<MapPoint> line);
  // One line per record, in table order (empty for a record without one); source Stored.
  NetworkGeometry Geometry() &&;

 private:
  std::vector<std::vector<MapPoint>> lines_;
  std::unordered_map<int64_t, std::size_t> record_of_;
};

// The lines drawn from end points: `ends[r]` is where record r ends (none when its cells are
// empty), `road[r]` and `an_road[r]` the numbers its links name (EndPointColumns); each
// record is drawn from the end point of the record of least number whose link names it, to
// its own end point, or as its end point alone when no link names it. The records a line
// joins are found by the numbers links name, not by the nodes they lead to (which a record's
// `temp` decides), so that every record is drawn where it lies, whatever the rows' order.
NetworkGeometry GeometryFromEndPoints(const RoadNetwork& network,
                                      const std::vector<std::optional<MapPoint>>& ends,
                                      std::span<const int32_t> road,
                                      std::span<const int32_t> an_road);
