// A model plug-in for the host's tests, never shipped: target 4 copies the
// keyframe mask nearest the frame; segmentation (target 7) is the real
// plug-in's, tested on its tiny networks, so this one lists no model there. The model index picks a
// misbehaviour: 1 answers cancelled, 2 answers an error, 3 throws a standard
// exception, 4 throws an int, 5 calls the host from four threads at once.
// Built with NEROVA_NO_SHUTDOWN it lacks mlShutdown.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ml/mlplugin.h"

using namespace ML;
using Plugin::Host;

namespace {

struct ModelName {
  const char* display;
  const char* id;
  const char* description;
};
const ModelName kPropagation[] = {{"Standin Copy", "copy", "Copies the nearest keyframe mask"}};

int32_t NumBackends() { return 1; }
StringPtr BackendName(int32_t) {
  const char* name = std::getenv("NEROVA_STANDIN_BACKEND");
  return makeString(name ? name : "standin");
}
int32_t NumDevices(int32_t) { return 1; }
StringPtr DeviceName(int32_t, int32_t) { return makeString("cpu"); }

int32_t ParamInt(int32_t target, int32_t id, int32_t) {
  if (id != 100) throw std::runtime_error("unknown plug-in parameter");
  return target == 4 ? 1 : 0;
}

StringPtr ParamString(int32_t target, int32_t id, int32_t index) {
  const int n = target == 4 ? 1 : 0;
  if (id < 101 || id > 103) throw std::runtime_error("unknown plug-in parameter");
  if (index < 0 || index >= n) return makeString("");
  return makeString(id == 101 ? kPropagation[index].display : id == 102 ? kPropagation[index].id : kPropagation[index].description);
}

uint8_t* Row(Image* image, int y) {
  return static_cast<uint8_t*>(image->getData()) + static_cast<ptrdiff_t>(image->getRowBytes()) * y;
}

Result<Void> ComputeFeatures(MLCallContext*, void*, const Ptr<Buffer>& buffer) {
  if (buffer->size()) std::memset(buffer->get(), 7, buffer->size());
  return {};
}

int Propagate(Host* host, MLCallContext* c, int frame) {
  // Frames before the shot only carry the masks along.
  if (frame >= 0 && host->getInputImage(c, frame, {0, 0, 0, 0}, {0, -1}).code) return 2;
  const int n = host->getParamInt(c, 301, 0);
  if (n <= 0) return 2;
  int nearest = host->getParamInt(c, 302, 0);
  for (int i = 1; i < n; ++i) {
    const int k = host->getParamInt(c, 302, i);
    if (std::abs(k - frame) < std::abs(nearest - frame)) nearest = k;
  }
  Result<Ptr<Image>> mask = host->getInputImage(c, nearest, {0, 0, 0, 0}, {2, 0});
  Result<Ptr<Image>> out = host->getOutputImage(c, frame, {2, -1});
  if (!mask.value || !mask.value->getData() || !out.value || !out.value->getData()) return 2;
  const Image::Rect a = mask.value->getRect(), b = out.value->getRect();
  const int w = std::min(a.x1 - a.x0, b.x1 - b.x0), h = std::min(a.y1 - a.y0, b.y1 - b.y0);
  for (int y = 0; y < h; ++y) std::memcpy(Row(out.value.get(), y), Row(mask.value.get(), y), w);
  host->setProgress(c, 1.0f);
  return 0;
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

// Four threads call the host at once, as the real plug-in's workers do.
int Crowd(Host* host, MLCallContext* c, int frame) {
  std::vector<std::thread> threads;
  std::vector<int> codes(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        host->setProgress(c, (t * 25 + i) / 100.0f);
        codes[t] |= host->getCachedBuffer(c, nullptr, makeString("crowd_" + std::to_string(i % 3)), 16,
                                          ComputeFeatures).code;
        codes[t] |= host->getInputImage(c, frame, {0, 0, 0, 0}, {0, -1}).code;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return std::any_of(codes.begin(), codes.end(), [](int v) { return v != 0; }) ? 2 : 0;
}

// The call modes each target was sent, in order, for the tests to read.
std::string modes[8];

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* nerovaStandinModes(int target) {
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
  switch (host->getParamInt(c, 3, 0)) {
    case 1: return 1;
    case 2:
      host->getLogger(c)->log(makeString("[E] the stand-in model failed"));
      return 2;
    case 3: throw std::runtime_error("stand-in model exploded");
    case 4: throw 42;
    case 5: return Crowd(host, c, frame);
    default: break;
  }
  if (mode == 3) return Prepare(host, c, frame);
  return host->target(c) == 4 ? Propagate(host, c, frame) : 2;
}

#ifndef NEROVA_NO_SHUTDOWN
extern "C" __attribute__((visibility("default"))) void mlShutdown() {}
#endif
