// The main window on Qt's offscreen platform, worked as a person would: picks by keyboard
// and mouse, typing, and button clicks.

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QSqlQueryModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QLocale>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>

#include "network/road_source.h"
#include "road_db_file.h"
#include "form/show_boxes.h"
#include "ui/Unit1.h"
#include "ui/name_completer.h"

namespace {


QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// Opens the list and clicks the item.
void ClickItem(QComboBox* box, const QString& text) {
  const int row = box->findText(text);
  QVERIFY2(row >= 0, qPrintable(text));
  box->showPopup();
  QAbstractItemView* view = box->view();
  QVERIFY(QTest::qWaitForWindowExposed(view->window()));
  const QRect item = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  QTRY_VERIFY(!view->isVisible());
}

// keyClicks takes Latin-1 only; other characters are sent one key event at a time.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x100)
      QTest::keyClick(widget, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

QStringList FromUtf8(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list.append(QString::fromStdString(text));
  return list;
}

// Where the window's controls differ from the form model's contents; empty when the window
// shows exactly what the model holds.
QStringList Differences(const TForm1& form) {
  const FormModel& model = form.model();
  QStringList differences;
  const auto compare = [&](const char* what, const auto& shown, const auto& held) {
    if (shown != held) differences.append(QString::fromUtf8(what));
  };
  compare("start items", Items(form.ComboBox1), FromUtf8(model.start_items.Strings()));
  compare("start text", form.ComboBox1->currentText(), QString::fromStdString(model.start_text));
  compare("destination items", Items(form.ComboBox2), FromUtf8(model.destination_items));
  compare("destination text", form.ComboBox2->currentText(),
          QString::fromStdString(model.destination_text));
  const Requirement checked = form.RadioButton1->isChecked()   ? Requirement::BestLength
                              : form.RadioButton2->isChecked() ? Requirement::TracedRoute
                              : form.RadioButton3->isChecked() ? Requirement::BestTime
                                                               : Requirement::None;
  compare("requirement", checked, model.requirement);
  // The raw text: the plain text turns some characters of a name into others.
  compare("route", form.Memo1->document()->toRawText(), QString::fromStdString(model.route_text));
  compare("distance", form.Edit1->text(), QString::fromStdString(model.distance_text));
  compare("time", form.Edit2->text(), QString::fromStdString(model.time_text));
  compare("boxes not raised", model.alerts.size(), std::size_t{0});
  return differences;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString example_path_;
  QString open_path_;
  QByteArray open_bytes_;
  QDateTime open_modified_;
  std::unique_ptr<CapturingAlerts> alerts_;
  std::unique_ptr<RoadSource> source_;
  std::unique_ptr<TForm1> form_;
  // What the window showed differently from the model after a handler, and how many
  // handlers ran.
  QStringList mismatches_;
  int handlers_run_ = 0;

  // After each handler (connected after the form's own, so run after it), compares the
  // window with the model.
  void WatchHandlers() {
    const auto check = [this] {
      ++handlers_run_;
      for (const QString& d : Differences(*form_)) mismatches_.append(d);
    };
    connect(form_->ComboBox1, &QComboBox::activated, form_.get(), check);
    connect(form_->ComboBox2, &QComboBox::activated, form_.get(), check);
    connect(form_->Button1, &QPushButton::clicked, form_.get(), check);
    connect(form_->Button2, &QPushButton::clicked, form_.get(), check);
  }

  void Open(const QString& path) {
    Close();
    source_ = OpenSource(path);
    QVERIFY(source_);
    open_path_ = path;
    open_bytes_ = FileBytes(path);
    open_modified_ = QFileInfo(path).lastModified();
    alerts_ = std::make_unique<CapturingAlerts>();
    form_ = std::make_unique<TForm1>(*source_, alerts_.get());
    form_->Create();
    QCOMPARE(Differences(*form_), QStringList());
    WatchHandlers();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void Close() {
    if (!form_) return;
    QCOMPARE(mismatches_, QStringList());
    mismatches_.clear();
    handlers_run_ = 0;
    form_.reset();
    source_.reset();
    QCOMPARE(FileBytes(open_path_), open_bytes_);
    QCOMPARE(QFileInfo(open_path_).lastModified(), open_modified_);
    QVERIFY(!QFile::exists(open_path_ + "-journal") && !QFile::exists(open_path_ + "-wal"));
  }

  // Picks S, then D, checks the requirement's button and presses Show.
  void ShowExample(QRadioButton* requirement) {
    ClickItem(form_->ComboBox1, "S");
    ClickItem(form_->ComboBox2, "D");
    QTest::mouseClick(requirement, Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    example_path_ = dir_.filePath("example.sqlite");
    WriteRoadTable(example_path_, kRoadColumnNames, WorkedExampleRows());
  }

  void init() { Open(example_path_); }

  // Also checks that the file was not touched. Destroying a window whose list holds a typed
  // item's text takes the focus from it, which Qt counts as a pick: that must not reach a
  // handler of the half-destroyed form (typingStartsNothing leaves such a text behind).
  void cleanup() { Close(); }

  void initialState() {
    QVERIFY(form_->RadioButton1->isChecked());
    QVERIFY(!form_->RadioButton2->isChecked() && !form_->RadioButton3->isChecked());
    QCOMPARE(Items(form_->ComboBox1), QStringList({"S", "A", "B", "D"}));
    QCOMPARE(form_->ComboBox1->currentText(), QString(kStartPlaceholder));
    QCOMPARE(form_->ComboBox2->count(), 0);
    QCOMPARE(form_->ComboBox2->currentText(), QString(kDestinationPlaceholder));
    QVERIFY(form_->Edit1->text().isEmpty() && form_->Edit2->text().isEmpty());
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
    QVERIFY(!form_->state().picked_start);
    QVERIFY(alerts_->messages.isEmpty() && alerts_->errors.isEmpty());
  }

  // The platform font 新細明體 is not on Linux; its stand-in must hold the captions' glyphs.
  void captionsHaveGlyphs() {
    for (const QLabel* label : {form_->Label1, form_->Label2, form_->Label3, form_->Label5}) {
      const QFontMetrics metrics(label->font());
      for (const QChar c : label->text())
        QVERIFY2(metrics.inFont(c), qPrintable(label->objectName() + ": " + QString(c)));
    }
  }

  void pickFillsDestinations_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("arrow key") << "arrow";
    QTest::newRow("enter on an item's text") << "enter";
    QTest::newRow("click in the list") << "click";
  }
  void pickFillsDestinations() {
    QFETCH(QString, how);
    QComboBox* box = form_->ComboBox1;
    if (how == "click") {
      ClickItem(box, "S");
    } else {
      box->setFocus();
      if (how == "arrow") {
        QTest::keyClick(box, Qt::Key_Down);
      } else {
        box->lineEdit()->clear();
        Type(box->lineEdit(), "S");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
      }
    }
    QCOMPARE(box->currentText(), QString("S"));
    QCOMPARE(form_->state().picked_start, std::optional<std::string>("S"));
    QCOMPARE(Items(form_->ComboBox2), QStringList({"A", "D", "B"}));
    QCOMPARE(form_->ComboBox2->currentText(), QString());
  }

  void typingStartsNothing_data() {
    QTest::addColumn<bool>("destination_list");
    QTest::addColumn<QString>("text");
    QTest::newRow("start list, an item's text") << false << "S";
    QTest::newRow("start list, Chinese") << false << "中山路";
    QTest::newRow("destination list, an item's text") << true << "D";
  }
  void typingStartsNothing() {
    QFETCH(bool, destination_list);
    QFETCH(QString, text);
    if (destination_list) ClickItem(form_->ComboBox1, "S");
    const auto picked = form_->state().picked_start;
    const QStringList destinations = Items(form_->ComboBox2);
    QComboBox* box = destination_list ? form_->ComboBox2 : form_->ComboBox1;
    box->setFocus();
    box->lineEdit()->clear();
    Type(box->lineEdit(), text);
    QCOMPARE(box->currentText(), text);
    QCOMPARE(form_->state().picked_start, picked);
    QVERIFY(!form_->state().traced_destination);
    QCOMPARE(Items(form_->ComboBox2), destinations);
    if (!destination_list)
      QCOMPARE(form_->ComboBox2->currentText(), QString(kDestinationPlaceholder));
  }

  void showBeforeChoosingGivesMessage_data() {
    QTest::addColumn<bool>("start_picked");
    QTest::addColumn<int>("requirement");
    for (int r = 1; r <= 3; ++r) QTest::addRow("placeholder, requirement %d", r) << false << r;
    QTest::newRow("start picked, no destination") << true << 1;
  }
  void showBeforeChoosingGivesMessage() {
    QFETCH(bool, start_picked);
    QFETCH(int, requirement);
    if (start_picked) ClickItem(form_->ComboBox1, "S");
    form_->Edit1->setText("1");
    form_->Edit2->setText("2");
    form_->Memo1->setPlainText("route");
    QRadioButton* radios[] = {form_->RadioButton1, form_->RadioButton2, form_->RadioButton3};
    QTest::mouseClick(radios[requirement - 1], Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(alerts_->messages,
             QStringList(QString::fromStdString(ChineseText({MessageId::NotChosen, {}, {}}))));
    QVERIFY(alerts_->errors.isEmpty());
    QCOMPARE(form_->Edit1->text(), QString("1"));
    QCOMPARE(form_->Edit2->text(), QString("2"));
    QCOMPARE(form_->Memo1->toPlainText(), QString("route"));
  }

  void showWorkedExample_data() {
    QTest::addColumn<int>("requirement");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("time");
    QTest::newRow("best length") << 1 << "從S－＞B－＞A－＞D"
                                 << "4"
                                 << "";
    QTest::newRow("traced route") << 2 << "從S－＞B－＞A－＞D"
                                  << "4"
                                  << "";
    QTest::newRow("best time") << 3 << "從S－＞B－＞A－＞D"
                               << ""
                               << "0.55";
  }
  void showWorkedExample() {
    QFETCH(int, requirement);
    QFETCH(QString, route);
    QFETCH(QString, distance);
    QFETCH(QString, time);
    // The box a requirement does not write is emptied.
    form_->Edit1->setText("old");
    form_->Edit2->setText("old");
    QRadioButton* radios[] = {form_->RadioButton1, form_->RadioButton2, form_->RadioButton3};
    ShowExample(radios[requirement - 1]);
    QCOMPARE(form_->Memo1->toPlainText(), route);
    QCOMPARE(form_->Edit1->text(), distance);
    QCOMPARE(form_->Edit2->text(), time);
    QVERIFY(alerts_->messages.isEmpty() && alerts_->errors.isEmpty());
    QCOMPARE(handlers_run_, 3);  // each compared with the model in cleanup
  }

  // The boxes are read by a person: their decimal point is the user's locale's (Qt's, which
  // follows LC_ALL, LC_NUMERIC and LANG).
  void showsTheUsersDecimalPoint() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ShowExample(form_->RadioButton3);
    QLocale::setDefault(before);
    QCOMPARE(form_->Edit2->text(), QString("0,55"));
  }

  // Typing in either box offers every name of the network that holds the typed text
  // anywhere, whatever its case and accents, each name once with its pieces; choosing an
  // offer the list holds is a pick, and a destination the list does not hold is typed in,
  // which Show then routes to.
  void typingFindsItemsAnywhere() {
    const QString path = dir_.filePath("town.sqlite");
    WriteRoadTable(path, kRoadColumnNames,
                   {{1, "中山路", 2, -1, 1, 3, 2, 0.5, 0.5},
                    {2, "中正路", 4, 0, 1, 0, 0, 0.5, 0.0},
                    {3, "民生路", 0, 1, 0, 0, 0, 0.0, 0.0},
                    {4, "信義路", 0, 2, 0, 0, 0, 0.0, 0.0},
                    {5, "Göteborgsvägen", 0, 0, 0, 0, 0, 0.0, 0.0},
                    {6, "中山路", 0, 0, 0, 0, 0, 0.0, 0.0}});
    Open(path);
    for (QComboBox* box : {form_->ComboBox1, form_->ComboBox2})
      QVERIFY(qobject_cast<QStringListModel*>(box->model()));

    QComboBox* box = form_->ComboBox1;
    NameCompleter* offers = form_->startOffers();
    box->setFocus();
    box->lineEdit()->clear();
    Type(box->lineEdit(), "路");
    QCOMPARE(offers->offerCount(), 4);  // 中山路 once, with its two pieces
    QVERIFY(offers->offer(0).startsWith("中山路") && offers->offer(0).contains("2"));
    box->lineEdit()->clear();
    Type(box->lineEdit(), "GOTE");
    QCOMPARE(offers->offerCount(), 1);
    QCOMPARE(offers->offeredName(0), std::string("Göteborgsvägen"));
    box->lineEdit()->clear();
    Type(box->lineEdit(), "山");
    QCOMPARE(offers->offerCount(), 1);
    QTRY_VERIFY(offers->completer()->popup()->isVisible());
    QVERIFY(!form_->state().picked_start);  // offering is no pick
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Down);
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Return);
    QCOMPARE(form_->state().picked_start, std::optional<std::string>("中山路"));
    QCOMPARE(box->currentText(), QString("中山路"));
    QCOMPARE(Items(form_->ComboBox2), QStringList({"中正路", "信義路", "民生路"}));
    QCOMPARE(handlers_run_, 1);

    box = form_->ComboBox2;
    offers = form_->destinationOffers();
    box->setFocus();
    Type(box->lineEdit(), "義");
    QCOMPARE(offers->offerCount(), 1);
    QTRY_VERIFY(offers->completer()->popup()->isVisible());
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Down);
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Return);
    QCOMPARE(form_->state().traced_destination, std::optional<std::string>("信義路"));
    QCOMPARE(handlers_run_, 2);

