// The map's view without a window: the viewport's arithmetic, where names fit, the line a
// route is drawn along, and the scale bar's length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/labels.h"
#include "map/map_scene.h"
#include "map/piece_index.h"
#include "map/route_line.h"
#include "map/scale_bar.h"
#include "map/viewport.h"
#include "network/road_network.h"

namespace {

Viewport View(WorldPoint center, double scale) {
  Viewport v;
  v.SetSize(800, 600);
  v.SetCenterAndScale(center, scale);
  return v;
}

void ExpectNear(ScreenPoint a, ScreenPoint b) {
  EXPECT_NEAR(a.x, b.x, 1e-6);
  EXPECT_NEAR(a.y, b.y, 1e-6);
}

// Zooming keeps the world point under the cursor under it, for cursors anywhere on the
// widget (and off it), zooming in and out, on planes of metres and of far-off coordinates.
TEST(Viewport, ZoomKeepsThePointUnderTheCursor) {
  struct Case {
    WorldPoint center;
    double scale;
    ScreenPoint cursor;
    double factor;
  };
  const Case cases[] = {
      {{0, 0}, 1.0, {400, 300}, 2.0},            // the middle
      {{0, 0}, 1.0, {0, 0}, 1.25},               // a corner
      {{100, -50}, 0.01, {799, 10}, 0.8},        // zooming out
      {{1.3e6, 6.4e6}, 0.05, {123, 456}, 1.25},  // a city in metres
      {{1.3e6, 6.4e6}, 40.0, {-50, 700}, 3.0},   // street level, cursor off the widget
  };
  for (const Case& c : cases) {
    Viewport v = View(c.center, c.scale);
    const WorldPoint under = v.ToWorld(c.cursor);
    v.ZoomAt(c.cursor, c.factor);
    EXPECT_NEAR(v.scale(), c.scale * c.factor, c.scale * 1e-12);
    ExpectNear(v.ToScreen(under), c.cursor);
  }
}

// A drag by (dx, dy) moves every world point by (dx, dy) pixels; north is up.
TEST(Viewport, PanFollowsTheDragAndNorthIsUp) {
  Viewport v = View({10, 20}, 2.0);
  const WorldPoint p{13, 25};
  const ScreenPoint before = v.ToScreen(p);
  EXPECT_LT(before.y, v.ToScreen({13, 20}).y);
  v.Pan(-30, 45);
  ExpectNear(v.ToScreen(p), {before.x - 30, before.y + 45});
}

// A fit shows the whole box, as large as the margins allow, centred; a box of one point is
// shown at the point scale.
TEST(Viewport, FitShowsTheWholeBox) {
  struct Case {
    WorldBox box;
    double scale;  // expected
  };
  const Case cases[] = {
      {{0, 0, 760, 100}, 1.0},              // limited by the width: (800 - 2 * 20) / 760
      {{0, 0, 10, 560}, 1.0},               // limited by the height: (600 - 2 * 20) / 560
      {{-5, -5, -5, -5}, 7.0},              // one point
      {{1e6, 1e6, 1e6 + 3.8, 1e6}, 200.0},  // a line without height
  };
  for (const Case& c : cases) {
    Viewport v = View({0, 0}, 1.0);
    v.Fit(c.box, 20, 7.0);
    EXPECT_NEAR(v.scale(), c.scale, c.scale * 1e-9);
    const ScreenPoint low = v.ToScreen({c.box.min_x, c.box.min_y});
    const ScreenPoint high = v.ToScreen({c.box.max_x, c.box.max_y});
    EXPECT_NEAR((low.x + high.x) / 2, 400, 1e-6);
    EXPECT_NEAR((low.y + high.y) / 2, 300, 1e-6);
    for (const ScreenPoint s : {low, high}) {
      EXPECT_GE(s.x, 20 - 1e-6);
      EXPECT_LE(s.x, 780 + 1e-6);
      EXPECT_GE(s.y, 20 - 1e-6);
      EXPECT_LE(s.y, 580 + 1e-6);
    }
  }
}

// A name goes where the piece is long enough for it, along the chord of a nearly straight
// piece or its longest segment, and never upside down.
TEST(Labels, FitAlongThePieceOrNotAtAll) {
  struct Case {
    std::vector<ScreenPoint> points;
    double width;
    bool fits;
    ScreenPoint center;
    double angle;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 0}}, 50, true, {50, 0}, 0},
      {{{100, 0}, {0, 0}}, 50, true, {50, 0}, 0},           // right to left: not upside down
      {{{0, 100}, {0, 0}}, 50, true, {0, 50}, -90 + 180},   // upwards: read top to bottom
      {{{0, 0}, {40, 0}}, 50, false, {}, 0},                // too short
      {{{0, 0}, {50, 1}, {100, 0}}, 50, true, {50, 0}, 0},  // nearly straight: the chord
      {{{0, 0}, {10, 30}, {80, 30}, {90, 0}}, 50, true, {45, 30}, 0},  // bent: longest segment
      {{{0, 0}}, 1, false, {}, 0},
  };
  for (const Case& c : cases) {
    const auto at = FitAlong(c.points, c.width, 4);
    ASSERT_EQ(at.has_value(), c.fits);
    if (!at) continue;
    ExpectNear(at->center, c.center);
    EXPECT_NEAR(at->angle, c.angle, 1e-9);
  }
}

