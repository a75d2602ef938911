#include "routes/number_text.h"

#include <cmath>
#include <cstdio>

std::string FloatToStr(double value, const std::string& decimal_point) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0.0) return "0";  // also -0.0
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string out;
  const char* p = buf;
  for (; *p != '\0' && *p != 'E'; ++p) {
    if (*p == '.')
      out += decimal_point;
    else
      out += *p;
  }
  if (*p == 'E') {
    // The exponent is written bare, as the window has always shown it: "1E-9", "1E20",
    // not C's "1E-09" and "1E+20".
    out += 'E';
    ++p;
    if (*p == '+') ++p;
    if (*p == '-') out += *p++;
    while (*p == '0' && p[1] != '\0') ++p;
    out += p;
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }
