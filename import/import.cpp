#include "import/import.h"

#include <unistd.h>

#include "import/readers.h"
#include "import/road_db_writer.h"

RoadRecords ImportRoads(const std::string& input, const std::string& output, bool force,
                        Progress& progress) {
  // Refused before the input is read, so a mistake costs no time.
  if (!force && access(output.c_str(), F_OK) == 0)
    throw ImportError("\"" + output + "\" exists; use --force to replace it");
  const InputFormat format = DetectFormat(input);
  const RoadSource source = format == InputFormat::GeoJson ? ReadGeoJson(input, progress)
                                                           : ReadOsm(input, format, progress);
  if (source.ways.empty())
    throw ImportError("\"" + input + "\" holds no way a car may drive on (of " +
                      std::to_string(source.ways_seen) + " ways)");
  RoadRecords records = BuildRoadRecords(source);
  WriteRoadDatabase(output, records, force,
                    [&progress](double done) { progress.Update("writing", done); });
  progress.Finish();
  return records;
}
