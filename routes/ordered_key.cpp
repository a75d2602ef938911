#include "routes/ordered_key.h"

#include <algorithm>
#include <cmath>

double SumBudget(double u, double w) {
  if (!(u >= 0)) return kNoSum;
  const auto fits = [&](double c) { return c + w <= u; };
  // Usually u - w, or one or two doubles beside it, is the answer; bisection covers the rest
  // (near zero, stepping one double at a time would take for ever).
  double c = u - w;
  double result = kNoSum;
  if (fits(c)) {
    for (int k = 0; k < 4 && result == kNoSum; ++k) {
      const double next = std::nextafter(c, std::numeric_limits<double>::infinity());
      if (fits(next))
        c = next;
      else
        result = c;
    }
    if (result == kNoSum) result = LastFitting(c, u, fits);
  } else {
    for (int k = 0; k < 4 && result == kNoSum; ++k) {
      c = std::nextafter(c, kNoSum);
      if (fits(c)) result = c;
    }
    if (result == kNoSum) result = LastFitting(kNoSum, c, fits);
  }
  return result >= 0 ? result : kNoSum;
}

int FractionBits(double w) {
  const uint64_t bits = std::bit_cast<uint64_t>(w);
  const int biased = static_cast<int>(bits >> 52);  // the sign bit is 0
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = biased - 1075;
  if (biased == 0)
    exponent = -1074;  // subnormal: no hidden bit
  else
    mantissa |= uint64_t{1} << 52;
  return std::max(0, -(exponent + std::countr_zero(mantissa)));
}
