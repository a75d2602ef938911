/*
 * Reads origins and destinations from a file or stream and writes the total between each pair as
 * JSON or CSV. The text is parsed to an Input before the database is opened, then RunMatrix
 * resolves the entries to positions in the loaded network. One call computes a table of cells, and
 * the form answers a single query for a cell that call left undecided. The cells are folded to one
 * total per pair before the output is written in one piece. One FormModel serves both the name
 * picks and the single queries, so it is restored before each use.
 */
#include "app/matrix.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/answer.h"
#include "app/headless.h"
#include "app/headless_map.h"
#include "app/qt_text.h"
#include "form/prepared_cache.h"
#include "routes/cost_matrix.h"
#include "codec/number_text.h"
#include "codec/numbers.h"

namespace {

// The most bytes of input a table is read from.
constexpr std::size_t kMaxInput = std::size_t{256} << 20;

// One origin or destination as the input gives it.
struct Entry {
  // Name is also the default, so a CSV row with neither a record nor a point becomes a Name entry
  // without setting the kind.
  enum class Kind { Name, Record, Point };
  Kind kind = Kind::Name;
  std::string name;
  int64_t record = 0;  // the table's number of the record
  MapPoint point{0, 0};
  std::string label;  // how an error names it: "origins[3]", "line 4"
  nlohmann::json given;  // as given, for the answer
};

// What either parser yields. An optional left unset means the input did not name that setting, and
// RunMatrix falls back to the command line's value.
struct Input {
  std::vector<Entry> origins, destinations;
  std::optional<Requirement> requirement;
  std::optional<double> max_snap;
  std::optional<bool> either_way;
};

using Parsed = std::variant<Input, std::string>;

// The finite check matters for CSV, since std::from_chars accepts the texts "nan" and "inf" as
// doubles.
bool IsLonLatPoint(double lon, double lat) { return std::isfinite(lon) && IsLonLat(lon, lat); }

// An entry of a JSON list, or why it is none.
std::optional<std::string> ReadJsonEntry(const nlohmann::json& value, Entry& e) {
  // Stored before the checks, so the answer can repeat the entry in the form it was given.
  e.given = value;
  if (value.is_string()) {
    e.kind = Entry::Kind::Name;
    e.name = value.get<std::string>();
    return std::nullopt;
  }
  // Exactly one key is allowed, so {"record": 5, "name": "x"} falls through to the general error
  // at the end.
  if (value.is_object() && value.size() == 1 && value.contains("record")) {
    const nlohmann::json& r = value["record"];
    // A number written 5.0 is a float to the JSON library and is refused here, as is the string
    // "5".
    if (r.is_number_integer()) {
      e.kind = Entry::Kind::Record;
      e.record = r.get<int64_t>();
      return std::nullopt;
    }
    return std::string("\"record\" must be a whole number, the record's number in the table");
  }
  if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
    const double lon = value[0].get<double>(), lat = value[1].get<double>();
    if (!IsLonLatPoint(lon, lat))
      return std::string("a point must be [longitude, latitude], from -180 to 180 and from -90 to 90");
    e.kind = Entry::Kind::Point;
    e.point = MapPoint{lon, lat};
    return std::nullopt;
  }
  return "must be a road name, {\"record\": number} or [longitude, latitude], not " +
         JsonText(value);
}

