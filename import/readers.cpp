#include "import/readers.h"

#include <fstream>

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const std::string_view end(suffix);
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

InputFormat DetectFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError("cannot open \"" + path + "\"");
  if (EndsWith(path, ".osm.pbf") || EndsWith(path, ".pbf")) return InputFormat::OsmPbf;
  if (EndsWith(path, ".osm.bz2")) return InputFormat::OsmXmlBz2;
  if (EndsWith(path, ".osm.gz")) return InputFormat::OsmXmlGz;
  if (EndsWith(path, ".osm")) return InputFormat::OsmXml;
  if (EndsWith(path, ".geojson") || EndsWith(path, ".json")) return InputFormat::GeoJson;

  // Any other name: the first bytes that are not white space tell.
  char head[3] = {};
  in >> std::ws;
  in.read(head, sizeof head);
  if (head[0] == '{') return InputFormat::GeoJson;
  if (head[0] == '<') return InputFormat::OsmXml;
  if (head[0] == 'B' && head[1] == 'Z' && head[2] == 'h') return InputFormat::OsmXmlBz2;
  if (head[0] == '\x1f' && head[1] == '\x8b') return InputFormat::OsmXmlGz;
  return InputFormat::OsmPbf;
}
