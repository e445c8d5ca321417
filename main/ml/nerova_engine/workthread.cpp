#include "ml/nerova_engine/workthread.h"

#include <exception>

namespace ML::Util {

WorkThread::WorkThread() : thread([this] { loop(); }) {}

WorkThread::~WorkThread() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_one();
  thread.join();
}

void WorkThread::loop() {
  for (;;) {
    std::function<void()>* job;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return stop || !jobs.empty(); });
      if (stop) return;
      job = &jobs.front();  // stays queued while it runs
    }
    (*job)();
    std::lock_guard<std::mutex> hold(lock);
    jobs.pop_front();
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
  }
  wake.notify_one();
  std::unique_lock<std::mutex> hold(doneLock);
  doneWake.wait(hold, [&] { return done; });
  hold.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ML::Util
