/*
 * Gives every kind of road source the same result type. SQLite sources are read here under the
 * time limit, while a PostgreSQL layer already in memory is only cut into numbered lines.
 */
#include "map/source_geometry.h"

#include <span>

GeometryRead ReadSourceGeometry(const RoadSource& source, const RoadNetwork& network,
                                std::chrono::milliseconds time_limit) {
  const auto& ends = source.EndPoints();
  if (!source.IsPostgres())
    return ReadNetworkGeometry(source.SqliteHandle(), source.table(), network,
                               ends ? &*ends : nullptr, time_limit);
  const auto& layer = source.PgLayer();
  if (!layer) return ends ? GeometryFromColumns(network, *ends) : GeometryRead();
  GeometryRead out;
  if (layer->error) {
    out.error = layer->error;
    return out;
  }
  NumberedLines lines(network);
  for (std::size_t i = 0; i + 1 < layer->offsets.size(); ++i) {
    std::vector<MapPoint> line;
    // Piece i owns points offsets[i] up to offsets[i + 1]: offsets 0, 3, 5 give piece 1 points 3
    // and 4, xy[6] to xy[9].
    for (uint32_t k = layer->offsets[i]; k < layer->offsets[i + 1]; ++k)
      line.push_back({layer->xy[2 * k], layer->xy[2 * k + 1]});
    if (UsableLine(line, true))
      lines.Add(layer->numbers[i], std::move(line));
    else
      ++out.left_out;
  }
  out.geometry = std::move(lines).Geometry();
  return out;
}
