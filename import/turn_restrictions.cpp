/*
 * Decides from OpenStreetMap tags whether a turn restriction binds a car and which members it
 * takes, and whether a barrier closes a road to one. Both public functions keep no state and read
 * tags only through the lookup passed in. Values are compared exactly, case included, once the
 * spaces around them are dropped.
 */
#include "import/turn_restrictions.h"

#include <algorithm>
#include <array>

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Whether the `;`-separated list `list` holds `item`.
bool ListHolds(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    // Without another `;`, find gives npos, which is clamped to the length so that the last item
    // is still compared. For "hgv; motorcar", end is 3, four characters go, and " motorcar"
    // matches once trimmed.
    const std::size_t end = std::min(list.find(';'), list.size());
    if (Trimmed(list.substr(0, end)) == item) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// Barrier types no car gets past unless an access tag says otherwise.
constexpr std::array<std::string_view, 19> kClosedBarriers{"block",
                                                           "bollard",
                                                           "bus_trap",
                                                           "chain",
                                                           "cycle_barrier",
                                                           "debris",
                                                           "fence",
                                                           "full-height_turnstile",
                                                           "horse_stile",
                                                           "jersey_barrier",
                                                           "kissing_gate",
                                                           "log",
                                                           "motorcycle_barrier",
                                                           "planter",
                                                           "rope",
                                                           "stile",
                                                           "sump_buster",
                                                           "turnstile",
                                                           "wall"};

}  // namespace

RestrictionTags ReadRestrictionTags(const TagLookup& tag, bool other_vehicles) {
  RestrictionTags out;
  const char* value = tag("restriction:motorcar");
  // `except` is looked up only on this path, so a `restriction:motorcar` value binds cars even
  // where `except` names them.
  if (!value) {
    value = tag("restriction");
    const char* except = tag("except");
    if (value && except && (ListHolds(except, "motorcar") || ListHolds(except, "motor_vehicle"))) {
      out.use = RestrictionTags::Use::NotForCars;
      return out;
    }
  }
  if (!value) {
    out.use = other_vehicles ? RestrictionTags::Use::NotForCars : RestrictionTags::Use::UnknownKind;
    return out;
  }
  const std::string_view kind = Trimmed(value);
  out.kind = std::string(kind);
  std::string_view turn;
  if (kind.substr(0, 3) == "no_") {
    turn = kind.substr(3);
  } else if (kind.substr(0, 5) == "only_") {
    out.only = true;
    turn = kind.substr(5);
  } else {
    // Neither prefix: `use` keeps its default UnknownKind, while `kind` already holds the value as
    // read.
    return out;
  }
  const bool turn_kind =
      turn == "left_turn" || turn == "right_turn" || turn == "straight_on" || turn == "u_turn";
  // Entry and exit count only after `no_`: "only_entry" leaves both flags false and stays
  // UnknownKind, though `only` is set.
  out.many_from = !out.only && turn == "entry";
  out.many_to = !out.only && turn == "exit";
  if (turn_kind || out.many_from || out.many_to) out.use = RestrictionTags::Use::Applies;
  return out;
}

bool BarrierStopsCars(std::string_view barrier, const TagLookup& tag) {
  for (const char* key : {"motorcar", "motor_vehicle", "vehicle", "access"})
    if (const char* value = tag(key)) {
      // The first key present settles it, so motorcar=yes opens a node that also has access=no. An
      // empty value counts as present and opens it too.
      const std::string_view v = Trimmed(value);
      return v == "no" || v == "private";
    }
  return std::find(kClosedBarriers.begin(), kClosedBarriers.end(), Trimmed(barrier)) !=
         kClosedBarriers.end();
}