    // A name the destination list does not hold: offered all the same, put in as typed.
    box->lineEdit()->clear();
    Type(box->lineEdit(), "vagen");
    QCOMPARE(offers->offerCount(), 1);
    QTRY_VERIFY(offers->completer()->popup()->isVisible());
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Down);
    QTest::keyClick(offers->completer()->popup(), Qt::Key_Return);
    QCOMPARE(box->currentText(), QString("Göteborgsvägen"));
    QCOMPARE(handlers_run_, 2);  // typed, not picked
  }

  void clearEmptiesDistanceAndRoute_data() {
    QTest::addColumn<bool>("after_query");
    QTest::newRow("after a time result") << true;
    QTest::newRow("empty window") << false;
  }
  void clearEmptiesDistanceAndRoute() {
    QFETCH(bool, after_query);
    if (after_query) ShowExample(form_->RadioButton3);
    const QString time = form_->Edit2->text();
    QCOMPARE(time.isEmpty(), !after_query);
    const QString start = form_->ComboBox1->currentText();
    const QString destination = form_->ComboBox2->currentText();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Memo1->toPlainText().isEmpty());
    QCOMPARE(form_->Edit2->text(), time);
    QCOMPARE(form_->ComboBox1->currentText(), start);
    QCOMPARE(form_->ComboBox2->currentText(), destination);
    QVERIFY(form_->RadioButton3->isChecked() == after_query);
    QVERIFY(alerts_->messages.isEmpty() && alerts_->errors.isEmpty());
  }

  // The file is compared byte for byte in cleanup.
  void gridRefusesEdits() {
    QTableView* grid = form_->DBGrid1;
    const QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), 4);
    const QModelIndex name = model->index(0, 1);
    QCOMPARE(name.data().toString(), QString("S"));
    QVERIFY(!(model->flags(name) & Qt::ItemIsEditable));

    grid->setFocus();
    grid->setCurrentIndex(name);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(name).center());
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, "X");
    QVERIFY(grid->viewport()->findChildren<QLineEdit*>().isEmpty());  // no cell editor opened
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(!const_cast<QAbstractItemModel*>(model)->setData(name, "X"));
    QCOMPARE(model->index(0, 1).data().toString(), QString("S"));
  }

  // A pick long enough to offer Cancel, in the list or on the map, cancelled: the window
  // shows what it showed before the pick, and the pick can be made again.
  void cancelledPickLeavesTheWindowAsBefore() {
    // A ladder: roads 甲1 to 甲n in a row, each forking to 乙1, the head of a row 乙1 to 乙n. The
    // start pick of 甲1 sets 乙1 aside at each of the n forks and walks the row from it each
    // time: n * n steps for 2n roads.
    const int n = 3500;
    const QString path = dir_.filePath("ladder.sqlite");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "ladder-writer");
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"1\" (%1)").arg(kRoadColumnNames.join(", "))));
      QVERIFY(db.transaction());
      QVERIFY(q.prepare("INSERT INTO \"1\" VALUES (?, ?, ?, ?, 1, ?, ?, 1.0, 1.0)"));
      for (int number = 1; number <= 2 * n; ++number) {
        const bool first_row = number <= n;
        const bool row_end = number == n || number == 2 * n;
        q.addBindValue(number);
        q.addBindValue(first_row ? QStringLiteral("甲%1").arg(number)
                                 : QStringLiteral("乙%1").arg(number - n));
        q.addBindValue(row_end ? 0 : number + 1);
        q.addBindValue(number - 2);
        q.addBindValue(first_row ? n + 1 : 0);
        q.addBindValue(first_row ? 1 : 0);
        QVERIFY(q.exec());
      }
      QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase("ladder-writer");
    Open(path);

    const QString start_shown = form_->ComboBox1->currentText();
    QTimer presser;
    connect(&presser, &QTimer::timeout, form_.get(), [this] {
      for (QProgressDialog* dialog : form_->findChildren<QProgressDialog*>())
        if (dialog->isVisible())
          if (auto* cancel = dialog->findChild<QPushButton*>()) cancel->click();
    });
    presser.start(20);
    form_->ComboBox1->setCurrentIndex(0);
    emit form_->ComboBox1->activated(0);
    presser.stop();
    QCOMPARE(form_->ComboBox1->currentText(), start_shown);
    QCOMPARE(form_->ComboBox2->count(), 0);
    QCOMPARE(form_->model().start_text, start_shown.toStdString());
    QVERIFY(alerts_->errors.isEmpty() && alerts_->messages.isEmpty());

    form_->ComboBox1->setCurrentIndex(0);
    emit form_->ComboBox1->activated(0);
    QCOMPARE(form_->ComboBox1->currentText(), QString("甲1"));
    QCOMPARE(form_->ComboBox2->count(), 2 * n - 1);

    // The same pick made on the map, cancelled, leaves the picks made before it: the start
    // picked in the list and the destination picked on the map.
    form_->PickDestinationRecord(2 * n - 1);
    QCOMPARE(form_->ComboBox2->currentText(), QStringLiteral("乙%1").arg(n));
    presser.start(20);
    form_->PickStartRecord(0);
    presser.stop();
    QCOMPARE(form_->ComboBox1->currentText(), QString("甲1"));
    QCOMPARE(form_->ComboBox2->currentText(), QStringLiteral("乙%1").arg(n));
    QCOMPARE(form_->ComboBox2->count(), 2 * n - 1);
    QCOMPARE(form_->model().start_record(), std::nullopt);
    QCOMPARE(form_->model().destination_record(), std::optional<std::size_t>(2 * n - 1));
    QVERIFY(alerts_->errors.isEmpty() && alerts_->messages.isEmpty());
  }

  // Loading stops at a cell without a value: the error box names the record and the
  // column, and the window opens with the records read before it.
  void loadErrorIsShownAndWindowOpens() {
    QList<QVariantList> rows = WorkedExampleRows();
    rows[2][4] = QVariant();  // road_numeral of record 3
    const QString path = dir_.filePath("broken.sqlite");
    WriteRoadTable(path, kRoadColumnNames, rows);
    Open(path);
    QCOMPARE(alerts_->errors.size(), 1);
    QVERIFY2(
        alerts_->errors[0].contains("第 3 筆記錄") && alerts_->errors[0].contains("road_numeral"),
        qPrintable(alerts_->errors[0]));
    QCOMPARE(Items(form_->ComboBox1), QStringList({"S", "A"}));
    QCOMPARE(form_->ComboBox1->currentText(), QString(kStartPlaceholder));
    QVERIFY(form_->isVisible());
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
