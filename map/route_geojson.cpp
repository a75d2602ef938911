#include "map/route_geojson.h"

#include <nlohmann/json.hpp>

#include "map/route_line.h"

std::string RouteGeoJson(const QueryState& state, const NetworkGeometry& geometry,
                         const RoutePath& route, const RouteSteps& steps,
                         const WeightUnits& units) {
  using nlohmann::json;
  json coordinates = json::array();
  // The line the map draws the route along.
  for (const MapPoint& p : RouteLine(geometry, route.records, 0, route.records.size()))
    coordinates.push_back({p.x, p.y});
  json names = json::array(), records = json::array();
  for (std::size_t r : route.records) {
    if (r >= state.network_nodes.size()) continue;
    names.push_back(state.network_nodes[r]->roadname);
    records.push_back(state.network_nodes[r]->number);
  }
  json step_list = json::array();
  for (const RouteStep& s : steps.steps)
    step_list.push_back({{"name", s.name}, {"length", s.length}, {"time", s.time}});
  json feature = {{"type", "Feature"},
                  {"geometry", nullptr},
                  {"properties",
                   {{"names", names},
                    {"records", records},
                    {"steps", step_list},
                    {"total_length", steps.total_length},
                    {"total_time", steps.total_time},
                    {"units", {{"length", units.length}, {"time", units.time}}}}}};
  if (geometry.Geographic() && coordinates.size() >= 2)
    feature["geometry"] = {{"type", "LineString"}, {"coordinates", coordinates}};
  // Names that are not valid UTF-8 are written with replacement characters rather than
  // failing the whole answer.
  return feature.dump(-1, ' ', false, json::error_handler_t::replace);
}
