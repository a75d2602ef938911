#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "codec/numbers.h"
#include "import/readers.h"
#include "import/way_tags.h"

// The file is read as a stream of parse events, never held whole: only the feature being
// read and the ways kept so far are in memory.

namespace {

// A coordinate's identity: ways meet where they hold exactly the same numbers.
struct PlaceKey {
  double lon, lat;
  bool operator==(const PlaceKey& o) const { return lon == o.lon && lat == o.lat; }
};

struct PlaceKeyHash {
  std::size_t operator()(const PlaceKey& k) const {
    std::uint64_t a, b;
    std::memcpy(&a, &k.lon, sizeof a);
    std::memcpy(&b, &k.lat, sizeof b);
    return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ULL ^ b);
  }
};

constexpr std::size_t kKeys = std::size(kProfileKeys);

// The tag values of one feature, for the keys the profile reads.
struct FeatureTags {
  std::string values[kKeys];
  bool present[kKeys] = {};
  // The first key whose value holds a NUL, which the tag lookup would cut short.
  std::string cut_key;
  void Set(const std::string& key, std::string value) {
    for (std::size_t i = 0; i < kKeys; ++i) {
      if (key == kProfileKeys[i]) {
        if (value.find('\0') != std::string::npos && cut_key.empty()) cut_key = key;
        values[i] = std::move(value);
        present[i] = true;
      }
    }
  }
  const char* Get(std::string_view key) const {
    for (std::size_t i = 0; i < kKeys; ++i)
      if (key == kProfileKeys[i]) return present[i] ? values[i].c_str() : nullptr;
    return nullptr;
  }
};

class GeoJsonHandler : public nlohmann::json_sax<nlohmann::json> {
 public:
  GeoJsonHandler(RoadSource& source, std::istream& in, double size, Progress& progress)
      : source_(source), in_(in), size_(size), progress_(progress) {}

