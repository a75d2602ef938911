#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The road table as the database holds it, before any conversion: one row per record in
// table order, with the nine cells the loader reads. The reader fills it; the loader
// converts each cell when it reads it, so a bad cell stops loading at that cell.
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

struct RoadRow {
  Cell number, roadname, road, temp, road_numeral, an_road, an_road_numeral, road_speed,
      an_road_speed;
};

struct RoadTable {
  std::vector<RoadRow> rows;
};

// The names of the nine columns, as the table spells them.
inline constexpr const char* kRoadColumns[] = {
    "number",  "roadname",        "road",       "temp",         "road_numeral",
    "an_road", "an_road_numeral", "road_speed", "an_road_speed"};
