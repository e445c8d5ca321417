// A batch of up to 64 mesh vertices in double precision as three separate
// 32-byte-aligned coordinate arrays, for the parallel vertex tasks' aligned
// 256-bit loads. It lives on the task's stack; the single-precision batch of
// the same shape is VtxBatch (core/kernels.h).
#pragma once

#include <cstdint>

struct VtxArray64 {
  static constexpr int kCapacity = 64;
  int32_t count;
  int32_t offset;  // bytes from storage to the first 32-byte-aligned entry
  alignas(8) unsigned char storage[kCapacity * sizeof(double) + 32];

  // Count 64, offset from this record's own address: a record that is copied
  // or moved must be set up again.
  void Setup();
  double* Data() { return reinterpret_cast<double*>(storage + offset); }
  const double* Data() const { return reinterpret_cast<const double*>(storage + offset); }
};

struct VtxBatch64 {
  VtxArray64 x, y, z;

  void Setup();  // all three arrays
  // Sets every array's count to n (0 .. 64), before each batch.
  void SetCount(int n);
  int Count() const { return x.count; }

  // x[i], y[i], z[i] = xyz[3i], xyz[3i + 1], xyz[3i + 2] for i below the x
  // array's count; reads nothing past the count.
  static void LoadDoubles(VtxBatch64* batch, const double* xyz);
};

namespace plain {
// The element loop LoadDoubles must agree with.
void LoadDoubles(VtxBatch64* batch, const double* xyz);
}  // namespace plain
