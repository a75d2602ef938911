#include "map/piece_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

using Segment = PieceTree::Segment;
using Box = PieceTree::Box;
constexpr uint32_t kFanout = PieceTree::kFanout;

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

// The square of the distance from `p` to box `b`.
double BoxDistance2(const Box& b, const MapPoint& p) {
  const double dx = std::max({b.min_x - p.x, 0.0, p.x - b.max_x});
  const double dy = std::max({b.min_y - p.y, 0.0, p.y - b.max_y});
  return dx * dx + dy * dy;
}

void Extend(Box& box, const MapPoint& p) {
  box.min_x = std::min(box.min_x, p.x);
  box.min_y = std::min(box.min_y, p.y);
  box.max_x = std::max(box.max_x, p.x);
  box.max_y = std::max(box.max_y, p.y);
}

constexpr Box kEmptyBox{std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};

// The position of (x, y) along a Hilbert curve through a 2^16 by 2^16 grid.
uint32_t HilbertIndex(uint32_t x, uint32_t y) {
  uint32_t d = 0;
  for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
    const uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = ~x;
        y = ~y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

// The number of nodes of each level, leaves first; none for no segments.
std::vector<std::size_t> LevelSizes(std::size_t segments) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = segments; n > 1 || sizes.empty();) {
    if (n == 0) break;
    n = (n + kFanout - 1) / kFanout;
    sizes.push_back(n);
  }
  return sizes;
}

// Distances this close count as equal: the rounding of the same point measured on two
// pieces, not a difference a user could see.
constexpr double kSameDistance = 1e-6;

// Of two equally near hits, the one Nearest prefers.
bool Preferred(const PieceIndex::Hit& a, const PieceIndex::Hit& b) {
  if (a.right_side != b.right_side) return a.right_side;
  return a.record < b.record;
}

// Of two equally near hits, the one chosen: the preferred piece, measured by its nearest
// segment.
bool Chosen(const PieceIndex::Hit& a, const PieceIndex::Hit& b) {
  if (a.right_side != b.right_side || a.record != b.record) return Preferred(a, b);
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.nearest.x != b.nearest.x) return a.nearest.x < b.nearest.x;
  return a.nearest.y < b.nearest.y;
}

// The hit the tie rule chooses among `hits`: of those at most kSameDistance above the least
// distance, the first by Chosen.
std::optional<PieceIndex::Hit> Choose(const std::vector<PieceIndex::Hit>& hits) {
  double least = std::numeric_limits<double>::infinity();
  for (const PieceIndex::Hit& h : hits) least = std::min(least, h.distance);
  std::optional<PieceIndex::Hit> best;
  for (const PieceIndex::Hit& h : hits)
    if (h.distance - least <= kSameDistance && (!best || Chosen(h, *best))) best = h;
  return best;
}

}  // namespace

std::size_t PieceTreeBoxCount(std::size_t segments) {
  std::size_t total = 0;
  for (const std::size_t n : LevelSizes(segments)) total += n;
  return total;
}

struct PieceIndex::Impl {
  // The geometry's points and lines: borrowed with what holds them, else copied, so that the
  // index does not depend on the geometry staying in place.
  std::vector<MapPoint> own_points;
  std::span<const MapPoint> points;
  std::size_t record_count = 0;
  std::shared_ptr<const void> points_keeper;
  // The plane: the default one's scales, or a projection and the points on it.
  LocalPlane plane;
  Projection to_plane;
  std::vector<MapPoint> planar;
  bool metric_default = false;
  // +1 where the plane keeps the geometry's orientation, -1 where it mirrors it (a screen's
  // y grows downwards), so that sides are told in the geometry's own orientation.
  double orientation = 1.0;
  std::size_t left_out = 0;

  std::vector<Segment> own_segments;
  std::vector<Box> own_boxes;
  std::shared_ptr<const PieceTree> tree_keeper;
  std::span<const Segment> segments;
  std::span<const Box> boxes;
  // Where each level's boxes begin, leaves first; one entry more for their end.
  std::vector<std::size_t> level_start;

