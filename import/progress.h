#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// A progress bar on standard error. It stays silent for the first second, so quick imports
// print nothing, and when standard error is not a terminal, so logs get no bar lines.
class Progress {
 public:
  explicit Progress(std::FILE* stream = stderr);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Shows that `stage` has done `fraction` (0 to 1) of its work.
  void Update(const char* stage, double fraction);

  // Ends the bar's line, when one was drawn.
  void Finish();

 private:
  std::FILE* stream_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_draw_;
  std::string last_stage_;
  int last_percent_ = -1;
};
