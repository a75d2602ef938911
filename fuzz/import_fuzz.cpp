// The importer's readers on arbitrary bytes. The first byte picks the reader by its value
// modulo 4 (0: OpenStreetMap XML, 1: GeoJSON, 2: OpenStreetMap PBF, 3: a GeoPackage geometry
// blob); the rest is the file. What a reader accepts is turned into road records, which must
// keep the table's rules, and each record's line must come back unchanged from the
// GeoPackage geometry blob the importer writes for it, read as roadroute reads it. A blob is
// read as roadroute reads one; a line it gives that lies on the map must come back unchanged
// from the importer's own blob of it. A reader may refuse its input with an ImportError;
// anything else (a crash, another exception, a broken rule) is a finding.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "codec/wkb.h"
#include "import/geopackage.h"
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
  Check(r.restriction_records <= r.piece_records, "copies for restrictions bounded by the pieces");
  Check(r.records.size() <= (kMaxJunctionPieces - 1) * (r.piece_records + r.restriction_records) + 1,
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

bool OnTheMap(double lon, double lat) {
  return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
}

// The importer's blob of a line, read back as roadroute reads the map layer.
void CheckBlobRoundTrip(const LonLat* points, std::size_t count) {
  const std::string blob = GeoPackageLine(points, count);
  const auto line =
      DecodeGeoPackageLine(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
  Check(line.has_value() && line->size() == count, "a written line reads back");
  for (std::size_t i = 0; i < count; ++i)
    Check(std::memcmp(&(*line)[i].x, &points[i].lon, sizeof(double)) == 0 &&
              std::memcmp(&(*line)[i].y, &points[i].lat, sizeof(double)) == 0,
          "a written line reads back point for point");
}

void CheckLines(const RoadRecords& r) {
  Check(r.line_offsets.size() == r.records.size() + 1, "a line for each record");
  for (std::size_t i = 0; i + 1 < r.line_offsets.size(); ++i) {
    const std::uint32_t begin = r.line_offsets[i], end = r.line_offsets[i + 1];
    Check(begin <= end && end <= r.line_points.size(), "lines within their points");
    if (end - begin >= 2) CheckBlobRoundTrip(r.line_points.data() + begin, end - begin);
  }
}

void ReadBlob(const std::string& bytes) {
  const auto line =
      DecodeGeoPackageLine(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!line) return;
  Check(!line->empty(), "a read line has points");
  std::vector<LonLat> points;
  for (const MapPoint& p : *line) {
    if (!OnTheMap(p.x, p.y)) return;
    points.push_back({p.x, p.y});
  }
  CheckBlobRoundTrip(points.data(), points.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int reader = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (reader == 3) {
    ReadBlob(text);
    return 0;
  }
  Progress progress(false);
  try {
    (void)SniffInput(text, "fuzz");
  } catch (const ImportError&) {
  }
  try {
    RoadSource source;
    if (reader == 1) {
      std::istringstream in(text);
      source = ReadGeoJson(in, static_cast<double>(text.size()), "fuzz", progress);
    } else {
      source = ReadOsm(osmium::io::File(text.data(), text.size(), reader == 2 ? "pbf" : "osm"),
                       "fuzz", progress);
    }
    CheckSource(source);
    if (!source.ways.empty()) {
      const RoadRecords records = BuildRoadRecords(source);
      CheckRecords(records);
      CheckLines(records);
    }
  } catch (const ImportError&) {
    // refused, with a message
  }
  return 0;
}