// Stops at the first error. The library's object iterates in key order, not file order, so with a
// bad entry in both lists the one in "destinations" is reported.
Parsed ParseJson(const std::string& text) {
  nlohmann::json object;
  try {
    // parse throws on a syntax error and also on a number too large for a double, such as 1e999;
    // both come back as the returned text.
    object = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::string("the table's input is not JSON (") + e.what() + ")";
  }
  if (!object.is_object()) return std::string("the table's input is not a JSON object");
  Input input;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& value = it.value();
    if (key == "origins" || key == "destinations") {
      if (!value.is_array()) return "\"" + key + "\" must be a list";
      std::vector<Entry>& list = key == "origins" ? input.origins : input.destinations;
      for (std::size_t i = 0; i < value.size(); ++i) {
        Entry e;
        e.label = key + "[" + std::to_string(i) + "]";
        if (auto why = ReadJsonEntry(value[i], e)) return e.label + ": " + *why;
        list.push_back(std::move(e));
      }
    } else if (key == "requirement") {
      // A value that is no number becomes nullopt and so gets the same error as an unknown number.
      // TracedRoute is refused although it is a Requirement, which leaves 1 and 3.
      const auto r = value.is_number() ? RequirementNumbered(value.get<double>()) : std::nullopt;
      if (!r || *r == Requirement::TracedRoute)
        return "\"requirement\" must be 1 or 3, not " + JsonText(value);
      input.requirement = *r;
    } else if (key == "max_snap") {
      // value.get would throw on a non-number, so such a value reads as 0 here and is refused by
      // the next test.
      const double metres = value.is_number() ? value.get<double>() : 0;
      if (!value.is_number() || !(metres > 0) || !std::isfinite(metres))
        return std::string("\"max_snap\" must be a number of metres above 0");
      input.max_snap = metres;
    } else if (key == "either_way") {
      if (!value.is_boolean()) return std::string("\"either_way\" must be true or false");
      input.either_way = value.get<bool>();
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  // Checked on the object, not on the lists, because an empty list is allowed: "origins": [] gives
  // a table without rows, while leaving the key out is an error.
  if (!object.contains("origins")) return std::string("\"origins\" is missing");
  if (!object.contains("destinations")) return std::string("\"destinations\" is missing");
  return input;
}

// The rows of CSV text (RFC 4180: fields in double quotes may hold commas, line breaks and
// doubled quotes), each a list of fields, with the line each begins on.
std::variant<std::vector<std::pair<std::size_t, std::vector<std::string>>>, std::string> CsvRows(
    const std::string& text) {
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
  std::vector<std::string> row;
  std::string field;
  std::size_t line = 1, row_line = 1;
  // quoted is true between the quotes, was_quoted stays true from the opening quote until the
  // field ends, and any says that the current row has at least one character.
  bool quoted = false, was_quoted = false, any = false;
  const auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
    was_quoted = false;
  };
  const auto end_row = [&] {
    // The last field has no comma after it, so the row's end must close it before the empty-line
    // test. A blank line gives one empty field and is dropped, while a line holding a single comma
    // gives two and is kept.
    end_field();
    // A row of one empty field is an empty line.
    if (!(row.size() == 1 && row[0].empty())) rows.push_back({row_line, std::move(row)});
    row.clear();
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    any = true;
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote is one literal quote, and the extra step skips its second
        // half: "a ""b""" reads as a "b".
        if (k + 1 < text.size() && text[k + 1] == '"') {
          field += '"';
          ++k;
        } else {
          quoted = false;
        }
      } else {
        // Line breaks inside quotes belong to the field but still count, or later errors would
        // name the wrong line.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      if (!field.empty() || was_quoted)
        return "line " + std::to_string(line) + ": a quote inside a field that is not quoted";
      quoted = was_quoted = true;
    } else if (c == ',') {
      end_field();
    } else if (c == '\n' || c == '\r') {
      // CR, LF and CR LF each end a row; the pair is taken together so that it does not count as
      // two lines.
      if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
      end_row();
      row_line = ++line;
      any = false;
    } else {
      if (was_quoted)
        return "line " + std::to_string(line) + ": text after a quoted field";
      field += c;
    }
  }
  if (quoted) return "line " + std::to_string(row_line) + ": a quoted field is not closed";
  // Text without a final line break still has its last row pending here. After a final line break
  // any is false, and no extra row is added.
  if (any) end_row();
  return rows;
}

