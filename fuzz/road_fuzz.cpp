// Fuzz target: builds a road table from the bytes, loads it, and drives every query the window
// can make on it, checking what the answers must satisfy rather than only that nothing
// crashes. Each broken rule aborts, so libFuzzer and the replay test report it.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "network/links.h"
#include "network/loader.h"
#include "network/query_state.h"
#include "network/road_table.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "codec/number_text.h"
#include "routes/record_picks.h"
#include "routes/route_query.h"
#include "form/show_boxes.h"
#include "routes/start_pick.h"
#include "routes/trace.h"

namespace {

[[noreturn]] void Broken(const char* what, int line) {
  std::fprintf(stderr, "road_fuzz: broken at line %d: %s\n", line, what);
  std::abort();
}

#define CHECK(cond)                       \
  do {                                    \
    if (!(cond)) Broken(#cond, __LINE__); \
  } while (0)

// A query state beside the network it was made after loading, which this target keeps and
// passes to every query of the state.
struct FuzzState : QueryState {
  explicit FuzzState(SharedNetwork loaded)
      : QueryState(QueryState::AfterLoading()), kept(std::move(loaded)) {}
  const RoadNetwork& network() const { return *kept; }
  SharedNetwork kept;
};

// ---------------------------------------------------------------------------------------
// The table

constexpr std::size_t kMaxRows = 40;

// Names from a small alphabet make duplicates and shared prefixes likely; the separator
// inside a name and a multi-byte name test that texts are compared as whole bytes.
const char* const kNamePool[] = {"", "A", "AB", "B", "BA", "道路", "A－＞B"};

std::string PickName(FuzzedDataProvider& in) {
  const auto pick = in.ConsumeIntegral<uint8_t>();
  if (pick < 224) return kNamePool[pick % (sizeof kNamePool / sizeof *kNamePool)];
  return in.ConsumeRandomLengthString(6);
}

int64_t PickLength(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return 0;
    case 1:
      return -in.ConsumeIntegralInRange<int64_t>(1, 5);
    case 2:
      return std::numeric_limits<int32_t>::max();
    case 3:
      return std::numeric_limits<int32_t>::min();
    case 4:
      return in.ConsumeIntegral<int32_t>();
    default:
      return in.ConsumeIntegralInRange<int64_t>(1, 9);
  }
}

double PickTime(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return std::numeric_limits<double>::quiet_NaN();
    case 3:
      return std::numeric_limits<double>::infinity();
    case 4:
      return -std::numeric_limits<double>::infinity();
    case 5:
      return in.ConsumeFloatingPoint<double>();
    case 6:
      return -in.ConsumeFloatingPointInRange<double>(0.0, 10.0);
    case 7:
      return std::numeric_limits<double>::denorm_min();
    default:
      return in.ConsumeFloatingPointInRange<double>(0.0, 10.0);
  }
}

int64_t PickTieLength(FuzzedDataProvider& in) {
  return in.PickValueInArray<int64_t>({1, 1, 1, 2, 3, 0});
}

double PickTieTime(FuzzedDataProvider& in) {
  return in.PickValueInArray({0.5, 1.5, 1.0, 0.1, 0.2, 0.3, 0.7, 0.0});
}

// A cell that the loader cannot convert, or converts only after parsing or rounding.
Cell OddCell(FuzzedDataProvider& in, const Cell& good) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return Cell::Null();
    case 1:
      return Cell::Text(in.PickValueInArray({"nan", "-inf", " 7 ", "1e400", "+3", "x", ""}));
    case 2:
      return Cell::Text(in.ConsumeRandomLengthString(8));
    case 3:
      return Cell::Real(static_cast<double>(good.integer) +
                        in.PickValueInArray({0.5, -0.5, 0.49, 1e300}));
    case 4: {
      Cell c;
      c.kind = Cell::Kind::Blob;
      c.text = in.ConsumeRandomLengthString(4);
      return c;
    }
    case 5: {
      Cell c;
      c.kind = Cell::Kind::BadText;
      c.text = "bad bytes";
      return c;
    }
    case 6:
      return Cell::Int(in.ConsumeIntegral<int64_t>());
    default:
      return Cell::Text(std::to_string(good.integer));
  }
}

