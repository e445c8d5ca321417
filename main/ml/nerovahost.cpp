// Loading the model plug-in, the operating-system gate, the request call and
// the machine-learning cache folder.
#include "ml/nerovahost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/libtrust.h"

const char* const kNerovaLibraryFile = "libNerova.so";

namespace {

// The feature runs here, so the system counts as version 12.0.
uint32_t DefaultOSVersion() { return 12; }
std::atomic<uint32_t (*)()> osVersionSource{DefaultOSVersion};
std::once_flag osVersionPublished;

}  // namespace

void SetMLOSVersionSource(uint32_t (*source)()) { osVersionSource = source ? source : DefaultOSVersion; }

uint32_t GetMLOSVersion() { return osVersionSource.load()(); }

bool CheckMLOSVersion() {
  const uint32_t v = GetMLOSVersion();
  const uint32_t major = v & 0xff, minor = (v >> 8) & 0xff;
  // Once, before the first library loads: plug-in threads read it with
  // getenv, so it must never change while they run.
  std::call_once(osVersionPublished, [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u", major, minor);
    setenv("VRL_ML_OVERRIDE_OSX_VERSION", text, 1);
  });
  return major > 11;
}

std::string GetMLCacheFolder() { return std::string(CachesFolder ? CachesFolder : "") + "/MLCache"; }

void ClearMLCacheFolder() {
  if (!CachesFolder) return;
  std::error_code ec;
  const std::filesystem::path folder(GetMLCacheFolder());
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) return;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    std::filesystem::remove_all(it->path(), rm);  // a link goes, not what it points at
  }
}

void EmptyMLCache() { ClearMLCacheFolder(); }

void DescribePluginException(std::exception_ptr caught, std::string* out) {
  if (!caught) {
    *out = "Unknown Error\n";
  } else {
    try {
      std::rethrow_exception(caught);
    } catch (const std::exception& e) {
      *out = std::string("Error: ") + e.what();
      std::printf("Error: %s\n", e.what());
      std::fflush(stdout);
    } catch (const std::string& s) {
      *out = "Error: " + s;
    } catch (const char* s) {
      *out = std::string("Error: ") + (s ? s : "");
    } catch (...) {
      *out = "Unknown Error";
    }
  }
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, out->c_str());
}

NerovaHost::Library::~Library() {
  if (handle) dlclose(handle);
}

NerovaHost::NerovaHost(const char* libraryFile) {
  lastAccess = MLSteadyNow();
  if (!CheckMLOSVersion()) return;
  cacheFolder = GetMLCacheFolder();
  MakeDirs(cacheFolder.c_str());
  const std::string pluginFolder = std::string(SupportFolder ? SupportFolder : "") + "/ml_sdk/";
  modelsFolder = pluginFolder + "models";
  library = std::make_unique<Library>();
  // Only a bare file name inside the program's own plug-in folder is ever
  // opened.
  const std::string file = libraryFile ? libraryFile : "";
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") {
    std::fprintf(stderr, "%s: not a plug-in file name\n", file.c_str());
    return;
  }
  const std::string path = pluginFolder + file;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    std::fprintf(stderr, "%s: no such file\n", path.c_str());
    return;
  }
  const ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, pluginFolder, RTLD_LOCAL | RTLD_LAZY);
  if (!load.distrust.empty()) {
    const std::string line = ML::Util::untrustedLibraryText(path, load.distrust);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, line.c_str());
    return;
  }
  library->handle = load.handle;
  if (!library->handle) {
    std::fprintf(stderr, "%s\n", load.error.c_str());
    return;
  }
  mainEntry = reinterpret_cast<ML::Plugin::MainEntry>(dlsym(library->handle, "mlMain"));
  shutdownEntry = reinterpret_cast<ML::Plugin::ShutdownEntry>(dlsym(library->handle, "mlShutdown"));
}

NerovaHost::~NerovaHost() {
  if (shutdownEntry) shutdownEntry();
  mainEntry = nullptr;
  shutdownEntry = nullptr;
  // The trim thread goes before the cache it trims; the buffers the plug-in
  // made are released while its code is still loaded.
  trimThread.reset();
  {
    std::lock_guard<std::mutex> hold(cacheLock);
    entries.clear();
    recency.clear();
    byteTotal = 0;
  }
  library.reset();
}

namespace {

// A load the plug-in reported in a call that then failed did not leave a
// model loaded: "ModelLoaded" answers 0 again.
int ForgetFailedLoad(MLCallContext* context, int answer) {
  if (answer == 2 && context && context->modelLoadStarted && context->modelLoadedFlag)
    *context->modelLoadedFlag = false;
  return answer;
}

}  // namespace

int NerovaHost::CallPluginMain(NerovaHost* host, MLCallContext* context) {
  if (!host || !host->mainEntry) return 2;
  if (context) context->modelLoadStarted = false;
  try {
    return ForgetFailedLoad(context, host->mainEntry(host, context));
  } catch (...) {
    std::string text;
    DescribePluginException(std::current_exception(), &text);
    host->getLogger(context)->log(ML::makeString(text));
    return ForgetFailedLoad(context, 2);
  }
}

std::vector<MLModelEntry> NerovaHost::Models() {
  std::lock_guard<std::mutex> hold(modelLock);
  return models;
}
