#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the readers take from their input: the drivable ways, each as the places it runs
// through, and what a driver needs to know of it. A place is shared by every way through it,
// so ways meet where they hold the same place.

struct LonLat {
  double lon = 0.0;
  double lat = 0.0;
};

// How a way is driven, from its tags.
struct WayProfile {
  std::string name;  // valid UTF-8
  double speed_kmh = 0.0;
  bool forward = true;   // along the order of its places
  bool backward = true;  // against it
  // The OpenStreetMap `highway` type, one of those a car may drive on, in static storage;
  // empty where the source gives none.
  std::string_view highway;
};

struct SourceWay {
  WayProfile profile;
  std::vector<std::uint32_t> places;  // indexes into RoadSource::places, no place twice in a row
  // The length the source states for a way of two places (a pgRouting edge's `length_m`), in
  // metres, taken instead of the one measured between its places; below 0: none stated.
  double stated_metres = -1.0;
};

// What an import read but could not use as it stands; the import's summary reports it.
struct ImportNotes {
  // A bound on the distinct unknown maxspeed values kept, so that a hostile file cannot grow
  // the list without end; the ones past it count under unknown_maxspeed_others.
  static constexpr std::size_t kMaxUnknownValues = 1000;
  std::map<std::string, std::size_t> unknown_maxspeed;  // value -> drivable ways carrying it
  std::size_t unknown_maxspeed_others = 0;
  std::size_t implausible_maxspeed = 0;  // a number outside 1..300 km/h
  std::size_t ways_without_nodes = 0;    // drivable ways with fewer than two places
  std::size_t replaced_names = 0;        // names with invalid UTF-8, repaired with U+FFFD
  // Nodes that repeat an earlier node's id with other coordinates; the last one is used.
  std::size_t conflicting_nodes = 0;

  void UnknownMaxspeed(const std::string& value) {
    const auto it = unknown_maxspeed.find(value);
    if (it != unknown_maxspeed.end())
      ++it->second;
    else if (unknown_maxspeed.size() < kMaxUnknownValues)
      unknown_maxspeed.emplace(value, 1);
    else
      ++unknown_maxspeed_others;
  }
};

struct RoadSource {
  std::vector<LonLat> places;
  // The OpenStreetMap node id of each place, for messages; empty where the input has no ids
  // (GeoJSON).
  std::vector<std::int64_t> place_ids;
  std::vector<SourceWay> ways;
  std::size_t ways_seen = 0;  // every way the input holds, drivable or not
  ImportNotes notes;
};
