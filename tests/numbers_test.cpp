// Numbers as files, databases and protocols spell them (codec/numbers.h): what is read as a
// number and what is not.

#include "codec/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

TEST(Numbers, ParsesTheWholeTextOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;  // none: not a number
  };
  const Case cases[] = {
      {"1.5", 1.5},          {"+1.5", 1.5},   {"-0.25", -0.25}, {"1e-5", 1e-5},
      {"1E+20", 1e20},       {"Infinity", INFINITY},            {"-inf", -INFINITY},
      {"0x10", std::nullopt},  // hexadecimal: strtod's, never a database's
      {"1,5", std::nullopt},   // a comma-decimal locale's spelling
      {" 1", std::nullopt},    {"1 ", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},     {"+-1", std::nullopt}, {"1e400", std::nullopt},
      {"1.5x", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = ParseNumber(c.text);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_EQ(*got, *c.value) << c.text;
    }
  }
  const std::optional<double> nan = ParseNumber("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(Numbers, WrittenBackReadTheSame) {
  for (const double v : {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-7, 123456789.125})
    for (const std::string& text : {NumberShortest(v), NumberG(v, 17)}) {
      const std::optional<double> back = ParseNumber(text);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, v) << text;
    }
  // Wide fixed-point numbers take as many digits as they need.
  EXPECT_EQ(NumberFixed(1e300, 2).size(), 301u + 3u);
  EXPECT_EQ(NumberFixed(-0.001, 2), "-0.00");
  EXPECT_EQ(NumberFixed(-0.0, 2), "0.00");
}

}  // namespace
