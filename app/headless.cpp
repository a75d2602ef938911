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
#include "form/prepared_source.h"
#include "network/escaped_text.h"
#include "network/pg_location.h"
#include "network/road_source.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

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

// `value` as JSON text.
QString Json(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The form as loading leaves it on the table of `source`: from its prepared network where
// `prepared` holds one; a note about the prepared network on `err`.
void LoadForm(FormModel& form, PreparedSource& prepared, RoadSource& source,
              std::chrono::milliseconds time_limit, std::FILE* err) {
  form.decimal_point = QLocale().decimalPoint().toStdString();
  prepared.LoadForm(form, source, time_limit);
  if (const auto note = prepared.TakeNote())
    Print(err, Line("note", EscapeControls(FromUtf8(*note))));
}

// Answers one line of a batch run, or says why the line cannot be asked.
class BatchAnswerer {
 public:
  BatchAnswerer(FormModel& form, MapContext& map_context, double max_snap)
      : form_(form), map_context_(map_context), max_snap_(max_snap) {}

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
    map.max_snap = max_snap_;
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
    if (const auto error = AskOnMap(form_, query, map, map_context_, answer)) {
      answer.errors.append(error->text);
      return false;
    }
    return true;
  }

 private:
  FormModel& form_;
  MapContext& map_context_;
  double max_snap_;
};

// Reads lines in large blocks, each byte looked at once. The answers so far are flushed
// before every read that may wait, so a program that writes one line and waits for its
// answer gets it. A line longer than the limit is passed over unkept, so that its length
// costs neither memory nor time.
class LineReader {
 public:
  LineReader(std::FILE* in, Output& out, qsizetype max_line)
      : fd_(fileno(in)), out_(out), max_line_(max_line) {}

  enum class Got {
    Line,     // `line` holds the next line
    TooLong,  // the next line was longer than the limit, and is passed over
    End,      // the end of the input, or it cannot be read (`error()` then says why), or the
              // answers can no longer be written
  };

