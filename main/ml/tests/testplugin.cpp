// A model plug-in for the host's tests, never shipped, with no models:
// segmentation and mask propagation are the real plug-in's, tested on their
// tiny networks. It registers, answers a prepare call with one cached entry
// per frame, and on model index 5 calls the host from four threads at once.
// (The host's misbehaving plug-in is the fault fixture,
// main/ml/tests/faultplugin.cpp.)
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ml/mlplugin.h"
#include "ml/tests/crowdcalls.h"

using namespace ML;
using Plugin::Host;

namespace {

int32_t NumBackends() { return 1; }
StringPtr BackendName(int32_t) {
  const char* name = std::getenv("NEROVA_TESTPLUGIN_BACKEND");
  return makeString(name ? name : "testplugin");
}
int32_t NumDevices(int32_t) { return 1; }
StringPtr DeviceName(int32_t, int32_t) { return makeString("cpu"); }

int32_t ParamInt(int32_t, int32_t id, int32_t) {
  if (id != 100) throw std::runtime_error("unknown plug-in parameter");
  return 0;
}

StringPtr ParamString(int32_t, int32_t id, int32_t) {
  if (id < 101 || id > 103) throw std::runtime_error("unknown plug-in parameter");
  return makeString("");
}

Result<Void> ComputeFeatures(MLCallContext*, void*, const Ptr<Buffer>& buffer) {
  if (buffer->size()) std::memset(buffer->get(), 7, buffer->size());
  return {};
}

int Prepare(Host* host, MLCallContext* c, int frame) {
  host->setModelLoading(c, 1);
  host->setModelLoading(c, 0);
  Result<Ptr<Image>> input = host->getInputImage(c, frame, {0, 0, 0, 0}, {0, -1});
  if (input.code) return 2;
  Result<Ptr<Buffer>> features =
      host->getCachedBuffer(c, nullptr, makeString("features_" + std::to_string(frame)), 64, ComputeFeatures);
  return features.code;
}

// The call modes each target was sent, in order, for the tests to read.
std::string modes[8];

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* nerovaTestPluginModes(int target) {
  return target >= 0 && target < 8 ? modes[target].c_str() : "";
}

extern "C" __attribute__((visibility("default"))) int32_t mlMain(Host* host, MLCallContext* c) {
  const int mode = host->callMode(c);
  const int target = host->target(c);
  if (target >= 0 && target < 8) modes[target] += std::to_string(mode);
  if (mode == 2) {
    host->registerPluginFunctions(c, {NumBackends, BackendName, NumDevices, DeviceName, ParamInt, ParamString, nullptr});
    return 0;
  }
  if (mode == 1) {
    host->getParamString(c, 1);
    host->getParamString(c, 2);
    return 0;
  }
  if (mode != 3 && mode != 4) return 2;
  const int frame = host->getCurrentFrame(c);
  if (host->getParamInt(c, 3, 0) == 5) return CrowdCallHost(host, c, frame);
  return mode == 3 ? Prepare(host, c, frame) : 2;
}

extern "C" __attribute__((visibility("default"))) void mlShutdown() {}