  MapPoint PlanePoint(uint32_t i) const { return to_plane ? planar[i] : plane.To(points[i]); }
  MapPoint ToPlane(const MapPoint& p) const { return to_plane ? to_plane(p) : plane.To(p); }

  void SetLevels() {
    level_start.assign(1, 0);
    for (const std::size_t n : LevelSizes(segments.size()))
      level_start.push_back(level_start.back() + n);
  }

  void Build(const NetworkGeometry& geometry);

  // Whether segment `s` is one of these lines'; then its ends on the plane.
  bool Ends(const Segment& s, MapPoint& a, MapPoint& b) const {
    const bool single = (s.record & PieceTree::kSinglePoint) != 0;
    if ((s.record & ~PieceTree::kSinglePoint) >= record_count || s.first >= points.size() ||
        (!single && s.first + std::size_t{1} >= points.size()))
      return false;
    a = PlanePoint(s.first);
    b = single ? a : PlanePoint(s.first + 1);
    return true;
  }

  // The hit of segment `s` (whose ends on the plane are `a` and `b`) for a point on the
  // plane, measured on the plane.
  PieceIndex::Hit HitOf(const Segment& s, const MapPoint& a, const MapPoint& b,
                        const MapPoint& plane_point) const {
    const bool single = (s.record & PieceTree::kSinglePoint) != 0;
    const double t = Fraction(a, b, plane_point);
    const MapPoint on = Along(a, b, t);
    const MapPoint ga = points[s.first];
    const MapPoint gb = single ? ga : points[s.first + 1];
    const double cross = (b.x - a.x) * (plane_point.y - a.y) - (b.y - a.y) * (plane_point.x - a.x);
    const double d = Distance(on, plane_point);
    return {s.record & ~PieceTree::kSinglePoint, d, d, Along(ga, gb, t), cross * orientation < 0};
  }

  // The hit of segment `s` for `point`, measured as Nearest measures it; `kx` is
  // MetresPerDegreeOfLongitude(point.y) on geographic data.
  PieceIndex::Hit Measure(const Segment& s, const MapPoint& a, const MapPoint& b,
                          const MapPoint& point, const MapPoint& plane_point, double kx) const {
    PieceIndex::Hit hit = HitOf(s, a, b, plane_point);
    if (metric_default)
      // Measured again on a plane scaled for the point's own latitude.
      hit.distance =
          std::hypot((hit.nearest.x - point.x) * kx, (hit.nearest.y - point.y) * kMetresPerDegree);
    return hit;
  }

  // Calls visit(segment, a, b) for every segment of these lines whose box lies within
  // bound() of `p` on the plane (compared as squares), with its ends a and b on the plane,
  // nearer nodes first; bound() may shrink as segments are visited.
  template <typename Bound, typename Visit>
  void Search(const MapPoint& p, Bound bound, Visit visit) const {
    const std::size_t levels = level_start.size() - 1;
    if (levels == 0) return;
    struct Entry {
      std::size_t level, node;
      double distance;
    };
    // Depth first, each node's children pushed farthest first: at most a node's children
    // per level wait.
    std::array<Entry, kFanout * 16 + 1> stack;
    std::size_t top = 0;
    if (levels > 16) return;
    const std::size_t root = level_start[levels - 1];
    stack[top++] = {levels - 1, 0, BoxDistance2(boxes[root], p)};
    while (top > 0) {
      const Entry e = stack[--top];
      const double b = bound();
      if (e.distance > b * b) continue;
      const std::size_t first = e.node * kFanout;
      if (e.level == 0) {
        const std::size_t last = std::min(first + kFanout, segments.size());
        for (std::size_t i = first; i < last; ++i) {
          MapPoint a, b;
          if (!Ends(segments[i], a, b)) continue;
          const Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                        std::max(a.y, b.y)};
          const double limit = bound();
          if (BoxDistance2(box, p) <= limit * limit) visit(segments[i], a, b);
        }
        continue;
      }
      const std::size_t below = e.level - 1;
      const std::size_t count = level_start[below + 1] - level_start[below];
      const std::size_t last = std::min(first + kFanout, count);
      const std::size_t base = top;
      for (std::size_t c = first; c < last; ++c) {
        const Entry child{below, c, BoxDistance2(boxes[level_start[below] + c], p)};
        // Inserted so that the nearest child ends on top.
        std::size_t at = top++;
        while (at > base && stack[at - 1].distance < child.distance) {
          stack[at] = stack[at - 1];
          --at;
        }
        stack[at] = child;
      }
    }
  }

  // The margin by which a plane distance may exceed what a bound in the measured distance
  // implies: the plane's scale against the measure's at `point`, and rounding.
  double PlaneBound(double measured, double kx, const MapPoint& p) const {
    double ratio = 1.0;
    if (metric_default) ratio = std::min(kx / plane.kx, kMetresPerDegree / plane.ky);
    const double slack = 1e-12 * (std::fabs(p.x) + std::fabs(p.y)) + 1e-9;
    return measured / ratio * (1 + 1e-9) + slack;
  }
};

