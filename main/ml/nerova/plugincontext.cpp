/*
 * Reads the target configurations and the back ends' devices at construction, then answers the
 * host's queries from those tables and builds models on demand. A render passes through choose(),
 * which settles back end and device, rebuilds the shared context if either changed and makes the
 * model object on first use, and ends in the model's own render(). modelLock covers the factories
 * and all that choose() builds; the query tables are read without it, so registering a target must
 * not overlap with queries or renders.
 */
#include "ml/nerova/plugincontext.h"

#include <stdexcept>

#include "ml/nerova/fastdvdnet.h"
#include "ml/nerova/models/YOLO7/context.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/models/basicvsrpp.h"
#include "ml/nerova/models/fdvdaligned.h"
#include "ml/nerova/models/qtcontext.h"
#include "ml/nerova/models/raftcontext.h"
#include "ml/nerova/models/rifecontext.h"
#include "ml/nerova/models/samcontext.h"

namespace ML {
namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// The targets and their files, in the order in which they are read.
const struct {
  Plugin::Target target;
  const char* file;
} kTargetFiles[] = {
    {1, "denoiser_config.json"},     {2, "upres_config.json"},
    {3, "optical_flow_config.json"}, {4, "mask_propagation_config.json"},
    {5, "retiming_config.json"},     {6, "face_detection_config.json"},
    {8, "lp_detection_config.json"}, {7, "interactive_segmentation_config.json"},
};

// models() returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<ModelInfo> kNoModels;

}  // namespace

PluginContext::PluginContext(std::string models, std::string cache, std::string backendsDir)
    : modelsFolder(std::move(models)),
      cacheFolder(std::move(cache)),
      backendsFolder(std::move(backendsDir)) {
  // Uses the member, as the parameter backendsDir has been moved from by now.
  backends.init(backendsFolder);
  for (const std::string& name : backends.backendNames) g_logInfo("Backend available: " + name);
  g_logInfo("Loading available models");
  for (const auto& t : kTargetFiles) registerTarget(t.target, t.file);
  registerModel<FastDVDNet_Context>("fdvd");
  registerModel<BasicVSRPP::Context>("bvsrpp");
  registerModel<FdvdAligned_Context>("fdvd_aligned");
  registerModel<RAFT::Context>("raft");
  registerModel<RIFE::Context>("rife");
  registerModel<QT_Context>("qt");
  registerModel<SAM::Context>("sam");
  registerModel<YOLO7::Context>("y7");
}

PluginContext::~PluginContext() {
  // Models were made from the shared state and the context, and the context from a back-end
  // module, so each is released before what it was built on.
  std::lock_guard<std::mutex> hold(modelLock);
  factories.clear();
  modelObjects.clear();
  modelCommon.reset();
  modelContext.reset();
  backendModules.clear();
}

void PluginContext::registerTarget(Plugin::Target target, const std::string& fileName) {
  const std::filesystem::path path = std::filesystem::path(modelsFolder) / fileName;
  std::string text;
  try {
    text = Util::readTextFile(path);
  } catch (const std::exception&) {
    g_logInfo("Could not read target configuration file " + path.string() +
              " - target will be unavailable");
    return;
  }
  std::vector<ModelInfo> list;
  try {
    list = readModelList(text);
  } catch (const ConfigurationSyntaxError& e) {
    g_logWarning("Failed to parse target configuration file " + path.string() + " . error: " +
                 e.what() + " - target will be unavailable");
    return;
  } catch (const std::runtime_error& e) {
    // Still fatal to the context, but named by its file and key.
    throw std::runtime_error("Target configuration file " + path.string() + ": " + e.what());
  }
  // An empty list is not stored: models() answers a missing entry with kNoModels, and a list
  // registered earlier for the target stays.
  if (!list.empty()) targetModels[target] = std::move(list);
}

void PluginContext::registerFactory(const std::string& typeName, Factory factory) {
  std::lock_guard<std::mutex> hold(modelLock);
  factories[typeName] = std::move(factory);
}

const std::vector<ModelInfo>& PluginContext::models(Plugin::Target target) const {
  const auto it = targetModels.find(target);
  return it == targetModels.end() ? kNoModels : it->second;
}

int32_t PluginContext::getNumAvailableModels(Plugin::Target target) const {
  return static_cast<int32_t>(models(target).size());
}

int32_t PluginContext::getNumBackends() const {
  return static_cast<int32_t>(backends.backendNames.size());
}

