#pragma once

#include <cstddef>
#include <string>

// A road table in a PostgreSQL database, named by a connection URI:
//
//   postgresql://[user[:password]@][host][:port][/dbname][?param=value&...]
//
// as libpq reads it (a host may be a socket folder, percent-encoded, or given as
// ?host=/path), with one parameter of the program's own: `table`, the road table's name
// ("1" when absent). What the URI leaves out comes from libpq's environment (PGHOST, PGUSER,
// PGPASSWORD, ...) and its password file, as for psql. Reading one needs libpq, which only
// the PostgreSQL modules load (network/pg_connection.h); the texts here need nothing.

// Whether `text` is a PostgreSQL connection URI rather than a file name.
bool IsPostgresUri(const std::string& text);

// Whether `text` has the form of libpq's other connection string, `keyword=value ...`
// (one of libpq's keywords, then `=`). The programs take a database only as a file name or a URI: such a text
// is refused rather than taken for a file's name.
bool LooksLikeConnectionString(const std::string& text);

// `text` as messages may show it: a connection URI without its password (in the user
// information, even with `?` or `/` unencoded in it) and without the value of every query
// item whose key, percent-decoded as libpq decodes it, is a secret (IsSecretKeyword), a
// key=value connection string without its secrets' values; anything else as it is. A
// database name that is itself a connection string or URI is left out too.
std::string WithoutPassword(const std::string& text);

// Whether libpq keeps the value of the connection keyword `keyword` secret (its display
// character "*": the password, the key's passphrase), in any case.
bool IsSecretKeyword(const std::string& keyword);

// `in` with its %XX escapes decoded, as URIs and libpq decode them; false on a broken escape.
bool PercentDecode(const std::string& in, std::string& out);

// PostgreSQL cuts longer names to their first 63 bytes without an error, so that a longer
// name would name another table: such names are refused before anything is read or written.
inline constexpr std::size_t kPgNameLimit = 63;
bool FitsPgName(const std::string& name);

// A libpq or server message on one line: line breaks and tabs become single spaces, and the
// trailing ones go.
std::string OneLine(const char* text);

// `identifier` as SQL names it: in double quotes, with quotes inside doubled.
std::string QuotedIdentifier(const std::string& identifier);

// The name of the layer of pieces' lines that goes with the road table `table`:
// "<table>_pieces" (a PostGIS table: number, roadname, geom, a LINESTRING in EPSG:4326).
std::string PgPiecesTable(const std::string& table);
