#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "network/loader.h"
#include "network/prepared_file.h"
#include "network/query_state.h"
#include "network/road_names.h"

// The network part of a prepared file: the records as the network holds them (DList, its
// links as the positions of the nodes they lead to, its name as a range of the names), in
// table order, and the names as one buffer.

// Adds `network` to `writer`. Only a network loaded whole (every record
// read, no error) is prepared: a partial load is answered from its table, with its error.
void AddPreparedNetwork(PreparedWriter& writer, const RoadNetwork& network);

// Builds the network of `file`, as LoadNetwork built it from the table the file was
// prepared from, with the start list's names (the records' names in table order, where the
// file keeps them) and no error. The reason when the file's network does not hold together:
// no record, a record that is not at its own position, a link to no node or to the first
// record, a name out of its buffer.
// The network's records and names lie in `file`'s sections, used where they are mapped: the
// network keeps `file`. One pass reads every record, to check it and to find the
// positivity facts.
std::variant<LoadOutcome, std::string> LoadPreparedNetwork(
    const std::shared_ptr<const PreparedFile>& file);
