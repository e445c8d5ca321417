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
