#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A road table in a PostgreSQL database, named by a connection URI:
//
//   postgresql://[user[:password]@][host][:port][/dbname][?param=value&...]
//
// as libpq reads it (a host may be a socket folder, percent-encoded, or given as
// ?host=/path), with one parameter of the program's own: `table`, the road table's name
// ("1" when absent). What the URI leaves out comes from libpq's environment (PGHOST, PGUSER,
// PGPASSWORD, ...) and its password file, as for psql.

// Whether `text` is a PostgreSQL connection URI rather than a file name.
bool IsPostgresUri(const std::string& text);

struct PgLocation {
  // libpq's connection keywords and values, as its own URI parser gives them (the password
  // included when the URI holds one). Passed to libpq as values, never pasted into SQL.
  std::vector<std::pair<std::string, std::string>> parameters;
  // The road table's name: one identifier, quoted wherever SQL names it.
  std::string table;
  bool table_named = false;  // whether the URI names the table
  // The URI as messages show it: the password, if any, left out.
  std::string shown;
};

// Parses `uri`. On failure returns no location and sets `error` to a message that does not
// repeat the password.
std::optional<PgLocation> ParsePgLocation(const std::string& uri, std::string& error);

// `text` as messages may show it: a connection URI without its password; anything else as it
// is.
std::string WithoutPassword(const std::string& text);

// A libpq or server message on one line: line breaks and tabs become single spaces, and the
// trailing ones go.
std::string OneLine(const char* text);

// `identifier` as SQL names it: in double quotes, with quotes inside doubled.
std::string QuotedIdentifier(const std::string& identifier);

// The name of the layer of pieces' lines that goes with the road table `table`:
// "<table>_pieces" (a PostGIS table: number, roadname, geom, a LINESTRING in EPSG:4326).
std::string PgPiecesTable(const std::string& table);
