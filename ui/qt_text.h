#pragma once

#include <QString>
#include <string>
#include <string_view>

// Names and messages are UTF-8 byte strings in the core and QStrings in the widgets; these
// are the only two crossings.
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }
// An empty name is an empty text, never a null one, wherever its bytes lie.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.empty() ? "" : text.data(), static_cast<qsizetype>(text.size()));
}
