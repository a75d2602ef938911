#include "network/loader.h"

#include <unordered_map>

#include "network/cell_conversion.h"

namespace {

constexpr std::size_t kNameHolders = 10;

class Loader {
 public:
  Loader(QueryState& state, const RoadTable& table) : state_(state), table_(table) {
    // A link searches the table for the first record with the number it names.
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const Cell& c = table.rows[r].number;
      try {
        numbers_.try_emplace(CellToInt(c, r + 1, "number"), r);
      } catch (const ConversionError&) {
        // a number that cannot be read names no record; the record fails when it is read
      }
    }
  }

  void ReadRecord(std::size_t r, DList& node) {
    const RoadRow& row = table_.rows[r];
    const std::size_t rec = r + 1;
    node.number = CellToInt(row.number, rec, "number");
    node.roadname = CellToText(row.roadname, rec, "roadname");
    node.road_link = Resolve(CellToInt(row.road, rec, "road"));
    node.road_numeral = CellToInt(row.road_numeral, rec, "road_numeral");
    node.an_road_link = Resolve(CellToInt(row.an_road, rec, "an_road"));
    node.an_road_numeral = CellToInt(row.an_road_numeral, rec, "an_road_numeral");
    node.road_speed = CellToDouble(row.road_speed, rec, "road_speed");
    node.an_road_speed = CellToDouble(row.an_road_speed, rec, "an_road_speed");
  }

 private:
  DList* Resolve(int32_t value) {
    if (value < 1) return nullptr;
    const auto found = numbers_.find(value);
    if (found == numbers_.end()) return nullptr;
    const int32_t temp = CellToInt(table_.rows[found->second].temp, found->second + 1, "temp");
    if (temp < 0 || static_cast<std::size_t>(temp) >= state_.road_nodes.size()) return nullptr;
    return state_.road_nodes[static_cast<std::size_t>(temp)];
  }

  QueryState& state_;
  const RoadTable& table_;
  std::unordered_map<int32_t, std::size_t> numbers_;
};

}  // namespace

void PrepareNetwork(QueryState& state, std::size_t record_count) {
  state.branch_name_holders.clear();
  state.branch_names.clear();
  for (std::size_t j = 0; j < kNameHolders; ++j) BranchNameHolder(state, j);

  state.network_nodes.clear();
  state.network_nodes.push_back(std::make_unique<DList>());
  state.road_root = state.network_nodes.front().get();

  state.start_node = std::make_unique<DList>();
  state.start_road = state.start_node.get();
  state.start_origin = nullptr;

  state.route_distance = 0;

  const std::size_t slots = record_count > 0 ? record_count - 1 : 0;
  state.road_nodes.clear();
  for (std::size_t k = 0; k < slots; ++k) {
    state.network_nodes.push_back(std::make_unique<DList>());
    state.network_nodes.back()->position = k + 1;
    state.road_nodes.push_back(state.network_nodes.back().get());
  }
  state.loaded_records = 0;
}

LoadOutcome LoadNetwork(QueryState& state, const RoadTable& table) {
  PrepareNetwork(state, table.rows.size());
  LoadOutcome out;
  if (table.rows.empty()) {
    out.error = "道路資料表「1」沒有任何記錄";
    return out;
  }
  try {
    Loader loader(state, table);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      DList& node = r == 0 ? *state.road_root : *state.road_nodes[r - 1];
      loader.ReadRecord(r, node);
      state.loaded_records = r + 1;
      out.names.push_back(node.roadname);
    }
  } catch (const ConversionError& e) {
    out.error = e.what();
  }
  return out;
}
