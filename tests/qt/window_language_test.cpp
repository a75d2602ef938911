// The window's language: English when the locale asks for it, Traditional Chinese (with Qt's
// own buttons in Chinese) otherwise; the program's messages translated where the window shows
// them, the form model's texts unchanged.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "app/database_dialog.h"
#include "network/message.h"
#include "network/road_schema.h"
#include "network/road_source.h"
#include "road_db_file.h"
#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/map_view.h"
#include "ui/window_texts.h"

Q_DECLARE_METATYPE(Message)

namespace {


struct Captions {
  QString start, destination, requirement, show, clear, first_requirement, start_text;
  QString map_tab, fit;
};

Captions Shown(const TForm1& form) {
  return {form.Label1->text(),
          form.Label2->text(),
          form.Label3->text(),
          form.Button1->text(),
          form.Button2->text(),
          form.RadioButton1->text(),
          form.ComboBox1->currentText(),
          form.findChild<QTabWidget*>()->tabText(0),
          form.mapSide()->fitButton()->text()};
}

// Once a message box is open, notes its text and its button's and closes it.
void AnswerMessageBox(QString* text, QString* button) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      *text = box->text();
      *button = box->buttons().value(0) ? box->buttons()[0]->text().remove('&') : QString();
      box->accept();
      timer->deleteLater();
      return;
    }
  });
  timer->start();
}

// The error box the window raises for `error`: its text and its button's.
QStringList ErrorBox(const Message& error) {
  QString text, button;
  AnswerMessageBox(&text, &button);
  MessageBoxAlerts().error(WindowText(error));
  return {text, button};
}

// Han characters, CJK punctuation and full-width forms: what no English text holds.
bool HasCjk(const QString& text) {
  static const QRegularExpression cjk(QStringLiteral(
      "[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return text.contains(cjk);
}

// The places (%1, %2, …) a text has for what stands in it.
QSet<QString> Places(const QString& text) {
  static const QRegularExpression place(QStringLiteral("%[1-9]"));
  QSet<QString> places;
  for (auto it = place.globalMatch(text); it.hasNext();) places.insert(it.next().captured());
  return places;
}

// Every text a person can read in `top` and the widgets in it: captions, contents, titles,
// tooltips, placeholders, tab names, the status bar, and the cells and headers of its lists
// and tables. Each is prefixed with the object's name, for the failure message.
QStringList ReadableTexts(QWidget* top) {
  QStringList texts;
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets.prepend(top);
  for (QWidget* w : widgets) {
    const QString who = w->objectName().isEmpty()
                            ? QString::fromLatin1(w->metaObject()->className())
                            : w->objectName();
    const auto add = [&](const QString& text) {
      if (!text.isEmpty()) texts.append(who + QStringLiteral(": ") + text);
    };
    add(w->windowTitle());
    add(w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      add(edit->text());
      add(edit->placeholderText());
    }
    if (auto* box = qobject_cast<QComboBox*>(w)) add(box->currentText());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) add(memo->toPlainText());
    if (auto* memo = qobject_cast<QTextEdit*>(w)) add(memo->toPlainText());
    if (auto* group = qobject_cast<QGroupBox*>(w)) add(group->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) {
        add(tabs->tabText(i));
        add(tabs->tabToolTip(i));
      }
    if (auto* bar = qobject_cast<QStatusBar*>(w)) add(bar->currentMessage());
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      const QAbstractItemModel* model = view->model();
      for (int c = 0; c < model->columnCount(); ++c)
        add(model->headerData(c, Qt::Horizontal).toString());
      for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
          add(model->data(model->index(r, c)).toString());
    }
  }
  return texts;
}

// The texts among `texts` that hold a CJK character, one a line.
QString ChineseIn(const QStringList& texts) {
  QStringList found;
  for (const QString& text : texts)
    if (HasCjk(text)) found.append(text);
  return found.join(QLatin1Char('\n'));
}

// The captions of the designed form's controls that the control cuts: a caption wider than
// its control, or a list's text wider than its edit field. (The controls laid out beside the
// form grow with their captions.)
QStringList CutCaptions(const TForm1& form) {
  QStringList cut;
  for (QWidget* w : form.Button1->parentWidget()->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      if (radio->sizeHint().width() > radio->width()) cut.append(radio->text());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (button->fontMetrics().horizontalAdvance(button->text()) + 8 > button->width())
        cut.append(button->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->wordWrap() && label->sizeHint().width() > label->width())
        cut.append(label->text());
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      if (const QLineEdit* edit = box->lineEdit())
        if (edit->fontMetrics().horizontalAdvance(edit->text()) > edit->contentsRect().width() - 4)
          cut.append(edit->text());
    }
  }
  return cut;
}

}  // namespace

class WindowLanguageTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<RoadSource> source_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    WriteRoadTable(dir_.filePath("roads.sqlite"), kRoadColumnNames, WorkedExampleRows());
    source_ = OpenSource(dir_.filePath("roads.sqlite"));
    QVERIFY(source_);
  }
  void cleanupTestCase() { source_.reset(); }

  void choice_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("nothing set") << QStringList{} << false;
    QTest::newRow("LANGUAGE=en") << QStringList{"LANGUAGE=en", "LANG=zh_TW.UTF-8"} << true;
    QTest::newRow("LANGUAGE=en_GB:de") << QStringList{"LANGUAGE=en_GB:de"} << true;
    QTest::newRow("LANGUAGE=zh_TW:en") << QStringList{"LANGUAGE=zh_TW:en", "LANG=en_US"} << false;
    QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << true;
    QTest::newRow("LC_ALL before LANG") << QStringList{"LC_ALL=de_DE", "LANG=en_US"} << false;
    QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
    QTest::newRow("LANG=de_DE") << QStringList{"LANG=de_DE.UTF-8"} << false;
    QTest::newRow("LANG=zh_TW") << QStringList{"LANG=zh_TW.UTF-8"} << false;
  }
  void choice() {
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    QProcessEnvironment env;
    for (const QString& entry : environment)
      env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    QCOMPARE(ChooseWindowLanguage(env) == WindowLanguage::English, english);
  }

  void englishWindow() {
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    CapturingAlerts alerts;
    TForm1 form(*source_, &alerts);
    form.Create();
    const Captions captions = Shown(form);
    QCOMPARE(captions.start, QString("From:"));
    QCOMPARE(captions.destination, QString("To:"));
    QCOMPARE(captions.requirement, QString("Requirement"));
    QCOMPARE(captions.show, QString("Show"));
    QCOMPARE(captions.clear, QString("Clear"));
    QCOMPARE(captions.first_requirement, QString("Best length"));
    QCOMPARE(captions.start_text, QString("Start road"));
    QCOMPARE(captions.map_tab, QString("Map"));
    QCOMPARE(captions.fit, QString("Whole map"));
    // The translated placeholder is still no choice: Show says so, in English, while the
    // model keeps its own texts.
    form.Button1->click();
    QCOMPARE(alerts.messages, QStringList{"You have not chosen a start road or a destination!"});
    QCOMPARE(form.model().start_text, std::string("請選擇起始道路"));
  }

  // Every message the program raises has its English text, with a place for each thing that
  // stands in it.
  void everyMessageInEnglish() {
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    for (int i = 0; i < static_cast<int>(MessageId::kCount); ++i) {
      const auto id = static_cast<MessageId>(i);
      if (id == MessageId::Verbatim) continue;
      const QString source = QString::fromUtf8(MessageTemplate(id));
      const QString english = QCoreApplication::translate(kMessageContext, MessageTemplate(id));
      QVERIFY2(english != source && !HasCjk(english),
               qPrintable(QStringLiteral("message %1 has no English text: %2").arg(i).arg(source)));
      QVERIFY2(Places(english) == Places(source), qPrintable(english));
    }
  }

  // What stands in a message stays as it is, a "%1" in a name included; a message's details
  // follow it in the window's words.
  void englishMessages_data() {
    QTest::addColumn<Message>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name with a place in it")
        << Message{MessageId::FileMissing, {"/data/路網 %1.sqlite"}, {}}
        << "Cannot find the database file “/data/路網 %1.sqlite”.";
    QTest::newRow("details")
        << Message{MessageId::CannotLoadTable,
                   {"a.sqlite", "1"},
                   {{MessageId::CellNotNumber, {"1", "number", "one"}, {}},
                    WithoutTable({MessageId::TableNoRecords, {"1"}, {}}, "1")}}
        << "Cannot load the road table “1” from the database “a.sqlite”: record 1, column "
           "“number”: not a number: “one”; it holds no record";
    QTest::newRow("library text") << Message{MessageId::CannotRead,
                                             {"x", "file is not a database"},
                                             {}}
                                  << "Cannot read the database “x”: file is not a database";
    QTest::newRow("verbatim") << VerbatimMessage("起始") << "起始";
  }
  void englishMessages() {
    QFETCH(Message, message);
    QFETCH(QString, shown);
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    QCOMPARE(WindowText(message), shown);
  }

  // The boxes the window raises speak its language, Qt's button included.
  void errorBoxes() {
    const Message error{MessageId::FileMissing, {"/data/roads.sqlite"}, {}};
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    QCOMPARE(ErrorBox(error),
             QStringList({"Cannot find the database file “/data/roads.sqlite”.", "OK"}));
    QVERIFY(InstallWindowTranslators(WindowLanguage::TraditionalChinese));
    QCOMPARE(ErrorBox(error), QStringList({QString::fromStdString(ChineseText(error)), "確定"}));
  }

  // The English window shows no Chinese of its own, whatever it is asked: loaded, with a
  // route and its steps, with no route, and on databases it cannot load. The roads here have
  // ASCII names, so that any Chinese would be the program's; and its captions fit their
  // controls.
  void englishThroughout() {
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    const QString path = dir_.filePath("units.sqlite");
    WriteRoadTable(path, kRoadColumnNames, WorkedExampleRows());
    AddUnitsTable(path, "m", "分鐘");  // minutes by their Chinese name, as an importer writes
    {
      const auto source = OpenSource(path);
      QVERIFY(source);
      CapturingAlerts alerts;
      TForm1 form(*source, &alerts);
      form.Create();
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QCOMPARE(ChineseIn(ReadableTexts(&form)), QString());
      const QStringList cut = CutCaptions(form);
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));

      // A route, its steps and the hover over a piece.
      form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("S"));
      emit form.ComboBox1->activated(form.ComboBox1->currentIndex());
      form.ComboBox2->setCurrentIndex(form.ComboBox2->findText("D"));
      emit form.ComboBox2->activated(form.ComboBox2->currentIndex());
      form.RadioButton3->click();
      form.Button1->click();
      QCOMPARE(form.Memo1->toPlainText(), QString("From S → B → A → D"));
      QCOMPARE(form.Label7->text(), QString("m"));
      QCOMPARE(ChineseIn(ReadableTexts(&form)), QString());
      if (form.mapSide()->map() != nullptr) {
        const QString hover = form.mapSide()->map()->Describe(0);
        QVERIFY2(!HasCjk(hover), qPrintable(hover));
      }

      // No route.
      form.ComboBox2->setEditText("Nowhere");
      form.RadioButton1->click();
      form.Button1->click();
      QCOMPARE(alerts.messages,
               QStringList{"No route was found from the start road to the destination!"});
      QCOMPARE(ChineseIn(ReadableTexts(&form)), QString());
      QCOMPARE(alerts.errors, QStringList());
    }

    // Databases that cannot be loaded: the boxes say why in English.
    const QString missing = dir_.filePath("missing.sqlite");
    Message not_found;
    QVERIFY(!RoadSource::Open(missing, {}, not_found));
    QCOMPARE(WindowText(not_found),
             QStringLiteral("Cannot find the database file “%1”.").arg(missing));
    const QString broken = dir_.filePath("broken.sqlite");
    WriteRoadTable(broken, kRoadColumnNames.mid(1), {{"S", 2, -1, 5, 3, 2, 0.5, 0.25}});
    {
      const auto source = OpenSource(broken);
      QVERIFY(source);
      CapturingAlerts alerts;
      TForm1 form(*source, &alerts);
      form.Create();
      QCOMPARE(alerts.errors.size(), 1);
      QCOMPARE(ChineseIn(alerts.errors), QString());
      QCOMPARE(ChineseIn(ReadableTexts(&form)), QString());
    }
  }

  // The dialog that asks for a database when none was given.
  void englishDatabaseDialog() {
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog != nullptr);
      texts = ReadableTexts(dialog);
      dialog->close();
    });
    QVERIFY(!AskForDatabase(QDir::tempPath()));
    QVERIFY(!texts.isEmpty());
    QCOMPARE(ChineseIn(texts), QString());
  }

  // The default: the window's texts as written, and Qt's own buttons in Chinese.
  void chineseWindow() {
    QVERIFY(InstallWindowTranslators(WindowLanguage::TraditionalChinese));
    CapturingAlerts alerts;
    TForm1 form(*source_, &alerts);
    form.Create();
    const Captions captions = Shown(form);
    QCOMPARE(captions.start, QString("起點:"));
    QCOMPARE(captions.show, QString("顯示"));
    QCOMPARE(captions.first_requirement, QString("最佳路徑長度"));
    QCOMPARE(captions.start_text, QString("請選擇起始道路"));
    QCOMPARE(captions.map_tab, QString("地圖"));
    QCOMPARE(captions.fit, QString("全圖"));
    QCOMPARE(WindowText({MessageId::NotChosen, {}, {}}), QString("您未選擇起始道路或目的地哦！！"));
    QCOMPARE(ShownRoute("從S－＞A"), QString("從S－＞A"));
    QCOMPARE(ShownUnit("分鐘"), QString("分鐘"));
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("取消"));
  }
};

QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