TEST(Labels, SpaceRefusesOverlapsAndNearbyRepeats) {
  LabelSpace space(800, 600);
  EXPECT_TRUE(space.Take({{100, 100}, 0}, 60, 14, "Kungsgatan"));
  EXPECT_FALSE(space.Take({{120, 105}, 0}, 60, 14, "Drottninggatan"));  // overlaps
  EXPECT_TRUE(space.Take({{100, 120}, 0}, 60, 14, "Drottninggatan"));   // just below
  EXPECT_FALSE(space.Take({{200, 100}, 0}, 60, 14, "Kungsgatan"));      // the same name close by
  EXPECT_TRUE(space.Take({{400, 100}, 0}, 60, 14, "Kungsgatan"));
  // Turned labels that only their bounding boxes would make overlap.
  EXPECT_TRUE(space.Take({{600, 300}, 45}, 100, 10, "a"));
  EXPECT_TRUE(space.Take({{630, 270}, 45}, 100, 10, "b"));
}

// Lines from end points show a record from where the first record linking to it ends; the
// route is drawn from end point to end point instead. Stored lines are followed whole.
TEST(RouteLine, FollowsTheRoutesLinks) {
  NetworkGeometry ends;
  ends.source = GeometrySource::EndPoints;
  const std::vector<std::vector<MapPoint>> lines = {
      {{0, 0}},          // 0: the root, no link leads to it
      {{0, 0}, {1, 0}},  // 1
      {{0, 0}, {0, 1}},  // 2
      {{1, 0}, {2, 2}},  // 3: drawn from 1, but the route comes from 2
  };
  for (const auto& line : lines) ends.AddLine(line);
  const std::vector<std::size_t> route = {0, 2, 3};
  EXPECT_EQ(RouteLine(ends, route, 0, 3), (std::vector<MapPoint>{{0, 0}, {0, 1}, {2, 2}}));
  EXPECT_EQ(RouteLine(ends, route, 2, 3), (std::vector<MapPoint>{{0, 1}, {2, 2}}));

  NetworkGeometry stored = ends;
  stored.source = GeometrySource::Stored;
  EXPECT_EQ(RouteLine(stored, route, 0, 3),
            (std::vector<MapPoint>{{0, 0}, {0, 1}, {1, 0}, {2, 2}}));
}

}  // namespace

