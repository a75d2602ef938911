#include "app/headless_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <variant>

#include "map/piece_index.h"
#include "map/route_geojson.h"
#include "map/route_steps.h"
#include "map/source_geometry.h"
#include "network/road_source.h"
#include "network/written_file.h"

struct MapContext::Data {
  NetworkGeometry geometry;
  PieceIndex index;
  explicit Data(NetworkGeometry g) : geometry(std::move(g)), index(geometry) {}
};

MapContext::MapContext(RoadSource& source, std::chrono::milliseconds read_timeout)
    : source_(source), read_timeout_(read_timeout) {}
MapContext::~MapContext() = default;

const NetworkGeometry* MapContext::geometry() const {
  return data_ ? &data_->geometry : nullptr;
}

std::optional<QString> MapContext::TakeNote() { return std::exchange(note_, std::nullopt); }

std::optional<QString> MapContext::Ensure(const FormModel& form) {
  if (data_ || error_) return error_;
  GeometryRead read = prepared != nullptr ? prepared->Geometry(source_, form.state(), read_timeout_)
                                          : ReadSourceGeometry(source_, form.state(), read_timeout_);
  // Lines that cannot be measured neither steer a pick nor end up in a route's GeoJSON.
  read.left_out += DropUnusableLines(read.geometry);
  if (read.error)
    error_ = QString::fromStdString(*read.error);
  else if (read.geometry.source == GeometrySource::None)
    error_ = QStringLiteral(
                 "\"%1\" holds no map of the table \"%2\": neither its pieces' lines nor its "
                 "columns x and y")
                 .arg(source_.Shown(), QString::fromStdString(source_.table()));
  else
    data_ = std::make_unique<Data>(std::move(read.geometry));
  if (data_) {
    if (const std::size_t left_out = read.left_out + data_->index.LeftOut())
      note_ = QStringLiteral(
                  "%1 of the map's lines left out: a point that is not finite, or not a "
                  "longitude and latitude; no pick lands on them")
                  .arg(left_out);
  }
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

std::optional<QString> ParseMapKey(const QString& key, const QJsonValue& value, MapQuery& map) {
  if (key == QLatin1String("from") || key == QLatin1String("to")) {
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble() ||
        !IsLonLat(a[0].toDouble(), a[1].toDouble()))
      return QStringLiteral(
                 "\"%1\" must be [longitude, latitude], from -180 to 180 and from -90 to 90")
          .arg(key);
    (key == QLatin1String("from") ? map.from : map.to) = MapPoint{a[0].toDouble(), a[1].toDouble()};
    return QString();
  }
  if (key == QLatin1String("max_snap")) {
    const double metres = value.toDouble(0);
    if (!value.isDouble() || !(metres > 0) || !std::isfinite(metres))
      return QStringLiteral("\"max_snap\" must be a number of metres above 0");
    map.max_snap = metres;
    return QString();
  }
  if (key == QLatin1String("steps") || key == QLatin1String("geometry") ||
      key == QLatin1String("either_way")) {
    if (!value.isBool()) return QStringLiteral("\"%1\" must be true or false").arg(key);
    (key == QLatin1String("steps")      ? map.steps
     : key == QLatin1String("geometry") ? map.geometry
                                        : map.either_way) = value.toBool();
    return QString();
  }
  return std::nullopt;
}

std::optional<QString> CheckMapQuery(const MapQuery& map, bool has_start, bool has_destination) {
  if (map.from && has_start) return QStringLiteral("give \"start\" or \"from\", not both");
  if (map.to && has_destination) return QStringLiteral("give \"destination\" or \"to\", not both");
  return std::nullopt;
}

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The picked record: its number in the table and how far the point was from its piece; with
// --either-way also the piece of the other direction through the point, where there is one.
struct Picked {
  std::size_t record;
  double metres;
  std::optional<std::size_t> other;
};

// The total the form shows for `requirement`: the time for 3, else the distance; infinite
// where it shows none.
double ShownTotal(const FormModel& form, int requirement) {
  QString text = FromUtf8(requirement == 3 ? form.time_text : form.distance_text);
  text.replace(FromUtf8(form.decimal_point), QStringLiteral("."));
  bool ok = false;
  const double total = text.toDouble(&ok);
  return ok ? total : std::numeric_limits<double>::infinity();
}

