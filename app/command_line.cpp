/*
 * Turns the program's arguments into a ParsedArguments that carries filled options, or a text to
 * print instead. Arguments::Parse first sorts the raw arguments into a map of option texts and a
 * list of positionals, knowing nothing of what the values mean. ParseArguments then converts those
 * texts and refuses options that do not go together, with helpers that return an error text or
 * nothing. It stops at the first error, so the order of the checks decides which message is shown.
 * Several checks read Options fields that earlier steps filled, so they cannot be moved freely;
 * after an error the options may be half filled.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

// Any comparison with NaN is false, so a NaN in either place fails without a test of its own. The
// limits themselves, 180 and 90, are accepted.
bool IsLonLat(double lon, double lat) { return std::fabs(lon) <= 180 && std::fabs(lat) <= 90; }

namespace {

// The options, each with whether it takes a value. A long name is given as --name or
// --name=value (a value may also be the next argument, whatever it looks like); single
// letters may be run together after one dash (-hv); "--" makes every later argument a
// database.
struct OptionName {
  const char* name;
  bool takes_value;
};
// Letters and long names share this table. Parse looks up a single letter by the same exact match,
// so a new one-letter option works in a run such as -hv as soon as it is listed, provided it takes
// no value. An alias also needs a line in Canonical, or its two spellings would count as two
// options.
constexpr OptionName kOptions[] = {
    {"h", false},           {"help", false},       {"start", true},     {"destination", true},
    {"requirement", true},  {"json", false},       {"batch", false},    {"from", true},
    {"to", true},           {"either-way", false}, {"steps", false},    {"geojson", true},
    {"map-image", true},    {"width", true},       {"height", true},    {"table", true},
    {"max-snap", true},     {"read-timeout", true}, {"max-line", true}, {"no-cache", false},
    {"matrix", true},       {"format", true},      {"jobs", true},
    {"v", false},           {"version", false},
};

// The help, as --help prints it.
constexpr char kHelp[] = R"(Usage: roadroute [options] [DATABASE]
Finds routes through the road network in table "1" of an SQLite database or a PostgreSQL database (postgresql://[user@]host[:port]/dbname[?table=NAME]). With --start, answers one query without a window and prints what the window would show; with --batch, answers one query per line of standard input.

Options:
  -h, --help                Shows this help.
  --start <name>            Picks <name> in the start list.
  --destination <name>      Picks <name> in the destination list, or types it
                            in if it is not listed.
  --requirement <1|2|3>     1: best path length (default), 2: shortest path
                            considering traffic flow, 3: time-dependent shortest
                            path.
  --json                    Prints the answer as one JSON object.
  --batch                   Reads queries from standard input, one JSON object
                            a line ({"start": …, "destination": …,
                            "requirement": 1}), and prints one JSON answer a
                            line.
  --matrix <file|->         Reads origins and destinations from <file> (- for
                            standard input), as JSON ({"origins": […],
                            "destinations": […], "requirement": 1}) or CSV
                            (columns role, name, record, lon, lat), each a road
                            name, {"record": number} or [lon, lat], and prints
                            the table of their totals for requirement 1 or 3
                            (null where there is no route).
  --format <json|csv>       The --matrix table as JSON (default) or CSV.
  --from <lon,lat>          Picks the piece nearest to <lon,lat> as the start,
                            as a click on the map does (instead of --start).
  --to <lon,lat>            Picks the piece nearest to <lon,lat> as the
                            destination; the route ends on that very piece
                            (instead of --destination).
  --either-way              At a point of --from or --to on a two-way street,
                            tries the piece of either direction (not only the
                            one on the point's right-hand side) and answers the
                            lesser total; a batch line may say "either_way":
                            true.
  --steps                   Adds the route's steps to the answer.
  --geojson <file>          Writes the route as a GeoJSON Feature to <file>.
  --map-image <file>        Draws the map into <file> (.png, .svg or .pdf),
                            fitted to the route when the query has one, else to
                            the whole network, with a scale bar; without --start
                            or --from, draws the network alone.
  --width <pixels>          The --map-image's width in pixels (default 1200).
  --height <pixels>         The --map-image's height in pixels (default 800).
  --table <name>            Reads the road table <name> instead of "1".
  --max-snap <metres>       A point of --from or --to farther than <metres>
                            from every piece is an error (default 1000); a batch
                            line may say "max_snap".
  --read-timeout <seconds>  Gives up reading the database (SQLite or PostgreSQL)
                            after <seconds> (default 60), as on a view that
                            never ends.
  --max-line <bytes>        With --batch, answers a line longer than <bytes>
                            (default 16777216) with an error and goes on.
  --jobs <n>                With --batch, answers up to <n> lines at once, on
                            as many processors (default: the processors the
                            program may run on; 1: one line after another). The
                            answers come in the order of the lines, the same
                            as with --jobs 1. With --matrix, answers up to <n>
                            origins at once.
  --no-cache                Reads the network from the database every time,
                            without the prepared copy kept in the user's cache
                            folder.
  -v, --version             Displays version information.

Arguments:
  database                  The SQLite file (default: db2.sqlite), or a
                            PostgreSQL connection URI.
)";

// Names must match in full and in case, so a shortened name such as "dest" is not found. The
// pointer refers to the constant table and is null for an unknown name.
const OptionName* FindOption(const std::string& name) {
  for (const OptionName& option : kOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// What the arguments set: each option's value (an empty text for one without a value). An
// option given twice, whatever its spelling (-h, --help), is an error: which of two values was
// meant cannot be told.
class Arguments {
 public:
  bool isSet(const std::string& name) const { return values_.count(Canonical(name)) != 0; }
  // Returns an empty text both for an option that was not given and for one given as "--name=";
  // isSet tells the two apart.
  std::string value(const std::string& name) const {
    const auto it = values_.find(Canonical(name));
    return it == values_.end() ? std::string() : it->second;
  }
  // Reads `arguments` (the program's name first); why they cannot be used, if they cannot.
  std::optional<std::string> Parse(const std::vector<std::string>& arguments) {
    // Mistakes are gathered rather than returned at once, so that several unknown options can be
    // named in one message. Values are stored as they come, and their meaning is checked later by
    // ParseArguments.
    std::optional<std::string> error;
    std::vector<std::string> unknown;
    bool positional_only = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      // An empty argument and a lone "-" are shorter than two characters, so they count as
      // positionals here. The "-" of "--matrix -" does not get this far, because the option takes
      // it as its value first.
      if (positional_only || argument.size() < 2 || argument[0] != '-') {
        positional.push_back(argument);
        continue;
      }
      if (argument == "--") {
        positional_only = true;
        continue;
      }
      if (argument[1] == '-') {
        const std::size_t equals = argument.find('=');
        // Splits at the first equals sign, so the value may hold more of them. For "--from=1,2"
        // the sign is at 6: the name is the 4 characters from 2, "from", and the value starts at
        // 7, "1,2".
        const std::string name = argument.substr(2, equals == std::string::npos
                                                        ? std::string::npos
                                                        : equals - 2);
        const OptionName* option = FindOption(name);
        if (option == nullptr) {
          // An unknown option does not swallow the next argument, since whether it takes a value
          // cannot be known. That argument is read on its own in the next round.
          unknown.push_back(name);
          continue;
        }
        // A flag is stored with an empty text, so its presence in the map is all that counts.
        // "--json=yes" is refused rather than read as a flag.
        if (!option->takes_value) {
          if (equals != std::string::npos)
            error = "Unexpected value after '--" + name + "'.";
          else
            Set("--" + name, std::string(), error);
          continue;
        }
        if (equals != std::string::npos) {
          Set("--" + name, argument.substr(equals + 1), error);
        } else if (i + 1 < arguments.size()) {
          // The next argument is taken without looking at it, which is what lets "--from
          // -3.7,40.4" work although the value begins with a dash.
          Set("--" + name, arguments[i + 1], error);
          // Steps over the argument just used as a value; without this it would be read again as
          // an option or a database.
          ++i;
        } else {
          error = "Missing value after '--" + name + "'.";
        }
        continue;
      }
      // Starts after the dash and treats each letter as a flag: "-hv" sets help and version.
      // takes_value is not looked at here, which holds as long as the one-letter options in the
      // table take no value.
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const std::string name(1, argument[k]);
        if (FindOption(name) == nullptr)
          unknown.push_back(name);
        else
          Set("-" + name, std::string(), error);
      }
    }
    // A misused known option is reported before unknown ones, so with both in one command line
    // just the former is named.
    if (error) return error;
    if (unknown.size() == 1) return "Unknown option '" + unknown.front() + "'.";
    if (!unknown.empty()) {
      std::string names;
      for (const std::string& name : unknown) names += (names.empty() ? "" : ", ") + name;
      return "Unknown options: " + names + ".";
    }
    return std::nullopt;
  }

  std::vector<std::string> positional;

 private:
  // Sets the option `spelt` (with its dashes) to `value`; the first error stays.
  void Set(const std::string& spelt, std::string value, std::optional<std::string>& error) {
    // Stripping the dashes before Canonical gives both spellings one key, while `spelt` keeps them
    // for the message. The name is never empty here, as Parse calls this only for names found in
    // the table.
    const std::string name = Canonical(spelt.substr(spelt.find_first_not_of('-')));
    // emplace leaves an existing entry alone and reports false, which is how a repeat is noticed.
    // For "-h --help" both become "help", and the message names the second spelling, "--help".
    if (!values_.emplace(name, std::move(value)).second && !error)
      error = "Option '" + spelt + "' is given twice.";
  }
  // Maps each letter to its long name. It is applied when storing and when looking up, so callers
  // may ask by either.
  static std::string Canonical(const std::string& name) {
    if (name == "h") return "help";
    if (name == "v") return "version";
    return name;
  }
  std::map<std::string, std::string> values_;
};

// Without the spaces, tabs and line breaks around it.
std::string Trimmed(const std::string& text) {
  // The cast matters: isspace is undefined for negative values, which the bytes of UTF-8 text
  // above 127 can be where char is signed.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A number as the program reads one: decimal, with an optional sign, point and exponent, or
// inf or nan in any case, with spaces around it.
std::optional<double> Number(const std::string& text) {
  std::string t = Trimmed(text);
  // from_chars does not accept a leading plus, so one is removed here. "+5" becomes "5", while
  // "++5" still starts with a plus and is refused on the next check.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty() || t[0] == '+') return std::nullopt;
  std::string lower = t;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // `body` is a view into `lower` without its minus sign, so `lower` must stay unchanged while the
  // view is in use.
  const std::string_view body = lower[0] == '-' ? std::string_view(lower).substr(1) : lower;
  // Infinity and NaN are returned as numbers, not refused, so callers must do their own range
  // check. IsLonLat and PositiveNumber both turn them down.
  if (body == "inf" || body == "nan") {
    const double special = body == "inf" ? HUGE_VAL : std::nan("");
    return lower[0] == '-' ? -special : special;
  }
  // Requires a digit or a point after the sign. This keeps out the other words from_chars would
  // read, such as "infinity", leaving the two spellings above as the accepted ones.
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be used up, so "12km" fails although 12 could be read from it. "1e999"
  // fails too, as from_chars reports it out of range.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A whole number in decimal, with an optional sign, with spaces around it.
std::optional<long long> Whole(const std::string& text) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty() || t[0] == '+') return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Reading stops at the first character that is not a digit, so "1.5" and "1e3" leave a rest and
  // are refused. A number too large for long long sets `ec`.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// "lon,lat": a longitude and a latitude, the longitude first.
std::optional<std::pair<double, double>> LonLat(const std::string& text) {
  const std::size_t comma = text.find(',');
  // Exactly one comma is allowed, so a third coordinate or a decimal comma such as "11,97,57,70"
  // is refused rather than half read.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
    return std::nullopt;
  const auto lon = Number(text.substr(0, comma));
  const auto lat = Number(text.substr(comma + 1));
  // The range check also drops the infinities and NaN that Number lets through. Swapped
  // coordinates are noticed only when the second is beyond 90: "57.70,11.97" passes as a longitude
  // and a latitude.
  if (!lon || !lat || !IsLonLat(*lon, *lat)) return std::nullopt;
  return std::pair{*lon, *lat};
}

// --from and --to: each a point, each in place of its list's option.
std::optional<std::string> ParseMapOptions(const Arguments& parser, Options& options) {
  // The tuples hold pointers to the fields of `options`, so one loop body fills both `from` and
  // `to`.
  for (const auto& [name, target, instead] :
       {std::tuple{"from", &options.from, "--start"}, std::tuple{"to", &options.to,
                                                                "--destination"}}) {
    if (!parser.isSet(name)) continue;
    // Adding 2 skips the two dashes: the text keeps them for the message, while isSet wants the
    // bare name "start".
    if (parser.isSet(instead + 2))
      return "--" + std::string(name) + " picks in place of " + instead + "; give one of them.";
    *target = LonLat(parser.value(name));
    if (!*target)
      return "--" + std::string(name) +
             " must be a longitude (-180 to 180) and a latitude (-90 to 90), as in "
             "11.97,57.70, not \"" +
             parser.value(name) + "\".";
  }
  // The start may come from either option, and options.start is not filled yet at this point, so
  // the parser is asked instead.
  if (options.to && !options.from && !parser.isSet("start"))
    return std::string("--to needs --from or --start.");
  return std::nullopt;
}

// A positive, finite number of an option; none when the text is not one.
std::optional<double> PositiveNumber(const std::string& text) {
  const auto value = Number(text);
  // Written as a negated "greater than" so that NaN is refused as well, since it is not greater
  // than anything. Infinity passes that test and needs the second one.
  if (!value || !(*value > 0) || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// --max-snap, --read-timeout, --max-line and --jobs.
std::optional<std::string> ParseLimits(const Arguments& parser, RunLimits& limits) {
  if (parser.isSet("max-snap")) {
    const auto metres = PositiveNumber(parser.value("max-snap"));
    if (!metres)
      return "--max-snap must be a number of metres above 0, not \"" + parser.value("max-snap") +
             "\".";
    limits.max_snap = *metres;
  }
  if (parser.isSet("read-timeout")) {
    const auto seconds = PositiveNumber(parser.value("read-timeout"));
    // A day at most: beyond it the limit is no limit, and the milliseconds could overflow.
    if (!seconds || *seconds > 86400)
      return "--read-timeout must be a number of seconds above 0 and at most 86400, not \"" +
             parser.value("read-timeout") + "\".";
    // Rounds to whole milliseconds but never down to zero: 1.5 seconds gives 1500, while 0.0001
    // seconds is 0.1 milliseconds, rounds to 0 and is raised to 1.
    limits.read_timeout = std::chrono::milliseconds(std::max<long long>(
        1, static_cast<long long>(std::llround(*seconds * 1000))));
  }
  if (parser.isSet("max-line")) {
    // Read as a whole number, so "1e6" or "2.5" is refused here although --max-snap accepts such
    // forms.
    const auto bytes = Whole(parser.value("max-line"));
    // Up to 1 GiB: a line is held whole while it is read.
    if (!bytes || *bytes < 2 || *bytes > (1LL << 30))
      return "--max-line must be a number of bytes from 2 to 1073741824, not \"" +
             parser.value("max-line") + "\".";
    limits.max_line = *bytes;
  }
  if (parser.isSet("jobs")) {
    const auto jobs = Whole(parser.value("jobs"));
    // 0 is the field's default and means as many as the processors, but it cannot be asked for by
    // number; leaving the option out gives it. The upper limit also keeps the cast to int below in
    // range.
    if (!jobs || *jobs < 1 || *jobs > kMaxJobs)
      return "--jobs must be a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
             parser.value("jobs") + "\".";
    limits.jobs = static_cast<int>(*jobs);
  }
  return std::nullopt;
}

// The suffix of a file's name, after its last dot, in small letters.
std::string Suffix(const std::string& path) {
  // The folder part is cut off first so that a dot in it is not taken for the suffix:
  // "maps.v2/plan" has none, and "out/Plan.PNG" gives "png".
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix;
}

// --map-image and its size; why they cannot be used, if they cannot.
std::optional<std::string> ParseMapImage(const Arguments& parser, Options& options) {
  // Without an image the sizes would have no effect, so giving one is an error rather than
  // silently ignored.
  if (!parser.isSet("map-image")) {
    if (parser.isSet("width") || parser.isSet("height"))
      return std::string("--width and --height are for --map-image.");
    return std::nullopt;
  }
  // Reads options.batch, so ParseArguments must have set it before calling here.
  if (options.batch) return std::string("--map-image draws one query's map; not with --batch.");
  const std::string path = parser.value("map-image");
  const std::string suffix = Suffix(path);
  if (suffix != "png" && suffix != "svg" && suffix != "pdf")
    return "--map-image must name a .png, .svg or .pdf file, not \"" + path + "\".";
  options.map_image = path;
  // Checks one side and writes it through `value`. When the option is absent the field is left
  // alone, which keeps the default of 1200 or 800.
  const auto size = [&](const char* name, int& value) -> std::optional<std::string> {
    if (!parser.isSet(name)) return std::nullopt;
    const auto pixels = Whole(parser.value(name));
    if (!pixels || *pixels < kMinImageSide || *pixels > kMaxImageSide)
      return "--" + std::string(name) + " must be a whole number of pixels from " +
             std::to_string(kMinImageSide) + " to " + std::to_string(kMaxImageSide) +
             ", not \"" + parser.value(name) + "\".";
    value = static_cast<int>(*pixels);
    return std::nullopt;
  };
  if (auto error = size("width", options.image_width)) return error;
  // The height is looked at after the width has passed, so with both wrong the message is about
  // the width.
  return size("height", options.image_height);
}

// --matrix with --format; why they cannot be used, if they cannot.
std::optional<std::string> ParseMatrix(const Arguments& parser, Options& options) {
  if (!parser.isSet("matrix")) {
    if (parser.isSet("format")) return std::string("--format is for --matrix.");
    return std::nullopt;
  }
  // These options ask for a single query, its output or a batch, none of which fits a table. A new
  // option of that kind belongs in this list. --requirement, --jobs and --either-way are left out
  // because a matrix run accepts them.
  for (const char* other : {"batch", "start", "destination", "from", "to", "json", "steps",
                            "geojson", "map-image", "max-line"})
    if (parser.isSet(other))
      return "--matrix reads its origins and destinations from its file; not with --" +
             std::string(other) + ".";
  options.matrix = parser.value("matrix");
  // Catches "--matrix=" and an empty argument after --matrix, which isSet counts as given.
  if (options.matrix->empty()) return std::string("--matrix needs a file, or - for standard input.");
  if (parser.isSet("format")) {
    const std::string format = parser.value("format");
    if (format != "json" && format != "csv")
      return "--format must be json or csv, not \"" + format + "\".";
    // Stays false without --format, which makes JSON the default.
    options.csv = format == "csv";
  }
  return std::nullopt;
}

}  // namespace

// Works from the general to the particular: arguments that cannot be read, then help and version,
// then each option with the combinations it rules out. The caller must look at error, help and
// version before using the options.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  Arguments parser;
  ParsedArguments out;
  if (const auto error = parser.Parse(arguments)) {
    out.error = *error;
    return out;
  }
  // Comes before the checks of values and combinations, so "--help --jobs 0" still shows the help.
  // Parse has already run, though, so "--help" beside an unknown option reports that option
  // instead. With both help and version set, help wins.
  if (parser.isSet("help")) {
    out.help = kHelp;
    return out;
  }
  if (parser.isSet("version")) {
    out.version = "roadroute " ROADROUTE_VERSION "\n";
    return out;
  }
  const std::vector<std::string>& positional = parser.positional;
  // The positionals include whatever followed "--", so a database whose name begins with a dash
  // can be given that way.
  if (positional.size() > 1) {
    out.error = "Expected at most one database, got " + std::to_string(positional.size()) + ".";
    return out;
  }
  if (!positional.empty()) {
    out.options.database = positional.front();
    // Kept apart from the name itself, because naming "db2.sqlite" explicitly leaves `database`
    // equal to its default.
    out.options.database_named = true;
  }
  // Set before the helpers run, as ParseMapImage and several checks below read it.
  out.options.batch = parser.isSet("batch");
  if (out.options.batch && (parser.isSet("from") || parser.isSet("to") ||
                            parser.isSet("steps") || parser.isSet("geojson"))) {
    out.error =
        "--batch reads its queries from standard input; it takes none of "
        "--from, --to, --steps and --geojson.";
    return out;
  }
  if (const auto error = ParseMapOptions(parser, out.options)) {
    out.error = *error;
    return out;
  }
  if (const auto error = ParseLimits(parser, out.options.limits)) {
    out.error = *error;
    return out;
  }
  // Stands after ParseLimits, so a value out of range is reported before the missing --batch.
  if (parser.isSet("max-line") && !out.options.batch) {
    out.error = "--max-line is for --batch.";
    return out;
  }
  if (const auto error = ParseMatrix(parser, out.options)) {
    out.error = *error;
    return out;
  }
  // Has to follow ParseMatrix, which fills options.matrix; placed earlier, it would refuse --jobs
  // in a matrix run.
  if (parser.isSet("jobs") && !out.options.batch && !out.options.matrix) {
    out.error = "--jobs is for --batch and --matrix.";
    return out;
  }
  if (parser.isSet("either-way")) {
    // A matrix is accepted without --from or --to, as its file can give points of its own. Batch
    // runs end up here as well, because --batch with --from or --to was refused above.
    if (!out.options.from && !out.options.to && !out.options.matrix) {
      out.error = "--either-way is for --from and --to; a batch line says \"either_way\": true.";
      return out;
    }
    out.options.either_way = true;
  }
  if (const auto error = ParseMapImage(parser, out.options)) {
    out.error = *error;
    return out;
  }
  if (parser.isSet("steps")) out.options.steps = true;
  if (parser.isSet("geojson")) out.options.geojson = parser.value("geojson");
  if (parser.isSet("table")) {
    out.options.table = parser.value("table");
    // An empty `table` in Options stands for no table named, so an explicit empty name is refused
    // rather than passed on as if the option were absent.
    if (out.options.table.empty()) {
      out.error = "--table needs a table name.";
      return out;
    }
  }
  // The second half of the batch check. Nothing below it that deals with a start, destination,
  // requirement or --json can be reached with those options in a batch run.
  if (out.options.batch && (parser.isSet("start") || parser.isSet("destination") ||
                            parser.isSet("requirement") || parser.isSet("json"))) {
    out.error =
        "--batch reads its queries from standard input; it takes none of "
        "--start, --destination, --requirement and --json.";
    return out;
  }
  if (parser.isSet("start")) out.options.start = parser.value("start");
  if (parser.isSet("destination")) {
    // options.start is filled just above, so it can be tested here. A point from --from serves as
    // the start too, which allows a clicked start with a named destination.
    if (!out.options.start && !out.options.from) {
      out.error = "--destination needs --start.";
      return out;
    }
    out.options.destination = parser.value("destination");
  }
  // The default goes through the same path as a given value. The comparison is on the text, so
  // "01" and " 1" are refused, unlike the numeric options, which trim spaces.
  const std::string requirement = parser.isSet("requirement") ? parser.value("requirement") : "1";
  if (requirement != "1" && requirement != "2" && requirement != "3") {
    out.error = "--requirement must be 1, 2 or 3, not \"" + requirement + "\".";
    return out;
  }
  // The check above leaves a single digit, so '3' - '0' gives 3. The result is dereferenced
  // untested, so the accepted texts must stay within the numbers RequirementNumbered knows.
  out.options.requirement = *RequirementNumbered(requirement[0] - '0');
  out.options.requirement_named = parser.isSet("requirement");
  out.options.json = parser.isSet("json");
  out.options.no_cache = parser.isSet("no-cache");
  // Must wait until the requirement has been converted; ParseMatrix runs too early to make this
  // check.
  if (out.options.matrix && out.options.requirement == Requirement::TracedRoute) {
    out.error = "--matrix answers requirements 1 and 3, not 2.";
    return out;
  }
  // Both options shape the answer to a query, so without a start or a matrix they have nothing to
  // act on. --json with --matrix does not reach this point, as ParseMatrix refuses it.
  if ((parser.isSet("requirement") || out.options.json) && !out.options.start &&
      !out.options.from && !out.options.matrix) {
    out.error = "--requirement and --json need --start.";
    return out;
  }
  return out;
}
