/*
 * Answers a Show request: checks that the choices agree, then either finds the best path by length
 * or time, or spells the route that a trace left in the query state. A best path comes from the
 * search where it can promise an exact answer; otherwise the paths are enumerated into the state's
 * entries, the best one is taken out and the entries are cleared. A trace stays in the state
 * between calls and is made again only when the destination differs from the traced one.
 */
#include "routes/show.h"

#include <utility>

#include "network/links.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "routes/trace.h"

namespace {

bool ChoicesMade(const QueryState& state, const ShowQuery& query, const Destination& destination) {
  if (!query.start_name) return false;
  // The start node holds the road of the last pick, so with another name showing the route would
  // begin at the wrong road.
  if (!state.picked_start || *query.start_name != *state.picked_start) return false;
  return !destination.name.empty() || destination.record;
}

ShowAnswer NoRoute() { return {ShowAnswer::Outcome::NoRoute, {}, {}, 0.0, 0, {}}; }

ShowAnswer Found(std::string route, RoutePath path, double total) {
  return {ShowAnswer::Outcome::Found, std::move(route), std::move(path), total, 0, {}};
}

ShowAnswer BestPath(const RoadNetwork& network, QueryState& state, const Destination& destination,
                    WeightKind kind, RouteSearch& search) {
  BestRoute found = search.FindBest(network, state, destination, kind);
  if (found.outcome == BestRoute::Outcome::NoRoute) return NoRoute();
  if (found.outcome == BestRoute::Outcome::Found) {
    std::string route = RouteText(network, found.path);
    return Found(std::move(route), std::move(found.path), found.cost);
  }
  // Weights the search cannot promise an exact answer for: list every path, within the
  // enumeration's limits.
  StartPathEntries(state);
  try {
    if (kind == WeightKind::Length)
      EnumeratePathsByDistance(network, state, state.start_road, destination, 0);
    else
      EnumeratePathsByTime(network, state, state.start_road, destination, 0);
  } catch (const PathLimitError& e) {
    ClearPathEntries(state);
    return {ShowAnswer::Outcome::TooMany, {}, {}, 0.0, 0, e.message()};
  }
  const auto best = PickBestEntry(state);
  if (!best) {
    ClearPathEntries(state);
    return NoRoute();
  }
  std::string route = RouteText(network, state.path_records[*best]);
  // The path is moved out and the cost read before the entries are cleared, since `best` is an
  // index into them.
  ShowAnswer out =
      Found(std::move(route), std::move(state.path_records[*best]), state.path_costs[*best]);
  ClearPathEntries(state);
  return out;
}

ShowAnswer TracedRoute(const RoadNetwork& network, QueryState& state, const Destination& destination) {
  // A start pick resets both traced fields, so the next request traces again even for the same
  // destination.
  if (state.traced_destination != destination.name || state.traced_record != destination.record)
    PickDestination(network, state, destination);
  if (!state.route_reached) return NoRoute();
  std::string route;
  for (const Save_roadname* e = state.roadname_list; e != nullptr; e = e->next) {
    // Compares nodes, not text: the names "" and "A" give a separator and then A here, while
    // RouteText gives just A.
    if (e != state.roadname_list) route += kPathSeparator;
    route += e->roadname;
  }
  // The path is copied, not moved: a repeated request for this destination skips the trace and
  // reads it again.
  ShowAnswer out =
      Found(std::move(route), state.traced_path, static_cast<double>(state.route_distance));
  out.length = state.route_distance;
  return out;
}

}  // namespace

std::string RouteText(const RoadNetwork& network, const RoutePath& path) {
  std::size_t bytes = 0;
  for (const std::size_t r : path.records)
    bytes += network.RecordName(r).size() + sizeof kPathSeparator;
  std::string text;
  text.reserve(bytes);
  for (const std::size_t r : path.records) {
    // As the enumeration writes its texts, so that nameless roads read as they do there.
    if (!text.empty()) text += kPathSeparator;
    text += network.RecordName(r);
  }
  return text;
}

ShowAnswer AnswerShow(const RoadNetwork& network, QueryState& state, const ShowQuery& query,
                      const Destination& destination, RouteSearch& search) {
  if (!ChoicesMade(state, query, destination))
    return {ShowAnswer::Outcome::NotChosen, {}, {}, 0.0, 0, {}};
  switch (query.requirement) {
    case Requirement::BestLength:
      return BestPath(network, state, destination, WeightKind::Length, search);
    case Requirement::TracedRoute:
      return TracedRoute(network, state, destination);
    case Requirement::BestTime:
      return BestPath(network, state, destination, WeightKind::Time, search);
    case Requirement::None:
      break;
  }
  return {};
}
