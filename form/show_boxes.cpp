/*
 * Turns the texts of the window's boxes into a query, has AnswerShow answer it, and turns the
 * answer back into box contents. The Show variants differ only in how they settle the destination
 * and the search tables, and all pass through ShowTo, which ends in ShowBoxes. In a result, an
 * unset field leaves its box alone, while an empty string clears it.
 */
#include "form/show_boxes.h"

#include <utility>

#include "codec/number_text.h"

ShowResult ShowBoxes(const ShowRequest& request, ShowAnswer answer) {
  using Outcome = ShowAnswer::Outcome;
  ShowResult result;
  switch (answer.outcome) {
    case Outcome::None:
      return result;
    case Outcome::NotChosen:
      result.message = Message{MessageId::NotChosen, {}, {}};
      return result;
    case Outcome::NoRoute:
      // No route clears all three boxes, unlike a missing choice above, which leaves them as they
      // were.
      result.route = result.distance = result.time = std::string();
      result.message = Message{MessageId::NoRoute, {}, {}};
      return result;
    case Outcome::TooMany:
    case Outcome::Found:
      break;
  }
  // The box this requirement does not write is emptied, whatever the search found.
  const bool time = request.requirement == Requirement::BestTime;
  // BestTime also empties the route box here: a found route fills it again below, but TooMany
  // returns before that.
  if (time) {
    result.distance = result.route = std::string();
  } else {
    result.time = std::string();
  }
  if (answer.outcome == Outcome::TooMany) {
    result.error = std::move(answer.error);
    return result;
  }
  result.route = kRoutePrefix + answer.route;
  // TracedRoute shows the answer's integer length, so the locale's decimal point plays no part;
  // the other requirements show the summed total.
  if (request.requirement == Requirement::TracedRoute)
    result.distance = IntToStr(answer.length);
  else
    (time ? result.time : result.distance) = FloatToStr(answer.total, request.decimal_point);
  result.total = answer.total;
  result.path = std::move(answer.path);
  return result;
}

ShowResult ShowTo(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                  const Destination& destination, RouteSearch& search) {
  ShowQuery query;
  // With the placeholder showing, start_name stays unset, so the placeholder is never looked up as
  // a road's name.
  if (request.start_text != kStartPlaceholder) query.start_name = request.start_text;
  query.requirement = request.requirement;
  return ShowBoxes(request, AnswerShow(network, state, query, destination, search));
}

ShowResult Show(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                RouteSearch& search) {
  return ShowTo(network, state, request, Destination(request.destination_text), search);
}

ShowResult ShowToRecord(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                        std::size_t record, RouteSearch& search) {
  // The range check comes before Destination::Record, so that it is only given a record the
  // network has.
  if (record >= network.network_nodes.size()) return Show(network, state, request, search);
  return ShowTo(network, state, request, Destination::Record(network, record), search);
}

ShowResult Show(const RoadNetwork& network, QueryState& state, const ShowRequest& request) {
  RouteSearch search;
  return Show(network, state, request, search);
}
