/*
 * Keeps prepared copies of road networks in a cache folder, so that a later run can load one in
 * place of reading the SQLite database. SourceIdentity describes the database as it stands, and a
 * copy is used when the identity recorded in it is equal byte for byte. LoadCachedNetwork computes
 * the identity, opens the folder, maps the copy, compares, and then loads the form. WritePrepared
 * checks the identity again, writes under a temporary name, renames the file into place and then
 * removes stale copies. Failures on the loading side become notes or a quiet miss, and the
 * database remains the source.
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
#include "network/prepared_network.h"
#include "routes/flat_graph.h"

namespace {

// An SQLite database begins with a header of 100 bytes; a shorter file gets no identity.
constexpr std::size_t kSqliteHeader = 100;
constexpr std::string_view kPreparedSuffix = ".roadroute-prepared";
// A copy being written, before it is renamed into place.
constexpr std::string_view kTempSuffix = ".roadroute-new";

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
  // A missing side file and an empty one both count as nothing pending.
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
  // Runs up to and including path.size(), so the part after the last slash is handled too.
  // "/home//a/../b/" gives home, a, then drops a for "..", then adds b: "/home/b".
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    // A ".." removes the part before it, unless that is itself a ".." kept from the start of a
    // relative path: "../../x" stays as it is.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // Nothing lies above the root, so "/../x" becomes "/x".
    if (part == ".." && absolute) continue;
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  // A relative path that cancels out, such as "a/..", is the current folder.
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

// Gives no identity when the database cannot be described reliably: it is missing, has a non-empty
// -wal or -journal file beside it, is not a regular file or lacks the SQLite header. The cache is
// then neither read nor written. `settled` is set only when an identity is returned, so the caller
// must give it a starting value.
std::optional<std::string> SourceIdentity(const std::string& path, const std::string& table,
                                          bool* settled) {
  const std::string file = Canonical(path);
  if (file.empty()) return std::nullopt;
  if (Pending(file + "-wal") || Pending(file + "-journal")) return std::nullopt;
  // Without blocking, and read only once it is seen to be a regular file: a FIFO or a device
  // at the database's name is left to the reader to refuse, never waited on.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  unsigned char header[kSqliteHeader];
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  // The comparison covers 16 bytes, the 15 characters and the closing zero byte that SQLite also
  // writes. The header is looked at only if the read filled it.
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
  // Both times must be at least kSettleTime old. A time in the future gives a negative age and so
  // counts as not settled.
  if (settled != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) {
      return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    *settled = ns(now) - ns(st.st_mtim) >= kSettleTime && ns(now) - ns(st.st_ctim) >= kSettleTime;
  }
  // IdentityPath reads this text back, so "path" must stay directly before "table". Any change in
  // the wording or the format version makes existing copies differ, and they are then passed over.
  return "roadroute " ROADROUTE_VERSION ", prepared format " +
         std::to_string(kPreparedFormatVersion) + "\npath " + file + "\ntable " + table +
         "\ndevice " + std::to_string(st.st_dev) + " inode " + std::to_string(st.st_ino) +
         "\nsize " + std::to_string(st.st_size) + "\nmodified " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
         " changed " + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec) + "\nheader " + Hex(header, sizeof header) + "\n";
}

std::string PreparedName(const std::string& path, const std::string& table) {
  // The key leaves out size, times and header, so a changed database keeps its file name and the
  // new copy replaces the old one. Should two keys share a hash, the recorded identity still tells
  // them apart.
  const std::string key = Canonical(path) + '\n' + table;
  const uint64_t hash = PreparedChecksum(key.data(), key.size());
  unsigned char bytes[8];
  // Takes the highest byte first, with shifts 56, 48 and so on down to 0, so the 16 hex digits
  // read like the number itself.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(hash >> (56 - 8 * i));
  return Hex(bytes, sizeof bytes) + std::string(kPreparedSuffix);
}

std::string PreparedPath(const std::string& folder, const std::string& path,
                         const std::string& table) {
  return folder + "/" + PreparedName(path, table);
}

namespace {

// The database a prepared file's identity names (SourceIdentity's "path" line); empty when
// the identity names none.
std::string IdentityPath(std::string_view identity) {
  constexpr std::string_view kPath = "\npath ", kTable = "\ntable ";
  const std::size_t begin = identity.find(kPath);
  if (begin == std::string_view::npos) return {};
  // Searches from the end, so a path that itself holds "\ntable " is not cut short. From "\npath
  // /d/a.db\ntable roads" the result is "/d/a.db".
  const std::size_t end = identity.rfind(kTable);
  if (end == std::string_view::npos || end < begin + kPath.size()) return {};
  return std::string(identity.substr(begin + kPath.size(), end - begin - kPath.size()));
}

// Whether the copy `file` (null: one this program cannot read), last written at
// `written`, can no longer be used by any run.
bool Stale(const PreparedFile* file, const timespec& written) {
  if (file != nullptr) {
    const auto identity = file->Bytes(PreparedSection::Identity);
    if (identity) {
      const std::string source = IdentityPath(
          std::string_view(reinterpret_cast<const char*>(identity->data()), identity->size()));
      struct stat st {};
      // Only a database that is gone makes a readable copy stale. Another error, such as a folder
      // that may not be searched, keeps it, and so does a database that merely changed.
      return !source.empty() && ::stat(source.c_str(), &st) != 0 && errno == ENOENT;
    }
  }
  // Without a readable identity there is no database to look for, so age alone decides. This
  // leaves a file of another format in place for a while.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - written.tv_sec >=
         std::chrono::duration_cast<std::chrono::seconds>(kUnreadableKept).count();
}

// Why a file or folder, as fstat saw it, is not one this user alone may change.
std::optional<std::string> Untrusted(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return std::string("owned by another user");
  // Read permission for others does not matter here: 0755 passes, while 0775 leaves the bit 0020
  // set and is refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string("writable by others than its owner");
  return std::nullopt;
}

// Makes the folder `path` and its missing parents, each for the user alone; false when one
// cannot be made.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 to skip a leading slash. For "/a/b" it makes "/a", then finds no
  // further slash, makes "/a/b" and returns.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // A folder that already exists is fine and keeps its mode; 0700 applies to new ones.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

// A null result with `why` empty means there is no folder to use, or it could not be made; with
// `why` filled, a folder is there but is passed over. LoadCachedNetwork writes a note in the
// second case alone.
std::unique_ptr<PreparedFolder> PreparedFolder::Open(const std::string& path, bool create,
                                                     std::string& why) {
  why.clear();
  if (path.empty()) return nullptr;
  if (create && !MakeFolders(path)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) why = std::strerror(errno);  // none there
    return nullptr;
  }
  struct stat st {};
  // Looks at the opened descriptor and not at the path again, so the folder checked is the one
  // used later.
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (const auto untrusted = Untrusted(st)) {
    why = *untrusted;
  } else {
    // The descriptor now belongs to the object, whose destructor closes it. The other two branches
    // go on to the close below.
    return std::unique_ptr<PreparedFolder>(new PreparedFolder(fd));
  }
  ::close(fd);
  return nullptr;
}

PreparedFolder::~PreparedFolder() { ::close(fd_); }

// Has three outcomes: a null pointer when there is no such file, a mapped file, or the reason it
// is not used.
std::variant<std::shared_ptr<PreparedFile>, std::string> PreparedFolder::Map(
    const std::string& name) const {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
  // on a FIFO, which the regular-file check then turns away.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::shared_ptr<PreparedFile>();
    return std::string(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  }
  struct stat st {};
  std::variant<std::shared_ptr<PreparedFile>, std::string> out;
  if (::fstat(fd, &st) != 0)
    out = std::string(std::strerror(errno));
  else if (!S_ISREG(st.st_mode))
    out = std::string("not a regular file");
  else if (const auto untrusted = Untrusted(st))
    out = *untrusted;
  else
    out = PreparedFile::MapDescriptor(fd);
  ::close(fd);
  return out;
}

// Fills a temporary file and renames it over `name`, so a reader opening `name` finds the old copy
// or the complete new one. Returns the first error, or nothing on success.
std::optional<std::string> PreparedFolder::Write(const std::string& name,
                                                 std::span<const unsigned char> bytes) const {
  // A name of its own, never one that is there already (O_EXCL): a file or link another run
  // left is not written through. The name need not be hard to guess: no one else may make
  // files in this folder.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(now.tv_nsec) +
           "-" + std::to_string(attempt) + std::string(kTempSuffix);
    fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another attempt; other errors would come back.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::string(std::strerror(errno));
  std::optional<std::string> why;
  const unsigned char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !why) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    // A write may take fewer bytes than asked, and the loop goes on from there. A result of 0 is
    // treated as a full disk, since retrying it could loop forever.
    if (n <= 0) {
      why = std::strerror(n < 0 ? errno : ENOSPC);  // a file-size limit is EFBIG here
      break;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so that after a crash the final name does not stand for
  // contents that never reached the disk. The close runs even after an error, but the rename does
  // not.
  if (!why && ::fsync(fd) != 0) why = std::strerror(errno);
  if (::close(fd) != 0 && !why) why = std::strerror(errno);
  if (!why && ::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) why = std::strerror(errno);
  // Covers a failed rename as well, so no partial file is left under the temporary name.
  if (why) ::unlinkat(fd_, temp.c_str(), 0);
  return why;
}

void PreparedFolder::RemoveStale(const std::string& keep) const {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and fd_ stays
  // open. The duplicate shares its position with fd_, hence the rewind before reading.
  const int listed = ::dup(fd_);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (name.ends_with(kTempSuffix)) {
      // A new copy that a run ended before renaming it into place, not one being written.
      timespec now{};
      // A temporary file may belong to a run still writing it, so it is removed only once it was
      // last modified 24 * 3600 = 86400 seconds ago or more.
      clock_gettime(CLOCK_REALTIME, &now);
      if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          now.tv_sec - st.st_mtim.tv_sec >= 24 * 3600)
        ::unlinkat(fd_, name.c_str(), 0);
      continue;
    }
    // Files without the suffix are left alone, and so is the copy named by `keep`, which
    // WritePrepared has just put in place.
    if (name.size() <= kPreparedSuffix.size() || !name.ends_with(kPreparedSuffix) ||
        name == keep)
      continue;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    const auto mapped = PreparedFile::MapDescriptor(fd);
    // Null when mapping gave a reason instead of a file; Stale then goes by age.
    const auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped);
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       Stale(file != nullptr ? file->get() : nullptr, st.st_mtim);
    ::close(fd);
    if (stale) ::unlinkat(fd_, name.c_str(), 0);
  }
  ::closedir(dir);
}

void AddPreparedUnits(PreparedWriter& writer, const std::optional<RoadUnits>& units) {
  // The first byte tells whether units follow. Units "km" and "h" are stored as byte 1, "km", a
  // zero byte and "h"; the length unit must therefore hold no zero byte.
  std::string bytes(1, units ? '\1' : '\0');
  if (units) bytes += units->length_unit + '\0' + units->time_unit;
  writer.Add(PreparedSection::Units, bytes.data(), bytes.size());
}

namespace {

// The units a prepared file recorded; the reason when it recorded none it can be read by.
std::variant<std::optional<RoadUnits>, std::string> RecordedUnits(const PreparedFile& file) {
  const auto bytes = file.Bytes(PreparedSection::Units);
  // An empty error means the section is simply absent; otherwise the file's own error is the
  // better reason.
  if (!bytes) return file.error().empty() ? std::string("it records no units") : file.error();
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The length is given because a plain literal would end at its zero byte and compare as empty.
  if (text == std::string_view("\0", 1)) return std::optional<RoadUnits>();
  // Starts after the flag byte. With byte 1, "km", zero, "min", the zero is at 3, so the units are
  // the 2 characters from 1 and the rest from 4.
  const std::size_t nul = text.find('\0', 1);
  if (text.empty() || text[0] != '\1' || nul == std::string_view::npos)
    return std::string("its units do not hold together");
  return std::optional<RoadUnits>(
      RoadUnits{std::string(text.substr(1, nul - 1)), std::string(text.substr(nul + 1))});
}

}  // namespace

// `file` is set only when the form was loaded from the copy. `identity` stays set on a miss, in
// the form WritePrepared expects, and `why_not` is filled only when something present was passed
// over.
CachedNetwork LoadCachedNetwork(FormModel& form, const std::string& folder,
                                const std::string& path, const std::string& table,
                                LinesWanted lines) {
  CachedNetwork out;
  if (folder.empty() || path.empty()) return out;
  out.identity = SourceIdentity(path, table, &out.settled);
  if (!out.identity) return out;
  std::string why;
  const auto cache = PreparedFolder::Open(folder, false, why);
  if (!cache) {
    if (!why.empty()) out.why_not = FolderPassedOverNote(folder, why);
    return out;
  }
  // Used for the note alone; the file itself is opened by name relative to the checked folder.
  const std::string prepared = PreparedPath(folder, path, table);
  auto mapped = cache->Map(PreparedName(path, table));
  if (auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&mapped); file && !*file) {
    return out;  // none yet
  } else if (file) {
    // The identity is compared before LoadPrepared runs, so a copy of an earlier state of the
    // database does not reach the form.
    const auto recorded = (*file)->Bytes(PreparedSection::Identity);
    if (!recorded) {
      why = (*file)->error();
    } else if (std::string_view(reinterpret_cast<const char*>(recorded->data()),
                                recorded->size()) != *out.identity) {
      why = "the database changed since";
    } else if (lines == LinesWanted::AtOnce && !HasPreparedGeometry(**file)) {
      // The copy is sound but has no lines, which this caller wants at once, so it counts as a
      // miss without a note.
      return out;
    } else {
      auto units = RecordedUnits(**file);
      if (auto* reason = std::get_if<std::string>(&units))
        why = *reason;
      else if (const auto loaded =
                   form.LoadPrepared(*file, std::get<std::optional<RoadUnits>>(units)))
        why = *loaded;
      else {
        out.file = *file;
        out.units = std::get<std::optional<RoadUnits>>(units);
      }
    }
  } else {
    why = std::get<std::string>(mapped);
  }
  if (!out.file && !why.empty()) out.why_not = PassedOverNote(prepared, why);
  return out;
}

std::optional<GeometryRead> PreparedLines(const std::shared_ptr<const PreparedFile>& file,
                                          std::size_t nodes, std::optional<std::string>& note) {
  if (!file) return std::nullopt;
  // A copy written without lines is normal and gives no note; one is left only if the file turned
  // out damaged.
  if (!HasPreparedGeometry(*file)) {
    if (file->damaged())
      note = "the prepared network's lines not used (" + file->error() + "); read from the database";
    return std::nullopt;
  }
  auto read = ReadPreparedGeometry(file, nodes);
  if (auto* lines = std::get_if<GeometryRead>(&read)) return std::move(*lines);
  note = "the prepared network's lines not used (" + std::get<std::string>(read) +
         "); read from the database";
  return std::nullopt;
}

std::string PassedOverNote(const std::string& prepared, const std::string& why) {
  return "prepared network " + prepared + " not used (" + why + "); read from the database";
}

std::string FolderPassedOverNote(const std::string& folder, const std::string& why) {
  return "prepared networks in " + folder + " not used (the folder is " + why +
         "); read from the database";
}

void WritePrepared(const std::string& folder, const std::string& path, const std::string& table,
                   const std::string& identity, const std::optional<RoadUnits>& units,
                   const RoadNetwork& network, const GeometryRead* lines,
                   const ContractionHierarchy* hierarchy) {
  // Computed afresh, so nothing is stored if the database changed since `identity` was taken. An
  // absent identity also differs and ends here.
  if (SourceIdentity(path, table) != identity) return;
  PreparedWriter writer;
  writer.Add(PreparedSection::Identity, identity.data(), identity.size());
  AddPreparedUnits(writer, units);
  AddPreparedNetwork(writer, network);
  if (hierarchy != nullptr) hierarchy->AddTo(writer, FlatGraphOf(network, WeightKind::Length));
  // The lines are optional: with an error or an offset count that does not fit, the copy is
  // written without them. Three records need four offsets, or none.
  if (lines != nullptr && !lines->error &&
      (lines->geometry.offsets.empty() ||
       lines->geometry.offsets.size() == network.network_nodes.size() + 1))
    AddPreparedGeometry(writer, *lines);
  std::string why;
  const auto cache = PreparedFolder::Open(folder, true, why);
  if (!cache) return;
  const std::string name = PreparedName(path, table);
  // Stale copies are cleared only after the new one is in place, and it is named so that it is
  // kept.
  if (const auto failed = cache->Write(name, writer.Bytes()); !failed) cache->RemoveStale(name);
}
