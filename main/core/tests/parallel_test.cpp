// The thread pool and the task queues.
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "testing/testutil.h"
#include "testing/threadless.h"

namespace {

// Records every chunk it is given.
class ChunkTask : public ParallelTask {
public:
  void Run(int first, int count, int threadIndex) override {
    std::lock_guard<std::mutex> lock(mutex);
    chunks.emplace_back(first, count);
    threadIndexes.push_back(threadIndex);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex mutex;
  std::vector<std::pair<int, int>> chunks;
  std::vector<int> threadIndexes;
  std::vector<std::thread::id> threads;
};

// Counts how often each index ran.
class CountTask : public ParallelTask {
public:
  CountTask(int first, int n) : first(first), hits(n) {}
  void Run(int start, int count, int) override {
    for (int i = start; i < start + count; i++) hits[i - first].fetch_add(1);
  }
  bool EachOnce() const {
    return std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h == 1; });
  }
  int first;
  std::vector<std::atomic<int>> hits;
};

// One pool for the whole program, as in the application.
ParallelPool* Pool(int threads) {
  static ParallelPool* pools[64] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

TEST(ParallelPool, TenQuantaOverFourThreads) {
  if (CountProcessors() < 4) GTEST_SKIP() << "needs 4 processors";
  ChunkTask task;
  Within(30, [&] { ParallelPool::Run(Pool(4), &task, 0, 10, 0); }, "Run");
  std::sort(task.chunks.begin(), task.chunks.end());
  EXPECT_EQ(task.chunks, (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}, {6, 3}, {9, 1}}));
  for (int index : task.threadIndexes) EXPECT_LT(index, 4);
}

TEST(ParallelPool, RangeBelowOneQuantumRunsOnTheCaller) {
  ChunkTask task;
  ParallelPool::Run(Pool(2), &task, 5, 10, 16);
  EXPECT_EQ(task.chunks, (std::vector<std::pair<int, int>>{{5, 10}}));
  EXPECT_EQ(task.threadIndexes, std::vector<int>{0});
  EXPECT_EQ(task.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// A range of one quantum runs on the caller and leaves the pool free: a
// range started from inside it still reaches the workers. Each of the
// inner range's two chunks waits (bounded) for the other to start.
TEST(ParallelPool, RangeOfOneQuantumLeavesThePoolToRangesInsideIt) {
  if (CountProcessors() < 2) GTEST_SKIP() << "needs 2 processors";
  struct Meet : ParallelTask {
    void Run(int, int, int) override {
      started.fetch_add(1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (started.load() >= 2) met.fetch_add(1);
    }
    std::atomic<int> started{0}, met{0};
  };
  struct Outer : ParallelTask {
    void Run(int, int, int threadIndex) override {
      index = threadIndex;
      ParallelPool::Run(Pool(2), &inner, 0, 2, 1);
    }
    Meet inner;
    int index = -1;
  } outer;
  Within(30, [&] { ParallelPool::Run(Pool(2), &outer, 0, 1, 1); }, "one-quantum range");
  EXPECT_EQ(outer.index, 0);
  EXPECT_EQ(outer.inner.met, 2) << "the inner range ran on one thread";
}

TEST(ParallelPool, WithoutAPoolTheCallerRunsEverything) {
  ChunkTask task;
  ParallelPool::Run(nullptr, &task, 3, 1000, 1);
  EXPECT_EQ(task.chunks, (std::vector<std::pair<int, int>>{{3, 1000}}));
  ChunkTask none;
  ParallelPool::Run(Pool(2), &none, 0, 0, 0);
  EXPECT_TRUE(none.chunks.empty());
}

TEST(ParallelPool, QuantumOneHandsOutSingleIndices) {
  int threads = std::min(4, CountProcessors());
  ChunkTask task;
  Within(30, [&] { ParallelPool::Run(Pool(threads), &task, 100, 1000, 1); }, "Run");
  ASSERT_EQ(task.chunks.size(), 1000u);
  std::sort(task.chunks.begin(), task.chunks.end());
  for (int i = 0; i < 1000; i++) EXPECT_EQ(task.chunks[i], std::make_pair(100 + i, 1));
  for (int index : task.threadIndexes) EXPECT_LT(index, threads);
}

// A range started from inside a task would wait for itself.
TEST(ParallelPool, NestedRangeRunsOnItsCaller) {
  struct Outer : ParallelTask {
    void Run(int first, int count, int) override {
      for (int i = first; i < first + count; i++) {
        CountTask inner(0, 8);
        ParallelPool::Run(Pool(2), &inner, 0, 8, 0);
        if (inner.EachOnce()) ok.fetch_add(1);
      }
    }
    std::atomic<int> ok{0};
  } outer;
  Within(30, [&] { ParallelPool::Run(Pool(2), &outer, 0, 6, 1); }, "nested Run");
  EXPECT_EQ(outer.ok, 6);
}

// Every slot once; a worker takes only its own slot, the caller the rest.
TEST(ParallelPool, EachThreadSlotOnceAndWorkersOnlyTheirOwn) {
  const int threads = std::min(4, CountProcessors());
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), Pool(threads)})
    for (int slots : {0, 1, threads - 1, threads, threads + 5}) {
      std::mutex mutex;
      std::vector<int> hits(std::max(0, slots));
      std::vector<std::thread::id> ran;
      Within(30, [&] {
        ForEachThreadSlot(pool, slots, [&](int t) {
          std::lock_guard<std::mutex> lock(mutex);
          hits.at(t)++;
          ran.push_back(std::this_thread::get_id());
        });
      }, "ForEachThreadSlot");
      for (int t = 0; t < slots; ++t) EXPECT_EQ(hits[t], 1) << "slot " << t << " of " << slots;
      for (const std::thread::id& id : ran)
        if (id != std::this_thread::get_id()) {
          EXPECT_EQ(std::count(ran.begin(), ran.end(), id), 1) << slots << " slots";
        }
    }
}

