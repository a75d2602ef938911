#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "form/form_model.h"
#include "map/piece_index.h"
#include "map/prepared_geometry.h"
#include "network/prepared_network.h"
#include "road_fixture.h"

namespace {

// The prepared file of the network `table` loads to (loaded whole).
std::vector<unsigned char> PreparedBytes(const RoadTable& table) {
  LoadedState state;
  const LoadOutcome loaded = LoadNetwork(state, table);
  EXPECT_FALSE(loaded.error) << ChineseText(*loaded.error);
  PreparedWriter writer;
  AddPreparedNetwork(writer, state.network());
  return writer.Bytes();
}

std::shared_ptr<PreparedFile> Parsed(const std::vector<unsigned char>& bytes) {
  auto parsed = PreparedFile::FromBytes(bytes);
  if (auto* why = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << *why;
    return nullptr;
  }
  return std::get<std::shared_ptr<PreparedFile>>(parsed);
}

// A random table of `n` records that loads whole: repeated and missing numbers, links to
// no record, to records whose "temp" is out of range, to themselves; zero, negative and
// NaN weights; repeated, empty and non-ASCII names; numbers stored as text.
RoadRows RandomTable(std::mt19937& rng, int n) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* const kNames[] = {"", "A", "中山路", "Kungsgatan", "A", "Södra vägen", "x\ty"};
  const double kTimes[] = {0.0, 0.5, 1.25, -1.0, std::nan(""), 3.0};
  RoadRows t;
  for (int r = 0; r < n; ++r) {
    RoadRow row;
    const int number = pick(0, n + 2);
    row.number = pick(0, 9) == 0 ? Cell::Text(std::to_string(number)) : Cell::Int(number);
    row.roadname = Cell::Text(kNames[pick(0, 6)]);
    row.road = Cell::Int(pick(-1, n + 2));
    row.temp = Cell::Int(pick(0, 9) == 0 ? pick(-3, n + 3) : r - 1);
    row.road_numeral = Cell::Int(pick(-2, 9));
    row.an_road = Cell::Int(pick(-1, n + 2));
    row.an_road_numeral = Cell::Int(pick(-2, 9));
    row.road_speed = Cell::Real(kTimes[pick(0, 5)]);
    row.an_road_speed = Cell::Real(kTimes[pick(0, 5)]);
    t.rows.push_back(row);
  }
  return t;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The two networks have the same nodes, fields and links, position by position.
void ExpectSameNetwork(const RoadNetwork& a, const RoadNetwork& b) {
  ASSERT_EQ(a.network_nodes.size(), b.network_nodes.size());
  EXPECT_EQ(a.loaded_records, b.loaded_records);
  EXPECT_EQ(a.road_nodes.size(), b.road_nodes.size());
  EXPECT_EQ(a.lengths_all_positive, b.lengths_all_positive);
  EXPECT_EQ(a.times_all_positive, b.times_all_positive);
  const auto position = [](const RoadNetwork& network, const DList& n, LinkSide side) {
    const DList* to = network.Link(n, side);
    return to == nullptr ? -1 : int64_t{to->position};
  };
  for (std::size_t p = 0; p < a.network_nodes.size(); ++p) {
    const DList &x = *a.network_nodes[p], &y = *b.network_nodes[p];
    SCOPED_TRACE(p);
    EXPECT_EQ(x.position, y.position);
    EXPECT_EQ(x.number, y.number);
    EXPECT_EQ(a.Name(x), b.Name(y));
    for (const LinkSide side : {LinkSide::Road, LinkSide::AnRoad})
      EXPECT_EQ(position(a, x, side), position(b, y, side));
    EXPECT_EQ(x.road_numeral, y.road_numeral);
    EXPECT_EQ(x.an_road_numeral, y.an_road_numeral);
    EXPECT_TRUE(SameBits(x.road_speed, y.road_speed));
    EXPECT_TRUE(SameBits(x.an_road_speed, y.an_road_speed));
  }
}

// Every start name, and destinations among its list and one it does not list, asked of a
// form loaded from the table and of one loaded from its prepared file, by each requirement.
void ExpectSameAnswers(const RoadTable& table) {
  FormModel source, prepared;
  source.Load(ReadResult{table, std::nullopt}, std::nullopt);
  const auto bytes = PreparedBytes(table);
  const auto file = Parsed(bytes);
  ASSERT_TRUE(file);
  ASSERT_EQ(prepared.LoadPrepared(file, std::nullopt), std::nullopt);
  ExpectSameNetwork(source.network(), prepared.network());
  ASSERT_EQ(source.start_items, prepared.start_items);
  std::vector<std::string> starts = source.start_items.Strings();
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (const std::string& start : starts) {
    source.RestoreLoaded();
    prepared.RestoreLoaded();
    ASSERT_TRUE(source.PickStart(start));
    ASSERT_TRUE(prepared.PickStart(start));
    ASSERT_EQ(source.destination_items, prepared.destination_items) << start;
    std::vector<std::string> destinations(
        source.destination_items.begin(),
        source.destination_items.begin() +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, source.destination_items.size())));
    destinations.push_back("nowhere");
    for (const std::string& destination : destinations) {
      for (const Requirement r :
           {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
        for (FormModel* form : {&source, &prepared}) {
          form->PickStart(start);
          form->EnterDestination(destination);
          form->ShowFor(r);
        }
        SCOPED_TRACE(start + " -> " + destination);
        EXPECT_EQ(source.route_text, prepared.route_text);
        EXPECT_EQ(source.distance_text, prepared.distance_text);
        EXPECT_EQ(source.time_text, prepared.time_text);
        EXPECT_EQ(source.TakeAlerts(), prepared.TakeAlerts());
      }
    }
  }
}

