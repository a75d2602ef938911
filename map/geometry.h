#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "codec/map_point.h"

// An array of a geometry: its own vector, or values that lie elsewhere (a mapped prepared
// file) and are held in place by `keeper`. Reading never copies; the first change of
// borrowed values copies them into a vector of its own, which leaves the values they lie in
// untouched.
template <typename T>
class GeometryArray {
 public:
  GeometryArray() = default;
  GeometryArray(std::vector<T> values) : own_(std::move(values)), view_(own_) {}  // NOLINT
  GeometryArray(std::initializer_list<T> values) : GeometryArray(std::vector<T>(values)) {}
  // Values that stay where they are while `keeper` lives.
  static GeometryArray Borrow(std::span<const T> values, std::shared_ptr<const void> keeper) {
    GeometryArray a;
    a.view_ = values;
    a.keeper_ = std::move(keeper);
    return a;
  }
  GeometryArray(const GeometryArray& o) { *this = o; }
  GeometryArray(GeometryArray&& o) noexcept { *this = std::move(o); }
  GeometryArray& operator=(const GeometryArray& o) {
    if (this == &o) return *this;
    keeper_ = o.keeper_;
    own_ = o.own_;
    view_ = keeper_ ? o.view_ : std::span<const T>(own_);
    return *this;
  }
  GeometryArray& operator=(GeometryArray&& o) noexcept {
    if (this == &o) return *this;
    keeper_ = std::move(o.keeper_);
    const bool borrowed = keeper_ != nullptr;
    const std::span<const T> view = o.view_;
    own_ = std::move(o.own_);
    view_ = borrowed ? view : std::span<const T>(own_);
    o.own_.clear();
    o.view_ = {};
    return *this;
  }

  const T* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const T& operator[](std::size_t i) const { return view_[i]; }
  const T& front() const { return view_.front(); }
  const T& back() const { return view_.back(); }
  const T* begin() const { return view_.data(); }
  const T* end() const { return view_.data() + view_.size(); }
  std::span<const T> span() const { return view_; }
  operator std::span<const T>() const { return view_; }  // NOLINT
  // What holds borrowed values in place; null for values of its own.
  const std::shared_ptr<const void>& keeper() const { return keeper_; }

  // The values as a vector of its own, to change.
  std::vector<T>& Own() {
    if (keeper_) {
      own_.assign(view_.begin(), view_.end());
      keeper_.reset();
    }
    return own_;
  }
  // Changes keep `view_` on the vector, which may have moved.
  void push_back(const T& v) { Own().push_back(v), view_ = own_; }
  template <typename It>
  void insert(const T* at, It first, It last) {
    const std::ptrdiff_t i = at - begin();
    Own().insert(own_.begin() + i, first, last), view_ = own_;
  }
  void assign(std::span<const T> values) { *this = std::vector<T>(values.begin(), values.end()); }
  void shrink_to_fit() {
    if (!keeper_) own_.shrink_to_fit(), view_ = own_;
  }

  friend bool operator==(const GeometryArray& a, const GeometryArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::vector<T> own_;
  std::span<const T> view_;
  std::shared_ptr<const void> keeper_;
};

// The flat nearest-piece index made with a geometry (map/piece_index.h).
struct PieceTree;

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
  GeometryArray<MapPoint> points;
  GeometryArray<uint32_t> offsets;
  // The nearest-piece index on the default plane made from these very arrays (read with
  // them from a prepared file); null when none was. PieceIndex uses it while `points` and
  // `offsets` are the arrays it was made from, and indexes them itself once they changed.
  std::shared_ptr<const PieceTree> piece_tree;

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
