#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers as files, databases and protocols spell them: with a point for the decimal point
// and no grouping, whatever the user's locale says. Nothing here reads the C library's
// locale (a program that starts Qt has set it from the environment), so a number written
// under one locale reads back the same under another.

// The whole of `text` as a double: an optional sign ("+" too), digits with an optional
// point and exponent, or "inf", "infinity" or "nan" in any case; none for anything else,
// spaces included, and for a value beyond a double's range.
std::optional<double> ParseNumber(std::string_view text);

// `value` with `precision` significant digits, in whichever of the plain and the exponent
// form printf's %g picks, without trailing zeros; zero without a sign.
std::string NumberG(double value, int precision);
// `value` with `decimals` digits after the point; zero itself without a sign.
std::string NumberFixed(double value, int decimals);
// The fewest digits that read back as `value`, in the plain or the exponent form, whichever
// is shorter (the plain one when they are as long); at least two exponent digits; zero
// without a sign; "inf", "-inf" and "nan" for the values that are not finite.
std::string NumberShortest(double value);
