#include <algorithm>
#include <cstdio>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <unordered_map>

#include "import/readers.h"
#include "import/way_tags.h"

namespace {

// Nodes with negative ids (made in an editor, not yet uploaded) are kept in a second index:
// they are as much part of a way as any other.
using LocationIndex =
    osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
using LocationHandler = osmium::handler::NodeLocationsForWays<LocationIndex, LocationIndex>;

// Keeps the drivable ways, their nodes becoming places shared by node id.
class WayCollector : public osmium::handler::Handler {
 public:
  explicit WayCollector(RoadSource& source) : source_(source) {}

  void way(const osmium::Way& way) {
    ++source_.ways_seen;
    const osmium::TagList& tags = way.tags();
    auto profile = DrivableProfile(
        [&tags](std::string_view key) { return tags.get_value_by_key(std::string(key).c_str()); },
        &source_.notes);
    if (!profile) return;
    SourceWay out;
    out.profile = std::move(*profile);
    for (const osmium::NodeRef& ref : way.nodes()) {
      // A node the file does not hold has no place: the way goes on from the node before it.
      // One outside the map's range is refused, as GeoJSON's coordinates are.
      const osmium::Location at = ref.location();
      if (!at.is_defined()) continue;
      if (!at.valid()) {
        char where[96];
        std::snprintf(where, sizeof where, "(longitude %.7f, latitude %.7f)",
                      at.x() / static_cast<double>(osmium::detail::coordinate_precision),
                      at.y() / static_cast<double>(osmium::detail::coordinate_precision));
        throw ImportError("node " + std::to_string(ref.ref()) + " of way " +
                          std::to_string(way.id()) +
                          " lies outside longitude -180 to 180 and "
                          "latitude -90 to 90 " +
                          where);
      }
      const auto [it, added] =
          places_.try_emplace(ref.ref(), static_cast<std::uint32_t>(source_.places.size()));
      if (added) {
        source_.places.push_back({ref.location().lon(), ref.location().lat()});
        source_.place_ids.push_back(ref.ref());
      }
      if (out.places.empty() || out.places.back() != it->second) out.places.push_back(it->second);
    }
    if (out.places.size() >= 2)
      source_.ways.push_back(std::move(out));
    else
      ++source_.notes.ways_without_nodes;
  }

 private:
  RoadSource& source_;
  std::unordered_map<osmium::object_id_type, std::uint32_t> places_;
};

}  // namespace

RoadSource ReadOsm(const osmium::io::File& file, const std::string& name, Progress& progress) {
  RoadSource source;
  try {
    osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    LocationIndex positive, negative;
    LocationHandler locations(positive, negative);
    locations.ignore_errors();
    WayCollector collector(source);
    const double size = static_cast<double>(std::max<std::size_t>(reader.file_size(), 1));
    while (osmium::memory::Buffer buffer = reader.read()) {
      osmium::apply(buffer, locations, collector);
      progress.Update(Progress::Stage::Reading, static_cast<double>(reader.offset()) / size);
    }
    reader.close();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const ImportError& e) {
    throw ImportError("\"" + name + "\": " + e.what());
  } catch (const std::exception& e) {
    const char* format = file.format() == osmium::io::file_format::pbf   ? "PBF"
                         : file.format() == osmium::io::file_format::o5m ? "O5M"
                                                                         : "XML";
    throw ImportError("cannot read \"" + name + "\" as OpenStreetMap " + format + ": " + e.what());
  }
  return source;
}
