/*
 * Carries one output through Open, any number of Write calls and Commit, in that order, with fd_
 * at -1 while no temporary file is open. The first write error stays in error_, so later writes
 * return false at once and Commit reports it instead of renaming. Destruction before Commit closes
 * and deletes the temporary file.
 */
#include "network/written_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

WrittenFile::~WrittenFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

std::optional<std::string> WrittenFile::Open(const std::vector<std::string>& reading) {
  struct stat target {};
  mode_t mode = 0666;
  bool umasked = true;
  if (::stat(path_.c_str(), &target) == 0) {
    if (!S_ISREG(target.st_mode)) return std::string("not a regular file");
    for (const std::string& read : reading) {
      struct stat source {};
      if (!read.empty() && ::stat(read.c_str(), &source) == 0 &&
          source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return std::string("it is the database being read");
    }
    // A link is followed: the file it leads to is replaced, the link kept.
    char resolved[PATH_MAX];
    if (::realpath(path_.c_str(), resolved) != nullptr) path_ = resolved;
    // The file replaced keeps its permissions.
    mode = target.st_mode & 07777;
    umasked = false;
  } else if (errno != ENOENT) {
    return std::string(std::strerror(errno));
  }
  // mkostemp overwrites the X's in place, so temp_ then names the real file; sharing the target's
  // folder lets rename replace it in one step.
  temp_ = path_ + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) return std::string(std::strerror(errno));
  // mkostemp creates the file as 0600, so a new target needs its usual mode: with a umask of 022,
  // 0666 becomes 0644.
  if (umasked) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd_, mode);
  return std::nullopt;
}

bool WrittenFile::Write(const char* data, std::size_t size) {
  if (fd_ < 0 || !error_.empty()) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> WrittenFile::Commit() {
  if (fd_ < 0) return std::string("not open");
  std::optional<std::string> why;
  if (!error_.empty()) why = error_;
  else if (::fsync(fd_) != 0) why = std::strerror(errno);
  // The descriptor is closed even after a failure, but the first reason is kept.
  if (::close(fd_) != 0 && !why) why = std::strerror(errno);
  fd_ = -1;
  if (!why && ::rename(temp_.c_str(), path_.c_str()) != 0) why = std::strerror(errno);
  if (why) ::unlink(temp_.c_str());
  return why;
}
