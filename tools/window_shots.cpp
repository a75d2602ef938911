// The README's pictures of the window on a city, made without a display (Qt's offscreen
// platform, a laptop's screen of 1366 x 768, no settings kept): the first window, finding a
// road by name and making it the start, the start list telling repeated names apart, the
// destination box completing a name the list does not hold, the picked start with the area
// it reaches, a route with its steps and the legend, the route greyed once the start
// changes, the menus, and the window at its minimum size.
//
//   window_shots DATABASE FOLDER START DESTINATION [SUFFIX [en]]
//
// START is typed into the find box and made the start; DESTINATION is picked in the
// destination list and requirement 1 shown; a destination the list does not hold is typed
// into its box. The pictures are FOLDER/NAME-SUFFIX.png; "en" makes the window English.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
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
#include "ui/list_box.h"
#include "ui/map_side.h"
#include "ui/map_view.h"
#include "ui/name_completer.h"
#include "ui/window_menus.h"
#include "ui/window_texts.h"

namespace {

// What the window shows, with the popup lists and menus over it.
QPixmap Shot(QWidget& window) {
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  for (QWidget* popup : QApplication::topLevelWidgets())
    if (popup != &window && popup->isVisible() && (popup->windowFlags() & Qt::Popup))
      painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                         popup->grab());
  return shot;
}

QString suffix;

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  QTest::qWait(400);  // laid out and drawn
  const QString path = folder.filePath(name + suffix + QStringLiteral(".png"));
  const QPixmap shot = Shot(window);
  if (!shot.save(path, "PNG")) {
    std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s: %dx%d\n", qPrintable(path), shot.width(), shot.height());
  return true;
}

// Types `text` into `edit` and chooses the offer of `name`.
bool Choose(QLineEdit* edit, NameCompleter* offers, const QString& text, const QString& name) {
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, text);
  for (int row = 0; row < offers->offerCount(); ++row)
    if (QString::fromStdString(offers->offeredName(row)) == name) {
      QAbstractItemView* popup = offers->completer()->popup();
      popup->setCurrentIndex(popup->model()->index(row, 0));
      QTest::keyClick(popup, Qt::Key_Return);
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  QFile screen(settings.filePath(QStringLiteral("screen.json")));
  if (screen.open(QIODevice::WriteOnly))
    screen.write(R"({"windowFrameMargins": false, "screens": [{"name": "shots", "x": 0, "y": 0,
                   "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96,
                   "dpr": 1}]})");
  screen.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 5) {
    std::fputs("usage: window_shots DATABASE FOLDER START DESTINATION [SUFFIX [en]]\n", stderr);
    return 2;
  }
  if (arguments.size() > 5) suffix = arguments[5];
  InstallWindowTranslators(arguments.size() > 6 && arguments[6] == QLatin1String("en")
                               ? WindowLanguage::English
                               : WindowLanguage::TraditionalChinese);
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
    // Open… as the program offers it; nothing is opened here.
    form.SetDatabaseAsker([](const QString&) { return std::optional<QString>(); });
    form.Create();
    form.show();
    QTest::qWait(800);
    ok = Save(form, folder, "first-window") && ok;
    MapSide& side = *form.mapSide();
    MapView& map = *side.map();

    // Finding a road: its name typed, the offers listed; made the start.
    QLineEdit* find = side.findBox();
    find->setFocus();
    QTest::keyClicks(find, start.left(5));
    QTest::qWait(300);
    ok = Save(form, folder, "find") && ok;
    if (!Choose(find, side.findOffers(), start.left(5), start) || map.found().empty()) {
      std::fprintf(stderr, "window_shots: the find box did not find %s\n", qPrintable(start));
      return 1;
    }
    QTest::mouseClick(side.setStartButton(), Qt::LeftButton);
    QTest::qWait(300);
    map.FitAll();
    ok = Save(form, folder, "start-reachable") && ok;

    // The start list's popup on the repeated names of the start.
    auto* starts = static_cast<ListBox*>(form.ComboBox1);
    const int first = starts->findText(start, Qt::MatchExactly);
    starts->showPopup();
    QTest::qWait(200);
    starts->view()->setCurrentIndex(starts->model()->index(first + 1, 0));
    emit starts->highlighted(first + 1);
    starts->view()->scrollTo(starts->view()->currentIndex(), QAbstractItemView::PositionAtCenter);
    ok = Save(form, folder, "start-hints") && ok;
    starts->hidePopup();

    // A route and its steps, with the legend and the summary over the steps.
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
    ok = Save(form, folder, "route-steps") && ok;

    // Another start after Show: the route greyed, its actions disabled.
    const auto other = form.ComboBox1->findText(destination, Qt::MatchExactly);
    form.ComboBox1->setCurrentIndex(other);
    emit form.ComboBox1->activated(other);
    QTest::qWait(300);
    ok = Save(form, folder, "stale-route") && ok;

    // A destination the new list does not hold, completed in its box.
    QLineEdit* box = form.ComboBox2->lineEdit();
    box->setFocus();
    QTest::keyClicks(box, start.left(6).toLower());
    QTest::qWait(300);
    ok = Save(form, folder, "destination-completion") && ok;
    form.destinationOffers()->completer()->popup()->hide();

    // The menus.
    QMenuBar* bar = form.findChild<QMenuBar*>();
    bar->setActiveAction(form.menus().file->menuAction());
    QTest::qWait(300);
    ok = Save(form, folder, "menu-file") && ok;
    bar->setActiveAction(nullptr);
    form.menus().file->hide();

    form.showNormal();
    form.resize(form.minimumSize());
    QTest::qWait(300);
    ok = Save(form, folder, "window-minimum") && ok;
  }
  return ok ? 0 : 1;
}
