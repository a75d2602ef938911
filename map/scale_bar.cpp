#include "map/scale_bar.h"

#include <charconv>
#include <cmath>

namespace {

// A round length as text in the shortest fixed form ("0.05", "20"), whatever the locale.
std::string Figure(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return end.ec == std::errc() ? std::string(text, end.ptr) : std::string();
}

// step × 10^exponent, as exact as the literal written that way.
double Round(double step, int exponent) {
  return exponent >= 0 ? step * std::pow(10.0, exponent) : step / std::pow(10.0, -exponent);
}

}  // namespace

std::optional<ScaleBar> ChooseScaleBar(double pixels_per_metre, double max_pixels) {
  if (!(pixels_per_metre > 0) || !std::isfinite(pixels_per_metre) || !(max_pixels > 0) ||
      !std::isfinite(max_pixels))
    return std::nullopt;
  const double most = max_pixels / pixels_per_metre;  // the longest length that fits
  if (!std::isfinite(most) || !(most > 0)) return std::nullopt;
  // The floor of a logarithm can land one power off near a round value: the power above is
  // tried too, and the largest round length that fits is taken.
  const int top = static_cast<int>(std::floor(std::log10(most))) + 1;
  double metres = 0.0;
  for (int exponent = top; exponent >= top - 2 && metres == 0.0; --exponent)
    for (const double step : {5.0, 2.0, 1.0})
      if (Round(step, exponent) <= most * (1 + 1e-12)) {
        metres = Round(step, exponent);
        break;
      }
  if (!(metres > 0) || !std::isfinite(metres)) return std::nullopt;
  ScaleBar bar;
  bar.metres = metres;
  bar.pixels = metres * pixels_per_metre;
  bar.text = metres >= 1000 ? Figure(metres / 1000) + " km" : Figure(metres) + " m";
  return bar;
}
