// Stand-in for the thread pool until it is built: it sizes the pool as the
// real one will and starts no threads, so every task runs on its caller.
#include "core/parallel.h"

#include <unistd.h>

#include "core/globals.h"

int CountProcessors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void ParallelPool::Init(ParallelPool* pool, int requested) {
  NumProcessors = CountProcessors();
  pool->threadCount = requested < NumProcessors ? requested : NumProcessors;
  if (pool->threadCount < 0) pool->threadCount = 0;
}
