#pragma once

#include <QByteArray>
#include <QProcess>

// What a finished run of a program left: its exit status (-1 when it crashed or did not end
// in time) and everything it wrote.
struct Run {
  int status = -1;
  QByteArray out, err;
};

// Waits up to `timeout_ms` for `process`, already started, to end; one still running then is
// killed and counts as failed.
inline Run Finish(QProcess& process, int timeout_ms) {
  Run run;
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}
