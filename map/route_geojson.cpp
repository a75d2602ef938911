/*
 * Writes a route as one compact GeoJSON Feature, piece by piece into a sink. WriteRouteGeoJson
 * fixes the structure, passing punctuation and keys as raw text and values through the sink's
 * typed calls, so a sink decides only how values are spelt. PlainGeoJsonSink spells them through
 * the JSON library, and RouteGeoJson gathers that text in a string.
 */
#include "map/route_geojson.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "map/route_line.h"

namespace {

// Names that are not valid UTF-8 are written with replacement characters rather than
// failing the whole answer.
std::string Dumped(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class StringSink : public PlainGeoJsonSink {
 public:
  std::string text;

 protected:
  void Write(std::string_view piece) override { text += piece; }
};

}  // namespace

void PlainGeoJsonSink::String(const std::string& utf8) { Write(Dumped(utf8)); }
void PlainGeoJsonSink::Number(double value) { Write(Dumped(value)); }
void PlainGeoJsonSink::Integer(int64_t value) { Write(Dumped(value)); }

void WriteRouteGeoJson(GeoJsonSink& out, const RoadNetwork& network, const NetworkGeometry& geometry,
                       const RoutePath& route, const RouteSteps& steps, const WeightUnits& units) {
  // The keys of each object in the order of their names, as a JSON library that sorts them
  // writes them.
  out.Text("{\"geometry\":");
  // The line the map draws the route along.
  const std::vector<MapPoint> line =
      geometry.Geographic() ? RouteLine(geometry, route.records, 0, route.records.size())
                            : std::vector<MapPoint>();
  // A LineString needs at least two positions, so a shorter line becomes a null geometry, as does
  // one that is not geographic.
  if (line.size() >= 2) {
    out.Text("{\"coordinates\":[");
    for (std::size_t i = 0; i < line.size(); ++i) {
      out.Text(i == 0 ? "[" : ",[");
      // GeoJSON puts longitude first, which is x here.
      out.Number(line[i].x);
      out.Text(",");
      out.Number(line[i].y);
      out.Text("]");
    }
    out.Text("],\"type\":\"LineString\"}");
  } else {
    out.Text("null");
  }
  // A list of what `write` writes for each item it takes.
  const auto list = [&](const auto& items, const auto& takes, const auto& write) {
    out.Text("[");
    // The comma hangs on what has been written, not on the position in the list: if the first item
    // is skipped, the second must still start without one.
    bool first = true;
    for (const auto& item : items) {
      if (!takes(item)) continue;
      if (!first) out.Text(",");
      first = false;
      write(item);
    }
    out.Text("]");
  };
  // Names and records are filtered by the same test, so entry i of one list belongs to entry i of
  // the other.
  const auto known = [&](std::size_t r) { return r < network.network_nodes.size(); };
  out.Text(",\"properties\":{\"names\":");
  list(route.records, known, [&](std::size_t r) { out.String(std::string(network.RecordName(r))); });
  out.Text(",\"records\":");
  list(route.records, known, [&](std::size_t r) { out.Integer(network.network_nodes[r]->number); });
  out.Text(",\"steps\":");
  list(
      steps.steps, [](const RouteStep&) { return true; },
      [&](const RouteStep& s) {
        out.Text("{\"length\":");
        out.Number(s.length);
        out.Text(",\"name\":");
        out.String(s.name);
        out.Text(",\"time\":");
        out.Number(s.time);
        out.Text("}");
      });
  out.Text(",\"total_length\":");
  out.Number(steps.total_length);
  out.Text(",\"total_time\":");
  out.Number(steps.total_time);
  out.Text(",\"units\":{\"length\":");
  out.String(units.length);
  out.Text(",\"time\":");
  out.String(units.time);
  // The two braces close units and properties; the last one closes the Feature.
  out.Text("}},\"type\":\"Feature\"}");
}

std::string RouteGeoJson(const RoadNetwork& network, const NetworkGeometry& geometry,
                         const RoutePath& route, const RouteSteps& steps,
                         const WeightUnits& units) {
  StringSink sink;
  WriteRouteGeoJson(sink, network, geometry, route, steps, units);
  // The text is a member of the sink, which a plain return would copy.
  return std::move(sink.text);
}