RoadRows MakeTable(FuzzedDataProvider& in) {
  const auto flags = in.ConsumeIntegral<uint8_t>();
  const bool odd_cells = flags & 1;     // now and then a cell that may stop loading
  const bool wild_temps = flags & 2;    // "temp" not matching the record's position
  const bool wild_numbers = flags & 4;  // "number" values that repeat or are far apart
  // Names told apart by their position ("A1", "A12", ...): they still share prefixes, and
  // the walks can then be checked node by node through their names.
  const bool numbered_names = flags & 8;
  // Both links of each record lead on to the next records: a ladder of forks with
  // exponentially many paths, up to the enumeration's limits.
  const bool ladder = (flags & 48) == 48;
  // Shapes where many paths tie: a one-way grid (`road` east, `an_road` south), and weights
  // drawn from a few values, some exact in binary (1, 0.5, 1.5) and some not (0.1, 0.7).
  const auto shape = in.ConsumeIntegral<uint8_t>();
  const bool tie_weights = shape & 1;
  const std::size_t grid_width =
      (shape & 6) == 6 ? in.ConsumeIntegralInRange<std::size_t>(2, 6) : 0;
  // Every time weight scaled into the subnormal range of a float (where its spacing is a
  // fixed 2^-149) or of a double, or near the largest float, where sums leave its range.
  const double time_scale = std::array{1.0, 0x1p-149, 0x1p-1073, 0x1p125}[(shape >> 3) & 3];
  const std::size_t rows = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRows);
  const int64_t top = static_cast<int64_t>(rows) + 2;  // links may dangle past the last record

  RoadRows table;
  for (std::size_t r = 0; r < rows && in.remaining_bytes() > 0; ++r) {
    RoadRow row;
    const int64_t number =
        wild_numbers ? in.ConsumeIntegralInRange<int64_t>(-1, top) : static_cast<int64_t>(r) + 1;
    const int64_t temp =
        wild_temps ? in.ConsumeIntegralInRange<int64_t>(-2, top) : static_cast<int64_t>(r) - 1;
    row.number = Cell::Int(number);
    row.roadname = Cell::Text(PickName(in) + (numbered_names ? std::to_string(r) : ""));
    const int64_t next = static_cast<int64_t>(r) + 2;
    if (grid_width != 0) {
      const bool east = (r + 1) % grid_width != 0;
      row.road = Cell::Int(east ? next : 0);
      row.an_road = Cell::Int(static_cast<int64_t>(r + grid_width) + 1);
    } else {
      row.road = Cell::Int(ladder ? next : in.ConsumeIntegralInRange<int64_t>(-1, top));
      row.an_road = Cell::Int(ladder ? next + in.ConsumeIntegralInRange<int64_t>(0, 1)
                                     : in.ConsumeIntegralInRange<int64_t>(-1, top));
    }
    row.temp = Cell::Int(temp);
    row.road_numeral = Cell::Int(tie_weights ? PickTieLength(in) : PickLength(in));
    row.an_road_numeral = Cell::Int(tie_weights ? PickTieLength(in) : PickLength(in));
    row.road_speed = Cell::Real(time_scale * (tie_weights ? PickTieTime(in) : PickTime(in)));
    row.an_road_speed = Cell::Real(time_scale * (tie_weights ? PickTieTime(in) : PickTime(in)));
    if (odd_cells && in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      Cell* cells[] = {
          &row.number,  &row.roadname,        &row.road,       &row.temp,         &row.road_numeral,
          &row.an_road, &row.an_road_numeral, &row.road_speed, &row.an_road_speed};
      Cell*& cell = cells[in.ConsumeIntegralInRange<std::size_t>(0, 8)];
      *cell = OddCell(in, *cell);
    }
    table.rows.push_back(row);
  }
  return table;
}

// ---------------------------------------------------------------------------------------
// Facts about the loaded network, worked out here independently of the core

// The node the link on `side` of `n` leads to, read from the record's target position;
// null for none.
const DList* Target(const RoadNetwork& net, const DList* n, LinkSide side) {
  const uint32_t t = side == LinkSide::Road ? n->road_target : n->an_road_target;
  return t < net.network_nodes.size() ? net.network_nodes[t] : nullptr;
}

// The name of `n`, read from the record's range of the network's names.
std::string_view Name(const RoadNetwork& net, const DList* n) {
  return net.names().substr(n->name_offset, n->name_size);
}

// Every node a query can reach: the loaded ones and every link target.
std::vector<const DList*> RelevantNodes(const FuzzState& s) {
  std::set<const DList*> seen;
  std::vector<const DList*> out;
  auto add = [&](const DList* n) {
    if (n != nullptr && seen.insert(n).second) out.push_back(n);
  };
  for (std::size_t i = 0; i < s.network().network_nodes.size(); ++i) {
    const DList* n = s.network().network_nodes[i];
    if (i < s.network().loaded_records) add(n);
    add(Target(s.network(), n, LinkSide::Road));
    add(Target(s.network(), n, LinkSide::AnRoad));
  }
  return out;
}

