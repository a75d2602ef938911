#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "app/command_line.h"
#include "app/headless.h"
#include "form/prepared_source.h"

namespace {

// The window lives in a plugin, so that the runs without a window load neither Qt GUI nor
// Qt Widgets. It sits next to the program in a build, and in its own folder of the
// library folder once installed. The plugin's function `name`, or null having said why not.
QFunctionPointer PluginFunction(char* argv[], const char* name) {
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  const QString folder = QFileInfo(self.isEmpty() ? QString::fromLocal8Bit(argv[0]) : self).path();
  QString why;
  for (const QString& dir : {folder, folder + QStringLiteral("/" ROADROUTE_PLUGIN_FROM_BIN)}) {
    QLibrary plugin(dir + QStringLiteral("/roadroute_window"));
    if (const QFunctionPointer function = plugin.resolve(name)) return function;
    if (why.isEmpty()) why = plugin.errorString();
  }
  std::fprintf(stderr, "roadroute: cannot open the window: %s\n", why.toUtf8().constData());
  return nullptr;
}

int RunWindowPlugin(int argc, char* argv[], const Options& options) {
  using WindowMain = int (*)(int, char**, const char*, bool, const char*, bool);
  const auto window_main =
      reinterpret_cast<WindowMain>(PluginFunction(argv, "RoadrouteWindowMain"));
  if (window_main == nullptr) return 1;
  return window_main(argc, argv, options.database.toUtf8().constData(), options.database_named,
                     options.table.toUtf8().constData(), options.no_cache);
}

// --map-image: the query answered as without a window, and the map drawn, by the plugin,
// which alone brings Qt GUI (for the names' font), on no display.
int RunPicturePlugin(int argc, char* argv[], const Options& options) {
  using PictureMain = int (*)(int, char**, const Options&);
  const auto picture_main =
      reinterpret_cast<PictureMain>(PluginFunction(argv, "RoadroutePictureMain"));
  if (picture_main == nullptr) return 1;
  return picture_main(argc, argv, options);
}

// Whether the caller left standard stream `fd` open. A closed one is given /dev/null, so that
// no file the program opens later takes its number and receives what was meant for it.
bool KeepOpen(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return false;
}

// Prints `text` on standard output; a failed write is an error, not a lost text.
int PrintOut(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
          static_cast<std::size_t>(bytes.size()) &&
      std::fflush(stdout) == 0)
    return 0;
  std::fprintf(stderr, "roadroute: 無法寫入標準輸出：%s\n", std::strerror(errno));
  return 1;
}

// The runs without a window. An exception that escapes them (the memory for a huge table,
// say) is said in the program's own words, and the run fails.
int RunHeadless(const Options& options) {
  try {
    if (options.batch)
      return RunBatch(options.database, stdin, stdout, stderr, options.table, options.limits,
                      options.no_cache ? QString() : DefaultPreparedFolder());
    return RunQuery(options, stdout, stderr);
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "error: 記憶體不足，無法完成查詢（%s）\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: 發生未預期的錯誤：%s\n", e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const bool stdin_open = KeepOpen(STDIN_FILENO);
  const bool stdout_open = KeepOpen(STDOUT_FILENO);
  KeepOpen(STDERR_FILENO);
  const ParsedArguments parsed = ParseArguments(arguments);
  const bool prints = parsed.help || parsed.version || parsed.options.start || parsed.options.batch;
  if (!parsed.error && prints && !stdout_open) {
    std::fputs("roadroute: 無法寫入標準輸出：標準輸出已關閉\n", stderr);
    return 1;
  }
  if (parsed.help) return PrintOut(*parsed.help);
  if (parsed.version) return PrintOut(*parsed.version);
  if (parsed.error) {
    std::fprintf(stderr, "roadroute: %s\nTry 'roadroute --help'.\n",
                 parsed.error->toUtf8().constData());
    return 2;
  }
  if (parsed.options.map_image) return RunPicturePlugin(argc, argv, parsed.options);
  if (!parsed.options.start && !parsed.options.from && !parsed.options.batch)
    return RunWindowPlugin(argc, argv, parsed.options);

  // Without a window: Qt Core for the SQL driver's plugin and the Big5 codec, nothing more.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
  if (parsed.options.batch && !stdin_open) {
    std::fputs("error: 無法讀取標準輸入的查詢：標準輸入已關閉\n", stderr);
    return 1;
  }
  return RunHeadless(parsed.options);
}