TEST(PreparedNetwork, AnswersAsItsTableOnTheTestTowns) {
  ExpectSameAnswers(WorkedExampleTable());
  ExpectSameAnswers(ChainTable(12, true));
  ExpectSameAnswers(GridTable(6, 5, 0.5));
}

TEST(PreparedNetwork, AnswersAsItsTableOnRandomTables) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ExpectSameAnswers(RandomTable(rng, 1 + round % 17));
  }
}

// A byte of the file changed.
std::vector<unsigned char> Flipped(std::vector<unsigned char> bytes, std::size_t at) {
  bytes.at(at) ^= 0x40;
  return bytes;
}

// Where the last section of a prepared file begins (its entry is the last of the table that
// follows the 40-byte header; an entry's offset is its second 8 bytes).
std::size_t LastSection(const std::vector<unsigned char>& bytes) {
  uint32_t count;
  std::memcpy(&count, &bytes[24], sizeof count);
  uint64_t offset;
  std::memcpy(&offset, &bytes[40 + 32 * (count - 1) + 8], sizeof offset);
  return offset;
}

TEST(PreparedNetwork, RefusesAFileThatDoesNotHoldTogether) {
  const auto good = PreparedBytes(WorkedExampleTable());
  auto truncated = good;
  truncated.resize(good.size() - 64);
  auto other_order = good;
  std::swap(other_order[12], other_order[15]);
  std::swap(other_order[13], other_order[14]);
  auto newer = good;
  newer[8] = static_cast<unsigned char>(kPreparedFormatVersion + 1);
  const std::string newer_why = "format version " + std::to_string(kPreparedFormatVersion + 1);
  auto extended = good;
  extended.resize(good.size() + 64);
  const struct {
    const char* kind;
    std::vector<unsigned char> bytes;
    const char* why;  // in the reason
  } cases[] = {
      {"empty", {}, "not a prepared network file"},
      {"other magic", Flipped(good, 0), "not a prepared network file"},
      {"other byte order", other_order, "byte order"},
      {"newer format", newer, newer_why.c_str()},
      {"truncated", truncated, "truncated"},
      {"extended", extended, "extended"},
      {"section table changed", Flipped(good, 41), "checksum"},
      {"an array changed", Flipped(good, LastSection(good)), "checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string why;
    auto parsed = PreparedFile::FromBytes(c.bytes);
    if (auto* refused = std::get_if<std::string>(&parsed)) {
      why = *refused;
    } else {
      auto loaded = LoadPreparedNetwork(std::get<std::shared_ptr<PreparedFile>>(parsed));
      ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
      why = std::get<std::string>(loaded);
    }
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(PreparedNetwork, RefusesANetworkThatDoesNotHoldTogether) {
  // Whole files, checksums right, with records no load makes.
  const auto with = [](auto change) {
    RoadNetwork network;
    LoadRoadNetwork(network, WorkedExampleTable());
    change(network);
    PreparedWriter writer;
    AddPreparedNetwork(writer, network);
    return writer.Bytes();
  };
  const struct {
    const char* kind;
    std::vector<unsigned char> bytes;
    const char* why;
  } cases[] = {
      {"a link to the first record", with([](RoadNetwork& n) { n.Filled(1).road_target = 0; }),
       "no node"},
      {"a link past the last node",
       with([](RoadNetwork& n) { n.Filled(1).an_road_target = 4; }), "no node"},
      {"a link far past the last node",
       with([](RoadNetwork& n) { n.Filled(3).road_target = kNoNode - 1; }), "no node"},
      {"no node", with([](RoadNetwork& n) { n.network_nodes = ConstNodeList(); }), "no node"},
      {"a node at another position", with([](RoadNetwork& n) { n.Filled(2).position = 1; }),
       "position"},
      {"a name past the names", with([](RoadNetwork& n) { n.Filled(1).name_offset = 1000; }),
       "outside"},
      {"a name running past the names",
       with([](RoadNetwork& n) { n.Filled(1).name_size = 0xFFFFFFFF; }), "outside"},
      {"a name whose end wraps around",
       with([](RoadNetwork& n) { n.Filled(1).name_offset = ~uint64_t{0}; }), "outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto file = Parsed(c.bytes);
    ASSERT_TRUE(file);
    const auto loaded = LoadPreparedNetwork(file);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_NE(std::get<std::string>(loaded).find(c.why), std::string::npos)
        << std::get<std::string>(loaded);
  }
}

// Whether every weight a best path may take is positive is found from the records as the
// file holds them, never taken on the file's word: a record changed to a weight of nothing
// or less (its checksum made to fit) makes the fact false.
TEST(PreparedNetwork, FindsThePositivityFactsFromItsRecords) {
  const struct {
    const char* kind;
    void (*change)(DList&);
    bool lengths, times;
  } cases[] = {
      {"as loaded", [](DList&) {}, true, true},
      {"a negative length", [](DList& d) { d.road_numeral = -5; }, false, true},
      {"an infinite time", [](DList& d) { d.road_speed = INFINITY; }, true, false},
      {"a negative time", [](DList& d) { d.road_speed = -0.5; }, true, false},
      {"weights on a link to no node",
       [](DList& d) {
         d.an_road_numeral = -1;
         d.an_road_speed = -1.0;
       },
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RoadNetwork network;
    LoadRoadNetwork(network, WorkedExampleTable());
    ASSERT_TRUE(network.lengths_all_positive && network.times_all_positive);
    // Record 1 ("A") has a `road` link and none on `an_road`.
    c.change(network.Filled(1));
    PreparedWriter writer;
    AddPreparedNetwork(writer, network);
    const auto bytes = writer.Bytes();
    const auto file = Parsed(bytes);
    ASSERT_TRUE(file);
    const auto loaded = LoadPreparedNetwork(file);
    ASSERT_TRUE(std::holds_alternative<LoadOutcome>(loaded)) << std::get<std::string>(loaded);
    const RoadNetwork& got = *std::get<LoadOutcome>(loaded).network;
    EXPECT_EQ(got.lengths_all_positive, c.lengths);
    EXPECT_EQ(got.times_all_positive, c.times);
  }
}

// The records are used where they lie: a file whose bytes lie where no record may (a buffer
// at an odd address) is refused, not read through a misaligned record; the same bytes,
// aligned, load, and the network's records are the file's own bytes.
TEST(PreparedNetwork, UsesItsRecordsWhereTheyLie) {
  const std::vector<unsigned char> bytes = PreparedBytes(WorkedExampleTable());
  std::vector<unsigned char> shifted(bytes.size() + 1);
  std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
  auto parsed = PreparedFile::FromBytes(std::span(shifted).subspan(1));
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<PreparedFile>>(parsed));
  const auto loaded = LoadPreparedNetwork(std::get<std::shared_ptr<PreparedFile>>(parsed));
  ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
  EXPECT_NE(std::get<std::string>(loaded).find("aligned"), std::string::npos);

  const auto file = Parsed(bytes);
  ASSERT_TRUE(file);
  const auto used = LoadPreparedNetwork(file);
  ASSERT_TRUE(std::holds_alternative<LoadOutcome>(used));
  const RoadNetwork& network = *std::get<LoadOutcome>(used).network;
  const auto records = file->Array<DList>(PreparedSection::Records);
  ASSERT_TRUE(records);
  EXPECT_EQ(network.network_nodes.front(), records->data());
  EXPECT_EQ(network.names().data(),
            reinterpret_cast<const char*>(file->Bytes(PreparedSection::Names)->data()));
}

TEST(PreparedGeometry, KeepsTheLinesAsRead) {
  GeometryRead read;
  read.geometry.source = GeometrySource::EndPoints;
  read.geometry.lon_lat = false;
  read.geometry.AddLine(std::vector<MapPoint>{{1, 2}, {3, 4}});
  read.geometry.AddLine(std::vector<MapPoint>{});
  read.geometry.AddLine(std::vector<MapPoint>{{-5.5, 1e300}});
  read.left_out = 7;
  PreparedWriter writer;
  AddPreparedGeometry(writer, read);
  const auto bytes = writer.Bytes();
  const auto file = Parsed(bytes);
  ASSERT_TRUE(file);
  auto back = ReadPreparedGeometry(file, 3);
  ASSERT_TRUE(std::holds_alternative<GeometryRead>(back)) << std::get<std::string>(back);
  const GeometryRead& got = std::get<GeometryRead>(back);
  EXPECT_EQ(got.geometry.source, read.geometry.source);
  EXPECT_EQ(got.geometry.lon_lat, read.geometry.lon_lat);
  EXPECT_EQ(got.geometry.points, read.geometry.points);
  EXPECT_EQ(got.geometry.offsets, read.geometry.offsets);
  EXPECT_EQ(got.left_out, read.left_out);
  // Lines for another number of records are not this network's.
  EXPECT_TRUE(std::holds_alternative<std::string>(ReadPreparedGeometry(file, 4)));
}

// The nearest-piece index read with the lines is used where it lies while it fits them: a
// damaged one, or one of lines changed since they were read, is made again from the lines,
// and every pick is the lines' own.
TEST(PreparedGeometry, UsesItsIndexWhileItFitsTheLines) {
  GeometryRead read;
  read.geometry.source = GeometrySource::Layout;
  read.geometry.AddLine(std::vector<MapPoint>{{0, 0}, {10, 0}});
  read.geometry.AddLine(std::vector<MapPoint>{{10, 0}, {0, 0}});
  read.geometry.AddLine(std::vector<MapPoint>{{10, 0}, {10, 10}});
  PreparedWriter writer;
  AddPreparedGeometry(writer, read);
  const auto good = writer.Bytes();
  const auto damaged = Flipped(good, LastSection(good));  // the index's boxes
  const MapPoint north_of_street{5, 1}, by_the_new_line{30, 1};
  for (const auto* bytes : {&good, &damaged}) {
    const auto file = Parsed(*bytes);
    ASSERT_TRUE(file);
    auto back = ReadPreparedGeometry(file, 3);
    ASSERT_TRUE(std::holds_alternative<GeometryRead>(back)) << std::get<std::string>(back);
    NetworkGeometry lines = std::get<GeometryRead>(back).geometry;
    EXPECT_EQ(lines.piece_tree != nullptr, bytes == &good);
    EXPECT_EQ(PieceIndex(lines).Nearest(north_of_street)->record, 1u);
    // Lines changed after they were read: a record more, beside which the point now lies.
    lines.AddLine(std::vector<MapPoint>{{30, 0}, {40, 0}});
    EXPECT_EQ(PieceIndex(lines).Nearest(by_the_new_line)->record, 3u);
  }
}

}  // namespace
