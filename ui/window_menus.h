#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

// The window's menu bar: 檔案 (File), 編輯 (Edit), 檢視 (View) and 說明 (Help), each action
// with its shortcut. The window connects the actions to what they do.
struct WindowMenus {
  explicit WindowMenus(QMenuBar* bar);

  QMenu* file;
  QAction* open;
  QMenu* recent;
  QAction* save_map;
  QAction* save_route;
  QAction* quit;
  QMenu* edit;
  QAction* copy_route;
  QMenu* view;
  QAction* whole_map;
  QAction* zoom_in;
  QAction* zoom_out;
  QAction* reachable;
  QAction* legend;
  QAction* data_table;
  QMenu* help;
  QAction* about;
};
