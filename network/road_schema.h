#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The road database's tables as every part of the program spells them: the reader, the
// importer, the tests' fixtures and the benchmarks. The road table "1" holds one record per
// road; the optional one-row table `roadroute_units` names the units of its weights when they
// are not the window's kilometres.

// The name of the road table.
inline constexpr const char kRoadTableName[] = "1";

// The name the importer gives a way that has none of the name tags nor a `ref`; the map
// writes no label for it.
inline constexpr const char kUnnamedRoad[] = "無名道路";

// One column of a table: its name and the SQLite type an importer declares it with.
struct SchemaColumn {
  const char* name;
  const char* type;
};

// The road table's columns, in the order an importer creates them and the reader keeps them.
enum RoadColumn : std::size_t {
  kNumberColumn,
  kRoadnameColumn,
  kRoadColumn,
  kTempColumn,
  kRoadNumeralColumn,
  kAnRoadColumn,
  kAnRoadNumeralColumn,
  kRoadSpeedColumn,
  kAnRoadSpeedColumn,
  kRoadColumnCount
};

inline constexpr SchemaColumn kRoadColumns[kRoadColumnCount] = {{"number", "INTEGER"},
                                                                {"roadname", "TEXT"},
                                                                {"road", "INTEGER"},
                                                                {"temp", "INTEGER"},
                                                                {"road_numeral", "INTEGER"},
                                                                {"an_road", "INTEGER"},
                                                                {"an_road_numeral", "INTEGER"},
                                                                {"road_speed", "REAL"},
                                                                {"an_road_speed", "REAL"}};

// The units table.
inline constexpr const char kUnitsTableName[] = "roadroute_units";
inline constexpr SchemaColumn kUnitsColumns[] = {{"length_unit", "TEXT"}, {"time_unit", "TEXT"}};

// "name TYPE, name TYPE, ..." for a CREATE TABLE statement; `constraint` (for example
// " NOT NULL") follows every type.
template <std::size_t N>
std::string ColumnDefinitions(const SchemaColumn (&columns)[N], const char* constraint = "") {
  std::string out;
  for (const SchemaColumn& c : columns) {
    if (!out.empty()) out += ", ";
    out += c.name;
    out += ' ';
    out += c.type;
    out += constraint;
  }
  return out;
}

// "name, name, ..." for a SELECT or INSERT statement.
template <std::size_t N>
std::string ColumnList(const SchemaColumn (&columns)[N]) {
  std::string out;
  for (const SchemaColumn& c : columns) {
    if (!out.empty()) out += ", ";
    out += c.name;
  }
  return out;
}

// The key a GeoPackage asks of an attribute table, as a column's type and constraint.
inline constexpr const char kGeoPackageKey[] = " INTEGER PRIMARY KEY AUTOINCREMENT";

// CREATE TABLE statements for both tables; `extra_*_columns` (", x REAL, y REAL" and the like)
// follow the table's own columns. `number_key` (for example kGeoPackageKey) replaces the type
// of `number`, the first column, to make the record numbers the table's key.
inline std::string CreateRoadTableSql(const std::string& extra_road_columns = {},
                                      const char* constraint = "",
                                      const char* number_key = nullptr) {
  std::string columns = ColumnDefinitions(kRoadColumns, constraint);
  if (number_key != nullptr) {
    const std::string first = std::string(kRoadColumns[0].name) + ' ' + kRoadColumns[0].type;
    columns.replace(0, first.size() + std::char_traits<char>::length(constraint),
                    std::string(kRoadColumns[0].name) + number_key);
  }
  return std::string("CREATE TABLE \"") + kRoadTableName + "\" (" + columns +
         extra_road_columns + ")";
}

inline std::string CreateUnitsTableSql(const std::string& extra_units_columns = {}) {
  return std::string("CREATE TABLE ") + kUnitsTableName + " (" + ColumnDefinitions(kUnitsColumns) +
         extra_units_columns + ")";
}

// Whether a column's name as the database spells it is `name`: letters compared without case,
// as both SQLite and PostgreSQL (for unquoted names) match them. Every reader compares here.
inline bool SameColumnName(std::string_view spelt, std::string_view name) {
  if (spelt.size() != name.size()) return false;
  for (std::size_t i = 0; i < spelt.size(); ++i) {
    const auto x = static_cast<unsigned char>(spelt[i]), y = static_cast<unsigned char>(name[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}
