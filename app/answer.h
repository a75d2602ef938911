#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "form/form_model.h"
#include "network/road_table.h"

// One query as the form is asked it, with or without a window, and what the form answered.
// Texts are UTF-8.

// One query: what a person picks and presses in the window.
struct Query {
  std::string start;
  // Picked in the destination list, or typed in when it is not listed; none: no Show.
  std::optional<std::string> destination;
  Requirement requirement = Requirement::BestLength;  // the radio button checked before Show
};

// What the window shows after a query, and what its boxes said, in order.
struct Answer {
  std::vector<std::string> destinations;
  std::string route, distance, time;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::optional<RoadUnits> units;  // the database's, when it names them
  // What picks on the map, the steps and the route's geometry add (headless_map.h): keys of
  // the JSON answer, and lines of the plain answer after the time.
  nlohmann::json map_json = nlohmann::json::object();
  std::vector<std::string> map_lines;
  // The route's GeoJSON for the answer's key "geometry", as compact JSON text: written into
  // the answer's line as it is, rather than held as a tree of values.
  std::string geometry;
};

// A start or a destination as a query gives it: a name in its list, or a record (a position
// in table order) picked on the map.
struct QueryEnd {
  std::string name;
  std::optional<std::size_t> record;
};

// The one way a query is asked of the form: picks the start (a name in the start list, or a
// record), then, when there is a destination, picks it (a record, or a name picked in the
// destination list or typed in), checks requirement `requirement` and presses Show.
// Fills `answer` with the form's contents and every box raised since the form was loaded.
// Returns false, and runs no handler, when a start name is not in the start list.
// `keep_route_records` keeps the shown route as records (for its steps and its line).
bool AskPicks(FormModel& form, const QueryEnd& start, const std::optional<QueryEnd>& destination,
              Requirement requirement, bool keep_route_records, Answer& answer);

// AskPicks for the names of `query`.
bool AskForm(FormModel& form, const Query& query, Answer& answer);

// Puts the boxes the form has raised into `answer`'s messages and errors, in order.
void CopyBoxes(const FormModel& form, Answer& answer);

// The text that says the start list does not hold `start`.
std::string NotListedError(const std::string& start);

// The answer as the JSON object --json prints; `distance_unit` and `time_unit` only for a
// database that names its units. Without the answer's `geometry`, which AnswerLine adds.
nlohmann::json AnswerJson(const Answer& answer);

// The answer as one compact line of JSON, with its geometry.
std::string AnswerLine(const Answer& answer);

// The answer as --json prints it: indented, ending in a newline.
std::string AnswerText(const Answer& answer);
