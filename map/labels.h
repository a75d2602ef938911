#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/viewport.h"
#include "network/road_schema.h"

// Where a road's name is written on the map: centred on `center`, its baseline turned by
// `angle` degrees from the screen's x axis (clockwise, as screen y points down), and never
// upside down (-90 < angle <= 90).
struct LabelPlacement {
  ScreenPoint center;
  double angle = 0.0;
};

// Where a name `text_width` pixels long fits along a piece drawn through `points` (screen
// coordinates): along the piece's chord when the piece runs nearly straight, else along its
// longest segment, provided that stretch is at least the text's width plus `padding` at each
// end. None when the piece is too short at this zoom.
std::optional<LabelPlacement> FitAlong(std::span<const ScreenPoint> points, double text_width,
                                       double padding);

// Whether a road named `name` gets a label: not when it has no name, nor when it bears the
// name the importer gives a way without one (kUnnamedRoad), which would be written
// thousands of times over a city and tells nothing.
inline bool NameIsLabelled(std::string_view name) {
  return !name.empty() && name != kUnnamedRoad;
}

// The screen room taken by the names written so far: a name is written only where it
// overlaps none of them, and not again within a few of its own lengths of the same name.
class LabelSpace {
 public:
  LabelSpace(double width, double height);

  // Takes the room of a `width` x `height` label at `at` named `name` and returns true,
  // or returns false and takes nothing when the label would overlap another or repeat a
  // name nearby. `name` must outlive this object.
  bool Take(const LabelPlacement& at, double width, double height, std::string_view name);

 private:
  // A label's four corners, and the box around them that the grid files it under.
  struct Box {
    ScreenPoint corners[4];
    double min_x, min_y, max_x, max_y;
  };
  std::vector<int>& Cell(int cx, int cy) { return cells_[cy * columns_ + cx]; }

  int columns_;
  int rows_;
  std::vector<std::vector<int>> cells_;
  std::vector<Box> boxes_;
  std::unordered_map<std::string_view, std::vector<ScreenPoint>> written_;
};
