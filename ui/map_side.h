#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Alerts;
class DirectionsPane;
class PreparedSource;
class FormModel;
class MapScene;
class MapView;
class QLabel;
class QLineEdit;
class QStringListModel;
class QPushButton;
class QSettings;
class RoadSource;
class QStackedWidget;
class WindowFrame;

// The map side of the window: the map tab (the map, a button that shows the whole network,
// the line naming the piece under the cursor, or a one-line note where no map can be drawn)
// and the directions under the form. It shows what the form model holds and forwards the
// picks made on the map; it decides nothing itself.
class MapSide : public QObject {
  Q_OBJECT

 public:
  // Adds the map and the directions to `frame`. Save failures go to `alerts`.
  MapSide(WindowFrame& frame, Alerts& alerts, QObject* parent = nullptr);
  ~MapSide() override;

  // Draws the network `model` loaded from `source`: from the stored lines of its table, else
  // the table's `x`/`y` columns, else as a diagram when it is small enough, else not at all.
  // `prepared`: where the model's network came from, which may hold the lines; null: they
  // are read from the database.
  void Load(RoadSource& source, const FormModel& model, PreparedSource* prepared = nullptr);
  // Shows the model's picks, its route (fitting the map to a new one) and its steps.
  void Show(const FormModel& model);

  MapView* map() const { return map_; }
  DirectionsPane* directions() const { return directions_; }
  QPushButton* fitButton() const { return fit_; }
  // The find box: typing offers the network's names that hold the text, each with its number
  // of pieces; choosing one fits the map to its pieces and highlights them.
  QLineEdit* findBox() const { return find_; }
  // Finds the road named `name` as choosing it in the find box does.
  void FindRoad(const std::string& name);

  // Shows or hides the area the picked start reaches.
  QPushButton* reachableButton() const { return reachable_button_; }
  // The one line shown instead of a map; empty while there is a map.
  QString note() const;

  // Keeps the map's view in `settings` for the database `database`, and shows the view kept
  // for it, if any: the map opens where it was left.
  void SaveView(QSettings& settings, const QString& database) const;
  void RestoreView(const QSettings& settings, const QString& database);

  // Writes the map as shown, with the route and its marks, to `path`: a PDF where its name
  // ends in ".pdf", else a PNG; false (with the error raised) on failure.
  bool SaveMapImage(const QString& path);

  // Writes the shown route as GeoJSON to `path`; false (with the error raised) on failure.
  bool SaveRoute(const QString& path);
  // Puts the route text and the directions on the clipboard.
  void CopyRoute();

 signals:
  void startPicked(std::size_t record);
  void destinationPicked(std::size_t record);

 protected:
  // Sizes the find box's list to its offers as it opens.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStep(int step);
  const std::vector<std::size_t>& RecordsNamed(const std::string& name);

  Alerts& alerts_;
  MapView* map_;
  DirectionsPane* directions_;
  QStackedWidget* stack_;
  QLabel* note_;
  QLabel* hover_line_;
  QPushButton* fit_;
  QPushButton* reachable_button_;
  QPushButton* save_map_;
  QLineEdit* find_;
  QStringListModel* find_offers_;
  // The names the find box offers, in the order of its offers.
  std::vector<std::string> find_names_;
  // Whether the find box's list has been sized to its offers since they were last set.
  bool offers_measured_ = true;
  // The destination list's revision whose records the map shows as reachable.
  uint64_t reachable_revision_ = 0;
  void ShowReachable();
  const FormModel* model_ = nullptr;
  std::shared_ptr<const MapScene> scene_;
  QString length_unit_;
  QString time_unit_;
  // The SQLite file the network was read from, never to be written over.
  QString database_file_;
  std::vector<std::size_t> shown_route_;
  // The records bearing the name last asked for.
  std::string named_;
  std::vector<std::size_t> named_records_;
};
