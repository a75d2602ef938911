#include "app/headless_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "map/geometry_reader.h"
#include "map/pg_geometry_reader.h"
#include "map/piece_index.h"
#include "map/route_geojson.h"
#include "map/route_steps.h"
#include "network/pg_location.h"
#include "network/written_file.h"

struct MapContext::Data {
  NetworkGeometry geometry;
  PieceIndex index;
  explicit Data(NetworkGeometry g) : geometry(std::move(g)), index(geometry) {}
};

MapContext::MapContext(QString database, QString table,
                       std::chrono::milliseconds read_timeout)
    : database_(std::move(database)), table_(std::move(table)), read_timeout_(read_timeout) {}
MapContext::~MapContext() = default;

std::optional<QString> MapContext::TakeNote() { return std::exchange(note_, std::nullopt); }

std::optional<QString> MapContext::Ensure(const FormModel& form) {
  if (data_ || error_) return error_;
  const std::string database = database_.toStdString();
  GeometryRead read =
      IsPostgresUri(database)
          ? ReadPgNetworkGeometry(database, table_.toStdString(), form.state())
      : prepared != nullptr
          ? prepared->Geometry(database_.toLocal8Bit().toStdString(), form.state(), read_timeout_)
          : ReadNetworkGeometry(database_.toLocal8Bit().toStdString(), form.state(),
                                read_timeout_);
  // Lines that cannot be measured neither steer a pick nor end up in a route's GeoJSON.
  read.left_out += DropUnusableLines(read.geometry);
  if (read.error)
    error_ = QString::fromStdString(*read.error);
  else if (read.geometry.source == GeometrySource::None)
    error_ =
        QStringLiteral("\"%1\" holds no map: neither the pieces' lines nor the columns x and y")
            .arg(QString::fromStdString(WithoutPassword(database)));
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
  map.max_snap = options.limits.max_snap;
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
  if (key == QLatin1String("steps") || key == QLatin1String("geometry")) {
    if (!value.isBool()) return QStringLiteral("\"%1\" must be true or false").arg(key);
    (key == QLatin1String("steps") ? map.steps : map.geometry) = value.toBool();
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

// The picked record: its number in the table and how far the point was from its piece.
struct Picked {
  std::size_t record;
  double metres;
};

// The piece nearest to `point` for the pick `key`, or why there is none within `max_snap`.
std::variant<Picked, MapError> Nearest(const MapContext::Data& data, const MapPoint& point,
                                       const char* key, double max_snap) {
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
  return Picked{hit->record, hit->distance};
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

  // The start: a click on the map, or a pick in the start list.
  if (map.from) {
    const auto pick = Nearest(*data, *map.from, "from", map.max_snap);
    if (const auto* error = std::get_if<MapError>(&pick)) return *error;
    form.PickStartRecord(std::get<Picked>(pick).record);
    AddPick(form, "from", std::get<Picked>(pick), answer);
  } else {
    const std::string start = query.start.toStdString();
    const auto& items = form.start_items;
    if (std::find(items.begin(), items.end(), start) == items.end()) {
      CopyBoxes(form, answer);
      return MapError{NotListedError(query.start), 2};
    }
    form.start_text = start;
    form.ComboBox1Click();
  }
  answer.destinations.clear();
  for (const std::string& name : form.destination_items) answer.destinations.append(FromUtf8(name));

  if (map.to || query.destination) {
    if (map.to) {
      const auto pick = Nearest(*data, *map.to, "to", map.max_snap);
      if (const auto* error = std::get_if<MapError>(&pick)) return *error;
      form.PickDestinationRecord(std::get<Picked>(pick).record);
      AddPick(form, "to", std::get<Picked>(pick), answer);
    } else {
      form.destination_text = query.destination->toStdString();
      // A name that is not listed is typed in, which picks nothing.
      const auto& items = form.destination_items;
      if (std::find(items.begin(), items.end(), form.destination_text) != items.end())
        form.ComboBox2Click();
    }
    constexpr Requirement kRequirements[] = {Requirement::BestLength, Requirement::TracedRoute,
                                             Requirement::BestTime};
    form.requirement = kRequirements[std::clamp(query.requirement, 1, 3) - 1];
    form.keep_route_records = map.steps || map.geometry || map.geojson_file;
    form.Button1Click();
    answer.route = FromUtf8(form.route_text);
    answer.distance = FromUtf8(form.distance_text);
    answer.time = FromUtf8(form.time_text);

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
        if (!IsPostgresUri(context.database().toStdString())) reading.append(context.database());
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
