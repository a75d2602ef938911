#pragma once

#include <chrono>
#include <memory>

namespace osmium {
class ProgressBar;
}

// The import's progress, drawn with libosmium's progress bar on standard error. The bar stays
// away for the first second, so quick imports print nothing, and when standard error is not
// a terminal, so logs get no bar lines. Reading the input fills the first 90 % of the bar,
// writing the table the rest.
class Progress {
 public:
  Progress();  // drawn when standard error is a terminal
  explicit Progress(bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  enum class Stage { Reading, Writing };

  // Shows that `stage` has done `fraction` (0 to 1) of its work.
  void Update(Stage stage, double fraction);

  // Takes the bar off the screen, when one was drawn.
  void Finish();

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<osmium::ProgressBar> bar_;
};
