#pragma once

#include <string>

#include "map/geometry.h"
#include "map/route_steps.h"
#include "routes/route_records.h"

// The units the table's weights are in, as the route's GeoJSON names them.
struct WeightUnits {
  std::string length = "km";
  std::string time;
};

// The route as one GeoJSON Feature (RFC 7946): a LineString of the line the map draws the
// route along (RouteLine: stored pieces whole, a point where two meet standing once; lines
// from end points from end point to end point along the route's links), with the properties "names"
// (each record's name), "records" (their numbers), "steps"
// ({"name", "length", "time"} each), "total_length", "total_time" and "units"
// ({"length", "time"}). Geometry that is not geographic gives a null geometry.
std::string RouteGeoJson(const QueryState& state, const NetworkGeometry& geometry,
                         const RoutePath& route, const RouteSteps& steps, const WeightUnits& units);