// The node of each name when no two relevant nodes share a name and none is empty; none
// otherwise. Only then does a list of names say which nodes were entered.
std::optional<std::map<std::string, const DList*>> UniqueNames(const FuzzState& s) {
  std::map<std::string, const DList*> by_name;
  for (const DList* n : RelevantNodes(s)) {
    const std::string_view name = Name(s.network(), n);
    if (name.empty() || !by_name.emplace(name, n).second) return std::nullopt;
  }
  return by_name;
}

// Names of the nodes reachable from `from` over links with a target and a non-zero length.
std::set<std::string> ReachableNames(const RoadNetwork& net, const DList* from) {
  std::set<const DList*> seen{from};
  std::vector<const DList*> todo{from};
  std::set<std::string> names;
  while (!todo.empty()) {
    const DList* n = todo.back();
    todo.pop_back();
    names.emplace(Name(net, n));
    const DList* road = Target(net, n, LinkSide::Road);
    const DList* an_road = Target(net, n, LinkSide::AnRoad);
    if (road != nullptr && n->road_numeral != 0 && seen.insert(road).second)
      todo.push_back(road);
    if (an_road != nullptr && n->an_road_numeral != 0 && seen.insert(an_road).second)
      todo.push_back(an_road);
  }
  return names;
}

// ---------------------------------------------------------------------------------------
// A plain recursive model of the path enumeration, written from its rules and not from the
// core's loop: a link is followed when its weight qualifies, it has a target and the target
// is not on the path; a path stops on the destination's name or where its `road` link is
// not followed; each `an_road` link followed copies the entry into a new one.

struct ModelEntries {
  std::vector<std::string> texts;
  std::vector<double> costs;
  std::vector<bool> arrived;
  // Of an entry that arrived, the positions of its nodes (the start's origin for the start).
  std::vector<std::vector<std::size_t>> records;
  std::size_t bytes = 0;
  bool over_budget = false;
};

constexpr std::size_t kModelEntryBudget = 2048;
constexpr std::size_t kModelByteBudget = std::size_t{1} << 17;

class Model {
 public:
  // With `record`, a path stops on that node alone (or on the start, where it was copied
  // from that node), whatever the names.
  Model(const RoadNetwork& net, const std::string& destination, bool by_time,
        const DList* origin, const DList* record = nullptr)
      : net_(net), destination_(destination), by_time_(by_time), origin_(origin),
        record_(record) {}

  ModelEntries Run(const DList* start) {
    start_ = start;
    out_.texts.emplace_back();
    out_.costs.push_back(0.0);
    out_.arrived.push_back(false);
    out_.records.emplace_back();
    path_.push_back(origin_ != nullptr ? origin_ : start);
    Enter(start, 0);
    return out_;
  }

 private:
  bool Follows(const DList* target, int32_t length, double time) const {
    if (target == nullptr) return false;
    if (by_time_ ? (time == 0.0 || std::isnan(time)) : length == 0) return false;
    for (const DList* p : path_)
      if (p == target) return false;
    return true;
  }

  void Enter(const DList* n, std::size_t i) {
    if (out_.over_budget) return;
    std::string& text = out_.texts[i];
    if (!text.empty()) text += kPathSeparator;
    text += Name(net_, n);
    out_.bytes += text.size();
    const bool arrives = record_ != nullptr ? n == record_ || (n == start_ && origin_ == record_)
                                            : Name(net_, n) == destination_;
    if (arrives) {
      out_.arrived[i] = true;
      for (const DList* p : path_) out_.records[i].push_back(p->position);
      return;
    }
    const DList* road = Target(net_, n, LinkSide::Road);
    const DList* an_road = Target(net_, n, LinkSide::AnRoad);
    if (Follows(an_road, n->an_road_numeral, n->an_road_speed)) {
      if (out_.texts.size() >= kModelEntryBudget || out_.bytes > kModelByteBudget) {
        out_.over_budget = true;
        return;
      }
      const std::string copy = out_.texts[i];
      out_.texts.push_back(copy);
      out_.costs.push_back(out_.costs[i] + (by_time_ ? n->an_road_speed : n->an_road_numeral));
      out_.arrived.push_back(false);
      out_.records.emplace_back();
      const std::size_t j = out_.texts.size() - 1;
      path_.push_back(an_road);
      Enter(an_road, j);
      path_.pop_back();
    }
    if (Follows(road, n->road_numeral, n->road_speed)) {
      out_.costs[i] += by_time_ ? n->road_speed : n->road_numeral;
      path_.push_back(road);
      Enter(road, i);
      path_.pop_back();
    }
  }

