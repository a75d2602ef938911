#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// The arithmetic of sums in doubles that the best-route search rests on: doubles in order as
// integers, and the largest sum that a weight still keeps within a total.

// No sum: below every sum, and the budget of a node from which no path ends within the total.
inline constexpr double kNoSum = -std::numeric_limits<double>::infinity();

// Doubles mapped to unsigned integers in the same order (-0 just below +0), so that
// bisection can halve the set of doubles between two values.
inline uint64_t OrderedKey(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return (b >> 63) != 0 ? ~b : b | (uint64_t{1} << 63);
}

// The double whose OrderedKey() is `k`.
inline double FromOrderedKey(uint64_t k) {
  return std::bit_cast<double>((k >> 63) != 0 ? k & ~(uint64_t{1} << 63) : ~k);
}

// The last double from `lo` (which fits) before `hi` (which does not) that fits, by
// bisection over the doubles in order: `fits` must hold for a prefix of them.
template <typename Fits>
double LastFitting(double lo, double hi, const Fits& fits) {
  uint64_t l = OrderedKey(lo), h = OrderedKey(hi);
  while (h - l > 1) {
    const uint64_t mid = l + (h - l) / 2;
    (fits(FromOrderedKey(mid)) ? l : h) = mid;
  }
  return FromOrderedKey(l);
}

// The largest sum c >= 0 with fl(c + w) <= u, or kNoSum when there is none. Needs w >= ulp(u)
// for u >= 0, so that u itself does not fit. Sums are never negative, so a negative budget
// is no budget.
double SumBudget(double u, double w);

// How many binary places after the point a positive finite double has: 0 for whole
// numbers, 1 for 0.5 and 1.5, 55 for 0.1, 1074 for the least subnormal.
int FractionBits(double w);
