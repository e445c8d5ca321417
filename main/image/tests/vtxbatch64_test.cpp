// The double-precision vertex batch: alignment, counts, and the vector copy
// against the element loop for aligned and unaligned sources.
#include "image/vtxbatch64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr double kUntouched = -123.5;

void Fill(VtxBatch64* b) {
  for (VtxArray64* a : {&b->x, &b->y, &b->z})
    for (int i = 0; i < VtxArray64::kCapacity; i++) a->Data()[i] = kUntouched;
}

std::vector<double> Source(int n) {
  std::vector<double> v(3 * n + 4);
  for (size_t i = 0; i < v.size(); i++) v[i] = 0.25 * static_cast<double>(i) - 3;
  return v;
}

TEST(VtxBatch64, SetupAlignsEveryArrayAndCountsSixtyFour) {
  VtxBatch64 b;
  b.Setup();
  for (VtxArray64* a : {&b.x, &b.y, &b.z}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->Data()) % 32, 0u);
    EXPECT_EQ(a->count, 64);
  }
}

TEST(VtxBatch64, CountZeroLeavesTheBatchUnchanged) {
  VtxBatch64 b;
  b.Setup();
  Fill(&b);
  b.SetCount(0);
  VtxBatch64::LoadDoubles(&b, nullptr);
  EXPECT_EQ(b.x.Data()[0], kUntouched);
}

// Every count from 0 to 64, from an aligned source and from one 8 bytes
// off (not 16-byte aligned): exactly count entries filled, the same as the
// element loop, and nothing past the count touched.
TEST(VtxBatch64, VectorCopyAgreesWithElementLoop) {
  alignas(16) static double storage[3 * 64 + 8];
  for (int shift : {0, 1}) {
    double* xyz = storage + shift;
    std::vector<double> src = Source(64);
    std::copy(src.begin(), src.begin() + 3 * 64, xyz);
    for (int n = 0; n <= 64; n++) {
      VtxBatch64 vec, ref;
      vec.Setup(), ref.Setup();
      Fill(&vec), Fill(&ref);
      vec.SetCount(n), ref.SetCount(n);
      VtxBatch64::LoadDoubles(&vec, xyz);
      plain::LoadDoubles(&ref, xyz);
      for (int i = 0; i < 64; i++) {
        ASSERT_EQ(vec.x.Data()[i], ref.x.Data()[i]) << n << " " << i;
        ASSERT_EQ(vec.y.Data()[i], ref.y.Data()[i]) << n << " " << i;
        ASSERT_EQ(vec.z.Data()[i], ref.z.Data()[i]) << n << " " << i;
        if (i < n)
          ASSERT_EQ(vec.y.Data()[i], xyz[3 * i + 1]);
        else
          ASSERT_EQ(vec.z.Data()[i], kUntouched);
      }
    }
  }
}

}  // namespace
