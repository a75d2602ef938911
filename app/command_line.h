#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "network/read_limit.h"
#include "routes/requirement.h"

// The limits a run without a window keeps to, each set by an option.
struct RunLimits {
  // A pick on the map farther than this from every piece is an error (--max-snap; a batch
  // line's "max_snap"), in metres on a map in longitude and latitude.
  double max_snap = 1000;
  // Reading the database takes at most this long (--read-timeout).
  std::chrono::milliseconds read_timeout = kDefaultReadLimit;
  // A batch line longer than this gets an error answer unread (--max-line).
  int64_t max_line = int64_t{16} << 20;
  // How many batch lines are answered at once (--jobs); 0: as many as the processors the
  // program may run on.
  int jobs = 0;
};

// The most --jobs a run takes.
inline constexpr int kMaxJobs = 256;

// Whether a point is a longitude within ±180 and a latitude within ±90 (so not NaN).
bool IsLonLat(double lon, double lat);

// The sides a --map-image may have, in pixels.
inline constexpr int kMinImageSide = 16;
inline constexpr int kMaxImageSide = 16384;

// What the command line asks for.
struct Options {
  std::string database = "db2.sqlite";
  // Set when the command line names the database rather than leaving the default.
  bool database_named = false;
  // The road table, when it is not "1" (a PostgreSQL URI may name it itself).
  std::string table;
  // A start road turns the run into one query answered without a window.
  std::optional<std::string> start;
  std::optional<std::string> destination;
  Requirement requirement = Requirement::BestLength;
  // Whether --requirement gave it.
  bool requirement_named = false;
  bool json = false;
  // Queries read from standard input, one JSON object a line, answered without a window.
  bool batch = false;
  // A table of totals between the origins and destinations this file names ("-": standard
  // input), answered without a window (--matrix); written as CSV rather than JSON with
  // --format csv.
  std::optional<std::string> matrix;
  bool csv = false;

  // Picks on the map: the pieces nearest to these points (longitude, latitude) as the start
  // and as the destination, in place of --start and --destination.
  std::optional<std::pair<double, double>> from;
  std::optional<std::pair<double, double>> to;
  // At each point, the piece of the other direction through it is tried too (--either-way).
  bool either_way = false;
  // Adds the route's steps to the answer.
  bool steps = false;
  // Writes the route as GeoJSON into this file.
  std::optional<std::string> geojson;
  // Draws the map into this file (PNG, SVG or PDF by its suffix), this many pixels large.
  std::optional<std::string> map_image;
  int image_width = 1200;
  int image_height = 800;
  // Reads the database itself every time, neither reading nor writing a prepared network
  // in the cache folder (--no-cache).
  bool no_cache = false;

  RunLimits limits;
};

struct ParsedArguments {
  Options options;
  // Set when the arguments cannot be used: say this on stderr and exit with status 2.
  std::optional<std::string> error;
  // Set when help was asked for: print it and exit with status 0.
  std::optional<std::string> help;
  // Set when the version was asked for: print it and exit with status 0.
  std::optional<std::string> version;
};

// Reads the program's arguments (the first is the program itself), as bytes (UTF-8). Needs
// no application object and no Qt.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);
