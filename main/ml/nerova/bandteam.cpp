/*
 * Splits a job into numbered bands that the caller and a set of waiting threads draw from one
 * atomic counter. A run publishes its share under the signals' lock, raises the run number to wake
 * the helpers, works beside them and returns only when the last has reported back. The mutex
 * `caller` keeps runs apart, so one job pointer and one busy count are enough. A forked child goes
 * on without the helpers.
 */
#include "ml/nerova/bandteam.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <unistd.h>

#include "core/base/threadstart.h"

namespace ML::Util {

BandTeam::BandTeam(int helpers) : wanted(std::max(helpers, 0)) {}

BandTeam::~BandTeam() {
  if (!ownProcess()) {
    // A forked child holds the helpers' handles but none of the threads,
    // and the signals they waited on or held: neither is joined, taken or
    // destroyed.
    new std::vector<std::thread>(std::move(threads));
    signals.release();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(signals->lock);
    stop = true;
  }
  signals->wake.notify_all();
  for (std::thread& t : threads) t.join();
}

// Under `caller`, so no helper runs yet: each starts knowing the runs so
// far, and waits for the next.
void BandTeam::start() {
  started = true;
  owner = getpid();
  for (int i = 0; i < wanted; ++i) {
    std::thread helper;
    if (!StartThread("a model's band helpers", [this, seen = jobNumber] { loop(seen); }, &helper))
      break;  // the started ones and the caller take every band
    threads.push_back(std::move(helper));
  }
}

void BandTeam::loop(uint64_t seenJob) {
  for (;;) {
    const std::function<void()>* share;
    {
      std::unique_lock<std::mutex> hold(signals->lock);
      // The run number tells a new run, not the job pointer, so a helper that finishes early does
      // not take the same run twice.
      signals->wake.wait(hold, [&] { return stop || jobNumber != seenJob; });
      if (stop) return;
      seenJob = jobNumber;
      share = job;
    }
    (*share)();
    std::lock_guard<std::mutex> hold(signals->lock);
    if (--busy == 0) signals->idle.notify_one();
  }
}

void BandTeam::run(int bands, const std::function<void(int)>& fn, const std::function<void()>* first) {
  if (bands <= 0 && !first) return;
  std::lock_guard<std::mutex> one(caller);
  runHeld(bands, fn, first);
}

bool BandTeam::ownProcess() const {
  return !started || getpid() == owner;
}

bool BandTeam::tryRun(int bands, const std::function<void(int)>& fn) {
  std::unique_lock<std::mutex> one(caller, std::try_to_lock);
  if (!one.owns_lock()) return false;
  if (bands > 0) runHeld(bands, fn, nullptr);
  return true;
}

void BandTeam::runHeld(int bands, const std::function<void(int)>& fn, const std::function<void()>* first) {
  if (!started) start();
  std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
  std::atomic<int> next{0};
  const std::function<void()> share = [&] {
    // Each fetch_add gives out one number: with bands = 3 the takers draw 0, 1 and 2, and whoever
    // draws 3 or more leaves.
    for (int b; (b = next.fetch_add(1)) < bands;) {
      try {
        fn(b);
      } catch (...) {
        failures[static_cast<size_t>(b)] = std::current_exception();
      }
    }
  };
  // A single band is shared with the helpers only when `first` keeps the caller busy meanwhile.
  const bool helped = (bands > 1 || (first && bands > 0)) && !threads.empty() && ownProcess();
  if (helped) {
    {
      std::lock_guard<std::mutex> hold(signals->lock);
      job = &share;
      // The helpers that did start, each of which must report back, even one that finds no band
      // left.
      busy = static_cast<int>(threads.size());
      ++jobNumber;
    }
    signals->wake.notify_all();
  }
  std::exception_ptr firstFailure;
  if (first) {
    try {
      (*first)();
    } catch (...) {
      firstFailure = std::current_exception();
    }
  }
  share();
  if (helped) {
    std::unique_lock<std::mutex> hold(signals->lock);
    // The helpers use `share`, `next` and `failures` on this stack, so returning earlier would
    // take these away under them.
    signals->idle.wait(hold, [&] { return busy == 0; });
    job = nullptr;
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

}  // namespace ML::Util
