#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "map/geometry_reader.h"
#include "network/prepared_file.h"

// The pieces' lines in a prepared file, as ReadNetworkGeometry read them from the source, and
// their nearest-piece index (PieceTree) on the default plane.

// Adds `read` and the index of its lines to `writer`. Only a read without an error is
// prepared: a failed read is tried again on the source at each run, where it may succeed.
void AddPreparedGeometry(PreparedWriter& writer, const GeometryRead& read);

// Whether `file` holds the lines.
bool HasPreparedGeometry(const PreparedFile& file);

// The lines `file` holds, for a network of `record_count` records, used where they lie in
// the file (which they keep alive), with the index as `piece_tree` when the file holds one
// that fits them (else PieceIndex makes one); the reason when the lines do not hold together
// (a line out of the points, another number of records, an unknown source).
std::variant<GeometryRead, std::string> ReadPreparedGeometry(
    const std::shared_ptr<const PreparedFile>& file, std::size_t record_count);
