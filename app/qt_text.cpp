/*
 * Turns text and JSON values into output that is valid UTF-8, whatever bytes the input holds.
 * JsonText walks a value recursively through Write, which sends keys and strings through
 * JsonString, and that repairs them with ValidUtf8 before escaping.
 */
#include "app/qt_text.h"

#include <cmath>

#include "codec/numbers.h"
#include "network/utf8.h"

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
      // Moving on by one byte keeps whatever valid text follows: the bytes 41 FF 42 give A, the
      // replacement character, B.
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
    // char may be signed, and then the bytes of a multi-byte character would be negative and be
    // taken for control characters below.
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

void Write(const nlohmann::json& value, std::string& out, bool indented, int level) {
  // Items are indented one level deeper than the closing bracket: at level 1 that is 8 spaces
  // against 4.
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
      // An empty object already has its line break from the opening brace, so none is added.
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
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<uint64_t>());
      break;
    case nlohmann::json::value_t::number_float: {
      const double d = value.get<double>();
      // JSON has no infinity or NaN, so these become null.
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
  // Only the indented form ends in a line break; the compact one ends with the value itself, which
  // lets a caller append to it.
  if (indented) out += '\n';
  return out;
}
