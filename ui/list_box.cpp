/*
 * Widens a drop-down's list to its longest item. SizeToItems just stores the texts, and the next
 * showPopup measures them and drops them.
 */
#include "ui/list_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <utility>

ListBox::ListBox(QWidget* parent) : QComboBox(parent) {}

void ListBox::SizeToItems(std::vector<QString> distinct) {
  unmeasured_ = std::move(distinct);
  measured_ = false;
}

void ListBox::showPopup() {
  if (!measured_) {
    measured_ = true;
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (const QString& item : unmeasured_)
      widest = std::max(widest, metrics.horizontalAdvance(item));
    unmeasured_ = {};
    int width = widest + view()->verticalScrollBar()->sizeHint().width() + 16;
    if (const QScreen* shown_on = screen())
      width = std::min(width, shown_on->availableGeometry().width());
    // The box's own width is the lower bound, so short items do not make the list narrower than
    // the box.
    view()->setMinimumWidth(std::max(width, this->width()));
  }
  QComboBox::showPopup();
}
