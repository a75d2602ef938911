#pragma once

#include <string>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What a finished run of a program left: its exit status (-1 when it crashed or did not end
// within a minute) and everything it wrote.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs `program` on `arguments` with `input` as its whole standard input.
inline ProgramRun RunProgram(const char* program, const QStringList& arguments,
                             const QByteArray& input = {}) {
  QProcess process;
  process.start(QString::fromUtf8(program), arguments);
  process.write(input);
  process.closeWriteChannel();
  ProgramRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}
