#include "script/stackroom.h"

#include <pthread.h>

#include <cstdint>

namespace {

// The lowest address of this thread's stack (stacks grow down); 0 when the
// thread's attributes cannot be read.
uintptr_t StackLow() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  return rc == 0 ? reinterpret_cast<uintptr_t>(base) : 0;
}

}  // namespace

size_t StackRoomLeft() {
  thread_local const uintptr_t low = StackLow();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0) return SIZE_MAX;
  return here > low ? here - low : 0;
}
