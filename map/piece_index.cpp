#include "map/piece_index.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <iterator>
#include <numbers>
#include <tuple>
#include <unordered_set>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;
using Box = bg::model::box<Point>;
// A segment of a line on the plane, the record whose line it is, and the position in the
// geometry's points of the segment's first point.
using Value = std::tuple<Segment, uint32_t, uint32_t>;

// Where on segment a-b the point nearest to p lies, as a fraction from a.
double Fraction(const MapPoint& a, const MapPoint& b, const MapPoint& p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0)) return 0.0;
  return std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
}

MapPoint Along(const MapPoint& a, const MapPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double Distance(const MapPoint& a, const MapPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

struct PieceIndex::Impl {
  // Copies of what the queries read, so that the index does not depend on the geometry
  // staying in place.
  std::vector<MapPoint> points;
  Projection to_plane;
  bool metric_default = false;
  // +1 where the plane keeps the geometry's orientation, -1 where it mirrors it (a screen's
  // y grows downwards), so that sides are told in the geometry's own orientation.
  double orientation = 1.0;
  bgi::rtree<Value, bgi::rstar<16>> tree;
  std::size_t left_out = 0;

  // The hit of the segment whose first point is `first`, for a point on the plane.
  PieceIndex::Hit HitOf(const Value& v, const MapPoint& plane_point) const {
    const uint32_t first = std::get<2>(v);
    // A line of one point is indexed as a segment from the point to itself.
    const Segment& s = std::get<0>(v);
    const bool single =
        s.first.get<0>() == s.second.get<0>() && s.first.get<1>() == s.second.get<1>();
    // The segment holds its ends on the plane.
    const MapPoint a{s.first.get<0>(), s.first.get<1>()};
    const MapPoint b{s.second.get<0>(), s.second.get<1>()};
    const double t = Fraction(a, b, plane_point);
    const MapPoint on = Along(a, b, t);
    const MapPoint ga = points[first];
    const MapPoint gb = single ? ga : points[first + 1];
    const double cross = (b.x - a.x) * (plane_point.y - a.y) - (b.y - a.y) * (plane_point.x - a.x);
    const double d = Distance(on, plane_point);
    return {std::get<1>(v), d, d, Along(ga, gb, t), cross * orientation < 0};
  }
};

namespace {

PieceIndex::Projection DefaultPlane(const NetworkGeometry& geometry) {
  const LocalPlane plane = LocalPlaneOf(geometry);
  return [plane](const MapPoint& p) { return plane.To(p); };
}

}  // namespace

PieceIndex::PieceIndex(const NetworkGeometry& geometry)
    : PieceIndex(geometry, DefaultPlane(geometry)) {
  impl_->metric_default = geometry.Geographic();
}

PieceIndex::PieceIndex(const NetworkGeometry& geometry, Projection to_plane)
    : impl_(std::make_unique<Impl>()) {
  impl_->points = geometry.points;
  impl_->to_plane = std::move(to_plane);
  // On the plane only while the segments are made: they keep their ends themselves.
  std::vector<MapPoint> planar;
  planar.reserve(geometry.points.size());
  for (const MapPoint& p : geometry.points) planar.push_back(impl_->to_plane(p));
  MapBounds bounds;
  if (UsableBounds(geometry, bounds)) {
    const MapPoint o = bounds.min;
    const double step = std::max({bounds.max.x - o.x, bounds.max.y - o.y, 1e-6});
    const MapPoint po = impl_->to_plane(o), px = impl_->to_plane({o.x + step, o.y}),
                   py = impl_->to_plane({o.x, o.y + step});
    const double det = (px.x - po.x) * (py.y - po.y) - (px.y - po.y) * (py.x - po.x);
    impl_->orientation = det < 0 ? -1.0 : 1.0;
  }
  std::vector<Value> values;
  values.reserve(geometry.points.size());
  for (std::size_t r = 0; r < geometry.RecordCount(); ++r) {
    const uint32_t begin = geometry.offsets[r], end = geometry.offsets[r + 1];
    if (begin == end) continue;
    if (!UsableLine(geometry.Line(r), geometry.Geographic()) ||
        !UsableLine({planar.data() + begin, planar.data() + end}, false)) {
      ++impl_->left_out;
      continue;
    }
    const auto point = [&](uint32_t i) { return Point(planar[i].x, planar[i].y); };
    if (end - begin == 1) {
      values.emplace_back(Segment(point(begin), point(begin)), static_cast<uint32_t>(r), begin);
      continue;
    }
    for (uint32_t i = begin; i + 1 < end; ++i)
      values.emplace_back(Segment(point(i), point(i + 1)), static_cast<uint32_t>(r), i);
  }
  // Bulk loading packs the tree, which is both faster to build and to query.
  impl_->tree = bgi::rtree<Value, bgi::rstar<16>>(values.begin(), values.end());
}

PieceIndex::~PieceIndex() = default;
PieceIndex::PieceIndex(PieceIndex&&) noexcept = default;
PieceIndex& PieceIndex::operator=(PieceIndex&&) noexcept = default;

MapPoint PieceIndex::ToPlane(const MapPoint& point) const { return impl_->to_plane(point); }

std::size_t PieceIndex::SegmentCount() const { return impl_->tree.size(); }

std::size_t PieceIndex::LeftOut() const { return impl_->left_out; }

namespace {

// Distances this close count as equal: the rounding of the same point measured on two
// pieces, not a difference a user could see.
constexpr double kSameDistance = 1e-6;

// Of two equally near hits, the one Nearest prefers.
bool Preferred(const PieceIndex::Hit& a, const PieceIndex::Hit& b) {
  if (a.right_side != b.right_side) return a.right_side;
  return a.record < b.record;
}

bool Before(const PieceIndex::Hit& a, const PieceIndex::Hit& b) {
  if (std::fabs(a.distance - b.distance) > kSameDistance) return a.distance < b.distance;
  return Preferred(a, b);
}

}  // namespace

std::vector<PieceIndex::Hit> PieceIndex::Candidates(const MapPoint& point) const {
  std::vector<Hit> hits;
  if (impl_->tree.empty() || !std::isfinite(point.x) || !std::isfinite(point.y)) return hits;
  const MapPoint p = impl_->to_plane(point);
  // Past the plane's range a distance would overflow.
  if (!UsableLine({&p, 1}, false)) return hits;
  // A few candidates rather than one: equally near segments of several records, and on
  // geographic data a plane scaled for the data's middle rather than for this point.
  constexpr unsigned kCandidates = 8;
  std::vector<Value> found;
  impl_->tree.query(bgi::nearest(Point(p.x, p.y), kCandidates), std::back_inserter(found));
  for (const Value& v : found) {
    Hit h = impl_->HitOf(v, p);
    if (impl_->metric_default) {
      // Measured again on a plane scaled for the point's own latitude.
      const double kx = MetresPerDegreeOfLongitude(point.y);
      h.distance =
          std::hypot((h.nearest.x - point.x) * kx, (h.nearest.y - point.y) * kMetresPerDegree);
    }
    hits.push_back(h);
  }
  return hits;
}

std::optional<PieceIndex::Hit> PieceIndex::Nearest(const MapPoint& point) const {
  std::optional<Hit> best;
  for (const Hit& h : Candidates(point))
    if (!best || Before(h, *best)) best = h;
  return best;
}

std::optional<PieceIndex::Hit> PieceIndex::OtherWay(const MapPoint& point,
                                                    const Hit& nearest) const {
  std::optional<Hit> best;
  for (const Hit& h : Candidates(point))
    if (h.record != nearest.record && h.right_side != nearest.right_side &&
        std::fabs(h.distance - nearest.distance) <= kSameDistance && (!best || Before(h, *best)))
      best = h;
  return best;
}

std::vector<PieceIndex::Hit> PieceIndex::Within(const MapPoint& plane_point,
                                                double tolerance) const {
  std::vector<Hit> hits;
  if (!(tolerance >= 0) || !UsableLine({&plane_point, 1}, false)) return hits;
  const Box box(Point(plane_point.x - tolerance, plane_point.y - tolerance),
                Point(plane_point.x + tolerance, plane_point.y + tolerance));
  std::vector<Value> found;
  impl_->tree.query(bgi::intersects(box), std::back_inserter(found));
  for (const Value& v : found) {
    const Hit h = impl_->HitOf(v, plane_point);
    if (h.distance <= tolerance) hits.push_back(h);
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.distance != b.distance ? a.distance < b.distance : Preferred(a, b);
  });
  // Runs of equally near hits in the order Nearest prefers.
  for (std::size_t i = 0; i < hits.size();) {
    std::size_t j = i + 1;
    while (j < hits.size() && hits[j].distance - hits[i].distance <= kSameDistance) ++j;
    std::sort(hits.begin() + static_cast<std::ptrdiff_t>(i),
              hits.begin() + static_cast<std::ptrdiff_t>(j), Preferred);
    i = j;
  }
  // One hit per record: its nearest segment, which sorts first.
  std::vector<Hit> unique;
  std::unordered_set<std::size_t> seen;
  for (const Hit& h : hits)
    if (seen.insert(h.record).second) unique.push_back(h);
  return unique;
}
