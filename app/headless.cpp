#include "app/headless.h"

#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/headless_map.h"
#include "app/qt_text.h"
#include "form/ordered_workers.h"
#include "form/prepared_cache.h"
#include "network/escaped_text.h"
#include "network/large_memory.h"
#include "network/pg_location.h"

namespace {

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// The answer on standard output, or on a file that a script redirected it to. Keeps the first
// failure, so that a full disk or a closed stream is an error rather than a lost answer.
class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}

  void Write(const std::string& bytes) {
    if (failed()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) Fail();
  }

  // Hands what was written to the system. False once anything failed.
  bool Flush() {
    if (!failed() && std::fflush(stream_) != 0) Fail();
    return !failed();
  }

  bool failed() const { return error_ != 0; }

  // Says on `err` that the answer could not be written; the exit status of such a run.
  int Report(std::FILE* err) const {
    Print(err, std::string("error: 無法寫入標準輸出：") + std::strerror(error_) + "\n");
    return 1;
  }

 private:
  void Fail() { error_ = errno != 0 ? errno : EIO; }

  std::FILE* stream_;
  int error_ = 0;
};

// "label: value", without a space after the colon when there is no value.
std::string Line(const char* label, const std::string& value) {
  return value.empty() ? std::string(label) + ":\n" : std::string(label) + ": " + value + "\n";
}

// A total with the database's unit after it, when the database names one.
std::string WithUnit(const std::string& total, const std::string& unit) {
  return total.empty() || unit.empty() ? total : total + ' ' + unit;
}

void PrintLines(Output& out, const Answer& answer, bool with_route) {
  std::string destinations;
  for (std::size_t i = 0; i < answer.destinations.size(); ++i)
    destinations += (i ? ", " : "") + EscapeControls(answer.destinations[i]);
  std::string text = Line("destinations", destinations);
  if (with_route) {
    const std::string length_unit = answer.units ? answer.units->length_unit : std::string();
    const std::string time_unit = answer.units ? answer.units->time_unit : std::string();
    text += Line("route", EscapeControls(answer.route));
    text += Line("distance", EscapeControls(WithUnit(answer.distance, length_unit)));
    text += Line("time", EscapeControls(WithUnit(answer.time, time_unit)));
  }
  for (const std::string& line : answer.map_lines) text += EscapeControls(line) + '\n';
  for (const std::string& m : answer.messages) text += Line("message", EscapeControls(m));
  for (const std::string& e : answer.errors) text += Line("error", EscapeControls(e));
  out.Write(text);
}

void PrintNote(std::FILE* err, const std::optional<std::string>& note) {
  if (note) Print(err, Line("note", EscapeControls(*note)));
}

// The form as loading leaves it on the table `request` names, from its prepared network
// when one matches; a note about the prepared network on `err`. Null when the database
// cannot be opened (`error` says why).
std::unique_ptr<HeadlessSource> LoadForm(FormModel& form, const SourceOpener& open,
                                         const SourceRequest& request, Message& error,
                                         std::FILE* err) {
  // Answers are read by scripts: their numbers are spelt alike whatever the user's locale.
  form.decimal_point = ".";
  auto source = open(request, form, error);
  if (source) PrintNote(err, source->TakeNote());
  return source;
}

// Answers one line of a batch run, or says why the line cannot be asked.
class BatchAnswerer {
 public:
  BatchAnswerer(FormModel& form, MapContext& map_context, double max_snap)
      : form_(form), map_context_(map_context), max_snap_(max_snap) {}

