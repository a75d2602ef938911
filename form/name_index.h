#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `text` (UTF-8) as names are matched: letters in lower case and Latin letters without their
// accents (ö as o, ß as ss, combining marks dropped), everything else as it is. Bytes that
// are not UTF-8 are kept.
std::string FoldedForMatching(std::string_view text);

// The distinct names of a network, each with how many pieces bear it, found by any part of
// them as a person types it: a part anywhere in the name, whatever its case and accents.
class NameIndex {
 public:
  struct Entry {
    std::string name;
    std::size_t pieces = 0;
  };

  NameIndex() = default;
  // `named`: each name once with its count, in any order; kept in the order of the names.
  explicit NameIndex(std::vector<std::pair<std::string, std::size_t>> named);
  // Every record's name (`names[r]` for record r) counted.
  static NameIndex OfRecords(const std::vector<std::string_view>& names);

  const std::vector<Entry>& entries() const { return entries_; }
  // The entries whose names hold `typed` as FoldedForMatching folds both: those that begin
  // with it first, then the rest, each in the order of the names; at most `most`. Nothing
  // for an empty text.
  std::vector<std::size_t> Find(std::string_view typed, std::size_t most) const;

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> folded_;
};
