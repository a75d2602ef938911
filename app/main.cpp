#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "app/command_line.h"
#include "app/run.h"
#include "ui/alerts.h"

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const ParsedArguments parsed = ParseArguments(arguments);
  if (parsed.help) {
    std::fputs(parsed.help->toUtf8().constData(), stdout);
    return 0;
  }
  if (parsed.error) {
    std::fprintf(stderr, "roadroute: %s\nTry 'roadroute --help'.\n",
                 parsed.error->toUtf8().constData());
    return 2;
  }

  // A query is answered by the real window on a platform that shows nothing, so it runs
  // where no display exists.
  if (parsed.options.start) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("roadroute"));

  if (parsed.options.start) return RunQuery(parsed.options, stdout, stderr);
  MessageBoxAlerts startup_alerts;
  return RunWindow(parsed.options.database, startup_alerts);
}
