#pragma once

#include <string>
#include <string_view>

// UTF-8 text as one line of the programs' plain output shows it: control characters (terminal
// escapes, line breaks, the bell) written as \n, \r, \t or \u001b, the Unicode line and
// paragraph separators as \u2028 and \u2029, the bidirectional marks, embeddings, overrides
// and isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \u202e and so
// on, a backslash doubled, and each byte that is not part of valid UTF-8 as \xNN, so that
// text from a file or a database can neither break the line format, nor drive the terminal,
// nor reorder what the terminal shows. Everything else is kept as it is (the joiners a
// script needs among them).
std::string EscapeControlsUtf8(std::string_view utf8);
