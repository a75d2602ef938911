#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "form/form_model.h"
#include "map/geometry_reader.h"
#include "network/prepared_file.h"
#include "routes/contraction_hierarchy.h"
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

// The name, in the cache folder, of the prepared file of the SQLite file `path` and road
// table `table`, and its path in `folder`.
std::string PreparedName(const std::string& path, const std::string& table);
std::string PreparedPath(const std::string& folder, const std::string& path,
                         const std::string& table);

// How long a prepared file that this program cannot read (another format version, a broken
// file) is kept: a program of its own version may still use it, until it has lain unused
// this long.
inline constexpr std::chrono::hours kUnreadableKept{24 * 30};

// The cache folder, held open once it has been checked: every copy is read, written and
// removed through it, so that a folder put in its place later is never the one used. A
// folder is used only when the user running the program owns it and neither its group nor
// others may write in it (as OpenSSH treats its own files): in any other folder another user
// could plant copies that answer, or links and FIFOs at their names. A copy is used on the
// same terms, and only when it is a regular file.
class PreparedFolder {
 public:
  // The folder `path`; null with `why` saying why it is not used, or with `why` empty when
  // it does not exist and `create` is false. `create`: the folder and its missing parents
  // are made first, for the user alone.
  static std::unique_ptr<PreparedFolder> Open(const std::string& path, bool create,
                                              std::string& why);
  ~PreparedFolder();
  PreparedFolder(const PreparedFolder&) = delete;
  PreparedFolder& operator=(const PreparedFolder&) = delete;

  // The copy named `name`: null when there is none; the reason when it is not used (a
  // link, not a regular file, another user's, writable by others, not a whole prepared file).
  // Opened without following a link and without blocking.
  std::variant<std::shared_ptr<PreparedFile>, std::string> Map(const std::string& name) const;
  // Puts `bytes` in place as `name`: written into a new file of the folder, readable by the
  // user alone, and renamed over the name once whole, so that whatever stood at the name (a
  // link, a FIFO) is replaced, never written through. Why not, when it cannot.
  std::optional<std::string> Write(const std::string& name,
                                   std::span<const unsigned char> bytes) const;
  // Removes the prepared files no run can use any more, sparing `keep`: those whose database
  // no longer exists, and those this program cannot read that have not been written for
  // kUnreadableKept. Without it, the folder would keep a copy of every network ever opened,
  // deleted or renamed ones included; and new copies that a run ended before putting in
  // place, left for a day. Only regular files are opened, and none is waited on.
  void RemoveStale(const std::string& keep) const;

 private:
  explicit PreparedFolder(int fd) : fd_(fd) {}
  int fd_;
};

// Writes the prepared file of the SQLite file `path` read as road table `table` into
// `folder` (made when missing): its identity `identity` (SourceIdentity), `units`, the
// network and, when `lines` is given and was read whole, the pieces' lines. Nothing is
// written when the file's identity is no longer `identity` (it changed while it was read)
// or when the folder is not to be used; a cache that cannot be written costs the next run its
// speed, never its answer. Then clears the folder of the copies no run can use. With
// `hierarchy` (the one of the network's lengths), the copy holds it too.
void WritePrepared(const std::string& folder, const std::string& path, const std::string& table,
                   const std::string& identity, const std::optional<RoadUnits>& units,
                   const RoadNetwork& network, const GeometryRead* lines,
                   const ContractionHierarchy* hierarchy = nullptr);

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
// A file found damaged on the way (file->damaged()) is to be written anew (WritePrepared) by
// the caller, with the lines it then holds.
std::optional<GeometryRead> PreparedLines(const std::shared_ptr<const PreparedFile>& file,
                                          std::size_t nodes, std::optional<std::string>& note);

// The note a run prints about a prepared file it passed over, and about a cache folder.
std::string PassedOverNote(const std::string& prepared, const std::string& why);
std::string FolderPassedOverNote(const std::string& folder, const std::string& why);
