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
  for (const char* p = buf; *p != '\0'; ++p) {
    if (*p == '.')
      out += decimal_point;
    else
      out += *p;
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }
