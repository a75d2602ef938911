/*
 * Loads small in-memory road tables and checks the node graph, names and errors that come out. The
 * first record fills road_root and the later ones fill road_nodes in table order, so record k
 * (from 1) sits in slot k - 2. A link value is looked up in two steps: the record with that number
 * is found, then its temp picks the slot the link leads to. Tests either take a ready state from
 * NetworkOf or call LoadNetwork on their own LoadedState when they also need the returned names or
 * error.
 */
#include "network/loader.h"

#include <gtest/gtest.h>

#include <limits>

#include "road_fixture.h"

namespace {

// With a single record there is nothing left for road_nodes, yet start_road already exists as a
// nameless node and branch_names already holds its ten entries.
TEST(Loader, OneRecordFillsTheRootAndListsOneName) {
  LoadedState s = NetworkOf({{7, "中山路"}});
  EXPECT_EQ(NameOf(s, s.network().road_root), "中山路");
  EXPECT_EQ(s.network().road_root->number, 7);
  EXPECT_TRUE(s.network().road_nodes.empty());
  EXPECT_NE(s.start_road, nullptr);
  EXPECT_EQ(NameOf(s, s.start_road), "");
  EXPECT_EQ(s.branch_names.size(), 10u);
  EXPECT_EQ(s.route_distance, 0);
}

// Eleven records make a root and ten nodes. The chain runs over the first link, while A's second
// link jumps straight to 11, the last slot.
TEST(Loader, ElevenConsistentRecordsLinkToTheNodesTheyName) {
  LoadedState s;
  const LoadOutcome out = LoadNetwork(s, TableOf({{1, "A", 2, -1, 1, 11, 5},
                                                  {2, "B", 3, -2, 1},
                                                  {3, "C", 4, -2, 1},
                                                  {4, "D", 5, -2, 1},
                                                  {5, "E", 6, -2, 1},
                                                  {6, "F", 7, -2, 1},
                                                  {7, "G", 8, -2, 1},
                                                  {8, "H", 9, -2, 1},
                                                  {9, "I", 10, -2, 1},
                                                  {10, "J", 11, -2, 1},
                                                  {11, "K"}}));
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.names,
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}));
  int steps = 0;
  // The condition looks one link ahead, so n never becomes null and steps counts links, not nodes:
  // 11 records give 10.
  for (const DList* n = s.network().road_root; RoadOf(s, n) != nullptr; n = RoadOf(s, n)) {
    EXPECT_EQ(RoadOf(s, n)->number, n->number + 1);
    ++steps;
  }
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(NameOf(s, AnRoadOf(s, s.network().road_root)), "K");
}

TEST(Loader, LinkValuesResolveThroughNumberAndTemp) {
  // B links forward to C (filled later), to itself, and to the first record A, whose temp
  // names slot 1 (C's node): a link never leads to the root.
  LoadedState s = NetworkOf({{10, "A", 0, 1}, {20, "B", 30, -2, 4, 20, 2}, {30, "C"}});
  const DList* b = NodeNamed(s, "B");
  EXPECT_EQ(RoadOf(s, b), NodeNamed(s, "C"));
  EXPECT_EQ(AnRoadOf(s, b), b);

  // B's link 10 finds record A, A's temp 1 picks slot 1, and slot 1 holds C because B took slot 0.
  LoadedState t = NetworkOf({{10, "A", 0, 1}, {20, "B", 10, -2, 4}, {30, "C"}});
  EXPECT_EQ(RoadOf(t, NodeNamed(t, "B")), NodeNamed(t, "C"));
  EXPECT_NE(RoadOf(t, NodeNamed(t, "B")), t.network().road_root);
}

// B, C and D fill slots 0, 1 and 2. A's link 3 finds C by number, but C's temp 2 picks D's slot.
TEST(Loader, InconsistentTempLeadsToWhicheverNodeFillsThatSlot) {
  // C claims slot 2, which D fills; links naming C reach D.
  LoadedState s = NetworkOf({{1, "A", 3, -1, 5}, {2, "B"}, {3, "C", 0, 2}, {4, "D"}});
  EXPECT_EQ(NameOf(s, RoadOf(s, s.network().road_root)), "D");
  // Every slot holds a record, so a temp past the records names no node, however small.
  LoadedState t = NetworkOf({{1, "A", 2, -1, 5}, {2, "B", 0, 7}});
  EXPECT_EQ(RoadOf(t, t.network().road_root), nullptr);
}

// Here 0 and -3 give null links, while the lengths 5 and 7 and the speeds 1.5 and -2.5 are kept,
// the negative one included. The values of a row stand in the order number, name, road, temp,
// road_numeral, an_road, an_road_numeral, road_speed, an_road_speed.
TEST(Loader, LinkValueBelowOneIsNullButItsWeightsLoadAsTheyStand) {
  LoadedState s = NetworkOf({{1, "A", 0, -1, 5, -3, 7, 1.5, -2.5}, {2, "B"}});
  EXPECT_EQ(RoadOf(s, s.network().road_root), nullptr);
  EXPECT_EQ(AnRoadOf(s, s.network().road_root), nullptr);
  EXPECT_EQ(s.network().road_root->road_numeral, 5);
  EXPECT_EQ(s.network().road_root->an_road_numeral, 7);
  EXPECT_EQ(s.network().road_root->road_speed, 1.5);
  EXPECT_EQ(s.network().road_root->an_road_speed, -2.5);
}

// A link may fail at either step: no record has the number, or the record found has a temp with no
// slot behind it (40, where only 0 and 1 exist). Both end as null and not as an error.
TEST(Loader, DanglingLinksAreNull) {
  // 99 is no record's number; 3 names a record whose temp is outside the node table.
  LoadedState s = NetworkOf({{1, "A", 99, -1, 5, 3, 2}, {2, "B"}, {3, "C", 0, 40}});
  EXPECT_EQ(RoadOf(s, s.network().road_root), nullptr);
  EXPECT_EQ(AnRoadOf(s, s.network().road_root), nullptr);
}

TEST(Loader, EveryRecordOfALongTableIsLoaded) {
  const RoadTable t = ChainTable(30, false);
  LoadedState s;
  const LoadOutcome out = LoadNetwork(s, t);
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.names.size(), 30u);
  // One less than the 30 records, since the first is the root.
  EXPECT_EQ(s.network().road_nodes.size(), 29u);
  const DList* last = s.network().road_root;
  while (RoadOf(s, last) != nullptr) last = RoadOf(s, last);
  EXPECT_EQ(NameOf(s, last), "R30");
}

// Names are listed by row and not merged, so a position in out.names still matches its record.
TEST(Loader, DuplicateNamesStandInTableOrder) {
  LoadedState s;
  const LoadOutcome out = LoadNetwork(s, TableOf({{1, "A"}, {2, "B"}, {3, "A"}}));
  EXPECT_EQ(out.names, (std::vector<std::string>{"A", "B", "A"}));
}

// One cell to put into the second record, the column it goes to, and the words the error must
// contain.
struct BadCellCase {
  const char* label;
  Cell cell;
  const char* column;
  const char* says;
};

// Loading ends at the first cell that cannot be converted. The message counts records from 1, so
// rows[1] is reported as record 2.
TEST(Loader, ABadCellStopsLoadingThereNamingRecordAndColumn) {
  const BadCellCase cases[] = {
      {"null length", Cell::Null(), "road_numeral", "沒有值"},
      {"text length", Cell::Text("abc"), "road_numeral", "不是數字"},
      {"huge number", Cell::Int(int64_t{1} << 40), "number", "超出 32 位元整數範圍"},
      {"infinite length", Cell::Real(std::numeric_limits<double>::infinity()), "an_road_numeral",
       "超出 32 位元整數範圍"},
      {"null name", Cell::Null(), "roadname", "沒有值"},
      {"text time", Cell::Text("fast"), "an_road_speed", "不是數字"},
  };
  for (const BadCellCase& c : cases) {
    SCOPED_TRACE(c.label);
    RoadRows t = TableOf({{1, "A", 2, -1, 4}, {2, "B"}, {3, "C"}});
    RoadRow& row = t.rows[1];
    const std::string column = c.column;
    // The last branch takes whatever column is left over, so a case for a new column needs its own
    // branch here or its cell lands in an_road_speed.
    Cell* target = column == "road_numeral"      ? &row.road_numeral
                   : column == "number"          ? &row.number
                   : column == "an_road_numeral" ? &row.an_road_numeral
                   : column == "roadname"        ? &row.roadname
                                                 : &row.an_road_speed;
    *target = c.cell;
    // A fresh state for each case, so that the A found below can only come from this load.
    LoadedState s;
    const LoadOutcome out = LoadNetwork(s, t);
    ASSERT_TRUE(out.error);
    const std::string said = ChineseText(*out.error);
    EXPECT_NE(said.find("第 2 筆記錄"), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("「") + c.column + "」"), std::string::npos);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // What came before the bad cell stays loaded.
    EXPECT_EQ(out.names, std::vector<std::string>{"A"});
    EXPECT_EQ(NameOf(s, s.network().road_root), "A");
  }
}

// Lengths given as reals are rounded to integers (3.7 to 4, 2.5 to 2), text with spaces around it
// still reads as a number, and an integer in the name column becomes its digits.
TEST(Loader, NumbersConvertAsThePlatformDid) {
  RoadRows t = TableOf({{1, "A"}, {2, "B"}});
  t.rows[0].road_numeral = Cell::Real(3.7);
  t.rows[0].an_road_numeral = Cell::Real(2.5);  // halves go to even
  t.rows[0].road_speed = Cell::Text(" 1.25 ");
  t.rows[0].an_road_speed = Cell::Int(4);
  t.rows[1].roadname = Cell::Int(42);
  LoadedState s;
  ASSERT_FALSE(LoadNetwork(s, t).error);
  EXPECT_EQ(s.network().road_root->road_numeral, 4);
  EXPECT_EQ(s.network().road_root->an_road_numeral, 2);
  EXPECT_EQ(s.network().road_root->road_speed, 1.25);
  EXPECT_EQ(s.network().road_root->an_road_speed, 4.0);
  EXPECT_EQ(s.network().Name(*s.network().road_nodes[0]), "42");
}

// Having no records is reported as an error, but the root and start_road are made all the same, so
// code that follows these pointers after a failed load does not meet null.
TEST(Loader, AnEmptyTableIsAnErrorWithTheObjectsMade) {
  LoadedState s;
  const LoadOutcome out = LoadNetwork(s, RoadTable{});
  EXPECT_TRUE(out.error);
  EXPECT_TRUE(out.names.empty());
  ASSERT_NE(s.network().road_root, nullptr);
  EXPECT_EQ(NameOf(s, s.network().road_root), "");
  EXPECT_NE(s.start_road, nullptr);
}

}  // namespace
