// The window's handlers for picks made on the map, and the map's place in the window.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <exception>

#include "form/error_text.h"
#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/map_view.h"
#include "ui/window_menus.h"
#include "ui/window_settings.h"
#include "ui/window_frame.h"
#include "ui/window_texts.h"

// Has to run before SetUpMenus(), which connects to map_side_ and to the map inside it; until then
// the pointer is null.
void TForm1::SetUpMap() {
  map_side_ = new MapSide(*frame_, *alerts_, this);
  connect(map_side_, &MapSide::startPicked, this,
          [this](std::size_t record) { PickStartRecord(record); });
  connect(map_side_, &MapSide::destinationPicked, this,
          [this](std::size_t record) { PickDestinationRecord(record); });
}

// The controls are read first, so the pick works on what the user has typed or chosen by now. The
// result of RunLong is not looked at: a cancelled step leaves the model as it was, and ShowModel
// then shows those same contents. An exception skips ShowModel, so the controls keep what they
// showed and only the error box appears.
void TForm1::PickOnMap(const std::function<void()>& pick) {
  try {
    ReadControls();
    // A pick on a large network takes as long as one from the list, and is run the same way;
    // a cancelled one leaves the window as it was.
    RunLong(tr("正在尋找路線…"), pick);
    ShowModel();
  } catch (const std::exception& e) {
    alerts_->error(WindowText(ErrorMessage(e)));
  }
}

void TForm1::PickStartRecord(std::size_t record) {
  // The step runs off the user-interface thread, so it touches the model only and no control.
  PickOnMap([this, record] { model_.PickStartRecord(record); });
}

void TForm1::PickDestinationRecord(std::size_t record) {
  PickOnMap([this, record] { model_.PickDestinationRecord(record); });
}

// Needs the frame and the map side in place, since it takes the menu bar and the tabs from one and
// connects to the other.
void TForm1::SetUpMenus() {
  menus_ = std::make_unique<WindowMenus>(frame_->menuBar());
  const WindowMenus& m = *menus_;
  // The shortcuts work wherever the focus is in the window, menus open or not.
  addActions({m.open, m.save_map, m.save_route, m.quit, m.copy_route, m.whole_map, m.zoom_in,
              m.zoom_out, m.reachable, m.legend, m.data_table, m.about});
  m.open->setEnabled(false);
  connect(m.open, &QAction::triggered, this, [this] {
    // Calling an empty std::function would throw, so the handler returns when no asker is set.
    if (!ask_database_) return;
    if (const auto chosen = ask_database_(LastFolder(FolderUse::Database)))
      OpenDatabase(*chosen);
  });
  // The submenu is rebuilt each time it is about to open, so it shows the list as it is at that
  // moment. Each entry captures its path by value, because the local list is gone by the time the
  // entry is triggered.
  connect(m.recent, &QMenu::aboutToShow, this, [this] {
    QMenu* recent = menus_->recent;
    recent->clear();
    const QStringList databases = RecentDatabases();
    for (const QString& database : databases)
      connect(recent->addAction(QDir::toNativeSeparators(database)), &QAction::triggered, this,
              [this, database] { OpenDatabase(database); });
    // A disabled entry stands in for an empty list, so the submenu still has something to show.
    if (databases.isEmpty()) recent->addAction(tr("（無）"))->setEnabled(false);
  });
  connect(m.save_map, &QAction::triggered, map_side_, &MapSide::AskAndSaveMapImage);
  connect(m.save_route, &QAction::triggered, map_side_, &MapSide::AskAndSaveRoute);
  connect(m.quit, &QAction::triggered, this, &QWidget::close);
  connect(m.copy_route, &QAction::triggered, map_side_, &MapSide::CopyRoute);
  connect(m.whole_map, &QAction::triggered, map_side_->map(), &MapView::FitAll);
  // The two zoom factors are reciprocals, 1.5 and 1 / 1.5, so their product is 1.
  connect(m.zoom_in, &QAction::triggered, this, [this] { map_side_->map()->ZoomBy(1.5); });
  connect(m.zoom_out, &QAction::triggered, this, [this] { map_side_->map()->ZoomBy(1 / 1.5); });
  // The menu's toggle and the map's button are one switch.
  QPushButton* reachable = map_side_->reachableButton();
  // Connecting both directions does not loop: setChecked() emits toggled only when the state
  // really changes, so the echo from the other side ends there.
  connect(m.reachable, &QAction::toggled, reachable, &QPushButton::setChecked);
  connect(reachable, &QPushButton::toggled, m.reachable, &QAction::setChecked);
  connect(m.legend, &QAction::toggled, map_side_, &MapSide::SetLegendShown);
  QTabWidget* tabs = frame_->tabs();
  // Switching the toggle off goes to the first tab, not to the tab shown before.
  connect(m.data_table, &QAction::toggled, this, [tabs, this](bool on) {
    tabs->setCurrentWidget(on ? static_cast<QWidget*>(DBGrid1) : tabs->widget(0));
  });
  // The way back, for a tab the user clicks. Clicking the grid's tab checks the action, whose
  // toggled signal asks for the grid again; it is already current, so no further signal follows.
  connect(tabs, &QTabWidget::currentChanged, this,
          [tabs, this] { menus_->data_table->setChecked(tabs->currentWidget() == DBGrid1); });
  connect(m.about, &QAction::triggered, this, &TForm1::ShowAbout);
  const auto route_actions = [this](bool current) {
    menus_->copy_route->setEnabled(current);
    menus_->save_route->setEnabled(current);
  };
  // The signal connected below reports later changes only, so the starting state, no route to copy
  // or save, is set by hand.
  route_actions(false);
  connect(map_side_, &MapSide::routeCurrentChanged, this, route_actions);
  connect(map_side_, &MapSide::startNamed, this,
          [this](const std::string& name) { ChooseStart(name); });
  connect(map_side_, &MapSide::destinationNamed, this,
          [this](const std::string& name) { ChooseDestination(name); });
}

// The text is shown as HTML, so the version is escaped. Both values go into one arg() call, which
// replaces them in a single pass; a percent sign and digit inside the version would not be taken
// for a placeholder.
void TForm1::ShowAbout() {
  QMessageBox::about(
      this, tr("關於 roadroute"),
      tr("<p><b>roadroute</b> %1</p>"
         "<p>在道路資料表中尋找路線。</p>"
         "<p>使用 Qt %2（LGPL 3）、SQLite（公有領域）、libosmium（Boost Software License）"
         "與 nlohmann/json（MIT）。</p>"
         "<p>由 OpenStreetMap 匯入的道路資料：© OpenStreetMap 貢獻者，以 ODbL 授權。</p>")
          .arg(QCoreApplication::applicationVersion().toHtmlEscaped(),
               QString::fromLatin1(qVersion())));
}
