#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "network/road_network.h"
#include "network/route_path.h"

// Directions: the shown route as steps. Consecutive records of the same name make one step.
// A record's length and time are the weights of the link the route takes into it (the start
// record has none), so the totals are the route's own totals in the table's units.
struct RouteStep {
  std::string name;
  std::size_t first = 0;  // index in the route's records of the step's first record
  std::size_t count = 0;  // how many records of the route the step covers
  double length = 0.0;    // in the table's length unit
  double time = 0.0;      // in the table's time unit

  bool operator==(const RouteStep&) const = default;
};

struct RouteSteps {
  std::vector<RouteStep> steps;
  double total_length = 0.0;
  double total_time = 0.0;
};

RouteSteps MakeRouteSteps(const RoadNetwork& network, const RoutePath& route);

// A step's or a route's figures as a person reads them, each followed by its unit; numbers
// with `decimal_point`.
//
// A length in a metric unit ("m", "km") is given in whole metres, or in kilometres with one
// decimal from 10 km up. A time in a known unit (seconds, minutes or hours, by their usual
// English or Chinese names) is given in that unit, rounded as ReadableNumber rounds, below
// an hour, and as h:mm:ss from an hour up. Any other figure is rounded as ReadableNumber
// rounds, followed by its unit where it has one.
std::string ReadableLength(double value, const std::string& unit,
                           const std::string& decimal_point = ".");
std::string ReadableTime(double value, const std::string& unit,
                         const std::string& decimal_point = ".");
// Rounded for reading: whole from 100 up, one decimal from 1 up, two significant digits
// below 1; no trailing zeros.
std::string ReadableNumber(double value, const std::string& decimal_point = ".");
