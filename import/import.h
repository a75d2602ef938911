#pragma once

#include <string>

#include "import/progress.h"
#include "import/road_records.h"

// Reads `input` (OpenStreetMap XML or PBF, or GeoJSON) and writes its drivable network as a
// road database to `output`. Returns what was written. Throws ImportError when the input
// cannot be read, holds no drivable way, or the output cannot be written.
RoadRecords ImportRoads(const std::string& input, const std::string& output, bool force,
                        Progress& progress);
