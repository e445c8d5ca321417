#include "image/spareblock.h"

#include <malloc.h>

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

void* SpareBlockSlot::Take(size_t bytes) {
  void* taken = nullptr;
  Lock();
  if (block && size == bytes) {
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
  std::free(previous);
}

void SpareBlockSlot::Drain() {
  Lock();
  void* previous = block;
  block = nullptr;
  size = 0;
  Unlock();
  std::free(previous);
}

void* TakeOrAllocBlock(SpareBlockSlot& slot, size_t bytes) {
  if (bytes >= (size_t(1) << 31)) return nullptr;
  void* p = slot.Take(bytes);
  return p ? p : std::malloc(bytes ? bytes : 1);
}
