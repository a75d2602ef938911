#pragma once

#include <functional>
#include <string>

#include "import/road_records.h"

// The units the importer's weights are in, as the table roadroute_units names them.
inline constexpr const char kLengthUnit[] = "m";
inline constexpr const char kTimeUnit[] = "分鐘";

// Writes `records` as the road table "1" (the loader's columns and `x`, `y`) and the one-row
// table roadroute_units into the new, empty file `path`, in one transaction that SQLite
// flushes to disk when it commits. `progress` is told the fraction written. Every SQLite call
// is checked; throws ImportError on failure, leaving `path` to its owner (OutputFile) to
// remove.
void WriteRoadDatabase(const std::string& path, const RoadRecords& records,
                       const std::function<void(double)>& progress);
