#include "import/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "import/import_error.h"

namespace {

// What the signal thread and the crash handler need: the temporary file to remove, while
// there is one. Guarded by g_mutex; the crash handler, which cannot lock, reads the copy in
// g_crash_path (empty for a path too long to copy whole).
std::mutex g_mutex;
std::string g_pending;  // the temporary file being written, or empty
bool g_renamed = false;
char g_crash_path[4096] = {};

// The signals whose default action ends the process and which the import turns into a clean
// exit. SIGXFSZ and SIGPIPE, blocked, make the write that caused them fail instead: the
// import then reports the error and removes its file.
const int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void SetPending(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_pending = path;
  const std::size_t n = path.size() < sizeof g_crash_path ? path.size() : 0;
  std::memcpy(g_crash_path, path.data(), n);
  g_crash_path[n] = '\0';
}

extern "C" void RemoveOnCrash(int signal) {
  if (g_crash_path[0]) unlink(g_crash_path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string Errno() { return std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
  // A folder name has no slashes.
  std::string name(host);
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// The temporary file's name is the output's, then ".import-", the owner's process id, "@" and
// its host: a later import can tell whose it is and whether that process is gone.
std::string TemporaryPrefix(const std::string& output_base) { return output_base + ".import-"; }

// Removes, from `folder`, the temporary files of imports of `output_base` on this host whose
// process no longer runs, and which belong to this user.
std::vector<std::string> RemoveLeftovers(const std::string& folder, const std::string& output_base,
                                         const std::string& host) {
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return removed;
  const std::string prefix = TemporaryPrefix(output_base);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::size_t at = name.find('@', prefix.size());
    if (at == std::string::npos || at == prefix.size() || name.substr(at + 1) != host) continue;
    const std::string digits = name.substr(prefix.size(), at - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    // Our own id on an old file means its owner is gone too: this import has made nothing yet.
    if (owner != getpid() && (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH)) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(path.c_str()) == 0) removed.push_back(path);
  }
  closedir(dir);
  return removed;
}

void SyncPath(const std::string& path, int flags, const char* what) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0)
    throw ImportError(std::string("cannot open ") + what + " \"" + path + "\": " + Errno());
  // A folder on a file system that cannot flush folders says EINVAL: nothing more can be done.
  if (fsync(fd) != 0 && !(errno == EINVAL && (flags & O_DIRECTORY))) {
    const std::string error = Errno();
    close(fd);
    throw ImportError(std::string("cannot flush ") + what + " \"" + path + "\" to disk: " + error);
  }
  close(fd);
}

}  // namespace

void HandleInterrupts() {
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      std::lock_guard lock(g_mutex);
      // After the rename the output is written: the program finishes with its own status.
      if (g_renamed) continue;
      if (!g_pending.empty()) unlink(g_pending.c_str());
      _exit(128 + signal);
    }
  }).detach();
  for (int s : kCrashSignals) std::signal(s, RemoveOnCrash);
}

OutputFile::OutputFile(const std::string& output, const std::string& input, bool force)
    : output_(output), folder_(FolderOf(output)), force_(force) {
  struct stat in {
  }, out{}, folder{};
  if (!input.empty() && stat(input.c_str(), &in) != 0)
    throw ImportError("cannot open the input \"" + input + "\": " + Errno());
  if (stat(output.c_str(), &out) == 0) {
    if (!input.empty() && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
      throw ImportError("the output \"" + output + "\" is the input file; choose another output");
    if (S_ISDIR(out.st_mode))
      throw ImportError("the output \"" + output + "\" is a folder, not a file");
    if (!S_ISREG(out.st_mode))
      throw ImportError("the output \"" + output +
                        "\" is not a regular file (a pipe, a device or a socket); the import "
                        "writes only files it may replace");
    if (!force) throw ImportError("\"" + output + "\" exists; use --force to replace it");
  } else if (errno != ENOENT) {
    throw ImportError("cannot look at the output \"" + output + "\": " + Errno());
  } else if (lstat(output.c_str(), &out) == 0 && !force) {  // a link to nothing
    throw ImportError("\"" + output + "\" exists; use --force to replace it");
  }
  if (stat(folder_.c_str(), &folder) != 0)
    throw ImportError("cannot write \"" + output + "\": its folder \"" + folder_ +
                      "\" cannot be opened: " + Errno());
  if (!S_ISDIR(folder.st_mode))
    throw ImportError("cannot write \"" + output + "\": \"" + folder_ + "\" is not a folder");

  const std::string host = HostName();
  leftovers_removed_ = RemoveLeftovers(folder_, BaseOf(output), host);

  temporary_ =
      folder_ + "/" + TemporaryPrefix(BaseOf(output)) + std::to_string(getpid()) + "@" + host;
  // Named for removal before it exists, so that no signal can come between.
  SetPending(temporary_);
  const int fd =
      open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const std::string error = Errno();
    SetPending("");
    throw ImportError("cannot write \"" + output + "\": no new file can be made in \"" + folder_ +
                      "\": " + error);
  }
  close(fd);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  unlink(temporary_.c_str());
  SetPending("");
}

std::string OutputFile::Commit() {
  SyncPath(temporary_, O_RDONLY, "the new file");
  {
    std::lock_guard lock(g_mutex);
    // Without --force, link() refuses an output that appeared meanwhile.
    const bool moved = force_ ? std::rename(temporary_.c_str(), output_.c_str()) == 0
                              : link(temporary_.c_str(), output_.c_str()) == 0;
    // The temporary file is removed by the destructor.
    if (!moved && errno == EEXIST)
      throw ImportError("\"" + output_ +
                        "\" appeared while the import ran; use --force to replace it");
    if (!moved) throw ImportError("cannot write \"" + output_ + "\": " + Errno());
    g_renamed = true;
  }
  if (!force_) unlink(temporary_.c_str());
  committed_ = true;
  SetPending("");
  // The output is in place now: a folder that cannot be flushed is worth a warning, not an
  // error, since the exit status says whether the output was written.
  try {
    SyncPath(folder_, O_RDONLY | O_DIRECTORY, "the folder");
  } catch (const ImportError& e) {
    return e.what();
  }
  return {};
}
