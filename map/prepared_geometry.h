#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "map/geometry_reader.h"
#include "network/prepared_file.h"

// The pieces' lines in a prepared file, as ReadNetworkGeometry read them from the source.

// Adds `read` to `writer`. Only a read without an error is prepared: a failed read is tried
// again on the source at each run, where it may succeed.
void AddPreparedGeometry(PreparedWriter& writer, const GeometryRead& read);

// Whether `file` holds the lines.
bool HasPreparedGeometry(const PreparedFile& file);

// The lines `file` holds, for a network of `record_count` records; the reason when they do
// not hold together (a line out of the points, another number of records, an unknown source).
std::variant<GeometryRead, std::string> ReadPreparedGeometry(const PreparedFile& file,
                                                             std::size_t record_count);
