#include "ui/window_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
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

// The largest window that opening asks for: beyond it a map gains nothing a person needs.
constexpr QSize kLargestOpening{1680, 980};
// Room kept around the designed controls on the panel.
constexpr int kPanelMargin = 8;

// The window's size is kept under a key of its own: sizes kept by builds that let a narrow
// window be remembered are not read.
const QString kSizeKey = QStringLiteral("window/outer-size");

// The panel just large enough for the controls the designer placed on it.
QSize PanelSize(const QWidget* panel) {
  QRect used;
  for (const QObject* child : panel->children())
    if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow())
      used |= w->geometry();
  return QSize(used.right() + 1 + kPanelMargin, used.bottom() + 1 + kPanelMargin);
}

}  // namespace

WindowFrame::WindowFrame(QWidget* window, QWidget* panel, QTableView* grid)
    : window_(window),
      panel_(panel),
      scroll_(new QScrollArea),
      left_(new QVBoxLayout),
      splitter_(new QSplitter(Qt::Horizontal, window)),
      tabs_(new QTabWidget),
      menu_bar_(new QMenuBar(window)),
      status_(new QStatusBar(window)) {
  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(menu_bar_);
  column->addWidget(splitter_, 1);
  status_->setSizeGripEnabled(false);
  column->addWidget(status_);

  grid->setParent(nullptr);
  grid->setMinimumSize(0, 0);
  panel_->setFixedSize(PanelSize(panel_));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(panel_);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setMinimumSize(panel_->size());
  scroll_->setMaximumSize(panel_->size());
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
  // The tabs give way first, down to a usable map; the form never.
  tabs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  tabs_->setMinimumWidth(kMinMapWidth);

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
  // A set minimum, however small, stands in for what its contents ask for.
  directions->setMinimumSize(1, 1);
  left_->addWidget(directions, 1);
}

QSize WindowFrame::GuessedFrame() {
  // Qt's own platforms without a window manager draw no frame; a desktop's title bar and
  // borders are about this large, and the window is placed again once it has one.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return {0, 0};
  return {8, 38};
}

void WindowFrame::Place(QSize frame, const QSettings& settings) {
  const QSize panel = panel_->size();
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kLargestOpening);
  const QSize most = (room.size() - frame).expandedTo(QSize(1, 1));
  // The panel shows whole unless the screen is smaller than the form: it then scrolls, and
  // the map keeps what is left, down to nothing.
  const int bars = menu_bar_->sizeHint().height() + status_->sizeHint().height();
  const int handle = splitter_->handleWidth();
  scroll_->setMinimumSize(panel.boundedTo((most - QSize(handle, bars)).expandedTo(QSize(1, 1))));
  tabs_->setMinimumWidth(std::clamp(most.width() - panel.width() - handle, 0, kMinMapWidth));

  // The map's share of a window `width` wide.
  const auto map_width = [&](int width) { return width - panel.width() - handle; };
  QSize wanted = settings.value(kSizeKey).toSize();
  const bool kept = wanted.isValid() && wanted.width() <= most.width() &&
                    wanted.height() <= most.height() && 2 * map_width(wanted.width()) >= wanted.width();
  if (!kept) wanted = kLargestOpening.boundedTo(most);
  wanted = wanted.expandedTo(window_->minimumSizeHint()).boundedTo(most);
  const QSize outer = wanted + frame;
  QPoint at = kDesignedPosition;
  at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
  at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  window_->resize(wanted);
  window_->move(at);
  splitter_->setSizes({panel.width(), std::max(0, map_width(wanted.width()))});
}

void WindowFrame::SaveLayout(QSettings& settings) const {
  settings.setValue(kSizeKey, window_->size());
}
