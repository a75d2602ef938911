#pragma once

#include <string>

// The program's own modules, loaded when a run first needs them: the PostgreSQL reader and
// writer, which bring libpq and, with it, the TLS and Kerberos libraries, so that a run on an
// SQLite file loads none of them. A module sits next to the program in a build, and in the
// program's folder of the library folder once installed (as the window's plugin does).

// The function `symbol` of the module `module` (a file name without ".so"), loading the
// module the first time; null, with `error` saying why (the loader's own reason, which names
// a missing library), when it cannot be loaded.
void* ModuleSymbol(const char* module, const char* symbol, std::string& error);

// roadroute's PostgreSQL reader (network/pg_module.h), and roadroute-import's PostgreSQL
// side (import/pg_road_io.h).
inline constexpr char kPgModule[] = "roadroute_pg";
inline constexpr char kPgImportModule[] = "roadroute_import_pg";
