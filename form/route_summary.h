#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "map/route_steps.h"

// A route as a router sums it up: its totals and the named roads it drives longest.
struct RouteSummary {
  double total_length = 0.0;
  double total_time = 0.0;
  // Up to `most` names, longest driven first (a name's steps added up); ties in the order
  // the route reaches them. Unnamed roads are left out.
  std::vector<std::string> longest_roads;
};

RouteSummary SummarizeRoute(const RouteSteps& steps, std::size_t most = 2);
