/*
 * Sums a route into steps by road name and turns lengths and times into short text for people.
 * MakeRouteSteps works in the table's own units and rounds nothing; the Readable functions take
 * one value with its unit's name and round only what is shown. A unit they cannot convert is
 * printed after the number as it stands.
 */
#include "map/route_steps.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "codec/number_text.h"
#include "codec/numbers.h"

// Consecutive records of one name share a step, and a name that comes back later opens a new one.
// For records named A, A, B joined by links of length 2 and 3, step A has count 2 and length 2,
// step B count 1 and length 3, and the total is 5.
RouteSteps MakeRouteSteps(const RoadNetwork& network, const RoutePath& route) {
  RouteSteps out;
  for (std::size_t i = 0; i < route.records.size(); ++i) {
    const std::size_t r = route.records[i];
    // Ends the list at the first record outside the network, which also means that records[i - 1]
    // below has already passed this test.
    if (r >= network.network_nodes.size()) break;
    const DList& node = *network.network_nodes[r];
    double length = 0.0, time = 0.0;
    // Link i - 1 leads into record i, so its cost goes to the step being entered; the first record
    // adds nothing.
    if (i > 0 && i - 1 < route.links.size()) {
      const DList& from = *network.network_nodes[route.records[i - 1]];
      length = static_cast<double>(LinkLength(from, route.links[i - 1]));
      time = LinkTime(from, route.links[i - 1]);
    }
    const std::string_view name = network.Name(node);
    if (out.steps.empty() || out.steps.back().name != name)
      out.steps.push_back({std::string(name), i, 0, 0.0, 0.0});
    RouteStep& step = out.steps.back();
    ++step.count;
    step.length += length;
    step.time += time;
    out.total_length += length;
    out.total_time += time;
  }
  return out;
}

namespace {

std::string WithUnit(const std::string& number, const std::string& unit) {
  return unit.empty() ? number : number + " " + unit;
}

// How many seconds one `unit` of time is; 0 for a unit not known.
double SecondsPer(const std::string& unit) {
  static const std::pair<const char*, double> kUnits[] = {
      {"s", 1},    {"sec", 1},     {"second", 1},   {"seconds", 1}, {"秒", 1},      {"秒鐘", 1},
      {"min", 60}, {"minute", 60}, {"minutes", 60}, {"分", 60},     {"分鐘", 60},   {"分钟", 60},
      {"h", 3600}, {"hour", 3600}, {"hours", 3600}, {"小時", 3600}, {"小时", 3600},
  };
  // The match is exact, case included.
  for (const auto& [name, seconds] : kUnits)
    if (unit == name) return seconds;
  return 0;
}

}  // namespace

std::string ReadableNumber(double value, const std::string& decimal_point) {
  if (!std::isfinite(value)) return FloatToStr(value, decimal_point);
  const double magnitude = std::abs(value);
  double rounded;
  if (magnitude >= 100) {
    rounded = std::round(value);
  } else if (magnitude >= 1) {
    rounded = std::round(value * 10) / 10;
  } else if (magnitude == 0) {
    rounded = 0;
  } else {
    // The step is a tenth of the leading digit's place, which keeps two significant digits: 0.0456
    // has step 0.001 and becomes 0.046.
    const double step = std::pow(10.0, std::floor(std::log10(magnitude)) - 1);
    rounded = std::round(value / step) * step;
    // Printed with as many decimals as the step has, so that 0.07 is not 0.07000000000000001.
    const int decimals = static_cast<int>(std::lround(-std::log10(step)));
    std::string out = NumberFixed(rounded, decimals);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    // Comes after the trimming, which looks for a plain '.'.
    if (const auto dot = out.find('.'); dot != std::string::npos)
      out.replace(dot, 1, decimal_point);
    return out;
  }
  return FloatToStr(rounded == 0 ? 0.0 : rounded, decimal_point);
}

std::string ReadableLength(double value, const std::string& unit,
                           const std::string& decimal_point) {
  // Zero marks a unit that is not converted.
  const double per = unit == "m" ? 1.0 : unit == "km" ? 1000.0 : 0.0;
  if (per == 0 || !std::isfinite(value))
    return WithUnit(ReadableNumber(value, decimal_point), unit);
  const double metres = value * per;
  // Adding 0.0 turns a negative zero into plain zero. 0.85 km reads as 850 m, and 12.345 km, past
  // the limit, as 12.3 km.
  if (std::abs(metres) < 10000) return WithUnit(FloatToStr(std::round(metres) + 0.0), "m");
  return WithUnit(FloatToStr(std::round(metres / 100) / 10, decimal_point), "km");
}

std::string ReadableTime(double value, const std::string& unit, const std::string& decimal_point) {
  const double per = SecondsPer(unit);
  const double seconds = value * per;
  // Under an hour the value keeps its own unit; 90 min is 5400 s and reads 1:30:00.
  if (per == 0 || !std::isfinite(seconds) || std::abs(seconds) < 3600)
    return WithUnit(ReadableNumber(value, decimal_point), unit);
  // Rounded to whole seconds before splitting, so no field can show 60; the sign is written
  // separately.
  const auto whole = static_cast<long long>(std::llround(std::abs(seconds)));
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", seconds < 0 ? "-" : "", whole / 3600,
                whole / 60 % 60, whole % 60);
  return text;
}