void PieceIndex::Impl::Build(const NetworkGeometry& geometry) {
  record_count = geometry.RecordCount();
  const auto plane_usable = [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      const MapPoint q = PlanePoint(i);
      if (!(std::fabs(q.x) <= kMaxPlaneCoordinate && std::fabs(q.y) <= kMaxPlaneCoordinate))
        return false;
    }
    return true;
  };
  std::vector<Segment> found;
  found.reserve(points.size());
  for (std::size_t r = 0; r < record_count; ++r) {
    const uint32_t begin = geometry.offsets[r], end = geometry.offsets[r + 1];
    if (begin == end) continue;
    // A record number must leave the bit that marks a line of one point.
    if (r >= PieceTree::kSinglePoint || !UsableLine(geometry.Line(r), geometry.Geographic()) ||
        !plane_usable(begin, end)) {
      ++left_out;
      continue;
    }
    const uint32_t record = static_cast<uint32_t>(r);
    if (end - begin == 1) {
      found.push_back({begin, record | PieceTree::kSinglePoint});
      continue;
    }
    for (uint32_t i = begin; i + 1 < end; ++i) found.push_back({i, record});
  }
  const auto box_of = [&](const Segment& s) {
    Box box = kEmptyBox;
    Extend(box, PlanePoint(s.first));
    if (!(s.record & PieceTree::kSinglePoint)) Extend(box, PlanePoint(s.first + 1));
    return box;
  };
  // Packed along a Hilbert curve through the boxes' centres, so that neighbours share nodes.
  Box all = kEmptyBox;
  std::vector<Box> segment_boxes;
  segment_boxes.reserve(found.size());
  for (const Segment& s : found) {
    segment_boxes.push_back(box_of(s));
    Extend(all, {segment_boxes.back().min_x, segment_boxes.back().min_y});
    Extend(all, {segment_boxes.back().max_x, segment_boxes.back().max_y});
  }
  const double width = all.max_x - all.min_x, height = all.max_y - all.min_y;
  const auto cell = [](double at, double low, double extent) {
    if (!(extent > 0)) return uint32_t{0};
    return static_cast<uint32_t>(std::clamp((at - low) / extent, 0.0, 1.0) * 65535.0);
  };
  std::vector<uint64_t> keys(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Box& b = segment_boxes[i];
    const uint32_t h = HilbertIndex(cell((b.min_x + b.max_x) / 2, all.min_x, width),
                                    cell((b.min_y + b.max_y) / 2, all.min_y, height));
    keys[i] = (uint64_t{h} << 32) | i;
  }
  std::sort(keys.begin(), keys.end());
  own_segments.resize(found.size());
  for (std::size_t i = 0; i < keys.size(); ++i) own_segments[i] = found[keys[i] & 0xffffffffu];
  segments = own_segments;
  SetLevels();
  own_boxes.assign(level_start.back(), kEmptyBox);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Box& b = segment_boxes[keys[i] & 0xffffffffu];
    Box& leaf = own_boxes[i / kFanout];
    Extend(leaf, {b.min_x, b.min_y});
    Extend(leaf, {b.max_x, b.max_y});
  }
  for (std::size_t level = 1; level + 1 < level_start.size(); ++level)
    for (std::size_t c = level_start[level - 1]; c < level_start[level]; ++c) {
      const Box& b = own_boxes[c];
      Box& parent = own_boxes[level_start[level] + (c - level_start[level - 1]) / kFanout];
      Extend(parent, {b.min_x, b.min_y});
      Extend(parent, {b.max_x, b.max_y});
    }
  boxes = own_boxes;
}

