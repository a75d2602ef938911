#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/message.h"
#include "network/road_schema.h"

// One cell as the database holds it. The road table keeps cells in this form only where they
// are not a plain value of their column's type (a null, a number stored as text, bytes that
// are not text): the loader then converts them when it reads them, so a bad cell stops
// loading at that cell with the same message it always gave.
struct Cell {
  enum class Kind {
    Null,     // no value
    Integer,  // `integer`
    Real,     // `real`
    Text,     // `text`, UTF-8
    Blob,     // raw bytes that are not text (in a number column)
    BadText,  // a name whose bytes could not be decoded; `text` says why
  };
  Kind kind = Kind::Null;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;

  static Cell Null() { return {}; }
  static Cell Int(int64_t v) { return {Kind::Integer, v, 0.0, {}}; }
  static Cell Real(double v) { return {Kind::Real, 0, v, {}}; }
  static Cell Text(std::string v) { return {Kind::Text, 0, 0.0, std::move(v)}; }
};

// The road table: the nine columns the loader reads, as typed arrays with one entry per
// record in table order, and the names packed one after another in one buffer. A record costs
// its numbers and its name's bytes, nothing per cell.
class RoadTable {
 public:
  std::size_t size() const { return name_end_.size(); }
  bool empty() const { return name_end_.empty(); }
  void reserve(std::size_t records);

  // The cells of one record are added in column order, all nine before the next record's.
  void AddInt(RoadColumn column, int64_t value);
  void AddReal(RoadColumn column, double value);
  void AddText(RoadColumn column, std::string_view utf8);
  // Any cell, including those no plain array can hold.
  void AddCell(RoadColumn column, Cell cell);

  // The integer column `column` (number, road, temp and the two lengths); entry r holds 0
  // where the cell is not a plain 32-bit integer, which Irregular() then gives.
  const std::vector<int32_t>& Ints(RoadColumn column) const { return ints_[IntSlot(column)]; }
  // The time column `column`; 0 where the cell is irregular.
  const std::vector<double>& Reals(RoadColumn column) const {
    return reals_[column == kRoadSpeedColumn ? 0 : 1];
  }
  // Record r's name; empty where the cell is irregular.
  std::string_view Name(std::size_t r) const {
    const std::size_t begin = r == 0 ? 0 : name_end_[r - 1];
    return std::string_view(names_).substr(begin, name_end_[r] - begin);
  }
  // The cell of record r in `column` when it is not a plain value of the column's type, else
  // null.
  const Cell* Irregular(std::size_t r, RoadColumn column) const;

 private:
  static std::size_t IntSlot(RoadColumn column);
  void AddIrregular(RoadColumn column, Cell cell);
  std::size_t RowOf(RoadColumn column) const;

  std::vector<int32_t> ints_[6];
  std::vector<double> reals_[2];
  std::string names_;
  std::vector<std::size_t> name_end_;
  // By record * kRoadColumnCount + column, ascending: cells are added in that order.
  std::vector<std::pair<std::size_t, Cell>> irregular_;
};

// A table written cell by cell, as tests and fuzzers write one.
struct RoadRow {
  Cell number, roadname, road, temp, road_numeral, an_road, an_road_numeral, road_speed,
      an_road_speed;
};

struct RoadRows {
  std::vector<RoadRow> rows;
  RoadTable Table() const;
  operator RoadTable() const { return Table(); }  // NOLINT: a literal is a table
};

// What reading a database gave: the table and, when reading stopped, why: a missing column
// (no record read) or a failure part way (the records before it are in `table`).
struct ReadResult {
  RoadTable table;
  std::optional<Message> error;
};

// The units of a database's weights, from its one-row table `roadroute_units(length_unit,
// time_unit)`, which an importer writes when its weights are not the window's kilometres.
struct RoadUnits {
  std::string length_unit;
  std::string time_unit;
};

// The road table's `x`/`y` columns, read in the same pass as its records, so that entry r is
// where record r ends: NaN where a cell is not a number. With them, the numbers record r's
// `road` and `an_road` links name (0 where a cell names none or cannot be read): the records
// a line is drawn from are those the links name, whatever node their `temp` leads to, so that
// a record's line is its own in any row order.
struct EndPointColumns {
  std::vector<double> x, y;
  std::vector<int32_t> road, an_road;
};

// Fills `ends.road` and `ends.an_road` from `table`, the records read with `ends`, converting
// a cell as the loader does.
void AddNamedLinks(EndPointColumns& ends, const RoadTable& table);

// The lines of a pieces layer read beside a road table, each with the `number` of the record
// it draws: line i is the points (xy[2k], xy[2k + 1]) for k from offsets[i] up to, not
// including, offsets[i + 1], in longitude and latitude.
struct LayerLines {
  std::vector<int64_t> numbers;
  std::vector<uint32_t> offsets{0};
  std::vector<double> xy;
  std::optional<std::string> error;  // why the layer could not be read
};