TEST(ParallelPool, PoolSizeFromPreference27) {
  struct Case {
    int preference;
    int processors;
    int requested;
  };
  const Case cases[] = {
      {0, 8, -1}, {1, 8, 8}, {2, 8, 1}, {3, 8, 4}, {3, 1, 0}, {4, 8, 12}, {4, 3, 4}, {5, 8, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PoolThreadsForPreference(c.preference, c.processors), c.requested) << c.preference;

  // Asking for more threads than processors gives one per processor.
  int processors = CountProcessors();
  EXPECT_EQ(NumProcessors, processors);
  ParallelPool* pool = new ParallelPool;  // its workers live for the process
  ParallelPool::Init(pool, PoolThreadsForPreference(4, processors));
  EXPECT_EQ(pool->threads, processors);
  EXPECT_EQ(PoolThreadCount, processors);
}

int AnswerAssertDialog(int templateId, const char*, const char*) {
  return templateId == 145 ? 7 : 1;
}

TEST(ParallelPoolDeathTest, NegativeCountAsserts) {
  SetDialogAnswerHook(AnswerAssertDialog);
  ChunkTask task;
  EXPECT_EXIT(ParallelPool::Run(Pool(2), &task, 0, -1, 0), testing::KilledBySignal(SIGILL),
              "nquant >= 0");
}

// Many small ranges from several threads at once; every index of every
// range runs exactly once.
TEST(ParallelPool, StressFromSeveralThreads) {
  int threads = std::min(4, CountProcessors());
  ParallelPool* pool = Pool(threads);
  std::atomic<int> bad{0};
  Within(120, [&] {
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; c++)
      callers.emplace_back([&, c] {
        unsigned seed = 12345u + c;
        for (int job = 0; job < 300; job++) {
          seed = seed * 1103515245u + 12345u;
          int n = static_cast<int>(seed >> 8) % 200;
          int quantum = static_cast<int>(seed >> 20) % 4;  // 0 = default
          CountTask task(job, n);
          ParallelPool::Run(pool, &task, job, n, quantum);
          if (!task.EachOnce()) bad.fetch_add(1);
        }
      });
    for (auto& t : callers) t.join();
  }, "pool stress");
  EXPECT_EQ(bad, 0);
}

