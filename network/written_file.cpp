#include "network/written_file.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

std::optional<QString> WrittenFile::Open(const QStringList& reading) {
  const QString path = file_.fileName();
  const QByteArray name = QFile::encodeName(path);
  struct stat target {};
  if (::stat(name.constData(), &target) == 0) {
    if (!S_ISREG(target.st_mode)) return QStringLiteral("not a regular file");
    for (const QString& read : reading) {
      struct stat source {};
      if (!read.isEmpty() && ::stat(QFile::encodeName(read).constData(), &source) == 0 &&
          source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return QStringLiteral("it is the database being read");
    }
  } else if (errno != ENOENT) {
    return QString::fromLocal8Bit(std::strerror(errno));
  }
  if (!file_.open(QIODevice::WriteOnly)) return file_.errorString();
  return std::nullopt;
}

std::optional<QString> WrittenFile::Commit() {
  if (file_.commit()) return std::nullopt;
  return file_.errorString();
}
