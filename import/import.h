#pragma once

#include <string>
#include <vector>

#include "import/progress.h"
#include "import/road_records.h"
#include "import/road_source.h"

// What an import wrote, and what it read but could not use as it stands.
struct ImportSummary {
  RoadRecords records;
  ImportNotes notes;
  std::vector<std::string> leftovers_removed;  // temporary files of killed imports
  std::string warning;  // the output is written, but its folder was not flushed to disk
  std::string output_note;  // what the output could not hold (no PostGIS), if anything
  bool osm_input = false;   // the input was OpenStreetMap data, which may hold restrictions
};

// Reads `input` (OpenStreetMap XML, PBF or O5M, or GeoJSON, told by its content) and writes
// its drivable network as a road database to `output`. Before the input is read, `output` is
// checked (not the input, a regular file that exists only with `force`, a folder that takes
// a new file). Throws ImportError when the output may not be written, the input cannot be
// read or holds no drivable way, or the output cannot be written; `output` is then as it was.
ImportSummary ImportRoads(const std::string& input, const std::string& output, bool force,
                          Progress& progress);

// The lines that say what came of turn restrictions and barriers: a note that the input's
// format carries none (GeoJSON); for OpenStreetMap data, how many restrictions were applied
// and how many barriers cut a way, then, when some could not be used, one line with each
// problem once, its count and one relation's id.
std::vector<std::string> RestrictionLines(const ImportSummary& summary);

// The one line that says what an import skipped or repaired (unknown and implausible
// maxspeed values, ways without nodes, repaired names); empty when there was nothing.
std::string NotesLine(const ImportNotes& notes);
