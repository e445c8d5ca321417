// The back end's library and the sending of requests: the program and the
// model plug-in each compile this file.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/base/libtrust.h"
#include "ml/mlbackend.h"

namespace EntryPoint {
// Declared extern because a const at namespace scope would otherwise be private to this file;
// load() passes both names to dlsym.
__attribute__((visibility("default"))) extern const char* const main = "mlMain";
__attribute__((visibility("default"))) extern const char* const shutdown = "mlShutdown";
}  // namespace EntryPoint

namespace ML {

// Never returns; load() relies on that, since its last path ends here without a return value.
void throwModuleError(const std::string& message, const std::string& path) {
  throw std::runtime_error(message + ": " + path);
}

// The shutdown entry lies inside the library, so it has to run before dlclose unmaps the code.
// After a load that did not find it, the library is closed without that call.
template <class Call>
DLL<Call>::~DLL() {
  if (!handle) return;
  if (shutdownEntry) shutdownEntry();
  mainEntry = nullptr;
  shutdownEntry = nullptr;
  dlclose(handle);
  handle = nullptr;
}

// Cheap to repeat: sendRequest calls it before each request, and it returns at once when the
// handle and both entries are set. A handle kept from a failed lookup is not opened again, only
// searched again.
template <class Call>
bool DLL<Call>::load() {
  if (handle && mainEntry && shutdownEntry) return true;
  if (!handle) {
    // The last gate before its constructors would run, and what it checked
    // is what loads; a missing file is the loader's to report.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      printf("module load error: %s: no such file\n", path.c_str());
      throwModuleError("Could not load dynamic library", path);
    }
    const Util::LibraryLoad load = Util::openTrustedLibrary(
        path, std::filesystem::path(path).parent_path().string(), RTLD_LOCAL | RTLD_LAZY);
    if (!load.distrust.empty())
      throw std::runtime_error(Util::untrustedLibraryText(path, load.distrust));
    // Stored only after the distrust test, so a refused library leaves no handle and the
    // destructor has nothing to do.
    handle = load.handle;
    if (!handle) {
      printf("module load error: %s\n", load.error.c_str());
      throwModuleError("Could not load dynamic library", path);
    }
  }
  // Clears any older loader error, so that the text read below belongs to these lookups. It can
  // still be null when a symbol exists with a null address.
  dlerror();
  mainEntry = reinterpret_cast<Backend::MainEntry>(dlsym(handle, EntryPoint::main));
  if (!mainEntry) {
    const char* why = dlerror();
    printf("module load error: %s\n", why ? why : "");
  }
  shutdownEntry = reinterpret_cast<Backend::ShutdownEntry>(dlsym(handle, EntryPoint::shutdown));
  if (!shutdownEntry) {
    const char* why = dlerror();
    printf("module load error: %s\n", why ? why : "");
  }
  fflush(stdout);
  if (mainEntry && shutdownEntry) return true;
  if (mainEntry) throwModuleError("Could not find dynamic library shutdown function", path);
  throwModuleError("Could not find dynamic library main function", path);
}

template <class Call>
Module<Call>::Module(std::string p) : path(std::move(p)) {
  // load() throws on failure, before dll is set, so a constructed Module holds a library with both
  // entries found.
  auto made = std::make_shared<DLL<Call>>(path);
  made->load();
  dll = std::move(made);
}

// The member bodies are visible only in this file, so other files link against these
// instantiations.
template class DLL<Backend::ApiCall>;
template class Module<Backend::ApiCall>;

namespace Util {

std::string getCurrentLibDir(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
    throw std::runtime_error("the dynamic loader knows no library file for this code");
  std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
  if (folder.empty()) folder = ".";
  // Joining an empty name adds the trailing separator: "/opt/x/libabc.so" gives "/opt/x/".
  return (folder / "").string();
}

std::string getLibraryPath(const std::string& name, const std::string& folder) {
  return (std::filesystem::path(folder) / ("lib" + name + ".so")).string();
}

std::string getLibraryPathCwd(const std::string& name) {
  return getLibraryPath(name, std::filesystem::current_path().string());
}

std::string backendLibraryPath(const std::string& name, const std::string& folder) {
  return getLibraryPath("NerovaEngine_" + name, folder);
}

}  // namespace Util

namespace Backend {
namespace {

constexpr const char* kConstructors = "ML/Backend/ApiCallConstructors";

// Loads when needed and calls the main entry; a non-zero answer throws.
template <class Call>
void sendRequest(BackendModule& module, Call& call, int line, const std::string& extra) {
  bool served = false;
  // The main entry answers 0 for success; after anything else the reason is read from the call's
  // own error stream.
  if (module.dll && module.dll->load() && module.dll->mainEntry)
    served = module.dll->mainEntry(&call, nullptr) == 0;
  if (!served)
    throw std::runtime_error(Util::getFileLinePrefix(kConstructors, line) + extra + call.error.str());
}

}  // namespace

// The number only completes the message's place, here "ML/Backend/ApiCallConstructors:62: ", a
// form that PluginStatusText strips from the status line.
void send(BackendModule& m, InitCall& c) { sendRequest(m, c, 62, ""); }
void send(BackendModule& m, LoadModelCall& c) {
  sendRequest(m, c, 100, "Error loading model: " + text(c.pathName) + " : ");
}
void send(BackendModule& m, CreateTensorCall& c) { sendRequest(m, c, 135, ""); }
void send(BackendModule& m, GetAvailableDevicesCall& c) { sendRequest(m, c, 167, ""); }

}  // namespace Backend
}  // namespace ML
