#include "map/route_steps.h"

RouteSteps MakeRouteSteps(const QueryState& state, const RoutePath& route) {
  RouteSteps out;
  for (std::size_t i = 0; i < route.records.size(); ++i) {
    const std::size_t r = route.records[i];
    if (r >= state.network_nodes.size()) break;
    const DList& node = *state.network_nodes[r];
    double length = 0.0, time = 0.0;
    if (i > 0 && i - 1 < route.links.size()) {
      const DList& from = *state.network_nodes[route.records[i - 1]];
      length = static_cast<double>(LinkLength(from, route.links[i - 1]));
      time = LinkTime(from, route.links[i - 1]);
    }
    if (out.steps.empty() || out.steps.back().name != node.roadname)
      out.steps.push_back({node.roadname, i, 0, 0.0, 0.0});
    RouteStep& step = out.steps.back();
    ++step.count;
    step.length += length;
    step.time += time;
    out.total_length += length;
    out.total_time += time;
  }
  return out;
}
