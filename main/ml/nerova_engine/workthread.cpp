#include "ml/nerova_engine/workthread.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

#include "core/base/threadstart.h"

namespace ML::Util {

namespace {

// A caller's next job often follows within a fraction of a millisecond (it
// copies a result out and the next input in). Woken from the condition
// variable, this thread would first have to be scheduled again, which
// costs tens of microseconds on a virtual machine; looking for a job this
// long first costs little when none comes.
constexpr auto kAwake = std::chrono::microseconds(300);

// Times this thread was switched out while runnable: a yield that gave the
// core away, or a preemption.
long switchedOut() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

}  // namespace

WorkThread::WorkThread() {
  if (!StartThread("the model engine's work", [this] { loop(); }, &thread))
    throw std::system_error(errno, std::generic_category(), "thread constructor failed");
}

WorkThread::~WorkThread() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    due = true;
  }
  wake.notify_one();
  thread.join();
}

// The look yields the core between looks, and ends as soon as another
// thread took it: then this one shares its core (with the caller, at
// worst), and looking on would only delay the thread that would hand over
// the next job.
void WorkThread::stayAwake() const {
  const auto until = std::chrono::steady_clock::now() + kAwake;
  const long before = switchedOut();
  while (!due.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    if (switchedOut() != before) return;
  }
}

void WorkThread::loop() {
  for (;;) {
    std::function<void()>* job;
    {
      stayAwake();
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return stop || !jobs.empty(); });
      if (stop) return;
      job = &jobs.front();  // stays queued while it runs
    }
    (*job)();
    std::lock_guard<std::mutex> hold(lock);
    jobs.pop_front();
    due = stop || !jobs.empty();
  }
}

void WorkThread::runInThread(const std::function<void()>& f) {
  std::mutex doneLock;
  std::condition_variable doneWake;
  bool done = false;
  std::exception_ptr failure;
  // The wrapper catches what f throws: a job that let it escape would end
  // the process (std::terminate) on a thread no caller can see.
  auto wrapper = [&] {
    try {
      f();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(doneLock);
    done = true;
    doneWake.notify_one();
  };
  {
    std::lock_guard<std::mutex> hold(lock);
    jobs.emplace_back(wrapper);
    due = true;
  }
  wake.notify_one();
  std::unique_lock<std::mutex> hold(doneLock);
  doneWake.wait(hold, [&] { return done; });
  hold.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ML::Util
