#pragma once

#include <QSize>
#include <QWidget>

class QTabWidget;
class QTableView;
class QVBoxLayout;

// The resizable window around the designed form. The form's controls stay, at their designed
// places and sizes, on a panel of the form's client size in the top left corner; under the
// panel is room for the route's directions, and the rest of the window holds tabs: the map
// and the data grid, which the designed form placed beyond its right edge.
//
// The window cannot be made smaller than the panel; whatever it has beyond the panel goes to
// the map and the directions.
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
  // and the window to show the map beside it, within the screen.
  void Place(QSize frame);

  QTabWidget* tabs() const { return tabs_; }
  QWidget* panel() const { return panel_; }

  // The window as designed: its outer size and where it opens.
  static constexpr QPoint kDesignedPosition{197, 115};
  static constexpr QSize kDesignedOuterSize{806, 558};

 private:
  QWidget* window_;
  QWidget* panel_;
  QVBoxLayout* left_;
  QTabWidget* tabs_;
};
