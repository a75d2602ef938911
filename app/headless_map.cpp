/*
 * Answers the map side of a query: turns points into road pieces, asks the form for the route
 * between them, and adds picks, steps and GeoJSON to the answer. Options or JSON keys are first
 * gathered into a MapQuery, which AskOnMap then carries out. The map's lines are read through
 * MapContext once, when a query first needs them, and are then shared by the batch workers under a
 * mutex and an atomic flag. Code that uses the lines must have had a successful Ensure first.
 */
#include "app/headless_map.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <variant>

#include "app/qt_text.h"
#include "codec/numbers.h"
#include "map/piece_index.h"
#include "map/route_geojson.h"
#include "map/route_steps.h"
#include "network/written_file.h"

// The index is built from the member, after the parameter has been moved into it, so `geometry`
// must stay declared before `index`.
struct MapContext::Data {
  NetworkGeometry geometry;
  PieceIndex index;
  explicit Data(NetworkGeometry g) : geometry(std::move(g)), index(geometry) {}
};

MapContext::MapContext(HeadlessSource& source, std::chrono::milliseconds read_timeout)
    : source_(source), read_timeout_(read_timeout) {}
// Defined here because destroying the held Data needs its full type, which only this file has.
MapContext::~MapContext() = default;

// Null as long as no map data is held, so a caller runs Ensure and checks its error before
// dereferencing this.
const NetworkGeometry* MapContext::geometry() const {
  const Data* read = data();
  return read != nullptr ? &read->geometry : nullptr;
}

// Hands the note out once and leaves none behind. The lock matters because a batch writes answers
// while a worker may still be inside Ensure, setting the note.
std::optional<std::string> MapContext::TakeNote() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(note_, std::nullopt);
}

// The first caller reads the geometry under the lock while others wait for it. The outcome is kept
// either way: a failure is returned to every later call without another read.
std::optional<std::string> MapContext::Ensure(const FormModel& form) {
  // The acquire pairs with the release store at the end, so a thread that sees the flag set also
  // sees the finished `error_` and `data_` without locking; neither changes after that.
  if (settled_.load(std::memory_order_acquire)) return error_;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A thread that waited for the lock finds the outcome already there and must not read the map
  // again.
  if (data_ || error_) return error_;
  GeometryRead read = source_.Geometry(form.network(), read_timeout_);
  // Lines that cannot be measured neither steer a pick nor end up in a route's GeoJSON.
  read.left_out += DropUnusableLines(read.geometry);
  if (read.error)
    error_ = *read.error;
  else if (read.geometry.source == GeometrySource::None)
    error_ = "\"" + source_.Shown() + "\" holds no map of the table \"" + source_.table() +
             "\": neither its pieces' lines nor its columns x and y";
  else
    data_ = std::make_unique<Data>(std::move(read.geometry));
  if (data_) {
    // Adds up three losses: lines the source left out, lines dropped above as unusable, and lines
    // the index refused. With 2, 3 and 1 the note says 6.
    if (const std::size_t left_out = read.left_out + data_->index.LeftOut())
      note_ = std::to_string(left_out) +
              " of the map's lines left out: a point that is not finite, or not a longitude "
              "and latitude; no pick lands on them";
  }
  // Stored last: set any earlier, it would let another thread past the lock before the result is
  // complete.
  settled_.store(true, std::memory_order_release);
  return error_;
}

MapQuery MapQueryOf(const Options& options) {
  MapQuery map;
  if (options.from) map.from = MapPoint{options.from->first, options.from->second};
  if (options.to) map.to = MapPoint{options.to->first, options.to->second};
  map.steps = options.steps;
  map.geojson_file = options.geojson;
  map.image = options.map_image.has_value();
  map.max_snap = options.limits.max_snap;
  map.either_way = options.either_way;
  return map;
}

// Three outcomes: nothing when the key is not a map key, so the caller can call it unknown; an
// empty string when the value was taken into `map`; otherwise the reason it was refused.
std::optional<std::string> ParseMapKey(const std::string& key, const nlohmann::json& value,
                                       MapQuery& map) {
  if (key == "from" || key == "to") {
    // The order of these tests matters: the array and its size are checked before indexing, and
    // each element's type before get<double>(), which throws on a value that is not a number.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() ||
        !value[1].is_number() || !IsLonLat(value[0].get<double>(), value[1].get<double>()))
      return "\"" + key +
             "\" must be [longitude, latitude], from -180 to 180 and from -90 to 90";
    (key == "from" ? map.from : map.to) = MapPoint{value[0].get<double>(), value[1].get<double>()};
    return std::string();
  }
  if (key == "max_snap") {
    const double metres = value.is_number() ? value.get<double>() : 0;
    if (!value.is_number() || !(metres > 0) || !std::isfinite(metres))
      return std::string("\"max_snap\" must be a number of metres above 0");
    map.max_snap = metres;
    return std::string();
  }
  if (key == "steps" || key == "geometry" || key == "either_way") {
    if (!value.is_boolean()) return "\"" + key + "\" must be true or false";
    (key == "steps" ? map.steps : key == "geometry" ? map.geometry : map.either_way) =
        value.get<bool>();
    return std::string();
  }
  return std::nullopt;
}

// Presence counts, not content: a batch line with "start": "" beside "from" is refused too.
std::optional<std::string> CheckMapQuery(const MapQuery& map, bool has_start,
                                         bool has_destination) {
  if (map.from && has_start) return std::string("give \"start\" or \"from\", not both");
  if (map.to && has_destination)
    return std::string("give \"destination\" or \"to\", not both");
  return std::nullopt;
}

namespace {

// The picked record: its number in the table and how far the point was from its piece; with
// --either-way also the piece of the other direction through the point, where there is one.
struct Picked {
  std::size_t record;
  double metres;
  std::optional<std::size_t> other;
};

// The piece nearest to `point` for the pick `key`, or why there is none within `max_snap`.
std::variant<Picked, MapError> Nearest(const MapContext::Data& data, const MapPoint& point,
                                       const char* key, double max_snap, bool either_way) {
  const auto hit = data.index.Nearest(point);
  if (!hit) return MapError{"the map has no piece to pick", 2};
  // Written as a negated comparison so that a NaN distance is refused as well. A piece exactly at
  // the limit is still picked: 50 m passes with a `max_snap` of 50.
  if (!(hit->distance <= max_snap))
    return MapError{std::string(key) + " " + NumberG(point.x, 10) + "," + NumberG(point.y, 10) +
                        ": no piece within " + NumberG(max_snap, 10) + " m; the nearest is " +
                        NumberFixed(hit->distance, 2) +
                        " m away (--max-snap or \"max_snap\" allows more)",
                    2};
  Picked picked{hit->record, hit->distance, std::nullopt};
  if (either_way)
    if (const auto other = data.index.OtherWay(point, *hit)) picked.other = other->record;
  return picked;
}

// `pick.record` is an index into the network's nodes; what is shown is the node's own number. JSON
// and text both use the rounded distance, so 12.3456 m becomes 12.35 in each.
void AddPick(const FormModel& form, const char* key, const Picked& pick, Answer& answer) {
  const DList& node = *form.network().network_nodes[pick.record];
  // Centimetres are as close as a point on a map means anything.
  const double metres = std::round(pick.metres * 100) / 100;
  answer.map_json[std::string(key) + "_record"] = node.number;
  answer.map_json[std::string(key) + "_metres"] = metres;
  answer.map_lines.push_back(std::string(key) + ": record " + std::to_string(node.number) + " " +
                             std::string(form.network().Name(node)) + ", " + NumberFixed(metres, 2) + " m");
}

// The GeoJSON for a batch answer's "geometry": compact, its values spelt as the rest of the
// answer's line spells them.
class LineGeoJsonSink : public GeoJsonSink {
 public:
  explicit LineGeoJsonSink(std::string& out) : out_(out) {}
  void Text(std::string_view text) override { out_ += text; }
  void String(const std::string& utf8) override { out_ += JsonString(utf8); }
  void Number(double value) override {
    // JSON has no spelling for infinity or NaN, so such values become null.
    out_ += std::isfinite(value) ? NumberShortest(value) : std::string("null");
  }
  void Integer(int64_t value) override { out_ += std::to_string(value); }

