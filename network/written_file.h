#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <optional>

// A file the program writes (a route's GeoJSON): written into a new file beside its target
// and renamed into place when complete, so that the target is replaced whole or not at all.
// A target that is not a regular file (a FIFO, a device, a folder) or that is one of the
// files being read (the same device and inode, under whatever name or link) is refused
// before anything is written.
class WrittenFile {
 public:
  explicit WrittenFile(const QString& path) : file_(path) {}

  // Checks the target against `reading` (paths of the files being read) and opens the file
  // beside it; why not (a reason, without the file's name), when it cannot.
  std::optional<QString> Open(const QStringList& reading);
  // Where to write, once open.
  QIODevice& device() { return file_; }
  // Renames the written file into place; why not, when it cannot (the target is then
  // untouched and the new file gone).
  std::optional<QString> Commit();

 private:
  QSaveFile file_;
};