// Strips spaces and tabs only. Blank text returns early, because npos is no valid start for
// substr.
std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The header fixes where each column stands and later rows are read through that map, so a column
// left out of the header reads as empty in each row.
Parsed ParseCsv(const std::string& text) {
  auto read = CsvRows(text);
  if (auto* why = std::get_if<std::string>(&read)) return *why;
  const auto& rows = std::get<0>(read);
  if (rows.empty()) return std::string("the table's input is empty");
  std::map<std::string, std::size_t> column;
  const std::vector<std::string>& header = rows.front().second;
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string name = Trim(header[c]);
    if (name != "role" && name != "name" && name != "record" && name != "lon" && name != "lat")
      return "line 1: unknown column \"" + name +
             "\"; the columns are role, name, record, lon and lat";
    // emplace leaves the map unchanged when the name is already there, and its false result
    // reveals the duplicate.
    if (!column.emplace(name, c).second) return "line 1: column \"" + name + "\" twice";
  }
  if (!column.count("role")) return std::string("line 1: no column \"role\"");
  if (column.count("lon") != column.count("lat"))
    return std::string("line 1: columns \"lon\" and \"lat\" go together");
  Input input;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& [line, fields] = rows[r];
    Entry e;
    e.label = "line " + std::to_string(line);
    // Requiring the header's width keeps the column index used by the lambda below within the row.
    if (fields.size() != header.size())
      return e.label + ": " + std::to_string(fields.size()) + " fields, not " +
             std::to_string(header.size());
    const auto at = [&](const char* name) {
      const auto it = column.find(name);
      return it == column.end() ? std::string() : fields[it->second];
    };
    const std::string role = Trim(at("role"));
    if (role != "origin" && role != "destination")
      return e.label + ": role must be origin or destination, not \"" + role + "\"";
    const std::string record = Trim(at("record")), lon = Trim(at("lon")), lat = Trim(at("lat"));
    // One coordinate is enough to make the row a point, so a row with lon but no lat fails the
    // number check below instead of being taken for a name.
    const bool by_record = !record.empty(), by_point = !lon.empty() || !lat.empty();
    if (by_record && by_point) return e.label + ": give a record or a point, not both";
    // The name is tested and later stored untrimmed, unlike the other fields, so spaces are part
    // of it and a name of one space counts as given.
    if ((by_record || by_point) && !at("name").empty())
      return e.label + ": give a name, a record or a point, one of them";
    if (by_record) {
      int64_t number = 0;
      // from_chars stops at the first character that does not fit, so the end must be compared
      // too: "12a" parses as 12 with one character left over and is refused. A number beyond
      // int64_t sets ec.
      const auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(), number);
      if (ec != std::errc() || end != record.data() + record.size())
        return e.label + ": record must be a whole number, not \"" + record + "\"";
      e.kind = Entry::Kind::Record;
      e.record = number;
      e.given = {{"record", number}};
    } else if (by_point) {
      double x = 0, y = 0;
      // Reads a decimal point whatever the locale. The whole text must be used up, and an empty
      // one is refused, which catches a missing lon or lat.
      const auto number = [](const std::string& t, double& v) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size();
      };
      if (!number(lon, x) || !number(lat, y) || !IsLonLatPoint(x, y))
        return e.label +
               ": lon and lat must be a longitude from -180 to 180 and a latitude from -90 to 90";
      e.kind = Entry::Kind::Point;
      e.point = MapPoint{x, y};
      e.given = nlohmann::json::array({x, y});
    } else {
      // An empty name is not refused here; RunMatrix does that for a destination and looks an
      // origin up among the listed starts.
      e.name = at("name");
      e.given = e.name;
    }
    (role == "origin" ? input.origins : input.destinations).push_back(std::move(e));
  }
  return input;
}

