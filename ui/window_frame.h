#pragma once

#include <QSize>
#include <QWidget>

class QMenuBar;
class QScrollArea;
class QSettings;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QVBoxLayout;

// The resizable window around the designed form. The form's controls stay, at their designed
// places and sizes, on a panel just large enough for them in the top left corner; under the
// panel is room for the route's directions, and beside them, past a splitter, tabs: the map
// and the data grid, which the designed form placed beyond its right edge. A menu bar runs
// along the top, a status bar along the foot.
//
// Nothing ever covers the panel: the window cannot be made smaller than the panel and a
// usable map beside it (unless the screen is, when the panel scrolls), and whatever it has
// beyond them goes to the map and the directions.
class WindowFrame {
 public:
  // Arranges `window`: `panel` (the designed form, a child of `window`) in the corner,
  // `grid` moved into the second tab. The map and the directions are added later with
  // SetMap and SetDirections.
  WindowFrame(QWidget* window, QWidget* panel, QTableView* grid);

  // Puts `map` into the first tab and `directions` under the panel.
  void SetMap(QWidget* map);
  void SetDirections(QWidget* directions);

  // Sizes and places the window on its screen, `frame` being the window manager's frame
  // around it (or a guess at it before the window is shown): as `settings` kept it
  // (SaveLayout) where that size fits the screen and leaves the map at least half the
  // window's width, else as large as the screen's available area allows up to a size that
  // needs no more; the frame always within the available area.
  void Place(QSize frame, const QSettings& settings);
  // Keeps the window's size in `settings`.
  void SaveLayout(QSettings& settings) const;
  // The frame a window manager is likely to put around the window before it has shown it.
  static QSize GuessedFrame();

  QTabWidget* tabs() const { return tabs_; }
  QWidget* panel() const { return panel_; }
  QSplitter* splitter() const { return splitter_; }
  QMenuBar* menuBar() const { return menu_bar_; }
  // The line along the window's foot: what a pick did besides what was asked, what was
  // saved or copied, and what the piece under the cursor is.
  QStatusBar* statusBar() const { return status_; }

  // The window as designed: where it opens when the screen has room there.
  static constexpr QPoint kDesignedPosition{197, 115};
  // The narrowest map beside the form.
  static constexpr int kMinMapWidth = 380;

 private:
  QWidget* window_;
  QWidget* panel_;
  QScrollArea* scroll_;
  QVBoxLayout* left_;
  QSplitter* splitter_;
  QTabWidget* tabs_;
  QMenuBar* menu_bar_;
  QStatusBar* status_;
};
