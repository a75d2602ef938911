#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "network/links.h"
#include "network/prepared_file.h"
#include "network/road_network.h"
#include "routes/contraction_hierarchy.h"
#include "routes/destination.h"

// A table of totals between many origins and many destinations: cell (i, j) is the total of
// the best entry from origin i to destination j, as the best-route search (and so the
// enumeration) would give it for that one pair. A table of totals needs no tie rule: a total is
// the same whichever best path gives it.

// What a table asks.
struct MatrixRequest {
  // The records the start node is a copy of, one per row (positions in table order).
  std::vector<uint32_t> origins;
  // One per column.
  std::vector<Destination> destinations;
  WeightKind kind = WeightKind::Length;
  // How many threads answer the rows, at least one.
  unsigned jobs = 1;
};

// A cell no path reaches: the single query shows no route.
inline constexpr double kMatrixNoRoute = std::numeric_limits<double>::infinity();
// A cell this table cannot promise equals the single query's total (a link that is not
// positive and finite within the origin's reach, a weight too small to raise a sum, a sum
// beyond 2^53): the single query must answer it.
inline constexpr double kMatrixUndecided = std::numeric_limits<double>::quiet_NaN();

// The cells, row by row: each a total (a left-to-right sum in doubles, bit for bit the one the
// best-route search gives), kMatrixNoRoute, or kMatrixUndecided.
//
// By length with `hierarchy` (which must be the one of the network's lengths), by the bucket
// method: one backward upward search per destination into buckets, then one forward upward
// search per origin. Otherwise one exact search per origin, on the left-to-right sums the
// enumeration forms, until every destination's first sink is settled: its least sum is then
// the best total, as rounding is monotone and every weight within reach is positive.
std::vector<double> MatrixTotals(const RoadNetwork& network, const ContractionHierarchy* hierarchy,
                                 const MatrixRequest& request);

// The hierarchy of the network's lengths; none when a length is not positive.
std::optional<ContractionHierarchy> BuildLengthsHierarchy(const RoadNetwork& network);

// Adds the hierarchy of the network's lengths to a prepared file being written, where there is
// one.
void AddPreparedHierarchy(PreparedWriter& writer, const RoadNetwork& network);

// The hierarchy `file` holds for the network's lengths (the network loaded from it); the reason
// when it holds none (an empty text, when it was prepared without one) or one that is
// damaged or does not describe them.
std::variant<ContractionHierarchy, std::string> ReadPreparedHierarchy(
    const std::shared_ptr<const PreparedFile>& file, const RoadNetwork& network);
