#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// Numbers and JSON spelt exactly as the program has always printed them (the spelling of Qt's
// QString::number and QJsonDocument, which scripts reading the answers already know), written
// without Qt so that a run answered from a prepared file loads no Qt library.

// `value` with `precision` significant digits, in whichever of the plain and the exponent
// form printf's %g picks, without trailing zeros; zero without a sign.
std::string NumberG(double value, int precision);
// `value` with `decimals` digits after the point; zero itself without a sign.
std::string NumberFixed(double value, int decimals);
// The fewest digits that read back as `value`, in the plain or the exponent form, whichever is
// shorter (the plain one when they are as long); at least two exponent digits; zero without
// a sign.
std::string NumberShortest(double value);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` as a JSON string, quotes included: `"`, `\`, and control characters escaped (\b, \f,
// \n, \r, \t, else \u00xx), everything else as it is, after ValidUtf8.
std::string JsonString(std::string_view text);

// `value` as JSON text: keys in order, numbers as NumberShortest (integers as integers, a
// number that is not finite as null). Compact; or indented by four spaces a level, an empty
// array or object opened and closed on lines of their own, ending in a newline.
std::string JsonText(const nlohmann::json& value, bool indented = false);
