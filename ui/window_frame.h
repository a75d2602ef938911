#pragma once

#include <QSize>
#include <QWidget>

class QScrollArea;
class QSettings;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QVBoxLayout;

// The resizable window around the designed form. The form's controls stay, at their designed
// places and sizes, on a panel of the form's client size in the top left corner; under the
// panel is room for the route's directions, and beside them, past a splitter, tabs: the map
// and the data grid, which the designed form placed beyond its right edge. A status bar runs
// along the foot.
//
// Nothing ever covers the panel: the window cannot be made smaller than the panel (unless
// the screen is, when the panel scrolls), and whatever it has beyond the panel goes to the
// map and the directions, which may shrink to nothing.
class WindowFrame {
 public:
  // Arranges `window`: `panel` (the designed form, a child of `window`) in the corner,
  // `grid` moved into the second tab. The map and the directions are added later with
  // SetMap and SetDirections.
  WindowFrame(QWidget* window, QWidget* panel, QTableView* grid);

  // Puts `map` into the first tab and `directions` under the panel.
  void SetMap(QWidget* map);
  void SetDirections(QWidget* directions);

  // Sizes the panel to the designed form's client area, given the window manager's frame,
  // and the window as `settings` kept it (SaveLayout), else with the map beside the form;
  // the window always opens within the screen's available area.
  void Place(QSize frame, const QSettings& settings);
  // Keeps the window's size and the split between the form and the map in `settings`.
  void SaveLayout(QSettings& settings) const;

  QTabWidget* tabs() const { return tabs_; }
  QWidget* panel() const { return panel_; }
  QSplitter* splitter() const { return splitter_; }
  // The line along the window's foot that says what a pick did besides what was asked.
  QStatusBar* statusBar() const { return status_; }

  // The window as designed: its outer size and where it opens.
  static constexpr QPoint kDesignedPosition{197, 115};
  static constexpr QSize kDesignedOuterSize{806, 558};

 private:
  QWidget* window_;
  QWidget* panel_;
  QScrollArea* scroll_;
  QVBoxLayout* left_;
  QSplitter* splitter_;
  QTabWidget* tabs_;
  QStatusBar* status_;
};
