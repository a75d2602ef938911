#pragma once

#include <optional>
#include <string>

#include "network/message.h"
#include "network/query_state.h"
#include "network/route_path.h"
#include "routes/show.h"

// Show as the window shows it: what the boxes hold when Show is pressed, and what Show
// leaves in them. The routes find the route (routes/show.h); this puts it in the boxes.

inline constexpr const char kStartPlaceholder[] = "請選擇起始道路";
inline constexpr const char kDestinationPlaceholder[] = "請選擇目的道路";
inline constexpr const char kRoutePrefix[] = "從";

// What the window holds when Show is pressed.
struct ShowRequest {
  std::string start_text;        // text of the start list
  std::string destination_text;  // text of the destination list
  Requirement requirement = Requirement::None;
  std::string decimal_point = ".";  // the user's locale's
};

// What Show leaves in the window. A box without a value is left as it is.
struct ShowResult {
  std::optional<std::string> route;     // the route text box
  std::optional<std::string> distance;  // the distance box
  std::optional<std::string> time;      // the time box
  std::optional<Message> message;       // an information box, shown after the boxes are set
  std::optional<Message> error;         // an error box, shown after the boxes are set
  // The records of the route the route box shows, where it shows one.
  std::optional<RoutePath> path;
  // The total the distance or time box shows, as the search summed it; none where Show
  // shows no total.
  std::optional<double> total;
};

// The boxes for what Show found for `request`: the route with its prefix, the total as a
// person reads it (the distance box for requirements 1 and 2, the time box for 3), the box
// a requirement does not write emptied.
ShowResult ShowBoxes(const ShowRequest& request, ShowAnswer answer);

// The Show command (AnswerShow) on `state` over `network` for the window's boxes: a start
// list that shows its placeholder has no start chosen.
ShowResult Show(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                RouteSearch& search);
// Show with routes that end where `destination` ends them, which the destination list's text
// stands for: a record picked on the map.
ShowResult ShowTo(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                  const Destination& destination, RouteSearch& search);
// Show for the destination record `record`, whose name is `request.destination_text`: the
// same boxes Show gives, with routes that end on that record. A record out of range is Show
// for the name.
ShowResult ShowToRecord(const RoadNetwork& network, QueryState& state, const ShowRequest& request,
                        std::size_t record, RouteSearch& search);
// Show for a single query: searches with tables of its own, that no other query shares.
ShowResult Show(const RoadNetwork& network, QueryState& state, const ShowRequest& request);
