// The process-wide registry of the chosen back end (the library and the
// requests: mlmodule.cpp).
#include "ml/mlbackend.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "ml/backendprobe.h"
#include "ml/nerovahost.h"
#include "core/base/userfolderenv.h"

namespace {

// Set only once a registry is complete, so readers can use it without the lock.
std::atomic<BackendRegistry*> published{nullptr};
// A function-local static exists from its first use, whatever the order in which other static
// objects are set up.
std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<BackendRegistry> CreateRegistry() {
  auto registry = std::make_unique<BackendRegistry>();
  if (!CheckMLOSVersion()) {
    // Returned, not thrown, so this outcome is published and the check is not repeated. Requests
    // then fail in ModuleOf.
    registry->status = 1;
    return registry;
  }
  const std::filesystem::path sdk = std::filesystem::path(SupportFolder ? SupportFolder : "") / "ml_sdk";
  const std::string models = (sdk / "models").string();
  const std::string cache = GetMLCacheFolder();
  MakeFolderPath(cache);  // a failure is the back end's to report

  ML::AvailableBackendsInfo found;
  found.init(sdk.string());
  registry->backendName = found.defaultBackendName;
  const auto it = found.devicesByName.find(registry->backendName);
  // -1 when the probe did not list the back end or it named no preferred device.
  registry->deviceId = it == found.devicesByName.end() ? -1 : it->second.preferredDevice;

  // Tried even if the probe found nothing: the probe swallows errors, whereas here the real reason
  // reaches the caller.
  registry->module = std::make_unique<ML::BackendModule>(
      ML::Util::trustedBackendLibraryPath(registry->backendName, sdk.string()));
  ML::Backend::InitCall init(registry->deviceId, ML::makeString(cache), ML::makeString(models));
  ML::Backend::send(*registry->module, init);
  // Later tensor and model requests carry this context. If anything above throws, the unfinished
  // registry is destroyed and nothing is published.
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
  // Another thread may have finished the creation while this one waited for the lock.
  if (BackendRegistry* r = published.load(std::memory_order_acquire)) return *r;
  BackendRegistry* made = CreateRegistry().release();  // never destroyed
  published.store(made, std::memory_order_release);
  return *made;
}

void ResetBackendRegistryForTests() {
  // Shares the lock with Get, so no creation is under way while the pointer is cleared.
  std::lock_guard<std::mutex> hold(CreationLock());
  // Kept alive, and listed so it stays owned: earlier callers may still hold
  // references to it.
  static auto* retired = new std::vector<BackendRegistry*>;
  if (BackendRegistry* r = published.load(std::memory_order_acquire)) retired->push_back(r);
  published.store(nullptr, std::memory_order_release);
}

// The shape is copied into a counted array the back end can read: {1, 3, 256, 256} becomes four
// 64-bit entries.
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
  ML::Backend::LoadModelCall call(registry.context, ML::makeString(path), ML::makeString(""));
  // ModuleOf throws before anything is sent when the registry has no back end, so its empty
  // context never reaches one.
  ML::Backend::send(ModuleOf(registry), call);
  return call.model;
}
