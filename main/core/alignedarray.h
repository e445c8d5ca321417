// A grow-only array of plain numbers whose first element starts on a 64-byte
// boundary, for per-item sums and grids that vector kernels run over. The
// block is std::aligned_alloc'd (retrying through OutOfMemory) and never
// shrinks, so a hot loop that resizes it every call allocates nothing once
// it has grown. Not copyable; the elements are not initialised by Resize.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "core/base/alloc.h"
#include "core/base/assert.h"

template <class T>
class AlignedArray {
public:
  AlignedArray() = default;
  ~AlignedArray() { std::free(data); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;

  // Room for n elements (n >= 0); the count becomes n.
  void Resize(size_t n) {
    if (n > capacity) {
      // aligned_alloc wants a size that is a multiple of the alignment.
      const size_t bytes = (n * sizeof(T) + 63) / 64 * 64;
      void* p = nullptr;
      while (!(p = std::aligned_alloc(64, bytes)))
        if (!OutOfMemory()) break;
      QM_ASSERT(p != nullptr);
      std::free(data);
      data = static_cast<T*>(p);
      capacity = bytes / sizeof(T);
    }
    count = n;
  }
  void Fill(T value) {
    for (size_t i = 0; i < count; ++i) data[i] = value;
  }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T* Data() { return data; }
  size_t Count() const { return count; }

private:
  T* data = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};
