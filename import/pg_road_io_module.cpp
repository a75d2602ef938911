/*
 * Forwards the importer's PostgreSQL calls to functions looked up by name in a separately loaded
 * module, so a module that cannot be loaded surfaces as an ImportError from the call that needed
 * it. Each wrapper loads its function, passes a local `error` string for it to fill, and hands
 * that string to ThrowIf, which throws when it is not empty. Results come back through output
 * parameters and are returned only after that check.
 */
#include "import/import_error.h"
#include "import/pg_road_io.h"
#include "network/module_loader.h"
#include "network/pg_location.h"

namespace {

// The module's functions (import/pg_road_io.cpp), each reporting a failure in `error`.
using CheckFunction = void (*)(const std::string& uri, bool force, std::string& error);
using WriteFunction = void (*)(const std::string& uri, const RoadRecords& records, bool force,
                               const std::function<void(double)>& progress, std::string& note,
                               std::string& error);
using ReadFunction = void (*)(const std::string& uri, const std::function<void(double)>& progress,
                              RoadSource& source, std::string& error);

// The cast is unchecked: `Function` must match the signature of the module's function, or the call
// is undefined. `uri` serves only the message here.
template <typename Function>
Function Load(const char* symbol, const std::string& uri) {
  std::string why;
  if (void* found = ModuleSymbol(kPgImportModule, symbol, why))
    return reinterpret_cast<Function>(found);
  throw ImportError("cannot use the PostgreSQL database \"" + WithoutPassword(uri) +
                    "\": roadroute-import's PostgreSQL module cannot be loaded (it needs the "
                    "Debian package libpq5): " +
                    why);
}

void ThrowIf(const std::string& error) {
  if (!error.empty()) throw ImportError(error);
}

}  // namespace

void CheckPgOutput(const std::string& uri, bool force) {
  std::string error;
  Load<CheckFunction>("RoadroutePgCheckOutput", uri)(uri, force, error);
  ThrowIf(error);
}

std::string WritePgRoadTable(const std::string& uri, const RoadRecords& records, bool force,
                             const std::function<void(double)>& progress) {
  std::string note, error;
  Load<WriteFunction>("RoadroutePgWrite", uri)(uri, records, force, progress, note, error);
  ThrowIf(error);
  return note;
}

RoadSource ReadPgRoutingEdges(const std::string& uri, Progress& progress) {
  RoadSource source;
  std::string error;
  // The module gets a plain callback; the fractions it reports count as the reading stage.
  Load<ReadFunction>("RoadroutePgReadEdges", uri)(
      uri, [&](double fraction) { progress.Update(Progress::Stage::Reading, fraction); }, source,
      error);
  ThrowIf(error);
  return source;
}
