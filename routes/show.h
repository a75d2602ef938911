#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "network/message.h"
#include "network/query_state.h"
#include "network/route_path.h"
#include "routes/destination.h"
#include "routes/requirement.h"
#include "routes/route_query.h"

// What Show is asked, as the routes read it: the start the start list shows (none while it
// shows no road: its placeholder), the destination, and the requirement checked.
struct ShowQuery {
  std::optional<std::string> start_name;
  Requirement requirement = Requirement::None;
};

// What Show found: a route as records and names, with its total; or why there is none. The
// window's texts for it (the boxes, the prefix, the numbers as a person reads them) are the
// form's (form/show_boxes.h).
struct ShowAnswer {
  enum class Outcome {
    None,       // no requirement checked: nothing to show
    NotChosen,  // no start picked, the start list shows another one, or no destination
    NoRoute,    // no route reaches the destination
    Found,      // `route`, `path` and `total` hold the route
    TooMany,    // the enumeration stopped at its limits: `error` says which
  };
  Outcome outcome = Outcome::None;
  // The route's names joined by the separator, as a path entry spells them.
  std::string route;
  RoutePath path;
  // Its total: the length or the time as the search summed it; for the traced route, its
  // length (`length`) as a double.
  double total = 0.0;
  int64_t length = 0;
  std::optional<Message> error;
};

// The text of `path` through `network` as a path entry spells it: its records' names joined by the separator,
// with a separator only after some name bytes.
std::string RouteText(const RoadNetwork& network, const RoutePath& path);

// The Show command on the query state over `network`. The choices pass only when a start road was picked
// and the start list still shows its name, and a destination is there (a text, or a record
// picked on the map, which is chosen even where its name is empty). Requirements 1 and 3
// search (or enumerate) the paths from the start node for the best entry; requirement 2 gives
// the route traced for the destination, tracing it first if the last trace was for another.
// The best routes are searched with `search`.
ShowAnswer AnswerShow(const RoadNetwork& network, QueryState& state, const ShowQuery& query,
                      const Destination& destination, RouteSearch& search);
