#include "network/loader.h"

#include <algorithm>
#include <utility>

#include "network/cell_conversion.h"
#include "network/links.h"

namespace {

class Loader {
 public:
  Loader(RoadNetwork& network, const RoadTable& table) : network_(network), table_(table) {
    // A link leads to the first record with the number it names: the numbers in order, each
    // with the first record bearing it. A number that cannot be read names no record; that
    // record fails when it is read.
    numbers_.reserve(table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
      try {
        numbers_.push_back({Int(r, kNumberColumn), static_cast<uint32_t>(r)});
      } catch (const ConversionError&) {
      }
    }
    std::stable_sort(numbers_.begin(), numbers_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // Reads record r into `node`, its name into the network's name buffer, where it ends at
  // `name_ends`' new last entry; the node sees its name only once NameNodes() is called.
  void ReadRecord(std::size_t r, DList& node) {
    node.number = Int(r, kNumberColumn);
    AppendText(r, kRoadnameColumn, network_.NameBuffer());
    name_ends_.push_back(network_.NameBuffer().size());
    node.road_link = Resolve(Int(r, kRoadColumn));
    node.road_numeral = Int(r, kRoadNumeralColumn);
    node.an_road_link = Resolve(Int(r, kAnRoadColumn));
    node.an_road_numeral = Int(r, kAnRoadNumeralColumn);
    node.road_speed = Double(r, kRoadSpeedColumn);
    node.an_road_speed = Double(r, kAnRoadSpeedColumn);
  }

 private:
  // The cell of record r (0-based) in `column`, converted; a cell that is not a plain value
  // goes through the conversion rules, which name the record 1-based.
  int32_t Int(std::size_t r, RoadColumn column) const {
    if (const Cell* cell = table_.Irregular(r, column))
      return CellToInt(*cell, r + 1, kRoadColumns[column].name);
    return table_.Ints(column)[r];
  }
  double Double(std::size_t r, RoadColumn column) const {
    if (const Cell* cell = table_.Irregular(r, column))
      return CellToDouble(*cell, r + 1, kRoadColumns[column].name);
    return table_.Reals(column)[r];
  }
  void AppendText(std::size_t r, RoadColumn column, std::string& out) const {
    if (const Cell* cell = table_.Irregular(r, column))
      out += CellToText(*cell, r + 1, kRoadColumns[column].name);
    else
      out += table_.Name(r);
  }

 public:
  // Gives every node whose name was read its name, where it now lies in the buffer.
  void NameNodes() {
    const std::string& buffer = network_.NameBuffer();
    std::size_t begin = 0;
    for (std::size_t p = 0; p < name_ends_.size(); ++p) {
      network_.Filled(p).roadname = std::string_view(buffer.data() + begin, name_ends_[p] - begin);
      begin = name_ends_[p];
    }
  }

 private:

  const DList* Resolve(int32_t value) {
    if (value < 1) return nullptr;
    const auto found = std::lower_bound(numbers_.begin(), numbers_.end(), value,
                                        [](const auto& e, int32_t v) { return e.first < v; });
    if (found == numbers_.end() || found->first != value) return nullptr;
    const int32_t temp = Int(found->second, kTempColumn);
    if (temp < 0 || static_cast<std::size_t>(temp) >= network_.road_nodes.size()) return nullptr;
    return network_.road_nodes[static_cast<std::size_t>(temp)];
  }

  RoadNetwork& network_;
  const RoadTable& table_;
  // 8 bytes a record: a table has fewer than 2^32 records (the node table is indexed by a
  // 32-bit "temp").
  struct Numbered {
    int32_t first;    // the number
    uint32_t second;  // the record
  };
  std::vector<Numbered> numbers_;
  // Where each name read so far ends in the name buffer, in table order.
  std::vector<std::size_t> name_ends_;
};

// Whether every link of `node` that may be taken by `kind` weighs more than nothing and
// less than without end.
bool WeightsPositive(const DList& node, WeightKind kind) {
  for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
    if (LinkTarget(node, side) == nullptr || !WeightQualifies(node, side, kind)) continue;
    if (!WeightPositiveFinite(LinkWeight(node, side, kind))) return false;
  }
  return true;
}

}  // namespace

void RoadNetwork::Prepare(std::size_t record_count, bool fill_nodes) {
  const std::size_t slots = record_count > 0 ? record_count - 1 : 0;
  // One block for all nodes: no allocation per node, and neighbours in table order sit
  // side by side.
  block_ = NodeBlock(slots + 1);
  if (fill_nodes)
    for (std::size_t k = 0; k <= slots; ++k) block_.Emplace().position = static_cast<uint32_t>(k);
  network_nodes = ConstNodeList(block_.data(), slots + 1);
  road_nodes = ConstNodeList(block_.data() + 1, slots);
  road_root = network_nodes.front();
  name_buffer_.clear();
  backing_.reset();
  loaded_records = 0;
  lengths_all_positive = false;
  times_all_positive = false;
}

LoadOutcome LoadNetwork(const RoadTable& table, const QueryState& polled) {
  auto network = std::make_shared<RoadNetwork>();
  LoadOutcome out = LoadRoadNetwork(*network, table, polled);
  out.names = RoadNames(network);
  out.network = std::move(network);
  return out;
}

LoadOutcome LoadRoadNetwork(RoadNetwork& network, const RoadTable& table,
                            const QueryState& polled) {
  network.Prepare(table.size(), /*fill_nodes=*/true);
  LoadOutcome out;
  bool lengths_positive = true, times_positive = true;
  if (table.empty()) {
    out.error = Message{MessageId::TableNoRecords, {kRoadTableName}, {}};
    return out;
  }
  Loader loader(network, table);
  try {
    for (std::size_t r = 0; r < table.size(); ++r) {
      PollCancel(polled);
      DList& node = network.Filled(r);
      loader.ReadRecord(r, node);
      lengths_positive = lengths_positive && WeightsPositive(node, WeightKind::Length);
      times_positive = times_positive && WeightsPositive(node, WeightKind::Time);
      network.loaded_records = r + 1;
    }
  } catch (const ConversionError& e) {
    out.error = e.message();
    // The record that failed may be half read: nothing is known about its weights.
    lengths_positive = times_positive = false;
  } catch (...) {
    loader.NameNodes();
    throw;
  }
  loader.NameNodes();
  network.lengths_all_positive = lengths_positive;
  network.times_all_positive = times_positive;
  return out;
}