  bool is_collection() const { return collection_type_ == "FeatureCollection" && has_features_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t v) override {
    if (Top() == Role::Feature && key_ == "id") feature_id_ = std::to_string(v);
    return Number(static_cast<double>(v), std::to_string(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (Top() == Role::Feature && key_ == "id") feature_id_ = std::to_string(v);
    return Number(static_cast<double>(v), std::to_string(v));
  }
  bool number_float(number_float_t v, const string_t& text) override { return Number(v, text); }
  bool binary(binary_t&) override { return true; }

  bool string(string_t& value) override {
    const Role role = Top();
    if (role == Role::Root && key_ == "type") {
      collection_type_ = value;
    } else if (role == Role::Properties) {
      properties_.Set(key_, value);
    } else if (role == Role::Tags) {
      tags_.Set(key_, value);
      has_tags_ = true;
    } else if (role == Role::Geometry && key_ == "type") {
      geometry_type_ = value;
    } else if (role == Role::Feature && key_ == "id") {
      feature_id_ = "\"" + value + "\"";
    }
    return true;
  }

  bool key(string_t& value) override {
    key_ = value;
    return true;
  }

  bool start_object(std::size_t) override {
    Push(false);
    return true;
  }
  bool start_array(std::size_t) override {
    Push(true);
    return true;
  }

  bool end_object() override {
    if (Top() == Role::Feature && !EndFeature()) return false;
    stack_.pop_back();
    return true;
  }

  bool end_array() override {
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.role != Role::Coordinates) return true;
    if (frame.holds_numbers && frame.holds_arrays)
      return Refuse("has coordinates that mix numbers and arrays in one array");
    if (frame.holds_numbers) {
      if (point_.size() >= 2) {
        // Refused as the OpenStreetMap readers refuse such a node: a piece to it would have
        // no meaningful length.
        const double lon = point_[0], lat = point_[1];
        if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180.0 ||
            std::fabs(lat) > 90.0)
          return Refuse("has the coordinate [" + Text(lon) + ", " + Text(lat) +
                        "], outside longitude -180 to 180 and latitude -90 to 90");
        // A point belongs to the line that holds it; a Point geometry's lone position is no
        // part of any line.
        if (!stack_.empty() && stack_.back().role == Role::Coordinates)
          line_.push_back({lon, lat});
      }
      point_.clear();
    } else if (frame.holds_arrays) {
      // The points pushed since this array opened are its line, whatever came before.
      if (frame.line_start < line_.size()) {
        lines_.emplace_back(line_.begin() + static_cast<std::ptrdiff_t>(frame.line_start),
                            line_.end());
        line_depths_.push_back(frame.depth);
      }
      line_.resize(frame.line_start);
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_ = "cannot read it as GeoJSON at byte " + std::to_string(position) + ": " + e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  enum class Role { Root, Features, Feature, Properties, Tags, Geometry, Coordinates, Other };
  struct Frame {
    Role role;
    bool holds_numbers = false;  // a point: [lon, lat, ...]
    bool holds_arrays = false;   // a line ([[lon, lat], ...]) or an array of lines
    // For a coordinates array: how many points line_ held when it opened. Its own points
    // follow them, so that no point of one array reaches the line of another.
    std::size_t line_start = 0;
    int depth = 0;  // 1 for a geometry's coordinates array, 2 for an array in it, ...
  };

  static std::string Text(double v) { return NumberG(v, 17); }

  // Stops the parse with an error naming the feature being read.
  bool Refuse(const std::string& what) {
    error_ = "feature " + std::to_string(source_.ways_seen + 1) +
             (feature_id_.empty() ? "" : " (id " + feature_id_ + ")") + " " + what;
    return false;
  }

  Role Top() const { return stack_.empty() ? Role::Other : stack_.back().role; }

  void Push(bool array) {
    Role role = Role::Other;
    if (stack_.empty()) {
      role = array ? Role::Other : Role::Root;
    } else {
      switch (Top()) {
        case Role::Root:
          if (array && key_ == "features") {
            role = Role::Features;
            has_features_ = true;
          }
          break;
        case Role::Features:
          if (!array) role = Role::Feature;
          break;
        case Role::Feature:
          if (!array && key_ == "properties") role = Role::Properties;
          if (!array && key_ == "geometry") role = Role::Geometry;
          break;
        case Role::Properties:
          if (!array && key_ == "tags") role = Role::Tags;
          break;
        case Role::Geometry:
          if (array && key_ == "coordinates") role = Role::Coordinates;
          break;
        case Role::Coordinates:
          if (array) role = Role::Coordinates;
          break;
        default:
          break;
      }
    }
    int depth = 0;
    if (role == Role::Coordinates) {
      depth = 1;
      if (Top() == Role::Coordinates) {
        stack_.back().holds_arrays = true;
        depth = stack_.back().depth + 1;
      }
    }
    stack_.push_back({role, false, false, line_.size(), depth});
    key_.clear();
  }

  bool Number(double value, const std::string& text) {
    const Role role = Top();
    if (role == Role::Coordinates) {
      point_.push_back(value);
      stack_.back().holds_numbers = true;
    } else if (role == Role::Properties) {
      properties_.Set(key_, text);
    } else if (role == Role::Tags) {
      tags_.Set(key_, text);
      has_tags_ = true;
    }
    return true;
  }

  bool EndFeature() {
    const FeatureTags& tags = has_tags_ ? tags_ : properties_;
    if (!tags.cut_key.empty())
      return Refuse("has a NUL character in its \"" + tags.cut_key + "\" tag");
    ++source_.ways_seen;
    const auto profile =
        DrivableProfile([&tags](std::string_view key) { return tags.Get(key); }, &source_.notes);
    if (profile && (geometry_type_ == "LineString" || geometry_type_ == "MultiLineString")) {
      // A LineString's coordinates are one line; a MultiLineString's, several. Arrays nested
      // otherwise are none of its lines.
      const int depth = geometry_type_ == "LineString" ? 1 : 2;
      const std::size_t before = source_.ways.size();
      for (std::size_t i = 0; i < lines_.size(); ++i)
        if (line_depths_[i] == depth) AddLine(*profile, lines_[i]);
      if (source_.ways.size() == before) ++source_.notes.ways_without_nodes;
    }
    feature_id_.clear();
    properties_ = FeatureTags();
    tags_ = FeatureTags();
    has_tags_ = false;
    geometry_type_.clear();
    lines_.clear();
    line_depths_.clear();
    if (source_.ways_seen % 1024 == 0)
      progress_.Update(Progress::Stage::Reading, static_cast<double>(in_.tellg()) / size_);
    return true;
  }

  void AddLine(const WayProfile& profile, const std::vector<LonLat>& line) {
    SourceWay way;
    way.profile = profile;
    for (const LonLat& point : line) {
      const auto [it, added] = places_.try_emplace(
          PlaceKey{point.lon, point.lat}, static_cast<std::uint32_t>(source_.places.size()));
      if (added) source_.places.push_back(point);
      if (way.places.empty() || way.places.back() != it->second) way.places.push_back(it->second);
    }
    if (way.places.size() >= 2) source_.ways.push_back(std::move(way));
  }

  RoadSource& source_;
  std::istream& in_;
  double size_;
  Progress& progress_;
  std::unordered_map<PlaceKey, std::uint32_t, PlaceKeyHash> places_;

  std::vector<Frame> stack_;
  std::string key_;
  std::string collection_type_;
  bool has_features_ = false;
  FeatureTags properties_, tags_;
  bool has_tags_ = false;
  std::string geometry_type_;
  std::string feature_id_;  // as the file gives it, for messages
  std::vector<double> point_;
  std::vector<LonLat> line_;
  std::vector<std::vector<LonLat>> lines_;
  std::vector<int> line_depths_;  // the depth of each of lines_' arrays
  std::string error_;
};

}  // namespace

RoadSource ReadGeoJson(std::istream& in, double size, const std::string& name, Progress& progress) {
  RoadSource source;
  GeoJsonHandler handler(source, in, std::max(1.0, size), progress);
  if (!nlohmann::json::sax_parse(in, &handler))
    throw ImportError("\"" + name + "\": " + handler.error());
  if (!handler.is_collection())
    throw ImportError("\"" + name + "\" is not a GeoJSON FeatureCollection");
  source.notes.format_without_restrictions = true;
  return source;
}
