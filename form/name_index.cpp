/*
 * Finds names by comparing folded text with folded text, so a typed part and the stored names both
 * go through FoldedForMatching. The constructor sorts the names and fills entries_ and folded_
 * side by side: position i in one belongs to position i in the other, and Find returns such
 * positions. OfRecords counts repeated names first and hands the constructor one pair for each
 * distinct name.
 */
#include "form/name_index.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// The base letters of U+00C0 to U+017F, in lower case; '*' for a sign that is no letter
// (× and ÷), kept as it is.
constexpr std::string_view kLatin1 =
    "aaaaaaaceeeeiiiidnooooo*ouuuuyts"   // U+00C0 .. U+00DF (Æ Þ ß handled apart)
    "aaaaaaaceeeeiiiidnooooo*ouuuuyty";  // U+00E0 .. U+00FF
constexpr std::string_view kLatinExtendedA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllllllln"
    "nnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
// The lookups subtract 0xC0 or 0x100 from the code, so the tables need exactly one character for
// each of the 64 and 128 codes.
static_assert(kLatin1.size() == 64 && kLatinExtendedA.size() == 128);

// Decodes one UTF-8 sequence at `at`; false (leaving `at`) for bytes that are not one.
bool Decode(std::string_view text, std::size_t& at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                                     : lead >= 0xE0 && lead < 0xF0   ? 3
                                     : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                     : 0;
  if (length == 0 || at + length > text.size()) return false;
  // Clears the length bits of the lead byte. For ö, bytes C3 B6, the mask is 0x7F >> 2 = 0x1F,
  // which leaves 3, and the loop makes (3 << 6) | 0x36 = 0xF6.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  code = value;
  at += length;
  return true;
}

}  // namespace

std::string FoldedForMatching(std::string_view text) {
  std::string folded;
  // No branch below adds more bytes than it read, so this one reservation holds the whole result.
  folded.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t from = at;
    char32_t code = 0;
    if (!Decode(text, at, code)) {
      // Decode left `at` where it was, so stepping over one byte here is what keeps the loop
      // moving.
      folded.push_back(text[at++]);
      continue;
    }
    if (code < 0x80) {
      folded.push_back(code >= 'A' && code <= 'Z' ? static_cast<char>(code - 'A' + 'a')
                                                  : static_cast<char>(code));
    } else if (code >= 0x300 && code < 0x370) {
      // A combining accent: dropped.
    } else if (code == 0xC6 || code == 0xE6) {
      folded += "ae";
    } else if (code == 0xDE || code == 0xFE) {
      folded += "th";
    } else if (code == 0xDF) {
      folded += "ss";
    } else if (code == 0x152 || code == 0x153) {
      folded += "oe";
    } else if (code >= 0xC0 && code < 0x100 && kLatin1[code - 0xC0] != '*') {
      folded.push_back(kLatin1[code - 0xC0]);
    } else if (code >= 0x100 && code < 0x180) {
      folded.push_back(kLatinExtendedA[code - 0x100]);
    } else {
      folded.append(text.substr(from, at - from));
    }
  }
  return folded;
}

NameIndex::NameIndex(std::vector<std::pair<std::string, std::size_t>> named) {
  std::sort(named.begin(), named.end());
  entries_.reserve(named.size());
  folded_.reserve(named.size());
  for (auto& [name, pieces] : named) {
    // Folded first, because the next line moves the name away.
    folded_.push_back(FoldedForMatching(name));
    entries_.push_back({std::move(name), pieces});
  }
}

NameIndex NameIndex::OfRecords(const std::vector<std::string_view>& names) {
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const std::string_view name : names) ++counts[name];
  std::vector<std::pair<std::string, std::size_t>> named;
  named.reserve(counts.size());
  // The map gives the names in no fixed order; the constructor sorts them.
  for (const auto& [name, count] : counts) named.emplace_back(std::string(name), count);
  return NameIndex(std::move(named));
}

std::vector<std::size_t> NameIndex::Find(std::string_view typed, std::size_t most) const {
  std::vector<std::size_t> found;
  const std::string part = FoldedForMatching(typed);
  // An empty part would match every name at position 0. A lone combining accent also folds to
  // nothing and ends here.
  if (part.empty()) return found;
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < folded_.size(); ++i) {
    const std::size_t at = folded_[i].find(part);
    if (at == 0) {
      if (found.size() < most) found.push_back(i);
    } else if (at != std::string::npos && inside.size() < most) {
      inside.push_back(i);
    }
  }
  // With "Am Hang" and "Hang" as entries 0 and 1, typing "hang" gives 1, then 0.
  for (std::size_t i = 0; i < inside.size() && found.size() < most; ++i) found.push_back(inside[i]);
  return found;
}
