#pragma once

#include <cstddef>
#include <optional>

#include "network/query_state.h"

// The best path entry: among the entries whose path ends on the destination, the one with
// the least finite total, the lowest index on equal totals. None when no entry qualifies.
std::optional<std::size_t> PickBestEntry(const QueryState& state);