  // Returns false when the line could not be asked; the answer then says why.
  bool Ask(const std::string& line, std::size_t number, Answer& answer) {
    answer = {};
    const auto bad = [&](const std::string& why) {
      answer.errors = {"line " + std::to_string(number) + ": " + why};
      return false;
    };
    nlohmann::json object;
    // nlohmann/json keeps the last of two equal keys without a word: each object's keys are
    // looked at as they are read, and the first one given twice is said.
    std::vector<std::set<std::string>> keys;
    std::optional<std::string> twice;
    const auto see = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      using Event = nlohmann::json::parse_event_t;
      if (event == Event::object_start) {
        keys.emplace_back();
      } else if (event == Event::object_end) {
        keys.pop_back();
      } else if (event == Event::key && !keys.empty() && !twice &&
                 !keys.back().insert(parsed.get<std::string>()).second) {
        twice = parsed.get<std::string>();
      }
      return true;
    };
    try {
      object = nlohmann::json::parse(line, see);
    } catch (const nlohmann::json::parse_error& e) {
      return bad(ParseErrorText(e));
    } catch (const nlohmann::json::exception& e) {
      return bad(std::string("not JSON (") + e.what() + ")");
    }
    if (!object.is_object()) return bad("not a JSON object");
    if (twice) return bad("key \"" + *twice + "\" given twice");
    Query query;
    MapQuery map;
    map.max_snap = max_snap_;
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::string& key = it.key();
      const nlohmann::json& value = it.value();
      if (key == "start") {
        if (!value.is_string()) return bad("\"start\" must be a string");
        query.start = value.get<std::string>();
      } else if (key == "destination") {
        if (!value.is_string()) return bad("\"destination\" must be a string");
        query.destination = value.get<std::string>();
      } else if (key == "requirement") {
        const auto requirement =
            value.is_number() ? RequirementNumbered(value.get<double>()) : std::nullopt;
        if (!requirement)
          return bad("\"requirement\" must be 1, 2 or 3, not " + JsonText(value));
        query.requirement = *requirement;
      } else if (const auto map_key = ParseMapKey(key, value, map)) {
        if (!map_key->empty()) return bad(*map_key);
      } else {
        return bad("unknown key \"" + key + "\"");
      }
    }
    if (const auto why =
            CheckMapQuery(map, object.contains("start"), query.destination.has_value()))
      return bad(*why);
    if (!object.contains("start") && !map.from) return bad("\"start\" is missing");

    form_.RestoreLoaded();
    if (const auto error = AskOnMap(form_, query, map, map_context_, answer)) {
      answer.errors.push_back(error->text);
      return false;
    }
    return true;
  }

 private:
  // Why a line is not JSON, in the words scripts have seen.
  static std::string ParseErrorText(const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...":
    // the reason, after the position.
    const std::size_t colon = what.find(": ");
    const std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return "not JSON (" + reason + " at offset " + std::to_string(e.byte) + ")";
  }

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
  // `before_read` runs before every read of the input, with whether that read may wait (no
  // input is ready); false from it ends the reading, as when the answers can no longer be
  // written.
  LineReader(std::FILE* in, std::function<bool(bool may_wait)> before_read, int64_t max_line)
      : fd_(fileno(in)), before_read_(std::move(before_read)),
        max_line_(static_cast<std::size_t>(max_line)) {}

  enum class Got {
    Line,     // `line` holds the next line
    TooLong,  // the next line was longer than the limit, and is passed over
    End,      // the end of the input, or it cannot be read (`error()` then says why), or the
              // answers can no longer be written
  };

  Got Next(std::string& line) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', scanned_);
      if (end != std::string::npos) {
        // The line's bytes, without its newline, count.
        const bool too_long = skipping_ || end - start_ > max_line_;
        line = too_long ? std::string() : buffer_.substr(start_, end - start_);
        start_ = scanned_ = end + 1;
        skipping_ = false;
        if (too_long) return Got::TooLong;
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
        line = buffer_.substr(start_);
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
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
      }
      if (!before_read_(!InputReady())) return Got::End;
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
        buffer_.append(block, static_cast<std::size_t>(n));
    }
  }

  int error() const { return error_; }

 private:
  // Whether a read would return at once: input waiting, its end, or an error.
  bool InputReady() const {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
      const int n = ::poll(&p, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      return n != 0;
    }
  }

  int fd_;
  std::function<bool(bool)> before_read_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // where the search for its end goes on
  bool skipping_ = false;    // passing over a line that is too long
  bool eof_ = false;
  int error_ = 0;
};

// One line of a batch and, once it is answered, its answer.
struct BatchLine {
  std::size_t number = 0;
  std::string line;
  bool too_long = false;  // longer than --max-line: answered unread
  std::string answer;     // the answer's line of JSON
  bool asked = false;     // whether the line could be asked
};

