// Where the headless query's start-up cost goes beyond the floor: the floor program plus
// chosen pieces of what the query does, so that each piece can be measured on its own.
//
//   startup_steps DATABASE STEP...
//
// With "floor" alone it is the floor linked with everything the window links (Qt SQL and the
// window's code), none of it used. Steps, run in this order whatever order they are given in:
//   sql    open the road database with the SQLite driver (closed again at the end)
//   read   read the road table through the driver
//   label  show a label with a route text in Chinese: loads the fonts and shapes the text
//   form   create the main window and load the network (from the database when "sql" is
//          given, else from nothing), not shown
//   floor  what qt_floor does: one empty window, shown, events processed once
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "network/road_source.h"
#include "ui/Unit1.h"
#include "ui/alerts.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) return 2;
  const QString database = args.at(1);
  const auto has = [&](const char* step) { return args.mid(2).contains(QLatin1String(step)); };
  Message error;
  std::unique_ptr<RoadSource> source;
  if (has("sql") && !(source = RoadSource::Open(database, {}, error))) return 1;
  if (has("read")) {
    if (!source) return 1;
    const ReadResult read = source->ReadTable();
    if (read.error || read.table.empty()) return 1;
  }
  if (has("label")) {
    QLabel label(QStringLiteral("從中山路－＞民生路－＞仁愛路－＞和平路－＞復興路－＞建國路"));
    label.show();
    QApplication::processEvents();
  }
  if (has("form")) {
    CapturingAlerts alerts;
    if (!source) source = RoadSource::Open(database, {}, error);
    if (!source) return 1;
    TForm1 form(*source, &alerts);
    form.Create();
    // Without the database the form reports that it could read nothing; that is expected.
    if (has("sql") && !alerts.errors.isEmpty()) return 1;
  }
  if (has("floor")) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
  }
  return 0;
}
