// The back end's two entries: one request served per mlMain call, answered
// 0 or 2 with the reason set on the request; no exception leaves.
#include <string>

#include "ml/mlbackend.h"
#include "ml/nerova/buildid.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/enginelog.h"
#include "ml/nerova_engine/modelimp.h"
#include "ml/nerova_engine/modelpath.h"
#include "ml/nerova_engine/osversion.h"
#include "ml/nerova_engine/tensorimp.h"
#include "ml/nerova_engine/torcherror.h"
#include "ml/nerova_engine/torchvisionops.h"

using namespace ML;

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// The context of a load or tensor request: one this library made.
Engine::NerovaEngineContext& requestContext(const Ptr<Backend::Context>& context, const char* missing, int line) {
  if (!context) fail(line, missing);
  auto* own = dynamic_cast<Engine::NerovaEngineContext*>(context.get());
  if (!own) fail(line, "the context was not made by this back end");
  return *own;
}

void initialise(Backend::ApiCall& call) {
  g_hostLogger = call.init_logger();
  g_logInfo(std::string("Initializing. Build ID: ") + kBuildId);
  const int32_t device = call.init_deviceId();
  StringPtr models = call.init_modelsDir();
  StringPtr cache = call.init_cacheDir();
  Engine::loadTorchvisionOnce();
  call.init_setContext(make<Engine::NerovaEngineContext>(device, models, cache));
}

void loadModel(Backend::ApiCall& call) {
  const Ptr<Backend::Context> context = call.getContext();
  Engine::NerovaEngineContext& own = requestContext(context, "No context provided for load model call", __LINE__);
  if (own.osMajorVersion < 12)
    fail(__LINE__, "Minimum supported macOS is 12, detected " + std::to_string(own.osMajorVersion));
  const std::string path = Engine::resolveModelPath(text(own.modelsFolder), text(call.loadModel_pathName()));
  const std::string options = text(call.loadModel_optionsJson());
  call.setModel(make<Engine::ModelImp>(context, path, options));
}

void createTensor(Backend::ApiCall& call) {
  const Ptr<Backend::Context> context = call.getContext();
  requestContext(context, "No context provided for create tensor call", __LINE__);
  const Backend::ShapePtr shape = call.createTensor_shape();
  const DataType type = call.createTensor_dataType();
  call.setTensor(make<Engine::TensorImp>(context, type, shape));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t mlMain(Backend::ApiCall* call, void*) {
  if (!call) return 2;
  try {
    switch (call->callMode()) {
    case 1: initialise(*call); break;
    case 2: loadModel(*call); break;
    case 3: createTensor(*call); break;
    case 4:
      call->addAvailableDevice(makeString(CoreML::getDeviceInfo()));
      call->setPreferredDevice(0);
      break;
    default: fail(__LINE__, "Unknown call mode: " + std::to_string(call->callMode()));
    }
  } catch (...) {
    call->setErrorMessage(makeString(Engine::currentErrorText()));
    return 2;
  }
  return 0;
}

// Releases nothing: what the back end handed out is released by its holders.
__attribute__((visibility("default"))) void mlShutdown() {}

}
