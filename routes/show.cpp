#include "routes/show.h"

#include "network/links.h"
#include "routes/best_entry.h"
#include "routes/enumerate.h"
#include "routes/number_text.h"
#include "routes/trace.h"

namespace {

bool ChoicesMade(const QueryState& state, const ShowRequest& request) {
  if (request.start_text == kStartPlaceholder) return false;
  if (!state.picked_start || request.start_text != *state.picked_start) return false;
  return !request.destination_text.empty();
}

ShowResult NoRoute() {
  return {std::string(), std::string(), std::string(), std::string(kNoRouteMessage), {}};
}

ShowResult ShowBestPath(QueryState& state, const ShowRequest& request, WeightKind kind,
                        RouteSearch& search) {
  ShowResult result;
  // The box this requirement does not write is emptied before the enumeration runs.
  if (kind == WeightKind::Length) {
    result.time = "";
  } else {
    result.distance = "";
    result.route = "";
  }
  const BestRoute found = search.FindBest(state, request.destination_text, kind);
  if (found.outcome == BestRoute::Outcome::NoRoute) return NoRoute();
  if (found.outcome == BestRoute::Outcome::Found) {
    result.route = kRoutePrefix + found.text;
    (kind == WeightKind::Length ? result.distance : result.time) =
        FloatToStr(found.cost, request.decimal_point);
    return result;
  }
  // Weights the search cannot promise an exact answer for: list every path, within the
  // enumeration's limits.
  StartPathEntries(state);
  try {
    if (kind == WeightKind::Length)
      EnumeratePathsByDistance(state, state.start_road, request.destination_text, 0);
    else
      EnumeratePathsByTime(state, state.start_road, request.destination_text, 0);
  } catch (const PathLimitError& e) {
    ClearPathEntries(state);
    result.error = e.what();
    return result;
  }
  const auto best = PickBestEntry(state);
  if (!best) {
    ClearPathEntries(state);
    return NoRoute();
  }
  result.route = kRoutePrefix + state.path_texts[*best];
  const std::string total = FloatToStr(state.path_costs[*best], request.decimal_point);
  (kind == WeightKind::Length ? result.distance : result.time) = total;
  ClearPathEntries(state);
  return result;
}

ShowResult ShowTracedRoute(QueryState& state, const ShowRequest& request) {
  if (state.traced_destination != request.destination_text)
    PickDestination(state, request.destination_text);
  if (!state.route_reached) return NoRoute();
  std::string route = kRoutePrefix;
  for (const Save_roadname* e = state.roadname_list; e != nullptr; e = e->next) {
    if (e != state.roadname_list) route += kPathSeparator;
    route += e->roadname;
  }
  return {route, IntToStr(state.route_distance), std::string(), {}, {}};
}

}  // namespace

ShowResult Show(QueryState& state, const ShowRequest& request, RouteSearch& search) {
  if (!ChoicesMade(state, request)) return {{}, {}, {}, std::string(kNotChosenMessage), {}};
  switch (request.requirement) {
    case Requirement::BestLength:
      return ShowBestPath(state, request, WeightKind::Length, search);
    case Requirement::TracedRoute:
      return ShowTracedRoute(state, request);
    case Requirement::BestTime:
      return ShowBestPath(state, request, WeightKind::Time, search);
    case Requirement::None:
      break;
  }
  return {};
}

ShowResult Show(QueryState& state, const ShowRequest& request) {
  RouteSearch search;
  return Show(state, request, search);
}
