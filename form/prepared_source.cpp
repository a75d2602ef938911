#include "form/prepared_source.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <variant>

#include "map/prepared_geometry.h"
#include "network/prepared_network.h"
#include "routes/cost_matrix.h"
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
  if (file_) return;
  if (cached.why_not) note_ = cached.why_not;
  const std::optional<std::string>& identity = cached.identity;
  const bool settled = cached.settled;
  const ReadResult read = source.AnyThreadReader(time_limit)();
  form.Load(read, units);
  const QueryState& state = form.state();
  const bool whole = !read.error && form.alerts.empty() && !state.network().network_nodes.empty() &&
                     state.network().loaded_records == state.network().network_nodes.size();
  if (identity && settled && whole) Prepare(form, source, *identity, time_limit);
}

void PreparedSource::Prepare(const FormModel& form, const RoadSource& source,
                             const std::string& identity, std::chrono::milliseconds time_limit) {
  const QueryState& state = form.state();
  const QString path = source.File();
  const QString table = QString::fromStdString(source.table());
  GeometryRead geometry = ReadSourceGeometry(source, state, time_limit);
  // The file may have changed while it was read: then what was read is kept for this run
  // only.
  if (SourceIdentity(Text(path), Text(table)) != identity) {
    prepared_geometry_ = std::move(geometry);
    return;
  }
  PreparedWriter writer;
  writer.Add(PreparedSection::Identity, identity.data(), identity.size());
  AddPreparedUnits(writer, source.Units());
  AddPreparedNetwork(writer, state.network());
  AddPreparedHierarchy(writer, state.network());
  const bool lines_fit = geometry.geometry.offsets.empty() ||
                         geometry.geometry.offsets.size() == state.network().network_nodes.size() + 1;
  if (!geometry.error && lines_fit) AddPreparedGeometry(writer, geometry);
  prepared_geometry_ = std::move(geometry);
  const std::vector<unsigned char> bytes = writer.Bytes();
  // A cache that cannot be written costs the next run its speed, never its answer. The copy
  // holds the whole network, which may be private: only its owner may read it, whatever the
  // database's own permissions.
  if (!QDir().mkpath(folder_)) return;
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString prepared = PreparedPath(folder_, path, table);
  QSaveFile out(prepared);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  if (out.commit()) RemoveStalePrepared(Text(folder_), Text(prepared));
}

GeometryRead PreparedSource::Geometry(RoadSource& source, const QueryState& state,
                                      std::chrono::milliseconds time_limit) {
  if (prepared_geometry_) {
    GeometryRead read = std::move(*prepared_geometry_);
    prepared_geometry_.reset();
    return read;
  }
  if (auto lines = PreparedLines(file_, state.network().network_nodes.size(), note_))
    return std::move(*lines);
  // A network loaded from a prepared file left the table unread: its x/y columns are read
  // with it.
  if (file_) source.ReadTable(time_limit);
  return ReadSourceGeometry(source, state, time_limit);
}
