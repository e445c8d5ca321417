#include "ml/nerova_engine/torchvisionops.h"

#include <dlfcn.h>
#include <mutex>
#include <stdexcept>

#include "ml/libtrust.h"
#include "ml/mlbase.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/engineconfig.h"

namespace ML::Engine {

namespace {

[[noreturn]] void fail(int line, const std::string& path, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + "torchvision library " + path + ": " + why);
}

}  // namespace

void checkTrustedLibrary(const std::string& path) {
  if (path.empty() || path[0] != '/') fail(__LINE__, path, "not an absolute path");
  const std::string why = Util::libraryDistrust(path);
  if (!why.empty()) fail(__LINE__, path, why);
}

void loadTorchvisionOnce() {
  static std::mutex lock;
  static bool loaded = false;
  std::lock_guard<std::mutex> hold(lock);
  if (loaded) return;
  const EngineConfig config = readEngineConfig(engineConfigFile());
  if (config.torchvisionLibrary) {
    const std::string& path = *config.torchvisionLibrary;
    checkTrustedLibrary(path);
    // Kept for the life of the process: its operators stay registered.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
      const char* why = dlerror();
      fail(__LINE__, path, why ? why : "does not load");
    }
    g_logInfo("loaded torchvision operators: " + path);
  }
  loaded = true;
}

}  // namespace ML::Engine
