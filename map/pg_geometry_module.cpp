/*
 * Reads the map's lines from PostgreSQL through a function looked up at run time in a separately
 * loaded module, and reports a failed lookup in the result's error.
 */
#include "map/pg_geometry_reader.h"

#include "network/module_loader.h"
#include "network/pg_location.h"

namespace {

// The module's reader of the lines, "RoadroutePgGeometry" (map/pg_geometry_reader.cpp).
using PgGeometryFunction = void (*)(const std::string& uri, const std::string& table,
                                    const QueryState& state, GeometryRead& out);

}  // namespace

GeometryRead ReadPgNetworkGeometry(const std::string& uri, const std::string& table,
                                   const QueryState& state) {
  GeometryRead out;
  std::string why;
  // The cast is unchecked: PgGeometryFunction must match the parameters of the module's extern "C"
  // function exactly.
  const auto read =
      reinterpret_cast<PgGeometryFunction>(ModuleSymbol(kPgModule, "RoadroutePgGeometry", why));
  if (read == nullptr)
    out.error = "cannot read the map of the PostgreSQL database \"" + WithoutPassword(uri) +
                "\": roadroute's PostgreSQL module cannot be loaded (it needs the Debian package "
                "libpq5): " + why;
  else
    read(uri, table, state, out);
  return out;
}