// Throws from chunks run on the worker threads, never from the caller's:
// the caller's chunks wait (bounded) until a worker has thrown, so the
// throw surely happens on a worker.
class ThrowOnWorkerTask : public ParallelTask {
public:
  void Run(int first, int count, int threadIndex) override {
    if (threadIndex != 0) {
      thrown.store(true);
      throw std::runtime_error("chunk failed");
    }
    for (int i = 0; i < 5000 && !thrown.load(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    callerChunks.fetch_add(1);
  }
  std::atomic<bool> thrown{false};
  std::atomic<int> callerChunks{0};
};

// An exception escaping a task on a worker used to end the process; it is
// the caller's Run that throws it, and the pool goes on working.
TEST(ParallelPool, ExceptionOnAWorkerIsRethrownByRun) {
  int threads = std::min(4, CountProcessors());
  if (threads < 2) GTEST_SKIP() << "needs 2 processors";
  ParallelPool* pool = Pool(threads);
  Within(
      60,
      [&] {
        ThrowOnWorkerTask task;
        EXPECT_THROW(ParallelPool::Run(pool, &task, 0, 1000, 1), std::runtime_error);
        EXPECT_TRUE(task.thrown.load());
        CountTask after(0, 100);
        ParallelPool::Run(pool, &after, 0, 100, 1);
        EXPECT_TRUE(after.EachOnce());
      },
      "Run with a throwing task");
}

TEST(ParallelPool, ExceptionOnTheCallerWaitsForTheWorkers) {
  int threads = std::min(4, CountProcessors());
  ParallelPool* pool = Pool(threads);
  struct Task : ParallelTask {
    void Run(int first, int count, int threadIndex) override {
      if (first == 0) throw std::logic_error("first chunk");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ended.fetch_add(1);
    }
    std::atomic<int> ended{0};
  };
  Within(
      60,
      [&] {
        Task task;
        // Chunk 0 goes first, to the caller or a worker; the others still running
        // end before Run throws, so the task (on this stack) outlives them.
        EXPECT_THROW(ParallelPool::Run(pool, &task, 0, 64, 8), std::logic_error);
        int ended = task.ended.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(task.ended.load(), ended);
      },
      "Run with a throwing first chunk");
}

// Between ranges the workers spin only briefly: an idle pool sleeps.
TEST(ParallelPool, IdleWorkersSleep) {
  int threads = std::min(4, CountProcessors());
  if (threads < 2) GTEST_SKIP() << "needs 2 processors";
  ParallelPool* pool = Pool(threads);
  CountTask task(0, 64);
  ParallelPool::Run(pool, &task, 0, 64, 1);
  bool asleep = false;
  for (int i = 0; i < 500 && !asleep; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    asleep = pool->sleepers.load() == threads - 1;
  }
  EXPECT_TRUE(asleep) << pool->sleepers.load() << " of " << threads - 1 << " workers asleep";
}

using Clock = std::chrono::steady_clock;

// Sleeps in short steps until done() or `end`.
template <typename Done>
void WaitUntil(Done done, Clock::time_point end) {
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Runs a range whose chunks each wait, up to `limit` from its start, for
// `threads` threads to have joined it; whether they all did.
bool EveryThreadJoins(ParallelPool* pool, int threads, std::chrono::seconds limit) {
  std::mutex mutex;
  std::vector<bool> joined(threads, false);
  auto all = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return std::count(joined.begin(), joined.end(), true) == threads;
  };
  const Clock::time_point end = Clock::now() + limit;
  ParallelChunks(pool, 0, 64, 1, [&](int, int, int t) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      joined[t] = true;
    }
    WaitUntil(all, end);
  });
  return all();
}

