#pragma once

#include <string>

#include <string_view>

#include "network/query_state.h"

// Operations on the current name list `roadname_list`. Names compare byte by byte; an entry
// with an empty name is a free slot that the next name added fills.

// Adds `name` unless the list already holds it: the destination list of a start pick.
void AddUniqueRoadname(QueryState& state, std::string_view name);

// Adds `name` to a route. Like AddUniqueRoadname, except that a name equal to the last
// entry's is linked again, so two equally named roads walked in a row both stand.
void AppendRouteRoadname(QueryState& state, std::string_view name);

// Adds the destination record's `name` to a route as an entry of its own, even where the
// list holds the name already: no other entry stands for that record.
void AppendRouteRecord(QueryState& state, std::string_view name);

// Makes the first entry bearing `name` the last one; no such entry leaves the list as is.
void CutRouteAfter(QueryState& state, std::string_view name);
