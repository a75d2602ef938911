#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include <functional>
#include <optional>

#include "form/form_model.h"
#include "form/route_currency.h"
#include "form/prepared_source.h"
#include "network/query_state.h"
#include "ui/alerts.h"
#include "ui/long_steps.h"
#include "ui_Unit1.h"

class QComboBox;
class RoadSource;
class QSqlQueryModel;
class QStringListModel;
class MapSide;
class NameCompleter;
class StartHints;
class WindowFrame;
struct WindowMenus;

// The main window. Its controls are the members of the Designer form; the form's contents and
// handlers are a FormModel. Each handler copies what the user did to the controls into the
// model, runs the model's handler, and shows the model's contents in the controls.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // `source` is the open road database, which must outlive the window; FormCreate reads its
  // table and map, and the grid shows an SQLite table's rows. `alerts` receives the window's
  // message and error boxes; without one they are shown over the window.
  explicit TForm1(RoadSource& source, Alerts* alerts = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs the creation handler. The owner calls it once, after construction, as the platform
  // did once the form's components had loaded.
  void Create();
  // Before Create(): loads the network through the prepared files in `folder`
  // (PreparedSource) rather than from the database alone.
  void UsePrepared(const QString& folder);

  // The handlers. An exception that escapes one is shown in the error box, and the window
  // goes on.
  void FormCreate();
  void ComboBox1Click();
  void ComboBox2Click();
  void Button1Click();
  void Button2Click();

  // Picks on the map (Unit1_map.cpp): record `record`, a position in table order, as the
  // start or as the destination.
  void PickStartRecord(std::size_t record);
  void PickDestinationRecord(std::size_t record);
  // The map, the directions and their buttons.
  MapSide* mapSide() const { return map_side_; }
  const WindowMenus& menus() const { return *menus_; }
  // The completers of the start and the destination boxes: every name of the network.
  NameCompleter* startOffers() const { return start_offers_; }
  NameCompleter* destinationOffers() const { return destination_offers_; }

  // How Open… asks for another database (given the folder to start in); without one the
  // menu's Open… is disabled. A database chosen there or under Open Recent closes this
  // window, and nextDatabase() names it for the owner to open.
  using AskDatabase = std::function<std::optional<QString>(const QString& folder)>;
  void SetDatabaseAsker(AskDatabase ask);
  const std::optional<QString>& nextDatabase() const { return next_database_; }

  // The line that says the route on screen no longer answers the picks; empty when it does
  // or when there is none.
  QString StaleLine() const;

  const FormModel& model() const { return model_; }
  const QueryState& state() const { return model_.state(); }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Keeps the window's layout and the map's view for the next run.
  void closeEvent(QCloseEvent* event) override;

 private:
  using Handler = void (TForm1::*)();
  void Guarded(Handler handler);
  // Copies the controls' contents into the model.
  void ReadControls();
  // Shows the model's contents in the controls and raises the boxes it holds.
  void ShowModel();
  // Runs one of the model's handlers between the two copies above.
  void Mirror(void (FormModel::*handler)());
  // Runs `step` on the model off the user-interface thread; false when it was cancelled,
  // which leaves the model as it was before.
  bool RunLong(const QString& what, const std::function<void()>& step);
  // Runs `pick`, a pick on the map, as a long step between the copies of Mirror.
  void PickOnMap(const std::function<void()>& pick);

  RoadSource& source_;
  // The database as the title names it, and as the kept map view is tied to it.
  QString database_name_;
  QString database_key_;
  std::unique_ptr<Alerts> own_alerts_;
  Alerts* alerts_;
  QSqlQueryModel* grid_model_;
  // The items of the two lists, filled in one step each.
  QStringListModel* start_list_;
  QStringListModel* destination_list_;
  uint64_t shown_start_revision_ = 0;
  uint64_t shown_destination_revision_ = 0;
  FormModel model_;
  // Where the network comes from, when UsePrepared() was called.
  std::unique_ptr<PreparedSource> prepared_;
  LongSteps long_steps_{this};
  bool placed_ = false;
  // The designed form's controls sit on this panel; the frame puts the map and the grid
  // beside it.
  QWidget* panel_;
  std::unique_ptr<WindowFrame> frame_;
  MapSide* map_side_ = nullptr;
  // Adds the map side to the frame and wires its picks to the handlers above.
  void SetUpMap();
  // The menu bar's actions wired to what they do.
  void SetUpMenus();
  // A name chosen in a box's completer or asked for from the find box: picked where the
  // list holds it, else (the destination) put in the box as typed.
  void ChooseStart(const std::string& name);
  void ChooseDestination(const std::string& name);
  // The requirement the radio buttons show.
  Requirement CheckedRequirement() const;
  // Shows the map side as the controls stand now: the destination box's text, and whether
  // the route answers the picks.
  void ShowRouteState();
  void OpenDatabase(const QString& database);
  void ShowAbout();

  std::unique_ptr<WindowMenus> menus_;
  std::unique_ptr<StartHints> start_hints_;
  NameCompleter* start_offers_ = nullptr;
  NameCompleter* destination_offers_ = nullptr;
  // What the route on screen was shown for.
  std::optional<RouteRequest> shown_request_;
  AskDatabase ask_database_;
  std::optional<QString> next_database_;
  // The frame Place() last assumed.
  QSize placed_frame_;
};

// Asks for the window's font families with stand-ins that exist where they do not, so that
// Chinese captions render. Safe to call more than once.
void InstallFontSubstitutes();
