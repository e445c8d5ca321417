#include "image/spareblock.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

SpareBlockSlot SparePixelBlock;
SpareBlockSlot HalfBlockCache;

void SpareBlockSlot::Lock() {
  for (;;) {
    uint32_t expected = 0;
    if (lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
      return;
    while (lockWord.load(std::memory_order_relaxed) != 0) __builtin_ia32_pause();
  }
}

namespace {

constexpr size_t kPage = 4096, kLarge = size_t(64) << 10;

// Large blocks come from the allocator with up to a page of slack above the
// request (glibc: 4 KiB less 16 bytes on a whole-page request, less on
// others), so a frame of the same size finds its block within a page of
// the usable size; small blocks must match exactly.
bool Serves(size_t usable, size_t bytes) {
  if (bytes < kLarge) return usable == bytes;
  return bytes <= usable && usable - bytes < kPage;
}

}  // namespace

void* SpareBlockSlot::Take(size_t bytes) {
  void* taken = nullptr;
  Lock();
  if (block && Serves(size, bytes)) {
    taken = block;
    block = nullptr;
    size = 0;
  }
  Unlock();
  return taken;
}

void SpareBlockSlot::Give(void* given) {
  if (!given) return;
  // Asked before locking: the lock covers only the swap.
  size_t usable = malloc_usable_size(given);
  Lock();
  void* previous = block;
  block = given;
  size = usable;
  Unlock();
  // The same block given again stays remembered: freeing it would leave
  // the slot handing out memory the allocator gives out again.
  if (previous != given) std::free(previous);
}

void SpareBlockSlot::Drain() {
  Lock();
  void* previous = block;
  block = nullptr;
  size = 0;
  Unlock();
  std::free(previous);
}

// A frame written once otherwise costs a page fault every 4 KiB (thousands
// a 4K frame), which can outweigh the filter that fills it.
void AdviseHugePages(void* p, size_t bytes) {
  constexpr size_t kHuge = size_t(2) << 20;
  if (!p || bytes < 4 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* TakeOrAllocBlock(SpareBlockSlot& slot, size_t bytes) {
  if (bytes >= (size_t(1) << 31)) return nullptr;
  void* p = slot.Take(bytes);
  if (p) return p;
  p = std::malloc(bytes ? bytes : 1);
  AdviseHugePages(p, bytes);
  return p;
}
