#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "import/road_source.h"

// The name a way gets when it has none of the name tags nor a `ref`.
inline constexpr const char kUnnamedRoad[] = "無名道路";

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

// How a car drives on a way with these tags; none when a car may not drive on it (a type
// that is not a road for cars, an area, or access or motor_vehicle no or private).
std::optional<WayProfile> DrivableProfile(const TagLookup& tag);

// A `maxspeed` value in km/h (a number, optionally with "mph" or "km/h"); none for anything
// else ("none", "signals", country codes).
std::optional<double> ParseMaxspeed(std::string_view value);
