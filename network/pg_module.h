#pragma once

#include <QString>
#include <optional>
#include <string>

#include "network/message.h"
#include "network/road_table.h"

// The PostgreSQL reader's module, kPgModule (see network/module_loader.h): the only part
// of roadroute that links libpq, loaded when a connection URI is first opened.

// What the module read when it opened a connection.
struct PgTableRead {
  std::optional<ReadResult> table;
  std::optional<RoadUnits> units;
  std::string table_name;  // the road table read: the URI's, else the one asked for, else "1"
};

// The module's reader, "RoadroutePgOpen": connects to the database that `uri` names as the
// Qt SQL connection `connection` and reads its road table (the URI's `table`, else `table`
// when not empty, else "1") into `read`; sets `failure` when it cannot, and then leaves no
// connection behind. As OpenPgRoadDatabase (network/pg_database.h) promises.
inline constexpr char kPgOpenSymbol[] = "RoadroutePgOpen";
using PgOpenFunction = void (*)(const QString& uri, const QString& connection, const QString& table,
                                PgTableRead& read, std::optional<Message>& failure);
