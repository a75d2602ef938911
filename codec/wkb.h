#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "codec/map_point.h"

// Lines as databases store them: well-known binary (WKB), as PostGIS gives it, and the
// GeoPackage geometry blob (a header, then WKB), as a GeoPackage's feature layer holds it.

// Decodes a LINESTRING in well-known binary (ISO; with Z, M or both); none when the bytes
// are not one (or are empty).
std::optional<std::vector<MapPoint>> DecodeWkbLine(const unsigned char* data, std::size_t size);

// Decodes one GeoPackage geometry blob (the standard binary header, then WKB) holding a
// LINESTRING; none when the blob is not one (or is empty).
std::optional<std::vector<MapPoint>> DecodeGeoPackageLine(const unsigned char* data,
                                                          std::size_t size);

// Encodes a LINESTRING as a GeoPackage geometry blob with an envelope, in SRS `srs_id`
// (an empty line as the empty geometry).
std::vector<unsigned char> EncodeGeoPackageLine(const std::vector<MapPoint>& line, int srs_id);
