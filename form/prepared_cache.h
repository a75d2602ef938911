#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"
#include "map/geometry_reader.h"
#include "network/prepared_file.h"
#include "network/road_table.h"

// The rules of the prepared files kept in the user's cache folder, without Qt: where they
// live, what identifies the source of one, and how a matching one is loaded. Both the runs
// without a window (which load no Qt library when a prepared file answers) and the database
// side (form/prepared_source.h, which prepares the files) keep to these.
//
// A prepared file is kept in the user's cache folder, never beside or in the database, one
// per SQLite file and road table. It records the identity of the source it was prepared from
// (SourceIdentity); one whose identity, format version or byte order is not this run's, or
// whose bytes do not match their checksums, is passed over (with a note) and replaced.

// The user's cache folder for prepared files: $XDG_CACHE_HOME when it is an absolute path,
// else $HOME/.cache (the root folder's when HOME is empty), then "/roadroute/prepared" - the
// folder Qt's generic cache location gives.
std::string DefaultPreparedFolder();

// How long a database file must have been left alone (its modification and its status change
// times) before it is prepared: changes within one tick of the file system's clock may leave
// its times as they were. The status change time cannot be set back, so a file replaced by
// one with the same modification time, size and header is told apart by it.
inline constexpr std::chrono::seconds kSettleTime{2};

// The identity of the SQLite file at `path` read as road table `table`: the program's and
// the format's version, the file's canonical path, device, inode, size, modification time
// and status change times (ns) and SQLite's 100-byte header (its change counter and schema
// cookie among them). None when the file cannot be prepared: not an SQLite file, or one with
// a write-ahead log or a rollback journal beside it holding changes. `settled`: whether it
// was last changed at least kSettleTime ago.
std::optional<std::string> SourceIdentity(const std::string& path, const std::string& table,
                                          bool* settled = nullptr);

// The prepared file of the SQLite file `path` and road table `table` in `folder`; empty when
// `path` names no file.
std::string PreparedPath(const std::string& folder, const std::string& path,
                         const std::string& table);

// How long a prepared file that this program cannot read (another format version, a broken
// file) is kept: a program of its own version may still use it, until it has lain unused
// this long.
inline constexpr std::chrono::hours kUnreadableKept{24 * 30};

// Removes from `folder` the prepared files no run can use any more, sparing `keep`: those
// whose database no longer exists, and those this program cannot read that have not been
// written for kUnreadableKept. Without it, a cache folder would keep a copy of every network
// ever opened, deleted or renamed ones included.
void RemoveStalePrepared(const std::string& folder, const std::string& keep);

// Adds the source's units to a prepared file being written.
void AddPreparedUnits(PreparedWriter& writer, const std::optional<RoadUnits>& units);

// What a look into the cache folder found for one source.
struct CachedNetwork {
  // The matching prepared file, whose network the form now holds; null when none matched.
  std::shared_ptr<PreparedFile> file;
  // The source's units as the file recorded them.
  std::optional<RoadUnits> units;
  // Why a prepared file that exists was not used, when one was not.
  std::optional<std::string> why_not;
  // The source's identity; none when the file cannot be prepared.
  std::optional<std::string> identity;
  bool settled = false;
};

// Whether the caller reads the map's lines at once.
enum class LinesWanted {
  Later,   // maybe later: a prepared file without them will do
  AtOnce,  // a prepared file without them is passed over, without a note
};

// Loads into `form` the network of the prepared file in `folder` for the SQLite file `path`
// and table `table`, when one matches the file as it is now, as FormModel::LoadPrepared does
// with the units the file recorded. The form is unchanged when none matches.
CachedNetwork LoadCachedNetwork(FormModel& form, const std::string& folder,
                                const std::string& path, const std::string& table,
                                LinesWanted lines = LinesWanted::Later);

// The pieces' lines `file` holds for a network of `nodes` nodes; none when it holds none, or
// (said in `note`) holds lines that cannot be used, so that they are read from the database.
std::optional<GeometryRead> PreparedLines(const std::shared_ptr<const PreparedFile>& file,
                                          std::size_t nodes, std::optional<std::string>& note);

// The note a run prints about a prepared file it passed over.
std::string PassedOverNote(const std::string& prepared, const std::string& why);
