/*
 * Takes snapshots of the form: the request its boxes stand for now, comparable with the one a
 * drawn route answered, and the names at that route's two ends.
 */
#include "form/route_currency.h"

#include "form/form_model.h"

RouteRequest CurrentRequest(const FormModel& form, const std::string& destination_text,
                            Requirement requirement) {
  RouteRequest request;
  const QueryState& state = form.state();
  if (form.start_record())
    request.start = form.start_record();
  else if (state.picked_start && state.start_origin)
    request.start = state.start_origin->position;
  request.destination = destination_text;
  const auto record = form.destination_record();
  // The picked record counts only while it is in range and its name equals the text; otherwise the
  // request names its destination by text alone.
  if (record && *record < form.network().network_nodes.size() &&
      form.network().RecordName(*record) == destination_text)
    request.destination_record = record;
  request.requirement = requirement;
  return request;
}

RouteEnds ShownRouteEnds(const FormModel& form) {
  const auto& records = form.route_path().records;
  RouteEnds ends;
  // A path whose end records lie outside the form's network gives empty names instead of an
  // out-of-range lookup.
  if (records.empty() || records.front() >= form.network().network_nodes.size() ||
      records.back() >= form.network().network_nodes.size())
    return ends;
  ends.first = form.network().RecordName(records.front());
  ends.last = form.network().RecordName(records.back());
  return ends;
}