// The caller wakes the workers only when all of them sleep; otherwise one
// still awake from the last range wakes the others. Each attempt has one
// worker hold a range until the others sleep, then runs a range whose
// chunks wait for every thread to join it; attempts go on until one found
// that worker still awake (a loaded machine may put it to sleep too).
TEST(ParallelPool, AWorkerStillAwakeWakesTheSleepingOnes) {
  const int threads = std::min(4, CountProcessors());
  if (threads < 3) GTEST_SKIP() << "needs 3 processors";
  ParallelPool* pool = Pool(threads);
  int exercised = 0;
  for (int attempt = 0; attempt < 20 && exercised == 0; attempt++) {
    std::atomic<bool> held{false};
    const Clock::time_point holdEnd = Clock::now() + std::chrono::seconds(2);
    ParallelChunks(pool, 0, 64, 1, [&](int, int, int t) {
      if (t == 0)
        WaitUntil([&] { return held.load(); }, holdEnd);
      else if (!held.exchange(true))
        WaitUntil([&] { return pool->sleepers.load() >= threads - 2; }, holdEnd);
    });
    exercised += pool->sleepers.load() == threads - 2;
    ASSERT_TRUE(EveryThreadJoins(pool, threads, std::chrono::seconds(5)))
        << "attempt " << attempt << ": not every thread joined";
  }
}

// A worker whose thread failed to start never sleeps: the caller must wake
// the others when every worker that runs sleeps, not when `threads - 1` do,
// or once they all slept the pool would stay on the caller for good.
TEST(ParallelPool, SleepersAreWokenWhenAWorkerNeverStarted) {
  if (CountProcessors() < 3) GTEST_SKIP() << "needs 3 processors";
  ParallelPool* pool = Pool(3);
  WaitUntil([&] { return pool->started.load() == 2 && pool->sleepers.load() == 2; }, Clock::now() + std::chrono::seconds(5));
  ASSERT_EQ(pool->sleepers.load(), 2) << "the workers never slept";
  pool->threads = 4;  // as when the third worker's thread could not be made
  const bool woken = EveryThreadJoins(pool, 3, std::chrono::seconds(3));
  pool->threads = 3;
  EXPECT_TRUE(woken) << "the sleeping workers were not woken";
}

