#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/headless_source.h"
#include "app/matrix.h"
#include "form/prepared_cache.h"
#include "network/escaped_text.h"
#include "network/module_loader.h"

namespace {

// The window lives in a plugin, so that the runs without a window load no Qt library unless
// they read a database themselves (the source module). The plugin's function `name`, or null
// having said why not.
void* PluginFunction(const char* name) {
  std::string why;
  if (void* function = ModuleSymbol("roadroute_window", name, why)) return function;
  // The loader's reason names paths, which may hold any byte.
  std::fprintf(stderr, "roadroute: cannot open the window: %s\n",
               EscapeControlsUtf8(why).c_str());
  return nullptr;
}

int RunWindowPlugin(const Options& options, int argc, char* argv[]) {
  using WindowMain = int (*)(int, char**, const char*, bool, const char*, bool);
  const auto window_main = reinterpret_cast<WindowMain>(PluginFunction("RoadrouteWindowMain"));
  if (window_main == nullptr) return 1;
  return window_main(argc, argv, options.database.c_str(), options.database_named,
                     options.table.c_str(), options.no_cache);
}

// --map-image: the query answered as without a window, and the map drawn, by the plugin,
// which alone brings Qt GUI (for the names' font), on no display.
int RunPicturePlugin(const Options& options, int argc, char* argv[]) {
  using PictureMain = int (*)(int, char**, const Options&);
  const auto picture_main =
      reinterpret_cast<PictureMain>(PluginFunction("RoadroutePictureMain"));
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
int PrintOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return 0;
  std::fprintf(stderr, "roadroute: 無法寫入標準輸出：%s\n", std::strerror(errno));
  return 1;
}

// The runs without a window. An exception that escapes them (the memory for a huge table,
// say) is said in the program's own words, and the run fails.
int RunHeadless(const Options& options) {
  try {
    if (options.matrix)
      return RunMatrix(options, stdin, stdout, stderr, OpenPreparedOrModule);
    if (options.batch)
      return RunBatch(options.database, stdin, stdout, stderr, OpenPreparedOrModule,
                      options.table, options.limits,
                      options.no_cache ? std::string() : DefaultPreparedFolder());
    return RunQuery(options, stdout, stderr, OpenPreparedOrModule);
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "error: 記憶體不足，無法完成查詢（%s）\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: 發生未預期的錯誤：%s\n", e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A file-size limit makes the write that passes it fail (EFBIG), said as that write's
  // error, rather than end the run: a copy for the cache that cannot be written is passed
  // over, and a picture or GeoJSON file is left out whole.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv, argv + argc);
  const bool stdin_open = KeepOpen(STDIN_FILENO);
  const bool stdout_open = KeepOpen(STDOUT_FILENO);
  KeepOpen(STDERR_FILENO);
  const ParsedArguments parsed = ParseArguments(arguments);
  const bool prints = parsed.help || parsed.version || parsed.options.start || parsed.options.batch ||
                     parsed.options.matrix;
  if (!parsed.error && prints && !stdout_open) {
    std::fputs("roadroute: 無法寫入標準輸出：標準輸出已關閉\n", stderr);
    return 1;
  }
  if (parsed.help) return PrintOut(*parsed.help);
  if (parsed.version) return PrintOut(*parsed.version);
  if (parsed.error) {
    // The error may quote an argument: escaped as the answers are, it stays one line.
    std::fprintf(stderr, "roadroute: %s\nTry 'roadroute --help'.\n",
                 EscapeControls(*parsed.error).c_str());
    return 2;
  }
  if (parsed.options.map_image) return RunPicturePlugin(parsed.options, argc, argv);
  if (!parsed.options.start && !parsed.options.from && !parsed.options.batch &&
      !parsed.options.matrix)
    return RunWindowPlugin(parsed.options, argc, argv);
  if ((parsed.options.batch || parsed.options.matrix == "-") && !stdin_open) {
    std::fputs("error: 無法讀取標準輸入的查詢：標準輸入已關閉\n", stderr);
    return 1;
  }
  return RunHeadless(parsed.options);
}
