#include <QApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "app/command_line.h"
#include "app/private_runtime_dir.h"
#include "app/run.h"
#include "app/window_database.h"
#include "ui/alerts.h"

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const ParsedArguments parsed = ParseArguments(arguments);
  if (parsed.help) {
    std::fputs(parsed.help->toUtf8().constData(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::fputs(parsed.version->toUtf8().constData(), stdout);
    return 0;
  }
  if (parsed.error) {
    std::fprintf(stderr, "roadroute: %s\nTry 'roadroute --help'.\n",
                 parsed.error->toUtf8().constData());
    return 2;
  }

  // A query is answered by the real window on a platform that shows nothing, so it runs
  // where no display exists.
  std::optional<PrivateRuntimeDir> runtime_dir;
  if (parsed.options.start) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runtime_dir.emplace();
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("roadroute"));
  QApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));

  if (parsed.options.start) return RunQuery(parsed.options, stdout, stderr);
  // Started from a menu, the window has no database yet: it asks for one. A cancelled dialog
  // is the user's choice to quit, not an error.
  const auto database =
      WindowDatabase(parsed.options, QDir::currentPath(),
                     SampleFolders(QApplication::applicationDirPath()), AskWithFileDialog);
  if (!database) return 0;
  MessageBoxAlerts startup_alerts;
  return RunWindow(*database, startup_alerts);
}
