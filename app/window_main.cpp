#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>

#include "app/database_dialog.h"
#include "app/run.h"
#include "app/window_database.h"
#include "form/prepared_source.h"
#include "ui/alerts.h"
#include "ui/window_texts.h"

extern "C" int RoadrouteWindowMain(int argc, char** argv, const char* database,
                                   bool database_named, const char* table, bool no_cache) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("roadroute"));
  QApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
  // English when the locale asks for it, else Traditional Chinese with Qt's own buttons and
  // dialogs in Chinese too. A missing translation leaves texts as they are written.
  InstallWindowTranslators(ChooseWindowLanguage(QProcessEnvironment::systemEnvironment()));
  Options options;
  options.database = QString::fromUtf8(database);
  options.database_named = database_named;
  // Started from a menu, the window has no database yet: it asks for one. A cancelled dialog
  // is the user's choice to quit, not an error.
  const auto chosen =
      WindowDatabase(options, QDir::currentPath(),
                     SampleFolders(QApplication::applicationDirPath()), AskForDatabase);
  MessageBoxAlerts startup_alerts;
  // A database that cannot be used is said in a box, and the dialog asks for another.
  return RunWindowUntilClosed(chosen, startup_alerts, AskForDatabase, QString::fromUtf8(table),
                              no_cache ? QString() : DefaultPreparedFolder());
}
