#pragma once

#include <cstddef>
#include <string>

// The road database's tables as every part of the program spells them: the reader, the
// importer, the tests' fixtures and the benchmarks. The road table "1" holds one record per
// road; the optional one-row table `roadroute_units` names the units of its weights when they
// are not the window's kilometres.

// The name of the road table.
inline constexpr const char kRoadTableName[] = "1";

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

// CREATE TABLE statements for both tables; `extra_road_columns` (", x REAL, y REAL" and the
// like) follow the road columns.
inline std::string CreateRoadTableSql(const std::string& extra_road_columns = {},
                                      const char* constraint = "") {
  return std::string("CREATE TABLE \"") + kRoadTableName + "\" (" +
         ColumnDefinitions(kRoadColumns, constraint) + extra_road_columns + ")";
}

inline std::string CreateUnitsTableSql() {
  return std::string("CREATE TABLE ") + kUnitsTableName + " (" + ColumnDefinitions(kUnitsColumns) +
         ")";
}
