#include "codec/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// std::to_chars of `value` in `format`, with `precision` when one is given; a buffer large
// enough for any double (the whole digits of 1.8e308 and the decimals asked for).
template <typename... Precision>
std::string Chars(double value, std::chars_format format, Precision... precision) {
  char small[64];
  const auto fits = std::to_chars(small, small + sizeof small, value, format, precision...);
  if (fits.ec == std::errc()) return std::string(small, fits.ptr);
  int digits = 0;
  ((digits = precision), ...);
  std::string big(static_cast<std::size_t>(400 + (digits > 0 ? digits : 0)), '\0');
  const auto wrote = std::to_chars(big.data(), big.data() + big.size(), value, format,
                                   precision...);
  big.resize(static_cast<std::size_t>(wrote.ptr - big.data()));
  return big;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign only.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  double value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string NumberG(double value, int precision) {
  if (value == 0) return "0";
  return Chars(value, std::chars_format::general, precision);
}

std::string NumberFixed(double value, int decimals) {
  // A negative number that rounds to zero keeps its sign; zero itself has none.
  return Chars(value == 0 ? 0.0 : value, std::chars_format::fixed, decimals);
}

std::string NumberShortest(double value) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest digits, in the exponent form: [-]d[.ddd]e[+-]x.
  const std::string sci = Chars(value, std::chars_format::scientific);
  const bool negative = sci[0] == '-';
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exponent = 0;
  const char* at = sci.data() + e + 1;
  if (*at == '+') ++at;
  std::from_chars(at, sci.data() + sci.size(), exponent);
  // The exponent form, with at least two exponent digits.
  std::string exp_form = digits.substr(0, 1);
  if (digits.size() > 1) exp_form += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  exp_form += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) exp_form += '0';
  exp_form += std::to_string(magnitude);
  // The plain form.
  const int point = exponent + 1;  // digits before the point
  std::string plain;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    plain = digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  const std::string& chosen = exp_form.size() < plain.size() ? exp_form : plain;
  return negative ? "-" + chosen : chosen;
}
