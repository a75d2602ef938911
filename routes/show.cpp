#include "routes/show.h"

#include <utility>

#include "network/links.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "codec/number_text.h"
#include "routes/trace.h"

namespace {

bool ChoicesMade(const QueryState& state, const ShowRequest& request,
                 const Destination& destination) {
  if (request.start_text == kStartPlaceholder) return false;
  if (!state.picked_start || request.start_text != *state.picked_start) return false;
  return !request.destination_text.empty() || destination.record;
}

ShowResult NoRoute() {
  return {std::string(), std::string(), std::string(), Message{MessageId::NoRoute, {}, {}},
          {}, {}, {}};
}

ShowResult ShowBestPath(QueryState& state, const ShowRequest& request,
                        const Destination& destination, WeightKind kind, RouteSearch& search) {
  ShowResult result;
  // The box this requirement does not write is emptied before the enumeration runs.
  if (kind == WeightKind::Length) {
    result.time = "";
  } else {
    result.distance = "";
    result.route = "";
  }
  BestRoute found = search.FindBest(state, destination, kind);
  if (found.outcome == BestRoute::Outcome::NoRoute) return NoRoute();
  if (found.outcome == BestRoute::Outcome::Found) {
    result.route = kRoutePrefix + RouteText(state, found.path);
    (kind == WeightKind::Length ? result.distance : result.time) =
        FloatToStr(found.cost, request.decimal_point);
    result.total = found.cost;
    result.path = std::move(found.path);
    return result;
  }
  // Weights the search cannot promise an exact answer for: list every path, within the
  // enumeration's limits.
  StartPathEntries(state);
  try {
    if (kind == WeightKind::Length)
      EnumeratePathsByDistance(state, state.start_road, destination, 0);
    else
      EnumeratePathsByTime(state, state.start_road, destination, 0);
  } catch (const PathLimitError& e) {
    ClearPathEntries(state);
    result.error = e.message();
    return result;
  }
  const auto best = PickBestEntry(state);
  if (!best) {
    ClearPathEntries(state);
    return NoRoute();
  }
  result.route = kRoutePrefix + RouteText(state, state.path_records[*best]);
  const std::string total = FloatToStr(state.path_costs[*best], request.decimal_point);
  (kind == WeightKind::Length ? result.distance : result.time) = total;
  result.total = state.path_costs[*best];
  result.path = std::move(state.path_records[*best]);
  ClearPathEntries(state);
  return result;
}

ShowResult ShowTracedRoute(QueryState& state, const Destination& destination) {
  if (state.traced_destination != destination.name || state.traced_record != destination.record)
    PickDestination(state, destination);
  if (!state.route_reached) return NoRoute();
  std::string route = kRoutePrefix;
  for (const Save_roadname* e = state.roadname_list; e != nullptr; e = e->next) {
    if (e != state.roadname_list) route += kPathSeparator;
    route += e->roadname;
  }
  return {route, IntToStr(state.route_distance), std::string(), {}, {}, state.traced_path,
          static_cast<double>(state.route_distance)};
}

}  // namespace

std::string RouteText(const QueryState& state, const RoutePath& path) {
  std::size_t bytes = 0;
  for (const std::size_t r : path.records)
    bytes += state.network().network_nodes[r]->roadname.size() + sizeof kPathSeparator;
  std::string text;
  text.reserve(bytes);
  for (const std::size_t r : path.records) {
    // As the enumeration writes its texts, so that nameless roads read as they do there.
    if (!text.empty()) text += kPathSeparator;
    text += state.network().network_nodes[r]->roadname;
  }
  return text;
}

ShowResult ShowTo(QueryState& state, const ShowRequest& request, const Destination& destination,
                  RouteSearch& search) {
  if (!ChoicesMade(state, request, destination))
    return {{}, {}, {}, Message{MessageId::NotChosen, {}, {}}, {}, {}, {}};
  switch (request.requirement) {
    case Requirement::BestLength:
      return ShowBestPath(state, request, destination, WeightKind::Length, search);
    case Requirement::TracedRoute:
      return ShowTracedRoute(state, destination);
    case Requirement::BestTime:
      return ShowBestPath(state, request, destination, WeightKind::Time, search);
    case Requirement::None:
      break;
  }
  return {};
}

ShowResult Show(QueryState& state, const ShowRequest& request, RouteSearch& search) {
  return ShowTo(state, request, Destination(request.destination_text), search);
}

ShowResult Show(QueryState& state, const ShowRequest& request) {
  RouteSearch search;
  return Show(state, request, search);
}
