#include "form/prepared_source.h"

#include <variant>

#include "map/prepared_geometry.h"
#include "network/prepared_network.h"
#include "map/geometry_reader.h"
#include "map/source_geometry.h"

namespace {

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

std::optional<std::string> SourceIdentity(const QString& path, const QString& table,
                                          bool* settled) {
  return SourceIdentity(Text(path), Text(table), settled);
}

QString PreparedPath(const QString& folder, const QString& path, const QString& table) {
  return QString::fromStdString(PreparedPath(Text(folder), Text(path), Text(table)));
}

void PreparedSource::LoadForm(FormModel& form, RoadSource& source,
                              std::chrono::milliseconds time_limit) {
  const QString path = source.IsPostgres() ? QString() : source.File();
  const std::optional<RoadUnits> units = source.Units();
  file_.reset();
  prepared_geometry_.reset();
  const CachedNetwork cached = LoadCachedNetwork(form, Text(folder_), Text(path), source.table());
  file_ = cached.file;
  identity_ = cached.identity.value_or(std::string());
  if (file_) return;
  if (cached.why_not) note_ = cached.why_not;
  const std::optional<std::string>& identity = cached.identity;
  const bool settled = cached.settled;
  const ReadResult read = source.AnyThreadReader(time_limit)();
  form.Load(read, units);
  const RoadNetwork& network = form.network();
  const bool whole = !read.error && form.alerts.empty() && !network.network_nodes.empty() &&
                     network.loaded_records == network.network_nodes.size();
  // Only what stays as it was until the file changes is prepared: a view is read every time.
  if (identity && settled && whole &&
      source.ReadsOnlyTables({PiecesLayerOf(source.table())}))
    Prepare(form, source, *identity, time_limit);
}

void PreparedSource::Prepare(const FormModel& form, const RoadSource& source,
                             const std::string& identity, std::chrono::milliseconds time_limit) {
  const RoadNetwork& network = form.network();
  GeometryRead geometry = ReadSourceGeometry(source, network, time_limit);
  // The file may have changed while it was read: then what was read is kept for this run
  // only (WritePrepared writes nothing).
  WritePrepared(Text(folder_), Text(source.File()), source.table(), identity, source.Units(),
                network, &geometry);
  prepared_geometry_ = std::move(geometry);
}

GeometryRead PreparedSource::Geometry(RoadSource& source, const RoadNetwork& network,
                                      std::chrono::milliseconds time_limit) {
  if (prepared_geometry_) {
    GeometryRead read = std::move(*prepared_geometry_);
    prepared_geometry_.reset();
    return read;
  }
  GeometryRead read;
  if (auto lines = PreparedLines(file_, network.network_nodes.size(), note_)) {
    read = std::move(*lines);
  } else {
    // A network loaded from a prepared file left the table unread: its x/y columns are read
    // with it.
    if (file_) source.ReadTable(time_limit);
    read = ReadSourceGeometry(source, network, time_limit);
  }
  // A damaged copy is made anew by the run that finds it so, not passed over by every run.
  if (file_ && file_->damaged())
    WritePrepared(Text(folder_), Text(source.File()), source.table(), identity_, source.Units(),
                  network, &read);
  return read;
}
