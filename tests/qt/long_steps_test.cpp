// The window's long steps: a short one runs as a blocking handler did; a long one keeps the
// events running, shows a Cancel button after a while, and stops when it is pressed.

#include "ui/long_steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <thread>

#include "network/query_state.h"

class LongStepsTest : public QObject {
  Q_OBJECT

 private slots:
  void aShortStepHandlesNoEvents() {
    QWidget window;
    LongSteps steps(&window);
    bool timer_ran = false;
    QTimer::singleShot(0, &window, [&] { timer_ran = true; });
    int result = 0;
    QVERIFY(steps.Run("short", [&] { result = 42; }));
    QCOMPARE(result, 42);
    QVERIFY(!timer_ran);  // as when the handler held the thread
  }

  // A step past the quiet period hands the thread back to the events at once, and offers no
  // dialog before its time.
  void aLongerStepKeepsTheEventsRunning() {
    QWidget window;
    window.show();
    LongSteps steps(&window);
    int ticks = 0;
    bool dialog_early = false;
    QElapsedTimer timer;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      if (timer.elapsed() < LongSteps::kShownAfter.count() &&
          !window.findChildren<QProgressDialog*>().isEmpty())
        dialog_early = true;
    });
    ticker.start(5);
    timer.start();
    QVERIFY(steps.Run("longer", [&] { std::this_thread::sleep_for(LongSteps::kQuiet * 4); }));
    QVERIFY2(ticks >= 1, "the events ran while the step did");
    QVERIFY(!dialog_early);
  }

  void aLongStepIsCancelledFromItsDialog() {
    QWidget window;
    window.show();
    LongSteps steps(&window);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QPushButton button(&window);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // Presses Cancel once the dialog is there.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
      // A click on the window meanwhile reaches nothing.
      QTest::mouseClick(&button, Qt::LeftButton);
      for (QProgressDialog* dialog : window.findChildren<QProgressDialog*>())
        if (dialog->isVisible())
          if (auto* cancel = dialog->findChild<QPushButton*>()) cancel->click();
    });
    presser.start(20);
    QElapsedTimer timer;
    timer.start();
    const bool ran = steps.Run("long", [&] {
      while (!steps.cancel_flag()->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      throw Cancelled();
    });
    QVERIFY(!ran);
    QVERIFY(timer.elapsed() >= LongSteps::kShownAfter.count());
    QVERIFY2(ticks >= 5, "the events ran while the step did");
    QCOMPARE(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);  // and the window takes input again
  }

  void otherErrorsReachTheCaller() {
    QWidget window;
    LongSteps steps(&window);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             steps.Run("fails", [] { throw std::runtime_error("bad"); }));
  }
};

QTEST_MAIN(LongStepsTest)
#include "long_steps_test.moc"