 private:
  std::string& out_;
};

// The GeoJSON file, written in blocks as it is made.
class FileGeoJsonSink : public PlainGeoJsonSink {
 public:
  explicit FileGeoJsonSink(WrittenFile& file) : file_(file) {}
  // False when a block could not be written.
  bool Flush() {
    // A failure sticks: once a write fails, later blocks are discarded rather than written after a
    // gap, and every later Flush returns false.
    if (ok_ && !block_.empty()) ok_ = file_.Write(block_.data(), block_.size());
    block_.clear();
    return ok_;
  }

 protected:
  void Write(std::string_view text) override {
    block_ += text;
    // Text goes out only once 65536 bytes have gathered, so the last part stays in `block_` until
    // the user of the sink calls Flush; destruction does not write it.
    if (block_.size() >= (std::size_t{1} << 16)) Flush();
  }

 private:
  WrittenFile& file_;
  std::string block_;
  bool ok_ = true;
};

// The steps of the shown route. The plain-text lines carry the units: the database's where it
// names them, else the form's kilometres and a time without a unit. A route that does not
// exist has no steps, and no lines for them.
void AddSteps(const FormModel& form, const std::optional<RoadUnits>& units, Answer& answer) {
  const RouteSteps& steps = form.route_steps();
  // The form's unit stands in only when the database names no units at all. Units with an empty
  // length unit print the bare number.
  const std::string length_unit = units ? units->length_unit : form.length_unit_text;
  const std::string time_unit = units ? units->time_unit : std::string();
  const auto figure = [](double value, const std::string& unit) {
    const std::string number = NumberG(value, 12);
    return unit.empty() ? number : number + ' ' + unit;
  };
  nlohmann::json list = nlohmann::json::array();
  for (const RouteStep& s : steps.steps) {
    list.push_back({{"name", s.name}, {"length", s.length}, {"time", s.time}});
    answer.map_lines.push_back("step: " + s.name + ", " + figure(s.length, length_unit) + ", " +
                               figure(s.time, time_unit));
  }
  answer.map_json["steps"] = std::move(list);
  answer.map_json["total_length"] = steps.total_length;
  answer.map_json["total_time"] = steps.total_time;
  // For a route without steps the JSON still gets an empty list and the totals; only the text
  // lines are left out.
  if (!steps.steps.empty())
    answer.map_lines.push_back("steps total: " + figure(steps.total_length, length_unit) + ", " +
                               figure(steps.total_time, time_unit));
}

}  // namespace

