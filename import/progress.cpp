/*
 * Maps the fractions of both stages onto one bar of kSteps steps, which Update creates when first
 * needed and Finish, also called by the destructor, drops.
 */
#include "import/progress.h"

#include <unistd.h>

#include <algorithm>
#include <osmium/util/progress_bar.hpp>

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr std::size_t kSteps = 1000;
constexpr double kReadingShare = 0.9;

}  // namespace

Progress::Progress() : Progress(isatty(STDERR_FILENO) == 1) {}

Progress::Progress(bool enabled) : enabled_(enabled), started_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { Finish(); }

void Progress::Update(Stage stage, double fraction) {
  if (!enabled_) return;
  if (!bar_) {
    if (std::chrono::steady_clock::now() - started_ < kQuietTime) return;
    bar_ = std::make_unique<osmium::ProgressBar>(kSteps, true);
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Half of Reading gives 0.5 * 0.9 = 0.45, step 450 of 1000; Writing starts at 0.9.
  const double whole = stage == Stage::Reading ? fraction * kReadingShare
                                               : kReadingShare + fraction * (1 - kReadingShare);
  bar_->update(static_cast<std::size_t>(whole * kSteps));
}

void Progress::Finish() {
  // A second call finds no bar and does nothing.
  if (!bar_) return;
  bar_->remove();
  bar_.reset();
}
