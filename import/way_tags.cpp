/*
 * Turns the raw tags of one way into the profile a car drives it by, or into nothing when a car
 * may not use it. DrivableProfile reads tags through the caller's lookup; the table of road types
 * is both its list of admitted types and its source of default speeds, which a readable maxspeed
 * then overrides. No state is kept between calls, and the only thing written besides the result is
 * the caller's notes. Ways are refused before anything is counted, so the notes cover drivable
 * ways alone.
 */
#include "import/way_tags.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "network/utf8.h"

namespace {

// The road types a car may drive on, with the speed taken where a way has no `maxspeed`.
constexpr std::array<std::pair<std::string_view, double>, 14> kDefaultSpeeds{{
    {"motorway", 110.0},
    {"motorway_link", 60.0},
    {"trunk", 90.0},
    {"trunk_link", 50.0},
    {"primary", 70.0},
    {"primary_link", 40.0},
    {"secondary", 60.0},
    {"secondary_link", 40.0},
    {"tertiary", 50.0},
    {"tertiary_link", 30.0},
    {"unclassified", 40.0},
    {"residential", 30.0},
    {"living_street", 10.0},
    {"service", 20.0},
}};

constexpr double kKmPerMile = 1.609344;

// A missing key and an empty value look the same here; where presence itself matters, the lookup
// is called directly.
std::string_view Value(const TagLookup& tag, std::string_view key) {
  const char* v = tag(key);
  return v ? std::string_view(v) : std::string_view();
}

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
  for (std::string_view c : choices)
    if (value == c) return true;
  return false;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<double> DefaultSpeed(std::string_view highway) {
  for (const auto& [type, speed] : kDefaultSpeeds)
    if (type == highway) return speed;
  return std::nullopt;
}

// "30 mph" reads as 30, leaves the unit "mph" and gives 48.28032. Without a semicolon the whole
// value is taken.
std::optional<double> ParseMaxspeed(std::string_view value) {
  // "50;30" gives the speeds of lanes or times: the first one counts.
  value = Trimmed(value.substr(0, value.find(';')));
  double number = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars also accepts "inf" and "nan", so success alone does not prove a usable number.
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  const std::string_view unit = Trimmed(value.substr(static_cast<std::size_t>(end - value.data())));
  if (unit.empty() || unit == "km/h" || unit == "kmh" || unit == "kph") return number;
  if (unit == "mph") return number * kKmPerMile;
  return std::nullopt;
}

// `replaced` is only ever set to true, so the caller must start it at false.
std::string RepairedUtf8(std::string_view text, bool& replaced) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence sequence = Utf8SequenceAt(text, i);
    if (sequence.whole()) {
      out.append(text.substr(i, sequence.length));
      i += sequence.length;
    } else {
      // The longest start of a valid sequence is replaced as one (the maximal subpart).
      out.append(kReplacement);
      replaced = true;
      // Moving on by at least one byte keeps the loop from standing still where not even a start
      // is valid.
      i += sequence.valid ? sequence.valid : 1;
    }
  }
  return out;
}

std::optional<WayProfile> DrivableProfile(const TagLookup& tag, ImportNotes* notes) {
  const std::string_view highway = Value(tag, "highway");
  const auto type = std::find_if(kDefaultSpeeds.begin(), kDefaultSpeeds.end(),
                                 [highway](const auto& entry) { return entry.first == highway; });
  if (type == kDefaultSpeeds.end() || Value(tag, "area") == "yes") return std::nullopt;
  const std::optional<double> speed = type->second;
  // motor_vehicle says more about cars than access, so it decides where it is given.
  const char* motor_vehicle = tag("motor_vehicle");
  // A way with access "private" but motor_vehicle "yes" therefore stays drivable.
  const std::string_view access = motor_vehicle ? motor_vehicle : Value(tag, "access");
  if (IsOneOf(access, {"no", "private"})) return std::nullopt;

  WayProfile profile;
  // Taken from the table, not from the tag, whose text need not outlive the lookup.
  profile.highway = type->first;
  // The first key with a non-empty value wins, so a road number serves only where no name is
  // given.
  for (std::string_view key : {"name:zh-TW", "name:zh-Hant", "name", "ref"}) {
    const std::string_view name = Value(tag, key);
    if (!name.empty()) {
      profile.name = name;
      break;
    }
  }
  if (profile.name.empty()) profile.name = kUnnamedRoad;
  bool replaced = false;
  profile.name = RepairedUtf8(profile.name, replaced);
  if (replaced && notes) ++notes->replaced_names;

  // The default goes in first, so both failure branches below need only count.
  profile.speed_kmh = *speed;
  if (const char* maxspeed = tag("maxspeed")) {
    const auto kmh = ParseMaxspeed(maxspeed);
    if (!kmh) {
      if (notes) {
        bool unused = false;
        // The flag is ignored because replaced_names counts names, not speeds.
        notes->UnknownMaxspeed(RepairedUtf8(maxspeed, unused));
      }
    } else if (*kmh < kMinPlausibleKmh || *kmh > kMaxPlausibleKmh) {
      // The limits themselves pass. The check follows unit conversion, so "200 mph", about 322
      // km/h, is refused.
      if (notes) ++notes->implausible_maxspeed;
    } else {
      profile.speed_kmh = *kmh;
    }
  }

  const std::string_view oneway = Value(tag, "oneway");
  const std::string_view junction = Value(tag, "junction");
  if (IsOneOf(oneway, {"yes", "1", "true"})) {
    profile.backward = false;
  } else if (oneway == "-1") {
    profile.forward = false;
  } else if (IsOneOf(oneway, {"no", "0", "false"})) {
    // two-way, even on a roundabout or a motorway that says so
  } else if (IsOneOf(junction, {"roundabout", "circular"}) || Value(tag, "highway") == "motorway") {
    // Reached also when oneway holds a value not listed above; motorway_link is not included.
    profile.backward = false;
  }
  return profile;
}
