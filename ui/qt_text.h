#pragma once

#include <QString>
#include <string>

// Names and messages are UTF-8 byte strings in the core and QStrings in the widgets; these
// are the only two crossings.
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }
inline QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
