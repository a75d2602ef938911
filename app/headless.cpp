#include "app/headless.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless_map.h"
#include "network/escaped_text.h"
#include "network/pg_location.h"
#include "network/road_database.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QStringList ToQStringList(const std::vector<std::string>& names) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) list.append(FromUtf8(name));
  return list;
}

QJsonValue JoinedOrNull(const QStringList& texts) {
  return texts.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(texts.join('\n'));
}

void Print(std::FILE* stream, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void Print(std::FILE* stream, const QString& text) { Print(stream, text.toUtf8()); }

// The answer on standard output, or on a file that a script redirected it to. Keeps the first
// failure, so that a full disk or a closed stream is an error rather than a lost answer.
class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}

  void Write(const QByteArray& bytes) {
    if (failed()) return;
    const auto size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stream_) != size) Fail();
  }
  void Write(const QString& text) { Write(text.toUtf8()); }

  // Hands what was written to the system. False once anything failed.
  bool Flush() {
    if (!failed() && std::fflush(stream_) != 0) Fail();
    return !failed();
  }

  bool failed() const { return error_ != 0; }

  // Says on `err` that the answer could not be written; the exit status of such a run.
  int Report(std::FILE* err) const {
    Print(err, QStringLiteral("error: 無法寫入標準輸出：%1\n")
                   .arg(QString::fromLocal8Bit(std::strerror(error_))));
    return 1;
  }

 private:
  void Fail() { error_ = errno != 0 ? errno : EIO; }

  std::FILE* stream_;
  int error_ = 0;
};

// "label: value", without a space after the colon when there is no value.
QString Line(const char* label, const QString& value) {
  return value.isEmpty() ? QStringLiteral("%1:\n").arg(QLatin1String(label))
                         : QStringLiteral("%1: %2\n").arg(QLatin1String(label), value);
}

// A total with the database's unit after it, when the database names one.
QString WithUnit(const QString& total, const QString& unit) {
  return total.isEmpty() || unit.isEmpty() ? total : total + ' ' + unit;
}

void PrintLines(Output& out, const Answer& answer, bool with_route) {
  QStringList destinations;
  for (const QString& name : answer.destinations) destinations.append(EscapeControls(name));
  QString text = Line("destinations", destinations.join(", "));
  if (with_route) {
    const QString length_unit =
        answer.units ? QString::fromStdString(answer.units->length_unit) : QString();
    const QString time_unit =
        answer.units ? QString::fromStdString(answer.units->time_unit) : QString();
    text += Line("route", EscapeControls(answer.route));
    text += Line("distance", EscapeControls(WithUnit(answer.distance, length_unit)));
    text += Line("time", EscapeControls(WithUnit(answer.time, time_unit)));
  }
  for (const QString& line : answer.map_lines) text += EscapeControls(line) + QLatin1Char('\n');
  for (const QString& m : answer.messages) text += Line("message", EscapeControls(m));
  for (const QString& e : answer.errors) text += Line("error", EscapeControls(e));
  out.Write(text);
}

QStringList ErrorTexts(const FormModel& form) {
  QStringList texts;
  for (const Alert& alert : form.alerts)
    if (alert.kind == Alert::Kind::Error) texts.append(FromUtf8(alert.text));
  return texts;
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
  BatchAnswerer(FormModel& form, MapContext& map_context)
      : form_(form), map_context_(map_context) {}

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
    MapQuery map;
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
      } else if (const auto map_key = ParseMapKey(key, value, map)) {
        if (!map_key->isEmpty()) return bad(*map_key);
      } else {
        return bad(QStringLiteral("unknown key \"%1\"").arg(key));
      }
    }
    if (const auto why = CheckMapQuery(map, object.contains(QLatin1String("start")),
                                       query.destination.has_value()))
      return bad(*why);
    if (!object.contains(QLatin1String("start")) && !map.from)
      return bad(QStringLiteral("\"start\" is missing"));

    form_.RestoreLoaded();
    if (map.any()) {
      if (const auto error = AskOnMap(form_, query, map, map_context_, answer)) {
        answer.errors.append(error->text);
        return false;
      }
      return true;
    }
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
  MapContext& map_context_;
};

// Reads lines in large blocks. The answers so far are flushed before every read that may
// wait, so a program that writes one line and waits for its answer gets it.
class LineReader {
 public:
  LineReader(std::FILE* in, Output& out) : fd_(fileno(in)), out_(out) {}

  // The next line; false at the end of the input, when it cannot be read (`error()` then
  // says why) or when the answers can no longer be written.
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
      if (!out_.Flush()) return false;
      char block[1 << 16];
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Standard input that is a directory, or was closed: the queries cannot be read, and
        // answering only those before the failure would pass for a complete run.
        error_ = errno;
        return false;
      }
      if (n == 0)
        eof_ = true;
      else
        buffer_.append(block, n);
    }
  }

  int error() const { return error_; }

 private:
  int fd_;
  Output& out_;
  QByteArray buffer_;
  qsizetype start_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace

