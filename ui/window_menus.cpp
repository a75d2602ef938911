/*
 * Builds the menus from left to right in one pass and leaves pointers to them and their actions in
 * the struct's fields. Nothing is connected here, and `recent` starts as an empty submenu. Qt
 * parents the menus to the bar and the actions to their menus, so the pointers hold only as long
 * as the bar lives.
 */
#include "ui/window_menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// The context must match the one in QT_TRANSLATE_NOOP, which only marks a literal for extraction;
// the lookup happens here.
QString Tr(const char* text) { return QCoreApplication::translate("WindowMenus", text); }

QAction* Add(QMenu* menu, const char* text, const QKeySequence& keys = {}) {
  QAction* action = menu->addAction(Tr(text));
  if (!keys.isEmpty()) action->setShortcut(keys);
  return action;
}

}  // namespace

WindowMenus::WindowMenus(QMenuBar* bar) {
  file = bar->addMenu(Tr(QT_TRANSLATE_NOOP("WindowMenus", "檔案(&F)")));
  open = Add(file, QT_TRANSLATE_NOOP("WindowMenus", "開啟…"), QKeySequence(Qt::CTRL | Qt::Key_O));
  recent = file->addMenu(Tr(QT_TRANSLATE_NOOP("WindowMenus", "最近開啟")));
  file->addSeparator();
  save_map = Add(file, QT_TRANSLATE_NOOP("WindowMenus", "另存地圖…"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  save_route = Add(file, QT_TRANSLATE_NOOP("WindowMenus", "另存路線為 GeoJSON…"));
  file->addSeparator();
  quit = Add(file, QT_TRANSLATE_NOOP("WindowMenus", "結束"), QKeySequence(Qt::CTRL | Qt::Key_Q));

  edit = bar->addMenu(Tr(QT_TRANSLATE_NOOP("WindowMenus", "編輯(&E)")));
  copy_route = Add(edit, QT_TRANSLATE_NOOP("WindowMenus", "複製路線"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

  view = bar->addMenu(Tr(QT_TRANSLATE_NOOP("WindowMenus", "檢視(&V)")));
  whole_map = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "全圖"), QKeySequence(Qt::CTRL | Qt::Key_0));
  // The setShortcuts call below replaces the key given here, so its list names Ctrl+= again.
  zoom_in = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "放大"), QKeySequence(Qt::CTRL | Qt::Key_Equal));
  // Ctrl++ too, where the plus needs no Shift.
  zoom_in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
  zoom_out = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "縮小"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
  view->addSeparator();
  reachable = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "可到達範圍"));
  reachable->setCheckable(true);
  // Ticked before anything can be connected, so no receiver sees a toggled signal for the starting
  // state.
  reachable->setChecked(true);
  legend = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "圖例"));
  legend->setCheckable(true);
  legend->setChecked(true);
  data_table = Add(view, QT_TRANSLATE_NOOP("WindowMenus", "資料表"));
  data_table->setCheckable(true);

  help = bar->addMenu(Tr(QT_TRANSLATE_NOOP("WindowMenus", "說明(&H)")));
  about = Add(help, QT_TRANSLATE_NOOP("WindowMenus", "關於 roadroute…"));
  // With this context a shortcut works whichever widget of the active window has the focus.
  // Actions without keys are included, so a shortcut given to one later behaves alike.
  for (QAction* action : {open, save_map, save_route, quit, copy_route, whole_map, zoom_in,
                          zoom_out, reachable, legend, data_table, about})
    action->setShortcutContext(Qt::WindowShortcut);
}
