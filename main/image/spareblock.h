// One-block recycle slots for pixel memory. Frames of a shot share one size,
// so the block of a dropped frame can serve the next frame without a trip
// through the system allocator. A block is reused when it holds the needed
// size: exactly its usable size below 64 KiB, within the page of slack the
// allocator leaves from there up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class SpareBlockSlot {
public:
  // The remembered block when it serves `bytes` (see above), else null.
  void* Take(size_t bytes);
  // Remembers a block the caller owned (from malloc); the block remembered
  // before is freed outside the lock (unless it is this same block).
  void Give(void* block);
  // Frees the remembered block (tests and memory pressure).
  void Drain();

private:
  void Lock();
  void Unlock() { lockWord.store(0, std::memory_order_release); }

  void* block = nullptr;
  size_t size = 0;
  std::atomic<uint32_t> lockWord{0};
};

// The slot of the integer and float pixel buffers.
extern SpareBlockSlot SparePixelBlock;
// The slot of the half-float buffers, separate from the one above.
extern SpareBlockSlot HalfBlockCache;

// Asks for huge pages under the whole 2 MiB pages of a new block of at
// least 8 MiB (frame-sized planes); smaller blocks and kernels without them
// are left as they are.
void AdviseHugePages(void* block, size_t bytes);

// A new block for a buffer: the slot's block of exactly that size, or one
// plain malloc attempt (no out-of-memory retry: the caller falls back to a
// placeholder). Sizes of 2^31 bytes or more are outside the data model and
// give null.
void* TakeOrAllocBlock(SpareBlockSlot& slot, size_t bytes);