void CopyBoxes(const FormModel& form, Answer& answer) {
  answer.messages.clear();
  answer.errors.clear();
  for (const Alert& alert : form.alerts)
    (alert.kind == Alert::Kind::Message ? answer.messages : answer.errors)
        .append(FromUtf8(alert.text));
}

QString NotListedError(const QString& start) {
  return FromUtf8(NotListedText(start.toStdString()));
}

QString UnloadableTableError(const QString& database, const QStringList& load_errors,
                             const QString& table_name) {
  const QString table = QStringLiteral("道路資料表「%1」")
                            .arg(table_name.isEmpty() ? QLatin1String(kRoadTableName) : table_name);
  QStringList details;
  for (QString error : load_errors) {
    // The sentence names the table already.
    if (error.startsWith(table)) error.remove(0, table.size());
    details.append(error);
  }
  QString text = QStringLiteral("無法從資料庫「%1」載入%2")
                     .arg(QString::fromStdString(WithoutPassword(database.toStdString())), table);
  if (!details.isEmpty()) text += QStringLiteral("：") + details.join(QStringLiteral("；"));
  return text;
}

QString EscapeControls(const QString& text) {
  return QString::fromStdString(EscapeControlsUtf8(text.toStdString()));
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
  form.keep_route_records = false;  // the answer has the boxes only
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
  for (auto it = answer.map_json.begin(); it != answer.map_json.end(); ++it)
    object.insert(it.key(), it.value());
  return object;
}

int RunQuery(const Options& options, std::FILE* out_stream, std::FILE* err) {
  Output out(out_stream);
  Answer answer;
  const auto finish = [&](int status) { return out.Flush() ? status : out.Report(err); };
  const auto print_json = [&] {
    out.Write(QJsonDocument(AnswerJson(answer)).toJson(QJsonDocument::Indented));
  };
  const auto fail = [&](const QString& error, int status) {
    answer.errors.append(error);
    if (options.json) {
      print_json();
      return finish(status);
    }
    QString text;
    for (const QString& e : answer.errors) text += Line("error", EscapeControls(e));
    Print(err, text);
    return status;
  };

  if (const auto error = OpenRoadDatabase(options.database, kRoadConnection, options.table))
    return fail(*error, 1);
  FormModel form;
  LoadForm(form, kRoadConnection);
  if (form.start_items.empty())
    return fail(UnloadableTableError(options.database, ErrorTexts(form), options.table), 1);
  answer.units = form.units;

  const Query query{options.start.value_or(QString()), options.destination, options.requirement};
  const MapQuery map = MapQueryOf(options);
  if (map.any()) {
    MapContext context(options.database, options.table);
    if (const auto error = AskOnMap(form, query, map, context, answer))
      return fail(error->text, error->status);
  } else if (!AskForm(form, query, answer)) {
    return fail(NotListedError(query.start), 2);
  }
  if (options.json)
    print_json();
  else
    PrintLines(out, answer, options.destination.has_value() || options.to.has_value());
  return finish(0);
}

int RunBatch(const QString& database, std::FILE* in, std::FILE* out_stream, std::FILE* err,
             const QString& table) {
  const auto fail = [&](const QString& error) {
    Print(err, Line("error", EscapeControls(error)));
    return 1;
  };
  if (const auto error = OpenRoadDatabase(database, kRoadConnection, table)) return fail(*error);
  FormModel form;
  LoadForm(form, kRoadConnection);
  const std::optional<RoadUnits> units = form.units;
  // A table that gave no record would only answer every line with the same load error.
  if (form.start_items.empty())
    return fail(UnloadableTableError(database, ErrorTexts(form), table));

  Output out(out_stream);
  MapContext map_context(database, table);
  map_context.units = units;
  BatchAnswerer answerer(form, map_context);
  LineReader reader(in, out);
  QByteArray line;
  Answer answer;
  bool all_asked = true;
  for (std::size_t number = 1; reader.Next(line); ++number) {
    all_asked = answerer.Ask(line, number, answer) && all_asked;
    answer.units = units;
    QByteArray json = QJsonDocument(AnswerJson(answer)).toJson(QJsonDocument::Compact);
    json.append('\n');
    out.Write(json);
  }
  if (!out.Flush()) return out.Report(err);
  if (reader.error() != 0)
    return fail(QStringLiteral("無法讀取標準輸入的查詢：%1")
                    .arg(QString::fromLocal8Bit(std::strerror(reader.error()))));
  return all_asked ? 0 : 2;
}
