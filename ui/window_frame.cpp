#include "ui/window_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How much room the window asks for beyond the form when it opens, if the screen has it.
constexpr int kMapWidth = 720;
constexpr int kOpenHeight = 820;

}  // namespace

WindowFrame::WindowFrame(QWidget* window, QWidget* panel, QTableView* grid)
    : window_(window), panel_(panel), left_(new QVBoxLayout), tabs_(new QTabWidget(window)) {
  auto* outer = new QHBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  left_->setContentsMargins(0, 0, 0, 0);
  left_->setSpacing(0);
  panel_->setFixedSize(kDesignedOuterSize);
  left_->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
  left_->addStretch(1);
  outer->addLayout(left_, 0);
  outer->addWidget(tabs_, 1);
  // At its smallest the window is the form: the tabs may shrink to nothing.
  tabs_->setMinimumSize(0, 0);
  tabs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  grid->setParent(nullptr);
  grid->setMinimumSize(0, 0);
  tabs_->addTab(grid, QCoreApplication::translate("WindowFrame", "資料表"));
}

void WindowFrame::SetMap(QWidget* map) {
  map->setMinimumSize(0, 0);
  tabs_->insertTab(0, map, QCoreApplication::translate("WindowFrame", "地圖"));
  tabs_->setCurrentIndex(0);
}

void WindowFrame::SetDirections(QWidget* directions) {
  // Replaces the stretch under the panel.
  delete left_->takeAt(1);
  directions->setMinimumSize(0, 0);
  directions->setFixedWidth(panel_->width());
  left_->addWidget(directions, 1);
}

void WindowFrame::Place(QSize frame) {
  const QSize client = (kDesignedOuterSize - frame).expandedTo(QSize(1, 1));
  panel_->setFixedSize(client);
  if (left_->count() > 1)
    if (QWidget* under = left_->itemAt(1)->widget()) under->setFixedWidth(client.width());
  window_->setMinimumSize(client);

  // Open with the map beside the form, as far as the screen allows, at the designed place
  // where the window fits there.
  QSize wanted(client.width() + kMapWidth, std::max(client.height(), kOpenHeight));
  QPoint at = kDesignedPosition;
  if (const QScreen* screen =
          window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    wanted = wanted.boundedTo(room.size() - frame).expandedTo(client);
    const QSize outer = wanted + frame;
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  }
  window_->resize(wanted);
  window_->move(at);
}
