#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "form/form_model.h"
#include "form/prepared_cache.h"
#include "map/geometry_reader.h"
#include "network/road_source.h"
#include "network/prepared_file.h"
#include "network/sqlite_deadline.h"

// Where a network comes from: the prepared file of its source when one matches it, else the
// source itself, which is then prepared for the next run (the cache's rules:
// form/prepared_cache.h). A source is prepared only when its table was read whole without an
// error and the file had settled before the read (kSettleTime), so that no change can hide
// behind an unchanged identity. PostgreSQL tables are read from the server every time:
// nothing cheap tells whether one changed.

// SourceIdentity and PreparedPath of form/prepared_cache.h, for callers that hold Qt's texts.
std::optional<std::string> SourceIdentity(const QString& path, const QString& table,
                                          bool* settled = nullptr);
QString PreparedPath(const QString& folder, const QString& path, const QString& table);

class PreparedSource {
 public:
  // `folder`: where prepared files are kept; empty: none is read or written.
  explicit PreparedSource(QString folder = QString::fromStdString(DefaultPreparedFolder())) : folder_(std::move(folder)) {}

  // Loads into `form` the network of the road table `source` reads, as FormModel::Load loads
  // what RoadSource::ReadTable reads: from the prepared file when one matches, else from the
  // database, preparing it (a PostgreSQL table is always read from the server). A load of a
  // prepared file gives the form exactly what a load of its table gives. May run on any
  // thread; `source` must outlive this object's use of it.
  void LoadForm(FormModel& form, RoadSource& source,
                std::chrono::milliseconds time_limit = kDefaultReadLimit);

  // The pieces' lines of the network `network` that LoadForm loaded from `source`, as
  // ReadSourceGeometry reads them: from the prepared file when it holds them.
  GeometryRead Geometry(RoadSource& source, const RoadNetwork& network,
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
  std::string identity_;  // the source's, when it has one
  // The lines read while preparing, handed to the first Geometry().
  std::optional<GeometryRead> prepared_geometry_;
  std::optional<std::string> note_;
};
