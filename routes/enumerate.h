#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "network/message.h"
#include "network/query_state.h"
#include "routes/destination.h"

// The most path entries one enumeration may make, and the most bytes their texts may hold
// together, so that no table can freeze the window or exhaust memory. Show lists every path
// only where a path can take a negative, non-finite or vanishingly small weight: the best
// path is then not found exactly by any known method in polynomial time, so a large
// network there meets these limits.
inline constexpr std::size_t kMaxPathEntries = 262144;
inline constexpr std::size_t kMaxPathTextBytes = std::size_t{64} << 20;

// An enumeration that would go past one of the limits above: TooManyPaths or
// TooMuchPathData.
class PathLimitError : public std::runtime_error {
 public:
  explicit PathLimitError(MessageId id) : std::runtime_error(ChineseText({id, {}, {}})), id_(id) {}
  Message message() const { return {id_, {}, {}}; }

 private:
  MessageId id_;
};

// The separator between the road names of a path text.
inline constexpr const char kPathSeparator[] = "－＞";

// Lists every path of `network` from `node` towards `destination` into the path entries, summing the
// link lengths. Entry `index` holds the path up to, not including, `node`; each `an_road`
// link taken copies the entry into a new one, so the entries come in depth-first order with
// the `an_road` side first, and entry `index` ends up holding the path that takes the
// `road` link wherever it can. A path ends at a node the destination ends at (then
// `path_arrived` is set, and `path_records` holds the records of its nodes from `node` on;
// Destination::EndsAt) or where its `road` link is not present. A link is
// present by the rule of links.h, excluding the nodes already on the path. Throws PathLimitError
// when a limit would be passed.
void EnumeratePathsByDistance(const RoadNetwork& network, QueryState& state, const DList* node,
                              const Destination& destination, std::size_t index);

// The same, summing the links' time weights.
void EnumeratePathsByTime(const RoadNetwork& network, QueryState& state, const DList* node,
                          const Destination& destination, std::size_t index);

// Empties the path entries and starts them with one empty path of weight 0.
void StartPathEntries(QueryState& state);

// Empties the path entries.
void ClearPathEntries(QueryState& state);
