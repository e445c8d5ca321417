/*
 * Looks up a thread's stack limits through pthreads and turns them into its cached floor.
 */
#include "script/stackroom.h"

#include <pthread.h>

uintptr_t StackLowOfThisThread() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* base = nullptr;
  size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  const auto low = reinterpret_cast<uintptr_t>(base);
  return rc == 0 && low > 1 ? low : 1;
}

bool StackRoomShortFirst(uintptr_t here, size_t reserve) {
  if (tmsStackFloor == UINTPTR_MAX) {
    const uintptr_t low = StackLowOfThisThread();
    // With a floor of 0, later questions all answer no, since no address lies below it.
    tmsStackFloor = low == 1 ? 0 : low + reserve;
  }
  return here < tmsStackFloor;
}