  const RoadNetwork& net_;
  const std::string& destination_;
  const bool by_time_;
  const DList* origin_;
  const DList* record_;
  const DList* start_ = nullptr;
  std::vector<const DList*> path_;
  ModelEntries out_;
};

bool SameCost(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The least finite total among the entries that arrived, the lowest index on ties.
std::optional<std::size_t> ModelBest(const ModelEntries& m) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < m.costs.size(); ++i) {
    if (!m.arrived[i] || !std::isfinite(m.costs[i])) continue;
    if (!best || m.costs[i] < m.costs[*best]) best = i;
  }
  return best;
}

// ---------------------------------------------------------------------------------------
// The checks

// Built twice: the comparing target works out every answer with the model above, and the
// light one only checks what every answer must satisfy, thousands of tables a second.
#ifdef ROAD_FUZZ_COMPARE
constexpr bool kCompare = true;
#else
constexpr bool kCompare = false;
#endif

// How many best-route queries the search answered and were compared with the model, and how
// many it left to the enumeration; printed at exit when ROAD_FUZZ_STATS is set.
struct Stats {
  uint64_t tables = 0, compared = 0, not_exact = 0;
  uint64_t records_compared = 0;  // of `compared`, to a destination record
  ~Stats() {
    if (std::getenv("ROAD_FUZZ_STATS") != nullptr)
      std::fprintf(
          stderr,
          "road_fuzz: %llu tables, %llu searches compared (%llu to a record), %llu left to the "
          "enumeration\n",
          static_cast<unsigned long long>(tables), static_cast<unsigned long long>(compared),
          static_cast<unsigned long long>(records_compared),
          static_cast<unsigned long long>(not_exact));
  }
} stats;

void CheckEntriesParallel(const FuzzState& s) {
  CHECK(s.path_texts.size() == s.path_costs.size());
  CHECK(s.path_texts.size() == s.path_arrived.size());
  CHECK(s.path_texts.size() == s.path_records.size());
}

// A route's records make a route: from the start's record, over links present for `kind`,
// to a record the destination ends at.
void CheckRealRoute(const FuzzState& s, const RoutePath& path, WeightKind kind,
                    const Destination& destination) {
  CHECK(!path.empty() && path.links.size() + 1 == path.records.size());
  CHECK(path.records.front() == s.start_origin->position);
  for (const std::size_t r : path.records) CHECK(r < s.network().network_nodes.size());
  for (std::size_t i = 0; i < path.links.size(); ++i) {
    const DList& n = *s.network().network_nodes[path.records[i]];
    CHECK(LinkTarget(s.network(), n, path.links[i]) == s.network().network_nodes[path.records[i + 1]]);
    CHECK(WeightQualifies(n, path.links[i], kind));
  }
  CHECK(destination.EndsAt(s.network(), s, *s.network().network_nodes[path.records.back()]));
}

