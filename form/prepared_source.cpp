#include "form/prepared_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <variant>

#include "map/prepared_geometry.h"
#include "network/prepared_network.h"
#include "map/source_geometry.h"

namespace {

constexpr std::size_t kSqliteHeader = 100;

std::string Hex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Whether a file beside the database holds changes not yet in it.
bool Pending(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

QString DefaultPreparedFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/roadroute/prepared");
}

std::optional<std::string> SourceIdentity(const QString& path, const QString& table,
                                          bool* settled) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  const std::string file = canonical.toLocal8Bit().toStdString();
  if (Pending(file + "-wal") || Pending(file + "-journal")) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  unsigned char header[kSqliteHeader];
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
  if (settled != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) {
      return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    *settled = ns(now) - ns(st.st_mtim) >= kSettleTime && ns(now) - ns(st.st_ctim) >= kSettleTime;
  }
  return "roadroute " ROADROUTE_VERSION ", prepared format " +
         std::to_string(kPreparedFormatVersion) + "\npath " + Text(canonical) + "\ntable " +
         Text(table) + "\ndevice " + std::to_string(st.st_dev) + " inode " +
         std::to_string(st.st_ino) + "\nsize " + std::to_string(st.st_size) + "\nmodified " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
         " changed " + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec) + "\nheader " + Hex(header, sizeof header) + "\n";
}

QString PreparedPath(const QString& folder, const QString& path, const QString& table) {
  const std::string key = Text(QFileInfo(path).canonicalFilePath()) + '\n' + Text(table);
  const uint64_t hash = PreparedChecksum(key.data(), key.size());
  return folder + QStringLiteral("/%1.roadroute-prepared").arg(hash, 16, 16, QLatin1Char('0'));
}

void PreparedSource::LoadForm(FormModel& form, RoadSource& source,
                              std::chrono::milliseconds time_limit) {
  const QString path = source.IsPostgres() ? QString() : source.File();
  const QString table = QString::fromStdString(source.table());
  const std::optional<RoadUnits> units = source.Units();
  file_.reset();
  prepared_geometry_.reset();
  bool settled = false;
  const std::optional<std::string> identity =
      folder_.isEmpty() || path.isEmpty() ? std::nullopt : SourceIdentity(path, table, &settled);
  if (identity) {
    const QString prepared = PreparedPath(folder_, path, table);
    auto mapped = PreparedFile::Map(prepared.toLocal8Bit().toStdString());
    std::string why;
    if (auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped)) {
      const auto recorded = (*file)->Bytes(PreparedSection::Identity);
      if (!recorded)
        why = (*file)->error();
      else if (std::string_view(reinterpret_cast<const char*>(recorded->data()),
                                recorded->size()) != *identity)
        why = "the database changed since";
      else if (const auto loaded = form.LoadPrepared(**file, units))
        why = *loaded;
      else
        file_ = *file;
    } else if (QFileInfo::exists(prepared)) {
      why = std::get<std::string>(mapped);
    }
    if (file_) return;
    if (!why.empty())
      note_ =
          "prepared network " + Text(prepared) + " not used (" + why + "); read from the database";
  }
  const ReadResult read = source.AnyThreadReader(time_limit)();
  form.Load(read, units);
  const QueryState& state = form.state();
  const bool whole = !read.error && form.alerts.empty() && !state.network_nodes.empty() &&
                     state.loaded_records == state.network_nodes.size();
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
  if (SourceIdentity(path, table) != identity) {
    prepared_geometry_ = std::move(geometry);
    return;
  }
  PreparedWriter writer;
  writer.Add(PreparedSection::Identity, identity.data(), identity.size());
  AddPreparedNetwork(writer, state);
  const bool lines_fit = geometry.geometry.offsets.empty() ||
                         geometry.geometry.offsets.size() == state.network_nodes.size() + 1;
  if (!geometry.error && lines_fit) AddPreparedGeometry(writer, geometry);
  prepared_geometry_ = std::move(geometry);
  const std::vector<unsigned char> bytes = writer.Bytes();
  // A cache that cannot be written costs the next run its speed, never its answer. The copy
  // holds the whole network, which may be private: only its owner may read it, whatever the
  // database's own permissions.
  if (!QDir().mkpath(folder_)) return;
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QSaveFile out(PreparedPath(folder_, path, table));
  if (!out.open(QIODevice::WriteOnly)) return;
  out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  out.commit();
}

GeometryRead PreparedSource::Geometry(RoadSource& source, const QueryState& state,
                                      std::chrono::milliseconds time_limit) {
  if (prepared_geometry_) {
    GeometryRead read = std::move(*prepared_geometry_);
    prepared_geometry_.reset();
    return read;
  }
  if (file_ && HasPreparedGeometry(*file_)) {
    auto read = ReadPreparedGeometry(file_, state.network_nodes.size());
    if (auto* lines = std::get_if<GeometryRead>(&read)) return std::move(*lines);
    note_ = "the prepared network's lines not used (" + std::get<std::string>(read) +
            "); read from the database";
  }
  // A network loaded from a prepared file left the table unread: its x/y columns are read
  // with it.
  if (file_) source.ReadTable(time_limit);
  return ReadSourceGeometry(source, state, time_limit);
}
