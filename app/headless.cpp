#include "app/headless.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "network/road_database.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QStringList ToQStringList(const std::vector<std::string>& names) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) list.append(FromUtf8(name));
  return list;
}

void CopyBoxes(const FormModel& form, Answer& answer) {
  answer.messages.clear();
  answer.errors.clear();
  for (const Alert& alert : form.alerts)
    (alert.kind == Alert::Kind::Message ? answer.messages : answer.errors)
        .append(FromUtf8(alert.text));
}

QJsonValue JoinedOrNull(const QStringList& texts) {
  return texts.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(texts.join('\n'));
}

void Print(std::FILE* stream, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void Print(std::FILE* stream, const QString& text) { Print(stream, text.toUtf8()); }

void PrintLines(std::FILE* out, const Answer& answer, bool with_route) {
  QString text = QStringLiteral("destinations: %1\n").arg(answer.destinations.join(", "));
  if (with_route) {
    text += QStringLiteral("route: %1\n").arg(answer.route);
    text += QStringLiteral("distance: %1\n").arg(answer.distance);
    text += QStringLiteral("time: %1\n").arg(answer.time);
  }
  for (const QString& m : answer.messages) text += QStringLiteral("message: %1\n").arg(m);
  for (const QString& e : answer.errors) text += QStringLiteral("error: %1\n").arg(e);
  Print(out, text);
}

// `value` as JSON text.
QString Json(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The form as loading leaves it on the database of `connection`, which is then closed.
void LoadForm(FormModel& form, const QString& connection) {
  form.decimal_point = QLocale().decimalPoint().toStdString();
  {
    const ReadResult read = ReadRoadTable(connection);
    form.Load(read, ReadUnits(connection));
  }
  CloseRoadDatabase(connection);
}

// Answers one line of a batch run, or says why the line cannot be asked.
class BatchAnswerer {
 public:
  explicit BatchAnswerer(FormModel& form) : form_(form) {}

  // Returns false when the line could not be asked; the answer then says why.
  bool Ask(const QByteArray& line, std::size_t number, Answer& answer) {
    answer = {};
    const auto bad = [&](const QString& why) {
      answer.errors = {QStringLiteral("line %1: %2").arg(number).arg(why)};
      return false;
    };
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parse);
    if (parse.error != QJsonParseError::NoError)
      return bad(
          QStringLiteral("not JSON (%1 at offset %2)").arg(parse.errorString()).arg(parse.offset));
    if (!doc.isObject()) return bad(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();
    Query query;
    for (auto it = object.begin(); it != object.end(); ++it) {
      const QString key = it.key();
      const QJsonValue value = it.value();
      if (key == QLatin1String("start")) {
        if (!value.isString()) return bad(QStringLiteral("\"start\" must be a string"));
        query.start = value.toString();
      } else if (key == QLatin1String("destination")) {
        if (!value.isString()) return bad(QStringLiteral("\"destination\" must be a string"));
        query.destination = value.toString();
      } else if (key == QLatin1String("requirement")) {
        const double r = value.toDouble(0);
        if (!value.isDouble() || (r != 1 && r != 2 && r != 3))
          return bad(QStringLiteral("\"requirement\" must be 1, 2 or 3, not %1").arg(Json(value)));
        query.requirement = static_cast<int>(r);
      } else {
        return bad(QStringLiteral("unknown key \"%1\"").arg(key));
      }
    }
    if (!object.contains(QLatin1String("start")))
      return bad(QStringLiteral("\"start\" is missing"));

    form_.RestoreLoaded();
    if (!form_.StartListed(query.start.toStdString())) {
      CopyBoxes(form_, answer);
      answer.errors.append(NotListedError(query.start));
      return false;
    }
    AskListed(form_, query, answer);
    return true;
  }

 private:
  FormModel& form_;
};

// Reads lines in large blocks. The answers so far are flushed before every read that may
// wait, so a program that writes one line and waits for its answer gets it.
class LineReader {
 public:
  LineReader(std::FILE* in, std::FILE* out) : fd_(fileno(in)), out_(out) {}

  bool Next(QByteArray& line) {
    for (;;) {
      const qsizetype end = buffer_.indexOf('\n', start_);
      if (end >= 0) {
        line = buffer_.mid(start_, end - start_);
        start_ = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        return true;
      }
      if (eof_) {
        if (start_ >= buffer_.size()) return false;
        line = buffer_.mid(start_);
        start_ = buffer_.size();
        return true;
      }
      buffer_.remove(0, start_);
      start_ = 0;
      std::fflush(out_);
      char block[1 << 16];
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        eof_ = true;
      else
        buffer_.append(block, n);
    }
  }

 private:
  int fd_;
  std::FILE* out_;
  QByteArray buffer_;
  qsizetype start_ = 0;
  bool eof_ = false;
};

}  // namespace

QString NotListedError(const QString& start) {
  return FromUtf8(NotListedText(start.toStdString()));
}

bool AskForm(FormModel& form, const Query& query, Answer& answer) {
  if (!form.StartListed(query.start.toStdString())) {
    CopyBoxes(form, answer);
    return false;
  }
  AskListed(form, query, answer);
  return true;
}

void AskListed(FormModel& form, const Query& query, Answer& answer) {
  form.PickStart(query.start.toStdString());
  answer.destinations = ToQStringList(form.destination_items);
  if (query.destination) {
    form.EnterDestination(query.destination->toStdString());
    constexpr Requirement kRequirements[] = {Requirement::BestLength, Requirement::TracedRoute,
                                             Requirement::BestTime};
    form.ShowFor(kRequirements[std::clamp(query.requirement, 1, 3) - 1]);
    answer.route = FromUtf8(form.route_text);
    answer.distance = FromUtf8(form.distance_text);
    answer.time = FromUtf8(form.time_text);
  }
  CopyBoxes(form, answer);
}

QJsonObject AnswerJson(const Answer& answer) {
  QJsonObject object{
      {QStringLiteral("destinations"), QJsonArray::fromStringList(answer.destinations)},
      {QStringLiteral("route"), answer.route},
      {QStringLiteral("distance"), answer.distance},
      {QStringLiteral("time"), answer.time},
      {QStringLiteral("message"), JoinedOrNull(answer.messages)},
      {QStringLiteral("error"), JoinedOrNull(answer.errors)},
  };
  if (answer.units) {
    object.insert(QStringLiteral("distance_unit"), FromUtf8(answer.units->length_unit));
    object.insert(QStringLiteral("time_unit"), FromUtf8(answer.units->time_unit));
  }
  return object;
}

int RunQuery(const Options& options, std::FILE* out, std::FILE* err) {
  Answer answer;
  const auto print_json = [&] {
    Print(out, QJsonDocument(AnswerJson(answer)).toJson(QJsonDocument::Indented));
  };
  const auto fail = [&](const QString& error, int status) {
    answer.errors.append(error);
    if (options.json)
      print_json();
    else
      Print(err, QStringLiteral("error: %1\n").arg(answer.errors.join("\nerror: ")));
    return status;
  };

  if (const auto error = OpenRoadDatabase(options.database, kRoadConnection, options.table))
    return fail(*error, 1);
  FormModel form;
  LoadForm(form, kRoadConnection);
  answer.units = form.units;

  const Query query{*options.start, options.destination, options.requirement};
  if (!AskForm(form, query, answer)) return fail(NotListedError(query.start), 2);
  if (options.json)
    print_json();
  else
    PrintLines(out, answer, options.destination.has_value());
  return 0;
}

int RunBatch(const QString& database, std::FILE* in, std::FILE* out, std::FILE* err,
             const QString& table) {
  if (const auto error = OpenRoadDatabase(database, kRoadConnection, table)) {
    Print(err, QStringLiteral("error: %1\n").arg(*error));
    return 1;
  }
  FormModel form;
  LoadForm(form, kRoadConnection);
  const std::optional<RoadUnits> units = form.units;

  BatchAnswerer answerer(form);
  LineReader reader(in, out);
  QByteArray line;
  Answer answer;
  bool all_asked = true;
  for (std::size_t number = 1; reader.Next(line); ++number) {
    all_asked = answerer.Ask(line, number, answer) && all_asked;
    answer.units = units;
    QByteArray json = QJsonDocument(AnswerJson(answer)).toJson(QJsonDocument::Compact);
    json.append('\n');
    Print(out, json);
  }
  std::fflush(out);
  return all_asked ? 0 : 2;
}
