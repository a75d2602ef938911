#pragma once

#include <string>
#include <string_view>

// UTF-8 text as one line of the programs' plain output shows it: control characters (terminal
// escapes, line breaks, the bell) written as \n, \r, \t or \u001b, the Unicode line and
// paragraph separators as \u2028 and \u2029, a backslash doubled, and each byte that is not
// part of valid UTF-8 as \xNN, so that text from a file or a database can neither break the
// line format nor drive the terminal. Everything else is kept as it is.
std::string EscapeControlsUtf8(std::string_view utf8);
