#pragma once

#include <cstdint>
#include <string>

// A double as the window shows it: general format with at most 15 significant digits, no
// trailing zeros, no decimal point for whole numbers, `decimal_point` between the whole and
// the fractional part (nothing else of the user's locale plays a part); an exponent without sign or leading zeros ("1E20", "2.5E-7") only
// where the number needs one, that is below 1E-4 or from 1E15 up in magnitude.
std::string FloatToStr(double value, const std::string& decimal_point = ".");

// An integer in decimal.
std::string IntToStr(int64_t value);
