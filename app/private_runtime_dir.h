#pragma once

#include <QTemporaryDir>
#include <memory>

// Qt's platform start-up warns on standard error when XDG_RUNTIME_DIR is unset, as it is on a
// server, in a container or under cron, where no login session made one. A headless answer's
// standard error is for the program's own errors, so such a run gets a runtime folder of its
// own: a new folder that only this user may enter, removed again when this object goes (after
// the application object). An XDG_RUNTIME_DIR that is set is left as it is.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};
