#include <QApplication>
#include <QDir>

#include "app/database_dialog.h"
#include "app/run.h"
#include "app/window_database.h"
#include "ui/alerts.h"

extern "C" int RoadrouteWindowMain(int argc, char** argv, const char* database,
                                   bool database_named, const char* table) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("roadroute"));
  QApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
  Options options;
  options.database = QString::fromUtf8(database);
  options.database_named = database_named;
  // Started from a menu, the window has no database yet: it asks for one. A cancelled dialog
  // is the user's choice to quit, not an error.
  const auto chosen =
      WindowDatabase(options, QDir::currentPath(),
                     SampleFolders(QApplication::applicationDirPath()), AskForDatabase);
  if (!chosen) return 0;
  MessageBoxAlerts startup_alerts;
  return RunWindow(*chosen, startup_alerts, QString::fromUtf8(table));
}