StringPtr PluginContext::getAvailableBackendName(int32_t backend) const {
  if (backend < 0 || backend >= getNumBackends()) return makeString("");
  return makeString(backends.backendNames[backend]);
}

int32_t PluginContext::getNumDevices(int32_t backend) const {
  if (backend < 0 || backend >= getNumBackends()) return 0;
  return static_cast<int32_t>(
      backends.devicesByName.at(backends.backendNames[backend]).deviceNames.size());
}

StringPtr PluginContext::getDeviceName(int32_t backend, int32_t device) const {
  // getNumDevices() answers 0 for a bad back end, so this test also guards the lookups below: with
  // 2 back ends, backend 5 and device 0 compare as 0 >= 0 and give an empty text.
  if (device < 0 || device >= getNumDevices(backend)) return makeString("");
  return makeString(backends.devicesByName.at(backends.backendNames[backend]).deviceNames[device]);
}

int32_t PluginContext::getPluginParamInt(Plugin::Target target, int32_t id, int32_t) const {
  if (id != 100) throw std::runtime_error("unknown int plugin param: " + std::to_string(id));
  return getNumAvailableModels(target);
}

StringPtr PluginContext::getPluginParamString(Plugin::Target target, int32_t id,
                                              int32_t index) const {
  if (id < 101 || id > 103)
    throw std::runtime_error("unknown string plugin param: " + std::to_string(id));
  const std::vector<ModelInfo>& list = models(target);
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return makeString("");
  const ModelInfo& info = list[index];
  return makeString(id == 101   ? info.modelDisplayName
                    : id == 102 ? info.modelId
                                : info.modelDescription);
}

PluginContext::Chosen PluginContext::choose(Plugin::Host& host, MLCallContext* c, int32_t index,
                                            Plugin::Target target) {
  // Refers into targetModels, so the record pointer returned at the end is valid only while the
  // target's list is not replaced.
  const std::vector<ModelInfo>& list = models(target);
  if (list.empty())
    fail(__LINE__, "No available models for target. Model info likely not being loaded correctly!");
  if (index < 0 || index >= static_cast<int32_t>(list.size()))
    fail(__LINE__, "Model idx out of range!");
  const ModelInfo& info = list[index];

  std::string backend = text(host.getBackendName(c));
  if (backend.empty()) backend = backends.defaultBackendName;
  int32_t device = host.getDeviceId(c);
  const auto known = backends.devicesByName.find(backend);
  // Resolved before the comparison below, so that with a preferred device of 0 a call with -1 and
  // one with 0 share a context. For a back end not in the table, -1 is passed on.
  if (device == -1 && known != backends.devicesByName.end()) device = known->second.preferredDevice;

  std::lock_guard<std::mutex> hold(modelLock);
  // Looked up before anything is torn down, so an unknown model type leaves the current context
  // and its models in place.
  const auto factory = factories.find(info.modelType);
  if (factory == factories.end()) fail(__LINE__, "unknown model type: " + info.modelType);
  if (modelContext && (modelContext->backendName != backend || modelContext->deviceId != device)) {
    modelObjects.clear();
    modelCommon.reset();
    modelContext.reset();
  }
  if (!modelContext) {
    auto open = backendModules.find(backend);
    // The entry is added only once the library has opened; if opening throws, modelContext stays
    // null and the next call tries again.
    if (open == backendModules.end())
      open = backendModules.emplace(backend, openBackendModule(backend, backendsFolder)).first;
    modelContext =
        std::make_shared<ModelContext>(backend, device, modelsFolder, cacheFolder, open->second);
  }
  if (!modelCommon) modelCommon = std::make_shared<ModelCommon>(modelContext);
  // The lookup inserts a null entry for a new type; should the factory throw, it stays null and
  // the next call makes the object. modelLock is held here, so a factory must not call
  // registerFactory().
  std::shared_ptr<ModelBase>& object = modelObjects[info.modelType];
  if (!object) object = factory->second(modelContext, modelCommon);
  return {object, &info};
}

void PluginContext::render(Plugin::Host& host, MLCallContext* c, bool flag) {
  const int32_t index = host.getParamInt(c, 3, 0);
  const Plugin::Target target = host.target(c);
  // Our own references: another thread may replace the context meanwhile.
  const Chosen chosen = choose(host, c, index, target);
  // The context and model are already built and kept, so a cancelled call leaves them ready for
  // the next one.
  if (host.isCancelled(c)) throw CancellationException();
  // Runs without modelLock, so two threads can be inside the same model object at once.
  chosen.model->render(host, c, flag, *chosen.info, target);
}

}  // namespace ML
