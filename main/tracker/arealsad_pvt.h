// The sum of absolute differences of an areal block at one offset of its
// window: the plain rule and its vector twin (in its own file with its
// target attribute). Both may stop early, once a sum reaches `best`, and
// then answer a partial sum that is still at least `best`; below `best`
// both answer the exact sum, so a search keeping the first strictly lower
// sum finds the same offset with either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// n bytes of each of `rows` rows; rows bs and ws bytes apart.
inline int64_t RgbBlockSadPlain(const uint8_t* b, ptrdiff_t bs, const uint8_t* w, ptrdiff_t ws, int n, int rows,
                                int64_t best) {
  int64_t sad = 0;
  for (int y = 0; y < rows && sad < best; ++y, b += bs, w += ws)
    for (int i = 0; i < n; ++i) sad += std::abs(b[i] - w[i]);
  return sad;
}

int64_t RgbBlockSadAvx2(const uint8_t* b, ptrdiff_t bs, const uint8_t* w, ptrdiff_t ws, int n, int rows, int64_t best);
