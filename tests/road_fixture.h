#pragma once

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "network/loader.h"
#include "network/query_state.h"
#include "network/road_table.h"

// Builds a network from a small table literal, one road per row:
//   {number, "name", road, temp, road_numeral, an_road, an_road_numeral, road_speed,
//    an_road_speed}
// Rows with temp = -2 get the consistent slot of their position (record k + 2 -> k).
struct Road {
  int number;
  std::string name;
  int road = 0;
  int temp = -2;
  int road_numeral = 0;
  int an_road = 0;
  int an_road_numeral = 0;
  double road_speed = 0.0;
  double an_road_speed = 0.0;
};

inline RoadRows TableOf(const std::vector<Road>& roads) {
  RoadRows t;
  int position = 0;
  for (const Road& r : roads) {
    RoadRow row;
    row.number = Cell::Int(r.number);
    row.roadname = Cell::Text(r.name);
    row.road = Cell::Int(r.road);
    row.temp = Cell::Int(r.temp == -2 ? position - 1 : r.temp);
    row.road_numeral = Cell::Int(r.road_numeral);
    row.an_road = Cell::Int(r.an_road);
    row.an_road_numeral = Cell::Int(r.an_road_numeral);
    row.road_speed = Cell::Real(r.road_speed);
    row.an_road_speed = Cell::Real(r.an_road_speed);
    t.rows.push_back(row);
    ++position;
  }
  return t;
}

// A chain of `n` roads R1 ... Rn, each linking to the next. With `doubled`, both links of
// every road but the last lead to the next one, so there are 2^(n-1) paths from R1 to Rn.
inline RoadRows ChainTable(int n, bool doubled) {
  RoadRows t;
  for (int i = 1; i <= n; ++i) {
    const int next = i < n ? i + 1 : 0;
    RoadRow row;
    row.number = Cell::Int(i);
    row.roadname = Cell::Text("R" + std::to_string(i));
    row.road = Cell::Int(next);
    row.temp = Cell::Int(i - 2);
    row.road_numeral = Cell::Int(next ? 1 : 0);
    row.an_road = Cell::Int(doubled ? next : 0);
    row.an_road_numeral = Cell::Int(doubled && next ? 1 : 0);
    row.road_speed = Cell::Real(next ? 1 : 0);
    row.an_road_speed = Cell::Real(doubled && next ? 1 : 0);
    t.rows.push_back(row);
  }
  return t;
}

// The worked example: S -> A (5) | B (2);  A -> D (1);  B -> D (3) | A (1); time weights
// 0.5, 0.75, 1.25, 2.0 and 0.5 in the same order.
inline RoadRows WorkedExampleTable() {
  return TableOf({{1, "S", 2, -1, 5, 3, 2, 0.5, 0.75},
                  {2, "A", 4, -2, 1, 0, 0, 1.25},
                  {3, "B", 4, -2, 3, 2, 1, 2.0, 0.5},
                  {4, "D"}});
}

// A test's query state beside the network it was made after loading, which it keeps alive
// as the form keeps its network beside its state: the network lives as long as this state
// (a plain copy of the state points into it as long as this lives).
struct LoadedState : QueryState {
  LoadedState() = default;
  explicit LoadedState(SharedNetwork network)
      : QueryState(QueryState::AfterLoading()), kept(std::move(network)) {}
  // Assigns a state over the network this one keeps (a copy of it, as a form restores one).
  using QueryState::operator=;
  // The network the queries of this state read; an empty one before loading.
  const RoadNetwork& network() const { return NetworkOrEmpty(kept); }
  SharedNetwork kept;
};

// Loads a new network from `table` into `s`, as LoadNetwork loads it.
inline LoadOutcome LoadNetwork(LoadedState& s, const RoadTable& table) {
  LoadOutcome out = LoadNetwork(table);
  s = LoadedState(out.network);
  return out;
}

// A loaded network; fails the test when loading reports an error.
inline LoadedState NetworkOf(std::initializer_list<Road> roads) {
  LoadedState s;
  const LoadOutcome out = LoadNetwork(s, TableOf(roads));
  if (out.error) throw std::runtime_error(ChineseText(*out.error));
  return s;
}

// The node the `road` (`an_road`) link of `n` leads to in `s`'s network; null for none.
inline const DList* RoadOf(const LoadedState& s, const DList* n) {
  return s.network().Link(*n, LinkSide::Road);
}
inline const DList* AnRoadOf(const LoadedState& s, const DList* n) {
  return s.network().Link(*n, LinkSide::AnRoad);
}
// The name of `n` (a node of `s`'s network or a copy of one).
inline std::string_view NameOf(const LoadedState& s, const DList* n) { return s.network().Name(*n); }

// The loaded node bearing `name` (the first in table order).
inline const DList* NodeNamed(const LoadedState& s, const std::string& name) {
  for (std::size_t i = 0; i < s.network().loaded_records; ++i)
    if (s.network().RecordName(i) == name) return s.network().network_nodes[i];
  return nullptr;
}

// A one-way grid of `width` x `height` roads, named "x,y" and numbered row by row from 1:
// each road's `road` link leads east (none at the end of a row), its `an_road` link south
// (none on the last row), every link of length 1 and time weight `time`.
inline RoadRows GridTable(int width, int height, double time = 1.0) {
  RoadRows t;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int number = y * width + x + 1;
      const bool east = x + 1 < width, south = y + 1 < height;
      RoadRow row;
      row.number = Cell::Int(number);
      row.roadname = Cell::Text(std::to_string(x) + "," + std::to_string(y));
      row.road = Cell::Int(east ? number + 1 : 0);
      row.temp = Cell::Int(number - 2);
      row.road_numeral = Cell::Int(east ? 1 : 0);
      row.an_road = Cell::Int(south ? number + width : 0);
      row.an_road_numeral = Cell::Int(south ? 1 : 0);
      row.road_speed = Cell::Real(east ? time : 0.0);
      row.an_road_speed = Cell::Real(south ? time : 0.0);
      t.rows.push_back(row);
    }
  }
  return t;
}