// Reads the whole input into `text`: the file `path`, or `in` for "-". Why not, when it cannot.
std::optional<std::string> ReadInput(const std::string& path, std::FILE* in, std::string& text) {
  // The stream passed in belongs to the caller, so only a file opened here is closed at the end.
  std::FILE* stream = path == "-" ? in : std::fopen(path.c_str(), "rb");
  const std::string shown = path == "-" ? std::string("standard input") : "\"" + path + "\"";
  if (stream == nullptr) return "cannot read " + shown + ": " + std::strerror(errno);
  char block[1 << 16];
  int error = 0;
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, stream);
    text.append(block, n);
    // Checked after each block, so the text passes the limit by at most one block before reading
    // stops. Exactly kMaxInput bytes are accepted.
    if (text.size() > kMaxInput) {
      error = EFBIG;
      break;
    }
    // fread returns a short count both at the end and on failure, and ferror tells them apart.
    if (n < sizeof block) {
      if (std::ferror(stream)) error = errno != 0 ? errno : EIO;
      break;
    }
  }
  if (stream != in) std::fclose(stream);
  if (error == EFBIG)
    return "cannot read " + shown + ": larger than " + std::to_string(kMaxInput) + " bytes";
  if (error != 0) return "cannot read " + shown + ": " + std::strerror(error);
  return std::nullopt;
}

// An entry resolved on the loaded network.
struct End {
  // The records (positions) it stands for: one, or with either_way the piece of the other
  // direction second. None for a destination by name, which ends at every record of it.
  std::vector<std::size_t> records;
  std::optional<double> metres;  // a point's distance from its piece
};

// The text a total is written as: the window's, with a point.
std::string CellText(double total) { return FloatToStr(total, "."); }

// Replaces invalid UTF-8 first, then quotes only when a comma, quote or line break demands it,
// doubling the inner quotes: a,"b" becomes "a,""b""".
std::string CsvField(const std::string& text) {
  const std::string valid = ValidUtf8(text);
  if (valid.find_first_of(",\"\r\n") == std::string::npos) return valid;
  std::string out = "\"";
  for (const char c : valid) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Degrees in the fewest digits that read back as them, without an exponent.
std::string Degrees(double value) {
  char text[64];
  // A tiny value such as 1e-100 needs more than 64 characters in fixed form; to_chars then reports
  // an error and NumberShortest writes the value instead.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : NumberShortest(value);
}

// An entry as a CSV row names it.
std::string EntryText(const Entry& e) {
  switch (e.kind) {
    case Entry::Kind::Name:
      return e.name;
    case Entry::Kind::Record:
      return "record " + std::to_string(e.record);
    case Entry::Kind::Point:
      // The comma makes CsvField quote the pair, so longitude 121.5 and latitude 25 stay one
      // column, "121.5,25".
      return Degrees(e.point.x) + "," + Degrees(e.point.y);
  }
  return {};
}

// Rounds metres to two decimals: 12.3456 becomes 1234.56, then 1235, then 12.35.
double Centimetres(double metres) { return std::round(metres * 100) / 100; }

}  // namespace

