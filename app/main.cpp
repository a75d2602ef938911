#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <cstdio>

#include "app/command_line.h"
#include "app/headless.h"

namespace {

// The window lives in a plugin, so that the runs without a window load neither Qt GUI nor
// Qt Widgets. It sits next to the program in a build, and in its own folder of the
// library folder once installed.
int RunWindowPlugin(int argc, char* argv[], const Options& options) {
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  const QString folder = QFileInfo(self.isEmpty() ? QString::fromLocal8Bit(argv[0]) : self).path();
  using WindowMain = int (*)(int, char**, const char*, bool, const char*);
  WindowMain window_main = nullptr;
  QString why;
  for (const QString& dir : {folder, folder + QStringLiteral("/" ROADROUTE_PLUGIN_FROM_BIN)}) {
    QLibrary plugin(dir + QStringLiteral("/roadroute_window"));
    window_main = reinterpret_cast<WindowMain>(plugin.resolve("RoadrouteWindowMain"));
    if (window_main != nullptr) break;
    if (why.isEmpty()) why = plugin.errorString();
  }
  if (window_main == nullptr) {
    std::fprintf(stderr, "roadroute: cannot open the window: %s\n", why.toUtf8().constData());
    return 1;
  }
  return window_main(argc, argv, options.database.toUtf8().constData(), options.database_named,
                     options.table.toUtf8().constData());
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
  if (parsed.version) {
    std::fputs(parsed.version->toUtf8().constData(), stdout);
    return 0;
  }
  if (parsed.error) {
    std::fprintf(stderr, "roadroute: %s\nTry 'roadroute --help'.\n",
                 parsed.error->toUtf8().constData());
    return 2;
  }
  if (!parsed.options.start && !parsed.options.batch)
    return RunWindowPlugin(argc, argv, parsed.options);

  // Without a window: Qt Core for the SQL driver's plugin and the Big5 codec, nothing more.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
  if (parsed.options.batch)
    return RunBatch(parsed.options.database, stdin, stdout, stderr, parsed.options.table);
  return RunQuery(parsed.options, stdout, stderr);
}
