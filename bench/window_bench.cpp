// How long the window takes to open on a table, and how long each handler holds it.
//
//   window_bench DATABASE [START [DESTINATION]]
//
// START defaults to the first road of the start list, DESTINATION to the last item of the
// destination list. Each figure is one run, in milliseconds, from the event that starts the
// step until the events it queued (layout, painting) are processed. Beside it, the step's
// longest event-loop stall: the largest gap between the ticks of a 1 ms watchdog timer, from
// the step's start (as if its event had just been taken from an idle loop) until the loop is
// idle again, that is the longest time the window could neither paint nor take an event. The
// boxes a handler raises are captured, not shown, and printed after the figures.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "network/road_source.h"
#include "ui/Unit1.h"
#include "ui/alerts.h"
#include "ui/directions_pane.h"
#include "ui/name_completer.h"

namespace {

// A timer ticking every millisecond whenever the event loop runs; the largest gap between two
// ticks is the longest time the loop was held.
class Watchdog {
 public:
  Watchdog() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
    clock_.start();
  }
  // Starts a new measurement now, as if the loop had just ticked.
  void Begin() {
    last_ = clock_.nsecsElapsed();
    longest_ = 0;
  }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

Watchdog* watchdog = nullptr;
double longest_window_stall = 0;
const char* longest_window_step = "";

// `window`: the step is one of the window's own (the pieces measured apart are not).
double Step(const char* name, const std::function<void()>& step, bool window = true) {
  watchdog->Begin();
  QElapsedTimer timer;
  timer.start();
  step();
  QApplication::processEvents();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  // Let the loop run idle for a while, so that the gap the step left is closed by a tick.
  QEventLoop idle;
  QTimer::singleShot(20, &idle, &QEventLoop::quit);
  idle.exec();
  const double stall = watchdog->LongestMs();
  std::printf("  %-44s %9.1f ms   longest stall %9.1f ms\n", name, ms, stall);
  if (window && stall > longest_window_stall) {
    longest_window_stall = stall;
    longest_window_step = name;
  }
  return ms;
}

void Pick(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Watchdog dog;
  watchdog = &dog;
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: window_bench DATABASE [START [DESTINATION]]\n");
    return 2;
  }
  Message error;
  std::unique_ptr<RoadSource> source;
  CapturingAlerts alerts;
  std::unique_ptr<TForm1> form;
  std::printf("window on %s\n", qPrintable(args[1]));
  // The parts of opening that are not the window's own, measured apart first.
  {
    const auto pieces = RoadSource::Open(args[1], {}, error);
    if (!pieces) qFatal("%s", ChineseText(error).c_str());
    ReadResult read;
    Step(
        "read the table alone (RoadSource::ReadTable)", [&] { read = pieces->ReadTable(); },
        false);
    FormModel model;
    Step(
        "load the form model alone (FormCreate)", [&] { model.FormCreate(read.table, read.error); },
        false);
  }
  Step("open (database, form, load, shown)", [&] {
    source = RoadSource::Open(args[1], {}, error);
    if (!source) qFatal("%s", ChineseText(error).c_str());
    form = std::make_unique<TForm1>(*source, &alerts);
    form->Create();
    form->show();
  });
  std::printf("  %-44s %9lld\n", "start list items",
              static_cast<long long>(form->ComboBox1->count()));

  const int start = args.size() > 2 ? form->ComboBox1->findText(args[2]) : 0;
  if (start < 0) qFatal("no start road %s", qPrintable(args[2]));
  Step("ComboBox1Click (start pick)", [&] { Pick(form->ComboBox1, start); });
  std::printf("  %-44s %9lld\n", "destination list items",
              static_cast<long long>(form->ComboBox2->count()));
  const int destination =
      args.size() > 3 ? form->ComboBox2->findText(args[3]) : form->ComboBox2->count() - 1;
  if (destination < 0) qFatal("no destination %s", qPrintable(args[3]));
  Step("ComboBox2Click (destination pick)", [&] { Pick(form->ComboBox2, destination); });

  QRadioButton* const radios[] = {form->RadioButton1, form->RadioButton2, form->RadioButton3};
  const char* const shows[] = {"Button1Click, requirement 1", "Button1Click, requirement 2",
                               "Button1Click, requirement 3"};
  for (int r = 0; r < 3; ++r) {
    radios[r]->setChecked(true);
    Step(shows[r], [&] { form->Button1->click(); });
    // What the user-interface thread does with the answer, redone apart: the route text and
    // the directions table.
    const std::string& route = form->model().route_text;
    const RouteSteps& steps = form->model().route_steps();
    QElapsedTimer timer;
    timer.start();
    QPlainTextEdit memo;
    memo.setPlainText(QString::fromStdString(route));
    const double memo_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    DirectionsPane pane;
    pane.SetSteps(steps, QStringLiteral("km"), QStringLiteral("min"), QStringLiteral("."));
    const double pane_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("    route text %lld bytes: %.1f ms; directions %lld rows: %.1f ms\n",
                static_cast<long long>(route.size()), memo_ms,
                static_cast<long long>(steps.steps.size()), pane_ms);
  }
  // One part of every handler's hold: the snapshot taken for Cancel before the step.
  {
    QElapsedTimer timer;
    timer.start();
    const auto saved = form->model().Save();
    std::printf("  %-44s %9.1f ms\n", "  snapshot for Cancel (FormModel::Save)",
                static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  Step("Button2Click (clear)", [&] { form->Button2->click(); });

  for (QComboBox* box : {form->ComboBox1, form->ComboBox2}) {
    const bool first = box == form->ComboBox1;
    Step(first ? "start list: open the list" : "destination list: open the list",
         [&] { box->showPopup(); });
    box->hidePopup();
    QApplication::processEvents();
    box->setFocus();
    box->lineEdit()->clear();
    // Completion over every name, a keystroke at a time: the longest keystroke counts (goal
    // 16 ms), as the box shows it (a typed destination marks the pieces of its name). The
    // text typed is the name of the start list's middle item, whole.
    NameCompleter* offers = first ? form->startOffers() : form->destinationOffers();
    const QString name = form->ComboBox1->count() > 0
                             ? form->ComboBox1->itemText(form->ComboBox1->count() / 2)
                             : QStringLiteral("9");
    double slowest = 0;
    QString typed;
    for (const QChar c : name) {
      typed += c;
      QElapsedTimer keystroke;
      keystroke.start();
      box->lineEdit()->setText(typed);
      offers->Offer(typed);
      QApplication::processEvents();
      slowest = std::max(slowest, static_cast<double>(keystroke.nsecsElapsed()) / 1e6);
    }
    std::printf("  %-44s %9.1f ms   (%lld keystrokes of \"%s\", %zu names; goal <= 16 ms)\n",
                first ? "start box: slowest keystroke's completion"
                      : "destination box: slowest keystroke's completion",
                slowest, static_cast<long long>(name.size()), qPrintable(name),
                offers->names() ? offers->names()->entries().size() : std::size_t{0});
    offers->completer()->popup()->hide();
  }

  std::printf("longest event-loop stall of the window's steps: %.1f ms (%s); goal <= 200 ms\n",
              longest_window_stall, longest_window_step);
  std::printf("boxes: %lld messages, %lld errors\n", static_cast<long long>(alerts.messages.size()),
              static_cast<long long>(alerts.errors.size()));
  for (const QString& e : alerts.errors) std::printf("  error: %s\n", qPrintable(e));
  for (const QString& m : alerts.messages) std::printf("  message: %s\n", qPrintable(m));
  form.reset();
  source.reset();
  return 0;
}
