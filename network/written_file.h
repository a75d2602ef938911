#pragma once

#include <optional>
#include <string>
#include <vector>

// A file the program writes (a route's GeoJSON, a picture of the map): written into a new file
// beside its target and renamed into place when complete, so that the target is replaced
// whole or not at all. A target that is a link is written where it leads. A target that is not a
// regular file (a FIFO, a device, a folder) or that is one of the files being read (the same
// device and inode, under whatever name or link) is refused before anything is written.
class WrittenFile {
 public:
  explicit WrittenFile(std::string path) : path_(std::move(path)) {}
  ~WrittenFile();
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  // Checks the target against `reading` (paths of the files being read) and opens the file
  // beside it; why not (a reason, without the file's name), when it cannot.
  std::optional<std::string> Open(const std::vector<std::string>& reading);
  // Writes `size` bytes; false (and Commit fails) when they could not all be written.
  bool Write(const char* data, std::size_t size);
  // Renames the written file into place; why not, when it cannot (the target is then
  // untouched and the new file gone).
  std::optional<std::string> Commit();
  // Why the latest write failed.
  const std::string& error() const { return error_; }

 private:
  std::string path_;     // the target, links followed
  std::string temp_;     // the new file beside it
  int fd_ = -1;
  std::string error_;
};
