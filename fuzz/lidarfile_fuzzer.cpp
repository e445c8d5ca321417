// Lidar point files from outside: sampling and reading any bytes must end,
// stay inside the lists' memory bound (a tiny limit here, so that a file of
// line ends, estimated at one point a byte, cannot ask for much) and leave
// lists of exactly the points read, inside the bounds they report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "fuzz/fuzzscene.h"
#include "mesh/lidarread.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {
QilI* gScene = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  gScene = fuzzinput::NewQuietScene();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".xyz");
  for (int style = 0; style < 2; ++style) {
    LidarReadState s;
    if (!s.Open(path)) return 0;
    s.scene = gScene;
    s.memoryLimit = 1 << 20;
    s.estimatedPoints = EstimateLidarPoints(&s);
    s.budget = style ? 1e12 : s.estimatedPoints / 3;
    s.pattern = style;
    s.axisMode = style ? 1 : 0;
    s.colorMode = 1;
    s.recenter = 1;
    LidarReadPoints(&s);
    if (!s.points || s.points->Count() != s.pointCount) std::abort();
    if (s.colors && s.colors->Count() != s.pointCount) std::abort();
    for (int64_t i = 0; i < s.pointCount; ++i) {
      const Vector& p = *reinterpret_cast<const Vector*>(s.points->Elem(static_cast<int>(i)));
      if (p.x < s.bounds[0] || p.x > s.bounds[3] || p.z < s.bounds[2] || p.z > s.bounds[5]) std::abort();
    }
  }
  return 0;
}
