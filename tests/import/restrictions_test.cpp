// Turn restrictions and barriers as a driver meets them: small towns in OpenStreetMap XML (and
// PBF written with libosmium), imported with roadroute-import, asked with roadroute's batch
// mode by points on the map, and the routes of all three requirements read back as the
// nodes they pass. Random towns with random restrictions check every route against the
// relations themselves.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <map>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <random>
#include <string>
#include <vector>

#include "import/turn_restrictions.h"
#include "program_run.h"

namespace {

// ---- the tag rules ---------------------------------------------------------------------

using Tags = std::map<std::string, std::string>;

// The lookup holds `tags` by reference and the pointers it returns reach into that map's strings,
// so the map must outlive both. The tests here pass maps that live in their `cases` arrays.
TagLookup Lookup(const Tags& tags) {
  return [&tags](std::string_view key) -> const char* {
    const auto it = tags.find(std::string(key));
    // Null means the key is absent, which keeps it apart from a tag with an empty value.
    return it == tags.end() ? nullptr : it->second.c_str();
  };
}

// Each row goes through ReadRestrictionTags and the result is compared field by field. `kind` and
// `only` have defaults, so rows that do not apply to cars can leave them out.
TEST(RestrictionTags, KindsForCars) {
  using Use = RestrictionTags::Use;
  const struct {
    Tags tags;
    // Handed to ReadRestrictionTags beside the tags. The restriction:hgv row sets it and expects
    // NotForCars, while a row with no tags and the flag unset expects UnknownKind.
    bool other_vehicles;
    Use use;
    const char* kind = "";
    bool only = false;
  } cases[] = {
      {{{"restriction", "no_left_turn"}}, false, Use::Applies, "no_left_turn", false},
      {{{"restriction", "only_straight_on"}}, false, Use::Applies, "only_straight_on", true},
      {{{"restriction", "no_entry"}}, false, Use::Applies, "no_entry", false},
      {{{"restriction", "only_u_turn"}}, false, Use::Applies, "only_u_turn", true},
      // restriction:motorcar decides for cars, whatever restriction and except say.
      {{{"restriction", "no_left_turn"}, {"restriction:motorcar", "only_right_turn"}},
       false,
       Use::Applies,
       "only_right_turn",
       true},
      {{{"restriction:motorcar", "no_u_turn"}, {"except", "motorcar"}},
       false,
       Use::Applies,
       "no_u_turn",
       false},
      {{{"restriction", "no_left_turn"}, {"except", "bicycle;motorcar"}}, false, Use::NotForCars},
      {{{"restriction", "no_left_turn"}, {"except", "psv"}}, false, Use::Applies, "no_left_turn"},
      {{{"restriction:hgv", "no_left_turn"}}, true, Use::NotForCars},
      {{}, false, Use::UnknownKind},
      {{{"restriction", "no_parking"}}, false, Use::UnknownKind},
      {{{"restriction", "only_entry"}}, false, Use::UnknownKind},
      {{{"restriction", "give_way"}}, false, Use::UnknownKind},
  };
  for (const auto& c : cases) {
    // The map is sorted by key, so the trace shows the value of `except` where a row has one, not
    // that of `restriction`. The test for empty comes first because begin() of an empty map must
    // not be dereferenced.
    SCOPED_TRACE(c.tags.empty() ? "no tags" : c.tags.begin()->second);
    const RestrictionTags read = ReadRestrictionTags(Lookup(c.tags), c.other_vehicles);
    EXPECT_EQ(read.use, c.use);
    // A restriction that does not apply has no expected kind, so whatever the reader leaves in
    // `kind` and `only` is not checked.
    if (c.use != Use::Applies) continue;
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.only, c.only);
  }
}

// The table pairs a barrier's default with tags that overturn it: a bare gate lets cars through
// until access=no closes it, a bare bollard stops them until access=yes opens it. With access=no
// and motor_vehicle=yes together, the tag that is more specific to cars wins.
TEST(RestrictionTags, BarriersThatStopCars) {
  const struct {
    const char* barrier;
    Tags tags;
    bool stops;
  } cases[] = {
      {"gate", {}, false},
      {"gate", {{"access", "no"}}, true},
      {"gate", {{"access", "private"}}, true},
      {"gate", {{"access", "no"}, {"motor_vehicle", "yes"}}, false},
      {"lift_gate", {{"motor_vehicle", "private"}}, true},
      {"toll_booth", {}, false},
      {"bollard", {}, true},
      {"jersey_barrier", {}, true},
      {"block", {}, true},
      {"bollard", {{"access", "yes"}}, false},
      {"bollard", {{"motorcar", "destination"}}, false},
      {"cattle_grid", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.barrier);
    EXPECT_EQ(BarrierStopsCars(c.barrier, Lookup(c.tags)), c.stops);
  }
}

// ---- running the programs --------------------------------------------------------------

