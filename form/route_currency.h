#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "form/show_boxes.h"

class FormModel;

// What a route on screen answers: the start it leaves from, the destination it was asked
// for and the requirement. A route drawn for one request no longer answers the window once
// any of them has changed, until Show is pressed again.
struct RouteRequest {
  // The record the start was picked as (on the map, or the node the start list's pick of
  // its name found); none before a start pick.
  std::optional<std::size_t> start;
  // The destination's text as Show would read it, and the record picked on the map while
  // that text names it.
  std::string destination;
  std::optional<std::size_t> destination_record;
  Requirement requirement = Requirement::None;

  bool operator==(const RouteRequest&) const = default;
};

// The request Show would answer now, with the destination box showing `destination_text`
// and `requirement` checked (a view may change both before any handler runs).
RouteRequest CurrentRequest(const FormModel& form, const std::string& destination_text,
                            Requirement requirement);

// The names of the first and the last road of the route the form holds (route_path());
// empty names without a route.
struct RouteEnds {
  std::string first;
  std::string last;
};
RouteEnds ShownRouteEnds(const FormModel& form);