// Nothing goes to out_stream before the last step, so a failure in parsing, opening or resolving
// leaves it untouched.
int RunMatrix(const Options& options, std::FILE* in, std::FILE* out_stream, std::FILE* err,
              const SourceOpener& open) {
  const auto say = [&](const std::string& line) {
    // Messages can quote text from the input, so control characters are escaped before the one
    // real line break is added.
    const std::string text = EscapeControls(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), err);
  };
  const auto fail = [&](const std::string& error, int status) {
    say("error: " + error);
    return status;
  };

  // The input first: a table that cannot be read costs no load.
  std::string text;
  if (const auto why = ReadInput(*options.matrix, in, text)) return fail(*why, 2);
  // Only an opening brace selects JSON. A JSON list at the top level is therefore read as CSV and
  // fails on its header.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  Parsed parsed = first != std::string::npos && text[first] == '{' ? ParseJson(text) : ParseCsv(text);
  if (auto* why = std::get_if<std::string>(&parsed)) return fail(*why, 2);
  Input& input = std::get<Input>(parsed);
  // Naming the requirement in both places is allowed when they agree, and an option the user did
  // not name causes no conflict.
  if (input.requirement && options.requirement_named && *input.requirement != options.requirement)
    return fail("the table's \"requirement\" is " +
                    std::to_string(RequirementNumber(*input.requirement)) + " and --requirement " +
                    std::to_string(RequirementNumber(options.requirement)) +
                    "; give one of them",
                2);
  const Requirement requirement = input.requirement.value_or(options.requirement);
  // For this setting and the next no clash is reported: the input's value wins over the option.
  const double max_snap = input.max_snap.value_or(options.limits.max_snap);
  const bool either_way = input.either_way.value_or(options.either_way);

  FormModel form;
  form.decimal_point = ".";  // the table's numbers are a file's, whatever the locale
  Message open_error;
  // Decides whether the request mentions points at all and whether the map context is prepared
  // below; names and records do without it.
  const bool points =
      std::any_of(input.origins.begin(), input.origins.end(),
                  [](const Entry& e) { return e.kind == Entry::Kind::Point; }) ||
      std::any_of(input.destinations.begin(), input.destinations.end(),
                  [](const Entry& e) { return e.kind == Entry::Kind::Point; });
  const SourceRequest request{options.database, options.table, points,
                              options.no_cache ? std::string() : DefaultPreparedFolder(),
                              options.limits.read_timeout};
  const auto source = open(request, form, open_error);
  if (!source) return fail(PrintedText(open_error), 1);
  if (const auto note = source->TakeNote()) say("note: " + *note);
  // Set again because open was handed the form. The single query's total is parsed with
  // from_chars, which takes only a point as the decimal sign.
  form.decimal_point = ".";
  if (form.start_items.empty())
    return fail(PrintedText(UnloadableTable(options.database, form.alerts, source->table())), 1);
  const QueryState& state = form.state();
  const RoadNetwork& network = form.network();

  MapContext context(*source, options.limits.read_timeout);
  if (points) {
    const auto error = context.Ensure(form);
    // The note is printed before the error is acted on, so it is seen in both cases.
    if (const auto note = context.TakeNote()) say("note: " + *note);
    if (error) return fail(*error, 1);
  }
  // The records by their numbers in the table.
  std::map<int64_t, std::vector<std::size_t>> numbered;
  if (std::any_of(input.origins.begin(), input.origins.end(),
                  [](const Entry& e) { return e.kind == Entry::Kind::Record; }) ||
      std::any_of(input.destinations.begin(), input.destinations.end(),
                  [](const Entry& e) { return e.kind == Entry::Kind::Record; }))
    for (std::size_t p = 0; p < network.loaded_records; ++p)
      numbered[network.network_nodes[p]->number].push_back(p);

  // Fills end for one entry, or returns the error to print. A row needs a record, so a named
  // origin is picked on the form to learn its position, while a named destination leaves records
  // empty.
  const auto resolve = [&](const Entry& e, bool origin, End& end) -> std::optional<std::string> {
    switch (e.kind) {
      case Entry::Kind::Name:
        if (origin) {
          if (!form.StartListed(e.name)) return e.label + ": " + NotListedError(e.name);
          // The same form takes the picks of all the named origins, so each pick starts from the
          // loaded state.
          form.RestoreLoaded();
          form.PickStart(e.name);
          end.records.push_back(state.start_origin->position);
        } else if (e.name.empty()) {
          return e.label + ": an empty name is no destination";
        }
        return std::nullopt;
      case Entry::Kind::Record: {
        const auto it = numbered.find(e.record);
        if (it == numbered.end()) return e.label + ": no record " + std::to_string(e.record);
        if (it->second.size() > 1)
          return e.label + ": " + std::to_string(it->second.size()) + " records are numbered " +
                 std::to_string(e.record);
        end.records.push_back(it->second.front());
        return std::nullopt;
      }
      case Entry::Kind::Point: {
        auto pick = PickOnMap(context, e.point, e.label, max_snap, either_way);
        if (const auto* error = std::get_if<MapError>(&pick)) return error->text;
        const MapPick& picked = std::get<MapPick>(pick);
        end.records.push_back(picked.record);
        if (picked.other) end.records.push_back(*picked.other);
        end.metres = picked.metres;
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
  std::vector<End> origins(input.origins.size()), destinations(input.destinations.size());
  // Origins are resolved first, so when both lists hold an entry that cannot be resolved, the
  // error names the origin.
  for (std::size_t i = 0; i < origins.size(); ++i)
    if (auto why = resolve(input.origins[i], true, origins[i])) return fail(*why, 2);
  for (std::size_t j = 0; j < destinations.size(); ++j)
    if (auto why = resolve(input.destinations[j], false, destinations[j])) return fail(*why, 2);

  // Every record an origin stands for is a row, every way a destination ends a column.
  MatrixRequest asked;
  asked.kind = requirement == Requirement::BestTime ? WeightKind::Time : WeightKind::Length;
  // A jobs limit of 0 or less means as many jobs as AvailableProcessors gives.
  asked.jobs = static_cast<unsigned>(options.limits.jobs > 0 ? options.limits.jobs
                                                             : AvailableProcessors());
  // Where each entry's rows or columns begin in the expanded table. Origins with 1, 2 and 1
  // records give first_row 0, 1 and 3, and four rows in all.
  std::vector<std::size_t> first_row, first_column;
  for (const End& o : origins) {
    first_row.push_back(asked.origins.size());
    for (const std::size_t r : o.records) asked.origins.push_back(static_cast<uint32_t>(r));
  }
  for (std::size_t j = 0; j < destinations.size(); ++j) {
    first_column.push_back(asked.destinations.size());
    // A destination by name takes one column although it has no records. The loops below count its
    // ways as 1 to match; if the two differed, the later columns would be misread.
    if (destinations[j].records.empty())
      asked.destinations.push_back(Destination(input.destinations[j].name));
    for (const std::size_t r : destinations[j].records)
      asked.destinations.push_back(Destination::Record(network, r));
  }

  std::optional<ContractionHierarchy> hierarchy;
  // The hierarchy is used only for length totals on a network whose lengths are all positive;
  // otherwise MatrixTotals gets a null pointer.
  if (asked.kind == WeightKind::Length && network.lengths_all_positive) {
    auto stored = ReadPreparedHierarchy(source->Prepared(), network);
    if (auto* h = std::get_if<ContractionHierarchy>(&stored)) {
      hierarchy = std::move(*h);
    } else {
      // An empty reason means there is nothing to report, so the hierarchy is then built without a
      // note.
      if (!std::get<std::string>(stored).empty())
        say("note: the prepared network's hierarchy not used (" + std::get<std::string>(stored) +
            "); built anew");
      hierarchy = BuildLengthsHierarchy(network);
      // Kept in the copy for the next run.
      if (hierarchy && source->Prepared()) source->RenewHierarchy(network, *hierarchy);
    }
  }
  // Cells lie row by row. NaN marks a cell left undecided, and kMatrixNoRoute one without a route.
  std::vector<double> cells = MatrixTotals(network, hierarchy ? &*hierarchy : nullptr, asked);
  const std::size_t columns = asked.destinations.size();

  // The single query, for a cell the table cannot promise and for the reason of one without a
  // route.
  const auto single = [&](std::size_t i, std::size_t row, std::size_t j, std::size_t column,
                          std::string* reason) {
    const Entry& o = input.origins[i];
    const QueryEnd start = o.kind == Entry::Kind::Name
                               ? QueryEnd{o.name, std::nullopt}
                               : QueryEnd{{}, asked.origins[row]};
    const Destination& d = asked.destinations[column];
    const QueryEnd end = d.record ? QueryEnd{{}, d.record} : QueryEnd{d.name, std::nullopt};
    (void)j;
    form.RestoreLoaded();
    Answer answer;
    AskPicks(form, start, end, requirement, false, answer);
    const std::string& shown = requirement == Requirement::BestTime ? answer.time : answer.distance;
    double total = kMatrixNoRoute;
    if (!shown.empty()) {
      const auto [stop, ec] = std::from_chars(shown.data(), shown.data() + shown.size(), total);
      if (ec != std::errc() || stop != shown.data() + shown.size()) total = kMatrixNoRoute;
    }
    if (reason != nullptr) {
      std::vector<std::string> said = answer.messages;
      said.insert(said.end(), answer.errors.begin(), answer.errors.end());
      for (const std::string& s : said) *reason += (reason->empty() ? "" : "; ") + s;
    }
    return total;
  };
  // What the single query said where it showed no route, by cell.
  std::unordered_map<std::size_t, std::string> said;
  for (std::size_t i = 0; i < origins.size(); ++i)
    for (std::size_t k = 0; k < origins[i].records.size(); ++k)
      for (std::size_t j = 0; j < destinations.size(); ++j) {
        const std::size_t ways = std::max<std::size_t>(1, destinations[j].records.size());
        for (std::size_t w = 0; w < ways; ++w) {
          // With first_row 1, k 1, four columns, first_column 2 and w 0, this is 2 * 4 + 2 = 10.
          const std::size_t at = (first_row[i] + k) * columns + first_column[j] + w;
          // Only NaN differs from itself, so a decided cell is skipped and costs no query.
          if (cells[at] == cells[at]) continue;
          std::string reason;
          cells[at] = single(i, first_row[i] + k, j, first_column[j] + w, &reason);
          if (cells[at] == kMatrixNoRoute) said[at] = std::move(reason);
        }
      }
  // A cell the table proved has no route: the single query there shows that it found none.
  const std::string no_route = PrintedText(Message{MessageId::NoRoute, {}, {}});

  // Each pair's total: where an end stands for two pieces, the least of the totals, as a single
  // query with either_way answers.
  std::vector<double> totals(origins.size() * destinations.size(), kMatrixNoRoute);
  std::vector<std::string> reasons(origins.size());
  for (std::size_t i = 0; i < origins.size(); ++i) {
    bool reasoned = false;
    for (std::size_t j = 0; j < destinations.size(); ++j) {
      const std::size_t ways = std::max<std::size_t>(1, destinations[j].records.size());
      double best = kMatrixNoRoute;
      // std::min needs kMatrixNoRoute to compare above any real total, so that a way with a route
      // wins: no route and 12.5 give 12.5.
      for (std::size_t k = 0; k < origins[i].records.size(); ++k)
        for (std::size_t w = 0; w < ways; ++w)
          best = std::min(best, cells[(first_row[i] + k) * columns + first_column[j] + w]);
      totals[i * destinations.size() + j] = best;
      // No route here means that none of the ways has one, so the first way's cell speaks for the
      // pair. Only the origin's first such destination sets its reason; later ones do not replace
      // it.
      if (best == kMatrixNoRoute && !reasoned) {
        const auto it = said.find(first_row[i] * columns + first_column[j]);
        reasons[i] = it != said.end() ? it->second : no_route;
        reasoned = true;
      }
    }
  }

  const auto record_number = [&](std::size_t p) -> nlohmann::json {
    return network.network_nodes[p]->number;
  };
  std::string text_out;
  if (!options.csv) {
    // A destination by name has no single record, so its record is null and its name is the one
    // given. A second piece from either_way is added as other_record.
    const auto describe = [&](const Entry& e, const End& end, bool origin, std::size_t i) {
      nlohmann::json item = nlohmann::json::object();
      item["given"] = e.given;
      if (!end.records.empty()) {
        item["record"] = record_number(end.records.front());
        item["name"] = network.RecordName(end.records.front());
        if (end.records.size() > 1) item["other_record"] = record_number(end.records[1]);
      } else {
        item["record"] = nullptr;
        item["name"] = e.name;
      }
      if (end.metres) item["metres"] = Centimetres(*end.metres);
      // The key is present for each origin, and null when there is no reason to give, as when each
      // destination has a total.
      if (origin) item["reason"] = reasons[i].empty() ? nlohmann::json() : nlohmann::json(reasons[i]);
      return item;
    };
    nlohmann::json head = nlohmann::json::object();
    head["requirement"] = RequirementNumber(requirement);
    if (form.units)
      head["unit"] =
          requirement == Requirement::BestTime ? form.units->time_unit : form.units->length_unit;
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < origins.size(); ++i)
      list.push_back(describe(input.origins[i], origins[i], true, i));
    head["origins"] = std::move(list);
    list = nlohmann::json::array();
    for (std::size_t j = 0; j < destinations.size(); ++j)
      list.push_back(describe(input.destinations[j], destinations[j], false, j));
    head["destinations"] = std::move(list);
    // The rows are appended by hand so that CellText, not JsonText, writes the totals. Removing
    // the last character needs the compact form, which ends in the brace; the indented form ends
    // in a line break.
    text_out = JsonText(head);
    text_out.pop_back();  // the closing brace: the rows follow
    text_out += ",\"rows\":[";
    for (std::size_t i = 0; i < origins.size(); ++i) {
      // Each origin gets its own line: two by two cells come out as [1,2], and below it [3,null].
      // Without destinations each row is an empty list.
      text_out += i ? ",\n[" : "\n[";
      for (std::size_t j = 0; j < destinations.size(); ++j) {
        if (j) text_out += ',';
        const double t = totals[i * destinations.size() + j];
        text_out += t == kMatrixNoRoute ? std::string("null") : CellText(t);
      }
      text_out += ']';
    }
    text_out += origins.empty() ? "]}\n" : "\n]}\n";
  } else {
    text_out =
        "origin,destination,origin_record,origin_metres,destination_record,destination_metres,"
        "total,reason\n";
    // Only the first record appears in CSV; the second piece of an either_way pick shows in the
    // JSON alone.
    const auto record_text = [&](const End& end) {
      return end.records.empty() ? std::string()
                                 : std::to_string(network.network_nodes[end.records[0]]->number);
    };
    const auto metres_text = [](const End& end) {
      return end.metres ? NumberFixed(Centimetres(*end.metres), 2) : std::string();
    };
    for (std::size_t i = 0; i < origins.size(); ++i)
      for (std::size_t j = 0; j < destinations.size(); ++j) {
        // Total and reason exclude each other. The reason belongs to the origin, so it repeats on
        // each of its rows without a route.
        const double t = totals[i * destinations.size() + j];
        text_out += CsvField(EntryText(input.origins[i])) + ',' +
                    CsvField(EntryText(input.destinations[j])) + ',' + record_text(origins[i]) +
                    ',' + metres_text(origins[i]) + ',' + record_text(destinations[j]) + ',' +
                    metres_text(destinations[j]) + ',' +
                    (t == kMatrixNoRoute ? std::string() : CellText(t)) + ',' +
                    (t == kMatrixNoRoute ? CsvField(reasons[i]) : std::string()) + '\n';
      }
  }
  // fwrite may leave text in the stream's buffer, so a full disk can show only at the flush; both
  // are checked before success is returned.
  if (std::fwrite(text_out.data(), 1, text_out.size(), out_stream) != text_out.size() ||
      std::fflush(out_stream) != 0)
    return fail(std::string("無法寫入標準輸出：") + std::strerror(errno), 1);
  return 0;
}
