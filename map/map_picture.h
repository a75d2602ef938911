#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "map/map_scene.h"
#include "map/viewport.h"

class QPainter;
class RoadNetwork;

// The map as a picture, drawn through a QPainter onto any device: the window, an image, an
// SVG or a PDF file. The window and the run without a window both draw with these functions,
// so a saved picture shows what the window shows.

// The colour of the route's line.
inline const QColor kMapRouteColour(30, 100, 220);
// The map's background.
inline const QColor kMapBackground(250, 250, 247);

// Room left around what a fit shows, in pixels.
inline constexpr double kMapFitMargin = 32.0;
// The scale a fit to a single point takes: a few hundred metres across.
inline constexpr double kMapPointScale = 1.0;

// What is drawn over the network, each on top of the one before.
struct MapMarks {
  std::span<const std::size_t> found;  // a road found by name
  std::span<const std::size_t> pointed;  // the record a list's offer points at
  std::span<const MapPoint> stressed_line;  // a step of the route
  std::span<const MapPoint> route_line;     // the route; its start and end are marked
  std::span<const std::size_t> start_picks;
  std::span<const std::size_t> destination_picks;
  std::optional<std::size_t> hover;  // the piece under the cursor
  // The route answers picks that have changed since: drawn grey and dashed, its ends too.
  bool route_stale = false;
};

// The colours the map marks things in, for a legend.
enum class MapMark { Start, Destination, Route, Reachable, Found };
QColor MapMarkColour(MapMark mark);

// The font of the pieces' names.
QFont MapLabelFont();

// Fills what `view` covers with the background and draws the pieces of `scene` that it
// shows, over a pale band along the `reachable` ones (the area the start reaches), and with
// `network` (the one loaded from the same table) their names where they fit, none over
// another. Returns the records whose names were written. On a 32-bit image a large
// network's pieces are set straight into its pixels, far faster than QPainter.
std::vector<std::size_t> DrawNetwork(QPainter& painter, const MapScene& scene,
                                     const Viewport& view, const RoadNetwork* network,
                                     const QFont& font,
                                     std::span<const std::size_t> reachable = {});

// Draws `marks` over the network.
void DrawMarks(QPainter& painter, const MapScene& scene, const Viewport& view,
               const MapMarks& marks);

// Draws a scale bar in the view's bottom left corner, for a map in metres (longitude and
// latitude); nothing for a layout without a length unit.
void DrawScaleBar(QPainter& painter, const MapScene& scene, const Viewport& view);

// The network with the reachable area, the marks and the scale bar: the whole picture.
std::vector<std::size_t> DrawMapPicture(QPainter& painter, const MapScene& scene,
                                        const Viewport& view, const RoadNetwork* network,
                                        std::span<const std::size_t> reachable,
                                        const MapMarks& marks);

enum class PictureFormat { Png, Svg, Pdf };

// The format a file's suffix names (.png, .svg or .pdf, in any case); none for another.
std::optional<PictureFormat> PictureFormatOf(const QString& path);

// Writes a picture `size` pixels large, drawn by `draw`, to `path` in `format`: the file is
// replaced whole or not at all, and never when it is one of `reading` or not a regular file.
// Why not, when it cannot.
std::optional<QString> WritePicture(const QString& path, PictureFormat format, QSize size,
                                    const std::function<void(QPainter&)>& draw,
                                    const QStringList& reading);
