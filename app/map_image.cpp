/*
 * Draws the answered route as a picture file, fitting the view to the route and marking its two
 * ends. The form must already hold the query's answer, as the route and picks are taken from it.
 */
#include "app/map_image.h"

#include <QPainter>
#include <vector>

#include "map/map_picture.h"
#include "map/map_scene.h"
#include "map/route_line.h"
#include "network/pg_location.h"

// Nothing is returned both when no picture was asked for and when it was written; a text is always
// a failure.
std::optional<std::string> DrawMapImage(const Options& options, const NetworkGeometry& geometry,
                                        const FormModel& form) {
  if (!options.map_image) return std::nullopt;
  const QString path = QString::fromStdString(*options.map_image);
  const auto cannot = [&](const QString& why) {
    return QStringLiteral("cannot write \"%1\": %2").arg(path, why).toStdString();
  };
  // Checked before the scene is built, so a wrong file ending costs no map work.
  const auto format = PictureFormatOf(path);
  if (!format) return cannot(QStringLiteral("the name must end in .png, .svg or .pdf"));

  const MapScene scene(geometry, form.network());
  const QSize size(options.image_width, options.image_height);
  Viewport view;
  view.SetSize(size.width(), size.height());
  const std::vector<std::size_t>& route = form.route_path().records;
  const std::vector<MapPoint> route_line = RouteLine(scene.geometry(), route, 0, route.size());
  WorldBox fit;
  for (const MapPoint& p : route_line) fit.Add(scene.ToWorld(p));
  // Without a route the box has no points, so the whole map is shown instead.
  if (fit.Empty()) fit = scene.Bounds();
  view.Fit(fit, kMapFitMargin, kMapPointScale);

  // Each list holds one record or none, as the form has a pick or not.
  std::vector<std::size_t> start_picks, destination_picks;
  if (const auto record = form.start_record()) start_picks.push_back(*record);
  if (const auto record = form.destination_record()) destination_picks.push_back(*record);
  MapMarks marks;
  marks.route_line = route_line;
  marks.start_picks = start_picks;
  marks.destination_picks = destination_picks;

  // Only a database that is a file is listed; a PostgreSQL URI names no file.
  QStringList reading;
  if (!IsPostgresUri(options.database)) reading.append(QString::fromStdString(options.database));
  if (const auto why = WritePicture(
          path, *format, size,
          [&](QPainter& painter) {
            DrawMapPicture(painter, scene, view, &form.network(), {}, marks);
          },
          reading))
    return cannot(*why);
  return std::nullopt;
}
