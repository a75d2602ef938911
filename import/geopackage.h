#pragma once

#include <sqlite3.h>

#include "import/road_records.h"

// The GeoPackage (OGC GeoPackage 1.3) around the road table: an SQLite file whose feature
// layer holds each record's piece as a LINESTRING in EPSG:4326, so that GIS tools open the
// output; the road table "1" and roadroute_units stay as they are and are registered as
// attribute tables.

// The feature layer: one row per record with a line (the piece records; not the entry record
// nor the chain records), with the record's `number` and name, then its piece's length in
// metres (`length_m`), minutes (`minutes`), whether its way is one-way (`oneway`, 0 or 1) and
// the way's OpenStreetMap `highway` type (NULL where the source gives none).
inline constexpr const char kPiecesTable[] = "roadroute_pieces";
inline constexpr const char kGeometryColumn[] = "geom";

// The turn restrictions applied, an attribute table: one row for each `from` and `to` way of
// a relation that changed the links, with the relation's id, its kind ("no_left_turn"), the
// OpenStreetMap ids of the ways and either the via node's id (`via_node`) or the via ways'
// ids in order, separated by ";" (`via_ways`).
inline constexpr const char kRestrictionsTable[] = "roadroute_restrictions";

// Writes the GeoPackage tables, the feature layer and its R-tree spatial index into `db`,
// which holds the road table and roadroute_units, inside the caller's transaction, and marks
// the file as a GeoPackage 1.3 (application_id "GPKG", user_version 10300). Throws
// ImportError on failure.
void WriteGeoPackage(sqlite3* db, const RoadRecords& records);

// The GeoPackage geometry blob of a LINESTRING in EPSG:4326: the standard binary header with
// an [minx, maxx, miny, maxy] envelope, then the line as little-endian WKB.
std::string GeoPackageLine(const LonLat* points, std::size_t count);