namespace {

// The orientation of `to_plane` over the geometry's usable extent.
double OrientationOf(const NetworkGeometry& geometry,
                     const std::function<MapPoint(const MapPoint&)>& to_plane) {
  MapBounds bounds;
  if (!UsableBounds(geometry, bounds)) return 1.0;
  const MapPoint o = bounds.min;
  const double step = std::max({bounds.max.x - o.x, bounds.max.y - o.y, 1e-6});
  const MapPoint po = to_plane(o), px = to_plane({o.x + step, o.y}),
                 py = to_plane({o.x, o.y + step});
  const double det = (px.x - po.x) * (py.y - po.y) - (px.y - po.y) * (py.x - po.x);
  return det < 0 ? -1.0 : 1.0;
}

// Whether `tree` was made from the arrays of `geometry` as they are, and holds together.
bool Fits(const PieceTree& tree, const NetworkGeometry& geometry) {
  const PieceTree::Info& info = tree.info;
  return tree.points == geometry.points.data() && tree.point_count == geometry.points.size() &&
         tree.offsets == geometry.offsets.data() &&
         tree.offset_count == geometry.offsets.size() && info.fanout == kFanout &&
         info.metric == (geometry.Geographic() ? 1u : 0u) && std::isfinite(info.kx) &&
         info.kx > 0 && std::isfinite(info.ky) && info.ky > 0 &&
         (info.orientation == 1.0 || info.orientation == -1.0) &&
         tree.boxes.size() == PieceTreeBoxCount(tree.segments.size());
}

}  // namespace

PieceIndex::PieceIndex(const NetworkGeometry& geometry) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.metric_default = geometry.Geographic();
  if (geometry.points.keeper()) {
    impl.points = geometry.points.span();
    impl.points_keeper = geometry.points.keeper();
  } else {
    impl.own_points.assign(geometry.points.begin(), geometry.points.end());
    impl.points = impl.own_points;
  }
  if (geometry.piece_tree && Fits(*geometry.piece_tree, geometry)) {
    const PieceTree& tree = *geometry.piece_tree;
    impl.tree_keeper = geometry.piece_tree;
    impl.record_count = geometry.RecordCount();
    impl.plane = {tree.info.kx, tree.info.ky};
    impl.orientation = tree.info.orientation;
    impl.left_out = static_cast<std::size_t>(tree.info.left_out);
    impl.segments = tree.segments;
    impl.boxes = tree.boxes;
    impl.SetLevels();
    return;
  }
  impl.plane = LocalPlaneOf(geometry);
  const LocalPlane plane = impl.plane;
  impl.orientation = OrientationOf(geometry, [plane](const MapPoint& p) { return plane.To(p); });
  impl.Build(geometry);
}

PieceIndex::PieceIndex(const NetworkGeometry& geometry, Projection to_plane)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.own_points.assign(geometry.points.begin(), geometry.points.end());
  impl.points = impl.own_points;
  impl.to_plane = std::move(to_plane);
  impl.planar.reserve(impl.points.size());
  for (const MapPoint& p : impl.points) impl.planar.push_back(impl.to_plane(p));
  impl.orientation = OrientationOf(geometry, impl.to_plane);
  impl.Build(geometry);
}

