#include "network/prepared_network.h"

#include <cstdint>
#include <memory>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "network/links.h"
#include "network/loader.h"

namespace {

// A link that leads to no node.
constexpr uint32_t kNoTarget = std::numeric_limits<uint32_t>::max();

uint32_t TargetOf(const DList* target) { return target == nullptr ? kNoTarget : target->position; }

bool WeightsPositive(const DList& node, WeightKind kind) {
  for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
    if (LinkTarget(node, side) == nullptr || !WeightQualifies(node, side, kind)) continue;
    if (!WeightPositiveFinite(LinkWeight(node, side, kind))) return false;
  }
  return true;
}

// The arrays of a prepared network, each checked against its checksum.
struct Arrays {
  std::span<const int32_t> numbers, road_numerals, an_road_numerals;
  std::span<const uint32_t> road_targets, an_road_targets;
  std::span<const double> road_speeds, an_road_speeds;
  std::span<const uint64_t> name_ends;
  std::span<const char> names;
};

std::optional<std::string> Read(const PreparedFile& file, Arrays& a) {
  const auto get = [&](auto& span, PreparedSection kind) {
    using T = typename std::remove_reference_t<decltype(span)>::element_type;
    const auto array = file.Array<std::remove_const_t<T>>(kind);
    if (!array) return false;
    span = *array;
    return true;
  };
  if (!get(a.numbers, PreparedSection::Numbers) ||
      !get(a.road_targets, PreparedSection::RoadTargets) ||
      !get(a.an_road_targets, PreparedSection::AnRoadTargets) ||
      !get(a.road_numerals, PreparedSection::RoadNumerals) ||
      !get(a.an_road_numerals, PreparedSection::AnRoadNumerals) ||
      !get(a.road_speeds, PreparedSection::RoadSpeeds) ||
      !get(a.an_road_speeds, PreparedSection::AnRoadSpeeds) ||
      !get(a.name_ends, PreparedSection::NameEnds) || !get(a.names, PreparedSection::Names))
    return file.error().empty() ? std::string("a section has a size that fits no array")
                                : file.error();
  const std::size_t n = a.numbers.size();
  if (n == 0) return std::string("the network has no node");
  if (n > std::numeric_limits<uint32_t>::max() - 1) return std::string("too many nodes");
  for (const std::size_t size : {a.road_targets.size(), a.an_road_targets.size(),
                                 a.road_numerals.size(), a.an_road_numerals.size(),
                                 a.road_speeds.size(), a.an_road_speeds.size(), a.name_ends.size()})
    if (size != n) return std::string("its arrays differ in length");
  uint64_t end = 0;
  for (std::size_t p = 0; p < n; ++p) {
    // A link leads to a node filled from a record, never to the first record.
    for (const uint32_t t : {a.road_targets[p], a.an_road_targets[p]})
      if (t != kNoTarget && (t == 0 || t >= n)) return std::string("a link leads to no node");
    if (a.name_ends[p] < end) return std::string("the names are out of order");
    end = a.name_ends[p];
  }
  if (end != a.names.size()) return std::string("the names do not fill their buffer");
  return std::nullopt;
}

}  // namespace

void AddPreparedNetwork(PreparedWriter& writer, const RoadNetwork& network) {
  const std::size_t n = network.network_nodes.size();
  std::vector<int32_t> numbers(n), road_numerals(n), an_road_numerals(n);
  std::vector<uint32_t> road_targets(n), an_road_targets(n);
  std::vector<double> road_speeds(n), an_road_speeds(n);
  std::vector<uint64_t> name_ends(n);
  std::string names;
  for (std::size_t p = 0; p < n; ++p) {
    const DList& node = *network.network_nodes[p];
    numbers[p] = node.number;
    road_targets[p] = TargetOf(node.road_link);
    an_road_targets[p] = TargetOf(node.an_road_link);
    road_numerals[p] = node.road_numeral;
    an_road_numerals[p] = node.an_road_numeral;
    road_speeds[p] = node.road_speed;
    an_road_speeds[p] = node.an_road_speed;
    names += node.roadname;
    name_ends[p] = names.size();
  }
  writer.AddArray<int32_t>(PreparedSection::Numbers, numbers);
  writer.AddArray<uint32_t>(PreparedSection::RoadTargets, road_targets);
  writer.AddArray<uint32_t>(PreparedSection::AnRoadTargets, an_road_targets);
  writer.AddArray<int32_t>(PreparedSection::RoadNumerals, road_numerals);
  writer.AddArray<int32_t>(PreparedSection::AnRoadNumerals, an_road_numerals);
  writer.AddArray<double>(PreparedSection::RoadSpeeds, road_speeds);
  writer.AddArray<double>(PreparedSection::AnRoadSpeeds, an_road_speeds);
  writer.AddArray<uint64_t>(PreparedSection::NameEnds, name_ends);
  writer.Add(PreparedSection::Names, names.data(), names.size());
}

std::variant<LoadOutcome, std::string> LoadPreparedNetwork(
    const std::shared_ptr<const PreparedFile>& file) {
  Arrays a;
  if (auto why = Read(*file, a)) return *std::move(why);
  const std::size_t n = a.numbers.size();
  auto shared = std::make_shared<RoadNetwork>();
  RoadNetwork& network = *shared;
  network.Prepare(n, /*fill_nodes=*/false);
  // The names stay where they lie in the mapping, kept with the network.
  network.KeepBacking(file);
  const DList* const nodes = network.NodeAt(0);
  bool lengths_positive = true, times_positive = true;
  uint64_t begin = 0;
  for (std::size_t p = 0; p < n; ++p) {
    DList& node = network.NewNode();
    node.position = static_cast<uint32_t>(p);
    node.number = a.numbers[p];
    node.road_link = a.road_targets[p] == kNoTarget ? nullptr : &nodes[a.road_targets[p]];
    node.an_road_link = a.an_road_targets[p] == kNoTarget ? nullptr : &nodes[a.an_road_targets[p]];
    node.road_numeral = a.road_numerals[p];
    node.an_road_numeral = a.an_road_numerals[p];
    node.road_speed = a.road_speeds[p];
    node.an_road_speed = a.an_road_speeds[p];
    node.roadname = std::string_view(a.names.data() + begin, a.name_ends[p] - begin);
    begin = a.name_ends[p];
    lengths_positive = lengths_positive && WeightsPositive(node, WeightKind::Length);
    times_positive = times_positive && WeightsPositive(node, WeightKind::Time);
  }
  network.loaded_records = n;
  network.lengths_all_positive = lengths_positive;
  network.times_all_positive = times_positive;
  LoadOutcome out;
  out.names = RoadNames(shared);
  out.network = std::move(shared);
  return out;
}
