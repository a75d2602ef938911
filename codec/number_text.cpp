#include "codec/number_text.h"

#include <cmath>

#include "codec/numbers.h"

std::string FloatToStr(double value, const std::string& decimal_point) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0.0) return "0";  // also -0.0
  const std::string digits = NumberG(value, 15);
  std::string out;
  std::size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e'; ++i) {
    if (digits[i] == '.')
      out += decimal_point;
    else
      out += digits[i];
  }
  if (i < digits.size()) {
    // The exponent is written bare, as the window has always shown it: "1E-9", "1E20",
    // not C's "1e-09" and "1e+20".
    out += 'E';
    ++i;
    if (digits[i] == '+') ++i;
    if (digits[i] == '-') out += digits[i++];
    while (digits[i] == '0' && i + 1 < digits.size()) ++i;
    out.append(digits, i);
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }
