#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app/answer.h"
#include "app/command_line.h"
#include "form/form_model.h"
#include "app/headless_source.h"
#include "map/geometry.h"

// Picks on the map without a window (--from, --to; batch keys "from" and "to"), and what the
// map adds to an answer: the picked records and how far each point was from its piece, the
// route's steps (--steps, "steps") and its GeoJSON (--geojson FILE, "geometry").

struct MapQuery {
  std::optional<MapPoint> from;  // longitude, latitude
  std::optional<MapPoint> to;
  bool steps = false;
  bool geometry = false;                // the GeoJSON into the answer (batch)
  bool image = false;                   // a picture of the route (--map-image)
  std::optional<std::string> geojson_file;  // the GeoJSON into this file
  // How far a point may be from the piece it picks (RunLimits::max_snap).
  double max_snap = RunLimits{}.max_snap;
  // At each point, the piece of the other direction through it is tried too, and the
  // lesser total answers (--either-way, "either_way").
  bool either_way = false;

  bool any() const { return from || to || steps || geometry || geojson_file || image; }
};

MapQuery MapQueryOf(const Options& options);

// A batch line's key: none when `key` is not one of the map's, an empty text when it was
// read into `map`, else why its value is wrong.
std::optional<std::string> ParseMapKey(const std::string& key, const nlohmann::json& value,
                                       MapQuery& map);

// Why a batch line's keys do not go together, if they do not.
std::optional<std::string> CheckMapQuery(const MapQuery& map, bool has_start, bool has_destination);

// The lines of the pieces and their index, read once per run when first needed. Shared by
// the workers of a batch: the first to need the lines reads them, under the context's lock,
// and every query after only reads them.
class MapContext {
 public:
  // The lines of the table `source` reads, which must outlive the context.
  explicit MapContext(HeadlessSource& source,
                      std::chrono::milliseconds read_timeout = kDefaultReadLimit);
  ~MapContext();
  // Reads the lines for the network `form` loaded; why not, when the database has none.
  std::optional<std::string> Ensure(const FormModel& form);
  // Once, after the lines were read with some left out: the note that says how many.
  std::optional<std::string> TakeNote();

  // The database's units, for the GeoJSON of answers that do not carry them.
  std::optional<RoadUnits> units;
  struct Data;
  const HeadlessSource& source() const { return source_; }
  // The lines and their index, once Ensure has read them.
  const Data* data() const {
    return settled_.load(std::memory_order_acquire) ? data_.get() : nullptr;
  }
  // The lines, once Ensure has read them.
  const NetworkGeometry* geometry() const;

 private:
  HeadlessSource& source_;
  std::chrono::milliseconds read_timeout_;
  std::mutex mutex_;
  std::atomic<bool> settled_{false};  // whether `data_` or `error_` is final
  std::unique_ptr<Data> data_;
  std::optional<std::string> error_;
  std::optional<std::string> note_;
};

struct MapError {
  std::string text;
  int status = 2;  // as RunQuery's: 1 the database (or an output file), 2 the query
};

// Asks `form` the query (AskPicks), with the start picked at `map.from` (else `query.start`
// in the start list) and the destination at `map.to` (else `query.destination`), each point
// resolved to the piece the map's pick rule gives (PieceIndex), and adds what `map` asks for
// to `answer`. Says why when the query cannot be asked.
std::optional<MapError> AskOnMap(FormModel& form, const Query& query, const MapQuery& map,
                                 MapContext& context, Answer& answer);

// The piece a point picks, as --from and --to pick it (the map's pick rule, within
// `max_snap`): its record, how far the point was from it, and with `either_way` the piece of
// the other direction through the point, where there is one. Why not, naming the point as
// `key`, when none lies within reach. The context's lines must have been read (Ensure).
struct MapPick {
  std::size_t record;
  double metres;
  std::optional<std::size_t> other;
};
std::variant<MapPick, MapError> PickOnMap(const MapContext& context, const MapPoint& point,
                                          const std::string& key, double max_snap,
                                          bool either_way);
