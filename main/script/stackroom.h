// How much of the calling thread's stack is left, so that a script's
// recursion can stop with an error before it runs off the end.
#pragma once

#include <cstddef>
#include <cstdint>

// The lowest address of this thread's stack (stacks grow down), found on
// the thread's first call; 1 when it cannot be found.
uintptr_t StackLowOfThisThread();
inline thread_local uintptr_t tmsStackLow = 0;

// Bytes between the caller's frame and the end of its thread's stack; a
// very large number when the thread's stack cannot be found. Every script
// call asks, so the answer is the one subtraction after the first.
inline size_t StackRoomLeft() {
  uintptr_t low = tmsStackLow;
  if (low == 0) low = tmsStackLow = StackLowOfThisThread();
  if (low == 1) return SIZE_MAX;
  // A local's address, not the frame's: asking for the frame would keep a
  // register for the frame pointer in every function this is inlined into.
  char probe;
  const auto here = reinterpret_cast<uintptr_t>(&probe);
  return here > low ? here - low : 0;
}
