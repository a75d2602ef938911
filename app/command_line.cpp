#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <tuple>

bool IsLonLat(double lon, double lat) { return std::fabs(lon) <= 180 && std::fabs(lat) <= 90; }

namespace {

// "lon,lat": a longitude and a latitude, the longitude first.
std::optional<std::pair<double, double>> LonLat(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return std::nullopt;
  bool lon_ok = false, lat_ok = false;
  const double lon = parts[0].trimmed().toDouble(&lon_ok);
  const double lat = parts[1].trimmed().toDouble(&lat_ok);
  if (!lon_ok || !lat_ok || !IsLonLat(lon, lat)) return std::nullopt;
  return std::pair{lon, lat};
}

// --from and --to: each a point, each in place of its list's option.
std::optional<QString> ParseMapOptions(const QCommandLineParser& parser,
                                       const QCommandLineOption& from, const QCommandLineOption& to,
                                       Options& options) {
  for (const auto& [option, target, instead] : {std::tuple{&from, &options.from, "--start"},
                                                std::tuple{&to, &options.to, "--destination"}}) {
    if (!parser.isSet(*option)) continue;
    const QString name = option->names().front();
    if (parser.isSet(QString::fromLatin1(instead + 2)))
      return QStringLiteral("--%1 picks in place of %2; give one of them.").arg(name, instead);
    *target = LonLat(parser.value(*option));
    if (!*target)
      return QStringLiteral(
                 "--%1 must be a longitude (-180 to 180) and a latitude (-90 to 90), as in "
                 "11.97,57.70, not \"%2\".")
          .arg(name, parser.value(*option));
  }
  if (options.to && !options.from && !parser.isSet(QStringLiteral("start")))
    return QStringLiteral("--to needs --from or --start.");
  return std::nullopt;
}

// A positive, finite number of an option; none when the text is not one.
std::optional<double> PositiveNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// --max-snap, --read-timeout and --max-line.
std::optional<QString> ParseLimits(const QCommandLineParser& parser,
                                   const QCommandLineOption& max_snap,
                                   const QCommandLineOption& read_timeout,
                                   const QCommandLineOption& max_line, RunLimits& limits) {
  if (parser.isSet(max_snap)) {
    const auto metres = PositiveNumber(parser.value(max_snap));
    if (!metres)
      return QStringLiteral("--max-snap must be a number of metres above 0, not \"%1\".")
          .arg(parser.value(max_snap));
    limits.max_snap = *metres;
  }
  if (parser.isSet(read_timeout)) {
    const auto seconds = PositiveNumber(parser.value(read_timeout));
    // A day at most: beyond it the limit is no limit, and the milliseconds could overflow.
    if (!seconds || *seconds > 86400)
      return QStringLiteral("--read-timeout must be a number of seconds above 0 and at most "
                            "86400, not \"%1\".")
          .arg(parser.value(read_timeout));
    limits.read_timeout = std::chrono::milliseconds(std::max<long long>(
        1, static_cast<long long>(std::llround(*seconds * 1000))));
  }
  if (parser.isSet(max_line)) {
    bool ok = false;
    const qlonglong bytes = parser.value(max_line).trimmed().toLongLong(&ok);
    // Up to 1 GiB: a line is held whole while it is read.
    if (!ok || bytes < 2 || bytes > (qlonglong{1} << 30))
      return QStringLiteral("--max-line must be a number of bytes from 2 to 1073741824, not "
                            "\"%1\".")
          .arg(parser.value(max_line));
    limits.max_line = static_cast<qsizetype>(bytes);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// --map-image and its size; why they cannot be used, if they cannot.
std::optional<QString> ParseMapImage(const QCommandLineParser& parser,
                                     const QCommandLineOption& file, const QCommandLineOption& width,
                                     const QCommandLineOption& height, Options& options) {
  if (!parser.isSet(file)) {
    if (parser.isSet(width) || parser.isSet(height))
      return QStringLiteral("--width and --height are for --map-image.");
    return std::nullopt;
  }
  if (options.batch) return QStringLiteral("--map-image draws one query's map; not with --batch.");
  const QString path = parser.value(file);
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
      suffix != QLatin1String("pdf"))
    return QStringLiteral("--map-image must name a .png, .svg or .pdf file, not \"%1\".")
        .arg(path);
  options.map_image = path;
  const auto size = [&](const QCommandLineOption& option, int& value) -> std::optional<QString> {
    if (!parser.isSet(option)) return std::nullopt;
    bool ok = false;
    const int pixels = parser.value(option).toInt(&ok);
    if (!ok || pixels < kMinImageSide || pixels > kMaxImageSide)
      return QStringLiteral("--%1 must be a whole number of pixels from %2 to %3, not \"%4\".")
          .arg(option.names().front())
          .arg(kMinImageSide)
          .arg(kMaxImageSide)
          .arg(parser.value(option));
    value = pixels;
    return std::nullopt;
  };
  if (auto error = size(width, options.image_width)) return error;
  return size(height, options.image_height);
}

}  // namespace

ParsedArguments ParseArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Finds routes through the road network in table \"1\" of an SQLite database or a "
      "PostgreSQL database (postgresql://[user@]host[:port]/dbname[?table=NAME]). With "
      "--start, answers one query without a window and prints what the window would show; "
      "with --batch, answers one query per line of standard input."));
  const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Shows this help."));
  const QCommandLineOption start_option(QStringLiteral("start"),
                                        QStringLiteral("Picks <name> in the start list."),
                                        QStringLiteral("name"));
  const QCommandLineOption destination_option(
      QStringLiteral("destination"),
      QStringLiteral("Picks <name> in the destination list, or types it in if it is not listed."),
      QStringLiteral("name"));
  const QCommandLineOption requirement_option(
      QStringLiteral("requirement"),
      QStringLiteral("1: best path length (default), 2: shortest path considering traffic flow, "
                     "3: time-dependent shortest path."),
      QStringLiteral("1|2|3"), QStringLiteral("1"));
  const QCommandLineOption json_option(QStringLiteral("json"),
                                       QStringLiteral("Prints the answer as one JSON object."));
  const QCommandLineOption batch_option(
      QStringLiteral("batch"),
      QStringLiteral("Reads queries from standard input, one JSON object a line "
                     "({\"start\": …, \"destination\": …, \"requirement\": 1}), and prints "
                     "one JSON answer a line."));
  const QCommandLineOption table_option(
      QStringLiteral("table"),
      QStringLiteral("Reads the road table <name> instead of \"1\"."), QStringLiteral("name"));
  const QCommandLineOption from_option(
      QStringLiteral("from"),
      QStringLiteral("Picks the piece nearest to <lon,lat> as the start, as a click on the map "
                     "does (instead of --start)."),
      QStringLiteral("lon,lat"));
  const QCommandLineOption to_option(
      QStringLiteral("to"),
      QStringLiteral("Picks the piece nearest to <lon,lat> as the destination; the route ends "
                     "on that very piece (instead of --destination)."),
      QStringLiteral("lon,lat"));
  const QCommandLineOption either_way_option(
      QStringLiteral("either-way"),
      QStringLiteral("At a point of --from or --to on a two-way street, tries the piece of "
                     "either direction (not only the one on the point's right-hand side) and "
                     "answers the lesser total; a batch line may say \"either_way\": true."));
  const QCommandLineOption steps_option(QStringLiteral("steps"),
                                        QStringLiteral("Adds the route's steps to the answer."));
  const QCommandLineOption geojson_option(
      QStringLiteral("geojson"), QStringLiteral("Writes the route as a GeoJSON Feature to <file>."),
      QStringLiteral("file"));
  const QCommandLineOption map_image_option(
      QStringLiteral("map-image"),
      QStringLiteral("Draws the map into <file> (.png, .svg or .pdf), fitted to the route when "
                     "the query has one, else to the whole network, with a scale bar; without "
                     "--start or --from, draws the network alone."),
      QStringLiteral("file"));
  const QCommandLineOption width_option(
      QStringLiteral("width"),
      QStringLiteral("The --map-image's width in pixels (default 1200)."), QStringLiteral("pixels"));
  const QCommandLineOption height_option(
      QStringLiteral("height"),
      QStringLiteral("The --map-image's height in pixels (default 800)."), QStringLiteral("pixels"));
  const QCommandLineOption max_snap_option(
      QStringLiteral("max-snap"),
      QStringLiteral("A point of --from or --to farther than <metres> from every piece is an "
                     "error (default 1000); a batch line may say \"max_snap\"."),
      QStringLiteral("metres"));
  const QCommandLineOption read_timeout_option(
      QStringLiteral("read-timeout"),
      QStringLiteral("Gives up reading an SQLite database after <seconds> (default 60), as on "
                     "a view that never ends."),
      QStringLiteral("seconds"));
  const QCommandLineOption max_line_option(
      QStringLiteral("max-line"),
      QStringLiteral("With --batch, answers a line longer than <bytes> (default 16777216) with "
                     "an error and goes on."),
      QStringLiteral("bytes"));
  const QCommandLineOption no_cache_option(
      QStringLiteral("no-cache"),
      QStringLiteral("Reads the network from the database every time, without the prepared "
                     "copy kept in the user's cache folder."));
  parser.addOptions({help_option, start_option, destination_option, requirement_option, json_option,
                     batch_option, from_option, to_option, either_way_option, steps_option,
                     geojson_option, map_image_option, width_option, height_option, table_option,
                     max_snap_option, read_timeout_option, max_line_option,
                     no_cache_option});
  const QCommandLineOption version_option = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("database"),
                               QStringLiteral("The SQLite file (default: db2.sqlite), or a "
                                              "PostgreSQL connection URI."),
                               QStringLiteral("[DATABASE]"));

  ParsedArguments out;
  if (!parser.parse(arguments)) {
    out.error = parser.errorText();
    return out;
  }
  if (parser.isSet(help_option)) {
    // Without an application object the parser does not know the program's name.
    out.help =
        parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("roadroute"));
    return out;
  }
  if (parser.isSet(version_option)) {
    out.version = QStringLiteral("roadroute " ROADROUTE_VERSION "\n");
    return out;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    out.error = QStringLiteral("Expected at most one database, got %1.").arg(positional.size());
    return out;
  }
  if (!positional.isEmpty()) {
    out.options.database = positional.front();
    out.options.database_named = true;
  }
  out.options.batch = parser.isSet(batch_option);
  if (out.options.batch && (parser.isSet(from_option) || parser.isSet(to_option) ||
                            parser.isSet(steps_option) || parser.isSet(geojson_option))) {
    out.error = QStringLiteral(
        "--batch reads its queries from standard input; it takes none of "
        "--from, --to, --steps and --geojson.");
    return out;
  }
  if (const auto error = ParseMapOptions(parser, from_option, to_option, out.options)) {
    out.error = *error;
    return out;
  }
  if (const auto error = ParseLimits(parser, max_snap_option, read_timeout_option,
                                     max_line_option, out.options.limits)) {
    out.error = *error;
    return out;
  }
  if (parser.isSet(max_line_option) && !out.options.batch) {
    out.error = QStringLiteral("--max-line is for --batch.");
    return out;
  }
  if (parser.isSet(either_way_option)) {
    if (!out.options.from && !out.options.to) {
      out.error = QStringLiteral(
          "--either-way is for --from and --to; a batch line says \"either_way\": true.");
      return out;
    }
    out.options.either_way = true;
  }
  if (const auto error =
          ParseMapImage(parser, map_image_option, width_option, height_option, out.options)) {
    out.error = *error;
    return out;
  }
  if (parser.isSet(steps_option)) out.options.steps = true;
  if (parser.isSet(geojson_option)) out.options.geojson = parser.value(geojson_option);
  if (parser.isSet(table_option)) {
    out.options.table = parser.value(table_option);
    if (out.options.table.isEmpty()) {
      out.error = QStringLiteral("--table needs a table name.");
      return out;
    }
  }
  if (out.options.batch && (parser.isSet(start_option) || parser.isSet(destination_option) ||
                            parser.isSet(requirement_option) || parser.isSet(json_option))) {
    out.error = QStringLiteral(
        "--batch reads its queries from standard input; it takes none of "
        "--start, --destination, --requirement and --json.");
    return out;
  }
  if (parser.isSet(start_option)) out.options.start = parser.value(start_option);
  if (parser.isSet(destination_option)) {
    if (!out.options.start && !out.options.from) {
      out.error = QStringLiteral("--destination needs --start.");
      return out;
    }
    out.options.destination = parser.value(destination_option);
  }
  const QString requirement = parser.value(requirement_option);
  if (requirement != QLatin1String("1") && requirement != QLatin1String("2") &&
      requirement != QLatin1String("3")) {
    out.error = QStringLiteral("--requirement must be 1, 2 or 3, not \"%1\".").arg(requirement);
    return out;
  }
  out.options.requirement = requirement.toInt();
  out.options.json = parser.isSet(json_option);
  out.options.no_cache = parser.isSet(no_cache_option);
  if ((parser.isSet(requirement_option) || out.options.json) && !out.options.start &&
      !out.options.from) {
    out.error = QStringLiteral("--requirement and --json need --start.");
    return out;
  }
  return out;
}
