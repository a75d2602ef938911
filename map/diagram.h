#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "map/viewport.h"

class RoadNetwork;

// A network without coordinates, laid out as a diagram by Graphviz.

// The largest table drawn as a diagram: beyond it a layout takes too long to wait for and
// shows too much to read.
inline constexpr std::size_t kMaxDiagramRecords = 2000;

// A record as the diagram sees it: the records its present links lead to, by position in
// table order.
struct DiagramRecord {
  std::optional<std::size_t> road;
  std::optional<std::size_t> an_road;
};

// Where each record is drawn: from `start` to `end`, in diagram units (points, y up). As with
// coordinates, a record runs from the end of the first record (in table order) that links
// to it to its own end; a record that no record links to starts at a point of its own.
struct Diagram {
  std::vector<WorldPoint> start;
  std::vector<WorldPoint> end;
};

// Lays out `records` with Graphviz's dot, left to right, leaving `label_length` points along
// every piece for a name. None for more than kMaxDiagramRecords records or when Graphviz
// fails.
std::optional<Diagram> LayOutDiagram(std::span<const DiagramRecord> records, double label_length);

// The loaded network's records, in table order, as the diagram sees them.
std::vector<DiagramRecord> DiagramRecords(const RoadNetwork& network);
