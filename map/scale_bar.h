#pragma once

#include <optional>
#include <string>

// A scale bar: a round length (1, 2 or 5 times a power of ten metres) and how long it is
// drawn on a view of a given scale.
struct ScaleBar {
  double metres = 0.0;
  double pixels = 0.0;
  std::string text;  // "500 m", "2 km", "0.5 m"
};

// The longest round length that is drawn at most `max_pixels` long at `pixels_per_metre`;
// none when no such length is finite and positive (a scale of 0, infinity or NaN).
// Written in metres below 1,000 m and in km from there.
std::optional<ScaleBar> ChooseScaleBar(double pixels_per_metre, double max_pixels);