// Answers `line` with `answerer`.
void AnswerBatchLine(BatchAnswerer& answerer, const RunLimits& limits,
                     const std::optional<RoadUnits>& units, BatchLine& line) {
  Answer answer;
  if (line.too_long) {
    answer.errors = {"line " + std::to_string(line.number) + ": longer than " +
                     std::to_string(limits.max_line) + " bytes (--max-line), not read"};
    line.asked = false;
  } else {
    line.asked = answerer.Ask(line.line, line.number, answer);
  }
  answer.units = units;
  line.answer = AnswerLine(answer);
  line.line = std::string();
}


// A batch worker's own: a copy of the form as loaded and what answers lines with it.
struct BatchContext {
  BatchContext(const FormModel& loaded, MapContext& map_context, double max_snap)
      : form(loaded), answerer(form, map_context, max_snap) {}
  FormModel form;
  BatchAnswerer answerer;
};

using BatchWorkers = OrderedWorkers<BatchLine, BatchContext>;

// What is built on a thread of its own beside the batch's workers, and asked to stop once
// it is no longer needed: Finish() (or going) stops it, joins it, and Finish() throws again
// what escaped it, but for Cancelled.
class BesideWorkers {
 public:
  BesideWorkers() = default;
  BesideWorkers(const BesideWorkers&) = delete;
  BesideWorkers& operator=(const BesideWorkers&) = delete;
  ~BesideWorkers() { Stop(); }
  // Runs `build(stop)` on the thread; it should stop soon after `*stop` is set.
  void Start(std::function<void(const std::atomic<bool>* stop)> build) {
    thread_ = std::thread([this, build = std::move(build)] {
      try {
        build(&stop_);
      } catch (const Cancelled&) {
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  }
  void Finish() {
    Stop();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Stop() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::exception_ptr failure_;
};

// How many lines each worker may have handed to it or done and not yet written, and how
// many bytes of lines not yet answered all of them hold.
constexpr std::size_t kLinesPerWorker = 256;
constexpr std::size_t kBatchBytesHeld = std::size_t{64} << 20;

}  // namespace

std::size_t AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

Message UnloadableTable(const std::string& database, const std::vector<Alert>& load_alerts,
                        const std::string& table_name) {
  const std::string table = table_name.empty() ? std::string(kRoadTableName) : table_name;
  Message out{MessageId::CannotLoadTable, {WithoutPassword(database), table}, {}};
  // The sentence names the table already.
  for (const Alert& alert : load_alerts)
    if (alert.kind == Alert::Kind::Error) out.details.push_back(WithoutTable(alert.message, table));
  return out;
}

std::string PrintedText(const Message& message) { return ChineseText(message); }

std::string EscapeControls(const std::string& text) {
  return EscapeControlsUtf8(ValidUtf8(text));
}

int RunQuery(const Options& options, std::FILE* out_stream, std::FILE* err,
             const SourceOpener& open, const MapImageDrawer& draw_image) {
  Output out(out_stream);
  Answer answer;
  const auto finish = [&](int status) { return out.Flush() ? status : out.Report(err); };
  const auto print_json = [&] { out.Write(AnswerText(answer)); };
  const auto fail = [&](const std::string& error, int status) {
    answer.errors.push_back(error);
    if (options.json) {
      print_json();
      return finish(status);
    }
    std::string text;
    for (const std::string& e : answer.errors) text += Line("error", EscapeControls(e));
    Print(err, text);
    return status;
  };

  const MapQuery map = MapQueryOf(options);
  Message open_error;
  FormModel form;
  const SourceRequest request{options.database, options.table, map.any(),
                              options.no_cache ? std::string() : DefaultPreparedFolder(),
                              options.limits.read_timeout};
  const auto source = LoadForm(form, open, request, open_error, err);
  if (!source) return fail(PrintedText(open_error), 1);
  if (form.start_items.empty())
    return fail(PrintedText(UnloadableTable(options.database, form.alerts, source->table())), 1);
  answer.units = form.units;

  const Query query{options.start.value_or(std::string()), options.destination,
                    options.requirement};
  const bool asks = options.start || options.from;
  MapContext context(*source, options.limits.read_timeout);
  if (asks) {
    const auto error = AskOnMap(form, query, map, context, answer);
    PrintNote(err, context.TakeNote());
    PrintNote(err, source->TakeNote());
    if (error) return fail(error->text, error->status);
  }
  if (options.map_image) {
    if (!draw_image) return fail("this program cannot draw --map-image", 1);
    const auto error = context.Ensure(form);
    PrintNote(err, context.TakeNote());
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

int RunBatch(const std::string& database, std::FILE* in, std::FILE* out_stream, std::FILE* err,
             const SourceOpener& open, const std::string& table, const RunLimits& limits,
             const std::string& prepared_folder) {
  const auto fail = [&](const std::string& error) {
    Print(err, Line("error", EscapeControls(error)));
    return 1;
  };
  Message open_error;
  FormModel form;
  const SourceRequest request{database, table, true, prepared_folder, limits.read_timeout};
  const auto source = LoadForm(form, open, request, open_error, err);
  if (!source) return fail(PrintedText(open_error));
  const std::optional<RoadUnits> units = form.units;
  // A table that gave no record would only answer every line with the same load error.
  if (form.start_items.empty())
    return fail(PrintedText(UnloadableTable(database, form.alerts, source->table())));

  Output out(out_stream);
  MapContext map_context(*source, limits.read_timeout);
  map_context.units = units;
  const std::size_t jobs = limits.jobs > 0 ? static_cast<std::size_t>(limits.jobs)
                                           : AvailableProcessors();
  bool all_asked = true;
  // Writes one answer, after the note the map's lines left, if any.
  const auto write = [&](const BatchLine& done) {
    PrintNote(err, map_context.TakeNote());
    all_asked = done.asked && all_asked;
    out.Write(done.answer);
  };
  // Declared before the workers, so that it is joined after them; it reads `form`.
  BesideWorkers landmarks;
  std::unique_ptr<BatchWorkers> workers;
  BatchAnswerer answerer(form, map_context, limits.max_snap);
  // Each line as it is read: answered at once by one worker, or handed to the workers.
  LineReader reader(
      in,
      [&](bool may_wait) {
        // The answers done so far go out; all of them before a read that waits.
        if (workers) workers->WriteDone(may_wait, write);
        return out.Flush();
      },
      limits.max_line);
  for (std::size_t number = 1;; ++number) {
    BatchLine line;
    line.number = number;
    const LineReader::Got got = reader.Next(line.line);
    if (got == LineReader::Got::End) break;
    line.too_long = got == LineReader::Got::TooLong;
    if (jobs <= 1) {
      AnswerBatchLine(answerer, limits, units, line);
      write(line);
      continue;
    }
    if (!workers) {
      // The links every search reads are packed once, before the workers share them. The
      // landmarks (a few tens of milliseconds on a city, longer than many lines take) are
      // built once, beside the workers: until they are ready each search goes on without
      // them, with the same answer, rather than every worker waiting for them.
      form.PackSearch();
      landmarks.Start([&form](const std::atomic<bool>* stop) { form.PrebuildSearch(stop); });
      workers = std::make_unique<BatchWorkers>(
          jobs,
          [&](std::size_t) {
            return std::make_unique<BatchContext>(form, map_context, limits.max_snap);
          },
          [&](BatchContext& context, BatchLine& job) {
            KeepTablesInSmallPages(true);
            AnswerBatchLine(context.answerer, limits, units, job);
          },
          [](const BatchLine& job) { return job.line.size(); }, kLinesPerWorker * jobs,
          kBatchBytesHeld);
    }
    workers->Submit(std::move(line), write);
    if (out.failed()) break;
  }
  if (workers) workers->WriteDone(/*all=*/true, write);
  // Every line is answered: landmarks not built yet are no longer of use.
  landmarks.Finish();
  if (!out.Flush()) return out.Report(err);
  if (reader.error() != 0)
    return fail(std::string("無法讀取標準輸入的查詢：") + std::strerror(reader.error()));
  return all_asked ? 0 : 2;
}
