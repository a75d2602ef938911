// What the window shows beside the form, worked out without a window: names found as a
// person types them, a route summed up, the recent databases.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "form/form_model.h"
#include "form/name_index.h"
#include "form/start_hints.h"
#include "form/recent_list.h"
#include "form/route_summary.h"
#include "road_fixture.h"

namespace {

TEST(NameMatching, FoldsCaseAndAccents) {
  const std::pair<const char*, const char*> cases[] = {
      {"Lindholmsallén", "lindholmsallen"},
      {"GÖTEBORG", "goteborg"},
      {"Straße", "strasse"},
      {"Æbeløe", "aebeloe"},
      {"Łódź", "lodz"},
      {"e\xCC\x81", "e"},      // e and a combining acute accent
      {"中山路", "中山路"},    // kept as it is
      {"a\xFF" "b", "a\xFF" "b"},  // a byte that is no UTF-8, kept
      {"", ""},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(FoldedForMatching(text), folded) << text;
}

TEST(NameMatching, FindsAnyPartBeginningsFirst) {
  const NameIndex names({{"Kungsportsavenyen", 20}, {"Lindholmsallén", 3},
                         {"Lindholmspiren", 1}, {"Norra Lindholmen", 2}, {"E 45", 7}});
  const auto found = [&](const char* typed, std::size_t most = 10) {
    std::vector<std::string> out;
    for (const std::size_t i : names.Find(typed, most)) out.push_back(names.entries()[i].name);
    return out;
  };
  EXPECT_EQ(found("LINDHOLM"), (std::vector<std::string>{"Lindholmsallén", "Lindholmspiren",
                                                         "Norra Lindholmen"}));
  EXPECT_EQ(found("allen"), std::vector<std::string>{"Lindholmsallén"});
  EXPECT_EQ(found("lindholm", 1), std::vector<std::string>{"Lindholmsallén"});
  EXPECT_TRUE(found("").empty());
  EXPECT_TRUE(found("Vasagatan").empty());
  // Each name once, with its pieces.
  const NameIndex counted = NameIndex::OfRecords({"A", "B", "A", "A"});
  ASSERT_EQ(counted.entries().size(), 2u);
  EXPECT_EQ(counted.entries()[0].name, "A");
  EXPECT_EQ(counted.entries()[0].pieces, 3u);
}

TEST(RouteSummary, TotalsAndTheRoadsDrivenLongest) {
  RouteSteps steps;
  steps.steps = {{"Kungsgatan", 0, 1, 300, 1},  {"Oscarsleden", 1, 4, 5000, 5},
                 {"", 5, 1, 9000, 9},            {"無名道路", 6, 1, 8000, 1},
                 {"E 45", 7, 1, 4000, 4},
                 {"Kungsgatan", 8, 1, 3900, 2}};
  steps.total_length = 30200;
  steps.total_time = 21;
  const RouteSummary summary = SummarizeRoute(steps);
  EXPECT_EQ(summary.total_length, 30200);
  EXPECT_EQ(summary.total_time, 21);
  // Kungsgatan's two steps add up to 4,200; the unnamed roads are left out.
  EXPECT_EQ(summary.longest_roads, (std::vector<std::string>{"Oscarsleden", "Kungsgatan"}));
  EXPECT_TRUE(SummarizeRoute(RouteSteps{}).longest_roads.empty());
}

TEST(RecentList, MostRecentFirstEachOnce) {
  EXPECT_EQ(WithRecent({"a", "b", "c"}, "b", 8), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(WithRecent({"a", "b", "c"}, "d", 3), (std::vector<std::string>{"d", "a", "b"}));
  EXPECT_EQ(WithRecent({"a"}, "", 3), std::vector<std::string>{"a"});
}

// The town of the window's tests: "A" borne by records 2 and 5; S leads to A and B, A to D,
// B to the second A.
TEST(StartHints, TellRepeatedNamesApart) {
  FormModel form;
  form.FormCreate(TableOf({{1, "S", 2, -2, 5, 3, 2},
                           {2, "A", 4, -2, 1},
                           {3, "B", 5, -2, 4},
                           {4, "D"},
                           {5, "A"}}));
  ASSERT_EQ(form.start_items.size(), 5u);
  const StartHints hints(form.network(), form.start_items);
  EXPECT_TRUE(hints.any());
  EXPECT_FALSE(hints.For(0));  // S: one record of its name
  EXPECT_FALSE(hints.For(9));
  const auto first = hints.For(1), second = hints.For(4);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->number, 2);
  EXPECT_EQ(first->meets, (std::vector<std::string>{"S", "D"}));
  EXPECT_EQ(first->ordinal, 1u);
  EXPECT_EQ(second->number, 5);
  EXPECT_EQ(second->meets, std::vector<std::string>{"B"});
  EXPECT_EQ(second->ordinal, 2u);
  EXPECT_EQ(second->count, 2u);
}

}  // namespace
