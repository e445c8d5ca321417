// A back end for the tests only, never staged: it serves initialisation,
// model loading (the file must exist), float tensors and device listing, and
// counts what it was asked so tests can read it. Build variants drop an
// entry or report no devices.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ml/mlbackend.h"

using namespace ML;
using namespace ML::Backend;

namespace {

std::atomic<int> initCount{0};
std::atomic<int> shutdownCount{0};

class StandinContext : public Context, public ReferenceImp {};
class StandinModel : public Model, public ReferenceImp {};

class StandinTensor : public Tensor, public ReferenceImp {
public:
  explicit StandinTensor(size_t n) : values(n) {}
  Result<Void> set(const void* data) override {
    memcpy(values.data(), data, values.size() * sizeof(float));
    return {};
  }
  Result<Void> get(void* data) override {
    memcpy(data, values.data(), values.size() * sizeof(float));
    return {};
  }
  std::vector<float> values;
};

[[maybe_unused]] int32_t refuse(ApiCall* call, const char* why) {
  if (why) call->setErrorMessage(makeString(why));
  return 2;
}

}  // namespace

extern "C" {

#ifndef ENGINE_NO_MAIN
__attribute__((visibility("default"))) int32_t mlMain(ApiCall* call, void*) {
  switch (call->callMode()) {
  case 1:
    ++initCount;
    if (call->init_deviceId() == 99) return refuse(call, "device 99 refused");
    call->init_setContext(make<StandinContext>());
    return 0;
  case 2: {
    if (!call->getContext()) return refuse(call, "no context");
    const std::string path = text(call->loadModel_pathName());
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return refuse(call, "file not found");
    fclose(f);
    call->setModel(make<StandinModel>());
    return 0;
  }
  case 3: {
    ShapePtr shape = call->createTensor_shape();
    if (call->createTensor_dataType() != DataType::F32) return refuse(call, "only F32");
    int64_t n = 1;
    for (uint64_t i = 0; i < shape->length(); ++i) {
      const int64_t d = *(*shape)[static_cast<int>(i)];
      if (d < 0 || d > (int64_t(1) << 28)) return refuse(call, nullptr);  // no message on purpose
      n *= d;
    }
    call->setTensor(make<StandinTensor>(static_cast<size_t>(n)));
    return 0;
  }
  case 4:
#ifndef ENGINE_NO_DEVICES
    call->addAvailableDevice(makeString("Standin CPU"));
    call->addAvailableDevice(makeString("Standin GPU"));
    call->setPreferredDevice(1);
#endif
    return 0;
  }
  return refuse(call, "unknown mode");
}
#endif

#ifndef ENGINE_NO_SHUTDOWN
__attribute__((visibility("default"))) void mlShutdown() { ++shutdownCount; }
#endif

__attribute__((visibility("default"))) int engineInitCount() { return initCount; }
__attribute__((visibility("default"))) int engineShutdownCount() { return shutdownCount; }
}
