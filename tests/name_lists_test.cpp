/*
 * Drives a QueryState name list and a plain vector model through the same random adds, appends and
 * cuts. Both start afresh each round, and their names are compared after every step, so a failure
 * points at the operation that caused it.
 */
#include "routes/name_lists.h"

#include <gtest/gtest.h>

#include <random>

#include "network/query_state.h"

namespace {

// The list operations as a plain scan from the head, the way they are defined; the indexed
// implementation must agree with it on every sequence.
struct ScanList {
  std::vector<std::string> names{""};

  void Add(const std::string& name, bool link_same_last) {
    std::size_t i = 0;
    while (names[i] != name && !names[i].empty() && i + 1 < names.size()) ++i;
    // A stop before the last entry adds nothing: A appended to {A} gives {A, A}, but a third A
    // stops at the first.
    if (i + 1 < names.size()) return;
    if (names[i] == name && !link_same_last) return;
    // An empty last name is a slot to fill, so B turns {A, ""} into {A, B}.
    if (names[i].empty())
      names[i] = name;
    else
      names.push_back(name);
  }
  void Cut(const std::string& name) {
    // Keeps everything through the first match; an absent name cuts nothing.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return names.resize(i + 1);
  }
};

TEST(NameLists, AgreeWithAScanFromTheHeadOnRandomSequences) {
  // Few names make repeats frequent, and some are prefixes of others, which must not count as
  // equal.
  const std::string alphabet[] = {"", "A", "B", "AB", "中", "中山"};
  std::mt19937 rng(20261215);
  for (int round = 0; round < 2000; ++round) {
    QueryState s;
    StartNameList(s);
    ScanList ref;
    for (int step = 0; step < 12; ++step) {
      const std::string& name = alphabet[rng() % std::size(alphabet)];
      switch (rng() % 3) {
        case 0:
          AddUniqueRoadname(s, name);
          ref.Add(name, false);
          break;
        case 1:
          AppendRouteRoadname(s, name);
          ref.Add(name, true);
          break;
        default:
          CutRouteAfter(s, name);
          ref.Cut(name);
      }
      ASSERT_EQ(NameListNames(s), ref.names) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
