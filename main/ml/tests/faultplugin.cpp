// A model plug-in for the host's tests, never shipped, that misbehaves on
// purpose: the model index of a prepare or render call picks the fault. 1
// answers cancelled, 2 answers an error, 3 throws a standard exception, 4
// throws an int, 5 calls the host from four threads at once, 6 reports a
// model load and fails, 7 reports a model load and answers done; any other
// index answers done. It registers one model for every target. Built with
// NEROVA_NO_SHUTDOWN it lacks mlShutdown.
#include <stdexcept>
#include <string>

#include "ml/mlplugin.h"
#include "ml/tests/crowdcalls.h"

using namespace ML;
using Plugin::Host;

namespace {

int32_t NumBackends() { return 1; }
StringPtr BackendName(int32_t) { return makeString("fault"); }
int32_t NumDevices(int32_t) { return 1; }
StringPtr DeviceName(int32_t, int32_t) { return makeString("cpu"); }

int32_t ParamInt(int32_t, int32_t id, int32_t) {
  if (id != 100) throw std::runtime_error("unknown plug-in parameter");
  return 1;
}

StringPtr ParamString(int32_t, int32_t id, int32_t index) {
  if (id < 101 || id > 103) throw std::runtime_error("unknown plug-in parameter");
  if (index != 0) return makeString("");
  return makeString(id == 101 ? "Fault" : id == 102 ? "fault" : "Misbehaves on purpose");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t mlMain(Host* host, MLCallContext* c) {
  const int mode = host->callMode(c);
  if (mode == 2) {
    host->registerPluginFunctions(
        c, {NumBackends, BackendName, NumDevices, DeviceName, ParamInt, ParamString, nullptr});
    return 0;
  }
  if (mode != 3 && mode != 4) return mode == 1 ? 0 : 2;
  switch (host->getParamInt(c, 3, 0)) {
    case 1:
      return 1;
    case 2:
      host->getLogger(c)->log(makeString("[E] the fault plug-in failed"));
      return 2;
    case 3:
      throw std::runtime_error("fault plug-in exploded");
    case 4:
      throw 42;
    case 5:
      return CrowdCallHost(host, c, host->getCurrentFrame(c));
    case 6:
    case 7:
      host->setModelLoading(c, 1);
      host->setModelLoading(c, 0);
      return host->getParamInt(c, 3, 0) == 6 ? 2 : 0;
    default:
      return 0;
  }
}

#ifndef NEROVA_NO_SHUTDOWN
extern "C" __attribute__((visibility("default"))) void mlShutdown() {}
#endif