// The piece nearest to `point` for the pick `key`, or why there is none within `max_snap`.
std::variant<Picked, MapError> Nearest(const MapContext::Data& data, const MapPoint& point,
                                       const char* key, double max_snap, bool either_way) {
  const auto hit = data.index.Nearest(point);
  if (!hit) return MapError{QStringLiteral("the map has no piece to pick"), 2};
  if (!(hit->distance <= max_snap))
    return MapError{QStringLiteral("%1 %2,%3: no piece within %4 m; the nearest is %5 m away "
                                   "(--max-snap or \"max_snap\" allows more)")
                        .arg(QLatin1String(key))
                        .arg(point.x, 0, 'g', 10)
                        .arg(point.y, 0, 'g', 10)
                        .arg(max_snap, 0, 'g', 10)
                        .arg(hit->distance, 0, 'f', 2),
                    2};
  Picked picked{hit->record, hit->distance, std::nullopt};
  if (either_way)
    if (const auto other = data.index.OtherWay(point, *hit)) picked.other = other->record;
  return picked;
}

void AddPick(const FormModel& form, const char* key, const Picked& pick, Answer& answer) {
  const DList& node = *form.state().network_nodes[pick.record];
  // Centimetres are as close as a point on a map means anything.
  const double metres = std::round(pick.metres * 100) / 100;
  answer.map_json.insert(QStringLiteral("%1_record").arg(QLatin1String(key)), node.number);
  answer.map_json.insert(QStringLiteral("%1_metres").arg(QLatin1String(key)), metres);
  answer.map_lines.append(QStringLiteral("%1: record %2 %3, %4 m")
                              .arg(QLatin1String(key))
                              .arg(node.number)
                              .arg(FromUtf8(node.roadname))
                              .arg(metres, 0, 'f', 2));
}

// The GeoJSON for a batch answer's "geometry": compact, its values spelt as Qt's JSON
// writer spells them, like the rest of the answer's line.
class QtGeoJsonSink : public GeoJsonSink {
 public:
  explicit QtGeoJsonSink(QByteArray& out) : out_(out) {}
  void Text(std::string_view text) override {
    out_.append(text.data(), static_cast<qsizetype>(text.size()));
  }
  void String(const std::string& utf8) override {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(utf8)})
                                 .toJson(QJsonDocument::Compact);
    out_.append(array.constData() + 1, array.size() - 2);
  }
  void Number(double value) override {
    out_ += std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
                                 : QByteArray("null");
  }
  void Integer(int64_t value) override { out_ += QByteArray::number(value); }

 private:
  QByteArray& out_;
};

// The GeoJSON file, written in blocks as it is made.
class DeviceGeoJsonSink : public PlainGeoJsonSink {
 public:
  explicit DeviceGeoJsonSink(QIODevice& device) : device_(device) {}
  // False when a block could not be written.
  bool Flush() {
    if (ok_ && !block_.empty())
      ok_ = device_.write(block_.data(), static_cast<qint64>(block_.size())) ==
            static_cast<qint64>(block_.size());
    block_.clear();
    return ok_;
  }

 protected:
  void Write(std::string_view text) override {
    block_ += text;
    if (block_.size() >= (std::size_t{1} << 16)) Flush();
  }

 private:
  QIODevice& device_;
  std::string block_;
  bool ok_ = true;
};

// The steps of the shown route. The plain-text lines carry the units: the database's where it
// names them, else the form's kilometres and a time without a unit. A route that does not
// exist has no steps, and no lines for them.
void AddSteps(const FormModel& form, const std::optional<RoadUnits>& units, Answer& answer) {
  const RouteSteps& steps = form.route_steps();
  const QString length_unit = FromUtf8(units ? units->length_unit : form.length_unit_text);
  const QString time_unit = units ? FromUtf8(units->time_unit) : QString();
  const auto figure = [](double value, const QString& unit) {
    const QString number = QString::number(value, 'g', 12);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
  };
  QJsonArray list;
  for (const RouteStep& s : steps.steps) {
    list.append(QJsonObject{{QStringLiteral("name"), FromUtf8(s.name)},
                            {QStringLiteral("length"), s.length},
                            {QStringLiteral("time"), s.time}});
    answer.map_lines.append(
        QStringLiteral("step: %1, %2, %3")
            .arg(FromUtf8(s.name), figure(s.length, length_unit), figure(s.time, time_unit)));
  }
  answer.map_json.insert(QStringLiteral("steps"), list);
  answer.map_json.insert(QStringLiteral("total_length"), steps.total_length);
  answer.map_json.insert(QStringLiteral("total_time"), steps.total_time);
  if (!steps.steps.empty())
    answer.map_lines.append(
        QStringLiteral("steps total: %1, %2")
            .arg(figure(steps.total_length, length_unit), figure(steps.total_time, time_unit)));
}

}  // namespace

