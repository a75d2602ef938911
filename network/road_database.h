#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "network/message.h"
#include "network/read_limit.h"
#include "network/road_table.h"

// The road database: an SQLite file opened read-only, holding the road table "1".

// Opens `path` read-only as the Qt SQL connection `connection` and checks that it is an
// SQLite database holding the road table. On failure returns a message naming the path and
// leaves no connection behind. Never creates or changes a file, not even beside the database
// (a database in WAL mode gets no log or shared-memory file), so a read-only folder will do.
// A database that needs a write undone first (a hot journal) is refused with a message that
// says so.
//
// `path` may instead be a PostgreSQL connection URI (postgresql://...; see
// network/pg_database.h), whose table is then read whole while it is opened. `table` names
// the road table when it is not "1" (a URI's own `table` parameter comes first).
std::optional<Message> OpenRoadDatabase(const QString& path, const QString& connection,
                                        const QString& table = {});

// Closes and removes the connection.
void CloseRoadDatabase(const QString& connection);

// Reads the nine road columns, by name, of every record in table order, straight into the
// table's typed columns: through SQLite's own interface for an SQLite connection, through
// Qt SQL (a forward-only query, values by position) for other drivers. A name stored as a
// BLOB is taken as Big5 and decoded here; a BLOB that is not valid Big5 becomes a cell that
// fails when the loader reads it. An SQLite read that takes longer than `time_limit` (a
// view without end) is stopped and gives no record, only its error.
ReadResult ReadRoadTable(const QString& connection,
                         std::chrono::milliseconds time_limit = kDefaultReadLimit);

// The file an SQLite connection reads; empty for other drivers.
QString RoadDatabaseFile(const QString& connection);

// ReadRoadTable for a reader on any thread: an SQLite connection's handle may be used from
// any thread (SQLite serialises its use), so the table can be read off the thread that owns
// the connection. Empty for other drivers, whose connections belong to their thread. The
// connection must stay open until the reader has run.
std::function<ReadResult()> AnyThreadTableReader(const QString& connection);

// The database's units; none when it has no `roadroute_units` row with a length unit.
std::optional<RoadUnits> ReadUnits(const QString& connection);

// Decodes Big5 bytes to UTF-8; none when the bytes are not valid Big5.
std::optional<std::string> DecodeBig5(const QByteArray& bytes);
