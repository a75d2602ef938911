#include "app/private_runtime_dir.h"

#include <QDir>
#include <QFile>

PrivateRuntimeDir::PrivateRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  // QTemporaryDir makes the folder with mode 0700, the mode Qt requires of a runtime folder.
  dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                         QStringLiteral("/roadroute-runtime-XXXXXX"));
  if (dir_->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_->path()));
}
