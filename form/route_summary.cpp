/*
 * Adds up the length driven under each labelled name and ranks the names by that sum, while the
 * totals are taken from the steps as they stand.
 */
#include "form/route_summary.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "map/labels.h"

RouteSummary SummarizeRoute(const RouteSteps& steps, std::size_t most) {
  RouteSummary summary;
  summary.total_length = steps.total_length;
  summary.total_time = steps.total_time;
  // Each name's driven length, in the order the route first reaches the name.
  std::vector<std::pair<std::string_view, double>> driven;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const RouteStep& step : steps.steps) {
    if (!NameIsLabelled(step.name)) continue;
    // The map holds each name's index in driven, so a road left and rejoined stays one entry: A 3,
    // B 5, A 4 gives A 7, B 5.
    const auto [it, added] = at.try_emplace(step.name, driven.size());
    if (added) driven.emplace_back(step.name, 0.0);
    driven[it->second].second += step.length;
  }
  // Entries start in the order the route reaches them, and only a stable sort keeps that order for
  // equal lengths.
  std::stable_sort(driven.begin(), driven.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < driven.size() && i < most; ++i)
    summary.longest_roads.emplace_back(driven[i].first);
  return summary;
}
