#include "app/database_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/run.h"
#include "ui/window_settings.h"

// The dialog the window asks with: a connection URI typed in is what it returns; cancelled,
// nothing. And a connection that cannot be made is one error box and no window.
class DatabaseDialogTest : public QObject {
  Q_OBJECT

  // Answers the next dialog: types `text` and presses Open, or cancels when `text` is null.
  static void Answer(const QString& text) {
    QTimer::singleShot(0, [text] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog != nullptr);
      if (text.isNull()) {
        dialog->close();
        return;
      }
      dialog->findChild<QLineEdit*>(QStringLiteral("location"))->setText(text);
      QTest::keyClick(dialog, Qt::Key_Return);
    });
  }

 private slots:
  void connectionTypedIn() {
    const QString uri = QStringLiteral("postgresql://alice@db/roads?table=city");
    Answer(uri);
    QCOMPARE(AskForDatabase(QDir::tempPath()).value_or(QString()), uri);
    Answer(QString());
    QVERIFY(!AskForDatabase(QDir::tempPath()));
  }

  // The dialog offers the database opened last: Open takes it as it stands.
  void offersTheLastDatabase() {
    KeepRecentDatabase(QStringLiteral("/data/older.sqlite"));
    KeepRecentDatabase(QStringLiteral("/data/last.sqlite"));
    QCOMPARE(RecentDatabases(),
             QStringList({QStringLiteral("/data/last.sqlite"), QStringLiteral("/data/older.sqlite")}));
    QTimer::singleShot(0, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("location"))->text(),
               QStringLiteral("/data/last.sqlite"));
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    QCOMPARE(AskForDatabase(QDir::tempPath()).value_or(QString()),
             QStringLiteral("/data/last.sqlite"));
    WindowSettings()->clear();
  }

  void unreachableServer() {
    struct Boxes : Alerts {
      QStringList errors;
      void message(const QString&) override {}
      void error(const QString& text) override { errors.append(text); }
    } boxes;
    const int end = static_cast<int>(RunWindow(
        QStringLiteral("postgresql://bob:hunter2@/roads?host=/nonexistent/folder"), boxes));
    QCOMPARE(end, 1);
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.front().contains(QStringLiteral("postgresql://bob@/roads")) &&
                 boxes.errors.front().contains(QStringLiteral("無法連線")),
             qPrintable(boxes.errors.front()));
    QVERIFY(!boxes.errors.front().contains(QStringLiteral("hunter2")));
  }
};

QTEST_MAIN(DatabaseDialogTest)
#include "database_dialog_test.moc"
