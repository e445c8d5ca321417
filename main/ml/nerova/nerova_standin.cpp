// A model plug-in for the host's tests, never shipped: target 7 paints
// filled disks at the positive points and fills the rectangles; model index
// 5 calls the host from four threads at once. It has no models for other
// targets: mask propagation's tests run on the staged plug-in. (The host's
// misbehaving plug-in is the fault fixture, main/ml/tests/faultplugin.cpp.)
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/tests/crowdcalls.h"

using namespace ML;
using Plugin::Host;

namespace {

struct ModelName {
  const char* display;
  const char* id;
  const char* description;
};
const ModelName kSegmentation[] = {{"Standin Disks", "disks", "Paints disks at the prompts"},
                                   {"Standin Disks B", "disks_b", "The same, second entry"}};

int32_t NumBackends() { return 1; }
StringPtr BackendName(int32_t) {
  const char* name = std::getenv("NEROVA_STANDIN_BACKEND");
  return makeString(name ? name : "standin");
}
int32_t NumDevices(int32_t) { return 1; }
StringPtr DeviceName(int32_t, int32_t) { return makeString("cpu"); }

int32_t ParamInt(int32_t target, int32_t id, int32_t) {
  if (id != 100) throw std::runtime_error("unknown plug-in parameter");
  return target == 7 ? 2 : 0;
}

StringPtr ParamString(int32_t target, int32_t id, int32_t index) {
  const ModelName* names = kSegmentation;
  const int n = target == 7 ? 2 : 0;
  if (id < 101 || id > 103) throw std::runtime_error("unknown plug-in parameter");
  if (index < 0 || index >= n) return makeString("");
  return makeString(id == 101 ? names[index].display : id == 102 ? names[index].id : names[index].description);
}

uint8_t* Row(Image* image, int y) {
  return static_cast<uint8_t*>(image->getData()) + static_cast<ptrdiff_t>(image->getRowBytes()) * y;
}

int Channels(Image* image) { return image->getChannelFormat() == Image::R ? 1 : 3; }

void Paint(Image* out, const float* points, size_t count, const float* rects, size_t rectCount) {
  if (!out || !out->getData()) return;
  const Image::Rect r = out->getRect();
  const int w = r.x1 - r.x0, h = r.y1 - r.y0, ch = Channels(out);
  const float radius = std::max(2.0f, std::min(w, h) / 20.0f);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = Row(out, y);
    for (int x = 0; x < w; ++x) {
      bool on = false;
      for (size_t i = 0; i < count && !on; ++i)
        on = std::hypot(x - points[2 * i], y - points[2 * i + 1]) <= radius;
      for (size_t i = 0; i < rectCount && !on; ++i)
        on = x >= rects[4 * i] && x <= rects[4 * i + 2] && y >= rects[4 * i + 1] && y <= rects[4 * i + 3];
      std::memset(row + x * ch, on ? 255 : 0, ch);
    }
  }
}

Result<Void> ComputeFeatures(MLCallContext*, void*, const Ptr<Buffer>& buffer) {
  if (buffer->size()) std::memset(buffer->get(), 7, buffer->size());
  return {};
}

int Segment(Host* host, MLCallContext* c, int frame) {
  Result<Ptr<Image>> input = host->getInputImage(c, frame, {0, 0, 0, 0}, {0, -1});
  if (input.code) return 2;
  Result<Ptr<Buffer>> positive = host->getInputBuffer(c, frame, 900);
  Result<Ptr<Buffer>> rects = host->getInputBuffer(c, frame, 902);
  const float* p = positive.value ? static_cast<const float*>(positive.value->get()) : nullptr;
  const size_t np = positive.value ? positive.value->size() / 8 : 0;
  const float* q = rects.value ? static_cast<const float*>(rects.value->get()) : nullptr;
  const size_t nq = rects.value ? rects.value->size() / 16 : 0;
  Result<Ptr<Image>> out = host->getOutputImage(c, frame, {0, -1});
  Paint(out.value.get(), p, np, q, nq);
  Result<Ptr<Image>> colour = host->getOutputImage(c, frame, {1, -1});
  Paint(colour.value.get(), p, np, q, nq);
  host->setProgress(c, 1.0f);
  return np || nq ? 0 : 2;  // no prompts: no mask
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
  if (host->getParamInt(c, 3, 0) == 5) return CrowdCallHost(host, c, frame);
  if (mode == 3) return Prepare(host, c, frame);
  return host->target(c) == 7 ? Segment(host, c, frame) : 2;
}

extern "C" __attribute__((visibility("default"))) void mlShutdown() {}
