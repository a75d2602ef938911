#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "form/form_model.h"
#include "map/geometry_reader.h"
#include "network/message.h"
#include "network/prepared_file.h"
#include "network/read_limit.h"
#include "routes/contraction_hierarchy.h"

// Where a run without a window gets its network and its map: a prepared file in the cache
// folder when one matches the database (read without Qt), else the database itself, read by
// the program's source module (which links Qt SQL and libpq), preparing it for the next run.

// The database a run reads, once its network is loaded into the run's form.
class HeadlessSource {
 public:
  virtual ~HeadlessSource() = default;
  // The database as messages show it: a URI without its password.
  virtual std::string Shown() const = 0;
  // The road table's name.
  virtual const std::string& table() const = 0;
  // The SQLite file read; empty for PostgreSQL.
  virtual const std::string& File() const = 0;
  // The pieces' lines of the network `network` that was loaded, as ReadSourceGeometry reads
  // them (from the prepared file when it holds them).
  virtual GeometryRead Geometry(const RoadNetwork& network,
                                std::chrono::milliseconds time_limit) = 0;
  // Once: what was passed over, and why.
  virtual std::optional<std::string> TakeNote() = 0;
  // The prepared file the network was loaded from; null when it was read from the database.
  virtual std::shared_ptr<const PreparedFile> Prepared() const { return nullptr; }
  // Writes the prepared file anew with `hierarchy`, the one of `network`,
  // where the file holds none or a damaged one; nothing when the network was read from the
  // database (whose copy was prepared with one).
  virtual void RenewHierarchy(const RoadNetwork& network, const ContractionHierarchy& hierarchy) {
    (void)network;
    (void)hierarchy;
  }
};

// What a run asks to open.
struct SourceRequest {
  std::string database;
  std::string table;  // empty: "1", or a URI's own
  bool with_map = true;  // a PostgreSQL table's lines are read in its snapshot too
  // Where prepared files are kept; empty: none is read or written.
  std::string prepared_folder;
  std::chrono::milliseconds read_timeout = kDefaultReadLimit;
};

// Opens the database `request` names and loads its network into `form` (as
// PreparedSource::LoadForm does); null, with `error` naming the database, when it cannot be
// opened.
using SourceOpener = std::function<std::unique_ptr<HeadlessSource>(
    const SourceRequest& request, FormModel& form, Message& error)>;

// The source module's entry points (kSourceModule, found as network/module_loader.h finds
// modules). "RoadrouteOpenSource" opens as a SourceOpener does, reading the database itself,
// into `source`; "RoadrouteReadLines" reads into `read` the lines of a network `state`
// loaded from a prepared file whose own lines could not be used, from the database
// `request` names.
inline constexpr char kSourceModule[] = "roadroute_source";
inline constexpr char kOpenSourceSymbol[] = "RoadrouteOpenSource";
using OpenSourceFunction = void (*)(const SourceRequest& request, FormModel& form,
                                    Message& error, std::unique_ptr<HeadlessSource>& source);
inline constexpr char kReadLinesSymbol[] = "RoadrouteReadLines";
using ReadLinesFunction = void (*)(const SourceRequest& request, const RoadNetwork& network,
                                   GeometryRead& read);

// The opener of the program: the prepared file when one matches (and holds the lines, when
// `request.with_map` asks for them at once), else the source module's.
std::unique_ptr<HeadlessSource> OpenPreparedOrModule(const SourceRequest& request,
                                                     FormModel& form, Message& error);

// The prepared file alone: null, with the form unchanged, when none matches.
std::unique_ptr<HeadlessSource> OpenPrepared(const SourceRequest& request, FormModel& form);
