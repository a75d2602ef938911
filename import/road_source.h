#pragma once

#include <cstdint>
#include <string>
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
  std::string name;
  double speed_kmh = 0.0;
  bool forward = true;   // along the order of its places
  bool backward = true;  // against it
};

struct SourceWay {
  WayProfile profile;
  std::vector<std::uint32_t> places;  // indexes into RoadSource::places, no place twice in a row
};

struct RoadSource {
  std::vector<LonLat> places;
  std::vector<SourceWay> ways;
  std::size_t ways_seen = 0;  // every way the input holds, drivable or not
};
