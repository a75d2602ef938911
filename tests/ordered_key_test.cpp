#include "routes/ordered_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLeast = std::numeric_limits<double>::denorm_min();

TEST(OrderedKey, KeepsTheOrderOfTheDoublesAndComesBack) {
  // In order, with both zeros, the subnormals on each side and the ends of the range.
  const std::vector<double> ascending = {-kInf,
                                         -std::numeric_limits<double>::max(),
                                         -1.0,
                                         -std::numeric_limits<double>::min(),
                                         -kLeast,
                                         -0.0,
                                         0.0,
                                         kLeast,
                                         2 * kLeast,
                                         std::numeric_limits<double>::min(),
                                         0.1,
                                         1.0,
                                         std::nextafter(1.0, 2.0),
                                         std::numeric_limits<double>::max(),
                                         kInf};
  for (std::size_t k = 0; k < ascending.size(); ++k) {
    const double x = ascending[k];
    EXPECT_EQ(std::signbit(FromOrderedKey(OrderedKey(x))), std::signbit(x)) << x;
    EXPECT_EQ(FromOrderedKey(OrderedKey(x)), x) << x;
    if (k > 0) {
      EXPECT_LT(OrderedKey(ascending[k - 1]), OrderedKey(x)) << x;
    }
  }
  // Neighbouring doubles are neighbouring keys, across zero too.
  EXPECT_EQ(OrderedKey(kLeast), OrderedKey(0.0) + 1);
  EXPECT_EQ(OrderedKey(0.0), OrderedKey(-0.0) + 1);
  EXPECT_EQ(OrderedKey(std::nextafter(1.0, 2.0)), OrderedKey(1.0) + 1);
}

TEST(OrderedKey, LastFittingFindsTheEdgeOfAPrefix) {
  const auto below = [](double limit) { return [limit](double c) { return c <= limit; }; };
  EXPECT_EQ(LastFitting(0.0, 10.0, below(3.0)), 3.0);
  EXPECT_EQ(LastFitting(-kInf, kInf, below(-0.0)), -0.0);
  EXPECT_EQ(LastFitting(0.0, 1.0, below(5 * kLeast)), 5 * kLeast);
  EXPECT_EQ(LastFitting(1.0, 2.0, below(std::nextafter(2.0, 0.0))), std::nextafter(2.0, 0.0));
}

// The budget is the largest sum c with fl(c + w) <= u: the next double above it no longer fits.
TEST(SumBudget, IsTheLargestSumThatStillFits) {
  struct Case {
    double u, w;
  };
  const Case cases[] = {
      {10.0, 3.0},                 // exact
      {0.3, 0.1},                  // 0.3 - 0.1 rounds; sums beside it fit or not
      {0.30000000000000004, 0.2},  // 0.1 + 0.2
      {1.0, 0.5},                  //
      {1e16, 1.0},                 // weights near ulp(u): several sums round to u
      {1e16, 3.0},                 //
      {2.0, 1e-300},               // a weight far below ulp(u) is not allowed: see below
      {5 * kLeast, 2 * kLeast},    // subnormal: exact sums
      {0x1p-1022, kLeast},         // at the edge of the subnormal range
      {std::numeric_limits<double>::max(), 0x1p970},  // near the largest double
      {3.5e-45, 0x1p-149},                            // the float subnormal weights in doubles
  };
  for (const Case& c : cases) {
    if (c.w < std::nextafter(c.u, kInf) - c.u) continue;  // below ulp(u): not asked
    const double b = SumBudget(c.u, c.w);
    ASSERT_GE(b, 0.0) << c.u << " " << c.w;
    EXPECT_LE(b + c.w, c.u) << c.u << " " << c.w;
    EXPECT_GT(std::nextafter(b, kInf) + c.w, c.u) << c.u << " " << c.w;
  }
}

TEST(SumBudget, AtTheEdges) {
  EXPECT_EQ(SumBudget(1.0, 2.0), kNoSum);     // the weight alone is over
  EXPECT_EQ(SumBudget(kNoSum, 1.0), kNoSum);  // no budget ahead
  EXPECT_EQ(SumBudget(-1.0, 0.5), kNoSum);    // a negative budget is none
  // 1 + 2^-53 rounds to 1 (to even), so a sum of 2^-53 still ends on 1; nothing rounds in the
  // subnormal range.
  EXPECT_EQ(SumBudget(1.0, 1.0), 0x1p-53);
  EXPECT_EQ(SumBudget(kLeast, kLeast), 0.0);
}

TEST(FractionBits, CountsTheBinaryPlacesAfterThePoint) {
  EXPECT_EQ(FractionBits(1.0), 0);
  EXPECT_EQ(FractionBits(4096.0), 0);
  EXPECT_EQ(FractionBits(0.5), 1);
  EXPECT_EQ(FractionBits(1.5), 1);
  EXPECT_EQ(FractionBits(0.75), 2);
  EXPECT_EQ(FractionBits(0.1), 55);
  EXPECT_EQ(FractionBits(kLeast), 1074);
  EXPECT_EQ(FractionBits(0x1p-149), 149);
  EXPECT_EQ(FractionBits(std::numeric_limits<double>::max()), 0);
}

}  // namespace