void CheckEnumeration(FuzzState& s, const Destination& destination, bool by_time,
                      const ModelEntries& model) {
  StartPathEntries(s);
  if (by_time)
    EnumeratePathsByTime(s.network(), s, s.start_road, destination, 0);
  else
    EnumeratePathsByDistance(s.network(), s, s.start_road, destination, 0);
  CheckEntriesParallel(s);
  CHECK(s.path_texts == model.texts);
  for (std::size_t i = 0; i < model.costs.size(); ++i) {
    CHECK(SameCost(s.path_costs[i], model.costs[i]));
    CHECK(s.path_arrived[i] == model.arrived[i]);
    CHECK(s.path_records[i].records == model.records[i]);
    if (model.arrived[i]) CHECK(RouteText(s.network(), s.path_records[i]) == model.texts[i]);
  }
  CHECK(PickBestEntry(s) == ModelBest(model));
  ClearPathEntries(s);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckNoRoute(const ShowResult& r) {
  CHECK((r.message == Message{MessageId::NoRoute, {}, {}}));
  CHECK(r.route == std::string() && r.distance == std::string() && r.time == std::string());
  CHECK(!r.error);
}

void CheckBestShown(FuzzState& s, RouteSearch& routes, const ShowRequest& req,
                    const ModelEntries& model, bool by_time) {
  // The search, where it answers, gives the enumeration's entry: the same text, the same
  // total to the bit, the same "no route".
  const BestRoute found =
      routes.FindBest(s.network(), s, req.destination_text, by_time ? WeightKind::Time : WeightKind::Length);
  const auto model_best = ModelBest(model);
  if (found.outcome == BestRoute::Outcome::NotExact) {
    ++stats.not_exact;
  } else {
    ++stats.compared;
    CHECK((found.outcome == BestRoute::Outcome::Found) == model_best.has_value());
    if (model_best) {
      CHECK(found.path.records == model.records[*model_best]);
      CHECK(RouteText(s.network(), found.path) == model.texts[*model_best]);
      CHECK(std::bit_cast<uint64_t>(found.cost) ==
            std::bit_cast<uint64_t>(model.costs[*model_best]));
    }
  }
  const ShowResult r = Show(s.network(), s, req, routes);
  CheckEntriesParallel(s);
  CHECK(s.path_texts.empty());  // a Show leaves no entries behind
  CHECK(!r.error);
  const auto best = ModelBest(model);
  if (!best) return CheckNoRoute(r);
  const std::string& text = model.texts[*best];
  // The shown route is the best path: it begins with the start's name, ends on the
  // destination, and its total is the sum of the weights along it (the model sums them).
  CHECK(r.route == kRoutePrefix + text);
  CHECK(r.path && r.path->records == model.records[*best]);
  CheckRealRoute(s, *r.path, by_time ? WeightKind::Time : WeightKind::Length,
                 req.destination_text);
  CHECK(r.route->rfind(kRoutePrefix + std::string(Name(s.network(), s.start_road)), 0) == 0);
  CHECK(text == req.destination_text || EndsWith(text, kPathSeparator + req.destination_text));
  CHECK(!r.message);
  const std::string total = FloatToStr(model.costs[*best], req.decimal_point);
  if (by_time) {
    CHECK(r.time == total && r.distance == std::string());
  } else {
    CHECK(r.distance == total && r.time == std::string());
  }
}

// One walk of route tracing from the start node, checked link by link on a network whose
// names tell its nodes apart: each name follows the one before it over a present link, no
// node is entered twice, the walk ends where the rules end it, and the length, the branch
// table and the arrival distances are those of the links taken and set aside.
void CheckSingleTrace(FuzzState& s, const std::string& destination,
                      const std::map<std::string, const DList*>& node_of) {
  StartNameList(s);
  s.route_distance = 0;
  const DList* end = TraceRoute(s.network(), s, s.start_road, destination);
  const std::vector<std::string> names = NameListNames(s);
  CHECK(!names.empty() && names.back() == Name(s.network(), end));

  NodeSet entered;
  std::set<const DList*> distinct;
  std::vector<const DList*> nodes;
  for (const std::string& name : names) {
    const auto found = node_of.find(name);
    CHECK(found != node_of.end());
    nodes.push_back(found->second);
    CHECK(distinct.insert(found->second).second);
  }
  CHECK(nodes.front() == s.start_origin);

  int64_t distance = 0;
  std::vector<const DList*> set_aside;
  std::vector<std::string> fork_names;
  std::map<const DList*, int64_t> reached;
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const DList& n = *nodes[i];
    entered.insert(&n);
    CHECK(Name(s.network(), &n) != destination);
    const bool road = LinkPresent(s.network(), n, LinkSide::Road, WeightKind::Length, entered);
    const bool an_road = LinkPresent(s.network(), n, LinkSide::AnRoad, WeightKind::Length, entered);
    LinkSide taken = road ? LinkSide::Road : LinkSide::AnRoad;
    if (road && an_road) {
      taken = n.road_numeral > n.an_road_numeral ? LinkSide::AnRoad : LinkSide::Road;
      const LinkSide other = taken == LinkSide::Road ? LinkSide::AnRoad : LinkSide::Road;
      set_aside.push_back(LinkTarget(s.network(), n, other));
      fork_names.emplace_back(Name(s.network(), &n));
      reached[LinkTarget(s.network(), n, other)] = distance + LinkLength(n, other);
    }
    CHECK(road || an_road);
    CHECK(LinkTarget(s.network(), n, taken) == nodes[i + 1]);
    distance += LinkLength(n, taken);
  }
  entered.insert(nodes.back());
  const DList& last = *nodes.back();
  if (Name(s.network(), &last) != destination) {
    CHECK(!LinkPresent(s.network(), last, LinkSide::Road, WeightKind::Length, entered));
    CHECK(!LinkPresent(s.network(), last, LinkSide::AnRoad, WeightKind::Length, entered));
  }
  CHECK(s.route_distance == distance);
  CHECK(s.branch_count == set_aside.size());
  for (std::size_t j = 0; j < set_aside.size(); ++j) {
    CHECK(s.branch_roads[j] == set_aside[j]);
    CHECK(s.branch_names[j]->roadname == fork_names[j]);
  }
  for (const auto& [node, at] : reached) CHECK(ReachedDistance(s.network(), s, node) == at);
}

