/*
 * Opens the configured torchvision library so that its operators are registered in this process.
 * The mutex is held through the load, so concurrent callers wait for its outcome, and a refusal
 * leaves as a std::runtime_error.
 */
#include "ml/nerova_engine/torchvisionops.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "core/base/libtrust.h"
#include "ml/mlbase.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/engineconfig.h"

namespace ML::Engine {

namespace {

[[noreturn]] void fail(int line, const std::string& path, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + "torchvision library " + path + ": " + why);
}

}  // namespace

void loadTorchvisionOnce() {
  static std::mutex lock;
  static bool loaded = false;
  std::lock_guard<std::mutex> hold(lock);
  if (loaded) return;
  const EngineConfig config = readEngineConfig(engineConfigFile());
  if (config.torchvisionLibrary) {
    const std::string& path = *config.torchvisionLibrary;
    if (path.empty() || path[0] != '/') fail(__LINE__, path, "not an absolute path");
    // Kept for the life of the process: its operators stay registered.
    const Util::LibraryLoad load = Util::openTrustedLibrary(path, "", RTLD_NOW | RTLD_GLOBAL);
    if (!load.distrust.empty()) fail(__LINE__, Util::escapedName(path), load.distrust);
    if (!load.handle) fail(__LINE__, Util::escapedName(path), load.error);
    g_logInfo("loaded torchvision operators: " + path);
  }
  // Reached after a successful load or when no library is named. A throw skips it, so the next
  // call reads the settings and tries again.
  loaded = true;
}

}  // namespace ML::Engine
