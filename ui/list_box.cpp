/*
 * Widens a combo box's list to fit its items and draws a hint after each name that has one.
 * SizeToItems and SetHints only store what they are given and mark the width as out of date; the
 * measuring waits for the next showPopup, so a list that is not opened costs nothing. While
 * painting, the delegate asks the box for the hint of the row.
 */
#include "ui/list_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

namespace {

// Room the hints get beside the widest item.
constexpr int kHintRoom = 300;

// Draws an item as the list does, and its hint after it in the placeholder colour.
class HintDelegate : public QStyledItemDelegate {
 public:
  HintDelegate(const ListBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const QString hint = box_->HintFor(index.row());
    if (hint.isEmpty()) return;
    const QFontMetrics metrics(option.font);
    const int name = metrics.horizontalAdvance(index.data().toString());
    // The hint starts 24 pixels past the name's width and ends 6 before the edge: in a row 400
    // wide, a name of 100 leaves 270. A name that fills the row gets no hint.
    QRect room = option.rect.adjusted(name + 24, 0, -6, 0);
    if (room.width() <= 0) return;
    painter->save();
    painter->setPen(option.state & QStyle::State_Selected
                        ? option.palette.color(QPalette::HighlightedText)
                        : option.palette.color(QPalette::PlaceholderText));
    painter->drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(hint, Qt::ElideRight, room.width()));
    painter->restore();
  }

 private:
  const ListBox* box_;
};

}  // namespace

ListBox::ListBox(QWidget* parent) : QComboBox(parent) {}

void ListBox::SizeToItems(std::vector<QString> distinct) {
  unmeasured_ = std::move(distinct);
  measured_ = false;
}

void ListBox::SetHints(Hint hint) {
  hint_ = std::move(hint);
  // The delegate is installed once; later calls only replace the function.
  if (hint_ && !dynamic_cast<HintDelegate*>(view()->itemDelegate()))
    view()->setItemDelegate(new HintDelegate(this, view()));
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
    // With a widest item of 200 and a scroll bar of 16 this gives 232, or 532 with hints. The
    // screen's width caps it, and the list is not made narrower than the box.
    int width = widest + view()->verticalScrollBar()->sizeHint().width() + 16;
    if (hint_) width += kHintRoom;
    if (const QScreen* shown_on = screen())
      width = std::min(width, shown_on->availableGeometry().width());
    view()->setMinimumWidth(std::max(width, this->width()));
  }
  QComboBox::showPopup();
}

void ListBox::hidePopup() {
  QComboBox::hidePopup();
  // Emitted after the base class has closed the list.
  emit popupHidden();
}
