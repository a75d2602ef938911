#pragma once

#include <functional>
#include <string>

#include "import/road_records.h"

// The units the importer's weights are in, as the table roadroute_units names them.
inline constexpr const char kLengthUnit[] = "m";
inline constexpr const char kTimeUnit[] = "分鐘";

// Writes `records` as the road table "1" (the loader's columns and `x`, `y`) and the one-row
// table roadroute_units into a new SQLite file `output`, in one transaction. The file is
// written beside `output` under a temporary name and renamed when complete, so `output` is
// either the whole table or untouched. An existing `output` is replaced only with `force`.
// `progress` is told the fraction written. Throws ImportError on failure.
void WriteRoadDatabase(const std::string& output, const RoadRecords& records, bool force,
                       const std::function<void(double)>& progress);

// The temporary file being written, if any: removed on an interrupt.
const char* PendingOutput();