  Got Next(QByteArray& line) {
    for (;;) {
      const qsizetype end = buffer_.indexOf('\n', scanned_);
      if (end >= 0) {
        // The line's bytes, without its newline, count.
        const bool too_long = skipping_ || end - start_ > max_line_;
        line = too_long ? QByteArray() : buffer_.mid(start_, end - start_);
        start_ = scanned_ = end + 1;
        skipping_ = false;
        if (too_long) return Got::TooLong;
        if (line.endsWith('\r')) line.chop(1);
        return Got::Line;
      }
      scanned_ = buffer_.size();
      if (!skipping_ && buffer_.size() - start_ > max_line_) {
        // No newline within reach: the rest of this line is read and dropped.
        skipping_ = true;
        buffer_.clear();
        start_ = scanned_ = 0;
      }
      if (eof_) {
        if (skipping_) {
          skipping_ = false;
          return Got::TooLong;
        }
        if (start_ >= buffer_.size()) return Got::End;
        line = buffer_.mid(start_);
        start_ = scanned_ = buffer_.size();
        if (line.size() > max_line_) {
          line.clear();
          return Got::TooLong;
        }
        return Got::Line;
      }
      if (skipping_) {
        buffer_.clear();
        start_ = scanned_ = 0;
      } else {
        buffer_.remove(0, start_);
        scanned_ -= start_;
        start_ = 0;
      }
      if (!out_.Flush()) return Got::End;
      char block[1 << 16];
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Standard input that is a directory, or was closed: the queries cannot be read, and
        // answering only those before the failure would pass for a complete run.
        error_ = errno;
        return Got::End;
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
  qsizetype max_line_;
  QByteArray buffer_;
  qsizetype start_ = 0;    // where the next line begins
  qsizetype scanned_ = 0;  // where the search for its end goes on
  bool skipping_ = false;  // passing over a line that is too long
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace

Message UnloadableTable(const QString& database, const std::vector<Alert>& load_alerts,
                        const QString& table_name) {
  const std::string table =
      table_name.isEmpty() ? std::string(kRoadTableName) : table_name.toStdString();
  Message out{MessageId::CannotLoadTable, {WithoutPassword(database.toStdString()), table}, {}};
  // The sentence names the table already.
  for (const Alert& alert : load_alerts)
    if (alert.kind == Alert::Kind::Error) out.details.push_back(WithoutTable(alert.message, table));
  return out;
}

QString PrintedText(const Message& message) { return FromUtf8(ChineseText(message)); }

QString EscapeControls(const QString& text) {
  return QString::fromStdString(EscapeControlsUtf8(text.toStdString()));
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

QByteArray AnswerLine(const Answer& answer) {
  QJsonObject object = AnswerJson(answer);
  if (answer.geometry.isEmpty()) {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
  }
  // A stand-in value that no other key's value can spell out: in a string a quote is
  // always escaped, so the stand-in is found only where it stands.
  object.insert(QStringLiteral("geometry"), QStringLiteral("\u0001"));
  const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
  static constexpr char kStandIn[] = "\"geometry\":\"\\u0001\"";
  const qsizetype at = text.indexOf(kStandIn);
  const qsizetype key = qsizetype{sizeof "\"geometry\":"} - 1;
  QByteArray line;
  line.reserve(text.size() + answer.geometry.size() + 1);
  line.append(text.constData(), at + key);
  line.append(answer.geometry);
  line.append(text.constData() + at + qsizetype{sizeof kStandIn} - 1,
              text.size() - at - qsizetype{sizeof kStandIn} + 1);
  line.append('\n');
  return line;
}

int RunQuery(const Options& options, std::FILE* out_stream, std::FILE* err,
             const MapImageDrawer& draw_image) {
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

  const MapQuery map = MapQueryOf(options);
  Message open_error;
  const auto source = RoadSource::Open(options.database, options.table, open_error, map.any());
  if (!source) return fail(PrintedText(open_error), 1);
  FormModel form;
  PreparedSource prepared(options.no_cache ? QString() : DefaultPreparedFolder());
  LoadForm(form, prepared, *source, options.limits.read_timeout, err);
  if (form.start_items.empty())
    return fail(PrintedText(UnloadableTable(options.database, form.alerts,
                                            QString::fromStdString(source->table()))),
                1);
  answer.units = form.units;

  const Query query{options.start.value_or(QString()), options.destination, options.requirement};
  const bool asks = options.start || options.from;
  MapContext context(*source, options.limits.read_timeout);
  context.prepared = &prepared;
  if (asks) {
    const auto error = AskOnMap(form, query, map, context, answer);
    if (const auto note = context.TakeNote()) Print(err, Line("note", EscapeControls(*note)));
    if (const auto note = prepared.TakeNote())
      Print(err, Line("note", EscapeControls(FromUtf8(*note))));
    if (error) return fail(error->text, error->status);
  }
  if (options.map_image) {
    if (!draw_image) return fail(QStringLiteral("this program cannot draw --map-image"), 1);
    const auto error = context.Ensure(form);
    if (const auto note = context.TakeNote()) Print(err, Line("note", EscapeControls(*note)));
    if (error) return fail(*error, 1);
    if (const auto why = draw_image(options, *context.geometry(), form)) return fail(*why, 1);
    if (!asks) return finish(0);
  }
  if (options.json)
    print_json();
  else
    PrintLines(out, answer, options.destination.has_value() || options.to.has_value());
  return finish(0);
}

int RunBatch(const QString& database, std::FILE* in, std::FILE* out_stream, std::FILE* err,
             const QString& table, const RunLimits& limits, const QString& prepared_folder) {
  const auto fail = [&](const QString& error) {
    Print(err, Line("error", EscapeControls(error)));
    return 1;
  };
  Message open_error;
  const auto source = RoadSource::Open(database, table, open_error);
  if (!source) return fail(PrintedText(open_error));
  FormModel form;
  PreparedSource prepared(prepared_folder);
  LoadForm(form, prepared, *source, limits.read_timeout, err);
  const std::optional<RoadUnits> units = form.units;
  // A table that gave no record would only answer every line with the same load error.
  if (form.start_items.empty())
    return fail(PrintedText(
        UnloadableTable(database, form.alerts, QString::fromStdString(source->table()))));

  Output out(out_stream);
  MapContext map_context(*source, limits.read_timeout);
  map_context.units = units;
  map_context.prepared = &prepared;
  BatchAnswerer answerer(form, map_context, limits.max_snap);
  LineReader reader(in, out, limits.max_line);
  QByteArray line;
  Answer answer;
  bool all_asked = true;
  for (std::size_t number = 1;; ++number) {
    const LineReader::Got got = reader.Next(line);
    if (got == LineReader::Got::End) break;
    if (got == LineReader::Got::TooLong) {
      answer = {};
      answer.errors = {QStringLiteral("line %1: longer than %2 bytes (--max-line), not read")
                           .arg(number)
                           .arg(limits.max_line)};
      all_asked = false;
    } else {
      all_asked = answerer.Ask(line, number, answer) && all_asked;
    }
    if (const auto note = map_context.TakeNote()) Print(err, Line("note", EscapeControls(*note)));
    answer.units = units;
    out.Write(AnswerLine(answer));
  }
  if (!out.Flush()) return out.Report(err);
  if (reader.error() != 0)
    return fail(QStringLiteral("無法讀取標準輸入的查詢：%1")
                    .arg(QString::fromLocal8Bit(std::strerror(reader.error()))));
  return all_asked ? 0 : 2;
}
