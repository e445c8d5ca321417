// BlockTab: a growable table kept as blocks of 16384 elements, so a stored
// element never moves: element i lives in block i >> 14 at slot i & 0x3fff.
// Tables that are filled once and then read by many threads (the face lists
// of the re-projection mesh caches) keep their addresses while they grow.
//
// Like Tab, elements are copied bitwise and never destroyed (T must be
// trivially copyable), and an index outside 0 .. count - 1 asserts. Blocks
// come from RetryMalloc (the aligned operator new for over-aligned
// elements) and are not cleared. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/base/alloc.h"
#include "core/base/assert.h"

template <typename T>
class BlockTab {
  static_assert(std::is_trivially_copyable_v<T>, "BlockTab holds only trivially copyable elements");

public:
  static constexpr int kBlockShift = 14;
  static constexpr int kBlockSize = 1 << kBlockShift;
  static constexpr int kBlockMask = kBlockSize - 1;

  BlockTab() = default;
  BlockTab(const BlockTab&) = delete;
  BlockTab& operator=(const BlockTab&) = delete;
  ~BlockTab() { Free(); }

  int Count() const { return cnt; }
  int BlockCount() const { return blockCount; }
  int BlockCapacity() const { return blockCapacity; }

  T& operator[](int idx) {
    Check(idx);
    return blocks[idx >> kBlockShift][idx & kBlockMask];
  }
  const T& operator[](int idx) const {
    Check(idx);
    return blocks[idx >> kBlockShift][idx & kBlockMask];
  }

  // Without the index check, for loops whose indices the caller has
  // already bounded (the mesh caches' lookups).
  const T& At(int idx) const { return blocks[idx >> kBlockShift][idx & kBlockMask]; }

  T& Add(const T& value) {
    T& slot = AddSlot();
    std::memcpy(static_cast<void*>(&slot), &value, sizeof(T));
    return slot;
  }
  // A new last element, left as the block holds it.
  T& AddSlot() {
    if ((cnt >> kBlockShift) == blockCount) AddBlock();
    const int i = cnt++;
    return blocks[i >> kBlockShift][i & kBlockMask];
  }
  // Grows to n elements (new ones uninitialised) or forgets the elements
  // from n on; blocks are kept until Free.
  void SetCount(int n) {
    QM_ASSERT(n >= 0);
    while (blockCount * kBlockSize < n) AddBlock();
    cnt = n;
  }
  // Frees every block and the block-pointer array; the table is empty.
  void Free() {
    for (int b = 0; b < blockCount; ++b) {
      if constexpr (kOverAligned)
        ::operator delete(blocks[b], std::align_val_t(alignof(T)));
      else
        std::free(blocks[b]);
    }
    std::free(blocks);
    blocks = nullptr;
    blockCount = blockCapacity = cnt = 0;
  }

private:
  // Elements aligned beyond what malloc gives (records laid out on cache
  // lines) get blocks from the aligned operator new.
  static constexpr bool kOverAligned = alignof(T) > alignof(std::max_align_t);

  void AddBlock() {
    if (blockCount == blockCapacity) {
      // By 256 pointers while 3 x capacity < 2056, then by three eighths.
      const int grown = blockCapacity + (3 * blockCapacity < 2056 ? 256 : 3 * blockCapacity / 8);
      void* p = RetryRealloc(blocks, sizeof(T*) * static_cast<size_t>(grown));
      QM_ASSERT(p != nullptr);
      blocks = static_cast<T**>(p);
      blockCapacity = grown;
    }
    void* block = kOverAligned ? ::operator new(sizeof(T) * kBlockSize, std::align_val_t(alignof(T)))
                               : RetryMalloc(sizeof(T) * kBlockSize);
    QM_ASSERT(block != nullptr);
    blocks[blockCount++] = static_cast<T*>(block);
  }
  void Check(int idx) const {
    if ((unsigned int)idx >= (unsigned int)cnt)
      AssertFailAt("(unsigned int)idx < (unsigned int)cnt", __FILE__, __LINE__);
  }

  T** blocks = nullptr;
  int blockCount = 0;
  int blockCapacity = 0;
  int cnt = 0;
};
