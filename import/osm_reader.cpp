#include <algorithm>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <unordered_map>

#include "import/readers.h"
#include "import/way_tags.h"

namespace {

using LocationIndex =
    osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
using LocationHandler = osmium::handler::NodeLocationsForWays<LocationIndex>;

// Keeps the drivable ways, their nodes becoming places shared by node id.
class WayCollector : public osmium::handler::Handler {
 public:
  explicit WayCollector(RoadSource& source) : source_(source) {}

  void way(const osmium::Way& way) {
    ++source_.ways_seen;
    const osmium::TagList& tags = way.tags();
    auto profile = DrivableProfile(
        [&tags](std::string_view key) { return tags.get_value_by_key(std::string(key).c_str()); });
    if (!profile) return;
    SourceWay out;
    out.profile = std::move(*profile);
    for (const osmium::NodeRef& ref : way.nodes()) {
      // A node the file does not hold has no place: the way goes on from the node before it.
      if (!ref.location().valid()) continue;
      const auto [it, added] =
          places_.try_emplace(ref.ref(), static_cast<std::uint32_t>(source_.places.size()));
      if (added) source_.places.push_back({ref.location().lon(), ref.location().lat()});
      if (out.places.empty() || out.places.back() != it->second) out.places.push_back(it->second);
    }
    if (out.places.size() >= 2) source_.ways.push_back(std::move(out));
  }

 private:
  RoadSource& source_;
  std::unordered_map<osmium::object_id_type, std::uint32_t> places_;
};

const char* OsmiumFormat(InputFormat format) {
  switch (format) {
    case InputFormat::OsmXml:
      return "osm";
    case InputFormat::OsmXmlBz2:
      return "osm.bz2";
    case InputFormat::OsmXmlGz:
      return "osm.gz";
    default:
      return "pbf";
  }
}

}  // namespace

RoadSource ReadOsm(const std::string& path, InputFormat format, Progress& progress) {
  RoadSource source;
  try {
    const osmium::io::File file(path, OsmiumFormat(format));
    osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    LocationIndex index;
    LocationHandler locations(index);
    locations.ignore_errors();
    WayCollector collector(source);
    const double size = static_cast<double>(std::max<std::size_t>(reader.file_size(), 1));
    while (osmium::memory::Buffer buffer = reader.read()) {
      osmium::apply(buffer, locations, collector);
      progress.Update("reading", static_cast<double>(reader.offset()) / size);
    }
    reader.close();
  } catch (const std::exception& e) {
    throw ImportError("cannot read \"" + path + "\" as OpenStreetMap " +
                      (format == InputFormat::OsmPbf ? "PBF" : "XML") + " data: " + e.what());
  }
  return source;
}
