// How much of the calling thread's stack is left, so that a script's
// recursion can stop with an error before it runs off the end.
#pragma once

#include <cstddef>
#include <cstdint>

// The lowest address of this thread's stack (stacks grow down), found on
// the thread's first call; 1 when it cannot be found.
uintptr_t StackLowOfThisThread();

// The address below which this thread's stack has less than the reserve
// left: 0 when the stack cannot be found, the highest address until the
// thread's first question finds it.
inline thread_local uintptr_t tmsStackFloor = UINTPTR_MAX;
// The first question of a thread, which finds its floor.
bool StackRoomShortFirst(uintptr_t here, size_t reserve);

// Whether fewer than `reserve` bytes are left between the caller's frame
// and the end of its thread's stack. Every script call asks, so after the
// first question it is one compare; a thread asks with one reserve only.
inline bool StackRoomShort(size_t reserve) {
  // A local's address, not the frame's: asking for the frame would keep a
  // register for the frame pointer in every function this is inlined into.
  char probe;
  const auto here = reinterpret_cast<uintptr_t>(&probe);
  return here < tmsStackFloor && StackRoomShortFirst(here, reserve);
}
