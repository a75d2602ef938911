#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <cstdio>

#include "app/command_line.h"
#include "app/headless.h"

namespace {

// The window lives in a plugin next to the program, so that the runs without a window load
// neither Qt GUI nor Qt Widgets.
int RunWindowPlugin(int argc, char* argv[], const QString& database) {
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  const QString folder = QFileInfo(self.isEmpty() ? QString::fromLocal8Bit(argv[0]) : self).path();
  QLibrary plugin(folder + QStringLiteral("/roadroute_window"));
  using WindowMain = int (*)(int, char**, const char*);
  const auto window_main = reinterpret_cast<WindowMain>(plugin.resolve("RoadrouteWindowMain"));
  if (window_main == nullptr) {
    std::fprintf(stderr, "roadroute: cannot open the window: %s\n",
                 plugin.errorString().toUtf8().constData());
    return 1;
  }
  return window_main(argc, argv, database.toUtf8().constData());
}

}  // namespace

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
  if (!parsed.options.start && !parsed.options.batch)
    return RunWindowPlugin(argc, argv, parsed.options.database);

  // Without a window: Qt Core for the SQL driver's plugin and the Big5 codec, nothing more.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute"));
  if (parsed.options.batch) return RunBatch(parsed.options.database, stdin, stdout, stderr);
  return RunQuery(parsed.options, stdout, stderr);
}
