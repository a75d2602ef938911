#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "map/map_picture.h"
#include "map/map_scene.h"
#include "map/viewport.h"
#include "network/road_network.h"


// The map: draws the network's pieces, their names where they fit, the shown route and the
// picks, and forwards what the mouse does. Dragging pans, the wheel zooms around the cursor,
// hovering names the piece under the cursor, a click picks it as the start and a right-click
// as the destination.
//
// The network is drawn into an image whenever the view changes; the route, the marks and
// the piece under the cursor are drawn over it.
class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);
  ~MapView() override;

  // Shows `scene`, whose names and weights come from `network` (loaded from the same table,
  // kept as long as the scene is shown), fitted to the whole network. Null: an empty map.
  void SetScene(std::shared_ptr<const MapScene> scene, SharedNetwork network);
  const MapScene* scene() const { return scene_.get(); }

  // The route drawn over the network, its first record's start and last record's end
  // marked; empty for none.
  void SetRoute(std::vector<std::size_t> records);
  // Whether the route drawn answers picks that have changed since: it is then drawn greyed.
  void SetRouteStale(bool stale);
  bool routeStale() const { return route_stale_; }
  // Zooms around the middle of the map by `factor` (above 1: in).
  void ZoomBy(double factor);

  // The pieces marked as the picked start and the picked destination.
  void SetPicks(std::vector<std::size_t> start, std::vector<std::size_t> destination);
  // The pieces drawn highlighted as found by name; empty for none.
  void SetFound(std::vector<std::size_t> records);
  const std::vector<std::size_t>& found() const { return found_; }
  // The pieces drawn stressed as the record a list's offer points at; empty for none.
  void SetPointedAt(std::vector<std::size_t> records);
  const std::vector<std::size_t>& pointedAt() const { return pointed_; }

  // The pieces drawn highlighted as the area the start can reach; empty for none.
  void SetReachable(std::vector<std::size_t> records);
  const std::vector<std::size_t>& reachable() const { return reachable_; }

  // Stresses records `first` up to, not including, `last` of the route (a step of the
  // directions) and fits the map to them; `first == last` stresses nothing.
  void StressRoute(std::size_t first, std::size_t last);

  // Shows all of the network, or all of the given records.
  void FitAll();
  void FitRecords(const std::vector<std::size_t>& records);
  // Shows all of the route.
  void FitRoute();

  Viewport& viewport() { return viewport_; }
  // Draws anew after a change made through viewport().
  void ViewportChanged() { ViewChanged(); }
  const Viewport& viewport() const { return viewport_; }

  // The point of record `record`'s piece halfway along it, in widget coordinates; none for
  // a record without a line.
  std::optional<QPointF> PiecePoint(std::size_t record) const;
  // The piece under `at` (widget coordinates), within a few pixels.
  std::optional<std::size_t> PieceAt(QPointF at) const;
  // What hovering record `record` shows: its name, record number, length and time weight.
  QString Describe(std::size_t record) const;
  // The units the weights are shown in; empty for none.
  void SetUnits(const QString& length_unit, const QString& time_unit);

  // What is drawn over the network now.
  MapMarks Marks() const;

  // The records whose names the latest drawing wrote.
  const std::vector<std::size_t>& labelled() const { return labelled_; }

 signals:
  void startPicked(std::size_t record);
  void destinationPicked(std::size_t record);
  // The text for the piece under the cursor; empty when the cursor is over no piece.
  void hovered(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Redraws the network into `network_` for the current view.
  void RenderNetwork();
  void ViewChanged();
  void SetHover(std::optional<std::size_t> record);
  QPointF ToScreen(const MapPoint& p) const;
  void FitLine(const std::vector<MapPoint>& line);
  void FitBox(const WorldBox& box);

  std::shared_ptr<const MapScene> scene_;
  SharedNetwork road_network_;  // the network the scene was built from
  Viewport viewport_;
  QImage network_;
  bool network_stale_ = true;
  std::vector<std::size_t> route_;
  bool route_stale_ = false;
  std::vector<std::size_t> reachable_;
  std::vector<std::size_t> found_;
  std::vector<std::size_t> pointed_;
  std::vector<std::size_t> start_picks_;
  std::vector<std::size_t> destination_picks_;
  // The route's line and the stretch of it stressed.
  std::vector<MapPoint> route_line_;
  std::vector<MapPoint> stressed_line_;
  std::vector<std::size_t> labelled_;
  std::optional<std::size_t> hover_;
  // A fit made before the map was shown: kept fitted through the window's first layout,
  // until the view is moved.
  std::optional<WorldBox> pending_fit_;
  // A press that has not yet become a drag, and where the drag is now.
  std::optional<QPointF> pressed_at_;
  Qt::MouseButton pressed_button_ = Qt::NoButton;
  bool dragging_ = false;
  QPointF drag_last_;
  QString length_unit_;
  QString time_unit_;
};