// The generation wraps after 2^32 ranges; 0 means "no range" to the caller's
// sleep flag, so a range numbered 0 that ended without the caller sleeping
// left a stray wake-up behind, and the next range whose caller sleeps
// returned while its chunks still ran. Quick ranges alternate with ones
// whose caller must sleep: its chunk holds until a worker has taken the
// other one, which ends only later.
TEST(ParallelPool, RangesGoOnAcrossTheGenerationWrap) {
  if (CountProcessors() < 2) GTEST_SKIP() << "needs 2 processors";
  ParallelPool* pool = Pool(2);
  pool->generation.store(0xfffffffeu);
  struct State {
    std::atomic<bool> taken{false};
    std::atomic<int> ended{0};
  };
  auto state = std::make_shared<State>();  // outlives a Run that returns early
  Within(
      30,
      [&] {
        for (int range = 0; range < 6; range++) {
          const bool hold = range % 2 == 0;
          state->taken = false;
          state->ended = 0;
          ParallelChunks(pool, 0, 2, 1, [state, hold](int, int, int t) {
            if (hold && t != 0) {
              state->taken = true;
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } else if (hold) {
              for (int i = 0; i < 2000 && !state->taken; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            state->ended.fetch_add(1);
          });
          EXPECT_EQ(state->ended.load(), 2) << "range " << range << " returned early";
          for (int i = 0; i < 2000 && state->ended.load() < 2; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      "ranges across the wrap");
}

// ------------------------------------------------------------ task queues

std::atomic<int> gDeleted{0};

class HitTask : public QueueTask {
public:
  HitTask(std::vector<std::atomic<int>>* hits, int id, int keep = 0)
      : hits(hits), id(id), keep(keep) {}
  ~HitTask() override { gDeleted.fetch_add(1); }
  void Run(int) override { (*hits)[id].fetch_add(1); }
  int KeepAfterRun() override { return keep; }
  std::vector<std::atomic<int>>* hits;
  int id;
  int keep;
};

// Blocks its worker until opened; says when it started.
class GateTask : public QueueTask {
public:
  GateTask() : started(CreateSemaphore(nullptr, 0, 1000, nullptr)), gate(CreateSemaphore(nullptr, 0, 1000, nullptr)) {}
  ~GateTask() override {
    CloseHandle(started);
    CloseHandle(gate);
  }
  void Run(int) override {
    ReleaseSemaphore(started, 1, nullptr);
    WaitForSingleObject(gate, INFINITE);
  }
  int KeepAfterRun() override { return 1; }
  void WaitStarted() { WaitForSingleObject(started, INFINITE); }
  void Open() { ReleaseSemaphore(gate, 1, nullptr); }
  HANDLE started, gate;
};

TEST(TaskQueue, RunsEveryTaskAndDeletesIt) {
  std::vector<std::atomic<int>> hits(50);
  gDeleted = 0;
  TaskQueue queue;
  Within(30, [&] {
    TaskQueue::Init(&queue, 0, 3);
    for (int i = 0; i < 50; i++) TaskQueue::Add(&queue, new HitTask(&hits, i));
    TaskQueue::WaitIdle(&queue);
    TaskQueue::Shutdown(&queue);
  }, "queue");
  for (auto& h : hits) EXPECT_EQ(h, 1);
  EXPECT_EQ(gDeleted, 50);
}

// Where no worker can be had (an address-space limit) the pool's caller
// and a queue's Add do every piece of work themselves, and a queue's end
// waits for no worker that never ran; before, the refusal went unsaid and
// the queue's Shutdown waited for ever.
TEST(TaskQueue, PoolAndQueuesWithoutWorkersStillDoAllTheWork) {
  struct Case {
    const char* name;
    std::function<bool()> work;
  } cases[] = {
      {"the pool",
       [] {
         ParallelPool pool;
         ParallelPool::Init(&pool, 4);
         CountTask task(0, 100);
         ParallelPool::Run(&pool, &task, 0, 100, 1);
         return task.EachOnce();
       }},
      {"a queue", [] {
         std::vector<std::atomic<int>> hits(50);
         gDeleted = 0;
         TaskQueue queue;
         TaskQueue::Init(&queue, 2, 3);
         for (int i = 0; i < 50; i++) TaskQueue::Add(&queue, new HitTask(&hits, i));
         TaskQueue::WaitIdle(&queue);
         TaskQueue::Shutdown(&queue);
         return gDeleted == 50 && std::all_of(hits.begin(), hits.end(), [](auto& h) { return h == 1; });
       }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunWithoutThreads(c.work, size_t{64} << 20, 20), "refused and said") << c.name;
}

TEST(TaskQueue, BoundedQueueIsFullAfterTwoWaiting) {
  std::vector<std::atomic<int>> hits(3);
  TaskQueue queue;
  GateTask gate;
  Within(30, [&] {
    TaskQueue::Init(&queue, 2, 1);
    TaskQueue::Add(&queue, &gate);
    gate.WaitStarted();  // taken: its place is free again
    TaskQueue::Add(&queue, new HitTask(&hits, 0));
    TaskQueue::Add(&queue, new HitTask(&hits, 1));
    // No place left: a third Add would wait here.
    EXPECT_EQ(WaitForSingleObject(queue.slots, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread third([&] { TaskQueue::Add(&queue, new HitTask(&hits, 2)); });
    gate.Open();
    third.join();
    TaskQueue::WaitIdle(&queue);
    TaskQueue::Shutdown(&queue);
  }, "bounded queue");
  for (auto& h : hits) EXPECT_EQ(h, 1);
}

TEST(TaskQueue, TaskThatKeepsItselfIsNeverDeleted) {
  std::vector<std::atomic<int>> hits(2);
  HitTask kept(&hits, 0, 1), keptQueued(&hits, 1, 1);
  gDeleted = 0;
  TaskQueue queue;
  GateTask gate;
  Within(30, [&] {
    TaskQueue::Init(&queue, 0, 1);
    TaskQueue::Add(&queue, &kept);
    TaskQueue::WaitIdle(&queue);
    TaskQueue::Add(&queue, &gate);
    gate.WaitStarted();
    TaskQueue::Add(&queue, &keptQueued);
    TaskQueue::DiscardPending(&queue);
    gate.Open();
    TaskQueue::WaitIdle(&queue);
    TaskQueue::Shutdown(&queue);
  }, "keep");
  EXPECT_EQ(hits[0], 1);
  EXPECT_EQ(hits[1], 0);
  EXPECT_EQ(gDeleted, 0);
}

TEST(TaskQueue, ShutdownRunsWhatIsQueued) {
  std::vector<std::atomic<int>> hits(20);
  TaskQueue queue;
  GateTask gate;
  Within(30, [&] {
    TaskQueue::Init(&queue, 0, 2);
    TaskQueue::Add(&queue, &gate);
    gate.WaitStarted();
    for (int i = 0; i < 20; i++) TaskQueue::Add(&queue, new HitTask(&hits, i));
    gate.Open();
    TaskQueue::Shutdown(&queue);
  }, "shutdown");
  for (auto& h : hits) EXPECT_EQ(h, 1);
}

// The work signals (and places) of discarded tasks must not end workers or
// block later tasks.
TEST(TaskQueue, TasksAfterDiscardStillRun) {
  struct Case {
    int bound, threads;
  };
  for (Case c : {Case{0, 1}, Case{0, 3}, Case{2, 1}, Case{3, 2}}) {
    std::vector<std::atomic<int>> hits(40);
    gDeleted = 0;
    TaskQueue queue;
    std::vector<std::unique_ptr<GateTask>> gates;  // one per worker: none is free
    for (int i = 0; i < c.threads; i++) gates.push_back(std::make_unique<GateTask>());
    Within(30, [&] {
      TaskQueue::Init(&queue, c.bound, c.threads);
      for (auto& gate : gates) {
        TaskQueue::Add(&queue, gate.get());
        gate->WaitStarted();
      }
      int queued = c.bound ? c.bound : 10;
      for (int i = 0; i < queued; i++) TaskQueue::Add(&queue, new HitTask(&hits, 39));
      TaskQueue::DiscardPending(&queue);
      EXPECT_EQ(gDeleted, queued);
      for (auto& gate : gates) gate->Open();
      for (int i = 0; i < 30; i++) TaskQueue::Add(&queue, new HitTask(&hits, i));
      TaskQueue::WaitIdle(&queue);
      for (int i = 0; i < 30; i++) EXPECT_EQ(hits[i], 1) << i;
      TaskQueue::Shutdown(&queue);
    }, "discard");
    EXPECT_EQ(hits[39], 0);
  }
}

TEST(TaskQueue, StressFromSeveralThreads) {
  constexpr int kProducers = 4, kPerProducer = 2000;
  std::vector<std::atomic<int>> hits(kProducers * kPerProducer);
  TaskQueue queue;
  Within(120, [&] {
    TaskQueue::Init(&queue, 16, 3);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++)
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; i++)
          TaskQueue::Add(&queue, new HitTask(&hits, p * kPerProducer + i));
      });
    for (auto& t : producers) t.join();
    TaskQueue::WaitIdle(&queue);
    TaskQueue::Shutdown(&queue);
  }, "queue stress");
  int wrong = 0;
  for (auto& h : hits) wrong += h != 1;
  EXPECT_EQ(wrong, 0);
}

TEST(WorkBuffer, InitAndRelease) {
  WorkBuffer buffer;
  buffer.Init(16);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.len, 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(buffer.data[i], 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(WaitForSingleObject(buffer.ready, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(buffer.ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  WorkBuffer empty;
  empty.Init(0);
  EXPECT_EQ(empty.data, nullptr);
}

}  // namespace