// Limits on the work of one input, so that hostile tables stay quick to run.
struct Budget {
  std::size_t model_entries = 20000;
  // The light target picks a few starts and destinations of each table, not all of them.
  std::size_t starts = kCompare ? std::numeric_limits<std::size_t>::max() : 3;
  std::size_t traces = kCompare ? 2000 : 12;
};

// A Show checked without a model: whatever it shows must still be a route from the start to
// the destination, "no route", or the enumeration limit's error.
void CheckSoundShow(FuzzState& s, RouteSearch& routes, const ShowRequest& req) {
  const ShowResult r = Show(s.network(), s, req, routes);
  CheckEntriesParallel(s);
  CHECK(s.path_texts.empty());
  if (r.error) {
    CHECK(!r.message && !ChineseText(*r.error).empty());
  } else if (r.message) {
    CheckNoRoute(r);
    CHECK(!r.path);
  } else {
    CHECK(r.path);
    CheckRealRoute(s, *r.path,
                   req.requirement == Requirement::BestTime ? WeightKind::Time : WeightKind::Length,
                   req.destination_text);
    CHECK(*r.route == kRoutePrefix + RouteText(s.network(), *r.path));
    CHECK(r.route && r.route->rfind(kRoutePrefix + std::string(Name(s.network(), s.start_road)), 0) == 0);
    CHECK(*r.route == kRoutePrefix + req.destination_text ||
          EndsWith(*r.route, kPathSeparator + req.destination_text));
    CHECK(!(req.requirement == Requirement::BestTime ? r.time : r.distance)->empty());
  }
}

// Show for requirement 1 or 3, checked for what any answer must satisfy.
void CheckShownRoute(FuzzState& s, RouteSearch& routes, const ShowRequest& req) {
  const WeightKind kind =
      req.requirement == Requirement::BestTime ? WeightKind::Time : WeightKind::Length;
  // Listing every path is quick on a small table only; the limits that stop it on larger
  // ones have tests of their own.
  if (routes.FindBest(s.network(), s, req.destination_text, kind).outcome == BestRoute::Outcome::NotExact &&
      s.network().loaded_records > 12)
    return;
  CheckSoundShow(s, routes, req);
}

// Returns what Show answers for requirement 2.
std::optional<ShowResult> QueryDestination(
    FuzzState& s, RouteSearch& routes, const std::string& start, const std::string& destination,
    const std::optional<std::map<std::string, const DList*>>& node_of,
    const std::string& decimal_point, Budget& budget) {
  if (budget.traces == 0) return std::nullopt;
  --budget.traces;

  std::optional<std::vector<std::string>> first_walk;
  std::optional<int64_t> first_distance;
  if (node_of) {
    CheckSingleTrace(s, destination, *node_of);
    if (NameListNames(s).back() == destination) {
      first_walk = NameListNames(s);
      first_distance = s.route_distance;
    }
  }

  PickDestination(s.network(), s, destination);
  const std::vector<std::string> route = NameListNames(s);
  CHECK(s.traced_destination == destination);
  CHECK(!route.empty());
  if (!Name(s.network(), s.start_road).empty()) CHECK(route.front() == Name(s.network(), s.start_road));
  if (s.route_reached) CHECK(route.back() == destination);
  if (first_walk) {
    // Reached by the first walk: no retry changes it.
    CHECK(s.route_reached && route == *first_walk && s.route_distance == *first_distance);
  }

  ShowRequest req{start, destination, Requirement::TracedRoute, decimal_point};
  std::optional<ShowResult> traced_shown;
  if (!destination.empty()) {
    const ShowResult r = Show(s.network(), s, req, routes);
    traced_shown = r;
    CHECK(!r.error);
    if (s.route_reached) {
      std::string text = kRoutePrefix;
      for (std::size_t i = 0; i < route.size(); ++i)
        text += (i == 0 ? "" : kPathSeparator) + route[i];
      CHECK(r.route == text && r.distance == IntToStr(s.route_distance));
      CHECK(r.time == std::string() && !r.message);
      CHECK(r.path && *r.path == s.traced_path);
      CheckRealRoute(s, *r.path, WeightKind::Length, destination);
    } else {
      CheckNoRoute(r);
    }
    CHECK(NameListNames(s) == route);  // Show traces nothing anew for the destination traced
  }

  for (bool by_time : {false, true}) {
    if (!kCompare) {
      req.requirement = by_time ? Requirement::BestTime : Requirement::BestLength;
      if (!destination.empty()) CheckShownRoute(s, routes, req);
      continue;
    }
    if (budget.model_entries == 0) break;
    const ModelEntries model = Model(s.network(), destination, by_time, s.start_origin).Run(s.start_road);
    budget.model_entries -= std::min(budget.model_entries, model.texts.size());
    if (model.over_budget) {
      req.requirement = by_time ? Requirement::BestTime : Requirement::BestLength;
      if (!destination.empty()) CheckShownRoute(s, routes, req);
      continue;
    }
    CheckEnumeration(s, destination, by_time, model);
    if (destination.empty()) continue;
    req.requirement = by_time ? Requirement::BestTime : Requirement::BestLength;
    CheckBestShown(s, routes, req, model, by_time);
  }
  return traced_shown;
}

