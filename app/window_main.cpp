#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "app/database_dialog.h"
#include "app/database_source.h"
#include "app/map_image.h"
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
  options.database = database;
  options.database_named = database_named;
  // Started from a menu, the window has no database yet: it asks for one. A cancelled dialog
  // is the user's choice to quit, not an error.
  const auto chosen =
      WindowDatabase(options, QDir::currentPath(),
                     SampleFolders(QApplication::applicationDirPath()), AskForDatabase);
  MessageBoxAlerts startup_alerts;
  // A database that cannot be used is said in a box, and the dialog asks for another.
  return RunWindowUntilClosed(chosen, startup_alerts, AskForDatabase, QString::fromUtf8(table),
                              no_cache ? QString()
                                       : QString::fromStdString(DefaultPreparedFolder()));
}

extern "C" int RoadroutePictureMain(int argc, char** argv, const Options& options) {
  // A picture needs no display: Qt's offscreen platform, unless another is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a session Qt warns and makes a runtime folder of its own in the temporary folder,
  // left behind: the run has a private one instead, removed at its end.
  std::optional<QTemporaryDir> runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    runtime.emplace();
    if (runtime->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("roadroute"));
  QGuiApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
  try {
    return RunQuery(options, stdout, stderr, OpenPreparedOrDatabase, DrawMapImage);
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "error: 記憶體不足，無法完成查詢（%s）\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: 發生未預期的錯誤：%s\n", e.what());
  }
  return 1;
}
