#pragma once

#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

// A point of the map: longitude and latitude in degrees (EPSG:4326) for geographic
// geometry, or a point of a computed layout in its own units.
struct MapPoint {
  double x = 0.0;  // longitude, or layout x
  double y = 0.0;  // latitude, or layout y

  bool operator==(const MapPoint&) const = default;
};

// Where the pieces' lines came from.
enum class GeometrySource {
  None,       // the table has no geometry: nothing to draw yet
  Stored,     // the pieces' polylines stored beside the table, in longitude/latitude
  EndPoints,  // the table's `x`/`y` columns: each record drawn from the end point of a record
              // linking to it to its own end point, in longitude/latitude
  Layout,     // a layout computed for a table without coordinates, in layout units
};

// The line of every record of the road table, by its position in table order (record 0 is
// the table's first record, the network's `road_root`). A record may have no line (an empty
// span); a line of one point is drawn as a point.
struct NetworkGeometry {
  GeometrySource source = GeometrySource::None;
  // The points of all lines, record after record; record r's line is
  // points[offsets[r]] up to, not including, points[offsets[r + 1]]. `offsets` holds one
  // entry more than there are records (or none at all when there are no records).
  std::vector<MapPoint> points;
  std::vector<uint32_t> offsets;

  // For EndPoints: whether the `x`/`y` values all lie within longitude/latitude ranges; other
  // values are drawn as they are, in their own units.
  bool lon_lat = true;

  // Whether the points are longitude/latitude, so that distances are in metres.
  bool Geographic() const {
    return source == GeometrySource::Stored || (source == GeometrySource::EndPoints && lon_lat);
  }
  std::size_t RecordCount() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  // Record r's line, in the direction of travel; empty for a record out of range.
  std::span<const MapPoint> Line(std::size_t record) const {
    if (record + 1 >= offsets.size()) return {};
    return {points.data() + offsets[record], points.data() + offsets[record + 1]};
  }
  // Appends the next record's line.
  void AddLine(std::span<const MapPoint> line) {
    if (offsets.empty()) offsets.push_back(0);
    points.insert(points.end(), line.begin(), line.end());
    offsets.push_back(static_cast<uint32_t>(points.size()));
  }
};

// The largest magnitude a coordinate of a layout (or of a plane) may have: beyond it, sums
// and differences of coordinates lose the metre, and squares overflow.
inline constexpr double kMaxPlaneCoordinate = 1e15;

// Whether a line can be measured: every point finite, and for geographic geometry a
// longitude within ±180 and a latitude within ±90, else within kMaxPlaneCoordinate. A line
// that cannot is left out of picks and drawing, so that it cannot steer them.
bool UsableLine(std::span<const MapPoint> line, bool geographic);

// Empties the lines of `geometry` that are not UsableLine, so that no route, drawing or pick
// uses them; returns how many there were.
std::size_t DropUnusableLines(NetworkGeometry& geometry);

// The smallest rectangle holding every point; none for geometry without points.
struct MapBounds {
  MapPoint min, max;
};
bool GeometryBounds(const NetworkGeometry& geometry, MapBounds& bounds);
// The same for the lines that can be measured (UsableLine) alone; none when none can.
bool UsableBounds(const NetworkGeometry& geometry, MapBounds& bounds);

// Metres per degree of latitude on a sphere of the Earth's mean radius.
inline constexpr double kMetresPerDegree = 6371008.8 * std::numbers::pi / 180.0;

// Metres per degree of longitude at `latitude` (degrees), never below a millionth of a degree
// of latitude's: a plane at a pole stays one that can be mapped back.
double MetresPerDegreeOfLongitude(double latitude);

// The map's one local plane, on which pieces are drawn, picked and measured: for geographic
// geometry metres on an equirectangular plane around the middle latitude of its measurable
// lines (accurate to a fraction of a percent within a city), else the geometry's own units.
struct LocalPlane {
  double kx = 1.0;
  double ky = 1.0;
  MapPoint To(const MapPoint& p) const { return {p.x * kx, p.y * ky}; }
  MapPoint From(const MapPoint& p) const { return {p.x / kx, p.y / ky}; }
};
LocalPlane LocalPlaneOf(const NetworkGeometry& geometry);