// One pick rule: a click in the window's scene picks the record the headless --from, --to,
// "from" and "to" pick at the same point, wherever the point is, and the piece of the other
// direction (--either-way) is the one the other way along a two-way street.
TEST(PickRule, TheWindowAndHeadlessPickTheSameRecord) {
  // Near the equator, in degrees: 0.00001 degrees is 1.1 m.
  NetworkGeometry g;
  g.source = GeometrySource::Stored;
  const std::vector<std::vector<MapPoint>> lines = {
      {{0, 0}, {0.001, 0}},                // 0: a two-way street, eastbound
      {{0.001, 0}, {0, 0}},                // 1: the same street westbound
      {{0.001, 0}, {0.001, 0.001}},        // 2: north from the junction at its east end
      {{0.001, 0.001}, {0.001, 0}},        // 3: south into the junction
      {{0.002, 0.0005}, {0.003, 0.0005}},  // 4 and 5: parallel pieces, both eastbound
      {{0.002, 0.0007}, {0.003, 0.0007}},
  };
  for (const auto& line : lines) g.AddLine(line);
  const PieceIndex index(g);
  const RoadNetwork network;
  const MapScene scene(g, network);
  constexpr std::optional<std::size_t> kNone;
  struct Case {
    const char* where;
    MapPoint point;
    std::size_t record;
    std::optional<std::size_t> other_way;
  } cases[] = {
      {"south of a two-way street: its eastbound side", {0.0005, -0.00001}, 0, 1},
      {"north of it: the westbound side", {0.0005, 0.00001}, 1, 0},
      // On the line a point is on neither side: the other way along the street is tried.
      {"on its line: the first in table order", {0.0005, 0}, 0, 1},
      {"on the junction", {0.001, 0}, 0, 1},
      {"south-east of the junction: right of the eastbound and northbound", {0.00101, -0.00001},
       0, 1},
      {"north-west of the junction: right of the westbound and southbound", {0.00099, 0.00001},
       1, 0},
      {"halfway between parallel pieces: the one it is right of", {0.0025, 0.0006}, 5, 4},
      {"nearer the southern parallel", {0.0025, 0.00058}, 4, kNone},
      {"beyond a piece's end", {0.0035, 0.0007}, 5, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const auto hit = index.Nearest(c.point);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->record, c.record);
    const auto other = index.OtherWay(c.point, *hit);
    EXPECT_EQ(other ? std::optional<std::size_t>(other->record) : kNone, c.other_way);
    // The scene's world plane is the index's plane: a tolerance in metres.
    EXPECT_EQ(scene.PieceAt(scene.ToWorld(c.point), 100), std::optional<std::size_t>(c.record));
    if (hit->plane_distance > 0) {
      EXPECT_EQ(scene.PieceAt(scene.ToWorld(c.point), hit->plane_distance / 2), kNone);
    }
  }
}

// The longest round length that fits, named in m below 1,000 m and in km from there; none for
// a scale that measures nothing.
TEST(ScaleBar, RoundLengthThatFits) {
  struct Case {
    double pixels_per_metre;
    double max_pixels;
    double metres;
    const char* text;
  } cases[] = {
      {1.0, 120, 100, "100 m"},     // 120 m fit: 100 is the round length below
      {1.0, 100, 100, "100 m"},     // exactly round
      {0.3, 120, 200, "200 m"},     // 400 m fit
      {0.1, 120, 1000, "1 km"},     // 1,200 m fit
      {0.01, 120, 10000, "10 km"},  // 12 km fit
      {0.002, 120, 50000, "50 km"},
      {1e-6, 120, 1e8, "100000 km"},
      {100, 120, 1, "1 m"},
      {1000, 120, 0.1, "0.1 m"},
      {3000, 120, 0.02, "0.02 m"},
      {1e6, 120, 0.0001, "0.0001 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bar = ChooseScaleBar(c.pixels_per_metre, c.max_pixels);
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->metres, c.metres);
    EXPECT_EQ(bar->text, c.text);
    EXPECT_LE(bar->pixels, c.max_pixels + 1e-9);
    EXPECT_GT(bar->pixels, c.max_pixels / 5 - 1e-9);  // never less than a fifth of the room
    EXPECT_DOUBLE_EQ(bar->pixels, bar->metres * c.pixels_per_metre);
  }
  for (const double scale : {0.0, -1.0, std::nan(""), HUGE_VAL})
    EXPECT_FALSE(ChooseScaleBar(scale, 120));
  EXPECT_FALSE(ChooseScaleBar(1.0, 0));
  EXPECT_FALSE(ChooseScaleBar(1e-300, 1e300));  // no finite length
}