// A start record and a destination record picked on the map, names that repeat included:
// the trace ends on that record when it reaches it, and the exact search, the enumeration and
// Show give the model's entry ended on that record (compared only).
void QueryRecords(FuzzState& s, RouteSearch& routes, std::size_t start, std::size_t record,
                  const std::string& decimal_point, Budget& budget) {
  if (budget.traces == 0) return;
  --budget.traces;
  PickStartRecord(s.network(), s, start);
  CHECK(s.start_origin == s.network().network_nodes[start]);
  const DList* end = s.network().network_nodes[record];
  const Destination destination = Destination::Record(s.network(), record);
  const ShowRequest traced{std::string(Name(s.network(), s.start_road)), std::string(Name(s.network(), end)), Requirement::TracedRoute,
                           decimal_point};

  PickDestinationRecord(s.network(), s, record);
  CHECK(s.traced_destination == Name(s.network(), end) && s.traced_record == record);
  const std::vector<std::string> route = NameListNames(s);
  if (s.route_reached) CHECK(route.back() == Name(s.network(), end));
  const ShowResult r = ShowTo(s.network(), s, traced, destination, routes);
  CHECK(!r.error);
  CHECK(NameListNames(s) == route);  // Show traces nothing anew for the record traced
  if (!s.route_reached) {
    CheckNoRoute(r);
  } else {
    CHECK(r.path && *r.path == s.traced_path);
    CheckRealRoute(s, *r.path, WeightKind::Length, destination);
  }

  for (const bool by_time : {false, true}) {
    if (budget.model_entries == 0) return;
    const ModelEntries model = Model(s.network(), std::string(Name(s.network(), end)), by_time, s.start_origin, end).Run(s.start_road);
    budget.model_entries -= std::min(budget.model_entries, model.texts.size());
    if (model.over_budget) continue;
    CheckEnumeration(s, destination, by_time, model);
    const auto best = ModelBest(model);
    const BestRoute found =
        routes.FindBest(s.network(), s, destination, by_time ? WeightKind::Time : WeightKind::Length);
    if (found.outcome == BestRoute::Outcome::NotExact) {
      ++stats.not_exact;
    } else {
      ++stats.compared;
      ++stats.records_compared;
      CHECK((found.outcome == BestRoute::Outcome::Found) == best.has_value());
      if (best) {
        CHECK(found.path.records == model.records[*best]);
        CHECK(std::bit_cast<uint64_t>(found.cost) == std::bit_cast<uint64_t>(model.costs[*best]));
      }
    }
    ShowRequest req = traced;
    req.requirement = by_time ? Requirement::BestTime : Requirement::BestLength;
    const ShowResult shown = ShowTo(s.network(), s, req, destination, routes);
    CHECK(!shown.error);
    if (!best) {
      CheckNoRoute(shown);
      continue;
    }
    CHECK(shown.route == kRoutePrefix + model.texts[*best]);
    CHECK(shown.path && shown.path->records == model.records[*best]);
    CheckRealRoute(s, *shown.path, by_time ? WeightKind::Time : WeightKind::Length, destination);
    CHECK((by_time ? shown.time : shown.distance) == FloatToStr(model.costs[*best], decimal_point));
  }
}

