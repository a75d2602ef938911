/*
 * Looks up what the user types in the name index and lists the matches in a popup. Offer keeps two
 * lists in step, row for row: `offers_` holds the shown texts and `offered_` the entry numbers
 * behind them. A choice comes back as a row, which offeredName turns into the bare name through
 * `offered_`. SetNames empties both, since the numbers mean something only in the index that gave
 * them.
 */
#include "ui/name_completer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <algorithm>

NameCompleter::NameCompleter(QLineEdit* edit)
    : QObject(edit), edit_(edit), completer_(new QCompleter(this)),
      offers_(new QStringListModel(this)) {
  completer_->setModel(offers_);
  // The offers are chosen here, so the completer shows them as they are.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(15);
  // Unlike QLineEdit::setCompleter, this does not write a chosen offer, piece count and all, into
  // the edit.
  completer_->setWidget(edit_);
  auto* popup = new QListView;
  popup->setUniformItemSizes(true);
  popup->setEditTriggers(QAbstractItemView::NoEditTriggers);
  popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  popup->setSelectionBehavior(QAbstractItemView::SelectRows);
  popup->setSelectionMode(QAbstractItemView::SingleSelection);
  completer_->setPopup(popup);
  popup->installEventFilter(this);
  // textEdited follows the user's typing, not setText, so filling the edit from code brings up no
  // offers.
  connect(edit_, &QLineEdit::textEdited, this, &NameCompleter::Offer);
  connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this](const QModelIndex& index) {
            const std::string name = offeredName(index.row());
            if (!name.empty()) emit chosen(name);
          });
}

void NameCompleter::SetNames(std::shared_ptr<const NameIndex> names) {
  names_ = std::move(names);
  offered_.clear();
  offers_->setStringList({});
}

int NameCompleter::offerCount() const { return offers_->rowCount(); }

QString NameCompleter::offer(int row) const {
  return offers_->data(offers_->index(row), Qt::DisplayRole).toString();
}

std::string NameCompleter::offeredName(int row) const {
  if (!names_ || row < 0 || static_cast<std::size_t>(row) >= offered_.size()) return {};
  return names_->entries()[offered_[static_cast<std::size_t>(row)]].name;
}

void NameCompleter::Offer(const QString& text) {
  // Without an index the list is empty, so the loop below never reaches `names_`.
  offered_ = names_ ? names_->Find(text.toStdString(), kMostOffers) : std::vector<std::size_t>();
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(offered_.size()));
  for (const std::size_t i : offered_) {
    const NameIndex::Entry& entry = names_->entries()[i];
    // A name of 3 pieces reads "name（3 段）": tr fills in %n first, then arg puts the name in place
    // of %1.
    shown.append(tr("%1（%n 段）", nullptr, static_cast<int>(entry.pieces))
                     .arg(QString::fromStdString(entry.name)));
  }
  offers_->setStringList(shown);
  if (shown.isEmpty()) {
    completer_->popup()->hide();
    return;
  }
  completer_->complete();
}

bool NameCompleter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched == completer_->popup()) {
    // As wide as the longest offer (within the screen), so that no name is cut.
    QAbstractItemView* popup = completer_->popup();
    const QFontMetrics metrics(popup->font());
    int widest = 0;
    for (const QString& shown : offers_->stringList())
      widest = std::max(widest, metrics.horizontalAdvance(shown));
    // A widest text of 300 and a scroll bar of 16 give 300 + 16 + 24 = 340; under an edit 400 wide
    // the popup still gets 400, as the edit's width is applied after the screen's limit.
    int width = widest + popup->verticalScrollBar()->sizeHint().width() + 24;
    if (const QScreen* screen = edit_->screen())
      width = std::min(width, screen->availableGeometry().width());
    popup->setMinimumWidth(std::max(width, edit_->width()));
  }
  return QObject::eventFilter(watched, event);
}
