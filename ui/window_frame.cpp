#include "ui/window_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How much room the window asks for beyond the form when it opens, if the screen has it.
constexpr int kMapWidth = 720;
constexpr int kOpenHeight = 820;

const QString kSizeKey = QStringLiteral("window/size");
const QString kSplitKey = QStringLiteral("window/split");

}  // namespace

WindowFrame::WindowFrame(QWidget* window, QWidget* panel, QTableView* grid)
    : window_(window),
      panel_(panel),
      scroll_(new QScrollArea),
      left_(new QVBoxLayout),
      splitter_(new QSplitter(Qt::Horizontal, window)),
      tabs_(new QTabWidget),
      status_(new QStatusBar(window)) {
  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(splitter_, 1);
  status_->setSizeGripEnabled(false);
  column->addWidget(status_);

  panel_->setFixedSize(kDesignedOuterSize);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(panel_);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* left = new QWidget;
  left->setLayout(left_);
  left_->setContentsMargins(0, 0, 0, 0);
  left_->setSpacing(0);
  left_->addWidget(scroll_, 0);
  left_->addStretch(1);
  splitter_->addWidget(left);
  splitter_->addWidget(tabs_);
  splitter_->setObjectName(QStringLiteral("WindowSplitter"));
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The tabs give way first: they may shrink to nothing, and the form never.
  tabs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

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
  // Replaces the stretch under the panel; gives way to the panel, down to nothing.
  delete left_->takeAt(1);
  directions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  left_->addWidget(directions, 1);
}

void WindowFrame::Place(QSize frame, const QSettings& settings) {
  const QSize client = (kDesignedOuterSize - frame).expandedTo(QSize(1, 1));
  panel_->setFixedSize(client);
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), client + frame);
  // The panel shows whole unless the screen is smaller than the form: it then scrolls.
  const QSize usable =
      (room.size() - frame - QSize(splitter_->handleWidth(), status_->sizeHint().height()))
          .expandedTo(QSize(1, 1));
  scroll_->setMinimumSize(client.boundedTo(usable));
  scroll_->setMaximumSize(client);

  // Open as the window was left, else with the map beside the form, as far as the screen
  // allows, at the designed place where the window fits there.
  QSize wanted = settings.value(kSizeKey).toSize();
  if (!wanted.isValid())
    wanted = QSize(client.width() + kMapWidth, std::max(client.height(), kOpenHeight));
  wanted = wanted.boundedTo(room.size() - frame).expandedTo(window_->minimumSizeHint());
  const QSize outer = wanted + frame;
  QPoint at = kDesignedPosition;
  at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
  at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  window_->resize(wanted);
  window_->move(at);
  if (!splitter_->restoreState(settings.value(kSplitKey).toByteArray()))
    splitter_->setSizes({client.width(), std::max(0, wanted.width() - client.width())});
}

void WindowFrame::SaveLayout(QSettings& settings) const {
  settings.setValue(kSizeKey, window_->size());
  settings.setValue(kSplitKey, splitter_->saveState());
}
