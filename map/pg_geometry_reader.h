#pragma once

#include <string>

#include "map/geometry_reader.h"

// Reading the pieces' lines of a road table in PostgreSQL, with libpq and without Qt.

// Reads the lines of the road table that the connection URI `uri` names (its `table`, else
// `table` when not empty, else "1"; see network/pg_location.h), in one read-only
// transaction: from the PostGIS layer PgPiecesTable(table) when the database has one
// (each LINESTRING matched to records by `number`), else from the road table's `x`/`y`
// columns, drawn by the links of `state` (loaded from the same table, rows in the order a
// plain scan gives them, as the table was read), else none. Errors name the URI without its
// password.
GeometryRead ReadPgNetworkGeometry(const std::string& uri, const std::string& table,
                                   const QueryState& state);