void WriteFile(const QString& path, const QByteArray& bytes) {
  // The file is closed, and its bytes flushed, when `file` goes out of scope, so a program started
  // after this call reads all of it.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The same data as PBF, written with libosmium.
void WritePbf(const QString& xml, const QString& pbf) {
  // The format is named for both files, so it does not depend on the file's ending.
  osmium::io::Reader reader{osmium::io::File(xml.toStdString(), "osm")};
  // Several cases write the same town.pbf in one directory, so an existing file has to be
  // accepted.
  osmium::io::Writer writer{osmium::io::File(pbf.toStdString(), "pbf"),
                            osmium::io::overwrite::allow};
  while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
  // Closing here writes what is still buffered and lets an error come out as an exception; the
  // writer's destructor would swallow it.
  writer.close();
  reader.close();
}

// Longitude comes first, the order of the JSON pairs sent to the program and of the GeoJSON
// coordinates read back.
struct Point {
  double lon, lat;
};

// A place on the map and the node id it is, for reading routes back.
struct TownNode {
  long long id;
  double lon, lat;
};

// A route as the nodes its line passes, "4 5 2"; "-" for no route.
std::string NodesOf(const QJsonArray& coordinates, const std::vector<TownNode>& nodes) {
  std::string out;
  // No id is -1, so the first point is always written, even when it matches no node and has id 0.
  long long last = -1;
  for (const QJsonValue& c : coordinates) {
    const double lon = c.toArray()[0].toDouble(), lat = c.toArray()[1].toDouble();
    // Stays 0 when no node lies at the point, which is written as "?". Matching allows 1e-9
    // degrees, enough for rounding in the JSON text and far below the 0.0005 degrees between the
    // closest nodes of the towns.
    long long id = 0;
    for (const TownNode& n : nodes)
      if (std::fabs(n.lon - lon) < 1e-9 && std::fabs(n.lat - lat) < 1e-9) id = n.id;
    // Points that repeat the node before them are dropped, so a line through 6, 10, 10, 6 reads "6
    // 10 6". A node passed again later is kept, since loops matter to the tests.
    if (id == last) continue;
    out += (out.empty() ? "" : " ") + (id ? std::to_string(id) : std::string("?"));
    last = id;
  }
  // A missing or empty line ends here as "-", which is how the expected routes write that there is
  // none.
  return out.empty() ? "-" : out;
}

// One question for the batch run; `requirement` runs from 1 to 3 in these tests.
struct Ask {
  Point from, to;
  int requirement;
};

// Each question's route as nodes, asked in one batch run.
std::vector<std::string> Routes(const QString& db, const std::vector<Ask>& asks,
                                const std::vector<TownNode>& nodes) {
  QByteArray lines;
  // One JSON object per line. Twelve significant digits keep 0.00099 and 0.00101 apart, and that
  // difference decides on which side of a street the point lies.
  for (const Ask& a : asks)
    lines +=
        QStringLiteral(
            "{\"from\": [%1, %2], \"to\": [%3, %4], \"requirement\": %5, \"geometry\": true}\n")
            .arg(a.from.lon, 0, 'g', 12)
            .arg(a.from.lat, 0, 'g', 12)
            .arg(a.to.lon, 0, 'g', 12)
            .arg(a.to.lat, 0, 'g', 12)
            .arg(a.requirement)
            .toUtf8();
  const ProgramRun run = RunProgram(ROADROUTE_BINARY, {db, "--batch"}, lines);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> out;
  // Answers carry over by position: the n-th line answers the n-th question. The output's last
  // newline leaves an empty piece after the split, which is skipped.
  for (const QByteArray& line : QByteArray::fromStdString(run.out).split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    // The member must be there and be null: a missing one is undefined to Qt, not null, so a line
    // that is not valid JSON fails here too. When there is no route, the conversions below give
    // empty objects and an empty array, and NodesOf returns "-".
    EXPECT_TRUE(answer["error"].isNull()) << line.toStdString();
    out.push_back(NodesOf(
        answer["geometry"].toObject()["geometry"].toObject()["coordinates"].toArray(), nodes));
  }
  // An ASSERT cannot be used in a function that returns a value, so a wrong count is reported and
  // the run goes on. Callers that index by question have to check the size themselves.
  EXPECT_EQ(out.size(), asks.size()) << run.out;
  return out;
}

// ---- a town of nine crossings ----------------------------------------------------------

// Nodes 1 2 3 / 4 5 6 / 7 8 9, 0.001 degrees (111 m) apart, north at the top; node 11 in the
// middle of the way from 5 to 2; a dead-end spur from 6 east to node 10. Every street
// between two crossings is its own two-way way, its id its nodes' ("45", "25", "610").
const std::vector<TownNode> kTownNodes = {{1, 0, 0.002},      {2, 0.001, 0.002},  {3, 0.002, 0.002},
                                          {4, 0, 0.001},      {5, 0.001, 0.001},  {6, 0.002, 0.001},
                                          {7, 0, 0},          {8, 0.001, 0},      {9, 0.002, 0},
                                          {10, 0.003, 0.001}, {11, 0.001, 0.0015}};

// Builds the whole town with `node_tags` on the node `tagged` and none on the others. The default,
// 11, lies inside a way and not at a crossing, so a barrier there cuts a single street.
QByteArray TownOsm(const QByteArray& node_tags, const QByteArray& relations, int tagged = 11) {
  QByteArray xml = "<osm version=\"0.6\">\n";
  for (const TownNode& n : kTownNodes)
    xml += QStringLiteral("<node id=\"%1\" lat=\"%2\" lon=\"%3\">")
               .arg(n.id)
               .arg(n.lat, 0, 'f', 4)
               .arg(n.lon, 0, 'f', 4)
               .toUtf8() +
           (n.id == tagged ? node_tags : QByteArray()) + "</node>\n";
  // The order of nodes here fixes the way ids that the relations refer to: {5, 11, 2} becomes way
  // 52 and {6, 10} way 610.
  const std::vector<std::vector<int>> ways = {{1, 2}, {2, 3}, {4, 5}, {5, 6},     {7, 8},
                                              {8, 9}, {1, 4}, {4, 7}, {5, 11, 2}, {5, 8},
                                              {3, 6}, {6, 9}, {6, 10}};
  for (const std::vector<int>& w : ways) {
    const QString id = QString::number(w.front()) + QString::number(w.back());
    xml += "<way id=\"" + id.toUtf8() + "\">";
    for (int n : w) xml += "<nd ref=\"" + QByteArray::number(n) + "\"/>";
    xml += "<tag k=\"highway\" v=\"residential\"/><tag k=\"name\" v=\"w" + id.toUtf8() +
           "\"/></way>\n";
  }
  // Relations come last, after the nodes and ways they refer to, the usual order of an
  // OpenStreetMap file.
  return xml + relations + "</osm>\n";
}

// A restriction relation: `via` a node id, or way ids after "w".
QByteArray Relation(int id, const char* from, const char* via, const char* to,
                    const QByteArray& tags) {
  // "5" gives a node member and "w56" a way member with ref 56. One via member is written, so
  // relations with several via or from ways are spelled out where they are needed.
  const QByteArray v(via);
  const QByteArray via_member = v.startsWith('w')
                                    ? "<member type=\"way\" ref=\"" + v.mid(1) + "\" role=\"via\"/>"
                                    : "<member type=\"node\" ref=\"" + v + "\" role=\"via\"/>";
  return "<relation id=\"" + QByteArray::number(id) + "\"><member type=\"way\" ref=\"" + from +
         "\" role=\"from\"/>" + via_member + "<member type=\"way\" ref=\"" + to +
         "\" role=\"to\"/><tag k=\"type\" v=\"restriction\"/>" + tags + "</relation>\n";
}

// Key and value go in as they stand, so neither may hold a character that XML needs escaped.
QByteArray Tag(const char* k, const char* v) {
  return QByteArray("<tag k=\"") + k + "\" v=\"" + v + "\"/>";
}

// Points beside the streets, each picking the direction a car drives on that side.
constexpr Point kWestArmEast{0.0005, 0.00099};    // on 45, driving east towards 5
// Same place as kWestArmEast but 0.00001 degrees (about 1 m) north of the street instead of south.
// Traffic keeps right, so that small shift reverses the direction of travel.
constexpr Point kWestArmWest{0.0005, 0.00101};    // on 45, driving west away from 5
// Beyond node 11, so a barrier there lies between crossing 5 and this point. A car must then come
// down from 2 and turn at 11, which is why those routes end in "2 11 2".
constexpr Point kNorthArmNorth{0.00101, 0.0018};  // on 5-11-2 north of 11, driving north
constexpr Point kEastArmEast{0.0015, 0.00099};    // on 56, driving east
constexpr Point kSouthArmSouth{0.00099, 0.0005};  // on 58, driving south
constexpr Point kSouthArmNorth{0.00101, 0.0005};  // on 58, driving north towards 5
constexpr Point kEastSideNorth{0.00201, 0.0015};  // on 36, driving north towards 3
constexpr Point kSpurEast{0.0025, 0.00099};       // on 610, driving east to the dead end
// Opposite kSpurEast on the same street, so the way from one to the other is the turn at node 10.
// Forbid that turn and no route is left.
constexpr Point kSpurWest{0.0025, 0.00101};       // on 610, driving west back from it
constexpr Point kTopWest{0.0005, 0.00201};        // on 12, driving west

// A pair of points, and the routes of requirements 1, 2 and 3 between them, as nodes,
// without the case's relation (or barrier) and with it.
struct Turn {
  // Both ends lie beside a street, yet the expected routes name whole streets: one from
  // kWestArmEast begins with "4 5".
  Point from, to;
  // Index 0 is requirement 1. `without` is checked against the plain town, `with` against the town
  // holding the case's relation or barrier, so a case shows what its restriction changes.
  std::array<const char*, 3> without, with;
};

// One change to the town and what it does to routes. The last two fields have defaults because few
// cases set them.
struct TownCase {
  const char* what;
  QByteArray node_tags;  // of node 11, or of `tagged_node`
  QByteArray relations;
  // Looked for anywhere in the import's error output, so it need not be the whole line.
  const char* summary;  // a line the import prints
  std::vector<Turn> turns;
  // Imports the same town from PBF as well and expects the same summary and routes, which checks
  // that relations survive both formats.
  bool also_pbf = false;
  int tagged_node = 11;
};

// Questions run turn by turn, three to a turn, so answer i belongs to turn i / 3 and requirement i
// % 3 + 1. Answer 4, for one, is the second turn under requirement 2. The comparisons below rely
// on this order.
std::vector<Ask> AsksOf(const std::vector<Turn>& turns) {
  std::vector<Ask> asks;
  for (const Turn& t : turns)
    for (int requirement = 1; requirement <= 3; ++requirement)
      asks.push_back({t.from, t.to, requirement});
  return asks;
}

// The plain town is imported and asked once for all cases; then each case imports its own town and
// asks its turns again. The expected routes are exact, so a change to how routes are costed can
// break them with no fault in the restrictions.
TEST(TurnRestrictions, TownOfNineCrossings) {
  const char* none = "0 turn restrictions applied; 0 barriers cut a way";
  const char* one = "1 turn restriction applied; 0 barriers cut a way";
  const QByteArray no_left = Tag("restriction", "no_left_turn");
  // Traced for no_left_turn: "4 5 8 9 6 5 11 2" turns right at 5, goes round by 8, 9 and 6, and
  // enters 5 again from the east, where the relation from way 45 no longer holds. For only_u_turn,
  // the plain town takes a loop to get back to 4, and the relation allows "4 5 4". With a way as
  // via, "4 5 6 10 6 3" reaches 36 from the spur, so 45, 56, 36 are never driven in a row.
  const TownCase cases[] = {
      {"no_left_turn",
       "",
       Relation(40, "45", "5", "52", no_left),
       one,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 8 9 6 5 11 2", "4 5 8 7 4 5 6 9 8 5 11 2", "4 5 8 9 6 5 11 2"}}},
       true},
      {"no_right_turn",
       "",
       Relation(40, "45", "5", "58", Tag("restriction", "no_right_turn")),
       one,
       {{kWestArmEast,
         kSouthArmSouth,
         {"4 5 8", "4 5 6 9 8 7 4 5 11 2 1 4 7 8 9 6 3 2 11 5 8", "4 5 8"},
         {"4 5 11 2 3 6 5 8", "4 5 11 2 1 4 5 6 9 8 7 4 1 2 3 6 10 6 3 2 11 5 8",
          "4 5 11 2 3 6 5 8"}}}},
      {"no_straight_on",
       "",
       Relation(40, "45", "5", "56", Tag("restriction", "no_straight_on")),
       one,
       {{kWestArmEast,
         kEastArmEast,
         {"4 5 6", "4 5 11 2 1 4 7 8 9 6 3 2 11 5 6", "4 5 6"},
         {"4 5 8 7 4 1 2 11 5 6", "4 5 11 2 1 4 7 8 9 6 3 2 11 5 6", "4 5 8 7 4 1 2 11 5 6"}}}},
      {"no_u_turn at a dead end",
       "",
       Relation(40, "610", "10", "610", Tag("restriction", "no_u_turn")),
       one,
       {{kSpurEast, kSpurWest, {"6 10 6", "6 10 6", "6 10 6"}, {"-", "-", "-"}}}},
      {"only_left_turn",
       "",
       Relation(40, "45", "5", "52", Tag("restriction", "only_left_turn")),
       one,
       {{kWestArmEast,
         kEastArmEast,
         {"4 5 6", "4 5 11 2 1 4 7 8 9 6 3 2 11 5 6", "4 5 6"},
         {"4 5 11 2 1 4 7 8 5 6", "4 5 11 2 1 4 7 8 9 6 3 2 11 5 6", "4 5 11 2 1 4 7 8 5 6"}}}},
      {"only_right_turn",
       "",
       Relation(40, "45", "5", "58", Tag("restriction", "only_right_turn")),
       one,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 8 9 6 5 11 2", "4 5 8 9 6 10 6 3 2 11 5 6 9 8 7 4 5 8 9 6 3 2 1 4 7 8 5 11 2",
          "4 5 8 9 6 5 11 2"}}}},
      {"only_straight_on",
       "",
       Relation(40, "45", "5", "56", Tag("restriction", "only_straight_on")),
       one,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 6 10 6 5 11 2", "-", "4 5 6 10 6 5 11 2"}}}},
      {"only_u_turn",
       "",
       Relation(40, "45", "5", "45", Tag("restriction", "only_u_turn")),
       one,
       {{kWestArmEast,
         kWestArmWest,
         {"4 5 6 3 2 11 5 4",
          "4 5 6 10 6 3 2 11 5 6 10 6 3 2 1 4 5 6 9 8 7 4 5 11 2 3 6 9 8 7 4 5 11 2 1 4 7 8 5 6 9 "
          "8 7 4 5 11 2 1 4 7 8 9 6 5 11 2 1 4 5 8 7 4 1 2 3 6 9 8 5 4",
          "4 5 6 3 2 11 5 4"},
         {"4 5 4", "4 5 4", "4 5 4"}}}},
      // Via a way: from the west arm along 56 left onto 36 is forbidden; from the south arm
      // along the same way it is not.
      {"no_left_turn via a way",
       "",
       Relation(41, "45", "w56", "36", no_left),
       one,
       {{kWestArmEast,
         kEastSideNorth,
         {"4 5 6 3", "4 5 11 2 1 4 7 8 9 6 3", "4 5 6 3"},
         {"4 5 6 10 6 3", "4 5 11 2 1 4 7 8 9 6 3", "4 5 6 10 6 3"}},
        {kSouthArmNorth,
         kEastSideNorth,
         {"8 5 6 3", "8 5 6 9 8 7 4 5 11 2 1 4 7 8 9 6 3", "8 5 6 3"},
         {"8 5 6 3", "8 5 6 9 8 7 4 5 11 2 1 4 7 8 9 6 3", "8 5 6 3"}}},
       true},
      {"restriction:motorcar",
       "",
       Relation(40, "45", "5", "52", Tag("restriction:motorcar", "no_left_turn")),
       one,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 8 9 6 5 11 2", "4 5 8 7 4 5 6 9 8 5 11 2", "4 5 8 9 6 5 11 2"}}}},
      {"except motorcar",
       "",
       Relation(40, "45", "5", "52", no_left + Tag("except", "motorcar")),
       none,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"}}}},
      {"restriction:hgv",
       "",
       Relation(40, "45", "5", "52", Tag("restriction:hgv", "no_left_turn")),
       none,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"}}}},
      {"a member missing",
       "",
       Relation(50, "45", "5", "999", no_left),
       "turn restrictions not used: 1 with a member the input does not hold as a drivable way "
       "or a node on one (relation 50)",
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"}}}},
      {"to away from the via",
       "",
       Relation(51, "45", "5", "36", no_left),
       "turn restrictions not used: 1 whose from, via and to do not meet in a direction a car "
       "may drive (relation 51)",
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"}}}},
      {"a gate closed to cars",
       Tag("barrier", "gate") + Tag("access", "no"),
       "",
       "0 turn restrictions applied; 1 barrier cut a way",
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 6 3 2 11 2", "4 5 11 5 6 9 8 7 4 1 2 11 2", "4 5 6 3 2 11 2"}},
        {kWestArmEast,
         kTopWest,
         {"4 5 11 2 1", "4 5 11 2 1", "4 5 11 2 1"},
         {"4 5 6 3 2 1", "4 5 11 5 6 9 8 7 4 1 2 11 2 1", "4 5 6 3 2 1"}}}},
      {"a gate open to cars",
       Tag("barrier", "gate"),
       "",
       none,
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"}}}},
      {"a bollard",
       Tag("barrier", "bollard"),
       "",
       "0 turn restrictions applied; 1 barrier cut a way",
       {{kWestArmEast,
         kNorthArmNorth,
         {"4 5 11 2", "4 5 11 2", "4 5 11 2"},
         {"4 5 6 3 2 11 2", "4 5 11 5 6 9 8 7 4 1 2 11 2", "4 5 6 3 2 11 2"}}}},
      // No only_* restriction takes a car across a barrier at its via node.
      {"only_straight_on across a bollard",
       Tag("barrier", "bollard"),
       Relation(40, "45", "5", "56", Tag("restriction", "only_straight_on")),
       "1 turn restriction applied; 1 barrier cut a way",
       {{kWestArmEast,
         kEastArmEast,
         {"4 5 6", "4 5 11 2 1 4 7 8 9 6 3 2 11 5 6", "4 5 6"},
         {"-", "-", "-"}}},
       false,
       5},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString base = dir.filePath("base.osm"), base_db = dir.filePath("base.sqlite");
  WriteFile(base, TownOsm("", ""));
  // Without the plain town there is nothing to compare with, so a failed import ends the test
  // here.
  ASSERT_EQ(RunProgram(IMPORT_BINARY, {base, "-o", base_db}).status, 0);
  // The turns of all cases are put end to end so that one batch run answers them all for the plain
  // town.
  std::vector<Turn> all;
  for (const TownCase& c : cases) all.insert(all.end(), c.turns.begin(), c.turns.end());
  const std::vector<std::string> without = Routes(base_db, AsksOf(all), kTownNodes);
  // Where the current case's answers start in `without`.
  std::size_t asked = 0;
  for (const TownCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QString> inputs = {dir.filePath("town.osm")};
    // The same file name serves every case, so each town replaces the one before it.
    WriteFile(inputs[0], TownOsm(c.node_tags, c.relations, c.tagged_node));
    if (c.also_pbf) {
      inputs.push_back(dir.filePath("town.pbf"));
      WritePbf(inputs[0], inputs[1]);
    }
    // The second condition guards against a batch run that gave fewer answers than questions,
    // which Routes reports without stopping the test.
    for (std::size_t i = 0; i < c.turns.size() * 3 && asked + i < without.size(); ++i)
      EXPECT_EQ(without[asked + i], c.turns[i / 3].without[i % 3])
          << "without, turn " << i / 3 << ", requirement " << i % 3 + 1;
    // Moves on by the number of questions, not of answers compared, so that the next case still
    // lines up with its own.
    asked += c.turns.size() * 3;
    for (const QString& input : inputs) {
      SCOPED_TRACE(input.toStdString());
      const QString db = dir.filePath("town.sqlite");
      // Every case and format writes to the same database path, so all imports but the first meet
      // an existing file; --force is there for that.
      const ProgramRun import = RunProgram(IMPORT_BINARY, {input, "-o", db, "--force"});
      ASSERT_EQ(import.status, 0) << import.err;
      EXPECT_NE(import.err.find(c.summary), std::string::npos) << import.err;
      const std::vector<std::string> routes = Routes(db, AsksOf(c.turns), kTownNodes);
      for (std::size_t i = 0; i < routes.size() && i < c.turns.size() * 3; ++i)
        EXPECT_EQ(routes[i], c.turns[i / 3].with[i % 3])
            << "with, turn " << i / 3 << ", requirement " << i % 3 + 1;
    }
  }
}

// roadroute_restrictions lists each applied relation, one row per from and to way (no_entry
// has two from ways here), and nothing of those not used; the summary counts both.
TEST(TurnRestrictions, TableListsWhatWasApplied) {
  // Six relations go in: 40, 41 and 42 must end up in the table, while 50, 51 and 53 must appear
  // just in the summary, each under its own reason.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Written out because Relation() gives a single from member and this one needs two.
  const QByteArray no_entry =
      "<relation id=\"42\"><member type=\"way\" ref=\"45\" role=\"from\"/>"
      "<member type=\"way\" ref=\"58\" role=\"from\"/><member type=\"node\" ref=\"5\" "
      "role=\"via\"/><member type=\"way\" ref=\"56\" role=\"to\"/>" +
      Tag("type", "restriction") + Tag("restriction", "no_entry") + "</relation>\n";
  // Via ways past the most a restriction may run along.
  QByteArray too_long = "<relation id=\"53\"><member type=\"way\" ref=\"45\" role=\"from\"/>";
  // Way 56 repeated 33 times, one more than the 32 pieces the import's message names as the limit.
  for (int i = 0; i < 33; ++i) too_long += "<member type=\"way\" ref=\"56\" role=\"via\"/>";
  too_long += "<member type=\"way\" ref=\"36\" role=\"to\"/>" + Tag("type", "restriction") +
              Tag("restriction", "no_left_turn") + "</relation>\n";
  const QString input = dir.filePath("town.osm"), db = dir.filePath("town.sqlite");
  WriteFile(input,
            TownOsm("", Relation(40, "45", "5", "52", Tag("restriction", "no_left_turn")) +
                            Relation(41, "45", "w56", "36", Tag("restriction", "no_left_turn")) +
                            no_entry + too_long +
                            Relation(50, "45", "5", "999", Tag("restriction", "no_left_turn")) +
                            Relation(51, "45", "5", "52", Tag("restriction", "no_parking"))));
  const ProgramRun import = RunProgram(IMPORT_BINARY, {input, "-o", db});
  ASSERT_EQ(import.status, 0) << import.err;
  // Relation 42 counts once here although it fills two rows of the table. The newline at the end
  // makes sure nothing follows on that line.
  EXPECT_NE(import.err.find("3 turn restrictions applied; 0 barriers cut a way\n"),
            std::string::npos)
      << import.err;
  // The reasons share one line in a fixed order, which is neither that of the ids nor that of the
  // input.
  EXPECT_NE(import.err.find(
                "turn restrictions not used: 1 of a kind cars do not follow (relation "
                "51); 1 with a member the input does not hold as a drivable way or a "
                "node on one (relation 50); 1 whose via ways run through more than 32 pieces, or "
                "that would copy more records than there are one-way records (relation 53)\n"),
            std::string::npos)
      << import.err;
  sqlite3* handle = nullptr;
  // Opened read-only, so looking at the table cannot change the database.
  ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // A relation has either a via node or via ways, and the other column is null. ifnull turns that
  // into "-", because sqlite3_column_text gives a null pointer for null and a std::string must not
  // be built from one.
  ASSERT_EQ(sqlite3_prepare_v2(handle,
                               "SELECT relation_id, kind, from_way, ifnull(via_node, '-'), "
                               "ifnull(via_ways, '-'), to_way FROM roadroute_restrictions ORDER "
                               "BY id",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  // The text belongs to SQLite and is good until the next step, so each column is copied into
  // `row` first.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < 6; ++c)
      row +=
          (c ? " " : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  // gpkg_contents is the GeoPackage list of tables; "attributes" is its type for a table without
  // geometry.
  sqlite3_prepare_v2(handle,
                     "SELECT data_type FROM gpkg_contents WHERE table_name = "
                     "'roadroute_restrictions'",
                     -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "attributes");
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  // The two no_entry rows follow the order of the from members, 45 and then 58.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"40 no_left_turn 45 5 - 52", "41 no_left_turn 45 - 56 36",
                                      "42 no_entry 45 5 - 56", "42 no_entry 58 5 - 56"}));
}

// GeoJSON has no relations: the import says so once, and counts nothing of restrictions.
TEST(TurnRestrictions, GeoJsonSaysItCarriesNone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString input = dir.filePath("two.geojson");
  WriteFile(input,
            "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", "
            "\"properties\": {\"highway\": \"residential\"}, \"geometry\": {\"type\": "
            "\"LineString\", \"coordinates\": [[0, 0], [0.001, 0]]}}]}");
  const ProgramRun run = RunProgram(IMPORT_BINARY, {input, "-o", dir.filePath("two.sqlite")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string note =
      "roadroute-import: note: GeoJSON carries no turn restrictions or barriers; none applied\n";
  EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
  // The first and the last place found are the same, so the note is printed exactly once.
  EXPECT_EQ(run.err.find(note), run.err.rfind(note));
  // The usual summary must be absent: a count of 0 would suggest that restrictions had been looked
  // for.
  EXPECT_EQ(run.err.find("turn restrictions applied"), std::string::npos) << run.err;
}

// ---- random towns ------------------------------------------------------------------------

// A restriction of a random town, by node ids: driving from `a` to `b` (the from way), then
// to `c` (via `b`), or, via a way, to `c` and on to `d`: forbidden (no_*) or the only way on.
struct TownRestriction {
  int id;
  bool only;
  std::vector<long long> nodes;  // a b c, or a b c d
};

// Whether `route` (the nodes a route passes) breaks `r`: a no_* restriction where the route
// drives its whole sequence, an only_* one where the route drives all of it but the last
// node and then goes elsewhere.
bool Breaks(const std::vector<long long>& route, const TownRestriction& r) {
  // Slides a window of the restriction's length along the route. The nodes before the last are
  // compared first, then the last one decides, in opposite senses for the two kinds.
  const std::size_t n = r.nodes.size();
  // Written as a sum because the sizes are unsigned: subtracting n from a route shorter than the
  // restriction would wrap round.
  for (std::size_t i = 0; i + n <= route.size() + (r.only ? 1 : 0); ++i) {
    if (!std::equal(r.nodes.begin(), r.nodes.end() - 1, route.begin() + static_cast<long>(i)))
      continue;
    if (i + n - 1 >= route.size()) continue;  // the route ends at the via
    const bool drives_last = route[i + n - 1] == r.nodes.back();
    // For 1 2 3 and a route 1 2 7, `drives_last` is false: an only_* restriction is broken and a
    // no_* one is kept. For the route 1 2 3 it is the other way round.
    if (r.only != drives_last) return true;
  }
  return false;
}

// Grids of side 5 whose streets between crossings are ways (one in five one-way), with
// random restrictions via crossings and via streets, of every kind: no route of any
// requirement between random points drives a forbidden sequence or leaves an only_* one.
TEST(TurnRestrictions, RandomTownsRouteLegally) {
  constexpr int kSide = 5;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Fixed seeds make a failing town come back on the next run, and the trace names its seed.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Draws from 0 to n - 1. `n` must not be 0, since n - 1 would wrap round; callers make sure of
    // that.
    const auto pick = [&random](std::size_t n) {
      return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    std::vector<TownNode> nodes;
    // Ids run from 1 row by row, starting in the south-west, so node `id` is at nodes[id - 1].
    // `beside` depends on this.
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) nodes.push_back({r * kSide + c + 1, c * 0.001, r * 0.001});
    struct Street {
      long long a, b;
      bool one_way;
    };
    std::vector<Street> streets;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const long long n = r * kSide + c + 1;
        // Streets go east or north from their lower-numbered end, and a one-way street is open in
        // that direction. A street's index here plus 1000 is its way id.
        if (c + 1 < kSide) streets.push_back({n, n + 1, pick(5) == 0});
        if (r + 1 < kSide) streets.push_back({n, n + kSide, pick(5) == 0});
      }
    // The streets a car may drive from each node, as (to node, way index).
    std::map<long long, std::vector<std::pair<long long, std::size_t>>> out_of;
    for (std::size_t w = 0; w < streets.size(); ++w) {
      out_of[streets[w].a].push_back({streets[w].b, w});
      if (!streets[w].one_way) out_of[streets[w].b].push_back({streets[w].a, w});
    }
    // Gives the index of the street from x to y, or -1 when there is none or it is one-way against
    // the drive. Two crossings share at most one street, so the first match is the one.
    const auto way_of = [&](long long x, long long y) {
      for (const auto& [to, w] : out_of[x])
        if (to == y) return static_cast<long long>(w);
      return -1LL;
    };
    // Random drives of three or four nodes, each a restriction.
    std::vector<TownRestriction> restrictions;
    QByteArray relations;
    // The random draw takes the first three; no_u_turn is left for drives that do turn back.
    const char* no_kinds[] = {"no_left_turn", "no_right_turn", "no_straight_on", "no_u_turn"};
    const char* only_kinds[] = {"only_left_turn", "only_right_turn", "only_straight_on"};
    for (int k = 0; k < 18; ++k) {
      // The parts of a braced list are evaluated from left to right, so the kind is drawn before
      // the starting node and a seed gives the same restrictions each time.
      TownRestriction r{100 + k, pick(3) == 0, {static_cast<long long>(pick(nodes.size()) + 1)}};
      // Every third one has four nodes and so runs via a way.
      const std::size_t length = k % 3 == 2 ? 4 : 3;
      while (r.nodes.size() < length) {
        const auto& on = out_of[r.nodes.back()];
        // A crossing can have nothing but one-way streets leading into it. The drive ends there,
        // and the check after the loop drops it, so some ids from 100 up may go unused.
        if (on.empty()) break;
        r.nodes.push_back(on[pick(on.size())].first);
      }
      if (r.nodes.size() < length) continue;
      std::vector<long long> ways;
      // The drive followed streets a car may use, so way_of finds each of them and the -1 does not
      // occur here.
      for (std::size_t i = 0; i + 1 < length; ++i)
        ways.push_back(way_of(r.nodes[i], r.nodes[i + 1]) + 1000);
      const bool u_turn = r.nodes[0] == r.nodes[2];
      // Left, right and straight are drawn without regard to the real angle. Breaks likewise
      // judges by `only` and the nodes, so the word after no_ or only_ plays no part in the check.
      const char* kind = r.only ? only_kinds[pick(3)] : u_turn ? "no_u_turn" : no_kinds[pick(3)];
      if (u_turn && length == 3 && r.only) kind = "only_u_turn";
      // For three nodes the via is the middle crossing; for four it is the middle one of the three
      // ways.
      const std::string via =
          length == 3 ? std::to_string(r.nodes[1]) : "w" + std::to_string(ways[1]);
      relations += Relation(r.id, std::to_string(ways.front()).c_str(), via.c_str(),
                            std::to_string(ways.back()).c_str(), Tag("restriction", kind));
      // Only a drive whose relation went into the XML is kept for checking, so the two lists
      // agree.
      restrictions.push_back(r);
    }
    QByteArray xml = "<osm version=\"0.6\">\n";
    for (const TownNode& n : nodes)
      xml += QStringLiteral("<node id=\"%1\" lat=\"%2\" lon=\"%3\"/>\n")
                 .arg(n.id)
                 .arg(n.lat, 0, 'f', 4)
                 .arg(n.lon, 0, 'f', 4)
                 .toUtf8();
    for (std::size_t w = 0; w < streets.size(); ++w)
      xml += QStringLiteral(
                 "<way id=\"%1\"><nd ref=\"%2\"/><nd ref=\"%3\"/><tag k=\"highway\" "
                 "v=\"residential\"/>%4</way>\n")
                 .arg(w + 1000)
                 .arg(streets[w].a)
                 .arg(streets[w].b)
                 .arg(streets[w].one_way ? "<tag k=\"oneway\" v=\"yes\"/>" : "")
                 .toUtf8();
    xml += relations + "</osm>\n";
    const QString input = dir.filePath("random.osm"), db = dir.filePath("random.sqlite");
    WriteFile(input, xml);
    const ProgramRun import = RunProgram(IMPORT_BINARY, {input, "-o", db, "--force"});
    ASSERT_EQ(import.status, 0) << import.err;

    // Points beside random streets, on the side that picks a direction a car may drive.
    const auto beside = [&](std::size_t w) {
      const TownNode& a = nodes[static_cast<std::size_t>(streets[w].a - 1)];
      const TownNode& b = nodes[static_cast<std::size_t>(streets[w].b - 1)];
      // A one-way street is never taken backward, as the program would then be asked to start or
      // end against its direction.
      const bool backward = !streets[w].one_way && pick(2) == 1;
      const TownNode& from = backward ? b : a;
      const TownNode& to = backward ? a : b;
      // (dy, -dx) points to the right of the direction (dx, dy). A hundredth of the street's
      // length is enough: driving east with dx = 0.001, the point moves 0.00001 degrees south.
      const double dx = to.lon - from.lon, dy = to.lat - from.lat;
      // On the right of the direction of travel.
      return Point{(a.lon + b.lon) / 2 + dy * 0.01, (a.lat + b.lat) / 2 - dx * 0.01};
    };
    std::vector<Ask> asks;
    // Twenty pairs under three requirements make 60 questions. Both points may fall on the same
    // street.
    for (int q = 0; q < 20; ++q) {
      const Point from = beside(pick(streets.size())), to = beside(pick(streets.size()));
      for (int requirement = 1; requirement <= 3; ++requirement)
        asks.push_back({from, to, requirement});
    }
    const std::vector<std::string> routes = Routes(db, asks, nodes);
    std::size_t routed = 0;
    for (const std::string& route : routes) {
      SCOPED_TRACE(route);
      // In a random town, one-way streets and restrictions can rule out every route, so a missing
      // one is no failure by itself.
      if (route == "-") continue;
      ++routed;
      std::vector<long long> passed;
      // A "?" becomes 0 here, which is no node's id, so the street check below fails on it instead
      // of passing over it.
      for (const QString& n : QString::fromStdString(route).split(' '))
        passed.push_back(n.toLongLong());
      // Each step must be a street open in that direction, so this also catches a route that goes
      // the wrong way along a one-way street.
      for (std::size_t i = 0; i + 1 < passed.size(); ++i)
        EXPECT_GE(way_of(passed[i], passed[i + 1]), 0) << "no street from " << passed[i];
      for (const TownRestriction& r : restrictions) EXPECT_FALSE(Breaks(passed, r)) << r.id;
    }
    // Keeps the test from passing with hardly any routes to check: of 60 questions, at least 21
    // must have one.
    EXPECT_GT(routed, routes.size() / 3);
  }
}

}  // namespace
