#pragma once

#include <QString>
#include <optional>
#include <string>

#include "network/message.h"
#include "network/road_table.h"

// The road table read from a PostgreSQL server through Qt's PostgreSQL driver (QPSQL), by the
// module kPgModule (network/pg_module.h), which is loaded when the first URI is opened: a
// program that only reads SQLite files loads neither libpq nor the driver. A module that
// cannot be loaded is an error of opening that names the Debian packages it needs.
//
// The whole table is read while the database is opened, inside one read-only transaction
// (a snapshot: the table, its units and nothing else, as they stood together), so that every
// failure - a server that does not answer, a refused login, a missing database, table or
// column, a table without records, a connection lost part way - is an error of opening, with
// nothing loaded, and a reader never holds a transaction open while a person uses the window.

// Connects to the database that `uri` names (see network/pg_location.h), as the Qt SQL
// connection `connection`, and reads the road table named by the URI's `table`, else by
// `table` when not empty, else "1". Returns why it failed, naming the URI without its
// password; no connection is then left behind.
std::optional<Message> OpenPgRoadDatabase(const QString& uri, const QString& connection,
                                          const QString& table);

// The table read when `connection` was opened, handed over once; none for a connection that
// is not a PostgreSQL one.
std::optional<ReadResult> TakePgRoadTable(const QString& connection);

// Whether `connection` is a PostgreSQL one; its units, if the database names them.
bool IsPgConnection(const QString& connection);
std::optional<RoadUnits> PgUnits(const QString& connection);

// Where `connection` read its table: the connection URI as it was given (with its password,
// if it held one: for connecting again, never for showing) and the road table's name; none
// for a connection that is not a PostgreSQL one.
struct PgSource {
  std::string uri;
  std::string table;
};
std::optional<PgSource> PgSourceOf(const QString& connection);

// Forgets what was read for `connection`.
void ForgetPgRead(const QString& connection);