PieceIndex::~PieceIndex() = default;
PieceIndex::PieceIndex(PieceIndex&&) noexcept = default;
PieceIndex& PieceIndex::operator=(PieceIndex&&) noexcept = default;

MapPoint PieceIndex::ToPlane(const MapPoint& point) const { return impl_->ToPlane(point); }

std::size_t PieceIndex::SegmentCount() const { return impl_->segments.size(); }

std::size_t PieceIndex::LeftOut() const { return impl_->left_out; }

PieceTree PieceIndex::Tree() const {
  PieceTree tree;
  tree.info.left_out = impl_->left_out;
  tree.info.metric = impl_->metric_default ? 1 : 0;
  tree.info.kx = impl_->plane.kx;
  tree.info.ky = impl_->plane.ky;
  tree.info.orientation = impl_->orientation;
  tree.segments = impl_->segments;
  tree.boxes = impl_->boxes;
  return tree;
}

std::optional<PieceIndex::Hit> PieceIndex::Nearest(const MapPoint& point) const {
  const Impl& impl = *impl_;
  if (impl.segments.empty() || !std::isfinite(point.x) || !std::isfinite(point.y))
    return std::nullopt;
  const MapPoint p = impl.ToPlane(point);
  // Past the plane's range a distance would overflow.
  if (!UsableLine({&p, 1}, false)) return std::nullopt;
  const double kx = impl.metric_default ? MetresPerDegreeOfLongitude(point.y) : 1.0;
  // Every hit that may be within kSameDistance of the least, by branch and bound.
  double least = std::numeric_limits<double>::infinity();
  double bound = least;
  std::vector<Hit> near;
  impl.Search(
      p, [&] { return bound; },
      [&](const Segment& s, const MapPoint& a, const MapPoint& b) {
        const Hit h = impl.Measure(s, a, b, point, p, kx);
        if (!(h.distance <= least + kSameDistance)) return;
        near.push_back(h);
        if (h.distance < least) {
          least = h.distance;
          bound = impl.PlaneBound(least + kSameDistance, kx, p);
        }
      });
  return Choose(near);
}

std::optional<PieceIndex::Hit> PieceIndex::OtherWay(const MapPoint& point,
                                                    const Hit& nearest) const {
  const Impl& impl = *impl_;
  if (impl.segments.empty() || !std::isfinite(point.x) || !std::isfinite(point.y) ||
      !std::isfinite(nearest.distance))
    return std::nullopt;
  const MapPoint p = impl.ToPlane(point);
  if (!UsableLine({&p, 1}, false)) return std::nullopt;
  const double kx = impl.metric_default ? MetresPerDegreeOfLongitude(point.y) : 1.0;
  const double bound = impl.PlaneBound(nearest.distance + kSameDistance, kx, p);
  // A point on the line itself lies on neither side of it: on a two-way street every other
  // piece as near runs through it too.
  const bool on_line = nearest.distance <= kSameDistance;
  std::vector<Hit> other;
  impl.Search(
      p, [&] { return bound; },
      [&](const Segment& s, const MapPoint& a, const MapPoint& b) {
        const Hit h = impl.Measure(s, a, b, point, p, kx);
        if (h.record != nearest.record && (on_line || h.right_side != nearest.right_side) &&
            std::fabs(h.distance - nearest.distance) <= kSameDistance)
          other.push_back(h);
      });
  return Choose(other);
}

std::vector<PieceIndex::Hit> PieceIndex::Within(const MapPoint& plane_point,
                                                double tolerance) const {
  std::vector<Hit> hits;
  if (!(tolerance >= 0) || !UsableLine({&plane_point, 1}, false)) return hits;
  const double bound = tolerance * (1 + 1e-9) + 1e-9;
  impl_->Search(
      plane_point, [&] { return bound; },
      [&](const Segment& s, const MapPoint& a, const MapPoint& b) {
        const Hit h = impl_->HitOf(s, a, b, plane_point);
        if (h.distance <= tolerance) hits.push_back(h);
      });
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
