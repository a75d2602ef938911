#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/road_source.h"

// One record of the road table as the importer writes it: the columns the loader reads and
// the place where the record's piece ends.
struct ImportRecord {
  std::int64_t number = 0;
  std::string roadname;
  std::int64_t road = 0;
  std::int64_t temp = 0;
  std::int64_t road_numeral = 0;
  std::int64_t an_road = 0;
  std::int64_t an_road_numeral = 0;
  double road_speed = 0.0;
  double an_road_speed = 0.0;
  double x = 0.0;  // longitude of the end point
  double y = 0.0;  // latitude of the end point
  // For the map layer, of a piece record's own piece (not of its links): its length in whole
  // metres and its way, an index into RoadRecords::ways.
  std::int64_t piece_metres = 0;
  std::uint32_t way = 0;
};

// A turn restriction as applied, for the table that shows it: OpenStreetMap ids.
struct AppliedRestriction {
  std::int64_t relation = 0;
  std::string kind;
  std::int64_t from_way = 0;
  std::int64_t via_node = 0;  // 0 where the via is ways
  std::vector<std::int64_t> via_ways;
  std::int64_t to_way = 0;
};

// What the map layer tells of a way.
struct WayFacts {
  std::string_view highway;  // its OpenStreetMap type (static storage); empty where none given
  double speed_kmh = 0.0;
  bool one_way = false;
};

// The minutes a piece of `metres` takes at `speed_kmh`: a link's time weight.
inline double PieceMinutes(std::int64_t metres, double speed_kmh) {
  return static_cast<double>(metres) * 0.06 / speed_kmh;
}

// The most pieces that may leave one junction. A record has a chain record for each way on
// past the second, so a junction that n pieces leave gives each record arriving there up to
// n - 2 chain records; the cap keeps the table within (kMaxJunctionPieces - 1) records per
// piece record, plus the entry record, whatever the input holds. Real junctions have far
// fewer.
inline constexpr std::size_t kMaxJunctionPieces = 32;

// The weights of the link into a chain record: the smallest a link can have.
inline constexpr std::int64_t kChainLength = 1;
inline constexpr double kChainMinutes = 0.001;

struct RoadRecords {
  // In table order. The first record is a copy of the second under number 0: the entry
  // from which the window's start search walks, and which no link can name.
  std::vector<ImportRecord> records;
  std::size_t pieces = 0;         // pieces of ways between junctions
  std::size_t piece_records = 0;  // pieces in each direction a car may take
  std::size_t chain_records = 0;  // the records added where more than two ways lead on
  // Copies of piece records driven after the `from` of a via-way restriction, whose links
  // leave out (or keep only) the turn it names.
  std::size_t restriction_records = 0;
  std::size_t restrictions_applied = 0;  // relations that removed or kept links
  std::size_t barriers_cut = 0;          // barrier places where pieces of ways met
  // The restrictions whose members do not meet as a car drives them (DoesNotMeet).
  RestrictionTallies unused_restrictions;
  std::vector<AppliedRestriction> applied;  // one for each from and to way pair applied
  // Each record's line, in the direction of travel: every place of its piece from where it
  // starts to where it ends. Record r's line is line_points[line_offsets[r]] up to, not
  // including, line_points[line_offsets[r + 1]]; chain records and the entry record have
  // none.
  std::vector<LonLat> line_points;
  std::vector<std::uint32_t> line_offsets;
  std::vector<WayFacts> ways;  // one for each way of the source, in its order
};

// Turns the ways into road table records.
//
// A piece is the stretch of one way between two junctions (a place that two ways, or one way
// twice, run through) or the way's ends. Each piece gives one record per direction of
// travel, named by its way; its length is the great-circle length in whole metres (at least
// 1), its time the minutes at the way's speed for that length.
//
// A record's links lead to the records a driver may go on to at its end: every record
// starting there except the same piece in reverse, which is taken only where nothing else
// leads on. The pieces of the same way come first. A link carries the weights of the piece it
// enters. A record with more than two ways on links to the first directly and to a chain of
// extra records with its name, each linking to one more of them, the last to the last two;
// a link into a chain record weighs kChainLength and kChainMinutes.
//
// No link crosses a barrier place: a record arriving there leads only back along its piece.
// A turn restriction via a place removes the links from the records of its `from` way that
// arrive there to the records of its `to` way that leave it (`no_*`), or all others (`only_*`;
// a U-turn is then written when it is the one named). A restriction via ways names a
// sequence of records; the records a car drives after `from` along the via ways are copied,
// and only the copies leave out (or keep only) the turn, so that the same via ways driven
// after another arrival keep every link. The copies follow the other records and are named,
// placed and weighed as the records they copy; overlapping sequences share copies, and each
// record's links follow every sequence that its drive so far matches (a string-matching
// automaton over records).
//
// Restrictions whose members do not meet are counted in `unused_restrictions` and change
// nothing. Record k + 2 of the table has `temp` k and `number` k + 1. Throws ImportError naming the
// place where more than kMaxJunctionPieces pieces leave a junction that a record arrives at,
// or a place that is not finite or lies outside longitude -180..180 and latitude -90..90.
RoadRecords BuildRoadRecords(const RoadSource& source);
