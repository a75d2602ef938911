/*
 * Finds a shared object by its place relative to the running executable, loads it and looks up one
 * symbol in it. The working directory and the loader's search path play no part in finding the
 * module itself.
 */
#include "network/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#ifndef ROADROUTE_PLUGIN_FROM_BIN
#define ROADROUTE_PLUGIN_FROM_BIN "../lib/roadroute"
#endif

namespace {

// The folder of the running program; empty when the system does not say.
std::string ProgramFolder() {
  // readlink adds no terminating zero, so the string is built from the length it returns.
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string self(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

}  // namespace

void* ModuleSymbol(const char* module, const char* symbol, std::string& error) {
  const std::string folder = ProgramFolder();
  std::string first_error;
  // The program's own folder comes first: from /usr/bin, the second try is
  // /usr/bin/../lib/roadroute.
  for (const std::string& dir : {folder, folder + "/" ROADROUTE_PLUGIN_FROM_BIN}) {
    if (folder.empty()) break;
    const std::string file = dir + "/" + module + ".so";
    // Only an absent file moves the search on; one that exists but fails to load ends it with the
    // loader's reason.
    if (access(file.c_str(), F_OK) != 0) continue;
    // Never closed: libpq and the TLS libraries it brings stay for the rest of the run.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = why != nullptr ? why : file;
      return nullptr;
    }
    if (void* found = dlsym(handle, symbol)) return found;
    error = file + " has no " + symbol;
    return nullptr;
  }
  error = std::string(module) + ".so is not installed next to the program or in its folder " +
          (folder.empty() ? std::string(ROADROUTE_PLUGIN_FROM_BIN)
                          : folder + "/" ROADROUTE_PLUGIN_FROM_BIN);
  return nullptr;
}
