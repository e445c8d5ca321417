// The one object behind the plug-in's entry: the back ends present beside
// the plug-in and their devices, the models that each target's
// configuration file offers, the model registry, and the model context,
// shared model state and model objects of the back end and device in use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ml/backendprobe.h"
#include "ml/mlbackend.h"
#include "ml/mlplugin.h"
#include "ml/nerova/modelbase.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelinfo.h"

namespace ML {

class PluginContext {
public:
  // Makes one model object from the model context and the shared state.
  using Factory = std::function<std::shared_ptr<ModelBase>(const std::shared_ptr<ModelContext>&,
                                                           const std::shared_ptr<ModelCommon>&)>;

  // Probes the back ends in backendsFolder (the plug-in's own folder in the
  // product), logs those found, reads the eight target configuration files
  // of modelsFolder and registers the model types. A configuration whose
  // top level is neither an object nor null, or a model record that cannot
  // be read, throws the JSON reader's error and no context is made; a file
  // that is missing or not JSON only leaves its target without models.
  PluginContext(std::string modelsFolder, std::string cacheFolder, std::string backendsFolder);
  PluginContext(const PluginContext&) = delete;
  PluginContext& operator=(const PluginContext&) = delete;
  // The registry, the model objects, the shared state, the model context and
  // last the back-end libraries go; the host calls into the plug-in no more.
  ~PluginContext();

  // Reads one configuration file (relative to the models folder) into the
  // target's list.
  void registerTarget(Plugin::Target target, const std::string& fileName);
  // Stores the factory under the type name, replacing any earlier one.
  void registerFactory(const std::string& typeName, Factory factory);
  // T is constructed from (shared ModelContext, shared ModelCommon).
  template <class T>
  void registerModel(const std::string& typeName) {
    registerFactory(typeName, [](const std::shared_ptr<ModelContext>& context,
                                 const std::shared_ptr<ModelCommon>& common) {
      return std::make_shared<T>(context, common);
    });
  }

  // The queries of the host. Indexes out of range answer 0 or an empty text.
  int32_t getNumAvailableModels(Plugin::Target target) const;
  int32_t getNumBackends() const;
  StringPtr getAvailableBackendName(int32_t backend) const;
  int32_t getNumDevices(int32_t backend) const;
  StringPtr getDeviceName(int32_t backend, int32_t device) const;
  // id 100: the target's model count; another id throws "unknown int plugin
  // param: " + id.
  int32_t getPluginParamInt(Plugin::Target target, int32_t id, int32_t index) const;
  // 101 display name, 102 model id, 103 description of the model at index;
  // "" out of range. Another id throws "unknown string plugin param: " + id
  // whatever the index.
  StringPtr getPluginParamString(Plugin::Target target, int32_t id, int32_t index) const;

  // One render call: the host's target and model index (integer parameter
  // 3) choose the model, its back-end name (else "coreml") and device (-1:
  // the back end's preferred one) the model context. A change of either
  // drops every model object, the shared state and the model context and
  // builds them anew; a render running on another thread keeps its own
  // references until it ends. Throws on every failure, a cancellation as
  // CancellationException before the model renders.
  void render(Plugin::Host& host, MLCallContext* callContext, bool flag);

  const AvailableBackendsInfo& availableBackends() const { return backends; }
  // The target's models; empty when its file gave none.
  const std::vector<ModelInfo>& models(Plugin::Target target) const;

private:
  struct Chosen {
    std::shared_ptr<ModelBase> model;
    const ModelInfo* info = nullptr;
  };
  // The model object and record for the call, made under the model lock.
  Chosen choose(Plugin::Host& host, MLCallContext* callContext, int32_t index,
                Plugin::Target target);

  AvailableBackendsInfo backends;
  const std::string modelsFolder;
  const std::string cacheFolder;
  const std::string backendsFolder;
  std::map<Plugin::Target, std::vector<ModelInfo>> targetModels;

  std::mutex modelLock;  // guards the members below
  // One open library per back-end name, shared by its model contexts, so
  // that a context still rendering on another thread never sees its back
  // end shut down under it.
  std::map<std::string, BackendModule> backendModules;
  std::shared_ptr<ModelContext> modelContext;
  std::shared_ptr<ModelCommon> modelCommon;
  std::map<std::string, std::shared_ptr<ModelBase>> modelObjects;
  std::map<std::string, Factory> factories;
};

}  // namespace ML
