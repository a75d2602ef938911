// The window's language: English when the locale asks for it, Traditional Chinese (with Qt's
// own buttons in Chinese) otherwise; the program's messages translated where the window shows
// them, the form model's texts unchanged.

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "network/road_source.h"
#include "road_db_file.h"
#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/window_texts.h"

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
QStringList ErrorBox(const QString& error) {
  QString text, button;
  AnswerMessageBox(&text, &button);
  MessageBoxAlerts().error(error);
  return {text, button};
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
    QCOMPARE(captions.start_text, QString("Choose the start road"));
    QCOMPARE(captions.map_tab, QString("Map"));
    QCOMPARE(captions.fit, QString("Whole map"));
    // The translated placeholder is still no choice: Show says so, in the model's words,
    // which the window's box translates.
    form.Button1->click();
    QCOMPARE(alerts.messages, QStringList{"您未選擇起始道路或目的地哦！！"});
    QCOMPARE(TranslatedMessage(alerts.messages[0]),
             QString("You have not chosen a start road or a destination!"));
    QCOMPARE(form.model().start_text, std::string("請選擇起始道路"));
  }

  // The program's sentences are translated whole, with what stands in them (a path, a
  // sentence of its own, a driver's text) kept or translated in turn.
  void englishMessages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing file") << "找不到資料庫檔案「/data/路網 %1.sqlite」"
                                  << "Cannot find the database file “/data/路網 %1.sqlite”.";
    QTest::newRow("nested")
        << "無法從資料庫「a.sqlite」載入道路資料表「1」：第 1 "
           "筆記錄的欄位「number」不是數字：「one」"
        << "Cannot load the road table “1” from the database “a.sqlite”: record 1, column "
           "“number”: not a number: “one”";
    QTest::newRow("driver text") << "無法讀取資料庫「x」：file is not a database"
                                 << "Cannot read the database “x”: file is not a database";
    QTest::newRow("not a sentence") << "起始道路清單中沒有「X」"
                                    << "起始道路清單中沒有「X」";
  }
  void englishMessages() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    QCOMPARE(TranslatedMessage(text), shown);
  }

  // The boxes the window raises speak its language, Qt's button included.
  void errorBoxes() {
    const QString error = QStringLiteral("找不到資料庫檔案「/data/roads.sqlite」");
    QVERIFY(InstallWindowTranslators(WindowLanguage::English));
    QCOMPARE(ErrorBox(error),
             QStringList({"Cannot find the database file “/data/roads.sqlite”.", "OK"}));
    QVERIFY(InstallWindowTranslators(WindowLanguage::TraditionalChinese));
    QCOMPARE(ErrorBox(error), QStringList({error, "確定"}));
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
    QCOMPARE(TranslatedMessage("您未選擇起始道路或目的地哦！！"),
             QString("您未選擇起始道路或目的地哦！！"));
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("取消"));
  }
};

QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
