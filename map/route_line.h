#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "map/geometry.h"

// The line a route (or a stretch of it) is drawn along: records `first` up to, not including,
// `last` of `records`, the route's records in order.
//
// Stored lines are whole pieces that meet where the route goes on, so the stretch is its
// records' lines one after the other. Lines drawn from end points (the `x`/`y` columns or a
// diagram) show a record from where the first record linking to it ends, which need not be
// the record the route comes from: there the stretch runs from end point to end point, as
// the route's links do, from the start of the first record's line when the stretch begins
// the route. A point shared by the end of one line and the start of the next stands once.
std::vector<MapPoint> RouteLine(const NetworkGeometry& geometry,
                                std::span<const std::size_t> records, std::size_t first,
                                std::size_t last);
