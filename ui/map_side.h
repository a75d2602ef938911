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
class QToolBar;
class ElidedLabel;
class NameCompleter;
class NameIndex;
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
  // Shows the model's picks, its route (fitting the map to a new one) and its steps; the
  // destination as the destination box shows it now (`destination_text`, a name typed in
  // marks the pieces of that name). `stale_line`: why the route no longer answers the picks
  // (drawn greyed, its steps marked so, copying and saving it disabled); empty when it does.
  void Show(const FormModel& model, const std::string& destination_text,
            const QString& stale_line = {});
  // Whether a route that answers the current picks is shown: it can be copied and saved.
  bool routeCurrent() const;

  MapView* map() const { return map_; }
  DirectionsPane* directions() const { return directions_; }
  QPushButton* fitButton() const { return fit_; }
  // The find box: typing offers the network's names that hold the text, each with its number
  // of pieces; choosing one fits the map to its pieces and highlights them.
  QLineEdit* findBox() const { return find_; }
  NameCompleter* findOffers() const { return find_completer_; }
  // The buttons beside the find box that make the found road the start or the destination.
  QPushButton* setStartButton() const { return set_start_; }
  QPushButton* setDestinationButton() const { return set_destination_; }
  // The name found last; empty before any.
  const std::string& foundName() const { return found_name_; }
  QToolBar* toolBar() const { return bar_; }
  // The legend of the map's colours.
  QLabel* legend() const { return legend_; }
  void SetLegendShown(bool shown);
  // The line in the status bar that names the piece under the cursor, or a hint.
  ElidedLabel* hoverLine() const { return hover_line_; }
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
  // Asks for a file and saves the map, or the route as GeoJSON, to it; the status bar says
  // where. The dialogs start in the folder saved to last.
  void AskAndSaveMapImage();
  void AskAndSaveRoute();

  // Writes the shown route as GeoJSON to `path`; false (with the error raised) on failure.
  bool SaveRoute(const QString& path);
  // Puts the route text and the directions on the clipboard; the status bar says so.
  void CopyRoute();

 signals:
  void startPicked(std::size_t record);
  void destinationPicked(std::size_t record);
  // The found road's name was asked for as the start or as the destination.
  void startNamed(const std::string& name);
  void destinationNamed(const std::string& name);
  // The route became one that can, or can no longer, be copied and saved.
  void routeCurrentChanged(bool current);

 protected:
  // Keeps the legend in the map's corner.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStep(int step);
  const std::vector<std::size_t>& RecordsNamed(const std::string& name);

  Alerts& alerts_;
  WindowFrame& frame_;
  MapView* map_;
  DirectionsPane* directions_;
  QStackedWidget* stack_;
  QLabel* note_;
  QPushButton* fit_;
  QPushButton* reachable_button_;
  QPushButton* save_map_;
  QLineEdit* find_;
  ElidedLabel* hover_line_;
  QToolBar* bar_;
  QLabel* legend_;
  QPushButton* set_start_;
  QPushButton* set_destination_;
  NameCompleter* find_completer_;
  std::string found_name_;
  bool route_current_ = false;
  bool legend_wanted_ = true;
  void SetRouteCurrent(bool current);
  void UpdateLegendPlace();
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
