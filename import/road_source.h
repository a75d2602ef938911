#pragma once

#include <array>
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
  std::int64_t id = 0;  // the OpenStreetMap way id, for turn restrictions and messages; 0: none
};

// A turn restriction whose members the input holds: `from` and `to` are indexes into
// RoadSource::ways, the via a place (an index into RoadSource::places) or a chain of ways in
// the order a car drives them. A `no_*` restriction forbids going on from `from` through the
// via to `to`; an `only_*` one allows nothing else after `from` and the via.
struct SourceRestriction {
  std::int64_t relation = 0;  // the OpenStreetMap relation id
  std::string kind;           // "no_left_turn", "only_straight_on", ...
  bool only = false;
  // One each, except several `from` ways for no_entry and several `to` ways for no_exit.
  std::vector<std::uint32_t> from, to;
  std::int64_t via_place = -1;  // -1 where the via is `via_ways`
  std::vector<std::uint32_t> via_ways;
};

// Why a turn restriction was not applied.
enum class RestrictionProblem : std::uint8_t {
  UnknownKind,    // its `restriction` value is no kind a car follows
  BadMembers,     // not one from way, one via node or a chain of via ways, and one to way
  MissingMember,  // a member the input does not hold as a drivable way or a node on one
  DoesNotMeet,    // from, via and to do not join one after the other in a direction a car may take
  TooLong,        // its via ways run through too many pieces, or the table's copies are used up
};
inline constexpr std::size_t kRestrictionProblems = 5;

// How many restrictions had one problem, and the first of them.
struct RestrictionTally {
  std::size_t count = 0;
  std::int64_t example = 0;  // a relation id
  void Add(std::int64_t relation) {
    if (count++ == 0) example = relation;
  }
};
using RestrictionTallies = std::array<RestrictionTally, kRestrictionProblems>;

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
  // Turn restrictions that could not be applied, by problem.
  RestrictionTallies unused_restrictions;
  // The input's format has no relations (GeoJSON), so it carries no turn restrictions.
  bool format_without_restrictions = false;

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
  // The places a car cannot pass (a closed barrier): no link crosses them.
  std::vector<std::uint32_t> barriers;
  std::vector<SourceRestriction> restrictions;
  std::size_t ways_seen = 0;  // every way the input holds, drivable or not
  ImportNotes notes;
};