std::optional<MapError> AskOnMap(FormModel& form, const Query& query, const MapQuery& map,
                                 MapContext& context, Answer& answer) {
  const bool lines = map.from || map.to || map.geometry || map.geojson_file;
  if (lines)
    if (const auto error = context.Ensure(form)) return MapError{*error, 1};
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
  const auto start_of = [&](bool other) {
    return from ? QueryEnd{{}, other && from->other ? from->other : from->record}
                : QueryEnd{query.start.toStdString(), std::nullopt};
  };
  const auto destination_of = [&](bool other) -> std::optional<QueryEnd> {
    if (to) return QueryEnd{{}, other && to->other ? to->other : to->record};
    if (query.destination) return QueryEnd{query.destination->toStdString(), std::nullopt};
    return std::nullopt;
  };
  const bool keep_records = map.steps || map.geometry || map.geojson_file || map.image;
  if (!AskPicks(form, start_of(false), destination_of(false), query.requirement, keep_records,
                answer))
    return MapError{NotListedError(query.start), 2};

  // The other direction's pieces, at each end where there is one: the lesser total answers;
  // of equal totals the one tried first, the right-hand pieces before the others.
  if (map.either_way && destination_of(false)) {
    const bool other_start = from && from->other, other_end = to && to->other;
    double best = ShownTotal(form, query.requirement);
    std::pair<bool, bool> chosen{false, false}, last{false, false};
    for (const std::pair<bool, bool>& other :
         {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
      if ((other.first && !other_start) || (other.second && !other_end)) continue;
      form.RestoreLoaded();
      AskPicks(form, start_of(other.first), destination_of(other.second), query.requirement,
               keep_records, answer);
      last = other;
      const double total = ShownTotal(form, query.requirement);
      if (total < best) {
        best = total;
        chosen = other;
      }
    }
    if (last != chosen) {
      // The form and the answer show the route chosen: asked once more.
      form.RestoreLoaded();
      AskPicks(form, start_of(chosen.first), destination_of(chosen.second), query.requirement,
               keep_records, answer);
    }
    if (from && chosen.first) from->record = *from->other;
    if (to && chosen.second) to->record = *to->other;
  }
  if (from) AddPick(form, "from", *from, answer);
  if (to) AddPick(form, "to", *to, answer);

  if (destination_of(false)) {
    if (map.steps) AddSteps(form, answer.units ? answer.units : context.units, answer);
    if (map.geometry || map.geojson_file) {
      WeightUnits units;
      if (const auto& named = answer.units ? answer.units : context.units) {
        units.length = named->length_unit;
        units.time = named->time_unit;
      }
      if (map.geometry) {
        QtGeoJsonSink sink(answer.geometry);
        WriteRouteGeoJson(sink, form.state(), data->geometry, form.route_path(),
                          form.route_steps(), units);
      }
      if (map.geojson_file) {
        const auto cannot = [&](const QString& why) {
          return MapError{QStringLiteral("cannot write \"%1\": %2").arg(*map.geojson_file, why), 1};
        };
        WrittenFile file(*map.geojson_file);
        QStringList reading;
        if (!context.source().File().isEmpty()) reading.append(context.source().File());
        if (const auto why = file.Open(reading)) return cannot(*why);
        DeviceGeoJsonSink sink(file.device());
        WriteRouteGeoJson(sink, form.state(), data->geometry, form.route_path(),
                          form.route_steps(), units);
        sink.Text("\n");
        if (!sink.Flush()) return cannot(file.device().errorString());
        if (const auto why = file.Commit()) return cannot(*why);
      }
    }
  }
  CopyBoxes(form, answer);
  return std::nullopt;
}
