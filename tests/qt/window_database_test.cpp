// Which database the window opens, where it asks for one when it has none, and how it asks
// again after a database it cannot use: the choice is made with a stand-in for the file
// dialog, which records where it was asked to start.

#include "app/window_database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/command_line.h"
#include "app/run.h"
#include "road_db_file.h"

namespace {

void Touch(const QString& path) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Once the file dialog is open, notes its folder and closes it: picking `file`, or cancelling
// when `file` is empty. A dialog that is the active window has its name field focused, and
// selectFile() leaves a focused field as the user left it until the folder has been read:
// the name is then written into the field, as the user would type it, and the answer is
// given again on the next tick until the dialog has closed.
void AnswerFileDialog(QString* folder, const QString& file, QStringList* filters = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      *folder = dialog->directory().absolutePath();
      if (filters) *filters = dialog->nameFilters();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        if (dialog->selectedFiles() != QStringList{file})
          if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        // As the Open button does; QFileDialog keeps its accept() protected.
        static_cast<QDialog*>(dialog)->accept();
      }
      if (dialog->isVisible()) return;
      timer->deleteLater();
      return;
    }
  });
  timer->start();
}

// Closes the window once it is shown, as the user would, and notes its title.
void CloseWindowWhenShown(QString* title) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible() || qobject_cast<QDialog*>(widget)) continue;
      *title = widget->objectName();
      widget->close();
      timer->deleteLater();
      return;
    }
  });
  timer->start();
}

}  // namespace

class WindowDatabaseTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString work_, empty_, installed_, other_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QDir root(dir_.path());
    for (const char* folder : {"work", "empty", "prefix/bin", "prefix/share/roadroute", "other"})
      QVERIFY(root.mkpath(folder));
    work_ = dir_.filePath("work");
    empty_ = dir_.filePath("empty");
    installed_ = dir_.filePath("prefix/share/roadroute");
    other_ = dir_.filePath("other");
    Touch(work_ + "/db2.sqlite");
    Touch(installed_ + "/db2.sqlite");
    QVERIFY(root.mkpath("bad"));
    Touch(dir_.filePath("bad/empty.sqlite"));
    WriteRoadTable(dir_.filePath("bad/no column.sqlite"), kRoadColumnNames.mid(1),
                   {{"S", 0, 0, 0, 0, 0, 0, 0}});
    WriteRoadTable(dir_.filePath("bad/no records.sqlite"), kRoadColumnNames, {});
    WriteRoadTable(dir_.filePath("good.sqlite"), kRoadColumnNames, WorkedExampleRows());
  }

  // A database the window cannot use is said in one error box naming it, and the dialog asks
  // again in its folder; cancelling ends the program with status 0, and a good database
  // opens the window.
  void badDatabaseAsksAgain_data() {
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing file") << dir_.filePath("bad/absent.sqlite") << "找不到資料庫檔案";
    QTest::newRow("no table") << dir_.filePath("bad/empty.sqlite") << "沒有道路資料表「1」";
    QTest::newRow("missing column")
        << dir_.filePath("bad/no column.sqlite") << "道路資料表「1」：缺少欄位「number」";
    QTest::newRow("no records") << dir_.filePath("bad/no records.sqlite")
                                << "道路資料表「1」：沒有任何記錄";
  }
  void badDatabaseAsksAgain() {
    QFETCH(QString, bad);
    QFETCH(QString, says);
    for (const bool then_good : {false, true}) {
      // The bad file is picked in the dialog itself, the window's first question.
      QStringList asked;
      QStringList answers{bad, then_good ? dir_.filePath("good.sqlite") : QString()};
      const AskDatabase ask = [&](const QString& folder) -> std::optional<QString> {
        asked.append(folder);
        const QString answer = answers.takeFirst();
        if (answer.isEmpty()) return std::nullopt;
        return answer;
      };
      Options options;
      options.database = "db2.sqlite";
      CapturingAlerts alerts;
      QString shown;
      if (then_good) CloseWindowWhenShown(&shown);
      const int status =
          RunWindowUntilClosed(WindowDatabase(options, empty_, {installed_}, ask), alerts, ask);
      QCOMPARE(status, 0);
      QCOMPARE(asked, QStringList({installed_, dir_.filePath("bad")}));
      QCOMPARE(alerts.errors.size(), 1);
      QVERIFY2(alerts.errors[0].contains(bad) && alerts.errors[0].contains(says),
               qPrintable(alerts.errors[0]));
      QVERIFY(alerts.messages.isEmpty());
      QCOMPARE(shown, then_good ? QStringLiteral("TForm1") : QString());
      for (const QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
    }
  }

  // The real dialog opens in the folder it is given and returns the file picked there, or
  // nothing when cancelled. It runs after windows have been shown and closed above, as when
  // the window asks again, so that the dialog is the active window with its name field
  // focused.
  void fileDialog() {
    QString folder;
    QStringList filters;
    AnswerFileDialog(&folder, installed_ + "/db2.sqlite", &filters);
    QCOMPARE(AskWithFileDialog(installed_).value_or(QString()), installed_ + "/db2.sqlite");
    QCOMPARE(folder, installed_);
    // The importer's GeoPackage files are offered beside SQLite's, under the first filter.
    QVERIFY(!filters.isEmpty());
    QVERIFY2(filters.front().endsWith(QStringLiteral("(*.gpkg *.sqlite *.sqlite3 *.db)")),
             qPrintable(filters.join(QStringLiteral(" | "))));

    folder.clear();
    AnswerFileDialog(&folder, QString());
    QVERIFY(!AskWithFileDialog(work_));
    QCOMPARE(folder, work_);
  }

  // The installed sample is found from the program's own folder, so that a moved or unpacked
  // installation asks in its own share folder.
  void sampleFolderBesideProgram() {
    const QStringList folders = SampleFolders(dir_.filePath("prefix/bin"));
    QVERIFY(!folders.isEmpty());
    QCOMPARE(folders.front(), installed_);
  }

  void choice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("working_dir");
    QTest::addColumn<QStringList>("sample_folders");
    QTest::addColumn<bool>("cancel");
    // What the window opens, or empty when nothing is opened.
    QTest::addColumn<QString>("opened");
    // Where the dialog started, or empty when no dialog was shown.
    QTest::addColumn<QString>("asked_in");

    const QString named = dir_.filePath("named.sqlite");
    const QString picked = dir_.filePath("picked.sqlite");
    QTest::newRow("named file, even if missing")
        << QStringList{named} << empty_ << QStringList{installed_} << false << named << "";
    QTest::newRow("named db2.sqlite that is missing")
        << QStringList{"db2.sqlite"} << empty_ << QStringList{installed_} << false << "db2.sqlite"
        << "";
    QTest::newRow("default file in the working folder")
        << QStringList{} << work_ << QStringList{installed_} << false << "db2.sqlite"
        << "";
    QTest::newRow("no file: asks in the sample's folder")
        << QStringList{} << empty_ << QStringList{other_, installed_} << false << picked
        << installed_;
    QTest::newRow("no file and no sample: asks in the working folder")
        << QStringList{} << empty_ << QStringList{other_} << false << picked << empty_;
    QTest::newRow("dialog cancelled")
        << QStringList{} << empty_ << QStringList{installed_} << true << "" << installed_;
  }
  void choice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, working_dir);
    QFETCH(QStringList, sample_folders);
    QFETCH(bool, cancel);
    QFETCH(QString, opened);
    QFETCH(QString, asked_in);

    const ParsedArguments parsed = ParseArguments(QStringList{"roadroute"} + arguments);
    QVERIFY(!parsed.error);
    QString asked;
    const AskDatabase ask = [&](const QString& folder) -> std::optional<QString> {
      asked = folder;
      if (cancel) return std::nullopt;
      return dir_.filePath("picked.sqlite");
    };
    const std::optional<QString> chosen =
        WindowDatabase(parsed.options, working_dir, sample_folders, ask);
    QCOMPARE(chosen.value_or(QString()), opened);
    QCOMPARE(asked, asked_in);
  }
};

QTEST_MAIN(WindowDatabaseTest)
#include "window_database_test.moc"
