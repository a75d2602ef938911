// The window around the form and its map, on Qt's offscreen platform, worked with real mouse
// events.

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAction>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "form/form_model.h"
#include "map/map_picture.h"
#include "network/road_source.h"
#include "road_db_file.h"
#include "ui/Unit1.h"
#include "ui/directions_pane.h"
#include "ui/map_side.h"
#include "ui/elided_label.h"
#include "ui/list_box.h"
#include "ui/map_view.h"
#include "ui/window_menus.h"
#include "ui/window_texts.h"
#include "ui/name_completer.h"

namespace {


// A town whose name "A" is borne by two pieces: S forks to A (length 5) and B (2); A leads to
// D (1); B leads to the second A (4). Picked by name, "A" is the first A; its cheapest route
// from S is S, A (5), while the second A is reached as S, B, A (6). The `x`/`y` columns are
// where each record ends, in a town's degrees.
QList<QVariantList> TownRows() {
  return {
      {1, "S", 2, -1, 5, 3, 2, 0.5, 0.2, 11.970, 57.700},
      {2, "A", 4, 0, 1, 0, 0, 0.1, 0.0, 11.980, 57.710},
      {3, "B", 5, 1, 4, 0, 0, 0.4, 0.0, 11.980, 57.690},
      {4, "D", 0, 2, 0, 0, 0, 0.0, 0.0, 11.990, 57.712},
      {5, "A", 0, 3, 0, 0, 0, 0.0, 0.0, 11.992, 57.688},
  };
}

// The controls of the designed form, in its tab order, with where they stand.
struct Designed {
  const char* name;
  QRect geometry;
};
const Designed kDesigned[] = {
    {"Edit1", {272, 115, 121, 21}},       {"Button2", {552, 329, 76, 32}},
    {"Memo1", {192, 224, 289, 201}},      {"ComboBox1", {170, 23, 145, 24}},
    {"ComboBox2", {504, 21, 145, 24}},    {"Button1", {552, 240, 75, 33}},
    {"RadioButton1", {168, 64, 105, 33}}, {"RadioButton2", {305, 64, 169, 33}},
    {"RadioButton3", {512, 65, 153, 33}}, {"DBGrid1", {}},
    {"Edit2", {272, 152, 121, 21}},
};


// The texts a widget of `window` cuts: a caption wider than its button or label, a text or
// placeholder wider than its edit field, a tab's or a menu's title wider than its place.
// Labels that elide by design (ElidedLabel, whole in their tooltip) are left out.
QStringList CutTexts(QWidget* window) {
  QStringList cut;
  const auto wider = [&](const QWidget* w, const QString& text, int advance, int room) {
    if (!text.isEmpty() && advance > room)
      cut.append(QStringLiteral("%1 “%2” %3>%4")
                     .arg(w->objectName().isEmpty() ? w->metaObject()->className()
                                                    : w->objectName(),
                          text)
                     .arg(advance)
                     .arg(room));
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != window) continue;
    const QFontMetrics metrics = w->fontMetrics();
    if (qobject_cast<ElidedLabel*>(w)) continue;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      wider(w, radio->text(), radio->sizeHint().width(), radio->width());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      wider(w, button->text(), metrics.horizontalAdvance(button->text()) + 8, button->width());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->wordWrap()) wider(w, label->text(), label->sizeHint().width(), label->width());
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      if (const QLineEdit* edit = box->lineEdit())
        wider(w, edit->text(), metrics.horizontalAdvance(edit->text()),
              edit->contentsRect().width() - 4);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
      const int room = edit->contentsRect().width() - edit->textMargins().left() -
                       edit->textMargins().right() - 4;
      wider(w, edit->placeholderText(), metrics.horizontalAdvance(edit->placeholderText()), room);
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        wider(w, tabs->tabText(i), metrics.horizontalAdvance(tabs->tabText(i)),
              tabs->tabRect(i).width());
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
      for (QAction* action : bar->actions()) {
        const QString text = action->text().remove(QLatin1Char('&'));
        wider(w, text, metrics.horizontalAdvance(text), bar->actionGeometry(action).width());
      }
    }
  }
  return cut;
}

}  // namespace

class MapWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CapturingAlerts alerts_;
  std::unique_ptr<RoadSource> source_;
  std::unique_ptr<TForm1> form_;

  MapView* map() const { return form_->mapSide()->map(); }

  // The window on the database at `path`, shown at the size it opens at.
  void Show(const QString& path) {
    Close();
    source_ = OpenSource(path);
    QVERIFY(source_);
    form_ = std::make_unique<TForm1>(*source_, &alerts_);
    form_->Create();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void Open(const QString& path) {
    Show(path);
    // Room for the map, beyond the screen's height.
    form_->resize(1400, 800);
    QTRY_VERIFY(map()->width() > 400);
    map()->FitAll();
  }

  void Close() {
    if (!form_) return;
    form_.reset();
    source_.reset();
  }

  // A city's table: 3,000 records, each leading to the next two, 400 names.
  QString City() {
    const QString path = dir_.filePath("city.sqlite");
    if (QFile::exists(path)) return path;
    QList<QVariantList> rows;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
      const int next = i + 2 <= count ? i + 2 : 0, other = i + 3 <= count ? i + 3 : 0;
      rows.append({i + 1, QStringLiteral("Gata %1").arg(i % 400), next, i, next ? 1 : 0, other,
                   other ? 2 : 0, 0.1, 0.2, 11.9 + 0.001 * (i % 60), 57.7 + 0.001 * (i / 60)});
    }
    WriteRoadTable(path, kRoadColumnNames + QStringList{"x", "y"}, rows);
    return path;
  }

  QString Town() {
    const QString path = dir_.filePath("town.sqlite");
    if (!QFile::exists(path))
      WriteRoadTable(path, kRoadColumnNames + QStringList{"x", "y"}, TownRows());
    return path;
  }

  // Clicks `button` on the middle of record `record`'s piece, as drawn.
  void ClickPiece(std::size_t record, Qt::MouseButton button) {
    const auto at = map()->PiecePoint(record);
    QVERIFY(at);
    // The point a person aims at is the piece the map finds there.
    QCOMPARE(map()->PieceAt(at->toPoint()), std::optional<std::size_t>(record));
    QTest::mouseClick(map(), button, {}, at->toPoint());
  }

 private slots:
  void initTestCase() {
    // The window keeps its layout in the user's settings: the tests' own are in the folder
    // XDG_CONFIG_HOME names, this program's alone (Qt's test mode would share one folder of
    // the home with every other run of these tests).
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    QVERIFY(dir_.isValid());
  }
  void init() { QSettings(QStringLiteral("roadroute"), QStringLiteral("roadroute")).clear(); }
  void cleanup() {
    Close();
    QVERIFY2(alerts_.errors.isEmpty(), qPrintable(alerts_.errors.join('\n')));
    QVERIFY(alerts_.messages.isEmpty());
  }

  // The form's controls keep their places on a panel in the window's corner, in their tab
  // order, and neither the map nor the directions cover them, from the smallest window up;
  // the window is no smaller than the panel; the grid shows whole in its tab.
  void formKeepsItsControls() {
    Open(Town());
    QWidget* panel = form_->ComboBox1->parentWidget();
    QCOMPARE(panel->pos(), QPoint(0, 0));
    // Under the menu bar.
    const QPoint corner(0, panel->mapTo(form_.get(), QPoint(0, 0)).y());
    QVERIFY(corner.y() > 0 && corner.y() < 40);
    const auto rectIn = [this](const QWidget* w) {
      return QRect(w->mapTo(form_.get(), QPoint(0, 0)), w->size());
    };
    const QWidget* tabs = form_->findChild<QTabWidget*>();
    const QWidget* directions = form_->mapSide()->directions();
    QVERIFY(form_->minimumSize().width() >= panel->width());
    QVERIFY(form_->minimumSize().height() >= panel->height());
    for (const QSize size :
         {QSize(1400, 800), QSize(900, 650), QSize(806, 620), form_->minimumSize()}) {
      form_->resize(size);
      QTRY_COMPARE(form_->size(), size.expandedTo(form_->minimumSize()));
      QCOMPARE(rectIn(panel), QRect(corner, panel->size()));
      for (const Designed& d : kDesigned) {
        if (d.geometry.isNull()) continue;
        const auto* w = form_->findChild<QWidget*>(d.name);
        QVERIFY2(w && w->parentWidget() == panel, d.name);
        QCOMPARE(w->geometry(), d.geometry);
        const QRect shown = rectIn(w);
        QVERIFY2(form_->rect().contains(shown), d.name);
        QVERIFY2(!tabs->isVisible() || !rectIn(tabs).intersects(shown), d.name);
        QVERIFY2(!directions->isVisible() || !rectIn(directions).intersects(shown),
                 qPrintable(QStringLiteral("%1 %2x%3 dir %4,%5 %6x%7").arg(d.name).arg(size.width()).arg(size.height()).arg(rectIn(directions).x()).arg(rectIn(directions).y()).arg(rectIn(directions).width()).arg(rectIn(directions).height()) + QStringLiteral(" scroll y %1 h %2 form %3 min %4").arg(rectIn(form_->findChild<QScrollArea*>()).y()).arg(form_->findChild<QStatusBar*>()->height()).arg(form_->height()).arg(form_->minimumHeight())));
        // What a click there reaches is the control.
        for (const QPoint p :
             {shown.center(), shown.topLeft() + QPoint(1, 1), shown.bottomRight() - QPoint(1, 1)}) {
          QWidget* hit = form_->childAt(p);
          QVERIFY2(hit == w || w->isAncestorOf(hit), d.name);
        }
      }
    }
    form_->resize(1400, 800);
    auto* tab_widget = form_->findChild<QTabWidget*>();
    QVERIFY(tab_widget);
    tab_widget->setCurrentWidget(form_->DBGrid1);
    QTRY_VERIFY(form_->DBGrid1->isVisible());
    const QRect grid(form_->DBGrid1->mapTo(form_.get(), QPoint(0, 0)), form_->DBGrid1->size());
    QVERIFY(form_->rect().contains(grid));
    QVERIFY(grid.width() > 400 && grid.height() > 400);

    // Tab order: each control's next focus stop among the designed controls is the next one.
    QList<QWidget*> order;
    for (const Designed& d : kDesigned) order.append(form_->findChild<QWidget*>(d.name));
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
      QWidget* next = order[i]->nextInFocusChain();
      while (!order.contains(next)) next = next->nextInFocusChain();
      QCOMPARE(next->objectName(), order[i + 1]->objectName());
    }
  }

  // A long name: the open list shows it whole, the box's tooltip too; the unnamed roads of an
  // imported city get no label on the map.
  void longNamesShowWhole() {
    const QString longName = "Södra Vägen vid Götaplatsen och Lisebergs huvudentré";
    QList<QVariantList> rows = TownRows();
    rows[2][1] = longName;
    rows[3][1] = "無名道路";
    const QString path = dir_.filePath("long-names.sqlite");
    WriteRoadTable(path, kRoadColumnNames + QStringList{"x", "y"}, rows);
    Open(path);
    QComboBox* box = form_->ComboBox1;
    const int row = box->findText(longName);
    QVERIFY(row >= 0);
    box->showPopup();
    QAbstractItemView* view = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    QVERIFY(view->viewport()->width() >= QFontMetrics(view->font()).horizontalAdvance(longName));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentText(), longName);
    QCOMPARE(box->toolTip(), longName);
    map()->grab();
    const std::vector<std::size_t>& named = map()->labelled();
    QVERIFY(std::find(named.begin(), named.end(), std::size_t{3}) == named.end());
  }

  // The map saved as a picture: a PNG of the map's size showing the route in its colour, and
  // a PDF.
  void mapSavedAsAPicture() {
    Open(Town());
    form_->ComboBox1->setCurrentIndex(0);
    emit form_->ComboBox1->activated(0);
    ClickPiece(4, Qt::RightButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QString("從S－＞B－＞A"));
    const QString png = dir_.filePath("map.png"), pdf = dir_.filePath("map.pdf");
    QVERIFY(form_->mapSide()->SaveMapImage(png));
    const QImage image(png);
    QCOMPARE(image.size(), map()->size() * map()->devicePixelRatioF());
    bool route_drawn = false;
    for (int y = 0; y < image.height() && !route_drawn; ++y)
      for (int x = 0; x < image.width() && !route_drawn; ++x)
        route_drawn = image.pixelColor(x, y) == QColor(30, 100, 220);
    QVERIFY(route_drawn);
    QVERIFY(form_->mapSide()->SaveMapImage(pdf));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));
  }

  // The map opens fitted to the whole network at the size the window gives it, not at the
  // size it had before the window was laid out.
  void opensFittedAtItsFinalSize() {
    Show(Town());
    form_->resize(1400, 800);
    QTRY_VERIFY(map()->width() > 400);
    Viewport fitted;
    fitted.SetSize(map()->width(), map()->height());
    fitted.Fit(map()->scene()->Bounds(), kMapFitMargin, kMapPointScale);
    QCOMPARE(map()->viewport().scale(), fitted.scale());
    QCOMPARE(map()->viewport().center(), fitted.center());
    // Once the view is moved, a resize keeps what it shows.
    map()->viewport().Pan(10, 0);
    map()->ViewportChanged();
    const double scale = map()->viewport().scale();
    form_->resize(1300, 800);
    QTRY_VERIFY(map()->viewport().width() == map()->width());
    QCOMPARE(map()->viewport().scale(), scale);
  }

  // Typing in the find box offers the names holding the text with their pieces; choosing one
  // fits the map to its pieces and highlights them, and a click on one picks it.
  void findBoxFindsARoad() {
    Open(Town());
    QLineEdit* find = form_->mapSide()->findBox();
    find->setFocus();
    QTest::keyClicks(find, "a");
    NameCompleter* offers = form_->mapSide()->findOffers();
    QCOMPARE(offers->offerCount(), 1);
    QCOMPARE(offers->offer(0), QString("A（2 段）"));
    QCompleter* completer = offers->completer();
    QTRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(map()->found(), (std::vector<std::size_t>{1, 4}));
    const WorldBox box = map()->scene()->BoxOf(map()->found());
    QVERIFY(map()->viewport().Visible().Intersects(box));
    ClickPiece(4, Qt::LeftButton);
    QCOMPARE(form_->model().start_record(), std::optional<std::size_t>(4));

    // The found road made the destination, then the start, by the buttons beside the box.
    find->setFocus();
    find->clear();
    QTest::keyClicks(find, "d");
    QTRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(form_->mapSide()->foundName(), std::string("D"));
    QTest::mouseClick(form_->mapSide()->setDestinationButton(), Qt::LeftButton);
    QCOMPARE(form_->ComboBox2->currentText(), QString("D"));
    QTest::mouseClick(form_->mapSide()->setStartButton(), Qt::LeftButton);
    QCOMPARE(form_->state().picked_start, std::optional<std::string>("D"));
    QCOMPARE(form_->ComboBox1->currentText(), QString("D"));
  }

  // A name wider than the boxes, borne by two pieces: the start list and the find box's list
  // open wide enough to show it whole.
  void listsOpenWideEnoughForTheLongestName() {
    QList<QVariantList> rows = TownRows();
    const QString name = QStringLiteral("Norra Långebergsgatans östra tvärförbindelse");
    rows[1][1] = name;
    rows[4][1] = name;
    const QString path = dir_.filePath("long-name.sqlite");
    WriteRoadTable(path, kRoadColumnNames + QStringList{"x", "y"}, rows);
    Open(path);
    form_->ComboBox1->showPopup();
    const QAbstractItemView* starts = form_->ComboBox1->view();
    QTRY_VERIFY(starts->isVisible());
    QVERIFY(starts->width() > QFontMetrics(starts->font()).horizontalAdvance(name));
    form_->ComboBox1->hidePopup();
    QLineEdit* find = form_->mapSide()->findBox();
    find->setFocus();
    QTest::keyClicks(find, "tv");
    const QAbstractItemView* offers = form_->mapSide()->findOffers()->completer()->popup();
    QTRY_VERIFY(offers->isVisible());
    const QString offer = form_->mapSide()->findOffers()->offer(0);
    QCOMPARE(offer, name + QStringLiteral("（2 段）"));
    QVERIFY(offers->width() > QFontMetrics(offers->font()).horizontalAdvance(offer));
  }

  // After a start pick the pieces bearing the listed destinations' names are highlighted,
  // until the toggle hides them.
  void reachableAreaAfterAStartPick() {
    Open(Town());
    QVERIFY(map()->reachable().empty());
    ClickPiece(2, Qt::LeftButton);  // B leads to the second A only: both pieces named A show
    QCOMPARE(map()->reachable(), (std::vector<std::size_t>{1, 4}));
    QPushButton* toggle = form_->mapSide()->reachableButton();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(map()->reachable().empty());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(map()->reachable(), (std::vector<std::size_t>{1, 4}));
  }

  // The title names the database; the disabled totals read in the enabled text colours.
  void titleAndReadableBoxes() {
    Open(Town());
    QCOMPARE(form_->windowTitle(), QString("roadroute — town.sqlite"));
    for (const QLineEdit* box : {form_->Edit1, form_->Edit2}) {
      QVERIFY(!box->isEnabled());
      const QPalette& p = box->palette();
      QCOMPARE(p.color(QPalette::Disabled, QPalette::Text),
               p.color(QPalette::Active, QPalette::Text));
    }
  }

  // With no settings, on a city-sized table and a 1,366 x 768 screen, the window opens
  // sized from the screen before its network loads: within the screen's available area,
  // the map beside the form at least half the window's width, the map's tools not on top of
  // one another.
  void firstWindowFitsTheScreen() {
    source_ = OpenSource(City());
    QVERIFY(source_);
    form_ = std::make_unique<TForm1>(*source_, &alerts_);
    // Sized already, before the network is loaded.
    const QRect room = form_->screen()->availableGeometry();
    QCOMPARE(room.size(), QSize(1366, 768));
    QVERIFY(room.contains(form_->frameGeometry()));
    QVERIFY(form_->width() >= 1300 && form_->height() >= 700);
    form_->Create();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QVERIFY(room.contains(form_->frameGeometry()));
    const QWidget* tabs = form_->findChild<QTabWidget*>();
    QTRY_VERIFY(2 * tabs->width() >= form_->width());
    // The map's tools side by side, each whole, or moved into the overflow menu.
    QList<QRect> tools;
    for (const QWidget* tool : form_->mapSide()->toolBar()->findChildren<QWidget*>()) {
      if (!tool->isVisible() || tool->parentWidget() != form_->mapSide()->toolBar() ||
          (!qobject_cast<const QPushButton*>(tool) && !qobject_cast<const QLineEdit*>(tool)))
        continue;
      const QRect at(tool->mapTo(form_.get(), QPoint(0, 0)), tool->size());
      for (const QRect& other : tools) QVERIFY(!at.intersects(other));
      tools.append(at);
    }
    QVERIFY(tools.size() >= 4);
  }


  // No text is cut, in either language, at the window's minimum size and on a laptop's
  // screen, before and after a route (its steps, the hover over a piece).
  void nothingCut_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QSize>("size");  // empty: the window's minimum size
    for (const bool english : {false, true})
      for (const QSize size : {QSize(), QSize(1366, 768)})
        QTest::addRow("%s %s", english ? "English" : "Chinese",
                      size.isEmpty() ? "minimum" : "1366x768")
            << english << size;
  }
  void nothingCut() {
    QFETCH(bool, english);
    QFETCH(QSize, size);
    QVERIFY(InstallWindowTranslators(english ? WindowLanguage::English
                                             : WindowLanguage::TraditionalChinese));
    Show(Town());
    form_->resize(size.isEmpty() ? form_->minimumSize() : size);
    QTRY_COMPARE(form_->size(), size.isEmpty() ? form_->minimumSize() : size);
    QTest::qWait(50);
    QStringList cut = CutTexts(form_.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    form_->ComboBox1->setCurrentIndex(form_->ComboBox1->findText("S"));
    emit form_->ComboBox1->activated(form_->ComboBox1->currentIndex());
    form_->ComboBox2->setCurrentIndex(form_->ComboBox2->findText("D"));
    emit form_->ComboBox2->activated(form_->ComboBox2->currentIndex());
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(!form_->model().route_path().empty());
    QTest::mouseMove(map(), map()->PiecePoint(2)->toPoint());
    QTest::qWait(50);
    cut = CutTexts(form_.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    // The find box keeps room for a dozen characters.
    const QLineEdit* find = form_->mapSide()->findBox();
    if (find->isVisible())
      QVERIFY(find->width() >= 12 * find->fontMetrics().averageCharWidth());
    Close();
    QVERIFY(InstallWindowTranslators(WindowLanguage::TraditionalChinese));
  }


  // After Show, a new start, another requirement or a typed destination leaves no current
  // route on screen: the route greyed with a line naming what it was for, its copying and
  // saving disabled, the form's boxes as they were; Show makes it current again.
  void routeOnScreenMatchesThePicks() {
    Open(Town());
    const auto pick = [this](QComboBox* box, const char* name) {
      box->setCurrentIndex(box->findText(name));
      emit box->activated(box->currentIndex());
    };
    pick(form_->ComboBox1, "S");
    pick(form_->ComboBox2, "D");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    DirectionsPane* directions = form_->mapSide()->directions();
    const auto current = [&] {
      return !map()->routeStale() && !directions->stale() && directions->copyButton()->isEnabled() &&
             directions->saveButton()->isEnabled() && form_->menus().copy_route->isEnabled() &&
             form_->menus().save_route->isEnabled() && form_->StaleLine().isEmpty();
    };
    const auto stale = [&] {
      return map()->routeStale() && directions->stale() && !directions->copyButton()->isEnabled() &&
             !directions->saveButton()->isEnabled() && !form_->menus().copy_route->isEnabled() &&
             !form_->menus().save_route->isEnabled() &&
             directions->staleLine()->fullText() == QStringLiteral("路線為 S → D；按「顯示」更新");
    };
    QVERIFY(!form_->model().route_path().empty());
    QVERIFY(current());
    const QString route = form_->Memo1->toPlainText();

    // Another requirement, then back.
    QTest::mouseClick(form_->RadioButton3, Qt::LeftButton);
    QVERIFY(stale());
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    QVERIFY(current());
    // A destination typed in.
    form_->ComboBox2->setFocus();
    form_->ComboBox2->lineEdit()->selectAll();
    QTest::keyClicks(form_->ComboBox2->lineEdit(), "B");
    QVERIFY(stale());
    QCOMPARE(map()->Marks().destination_picks.size(), std::size_t(1));  // B, as typed
    pick(form_->ComboBox2, "D");
    QVERIFY(current());
    // A new start on the map: the old route stays only greyed; the boxes stay as they were.
    ClickPiece(2, Qt::LeftButton);
    QVERIFY(stale());
    QCOMPARE(form_->Memo1->toPlainText(), route);
    QCOMPARE(map()->Marks().start_picks.size(), std::size_t(1));
    QCOMPARE(map()->Marks().start_picks[0], std::size_t(2));
    // Show answers the new picks.
    pick(form_->ComboBox2, "A");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(current());
    QCOMPARE(form_->model().route_path().records.front(), std::size_t(2));
  }

  // The menus' actions by their shortcuts, as keys pressed in the window: Ctrl+= and Ctrl+−
  // zoom, Ctrl+0 shows the whole map, Ctrl+Shift+C copies the route and says so, Ctrl+O asks
  // for a database and closes the window for it, Ctrl+Q closes it.
  void shortcuts() {
    Open(Town());
    const WindowMenus& menus = form_->menus();
    QCOMPARE(menus.open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(menus.save_map->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QCOMPARE(menus.quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(menus.copy_route->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QCOMPARE(form_->findChild<QMenuBar*>()->actions().size(), 4);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    map()->setFocus();
    const double scale = map()->viewport().scale();
    QTest::keyClick(map(), Qt::Key_Equal, Qt::ControlModifier);
    QVERIFY(map()->viewport().scale() > scale);
    QTest::keyClick(map(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(map(), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(map()->viewport().scale() < scale);
    QTest::keyClick(map(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(map()->viewport().scale(), scale);

    form_->ComboBox1->setCurrentIndex(form_->ComboBox1->findText("S"));
    emit form_->ComboBox1->activated(form_->ComboBox1->currentIndex());
    form_->ComboBox2->setCurrentIndex(form_->ComboBox2->findText("D"));
    emit form_->ComboBox2->activated(form_->ComboBox2->currentIndex());
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form_->Memo1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(form_->Memo1->toPlainText()));
    QVERIFY(!form_->findChild<QStatusBar*>()->currentMessage().isEmpty());

    QString asked_in;
    form_->SetDatabaseAsker([&](const QString& folder) -> std::optional<QString> {
      asked_in = folder;
      return QStringLiteral("/elsewhere/other.sqlite");
    });
    QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!asked_in.isEmpty());
    QCOMPARE(form_->nextDatabase(), std::optional<QString>("/elsewhere/other.sqlite"));
    QVERIFY(!form_->isVisible());

    Show(Town());
    QTest::keyClick(form_->Memo1, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!form_->isVisible());
    QVERIFY(!form_->nextDatabase());
  }

  // Ctrl+End in the data grid reaches the table's last row, past the rows fetched so far.
  void gridReachesTheLastRow() {
    source_ = OpenSource(City());
    QVERIFY(source_);
    form_ = std::make_unique<TForm1>(*source_, &alerts_);
    form_->Create();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->findChild<QTabWidget*>()->setCurrentWidget(form_->DBGrid1);
    QTRY_VERIFY(form_->DBGrid1->isVisible());
    form_->DBGrid1->setFocus();
    QTest::keyClick(form_->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(form_->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(form_->DBGrid1->currentIndex().row(), 2999);
  }


  // The start list's popup tells apart the items of one name: beside each, its record number
  // and the roads it meets; a name borne once has no hint. Moving through the popup points
  // on the map at the record the item stands for; the item's text stays the name.
  void startListTellsRepeatedNamesApart() {
    Open(Town());
    auto* box = qobject_cast<ListBox*>(form_->ComboBox1);
    QVERIFY(box);
    QCOMPARE(box->itemText(1), QString("A"));
    QCOMPARE(box->HintFor(1), QString("記錄 2 · 接 S、D"));
    QCOMPARE(box->HintFor(4), QString("記錄 5 · 接 B"));
    QVERIFY(box->HintFor(0).isEmpty());
    // Opened by its arrow.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 8, box->height() / 2));
    QTRY_VERIFY(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Home);
    for (int row = 1; row <= 4; ++row) {
      QTest::keyClick(box->view(), Qt::Key_Down);
      QCOMPARE(box->view()->currentIndex().row(), row);
      QCOMPARE(map()->pointedAt(), std::vector<std::size_t>{static_cast<std::size_t>(row)});
    }
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(map()->pointedAt().empty());
    QVERIFY(!form_->state().picked_start);
  }

  // The window opens at the size it was closed at where that fits the screen and leaves
  // the map half the width; else at the size of a first opening. The map's view is kept.
  void layoutIsKeptBetweenRuns() {
    Open(Town());
    const QSize opened = form_->size();
    form_->resize(1360, 700);
    QTRY_COMPARE(form_->size(), QSize(1360, 700));
    map()->viewport().ZoomAt({50, 60}, 3);
    map()->ViewportChanged();
    const Viewport view = map()->viewport();
    form_->close();
    Close();

    Show(Town());
    QTRY_COMPARE(form_->size(), QSize(1360, 700));
    QCOMPARE(map()->viewport().center(), view.center());
    QCOMPARE(map()->viewport().scale(), view.scale());

    // Too narrow for the map, then larger than the screen: neither is kept.
    for (const QSize kept : {QSize(1100, 700), QSize(5000, 4000)}) {
      form_->resize(kept);
      form_->close();
      Show(Town());
      const QRect room = form_->screen()->availableGeometry();
      QTRY_VERIFY(room.contains(form_->frameGeometry()));
      QCOMPARE(form_->size(), QSize(1366, 768).boundedTo(room.size()) - QSize(0, 0));
      QVERIFY(form_->size() != kept);
    }
    (void)opened;
  }

  // A click on the second "A" starts there, not at the first "A" the start list's pick of
  // the name finds; a right-click on it makes it the destination, and Show routes to it.
  void clickPicksThatVeryRecord() {
    Open(Town());
    // Hovering names the piece: the second A, drawn along B's link into it.
    QSignalSpy hovered(map(), &MapView::hovered);
    QTest::mouseMove(map(), map()->PiecePoint(4)->toPoint());
    QVERIFY(!hovered.isEmpty());
    QCOMPARE(hovered.last()[0].toString(), QString("A　記錄 5　長度 4 km　時間 0.4"));
    ClickPiece(4, Qt::LeftButton);
    QCOMPARE(form_->model().start_record(), std::optional<std::size_t>(4));
    QCOMPARE(form_->ComboBox1->currentText(), QString("A"));
    QVERIFY(form_->state().start_origin);
    QCOMPARE(form_->state().start_origin->position, uint32_t{4});
    // The second A is a dead end: it lists itself, where the first A would list D.
    QCOMPARE(form_->ComboBox2->count(), 1);
    QCOMPARE(form_->ComboBox2->itemText(0), QString("A"));

    // A start picked in the list, a destination on the map.
    form_->ComboBox1->setCurrentIndex(0);
    emit form_->ComboBox1->activated(0);
    QVERIFY(!form_->model().start_record());
    QCOMPARE(form_->ComboBox1->currentText(), QString("S"));
    ClickPiece(4, Qt::RightButton);
    QCOMPARE(form_->model().destination_record(), std::optional<std::size_t>(4));
    QCOMPARE(form_->ComboBox2->currentText(), QString("A"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QString("從S－＞B－＞A"));
    QCOMPARE(form_->Edit1->text(), QString("6"));
    QCOMPARE(form_->model().route_path().records, (std::vector<std::size_t>{0, 2, 4}));

    // The directions: one step a name, totals in the table's units.
    const QAbstractItemModel* steps = form_->mapSide()->directions()->table()->model();
    QCOMPARE(steps->rowCount(), 3);
    QCOMPARE(steps->index(2, 0).data().toString(), QString("A"));
    QCOMPARE(steps->index(2, 1).data().toString(), QString("4000 m"));
    // A click on a step's row names that step; the copied route ends with the directions.
    QTableView* table = form_->mapSide()->directions()->table();
    QSignalSpy clicked(form_->mapSide()->directions(), &DirectionsPane::stepClicked);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(steps->index(2, 1)).center());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toInt(), 2);
    QTest::mouseClick(form_->mapSide()->directions()->copyButton(), Qt::LeftButton);
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.size(), 6);  // the route, three steps, the totals, an empty last line
    QVERIFY2(copied[3].startsWith("A\t4000 m\t"), qPrintable(copied[3]));

    // Saved as GeoJSON: one Feature along the route's pieces, ending where the second A ends.
    const QString saved = dir_.filePath("route.geojson");
    QVERIFY(form_->mapSide()->SaveRoute(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject feature = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(feature["type"].toString(), QString("Feature"));
    const QJsonArray line = feature["geometry"].toObject()["coordinates"].toArray();
    QCOMPARE(line.size(), 3);
    QCOMPARE(line.last().toArray()[0].toDouble(), 11.992);
    QCOMPARE(line.last().toArray()[1].toDouble(), 57.688);
    // Never over the database being read, nor into a FIFO (which would block without a
    // reader): an error box, and both left as they were.
    const QByteArray database = FileBytes(Town());
    const QString fifo = dir_.filePath("route.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
      QString path, why;
    } refused[] = {{Town(), "it is the database being read"}, {fifo, "not a regular file"}};
    for (const Case& c : refused) {
      alerts_.errors.clear();
      QVERIFY(!form_->mapSide()->SaveRoute(c.path));
      QCOMPARE(alerts_.errors, QStringList(QStringLiteral("無法寫入 %1：%2").arg(c.path, c.why)));
    }
    QCOMPARE(FileBytes(Town()), database);
    QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
    alerts_.errors.clear();

    // Clear takes the route off the map and the directions.
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(form_->model().route_path().empty());
    QCOMPARE(steps->rowCount(), 0);
  }

  // Dragging pans without picking; the wheel zooms around the cursor; the button shows the
  // whole network again.
  // Opening a list and leaving it without choosing, or moving the focus on, picks nothing:
  // the picks made on the map stay, and Show still routes to the very record picked.
  void listOpenedAndLeftKeepsThePicks_data() {
    QTest::addColumn<bool>("destination_list");
    QTest::addColumn<bool>("open");
    QTest::newRow("start list opened, Escape") << false << true;
    QTest::newRow("destination list opened, Escape") << true << true;
    QTest::newRow("start list, focus moved on") << false << false;
    QTest::newRow("destination list, focus moved on") << true << false;
  }
  void listOpenedAndLeftKeepsThePicks() {
    QFETCH(bool, destination_list);
    QFETCH(bool, open);
    Open(Town());
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    ClickPiece(2, Qt::LeftButton);
    ClickPiece(4, Qt::RightButton);
    QComboBox* box = destination_list ? form_->ComboBox2 : form_->ComboBox1;
    box->setFocus();
    QTRY_VERIFY(box->lineEdit()->hasFocus());
    if (open) {
      QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
      QTRY_VERIFY(box->view()->isVisible());
      QTest::keyClick(box->view(), Qt::Key_Escape);
      QTRY_VERIFY(!box->view()->isVisible());
    }
    form_->Button2->setFocus();
    QTRY_VERIFY(form_->Button2->hasFocus());
    QCOMPARE(form_->model().start_record(), std::optional<std::size_t>(2));
    QCOMPARE(form_->model().destination_record(), std::optional<std::size_t>(4));
    QCOMPARE(form_->ComboBox1->currentText(), QString("B"));
    QCOMPARE(form_->ComboBox2->currentText(), QString("A"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), QString("從B－＞A"));
  }

  // A destination picked on the map before the start stays picked while the new start lists
  // its name; else it is cleared and the status bar says why.
  void mapDestinationAndANewStart_data() {
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("start");  // a record picked on the map; -1: "S" from the list
    QTest::addColumn<QString>("route");
    QTest::newRow("kept, start on the map") << 4 << 2 << "從B－＞A";
    QTest::newRow("kept, start from the list") << 4 << -1 << "從S－＞B－＞A";
    QTest::newRow("not reachable, cleared") << 3 << 4 << "";
  }
  void mapDestinationAndANewStart() {
    QFETCH(int, destination);
    QFETCH(int, start);
    QFETCH(QString, route);
    Open(Town());
    ClickPiece(std::size_t(destination), Qt::RightButton);
    if (start >= 0) {
      ClickPiece(std::size_t(start), Qt::LeftButton);
    } else {
      QComboBox* box = form_->ComboBox1;
      box->showPopup();
      QAbstractItemView* view = box->view();
      QVERIFY(QTest::qWaitForWindowExposed(view->window()));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                        view->visualRect(view->model()->index(0, 0)).center());
      QTRY_VERIFY(!view->isVisible());
      QCOMPARE(box->currentText(), QString("S"));
    }
    QStatusBar* status = form_->findChild<QStatusBar*>();
    QVERIFY(status);
    if (route.isEmpty()) {
      QVERIFY(!form_->model().destination_record());
      QCOMPARE(form_->ComboBox2->currentText(), QString());
      QVERIFY2(status->currentMessage().contains("「D」"), qPrintable(status->currentMessage()));
      return;
    }
    QCOMPARE(form_->model().destination_record(), std::optional<std::size_t>(destination));
    QCOMPARE(status->currentMessage(), QString());
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Memo1->toPlainText(), route);
  }

  void dragAndWheelMoveTheView() {
    Open(Town());
    const Viewport before = map()->viewport();
    const QPoint from(100, 100), to(160, 130);
    QTest::mousePress(map(), Qt::LeftButton, {}, from);
    QTest::mouseMove(map(), QPoint(120, 110));
    QTest::mouseMove(map(), to);
    QTest::mouseRelease(map(), Qt::LeftButton, {}, to);
    QVERIFY(!form_->model().start_record());
    const ScreenPoint moved = map()->viewport().ToScreen(before.ToWorld({100, 100}));
    QVERIFY(std::abs(moved.x - 160) < 1e-6 && std::abs(moved.y - 130) < 1e-6);

    const QPointF cursor(200, 150);
    const WorldPoint under = map()->viewport().ToWorld({cursor.x(), cursor.y()});
    QWheelEvent wheel(cursor, map()->mapToGlobal(cursor), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(map(), &wheel);
    QVERIFY(map()->viewport().scale() > before.scale());
    const ScreenPoint still = map()->viewport().ToScreen(under);
    QVERIFY(std::abs(still.x - cursor.x()) < 1e-6 && std::abs(still.y - cursor.y()) < 1e-6);

    QTest::mouseClick(form_->mapSide()->fitButton(), Qt::LeftButton);
    QCOMPARE(map()->viewport().scale(), before.scale());
  }

  // A table without coordinates beyond the diagram's 2,000 records: one line instead of a map.
  void largeTableWithoutCoordinatesGetsANote() {
    // A chain R1 -> R2 -> ... -> R2001, written in one statement.
    const QString path = dir_.filePath("long.sqlite");
    WriteRoadTable(path, kRoadColumnNames, {});
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "long-writer");
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY2(q.exec("INSERT INTO \"1\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                      "FROM n WHERE i < 2001) SELECT i, 'R' || i, (i < 2001) * (i + 1), i - 2, "
                      "i < 2001, 0, 0, (i < 2001) * 1.0, 0.0 FROM n"),
               qPrintable(q.lastError().text()));
      db.close();
    }
    QSqlDatabase::removeDatabase("long-writer");
    Open(path);
    QVERIFY(!map()->scene());
    QVERIFY(form_->mapSide()->note().contains("2000"));
    QVERIFY(!form_->mapSide()->fitButton()->isEnabled());
    QCOMPARE(form_->ComboBox1->count(), 2001);  // the form works as without a map
  }

  // Where the traced route finds no way, the message says, under the specified sentence, why
  // a route may still exist; the best path's message stays as specified.
  void tracedNoRouteIsExplained() {
    Open(QStringLiteral(ROADROUTE_SAMPLE_DB));
    form_->ComboBox1->setCurrentIndex(form_->ComboBox1->findText("中山路"));
    emit form_->ComboBox1->activated(form_->ComboBox1->currentIndex());
    form_->ComboBox2->setCurrentIndex(form_->ComboBox2->findText("信義路"));
    emit form_->ComboBox2->activated(form_->ComboBox2->currentIndex());
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(alerts_.messages,
             QStringList{QString::fromStdString(ChineseText({MessageId::NoTracedRoute, {}, {}}))});
    alerts_.messages.clear();
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(alerts_.messages.isEmpty());
    QVERIFY(form_->Memo1->toPlainText().endsWith("信義路"));
  }

  // The sample has no coordinates: it is a diagram in which every road is drawn and named.
  void sampleIsADiagramOfAllRoads() {
    Open(QStringLiteral(ROADROUTE_SAMPLE_DB));
    QVERIFY(form_->mapSide()->note().isEmpty());
    const MapScene* scene = map()->scene();
    QVERIFY(scene);
    QCOMPARE(scene->geometry().source, GeometrySource::Layout);
    QCOMPARE(scene->RecordCount(), std::size_t{11});
    map()->grab();  // draws
    std::vector<std::size_t> named = map()->labelled();
    std::sort(named.begin(), named.end());
    QCOMPARE(named, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // No two roads end at the same place.
    for (std::size_t a = 0; a < 11; ++a)
      for (std::size_t b = a + 1; b < 11; ++b)
        QVERIFY(!(scene->Line(a).back() == scene->Line(b).back()));
  }
};

int main(int argc, char* argv[]) {
  // A laptop's screen of 1,366 × 768 pixels: the offscreen platform's own, 800 × 600, is
  // smaller than the form.
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ROADROUTE_TEST_SCREEN);
  QApplication app(argc, argv);
  MapWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "map_window_test.moc"