void QueryStart(FuzzState& s, RouteSearch& routes, const std::string& start,
                const std::string& arbitrary,
                const std::optional<std::map<std::string, const DList*>>& node_of, bool is_name,
                const std::string& decimal_point, Budget& budget) {
  const std::vector<std::string> destinations = PickStartRoad(s.network(), s, start);
  CHECK(s.picked_start == start);
  CHECK(s.start_road != nullptr && s.start_origin != nullptr);
  // The start node is a copy of the network node it stands for.
  const DList& o = *s.start_origin;
  const DList& c = *s.start_road;
  CHECK(Name(s.network(), &c) == Name(s.network(), &o) && c.number == o.number);
  CHECK(c.road_target == o.road_target && c.an_road_target == o.an_road_target);
  CHECK(c.road_numeral == o.road_numeral && c.an_road_numeral == o.an_road_numeral);
  CHECK(SameCost(c.road_speed, o.road_speed) && SameCost(c.an_road_speed, o.an_road_speed));
  // The picked road is the start road.
  if (is_name) CHECK(Name(s.network(), &c) == start);

  // Each destination listed once, and each the name of a node the start reaches.
  CHECK(!destinations.empty());
  const std::set<std::string> reachable = ReachableNames(s.network(), s.start_origin);
  std::set<std::string> listed;
  for (const std::string& d : destinations) {
    CHECK(listed.insert(d).second);
    CHECK(reachable.count(d) == 1);
  }

  // A Show whose start text is not the road picked, or without a destination, is refused.
  ShowRequest refused{start + "x", destinations.front(), Requirement::BestLength, "."};
  const Message not_chosen{MessageId::NotChosen, {}, {}};
  CHECK(Show(s.network(), s, refused, routes).message == not_chosen);
  refused.start_text = start;
  refused.destination_text.clear();
  CHECK(Show(s.network(), s, refused, routes).message == not_chosen);

  // Requirement 2 before any destination pick traces the destination shown first, and then
  // answers as it does after a pick of it.
  std::optional<ShowResult> traced_unpicked;
  if (!destinations.front().empty()) {
    traced_unpicked =
        Show(s.network(), s, {start, destinations.front(), Requirement::TracedRoute, decimal_point}, routes);
    const ShowResult none = Show(s.network(), s, {start, destinations.front(), Requirement::None, "."}, routes);
    CHECK(!none.route && !none.distance && !none.time && !none.message && !none.error);
  }

  for (const std::string& d : destinations) {
    const auto traced_picked =
        QueryDestination(s, routes, start, d, node_of, decimal_point, budget);
    if (d == destinations.front() && traced_unpicked && traced_picked) {
      CHECK(traced_unpicked->route == traced_picked->route);
      CHECK(traced_unpicked->distance == traced_picked->distance);
      CHECK(traced_unpicked->time == traced_picked->time);
      CHECK(traced_unpicked->message == traced_picked->message);
    }
  }
  QueryDestination(s, routes, start, arbitrary, node_of, decimal_point, budget);

  // The queries in between changed nothing that a start pick reads.
  const DList* origin = s.start_origin;
  CHECK(PickStartRoad(s.network(), s, start) == destinations && s.start_origin == origin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string arbitrary = in.ConsumeRandomLengthString(8);
  const std::string decimal_point = in.ConsumeBool() ? "," : ".";
  const RoadTable table = MakeTable(in);

  // Half the networks are searched with landmarks from their second search on, the others
  // as a batch would search them.
  RouteSearch routes(size % 2 == 0 ? 0.0 : kLandmarkWork);
  const LoadOutcome out = LoadNetwork(table);
  FuzzState s(out.network);
  CHECK(out.names.size() == s.network().loaded_records);
  CHECK(s.network().loaded_records <= table.size());
  CHECK(out.error.has_value() == (s.network().loaded_records < table.size() || table.empty()));
  for (std::size_t i = 0; i < out.names.size(); ++i)
    CHECK(s.network().RecordName(i) == out.names[i]);
  // One node per record and no more: a link cannot lead to a node no record filled, so no
  // nameless road appears unless loading stopped early.
  CHECK(s.network().network_nodes.size() == std::max<std::size_t>(table.size(), 1));

  ++stats.tables;
  const auto node_of = UniqueNames(s);
  Budget budget;
  std::set<std::string> started;
  for (const std::string& name : out.names.Strings()) {
    if (budget.starts == 0) break;
    if (!started.insert(name).second) continue;
    --budget.starts;
    QueryStart(s, routes, name, arbitrary, node_of, true, decimal_point, budget);
  }
  // A start text that names no road: the core must still answer something sound.
  if (!started.empty() && started.count(arbitrary) == 0)
    QueryStart(s, routes, arbitrary, arbitrary, node_of, false, decimal_point, budget);
  // Picks of records, by the bytes left or else spread over the table: the comparing target
  // only, which has a model.
  const std::size_t records = s.network().loaded_records;
  for (std::size_t pick = 0; kCompare && records > 0 && pick < 8; ++pick) {
    const auto at = [&](std::size_t spread) {
      return in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange<std::size_t>(0, records - 1)
                                      : spread % records;
    };
    const std::size_t start = at(pick * 5 + 1);
    const std::size_t record = at(pick * 3 + records / 2);
    QueryRecords(s, routes, start, record, decimal_point, budget);
  }
  return 0;
}
