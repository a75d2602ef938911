#pragma once

#include <cstddef>
#include <string_view>

// The UTF-8 sequence that begins at a byte of a text: how long its first byte says it is
// (0 for a byte that begins none), and how many of its bytes are present and well formed
// (shortest forms only, no surrogates, nothing past U+10FFFF). Every rule of the program on
// what is UTF-8 and what is not is this one; what is done with a bad sequence (refused,
// replaced byte by byte, replaced as one) is each caller's.
struct Utf8Sequence {
  std::size_t length = 0;
  std::size_t valid = 0;
  bool whole() const { return length != 0 && valid == length; }
};

inline Utf8Sequence Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;   // no overlong form
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {};
  }
  std::size_t valid = 1;
  while (valid < length && at + valid < text.size()) {
    const unsigned char next = byte(at + valid);
    if (valid == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
    ++valid;
  }
  return {length, valid};
}
