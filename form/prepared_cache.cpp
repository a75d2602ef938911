/*
 * Finds, checks and loads prepared copies of road networks kept in a cache folder. A copy's file
 * name comes from the database's path and table alone, so a changed database still meets its old
 * copy, and the identity text stored inside tells the two apart. Loading maps the copy, compares
 * identities, then reads the units and the network; the result carries a file only when all of
 * that succeeds. A separate cleanup pass deletes copies whose database is gone or that have long
 * been unreadable.
 */
#include "form/prepared_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <variant>

#include "map/prepared_geometry.h"

namespace {

constexpr std::size_t kSqliteHeader = 100;
constexpr std::string_view kPreparedSuffix = ".roadroute-prepared";

std::string Hex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0x4f is written as 4, then f.
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Whether a file beside the database holds changes not yet in it.
bool Pending(const std::string& path) {
  struct stat st {};
  // A file that is missing, cannot be examined or is empty counts as holding no changes.
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The path with every link, "." and ".." resolved; empty when it names nothing.
std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The path of a folder with repeated and trailing slashes and "." and ".." parts resolved
// by name alone, as Qt's QDir::cleanPath does for the home folder.
std::string CleanPath(const std::string& path) {
  if (path.empty()) return path;
  const bool absolute = path.front() == '/';
  std::vector<std::string> parts;
  std::size_t i = 0;
  // Runs up to and including path.size(), so the part after the last slash is handled as well. For
  // example, "/home//a/../b/" collects home, drops the empty part, adds a and removes it again at
  // "..", adds b, and gives "/home/b".
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    // A ".." takes away the part before it, but not another "..", so the relative "../../x" stays
    // as it is.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // Above the root there is only the root: "/../x" becomes "/x".
    if (part == ".." && absolute) continue;
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out.empty() ? "." : out;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string DefaultPreparedFolder() {
  std::string cache = Env("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME would put the cache under whatever folder the program runs in:
  // it is passed over for the one in the home folder.
  if (cache.empty() || cache.front() != '/') {
    std::string home = Env("HOME");
    if (home.empty()) home = "/";
    cache = CleanPath(home) + "/.cache";
  }
  return cache + "/roadroute/prepared";
}

std::optional<std::string> SourceIdentity(const std::string& path, const std::string& table,
                                          bool* settled) {
  const std::string file = Canonical(path);
  if (file.empty()) return std::nullopt;
  // Looked for beside the resolved file, so a database opened through a link is checked against
  // the journals next to its target.
  if (Pending(file + "-wal") || Pending(file + "-journal")) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The times, size and header are all read through one descriptor, so they describe the same file
  // even if the path is given to another one meanwhile.
  struct stat st {};
  unsigned char header[kSqliteHeader];
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  // The sixteen bytes compared include the literal's closing zero, which belongs to the SQLite
  // signature.
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
  if (settled != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Compared in nanoseconds because whole seconds would be too coarse: a change at 10.9 s seen
    // at 12.1 s is 1.2 s old and not settled, though the seconds differ by 2. A file time in the
    // future gives a negative age and is not settled either.
    const auto ns = [](const timespec& t) {
      return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    *settled = ns(now) - ns(st.st_mtim) >= kSettleTime && ns(now) - ns(st.st_ctim) >= kSettleTime;
  }
  return "roadroute " ROADROUTE_VERSION ", prepared format " +
         std::to_string(kPreparedFormatVersion) + "\npath " + file + "\ntable " + table +
         "\ndevice " + std::to_string(st.st_dev) + " inode " + std::to_string(st.st_ino) +
         "\nsize " + std::to_string(st.st_size) + "\nmodified " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
         " changed " + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec) + "\nheader " + Hex(header, sizeof header) + "\n";
}

std::string PreparedPath(const std::string& folder, const std::string& path,
                         const std::string& table) {
  // The resolved path makes a link and its target share one prepared file.
  const std::string key = Canonical(path) + '\n' + table;
  // Different keys could give the same hash; the identity comparison in LoadCachedNetwork then
  // keeps one source from using the other's network.
  const uint64_t hash = PreparedChecksum(key.data(), key.size());
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return folder + "/" + name + std::string(kPreparedSuffix);
}

namespace {

// The database a prepared file's identity names (SourceIdentity's "path" line); empty when
// the identity names none.
std::string IdentityPath(std::string_view identity) {
  constexpr std::string_view kPath = "\npath ", kTable = "\ntable ";
  const std::size_t begin = identity.find(kPath);
  if (begin == std::string_view::npos) return {};
  // Searching from the end lets a path that itself contains the table label come out whole. The
  // check below keeps the length from wrapping around when the labels overlap or stand in the
  // wrong order.
  const std::size_t end = identity.rfind(kTable);
  if (end == std::string_view::npos || end < begin + kPath.size()) return {};
  return std::string(identity.substr(begin + kPath.size(), end - begin - kPath.size()));
}

// Whether `prepared` can no longer be used by any run.
bool Stale(const std::string& prepared) {
  // A file with a readable identity is judged by its database alone, however old it is; age counts
  // only when the identity cannot be read.
  const auto mapped = PreparedFile::Map(prepared);
  if (const auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped)) {
    const auto identity = (*file)->Bytes(PreparedSection::Identity);
    if (identity) {
      const std::string source = IdentityPath(
          std::string_view(reinterpret_cast<const char*>(identity->data()), identity->size()));
      struct stat st {};
      // Only a missing database makes the file stale. Another failure, such as a folder that may
      // not be searched, says nothing about whether the database exists.
      return !source.empty() && ::stat(source.c_str(), &st) != 0 && errno == ENOENT;
    }
  }
  struct stat st {};
  if (::stat(prepared.c_str(), &st) != 0) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The limit of 720 hours is 2,592,000 seconds, measured from the last write, since reading does
  // not move the modification time.
  return now.tv_sec - st.st_mtim.tv_sec >=
         std::chrono::duration_cast<std::chrono::seconds>(kUnreadableKept).count();
}

}  // namespace

void RemoveStalePrepared(const std::string& folder, const std::string& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kPreparedSuffix.size() || !name.ends_with(kPreparedSuffix)) continue;
    const std::string prepared = folder + "/" + std::string(name);
    // The comparison is on text, so `keep` must be spelled as folder, slash and name, the way
    // PreparedPath builds it from the same folder.
    if (prepared != keep && Stale(prepared)) ::unlink(prepared.c_str());
  }
  ::closedir(dir);
}

void AddPreparedUnits(PreparedWriter& writer, const std::optional<RoadUnits>& units) {
  // The first byte tells whether units follow. The units km and min are stored as byte 1, "km", a
  // zero byte and "min", seven bytes in all; no units are a single zero byte, which differs from
  // units that are both empty.
  std::string bytes(1, units ? '\1' : '\0');
  if (units) bytes += units->length_unit + '\0' + units->time_unit;
  writer.Add(PreparedSection::Units, bytes.data(), bytes.size());
}

namespace {

// The units a prepared file recorded; the reason when it recorded none it can be read by.
std::variant<std::optional<RoadUnits>, std::string> RecordedUnits(const PreparedFile& file) {
  const auto bytes = file.Bytes(PreparedSection::Units);
  if (!bytes) return file.error().empty() ? std::string("it records no units") : file.error();
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The explicit length is needed because a view made from the literal alone would end at its zero
  // and be empty.
  if (text == std::string_view("\0", 1)) return std::optional<RoadUnits>();
  // The search starts after the marker byte: with km and min the zero is found at index 3, so the
  // units are the two characters from index 1 and the rest from index 4. On an empty text the
  // search simply finds nothing.
  const std::size_t nul = text.find('\0', 1);
  if (text.empty() || text[0] != '\1' || nul == std::string_view::npos)
    return std::string("its units do not hold together");
  return std::optional<RoadUnits>(
      RoadUnits{std::string(text.substr(1, nul - 1)), std::string(text.substr(nul + 1))});
}

}  // namespace

CachedNetwork LoadCachedNetwork(FormModel& form, const std::string& folder,
                                const std::string& path, const std::string& table,
                                LinesWanted lines) {
  CachedNetwork out;
  if (folder.empty() || path.empty()) return out;
  // Filled in before the cache is looked at, so a caller that finds no match still has what it
  // needs to decide on preparing the file.
  out.identity = SourceIdentity(path, table, &out.settled);
  if (!out.identity) return out;
  const std::string prepared = PreparedPath(folder, path, table);
  auto mapped = PreparedFile::Map(prepared);
  std::string why;
  if (auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped)) {
    const auto recorded = (*file)->Bytes(PreparedSection::Identity);
    if (!recorded) {
      why = (*file)->error();
    } else if (std::string_view(reinterpret_cast<const char*>(recorded->data()),
                                recorded->size()) != *out.identity) {
      why = "the database changed since";
    } else if (lines == LinesWanted::AtOnce && !HasPreparedGeometry(**file)) {
      // Left before the form is touched, with the identity set but neither a file nor a note.
      return out;
    } else {
      auto units = RecordedUnits(**file);
      if (auto* reason = std::get_if<std::string>(&units))
        why = *reason;
      else if (const auto loaded =
                   form.LoadPrepared(**file, std::get<std::optional<RoadUnits>>(units)))
        why = *loaded;
      else {
        // Set only once LoadPrepared has returned no reason, so a file in the result means that
        // the form holds its network.
        out.file = *file;
        out.units = std::get<std::optional<RoadUnits>>(units);
      }
    }
  } else {
    // A source that was never prepared is an ordinary case and gets no note; only a file that
    // exists but cannot be mapped does.
    struct stat st {};
    if (::stat(prepared.c_str(), &st) == 0) why = std::get<std::string>(mapped);
  }
  if (!out.file && !why.empty()) out.why_not = PassedOverNote(prepared, why);
  return out;
}

std::optional<GeometryRead> PreparedLines(const std::shared_ptr<const PreparedFile>& file,
                                          std::size_t nodes, std::optional<std::string>& note) {
  // Having no lines is not a failure, so `note` is left as it was.
  if (!file || !HasPreparedGeometry(*file)) return std::nullopt;
  auto read = ReadPreparedGeometry(file, nodes);
  if (auto* lines = std::get_if<GeometryRead>(&read)) return std::move(*lines);
  note = "the prepared network's lines not used (" + std::get<std::string>(read) +
         "); read from the database";
  return std::nullopt;
}

std::string PassedOverNote(const std::string& prepared, const std::string& why) {
  return "prepared network " + prepared + " not used (" + why + "); read from the database";
}
