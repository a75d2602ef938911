#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "form/form_model.h"
#include "map/geometry_reader.h"
#include "network/road_source.h"
#include "network/prepared_file.h"
#include "network/sqlite_deadline.h"

// Where a network comes from: the prepared file of its source when one matches it, else the
// source itself, which is then prepared for the next run.
//
// A prepared file is kept in the user's cache folder, never beside or in the database, one
// per SQLite file and road table. It records the identity of the source it was prepared from
// (SourceIdentity); one whose identity, format version or byte order is not this run's, or
// whose bytes do not match their checksums, is passed over (with a note) and replaced. A
// source is prepared only when its table was read whole without an error and the file had
// settled before the read (kSettleTime), so that no change can hide behind an unchanged
// identity. PostgreSQL tables are read from the server every time: nothing cheap tells
// whether one changed.

// The user's cache folder for prepared files.
QString DefaultPreparedFolder();

// How long a database file must have been left alone (its modification and its status change
// times) before it is prepared: changes within one tick of the file system's clock may leave
// its times as they were. The status change time cannot be set back, so a file replaced by
// one with the same modification time, size and header is told apart by it.
inline constexpr std::chrono::seconds kSettleTime{2};

// The identity of the SQLite file at `path` read as road table `table`: the program's and
// the format's version, the file's canonical path, device, inode, size, modification time
// and status change times (ns) and SQLite's 100-byte header (its change counter and schema cookie
// among them). None when the file cannot be prepared: not an SQLite file, or one with a write-ahead
// log or a rollback journal beside it holding changes. `settled`: whether it was last changed at
// least kSettleTime ago.
std::optional<std::string> SourceIdentity(const QString& path, const QString& table,
                                          bool* settled = nullptr);

// The prepared file of the SQLite file `path` and road table `table` in `folder`.
QString PreparedPath(const QString& folder, const QString& path, const QString& table);

class PreparedSource {
 public:
  // `folder`: where prepared files are kept; empty: none is read or written.
  explicit PreparedSource(QString folder = DefaultPreparedFolder()) : folder_(std::move(folder)) {}

  // Loads into `form` the network of the road table `source` reads, as FormModel::Load loads
  // what RoadSource::ReadTable reads: from the prepared file when one matches, else from the
  // database, preparing it (a PostgreSQL table is always read from the server). A load of a
  // prepared file gives the form exactly what a load of its table gives. May run on any
  // thread; `source` must outlive this object's use of it.
  void LoadForm(FormModel& form, RoadSource& source,
                std::chrono::milliseconds time_limit = kDefaultReadLimit);

  // The pieces' lines of the network `state` that LoadForm loaded from `source`, as
  // ReadSourceGeometry reads them: from the prepared file when it holds them.
  GeometryRead Geometry(RoadSource& source, const QueryState& state,
                        std::chrono::milliseconds time_limit = kDefaultReadLimit);

  // Once: what was passed over, and why.
  std::optional<std::string> TakeNote() { return std::exchange(note_, std::nullopt); }
  // Whether LoadForm loaded the network from a prepared file.
  bool loaded_prepared() const { return file_ != nullptr; }

 private:
  void Prepare(const FormModel& form, const RoadSource& source, const std::string& identity,
               std::chrono::milliseconds time_limit);

  QString folder_;
  std::shared_ptr<PreparedFile> file_;
  // The lines read while preparing, handed to the first Geometry().
  std::optional<GeometryRead> prepared_geometry_;
  std::optional<std::string> note_;
};
