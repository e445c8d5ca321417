/*
 * Keeps a process-wide table from class name to factory, seeded with the built-in classes on first
 * use; registrations and lookups share one lock.
 */
#include "ml/nerova_engine/customlayers.h"

#include <map>
#include <mutex>

namespace CoreML {

namespace {
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, CustomLayerFactory>& registry() {
  // Never freed, so the table still works while other statics are destroyed at exit.
  static auto& factories = *new std::map<std::string, CustomLayerFactory>([] {
    std::map<std::string, CustomLayerFactory> own;
    for (auto& [name, factory] : builtInLayerClasses()) own[name] = std::move(factory);
    return own;
  }());
  return factories;
}
}  // namespace

void registerCustomLayer(const std::string& className, CustomLayerFactory factory) {
  std::lock_guard<std::mutex> hold(registryLock());
  registry()[className] = std::move(factory);
}

std::unique_ptr<MLCustomLayer> makeCustomLayer(const std::string& className,
                                               const nlohmann::json& parameters,
                                               std::string* error) {
  CustomLayerFactory factory;
  {
    std::lock_guard<std::mutex> hold(registryLock());
    const auto it = registry().find(className);
    if (it == registry().end()) {
      if (error) *error = "Unknown custom layer class: " + className;
      return nullptr;
    }
    // Copied so that the factory runs after the lock is released; one that registers or makes
    // another layer would otherwise deadlock on this non-recursive mutex.
    factory = it->second;
  }
  return factory(parameters, error);
}

}  // namespace CoreML
