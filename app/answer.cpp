/*
 * Runs one query through a FormModel, copies what the form then holds into an Answer, and writes
 * that Answer out as JSON. AskForm turns plain names into ends without a record and hands them to
 * AskPicks, which does the picking. AnswerJson builds the object that AnswerLine and AnswerText
 * both print; AnswerLine alone adds the geometry, spliced in as text.
 */
#include "app/answer.h"

#include <algorithm>

#include "app/qt_text.h"

bool AskPicks(FormModel& form, const QueryEnd& start, const std::optional<QueryEnd>& destination,
              Requirement requirement, bool keep_route_records, Answer& answer) {
  // A record skips this check, as its name is not used. On failure the answer gets just the boxes
  // raised so far, and its other fields stay as the caller passed them.
  if (!start.record && !form.StartListed(start.name)) {
    CopyBoxes(form, answer);
    return false;
  }
  form.keep_route_records = keep_route_records;
  if (start.record)
    form.PickStartRecord(*start.record);
  else
    form.PickStart(start.name);
  // Copied once the start is picked and before any destination is, so a query without a
  // destination still reports this list.
  answer.destinations = form.destination_items;
  if (destination) {
    if (destination->record)
      form.PickDestinationRecord(*destination->record);
    else
      form.EnterDestination(destination->name);
    form.ShowFor(requirement);
    answer.route = form.route_text;
    answer.distance = form.distance_text;
    answer.time = form.time_text;
  }
  CopyBoxes(form, answer);
  return true;
}

bool AskForm(FormModel& form, const Query& query, Answer& answer) {
  std::optional<QueryEnd> destination;
  if (query.destination) destination = QueryEnd{*query.destination, std::nullopt};
  return AskPicks(form, QueryEnd{query.start, std::nullopt}, destination, query.requirement,
                  false, answer);
}

void CopyBoxes(const FormModel& form, Answer& answer) {
  // The form's alerts are copied whole on each call, so the old texts must go first or they would
  // appear twice.
  answer.messages.clear();
  answer.errors.clear();
  for (const Alert& alert : form.alerts)
    (alert.kind == Alert::Kind::Message ? answer.messages : answer.errors)
        .push_back(ChineseText(alert.message));
}

std::string NotListedError(const std::string& start) {
  return ChineseText(NotListedMessage(start));
}

namespace {

// No texts give JSON null rather than an empty string; two texts "a" and "b" give "a\nb".
nlohmann::json JoinedOrNull(const std::vector<std::string>& texts) {
  if (texts.empty()) return nullptr;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? "\n" : "") + texts[i];
  return joined;
}

}  // namespace

nlohmann::json AnswerJson(const Answer& answer) {
  nlohmann::json object = {
      {"destinations", answer.destinations}, {"route", answer.route},
      {"distance", answer.distance},         {"time", answer.time},
      {"message", JoinedOrNull(answer.messages)}, {"error", JoinedOrNull(answer.errors)},
  };
  if (answer.units) {
    object["distance_unit"] = answer.units->length_unit;
    object["time_unit"] = answer.units->time_unit;
  }
  // Copied last, so a key here replaces a fixed key of the same name.
  for (auto it = answer.map_json.begin(); it != answer.map_json.end(); ++it)
    object[it.key()] = it.value();
  return object;
}

std::string AnswerLine(const Answer& answer) {
  nlohmann::json object = AnswerJson(answer);
  if (answer.geometry.empty()) return JsonText(object) + '\n';
  // A stand-in value that no other key's value can spell out: in a string a quote is
  // always escaped, so the stand-in is found only where it stands.
  object["geometry"] = "\u0001";
  const std::string text = JsonText(object);
  static constexpr std::string_view kStandIn = "\"geometry\":\"\\u0001\"";
  // The search relies on JsonText writing compact text, with no space after the colon and the
  // control character as a six-character escape.
  const std::size_t at = text.find(kStandIn);
  const std::size_t key = sizeof "\"geometry\":" - 1;
  std::string line;
  line.reserve(text.size() + answer.geometry.size() + 1);
  line.append(text, 0, at + key);
  line.append(answer.geometry);
  line.append(text, at + kStandIn.size());
  line += '\n';
  return line;
}

std::string AnswerText(const Answer& answer) { return JsonText(AnswerJson(answer), true); }
