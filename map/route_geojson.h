#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "map/geometry.h"
#include "map/route_steps.h"
#include "network/route_path.h"

// The units the table's weights are in, as the route's GeoJSON names them.
struct WeightUnits {
  std::string length = "km";
  std::string time;
};

// Where a route's GeoJSON goes as it is made, and how its values are spelt, so that a long
// route's text is never held twice, nor as a tree of values.
class GeoJsonSink {
 public:
  virtual ~GeoJsonSink() = default;
  // Punctuation and keys, as they are.
  virtual void Text(std::string_view text) = 0;
  // A string value, from UTF-8.
  virtual void String(const std::string& utf8) = 0;
  virtual void Number(double value) = 0;
  virtual void Integer(int64_t value) = 0;
};

// The values spelt as nlohmann::json spells them (RouteGeoJson's text), handed to Write in
// pieces.
class PlainGeoJsonSink : public GeoJsonSink {
 public:
  void Text(std::string_view text) override { Write(text); }
  void String(const std::string& utf8) override;
  void Number(double value) override;
  void Integer(int64_t value) override;

 protected:
  virtual void Write(std::string_view text) = 0;
};

// The route as one GeoJSON Feature (RFC 7946): a LineString of the line the map draws the
// route along (RouteLine: stored pieces whole, a point where two meet standing once; lines
// from end points from end point to end point along the route's links), with the properties "names"
// (each record's name), "records" (their numbers), "steps"
// ({"name", "length", "time"} each), "total_length", "total_time" and "units"
// ({"length", "time"}). Geometry that is not geographic gives a null geometry. Compact, every
// object's keys in order.
std::string RouteGeoJson(const RoadNetwork& network, const NetworkGeometry& geometry,
                         const RoutePath& route, const RouteSteps& steps, const WeightUnits& units);

// RouteGeoJson's text, written to `sink` as it is made.
void WriteRouteGeoJson(GeoJsonSink& sink, const RoadNetwork& network, const NetworkGeometry& geometry,
                       const RoutePath& route, const RouteSteps& steps, const WeightUnits& units);
