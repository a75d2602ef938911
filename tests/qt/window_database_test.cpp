// Which database the window opens, and where it asks for one when it has none: the choice is
// made with a stand-in for the file dialog, which records where it was asked to start.

#include "app/window_database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/command_line.h"

namespace {

void Touch(const QString& path) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Once the file dialog is open, notes its folder and closes it: picking `file`, or cancelling
// when `file` is empty.
void AnswerFileDialog(QString* folder, const QString& file) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      *folder = dialog->directory().absolutePath();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        // As the Open button does; QFileDialog keeps its accept() protected.
        static_cast<QDialog*>(dialog)->accept();
      }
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

  // The real dialog opens in the folder it is given and returns the file picked there, or
  // nothing when cancelled.
  void fileDialog() {
    QString folder;
    AnswerFileDialog(&folder, installed_ + "/db2.sqlite");
    QCOMPARE(AskWithFileDialog(installed_).value_or(QString()), installed_ + "/db2.sqlite");
    QCOMPARE(folder, installed_);

    folder.clear();
    AnswerFileDialog(&folder, QString());
    QVERIFY(!AskWithFileDialog(work_));
    QCOMPARE(folder, work_);
  }
};

QTEST_MAIN(WindowDatabaseTest)
#include "window_database_test.moc"
