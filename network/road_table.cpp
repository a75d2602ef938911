/*
 * Builds the road table column by column and finds again the cells that its typed arrays cannot
 * hold. Each added cell puts exactly one entry in its column's array, and an irregular one leaves
 * a placeholder there with the real cell in a side list sorted by record and column. That keeps
 * the arrays aligned by record, provided cells arrive record by record in column order.
 */
#include "network/road_table.h"

#include "codec/numbers.h"
#include "network/cell_conversion.h"

#include <algorithm>
#include <cstdio>
#include <limits>

// The default also catches the name and time columns, so callers must branch those off first or
// they would land in slot 5.
std::size_t RoadTable::IntSlot(RoadColumn column) {
  switch (column) {
    case kNumberColumn:
      return 0;
    case kRoadColumn:
      return 1;
    case kTempColumn:
      return 2;
    case kRoadNumeralColumn:
      return 3;
    case kAnRoadColumn:
      return 4;
    default:
      return 5;  // kAnRoadNumeralColumn
  }
}

void RoadTable::reserve(std::size_t records) {
  for (auto& column : ints_) column.reserve(records);
  for (auto& column : reals_) column.reserve(records);
  name_end_.reserve(records);
}

// The column's present length is the index of the record whose cell is being added.
std::size_t RoadTable::RowOf(RoadColumn column) const {
  if (column == kRoadnameColumn) return name_end_.size();
  if (column == kRoadSpeedColumn || column == kAnRoadSpeedColumn) return Reals(column).size();
  return Ints(column).size();
}

void RoadTable::AddIrregular(RoadColumn column, Cell cell) {
  // The key must be taken before the placeholder below is pushed, since that push moves RowOf on
  // by one. With nine columns, column 3 of record 2 gets key 2 * 9 + 3 = 21.
  irregular_.emplace_back(RowOf(column) * kRoadColumnCount + column, std::move(cell));
  if (column == kRoadnameColumn)
    name_end_.push_back(names_.size());
  else if (column == kRoadSpeedColumn || column == kAnRoadSpeedColumn)
    reals_[column == kRoadSpeedColumn ? 0 : 1].push_back(0.0);
  else
    ints_[IntSlot(column)].push_back(0);
}

void RoadTable::AddInt(RoadColumn column, int64_t value) {
  if (column == kRoadnameColumn) {
    // As a name, a number is its decimal text.
    names_ += std::to_string(value);
    name_end_.push_back(names_.size());
  } else if (column == kRoadSpeedColumn || column == kAnRoadSpeedColumn) {
    // Integers beyond 2^53 in magnitude may be rounded here.
    reals_[column == kRoadSpeedColumn ? 0 : 1].push_back(static_cast<double>(value));
  } else if (value >= std::numeric_limits<int32_t>::min() &&
             value <= std::numeric_limits<int32_t>::max()) {
    ints_[IntSlot(column)].push_back(static_cast<int32_t>(value));
  } else {
    AddIrregular(column, Cell::Int(value));  // out of range: an error when it is read
  }
}

void RoadTable::AddReal(RoadColumn column, double value) {
  if (column == kRoadnameColumn) {
    names_ += NumberG(value, 15);  // as SQLite spells a REAL as text
    name_end_.push_back(names_.size());
  } else if (column == kRoadSpeedColumn || column == kAnRoadSpeedColumn) {
    reals_[column == kRoadSpeedColumn ? 0 : 1].push_back(value);
  } else {
    // Even a whole value such as 3.0 takes this path.
    AddIrregular(column, Cell::Real(value));  // rounded, or refused, when it is read
  }
}

void RoadTable::AddText(RoadColumn column, std::string_view utf8) {
  if (column == kRoadnameColumn) {
    names_ += utf8;
    name_end_.push_back(names_.size());
  } else {
    AddIrregular(column, Cell::Text(std::string(utf8)));  // parsed when it is read
  }
}

void RoadTable::AddCell(RoadColumn column, Cell cell) {
  switch (cell.kind) {
    case Cell::Kind::Integer:
      return AddInt(column, cell.integer);
    case Cell::Kind::Real:
      return AddReal(column, cell.real);
    case Cell::Kind::Text:
      return AddText(column, cell.text);
    default:
      return AddIrregular(column, std::move(cell));
  }
}

const Cell* RoadTable::Irregular(std::size_t r, RoadColumn column) const {
  if (irregular_.empty()) return nullptr;
  const std::size_t key = r * kRoadColumnCount + column;
  // The binary search relies on the ascending keys that adding cells in order gives.
  const auto it =
      std::lower_bound(irregular_.begin(), irregular_.end(), key,
                       [](const auto& entry, std::size_t k) { return entry.first < k; });
  return it != irregular_.end() && it->first == key ? &it->second : nullptr;
}

RoadTable RoadRows::Table() const {
  RoadTable t;
  t.reserve(rows.size());
  for (const RoadRow& row : rows) {
    // The list must follow the numeric order of RoadColumn, because the index is cast to a column
    // below.
    const Cell* cells[] = {
        &row.number,  &row.roadname,        &row.road,       &row.temp,         &row.road_numeral,
        &row.an_road, &row.an_road_numeral, &row.road_speed, &row.an_road_speed};
    for (std::size_t c = 0; c < kRoadColumnCount; ++c)
      t.AddCell(static_cast<RoadColumn>(c), *cells[c]);
  }
  return t;
}

// Starts from a copy of each plain integer column, where irregular cells stand as 0, then converts
// just those cells.
void AddNamedLinks(EndPointColumns& ends, const RoadTable& table) {
  for (auto [column, named] :
       {std::pair{kRoadColumn, &ends.road}, {kAnRoadColumn, &ends.an_road}}) {
    *named = table.Ints(column);
    for (std::size_t r = 0; r < named->size(); ++r) {
      const Cell* cell = table.Irregular(r, column);
      if (cell == nullptr) continue;
      // A cell that fails to convert names no record, so its link becomes 0 and the pass goes on.
      try {
        (*named)[r] = CellToInt(*cell, r + 1, kRoadColumns[column].name);
      } catch (const ConversionError&) {
        (*named)[r] = 0;
      }
    }
  }
}
