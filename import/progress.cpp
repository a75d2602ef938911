#include "import/progress.h"

#include <unistd.h>

#include <algorithm>

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(std::FILE* stream)
    : stream_(stream),
      enabled_(isatty(fileno(stream)) == 1),
      started_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { Finish(); }

void Progress::Update(const char* stage, double fraction) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kQuietTime) return;
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
  const bool new_stage = last_stage_ != stage;
  if (!new_stage && (percent == last_percent_ || now - last_draw_ < kRedrawTime)) return;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(stream_, "\r%-10s [%s%s] %3d%%", stage, std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '.').c_str(), percent);
  std::fflush(stream_);
  drawn_ = true;
  last_stage_ = stage;
  last_percent_ = percent;
  last_draw_ = now;
}

void Progress::Finish() {
  if (!drawn_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  drawn_ = false;
}
