#pragma once

#include <chrono>

#include "map/geometry_reader.h"
#include "network/road_source.h"

// The lines of the road table `source` reads, for the network `network` loaded from it (after
// source.ReadTable): from its pieces layer, else from its own `x`/`y` columns, else none
// (see ReadNetworkGeometry). An SQLite file's layer is read over the source's connection; a
// PostgreSQL table's lines were read in its snapshot when it was opened (with the map).
GeometryRead ReadSourceGeometry(const RoadSource& source, const RoadNetwork& network,
                                std::chrono::milliseconds time_limit = kDefaultReadLimit);
