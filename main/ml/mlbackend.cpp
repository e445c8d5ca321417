// Loading the back-end library, sending requests and the process-wide
// registry of the chosen back end.
#include "ml/mlbackend.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "ml/nerovahost.h"

namespace ML {

void throwModuleError(const std::string& message, const std::string& path) {
  throw std::runtime_error(message + ": " + path);
}

template <class Call>
DLL<Call>::~DLL() {
  if (!handle) return;
  if (shutdownEntry) shutdownEntry();
  mainEntry = nullptr;
  shutdownEntry = nullptr;
  dlclose(handle);
  handle = nullptr;
}

template <class Call>
bool DLL<Call>::load() {
  if (handle && mainEntry && shutdownEntry) return true;
  if (!handle) {
    handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_LAZY);
    if (!handle) {
      const char* why = dlerror();
      printf("module load error: %s\n", why ? why : "");
      throwModuleError("Could not load dynamic library", path);
    }
  }
  dlerror();
  mainEntry = reinterpret_cast<Backend::MainEntry>(dlsym(handle, "mlMain"));
  if (!mainEntry) {
    const char* why = dlerror();
    printf("module load error: %s\n", why ? why : "");
  }
  shutdownEntry = reinterpret_cast<Backend::ShutdownEntry>(dlsym(handle, "mlShutdown"));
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
  auto made = std::make_shared<DLL<Call>>(path);
  made->load();
  dll = std::move(made);
}

template class DLL<Backend::ApiCall>;
template class Module<Backend::ApiCall>;

namespace Util {
std::string backendLibraryPath(const std::string& name, const std::string& folder) {
  return (std::filesystem::path(folder) / ("libNerovaEngine_" + name + ".so")).string();
}
}  // namespace Util

namespace Backend {
namespace {

constexpr const char* kConstructors = "ML/Backend/ApiCallConstructors";

// Loads when needed and calls the main entry; a non-zero answer throws.
template <class Call>
void sendRequest(BackendModule& module, Call& call, int line, const std::string& extra) {
  bool served = false;
  if (module.dll && module.dll->load() && module.dll->mainEntry)
    served = module.dll->mainEntry(&call, nullptr) == 0;
  if (!served)
    throw std::runtime_error(Util::getFileLinePrefix(kConstructors, line) + extra + call.error.str());
}

}  // namespace

void send(BackendModule& m, InitCall& c) { sendRequest(m, c, 62, ""); }
void send(BackendModule& m, LoadModelCall& c) {
  sendRequest(m, c, 100, "Error loading model: " + text(c.pathName) + " : ");
}
void send(BackendModule& m, CreateTensorCall& c) { sendRequest(m, c, 135, ""); }
void send(BackendModule& m, GetAvailableDevicesCall& c) { sendRequest(m, c, 167, ""); }

}  // namespace Backend
}  // namespace ML

namespace {

std::atomic<BackendRegistry*> published{nullptr};
std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

// Probed in this order; the choice is always the last.
const char* const kCandidates[] = {"ort_dml", "ort_cuda", "ort_cpu", "coreml"};

struct BackendDevices {
  std::vector<std::string> deviceNames;
  int32_t preferredDevice = -1;
};

// Each candidate whose library is present is loaded, asked for its devices
// and unloaded again; any failure ends that candidate silently.
std::map<std::string, BackendDevices> ProbeBackends(const std::string& sdk) {
  std::map<std::string, BackendDevices> found;
  for (const char* name : kCandidates) {
    const std::string path = ML::Util::backendLibraryPath(name, sdk);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
    try {
      ML::BackendModule probe(path);
      ML::Backend::GetAvailableDevicesCall call;
      ML::Backend::send(probe, call);
      if (!call.devices.empty()) found[name] = {call.devices, call.preferredDevice};
    } catch (...) {
    }
  }
  return found;
}

std::unique_ptr<BackendRegistry> CreateRegistry() {
  auto registry = std::make_unique<BackendRegistry>();
  if (!CheckMLOSVersion()) {
    registry->status = 1;
    return registry;
  }
  const std::filesystem::path sdk = std::filesystem::path(SupportFolder ? SupportFolder : "") / "ml_sdk";
  const std::string models = (sdk / "models").string();
  const std::string cache = GetMLCacheFolder();
  std::error_code ec;
  std::filesystem::create_directories(cache, ec);  // a failure is the back end's to report

  const auto devices = ProbeBackends(sdk.string());
  registry->backendName = "coreml";
  const auto it = devices.find(registry->backendName);
  registry->deviceId = it == devices.end() ? -1 : it->second.preferredDevice;

  registry->module = std::make_unique<ML::BackendModule>(
      ML::Util::backendLibraryPath(registry->backendName, sdk.string()));
  ML::Backend::InitCall init(registry->deviceId, ML::makeString(cache), ML::makeString(models));
  ML::Backend::send(*registry->module, init);
  registry->context = init.context;
  return registry;
}

// Requests through a registry without a back end fail here.
ML::BackendModule& ModuleOf(BackendRegistry& registry) {
  if (registry.status != 0 || !registry.module)
    throw std::runtime_error("No inference back end is available on this system");
  return *registry.module;
}

}  // namespace

BackendRegistry& BackendRegistry::Get() {
  if (BackendRegistry* r = published.load(std::memory_order_acquire)) return *r;
  std::lock_guard<std::mutex> hold(CreationLock());
  if (BackendRegistry* r = published.load(std::memory_order_acquire)) return *r;
  BackendRegistry* made = CreateRegistry().release();  // never destroyed
  published.store(made, std::memory_order_release);
  return *made;
}

void ResetBackendRegistryForTests() {
  std::lock_guard<std::mutex> hold(CreationLock());
  // Kept alive, and listed so it stays owned: earlier callers may still hold
  // references to it.
  static auto* retired = new std::vector<BackendRegistry*>;
  if (BackendRegistry* r = published.load(std::memory_order_acquire)) retired->push_back(r);
  published.store(nullptr, std::memory_order_release);
}

ML::Ptr<ML::Backend::Tensor> CreateBackendTensor(BackendRegistry& registry,
                                                const std::vector<int64_t>& shape) {
  auto array = ML::make<ML::ArrayTImp<ML::DataType::Size64>>();
  array->resize(shape.size());
  for (size_t i = 0; i < shape.size(); ++i) *(*array)[static_cast<int>(i)] = shape[i];
  ML::Backend::CreateTensorCall call(registry.context, ML::Backend::ShapePtr(array),
                                     ML::DataType::F32);
  ML::Backend::send(ModuleOf(registry), call);
  return call.tensor;
}

ML::Ptr<ML::Backend::Model> LoadBackendModel(BackendRegistry& registry, const std::string& path) {
  ML::Backend::LoadModelCall call(registry.context, ML::makeString(path), ML::makeString("{}"));
  ML::Backend::send(ModuleOf(registry), call);
  return call.model;
}
