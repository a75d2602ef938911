#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "import/road_source.h"
#include "network/road_schema.h"

// A way's tags: the value of a key, or null when the way does not have it. A value stays
// valid while the way is looked at.
using TagLookup = std::function<const char*(std::string_view key)>;

// Every key DrivableProfile looks up.
inline constexpr const char* kProfileKeys[] = {
    "highway", "area", "access",   "motor_vehicle", "name:zh-TW", "name:zh-Hant",
    "name",    "ref",  "maxspeed", "oneway",        "junction"};

// The speed a car is taken to drive on a way of this `highway` type without `maxspeed`, in
// km/h; none when a car may not drive on that type.
std::optional<double> DefaultSpeed(std::string_view highway);

// The speeds a `maxspeed` may give, in km/h; a value outside them is taken for a mistake and
// the type's default speed is used.
inline constexpr double kMinPlausibleKmh = 1.0;
inline constexpr double kMaxPlausibleKmh = 300.0;

// How a car drives on a way with these tags; none when a car may not drive on it (a type
// that is not a road for cars, an area, or access or motor_vehicle no or private). A
// `maxspeed` that is not understood or not plausible gives the type's default speed, and a
// name that is not valid UTF-8 is repaired; both are counted in `notes` when given.
std::optional<WayProfile> DrivableProfile(const TagLookup& tag, ImportNotes* notes = nullptr);

// A `maxspeed` value in km/h (a number, optionally with "mph" or "km/h"); none for anything
// else ("none", "signals", country codes). The number is not checked for plausibility.
std::optional<double> ParseMaxspeed(std::string_view value);

// `text` with every byte sequence that is not UTF-8 (a stray or truncated sequence, an
// overlong form, a surrogate, a code point past U+10FFFF) replaced by U+FFFD; `replaced` is
// set when one was.
std::string RepairedUtf8(std::string_view text, bool& replaced);
