#include "app/answer.h"

#include <algorithm>

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

bool AskPicks(FormModel& form, const QueryEnd& start, const std::optional<QueryEnd>& destination,
              int requirement, bool keep_route_records, Answer& answer) {
  if (!start.record && !form.StartListed(start.name)) {
    CopyBoxes(form, answer);
    return false;
  }
  form.keep_route_records = keep_route_records;
  if (start.record)
    form.PickStartRecord(*start.record);
  else
    form.PickStart(start.name);
  answer.destinations.clear();
  for (const std::string& name : form.destination_items) answer.destinations.append(FromUtf8(name));
  if (destination) {
    if (destination->record)
      form.PickDestinationRecord(*destination->record);
    else
      form.EnterDestination(destination->name);
    constexpr Requirement kRequirements[] = {Requirement::BestLength, Requirement::TracedRoute,
                                             Requirement::BestTime};
    form.ShowFor(kRequirements[std::clamp(requirement, 1, 3) - 1]);
    answer.route = FromUtf8(form.route_text);
    answer.distance = FromUtf8(form.distance_text);
    answer.time = FromUtf8(form.time_text);
  }
  CopyBoxes(form, answer);
  return true;
}

bool AskForm(FormModel& form, const Query& query, Answer& answer) {
  std::optional<QueryEnd> destination;
  if (query.destination) destination = QueryEnd{query.destination->toStdString(), std::nullopt};
  return AskPicks(form, QueryEnd{query.start.toStdString(), std::nullopt}, destination,
                  query.requirement, false, answer);
}

void CopyBoxes(const FormModel& form, Answer& answer) {
  answer.messages.clear();
  answer.errors.clear();
  for (const Alert& alert : form.alerts)
    (alert.kind == Alert::Kind::Message ? answer.messages : answer.errors)
        .append(FromUtf8(ChineseText(alert.message)));
}

QString NotListedError(const QString& start) {
  return FromUtf8(ChineseText(NotListedMessage(start.toStdString())));
}
