#include "map/geometry_reader.h"

GeometryRead ReadNetworkGeometry(const std::string&, const QueryState&) { return {}; }

NetworkGeometry GeometryFromEndPoints(const QueryState&,
                                      const std::vector<std::optional<MapPoint>>&) {
  return {};
}

std::optional<std::vector<MapPoint>> DecodeGeoPackageLine(const unsigned char*, std::size_t) {
  return std::nullopt;
}

std::vector<unsigned char> EncodeGeoPackageLine(const std::vector<MapPoint>&, int) { return {}; }
