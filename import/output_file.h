#pragma once

#include <string>
#include <vector>

// The file an import writes. It is made beside the output under a name that says whose it is
// ("OUTPUT.import-PID@HOST"), filled, flushed to disk and renamed into place; every other way
// out (an error, an exception, a signal) removes it.
class OutputFile {
 public:
  // Checks, before anything is read, that `output` may be written by an import of `input`: it
  // is not the input, it is a regular file if it exists (and then only with `force`), and its
  // folder exists and takes a new file. Removes the temporary files that killed imports of
  // `output` on this host left behind, and makes this import's. An empty `input` is one that
  // is not a file (a database table). Throws ImportError.
  OutputFile(const std::string& output, const std::string& input, bool force);
  ~OutputFile();  // removes the temporary file unless it was committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file, empty, to be filled.
  const std::string& temporary() const { return temporary_; }

  // The temporary files of killed imports removed on the way in.
  const std::vector<std::string>& leftovers_removed() const { return leftovers_removed_; }

  // Flushes the temporary file to disk, renames it to the output (without `force`, refusing
  // an output that appeared meanwhile) and flushes the folder. From the rename on, signals
  // wait until the program has exited, so its status says that the output was written.
  // Throws ImportError, and then the temporary file is gone. Returns a warning when the output
  // is in place but its folder could not be flushed, else nothing.
  std::string Commit();

 private:
  std::string output_, folder_, temporary_;
  bool force_;
  bool committed_ = false;
  std::vector<std::string> leftovers_removed_;
};

// Takes the signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, ...) off
// every thread and handles them on one of their own: an import interrupted before its rename
// removes its temporary file and exits with 128 + the signal's number. A crash removes it too.
// To be called first in main, before any thread is started.
void HandleInterrupts();
