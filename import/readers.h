#pragma once

#include <istream>
#include <osmium/io/file.hpp>
#include <string>

#include "import/import_error.h"
#include "import/progress.h"
#include "import/road_source.h"

// The kinds of input the importer reads.
enum class InputFormat { Osm, GeoJson };

// What an input holds, as its first bytes tell.
struct InputKind {
  InputFormat format;
  // For OpenStreetMap data: libosmium's format string ("osm", "osm.gz", "osm.bz2", "pbf",
  // "o5m"), with which an osmium::io::File is made for the file.
  std::string osmium_format;
};

// Recognises the content of `head`, the first bytes of a file (up to kSniffBytes): the
// format string of OpenStreetMap data, GeoJSON, or, for anything else, throws ImportError
// saying what the file is instead ("a text file, not OpenStreetMap XML or PBF"). `name` is
// the file's name for the message. The file's name never decides: it may lie.
inline constexpr std::size_t kSniffBytes = 4096;
InputKind SniffInput(std::string_view head, const std::string& name);

// The first `size` bytes (or fewer) that the zlib stream `packed` unpacks to, with zlib's
// `window_bits` (add 16 for a gzip header); what unpacks before an error, or nothing.
std::string InflatedStart(std::string_view packed, std::size_t size, int window_bits);

// Opens `path` and recognises its content. Throws ImportError when it is not a readable
// file or not a format the importer reads.
InputKind DetectInput(const std::string& path);

// Reads the drivable ways of OpenStreetMap data (XML, PBF or O5M, compressed or not) through
// libosmium. `name` is the input's name for messages. Nodes and ways with negative ids (not
// yet uploaded) count like any other. Throws ImportError when the data is broken.
RoadSource ReadOsm(const osmium::io::File& file, const std::string& name, Progress& progress);

// Reads the drivable ways of a GeoJSON FeatureCollection whose LineString (or
// MultiLineString) features carry the ways' tags in their properties (or in properties.tags).
// Ways meet where they share a coordinate exactly. `size` is the input's length in bytes, for
// the progress. Throws ImportError when the input is not such a collection, holds a
// coordinate outside longitude -180..180 and latitude -90..90 or not finite, or a tag value
// with a NUL character.
RoadSource ReadGeoJson(std::istream& in, double size, const std::string& name, Progress& progress);
