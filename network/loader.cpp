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

  // Reads record r into `node`, its name into the network's name buffer; the network shows
  // the names once every one is in.
  void ReadRecord(std::size_t r, DList& node) {
    node.number = Int(r, kNumberColumn);
    std::string& names = network_.NameBuffer();
    const std::size_t begin = names.size();
    AppendText(r, kRoadnameColumn, names);
    node.name_offset = begin;
    node.name_size = static_cast<uint32_t>(names.size() - begin);
    node.road_target = Resolve(Int(r, kRoadColumn));
    node.road_numeral = Int(r, kRoadNumeralColumn);
    node.an_road_target = Resolve(Int(r, kAnRoadColumn));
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

  // The position of the node that a link naming `value` leads to; kNoNode for none.
  uint32_t Resolve(int32_t value) {
    if (value < 1) return kNoNode;
    const auto found = std::lower_bound(numbers_.begin(), numbers_.end(), value,
                                        [](const auto& e, int32_t v) { return e.first < v; });
    if (found == numbers_.end() || found->first != value) return kNoNode;
    const int32_t temp = Int(found->second, kTempColumn);
    if (temp < 0 || static_cast<std::size_t>(temp) >= network_.road_nodes.size()) return kNoNode;
    return static_cast<uint32_t>(temp) + 1;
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
};

}  // namespace

void RoadNetwork::Prepare(std::size_t record_count) {
  // One block for all nodes: no allocation per node, and neighbours in table order sit
  // side by side.
  const std::size_t count = record_count > 0 ? record_count : 1;
  block_ = NodeBlock(count);
  for (std::size_t k = 0; k < count; ++k) block_.data()[k].position = static_cast<uint32_t>(k);
  SetRecords(block_.data(), count);
  name_buffer_.clear();
  names_ = {};
  backing_.reset();
  loaded_records = 0;
  lengths_all_positive = false;
  times_all_positive = false;
}

void RoadNetwork::UseMapped(std::span<const DList> records, std::string_view names,
                            std::shared_ptr<const void> backing) {
  block_ = NodeBlock();
  name_buffer_.clear();
  backing_ = std::move(backing);
  SetRecords(records.data(), records.size());
  names_ = names;
}

void RoadNetwork::SetRecords(const DList* first, std::size_t count) {
  network_nodes = ConstNodeList(first, count);
  road_nodes = count > 0 ? ConstNodeList(first + 1, count - 1) : ConstNodeList();
  road_root = count > 0 ? network_nodes.front() : nullptr;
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
  network.Prepare(table.size());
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
      const std::size_t count = network.network_nodes.size();
      lengths_positive = lengths_positive && LinkWeightsPositive(node, count, WeightKind::Length);
      times_positive = times_positive && LinkWeightsPositive(node, count, WeightKind::Time);
      network.loaded_records = r + 1;
    }
  } catch (const ConversionError& e) {
    out.error = e.message();
    // The record that failed may be half read: nothing is known about its weights.
    lengths_positive = times_positive = false;
  } catch (...) {
    network.ShowNames();
    throw;
  }
  network.ShowNames();
  network.lengths_all_positive = lengths_positive;
  network.times_all_positive = times_positive;
  return out;
}
