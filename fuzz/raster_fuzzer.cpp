// The mask rasterisers on shapes a detector could hand them: the input's
// bytes are floats (any bit pattern: NaN, infinities, huge and tiny values),
// byte 0 picks ovals or polygons and byte 1 the polygons' vertex counts.
// Every run must lie in the image, in order, with coverage in (0, 1].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ml/nerova/ovalraster.h"
#include "ml/nerova/polygonraster.h"

namespace {

constexpr int kWidth = 97, kHeight = 61;

void check(const std::vector<pixelRun>& runs) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const pixelRun& r = runs[i];
    if (r.y < 0 || r.y >= kHeight || r.x0 < 0 || r.x0 >= r.x1 || r.x1 > kWidth) __builtin_trap();
    if (!(r.coverage > 0 && r.coverage <= 1)) __builtin_trap();
    if (i > 0 && !(runs[i - 1].y < r.y || (runs[i - 1].y == r.y && runs[i - 1].x1 <= r.x0)))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<float> values((size - 2) / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), data + 2, values.size() * sizeof(float));
  if (data[0] & 1) {
    std::vector<ovalRecord> ovals(values.size() / 5);
    if (!ovals.empty()) std::memcpy(ovals.data(), values.data(), ovals.size() * sizeof(ovalRecord));
    check(ovalListToRaster(ovals, kWidth, kHeight));
    deduplicateOvalList(ovals, 0.5f);
    return 0;
  }
  // Counts from byte 1: 3 to 6 vertices, some entries of 0 to 2.
  std::vector<int> counts;
  size_t left = values.size() / 2;
  for (int k = 0; left > 0; ++k) {
    const int n = int((data[1] >> (k % 4 * 2)) & 3) + (k % 3 == 2 ? 0 : 3);
    counts.push_back(n);
    left -= std::min(left, size_t(n));
  }
  check(polygonListToRaster(counts, values, kWidth, kHeight));
  return 0;
}
