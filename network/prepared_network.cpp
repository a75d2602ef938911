#include "network/prepared_network.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "network/links.h"
#include "network/loader.h"

namespace {

// The network sections of a prepared file, each checked against its checksum.
struct Sections {
  std::span<const DList> records;
  std::string_view names;
};

// What one pass over the records finds: whether they hold together, and the positivity
// facts, which the file does not state (a forged file cannot claim them).
struct Facts {
  bool lengths_positive = true;
  bool times_positive = true;
};

std::optional<std::string> Read(const PreparedFile& file, Sections& s, Facts& facts) {
  const auto records = file.Array<DList>(PreparedSection::Records);
  if (!records)
    return file.error().empty() ? std::string("a section has a size that fits no array")
                                : file.error();
  const auto names = file.Bytes(PreparedSection::Names);
  if (!names) return file.error();
  s.records = *records;
  s.names = std::string_view(reinterpret_cast<const char*>(names->data()), names->size());
  const std::size_t n = s.records.size();
  if (n == 0) return std::string("the network has no node");
  if (n > std::numeric_limits<uint32_t>::max() - 1) return std::string("too many nodes");
  // Every record is read once, its checks without a branch and its facts by the rule the
  // loader uses; the first record that fails a check is then looked at again for the reason.
  const uint64_t names_size = s.names.size();
  bool fails = false, lengths = true, times = true;
  for (std::size_t p = 0; p < n; ++p) {
    const DList& node = s.records[p];
    const bool road = node.road_target < n, an_road = node.an_road_target < n;
    fails |= (node.position != p) | (!road & (node.road_target != kNoNode)) |
             (!an_road & (node.an_road_target != kNoNode)) | (node.road_target == 0) |
             (node.an_road_target == 0) | (node.name_offset > names_size) |
             (node.name_size > names_size - node.name_offset);
    lengths &= LinkWeightsPositive(node, n, WeightKind::Length);
    times &= LinkWeightsPositive(node, n, WeightKind::Time);
  }
  if (fails) {
    for (std::size_t p = 0; p < n; ++p) {
      const DList& node = s.records[p];
      if (node.position != p) return std::string("a node stands at another position");
      // A link leads to a node filled from a record, never to the first record.
      for (const uint32_t t : {node.road_target, node.an_road_target})
        if (t != kNoNode && (t == 0 || t >= n)) return std::string("a link leads to no node");
      if (node.name_offset > names_size || node.name_size > names_size - node.name_offset)
        return std::string("a name lies outside its buffer");
    }
  }
  facts.lengths_positive = lengths;
  facts.times_positive = times;
  return std::nullopt;
}

}  // namespace

void AddPreparedNetwork(PreparedWriter& writer, const RoadNetwork& network) {
  const std::size_t n = network.network_nodes.size();
  writer.AddArray<DList>(PreparedSection::Records,
                         std::span<const DList>(network.network_nodes.front(), n));
  const std::string_view names = network.names();
  writer.Add(PreparedSection::Names, names.data(), names.size());
}

std::variant<LoadOutcome, std::string> LoadPreparedNetwork(
    const std::shared_ptr<const PreparedFile>& file) {
  Sections sections;
  Facts facts;
  if (auto why = Read(*file, sections, facts)) return *std::move(why);
  auto shared = std::make_shared<RoadNetwork>();
  RoadNetwork& network = *shared;
  // The records and names stay where they lie in the mapping, kept with the network.
  network.UseMapped(sections.records, sections.names, file);
  network.loaded_records = sections.records.size();
  network.lengths_all_positive = facts.lengths_positive;
  network.times_all_positive = facts.times_positive;
  LoadOutcome out;
  out.names = RoadNames(shared);
  out.network = std::move(shared);
  return out;
}
