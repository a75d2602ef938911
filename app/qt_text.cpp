/*
 * Turns doubles, byte strings and JSON values into text without calling Qt. JsonText walks a value
 * recursively, passing keys and strings through JsonString, which repairs their UTF-8 before
 * escaping, and finite floating-point numbers through NumberShortest. The two forms with a chosen
 * precision share one printf helper instead. No state is kept between calls.
 */
#include "app/qt_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "network/utf8.h"

namespace {

std::string Printed(const char* format, int precision, double value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, precision, value);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buffer) return buffer;
  // snprintf returned the length the whole text needs, so a second pass prints into a string of
  // that size: 1e300 with 300 decimals takes 301 + 1 + 300 = 602 characters. The extra byte holds
  // the terminating null and is cut off again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, precision, value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

}  // namespace

std::string NumberG(double value, int precision) {
  // Negative zero compares equal to 0 and is caught here too; printf would give "-0".
  if (value == 0) return "0";
  return Printed("%.*g", precision, value);
}

std::string NumberFixed(double value, int decimals) {
  // A negative number that rounds to zero keeps its sign; zero itself has none.
  return Printed("%.*f", decimals, value == 0 ? 0.0 : value);
}

std::string NumberShortest(double value) {
  if (value == 0) return "0";
  // These have no exponent part, which the parsing below relies on finding.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the conversion cannot run out of room.
  char buffer[64];
  // The shortest digits, in the exponent form: [-]d[.ddd]e[+-]x.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific).ptr;
  const std::string sci(buffer, end);
  const bool negative = sci[0] == '-';
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exponent = std::atoi(sci.c_str() + e + 1);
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
  // The three cases for the digits "15": exponent -3 gives point -2 and 0.0015, exponent 3 gives
  // point 4 and 1500, exponent 0 gives point 1 and 1.5.
  if (point <= 0) {
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    plain = digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  // Neither form has its sign yet, and a tie goes to the plain one: 100000 becomes 1e+05 (5
  // characters against 6), while 10000 stays plain (5 against 5).
  const std::string& chosen = exp_form.size() < plain.size() ? exp_form : plain;
  return negative ? "-" + chosen : chosen;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence sequence = Utf8SequenceAt(text, i);
    if (sequence.whole()) {
      out.append(text.substr(i, sequence.length));
      i += sequence.length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is given up, so the scan tries again at the very next one and a good
      // character after a bad byte survives: FF 41 gives U+FFFD and then "A".
      ++i;
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out = "\"";
  out.reserve(valid.size() + 2);
  for (const char ch : valid) {
    // Plain char may be signed; a UTF-8 byte of 0x80 or more would then be negative and pass the
    // test against 0x20 as a control character.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Writes the value where the caller has already put its indentation and key. `level` is the depth
// of the value itself: its members are indented one step further, and its closing bracket lines up
// with the line it was opened on.
void Write(const nlohmann::json& value, std::string& out, bool indented, int level) {
  const std::string pad = indented ? std::string(static_cast<std::size_t>(4 * (level + 1)), ' ')
                                   : std::string();
  const std::string close_pad =
      indented ? std::string(static_cast<std::size_t>(4 * level), ' ') : std::string();
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += indented ? "{\n" : "{";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += indented ? ",\n" : ",";
        first = false;
        out += pad + JsonString(it.key()) + (indented ? ": " : ":");
        Write(it.value(), out, indented, level + 1);
      }
      // When `first` is still true the container is empty, and the newline after its opening
      // bracket has already ended the line; another would leave a blank one.
      if (indented && !first) out += '\n';
      out += close_pad + "}";
      break;
    }
    case nlohmann::json::value_t::array: {
      out += indented ? "[\n" : "[";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += indented ? ",\n" : ",";
        first = false;
        out += pad;
        Write(item, out, indented, level + 1);
      }
      if (indented && !first) out += '\n';
      out += close_pad + "]";
      break;
    }
    case nlohmann::json::value_t::string:
      out += JsonString(value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<int64_t>());
      break;
    // Kept apart from the signed case because values above 2^63 - 1 do not fit in int64_t.
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<uint64_t>());
      break;
    case nlohmann::json::value_t::number_float: {
      const double d = value.get<double>();
      // JSON has no spelling for infinity or NaN, so the words NumberShortest gives for them must
      // not reach the output.
      out += std::isfinite(d) ? NumberShortest(d) : "null";
      break;
    }
    default:
      out += "null";
  }
}

}  // namespace

std::string JsonText(const nlohmann::json& value, bool indented) {
  std::string out;
  Write(value, out, indented, 0);
  if (indented) out += '\n';
  return out;
}
