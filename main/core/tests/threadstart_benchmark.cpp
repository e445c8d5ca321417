// A thread's start through StartThread beside the raw starts it replaced,
// each to the point where the body has run: joined, or (detached) seen
// through a semaphore, as the pool's and the fetcher's workers start.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <semaphore.h>

#include <thread>

#include "core/base/threadstart.h"

namespace {

void BM_JoinedStdThread(benchmark::State& state) {
  for (auto _ : state) {
    std::thread t([] { benchmark::ClobberMemory(); });
    t.join();
  }
}
BENCHMARK(BM_JoinedStdThread)->UseRealTime();

void BM_JoinedStartThread(benchmark::State& state) {
  for (auto _ : state) {
    std::thread t;
    StartThread("the benchmark", [] { benchmark::ClobberMemory(); }, &t);
    t.join();
  }
}
BENCHMARK(BM_JoinedStartThread)->UseRealTime();

void* Post(void* done) {
  sem_post(static_cast<sem_t*>(done));
  return nullptr;
}

void BM_DetachedPthread(benchmark::State& state) {
  sem_t done;
  sem_init(&done, 0, 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  for (auto _ : state) {
    pthread_t t;
    pthread_create(&t, &attr, Post, &done);
    sem_wait(&done);
  }
  pthread_attr_destroy(&attr);
  sem_destroy(&done);
}
BENCHMARK(BM_DetachedPthread)->UseRealTime();

void BM_DetachedStartThread(benchmark::State& state) {
  sem_t done;
  sem_init(&done, 0, 0);
  for (auto _ : state) {
    StartThread("the benchmark", [&done] { sem_post(&done); });
    sem_wait(&done);
  }
  sem_destroy(&done);
}
BENCHMARK(BM_DetachedStartThread)->UseRealTime();

}  // namespace
