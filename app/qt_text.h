#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// JSON spelt exactly as the program has always printed it (the spelling of Qt's QJsonDocument,
// which scripts reading the answers already know; its numbers as codec/numbers.h spells
// them), written without Qt so that a run answered from a prepared file loads no Qt library.

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` as a JSON string, quotes included: `"`, `\`, and control characters escaped (\b, \f,
// \n, \r, \t, else \u00xx), everything else as it is, after ValidUtf8.
std::string JsonString(std::string_view text);

// `value` as JSON text: keys in order, numbers as NumberShortest (codec/numbers.h; integers as integers, a
// number that is not finite as null). Compact; or indented by four spaces a level, an empty
// array or object opened and closed on lines of their own, ending in a newline.
std::string JsonText(const nlohmann::json& value, bool indented = false);
