#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "network/pg_location.h"

// Connections to PostgreSQL with libpq: for the PostgreSQL modules only, so that a program
// that reads SQLite files never loads libpq (see network/module_loader.h).

// How long a connection may take to be made, and a reading statement to run, unless the URI
// or libpq's environment (PGCONNECT_TIMEOUT, PGOPTIONS) says otherwise: a server that accepts
// and never answers, or a table that never ends, is then an error rather than a wait without
// end.
inline constexpr int kPgConnectTimeoutSeconds = 10;
inline constexpr int kPgStatementTimeoutSeconds = 300;

struct PgLocation {
  // libpq's connection keywords and values, as its own URI parser gives them (the password
  // included when the URI holds one), with the connect timeout's default. Passed to libpq as
  // values, never pasted into SQL.
  std::vector<std::pair<std::string, std::string>> parameters;
  // The road table's name: one identifier, quoted wherever SQL names it.
  std::string table;
  bool table_named = false;  // whether the URI names the table
  // The URI as messages show it: the password, if any, left out.
  std::string shown;

  // Names the table `name` unless the URI does; false (with `error` set) when the name is
  // longer than PostgreSQL keeps.
  bool UseTable(const std::string& name, std::string& error);
  // Adds the statement timeout's default to the options a reading connection sends.
  void LimitStatements();
};

// Parses `uri`. On failure returns no location and sets `error` to a message that does not
// repeat the password. A table name longer than kPgNameLimit bytes is a failure.
std::optional<PgLocation> ParsePgLocation(const std::string& uri, std::string& error);

using PgConnection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Connects to `location`; on failure returns none and sets `error` to libpq's reason on one
// line (which never holds the password).
std::optional<PgConnection> ConnectPg(const PgLocation& location, std::string& error);

// `sql` with `params` as values; `binary` asks for the results in binary form.
PgResult PgExec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {},
                bool binary = false);
// Whether `r` is a command's or a query's success.
bool PgOk(const PgResult& r);
