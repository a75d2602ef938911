#pragma once

#include <chrono>

// How long reading a database may take before it is given up: long enough for any table
// the program can hold, short enough that a view without end (a recursive view that never
// stops, or one that filters away every row it makes) ends in an error rather than a hang.
inline constexpr std::chrono::milliseconds kDefaultReadLimit = std::chrono::seconds(60);
