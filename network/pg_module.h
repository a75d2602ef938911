#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "network/message.h"
#include "network/road_table.h"

// The PostgreSQL reader's module, kPgModule (see network/module_loader.h): the only part
// of roadroute that links libpq, loaded when a connection URI is first opened.

// What the module read in one snapshot.
struct PgTableRead {
  std::optional<ReadResult> table;
  std::optional<RoadUnits> units;
  std::string table_name;  // the road table read: the URI's, else the one asked for, else "1"
  std::string table_oid;   // its pg_class OID, as text
  std::optional<EndPointColumns> ends;  // its `x`/`y`, when asked for and it has both
  std::optional<LayerLines> layer;      // its pieces layer, when asked for and there is one
};

// The module's reader, "RoadroutePgOpen": connects with libpq to the database that `uri`
// names and reads its road table (the URI's `table`, else `table` when not empty, else "1")
// into `read`, with its map's data when `with_map`, in one read-only snapshot; sets
// `failure` when it cannot. The read ends in an error after `time_limit` (the server's
// statement_timeout is set from it too), and when its rows pass KeptRowsLimit()
// (network/read_limit.h). As RoadSource::Open (network/road_source.h) promises.
inline constexpr char kPgOpenSymbol[] = "RoadroutePgOpen";
using PgOpenFunction = void (*)(const std::string& uri, const std::string& table, bool with_map,
                                std::chrono::milliseconds time_limit, PgTableRead& read,
                                std::optional<Message>& failure);
