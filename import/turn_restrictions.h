#pragma once

#include <string>
#include <string_view>

#include "import/way_tags.h"

// What OpenStreetMap tags tell a car about turns and barriers.

// A `type=restriction` relation as a car reads its tags.
struct RestrictionTags {
  enum class Use {
    Applies,      // a kind below, for cars
    NotForCars,   // for other vehicles only (restriction:hgv), or cars are exempt (except)
    UnknownKind,  // a kind a car cannot follow, or none given
  };
  Use use = Use::UnknownKind;
  std::string kind;   // the value read, "no_left_turn" ...
  bool only = false;  // only_*: the one way on; else no_*: a forbidden one
  // The members this kind takes: several `from` ways (no_entry) or several `to` ways (no_exit).
  bool many_from = false;
  bool many_to = false;
};

// Reads a restriction's kind: `restriction:motorcar` decides for cars where it is given, else
// `restriction` unless `except` names motorcar or motor_vehicle. `other_vehicles` says that
// the relation has a `restriction:*` key for some other vehicle (or a conditional one), so
// that without the two it is for others, not of an unknown kind. The kinds are no_left_turn,
// no_right_turn, no_straight_on, no_u_turn, no_entry, no_exit and only_left_turn,
// only_right_turn, only_straight_on, only_u_turn.
RestrictionTags ReadRestrictionTags(const TagLookup& tag, bool other_vehicles);

// Whether a node tagged `barrier` (its value `barrier`) stops cars: `motorcar`, else
// `motor_vehicle`, else `vehicle`, else `access` no or private closes it, any other value of
// them opens it; without them, the types a car cannot pass (bollard, block, jersey_barrier,
// ...) close it and the others (gate, lift_gate, toll_booth, ...) do not.
bool BarrierStopsCars(std::string_view barrier, const TagLookup& tag);