// Resolves the points, asks the form, settles the direction, then adds the outputs. The first
// error ends the query; its status becomes the exit status of a single query, 1 for a map or file
// that fails and 2 for a query that cannot be asked.
std::optional<MapError> AskOnMap(FormModel& form, const Query& query, const MapQuery& map,
                                 MapContext& context, Answer& answer) {
  // Steps alone need no lines, so such a query never causes the geometry to be read.
  const bool lines = map.from || map.to || map.geometry || map.geojson_file;
  if (lines)
    if (const auto error = context.Ensure(form)) return MapError{*error, 1};
  // May be null when `lines` is false. Each use below is reached only with a point, `geometry` or
  // `geojson_file`, the very conditions that made Ensure run.
  const MapContext::Data* data = context.data();

  // Each point resolved to its piece before the form is asked anything.
  std::optional<Picked> from, to;
  for (const auto& [point, key, picked] :
       {std::tuple{&map.from, "from", &from}, std::tuple{&map.to, "to", &to}}) {
    if (!*point) continue;
    auto pick = Nearest(*data, **point, key, map.max_snap, map.either_way);
    if (const auto* error = std::get_if<MapError>(&pick)) return *error;
    *picked = std::get<Picked>(pick);
  }
  // A picked end is passed by record with an empty name, a typed one by name with no record.
  // Asking for the other direction falls back to the first piece where there is no other.
  const auto start_of = [&](bool other) {
    return from ? QueryEnd{{}, other && from->other ? from->other : from->record}
                : QueryEnd{query.start, std::nullopt};
  };
  const auto destination_of = [&](bool other) -> std::optional<QueryEnd> {
    if (to) return QueryEnd{{}, other && to->other ? to->other : to->record};
    if (query.destination) return QueryEnd{*query.destination, std::nullopt};
    return std::nullopt;
  };
  const bool keep_records = map.steps || map.geometry || map.geojson_file || map.image;
  if (!AskPicks(form, start_of(false), destination_of(false), query.requirement, keep_records,
                answer))
    return MapError{NotListedError(query.start), 2};

  // The other direction's pieces, at each end where there is one: the lesser total answers;
  // of equal totals the one tried first, the right-hand pieces before the others. The totals
  // are the searches' own numbers; the other pairings are searched on copies of the state
  // as loaded, and the form is asked again only when one of them answers.
  if (map.either_way && destination_of(false)) {
    const bool other_start = from && from->other, other_end = to && to->other;
    // With no route between the first pieces the total to beat is infinite, so any pairing that
    // has a route wins.
    double best = form.shown_total().value_or(std::numeric_limits<double>::infinity());
    std::pair<bool, bool> chosen{false, false};
    for (const std::pair<bool, bool>& other :
         {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
      // Skips pairings that would only repeat a search: if just the start has another piece, only
      // {true, false} is tried.
      if ((other.first && !other_start) || (other.second && !other_end)) continue;
      const QueryEnd start = start_of(other.first);
      const QueryEnd end = *destination_of(other.second);
      const std::optional<double> total =
          form.TotalFor(start.record, start.name, end.record, end.name, query.requirement);
      // Strictly less, so ties keep the earlier pairing: totals of 12 first, then 11.5, 11.5 and
      // 13 choose {true, false}.
      if (total && *total < best) {
        best = *total;
        chosen = other;
      }
    }
    if (chosen != std::pair{false, false}) {
      // The form and the answer show the route chosen.
      form.RestoreLoaded();
      AskPicks(form, start_of(chosen.first), destination_of(chosen.second), query.requirement,
               keep_records, answer);
    }
    // Done only after the last ask, since `start_of` and `destination_of` read `record`. The picks
    // added next then name the pieces that the route really uses.
    if (from && chosen.first) from->record = *from->other;
    if (to && chosen.second) to->record = *to->other;
  }
  if (from) AddPick(form, "from", *from, answer);
  if (to) AddPick(form, "to", *to, answer);

  if (destination_of(false)) {
    // A single query sets the answer's units beforehand, but a batch sets them only after the line
    // is answered, so there the context's units are used.
    if (map.steps) AddSteps(form, answer.units ? answer.units : context.units, answer);
    if (map.geometry || map.geojson_file) {
      WeightUnits units;
      if (const auto& named = answer.units ? answer.units : context.units) {
        units.length = named->length_unit;
        units.time = named->time_unit;
      }
      if (map.geometry) {
        LineGeoJsonSink sink(answer.geometry);
        WriteRouteGeoJson(sink, form.network(), data->geometry, form.route_path(),
                          form.route_steps(), units);
      }
      if (map.geojson_file) {
        const auto cannot = [&](const std::string& why) {
          return MapError{"cannot write \"" + *map.geojson_file + "\": " + why, 1};
        };
        WrittenFile file(*map.geojson_file);
        std::vector<std::string> reading;
        if (!context.source().File().empty()) reading.push_back(context.source().File());
        if (const auto why = file.Open(reading)) return cannot(*why);
        FileGeoJsonSink sink(file);
        WriteRouteGeoJson(sink, form.network(), data->geometry, form.route_path(),
                          form.route_steps(), units);
        sink.Text("\n");
        // Sends out what is still in the block and brings up any earlier write failure, so Commit
        // is reached only when every block was written.
        if (!sink.Flush()) return cannot(file.error());
        if (const auto why = file.Commit()) return cannot(*why);
      }
    }
  }
  // Comes after the choice of direction, so what is copied from the form belongs to the ask that
  // answered.
  CopyBoxes(form, answer);
  return std::nullopt;
}

// Picks a piece by the same rules as a query's points, without asking the form. The context's data
// is dereferenced unchecked, so Ensure must have succeeded before.
std::variant<MapPick, MapError> PickOnMap(const MapContext& context, const MapPoint& point,
                                          const std::string& key, double max_snap,
                                          bool either_way) {
  auto pick = Nearest(*context.data(), point, key.c_str(), max_snap, either_way);
  if (const auto* error = std::get_if<MapError>(&pick)) return *error;
  const Picked& picked = std::get<Picked>(pick);
  return MapPick{picked.record, picked.metres, picked.other};
}
