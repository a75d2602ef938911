#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "form/form_model.h"
#include "network/road_database.h"

// The Qt SQL connection the program reads the road table through.
inline const QString kRoadConnection = QStringLiteral("roadroute");

// One query: what a person picks and presses in the window.
struct Query {
  QString start;
  // Picked in the destination list, or typed in when it is not listed; none: no Show.
  std::optional<QString> destination;
  int requirement = 1;  // the radio button checked before Show, 1 to 3
};

// What the window shows after a query, and what its boxes said, in order.
struct Answer {
  QStringList destinations;
  QString route, distance, time;
  QStringList messages;
  QStringList errors;
  std::optional<RoadUnits> units;  // the database's, when it names them
  // What picks on the map, the steps and the route's geometry add (headless_map.h): keys of
  // the JSON answer, and lines of the plain answer after the time.
  QJsonObject map_json;
  QStringList map_lines;
  // The route's GeoJSON for the answer's key "geometry", as compact JSON text: written into
  // the answer's line as it is, rather than held as a tree of values.
  QByteArray geometry;
};

// Works `form` through `query` as a person works the window: picks the start road, picks or
// types the destination, checks the requirement and presses Show. Fills `answer` with the
// form's contents and every box raised since the form was loaded. Returns false, and runs
// no handler, when the start road is not in the start list.
bool AskForm(FormModel& form, const Query& query, Answer& answer);

// AskForm for a start road known to be in the start list.
void AskListed(FormModel& form, const Query& query, Answer& answer);

// The answer as the JSON object --json prints; `distance_unit` and `time_unit` only for a
// database that names its units. Without the answer's `geometry`, which AnswerLine adds.
QJsonObject AnswerJson(const Answer& answer);

// The answer as one compact line of JSON, with its geometry.
QByteArray AnswerLine(const Answer& answer);

// Puts the boxes the form has raised into `answer`'s messages and errors, in order.
void CopyBoxes(const FormModel& form, Answer& answer);

// The text that says the start list does not hold `start`.
QString NotListedError(const QString& start);

// The one error of a database whose road table gave no record at all (a missing table or
// column, an empty table, a first record that cannot be read): the program's sentence naming
// the file and the table, then what loading said (the error boxes among `load_alerts`). Such
// a database is refused as a whole, like a file that cannot be opened; a table that loads
// part way keeps its records.
Message UnloadableTable(const QString& database, const std::vector<Alert>& load_alerts,
                        const QString& table = {});

// A message as the runs without a window print it.
QString PrintedText(const Message& message);

// The text a headless run prints for a line of output: control characters (terminal escapes,
// line breaks, the bell) written as \n, \r, \t or \u001b, and a backslash doubled, so that a
// name can neither break the line format nor drive the terminal.
QString EscapeControls(const QString& text);

// Answers one query without a window and prints the answer to `out`. Returns 0 when the
// query ran, 1 when the database could not be opened or its table gave no record, or when
// `out` could not be written (said on `err`), 2 when the start road is not in the start
// list. Failures that stop the query go to `err` (or, with --json, into the printed object).
int RunQuery(const Options& options, std::FILE* out, std::FILE* err);

// Reads the table once and answers the queries read from `in`, one JSON object a line,
// with one compact JSON answer a line on `out`, in order. Every query starts from the form
// as loaded, so an answer never depends on the lines before it. A line that cannot be
// asked gets an answer whose `error` says why, and the run goes on. Returns 0 when every
// line was asked, 2 when a line could not be, 1 (saying why on `err`, reading nothing) when
// the database could not be opened or its table gave no record, and 1 (saying why on `err`,
// stopping there) when `in` cannot be read or `out` cannot be written.
// `table` names the road table when it is not "1".
// A line longer than `limits.max_line` gets an error answer unread; picks keep to
// `limits.max_snap` unless a line says otherwise; reading keeps to `limits.read_timeout`.
int RunBatch(const QString& database, std::FILE* in, std::FILE* out, std::FILE* err,
             const QString& table = {}, const RunLimits& limits = {});
