#pragma once

#include <functional>
#include <string>

#include "import/progress.h"
#include "import/road_records.h"
#include "import/road_source.h"

// The importer's PostgreSQL side: a road table written to a PostgreSQL database, and a
// pgRouting edge table read from one. Both name their database and table with a connection
// URI (postgresql://[user@]host[:port]/dbname?table=NAME, see network/pg_location.h).

// Connects to the database `uri` names and checks that its road table may be written: it
// and its layer of pieces' lines must not exist unless `force`. Called before the input is
// read. Throws ImportError.
void CheckPgOutput(const std::string& uri, bool force);

// Writes `records` as the road table the URI names (the loader's columns and the end points
// `x`, `y`; with PostGIS, also `geom`, each record's end point, and the layer of the pieces'
// lines, PgPiecesTable(table), one LINESTRING per record that is a piece) and its row of
// `roadroute_units` (length_unit, time_unit, road_table), in one transaction: the rows go into
// a new table that is renamed over the old one (replaced only with `force`) when the
// transaction commits, so a reader sees the old table or the whole new one, and a failure
// leaves the old one. Returns a note for the summary (empty when there is none).
std::string WritePgRoadTable(const std::string& uri, const RoadRecords& records, bool force,
                             const std::function<void(double)>& progress);

// Reads the pgRouting edge table the URI names (`id` or `gid`, `source`, `target`, `cost`,
// `reverse_cost`; optional `name`, `length_m`, `maxspeed_forward`, and the end points as
// `x1`, `y1`, `x2`, `y2` or a PostGIS line `the_geom` or `geom`), as osm2pgrouting makes it,
// in one read-only transaction. Each edge becomes a way of two places (its source and target
// vertices) that may be driven forward where `cost` is not negative and backward where
// `reverse_cost` is not negative; its length is `length_m` where the table has it. Edges that
// may be driven in neither direction, and loops, are left out. Throws ImportError.
RoadSource ReadPgRoutingEdges(const std::string& uri, Progress& progress);
