// The importer's readers on arbitrary bytes. The first byte picks the reader (odd: GeoJSON,
// even: OpenStreetMap XML); the rest is the file. What a reader accepts is turned into road
// records, which must keep the table's rules. A reader may refuse its input with an
// ImportError; anything else (a crash, another exception, a broken rule) is a finding.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "import/readers.h"
#include "import/road_records.h"
#include "import/way_tags.h"

namespace {

void Check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "import_fuzz: broken rule: %s\n", rule);
  std::abort();
}

void CheckSource(const RoadSource& source) {
  for (const LonLat& p : source.places)
    Check(std::isfinite(p.lon) && std::isfinite(p.lat) && std::fabs(p.lon) <= 180 &&
              std::fabs(p.lat) <= 90,
          "a place inside the map's range");
  for (const SourceWay& way : source.ways) {
    bool replaced = false;
    Check(RepairedUtf8(way.profile.name, replaced) == way.profile.name && !replaced,
          "a name in valid UTF-8");
    Check(way.profile.speed_kmh >= kMinPlausibleKmh && way.profile.speed_kmh <= kMaxPlausibleKmh,
          "a plausible speed");
    Check(way.places.size() >= 2, "a way of two places or more");
    for (std::size_t i = 0; i < way.places.size(); ++i) {
      Check(way.places[i] < source.places.size(), "a way's places exist");
      Check(i == 0 || way.places[i] != way.places[i - 1], "no place twice in a row");
    }
  }
}

void CheckRecords(const RoadRecords& r) {
  const auto n = static_cast<std::int64_t>(r.records.size());
  Check(r.records.size() <= (kMaxJunctionPieces - 1) * r.piece_records + 1,
        "records bounded by the pieces");
  for (std::int64_t i = 1; i < n; ++i) {
    const ImportRecord& rec = r.records[static_cast<std::size_t>(i)];
    Check(rec.number == i && rec.temp == i - 1, "numbers and slots in table order");
    for (const auto& [link, length, minutes] :
         {std::tuple{rec.road, rec.road_numeral, rec.road_speed},
          std::tuple{rec.an_road, rec.an_road_numeral, rec.an_road_speed}}) {
      Check(link >= 0 && link < n, "a link names a record");
      if (link == 0) {
        Check(length == 0 && minutes == 0.0, "no weights on a missing link");
      } else {
        Check(length >= 1 && std::isfinite(minutes) && minutes > 0.0, "weights on a link");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool geojson = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  Progress progress(false);
  try {
    (void)SniffInput(text, "fuzz");
  } catch (const ImportError&) {
  }
  try {
    RoadSource source;
    if (geojson) {
      std::istringstream in(text);
      source = ReadGeoJson(in, static_cast<double>(text.size()), "fuzz", progress);
    } else {
      source = ReadOsm(osmium::io::File(text.data(), text.size(), "osm"), "fuzz", progress);
    }
    CheckSource(source);
    if (!source.ways.empty()) CheckRecords(BuildRoadRecords(source));
  } catch (const ImportError&) {
    // refused, with a message
  }
  return 0;
}
