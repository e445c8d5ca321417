#include "ml/nerova/pluginentry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "ml/mlbackend.h"
#include "ml/nerova/buildid.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova/plugincontext.h"
#include "ml/nerova/pluginlogger.h"

using ML::PluginContext;

namespace {

// Serialises the logger set-up and the making and destroying of the context.
std::mutex ctxCreateLock;
// Read without the lock by render calls and the query functions.
std::atomic<PluginContext*> pluginCtx{nullptr};

// The plug-in's logger lives in static storage and is never destroyed, so
// threads that log late never reach a dead object.
alignas(PluginLogger) unsigned char pluginLoggerStorage[sizeof(PluginLogger)];

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(ML::Util::getFileLinePrefix(__FILE__, line) + why);
}

// Its address names this library's file to the loader.
void anchor() {}

// A context that cannot be made fails every call until it can be; the host
// registers with two calls in a row, so the same reason is logged once.
struct AlreadyLogged {};
std::string lastCreateFailure;  // guarded by ctxCreateLock

void setUpLoggers(ML::Plugin::Host* host, MLCallContext* c, int32_t mode) {
  if (!g_hostLogger.load() || mode == 1) {
    ML::Logger* logger = host->getLogger(c);
    g_hostLogger = logger;
    if (!logger) fail(__LINE__, "Host must provide logger via getLogger()");
  }
  // The level is read this once.
  if (!g_pluginLogger.load())
    g_pluginLogger = new (pluginLoggerStorage) PluginLogger(g_hostLogger.load()->getLogLevel());
}

void createContext(ML::Plugin::Host* host, MLCallContext* c) {
  g_logInfo(std::string("Initializing.. Build ID: ") + ML::kBuildId);
  const std::string models = ML::text(host->getParamString(c, 1));
  const std::string cache = ML::text(host->getParamString(c, 2));
  auto made = std::make_unique<PluginContext>(
      models, cache, ML::Util::getCurrentLibDir(reinterpret_cast<const void*>(&anchor)));
  pluginCtx = made.release();  // only once it is whole
}

void createContextLoggingOnce(ML::Plugin::Host* host, MLCallContext* c) {
  try {
    createContext(host, c);
    lastCreateFailure.clear();
  } catch (const ML::CancellationException&) {
    throw;
  } catch (...) {
    const std::string why = ML::Util::getCurrentErrorMessage();
    const bool repeated = why == lastCreateFailure;
    lastCreateFailure = why;
    if (!repeated) throw;
    throw AlreadyLogged{};
  }
}

ML::Plugin::Functions functionTable() {
  using namespace ML::Plugin;
  return {getNumBackends,    getBackendName,       getNumDevices, getDeviceName,
          getPluginParamInt, getPluginParamString, nullptr};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t mlMain(ML::Plugin::Host* host,
                                                                 MLCallContext* c) {
  try {
    if (!host) fail(__LINE__, "No host provided");
    const int32_t mode = host->callMode(c);
    {
      std::lock_guard<std::mutex> hold(ctxCreateLock);
      setUpLoggers(host, c, mode);
      if (!pluginCtx.load()) createContextLoggingOnce(host, c);
    }
    switch (mode) {
      case 1:
        break;
      case 2:
        host->registerPluginFunctions(c, functionTable());
        break;
      case 3:
        pluginCtx.load()->render(*host, c, true);
        break;
      case 4:
        pluginCtx.load()->render(*host, c, false);
        break;
      default:
        fail(__LINE__, "Unknown call mode provided by host");
    }
    return 0;
  } catch (const ML::CancellationException&) {
    g_logInfo("Render cancelled");
    return 1;
  } catch (const AlreadyLogged&) {
    return 2;
  } catch (...) {
    g_logException(ML::Util::getCurrentErrorMessage());
    return 2;
  }
}

extern "C" __attribute__((visibility("default"))) void mlShutdown() {
  std::lock_guard<std::mutex> hold(ctxCreateLock);
  delete pluginCtx.exchange(nullptr);
}

namespace ML::Plugin {

int32_t getNumBackends() {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getNumBackends() : 0;
}

StringPtr getBackendName(int32_t backend) {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getAvailableBackendName(backend) : makeString("");
}

int32_t getNumDevices(int32_t backend) {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getNumDevices(backend) : 0;
}

StringPtr getDeviceName(int32_t backend, int32_t device) {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getDeviceName(backend, device) : makeString("");
}

int32_t getPluginParamInt(Target target, int32_t id, int32_t index) {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getPluginParamInt(target, id, index) : 0;
}

StringPtr getPluginParamString(Target target, int32_t id, int32_t index) {
  const PluginContext* p = pluginCtx.load();
  return p ? p->getPluginParamString(target, id, index) : makeString("");
}

}  // namespace ML::Plugin
