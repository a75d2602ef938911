#pragma once

#include <optional>
#include <string>

#include "network/message.h"
#include "network/query_state.h"
#include "network/route_path.h"
#include "routes/requirement.h"
#include "routes/route_query.h"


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

inline constexpr const char kStartPlaceholder[] = "請選擇起始道路";
inline constexpr const char kDestinationPlaceholder[] = "請選擇目的道路";
inline constexpr const char kRoutePrefix[] = "從";

// The text of `path` as a path entry spells it: its records' names joined by the separator,
// with a separator only after some name bytes.
std::string RouteText(const QueryState& state, const RoutePath& path);

// The Show command. The choices pass only when a start road was picked, the start list still
// shows its name, and a destination text is there. Requirements 1 and 3 enumerate the paths
// from the start node and show the best entry; requirement 2 shows the route traced for the
// destination shown, tracing it first if the last trace was for another text. A query
// without an answer shows no route and says so. The best routes are searched with
// `search`, which belongs to the state's network.
ShowResult Show(QueryState& state, const ShowRequest& request, RouteSearch& search);
// Show with routes that end where `destination` ends them, which the destination list's text
// stands for: a record picked on the map (a record is chosen even where its name is empty).
ShowResult ShowTo(QueryState& state, const ShowRequest& request, const Destination& destination,
                  RouteSearch& search);
// Show for a single query: searches with tables of its own, that no other query shares.
ShowResult Show(QueryState& state, const ShowRequest& request);
