// The README's pictures of the window on a city, made without a display (Qt's offscreen
// platform, a screen of 1600 x 900): finding a road by name, the picked start with the area it
// reaches, a route with its steps, and the window at its minimum size and maximised.
//
//   window_shots DATABASE FOLDER START DESTINATION
//
// START is typed into the find box and its first offer chosen; a click on the middle of its
// first piece picks the start; DESTINATION is picked in the destination list and requirement
// 1 shown. The pictures are FOLDER/find.png, start-reachable.png, route-steps.png,
// window-minimum.png and window-full.png. The window's kept layout is not read or written.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/run.h"
#include "network/road_source.h"
#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/map_view.h"

namespace {

// What the window shows, with the popup lists over it.
QPixmap Shot(QWidget& window) {
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  for (QWidget* popup : QApplication::topLevelWidgets())
    if (popup != &window && popup->isVisible() && (popup->windowFlags() & Qt::Popup))
      painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                         popup->grab());
  return shot;
}

bool Save(QWidget& window, const QString& path) {
  QTest::qWait(400);  // laid out and drawn
  const QPixmap shot = Shot(window);
  if (!shot.save(path, "PNG")) {
    std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s: %dx%d\n", qPrintable(path), shot.width(), shot.height());
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  QFile screen(settings.filePath(QStringLiteral("screen.json")));
  if (screen.open(QIODevice::WriteOnly))
    screen.write(R"({"windowFrameMargins": false, "screens": [{"name": "shots", "x": 0, "y": 0,
                   "width": 1600, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96,
                   "dpr": 1}]})");
  screen.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 5) {
    std::fputs("usage: window_shots DATABASE FOLDER START DESTINATION\n", stderr);
    return 2;
  }
  const QDir folder(arguments[2]);
  const QString start = arguments[3], destination = arguments[4];
  Message error;
  const auto source = RoadSource::Open(arguments[1], {}, error);
  if (!source) {
    std::fprintf(stderr, "window_shots: %s\n", ChineseText(error).c_str());
    return 1;
  }
  bool ok = true;
  {
    TForm1 form(*source);
    form.Create();
    form.show();
    QTest::qWait(800);
    MapSide& side = *form.mapSide();
    MapView& map = *side.map();

    // Finding a road: its name typed, the offers listed.
    QLineEdit* find = side.findBox();
    find->setFocus();
    QTest::keyClicks(find, start.left(5));
    QTest::qWait(300);
    ok = Save(form, folder.filePath("find.png")) && ok;
    QCompleter* completer = find->completer();
    for (int row = 0; completer->setCurrentRow(row); ++row)
      if (completer->currentCompletion().startsWith(start + QStringLiteral("（"))) {
        QAbstractItemView* popup = completer->popup();
        popup->setCurrentIndex(completer->currentIndex());
        QTest::keyClick(popup, Qt::Key_Return);
        break;
      }
    if (map.found().empty()) {
      std::fprintf(stderr, "window_shots: the find box did not find %s\n", qPrintable(start));
      return 1;
    }

    // The start: a click on its first piece; the area it reaches, on the whole network.
    const auto at = map.PiecePoint(map.found().front());
    if (at) QTest::mouseClick(&map, Qt::LeftButton, {}, at->toPoint());
    QTest::qWait(300);
    map.FitAll();
    ok = Save(form, folder.filePath("start-reachable.png")) && ok;

    // A route and its steps.
    const int index = form.ComboBox2->findText(destination, Qt::MatchExactly);
    if (index < 0) {
      std::fprintf(stderr, "window_shots: %s is not reachable\n", qPrintable(destination));
      return 1;
    }
    form.ComboBox2->setCurrentIndex(index);
    emit form.ComboBox2->activated(index);
    form.RadioButton1->click();
    form.Button1->click();
    QTest::qWait(1500);
    ok = Save(form, folder.filePath("route-steps.png")) && ok;

    form.showNormal();
    form.resize(form.minimumSize());
    QTest::qWait(300);
    ok = Save(form, folder.filePath("window-minimum.png")) && ok;
    form.showMaximized();
    QTest::qWait(300);
    map.FitRoute();
    ok = Save(form, folder.filePath("window-full.png")) && ok;
  }
  return ok ? 0 : 1;
}
