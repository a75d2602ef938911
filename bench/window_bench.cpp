// How long the window takes to open on a table, and how long each handler holds it.
//
//   window_bench DATABASE [START [DESTINATION]]
//
// START defaults to the first road of the start list, DESTINATION to the last item of the
// destination list. Each figure is one run, in milliseconds, from the event that starts the
// step until the events it queued (layout, painting) are processed. The boxes a handler
// raises are captured, not shown, and printed after the figures.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStringList>
#include <cstdio>
#include <functional>

#include "network/road_database.h"
#include "ui/Unit1.h"
#include "ui/alerts.h"

namespace {

double Step(const char* name, const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  QApplication::processEvents();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf("  %-44s %9.1f ms\n", name, ms);
  return ms;
}

void Pick(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: window_bench DATABASE [START [DESTINATION]]\n");
    return 2;
  }
  const QString connection = QStringLiteral("window_bench");
  CapturingAlerts alerts;
  std::unique_ptr<TForm1> form;
  std::printf("window on %s\n", qPrintable(args[1]));
  // The parts of opening that are not the window's own, measured apart first.
  {
    const QString pieces = QStringLiteral("window_bench_pieces");
    if (const auto error = OpenRoadDatabase(args[1], pieces)) qFatal("%s", qPrintable(*error));
    ReadResult read;
    Step("read the table alone (ReadRoadTable)", [&] { read = ReadRoadTable(pieces); });
    FormModel model;
    Step("load the form model alone (FormCreate)",
         [&] { model.FormCreate(read.table, read.error); });
    CloseRoadDatabase(pieces);
  }
  Step("open (database, form, load, shown)", [&] {
    if (const auto error = OpenRoadDatabase(args[1], connection)) qFatal("%s", qPrintable(*error));
    form = std::make_unique<TForm1>(connection, &alerts);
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
    Step(first ? "start list: type one character, offers shown"
               : "destination list: type one character, offers shown",
         [&] {
           box->lineEdit()->insert(QStringLiteral("9"));
           box->completer()->complete();
         });
    std::printf("  %-44s %9d\n", "  offers", box->completer()->completionCount());
    box->completer()->popup()->hide();
  }

  std::printf("boxes: %lld messages, %lld errors\n", static_cast<long long>(alerts.messages.size()),
              static_cast<long long>(alerts.errors.size()));
  for (const QString& e : alerts.errors) std::printf("  error: %s\n", qPrintable(e));
  for (const QString& m : alerts.messages) std::printf("  message: %s\n", qPrintable(m));
  form.reset();
  CloseRoadDatabase(connection);
  return 0;
}
