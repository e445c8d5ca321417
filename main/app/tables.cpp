#include "app/tables.h"

#include <Imath/half.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"

float* BilinearWeights = nullptr;
uint8_t* HalfToByte = nullptr;

void BuildBilinearWeights() {
  if (BilinearWeights) return;
  // The raw block address sits in the 8 bytes before the table, so the
  // table can be released later; 64 further in when the block is aligned.
  constexpr size_t kTableBytes = 64 * 64 * 4 * sizeof(float);
  auto* raw = static_cast<uint8_t*>(RetryMalloc(kTableBytes + 64 + 8 + 64));
  uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + 8 + 63) & ~static_cast<uintptr_t>(63);
  if (at == reinterpret_cast<uintptr_t>(raw)) at += 64;
  std::memcpy(reinterpret_cast<void*>(at - 8), &raw, sizeof raw);
  auto* table = reinterpret_cast<float*>(at);
  for (int k = 0; k < 64; ++k) {
    float fy = static_cast<float>(k) / 64.0f;
    for (int j = 0; j < 64; ++j) {
      float fx = static_cast<float>(j) / 64.0f;
      float* e = table + (k * 64 + j) * 4;
      e[0] = (1 - fy) * (1 - fx);
      e[1] = (1 - fy) * fx;
      e[2] = fy * (1 - fx);
      e[3] = fy * fx;
    }
  }
  BilinearWeights = table;
}

void BuildHalfToByte() {
  if (HalfToByte) return;
  auto* table = static_cast<uint8_t*>(RetryMalloc(65536));
  for (int c = 0; c < 65536; ++c) {
    Imath::half h;
    h.setBits(static_cast<unsigned short>(c));
    float v = static_cast<float>(h);
    if (std::isnan(v)) {
      table[c] = 0;
      continue;
    }
    float s = v * 255.0f;
    if (s < 0) s = 0;
    if (s > 255) s = 255;
    table[c] = static_cast<uint8_t>(std::nearbyint(s));  // default rounding: ties to even
  }
  HalfToByte = table;
}
