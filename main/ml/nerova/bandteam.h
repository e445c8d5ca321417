// A few threads kept for splitting a short job, such as the copy of a
// tile's rows or the rasterising of a mask's rows, into bands: started
// once, so that a job of a fraction of a millisecond does not pay for
// thread starts each time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace ML::Util {

class BandTeam {
public:
  // helpers >= 0 threads beside the caller, started on the first run.
  explicit BandTeam(int helpers);
  // Joins the helpers; no run may be in progress.
  ~BandTeam();
  BandTeam(const BandTeam&) = delete;
  BandTeam& operator=(const BandTeam&) = delete;

  // The threads meant to take bands: the helpers and the caller.
  int size() const { return wanted + 1; }
  // Runs fn(0) .. fn(bands - 1), taken in turn by the caller and the
  // helpers, and waits for all. Then the lowest failing band's exception is
  // thrown as it was thrown. Helpers that cannot be started leave their
  // bands to the others. Callers are served one at a time. A `first` job
  // runs on the caller's own thread before it takes bands (a network's run
  // stays on the thread that holds its model's lock); what it throws comes
  // before any band's failure.
  void run(int bands, const std::function<void(int)>& fn, const std::function<void()>* first = nullptr);
  // The same when no other caller is being served; false, having run
  // nothing, when one is (a caller with a job it can do alone need not
  // wait for the team).
  bool tryRun(int bands, const std::function<void(int)>& fn);

private:
  // Under `caller`.
  void runHeld(int bands, const std::function<void(int)>& fn, const std::function<void()>* first);
  void start();
  void loop(uint64_t seenJob);
  // False in a child forked after the helpers started: it has none of
  // them, and its caller takes every band.
  bool ownProcess() const;

  const int wanted;
  std::mutex caller;  // one run at a time
  // On the heap: a child forked while a helper waited on them, or held the
  // lock, leaves them be.
  struct Signals {
    std::mutex lock;
    std::condition_variable wake, idle;
  };
  std::unique_ptr<Signals> signals = std::make_unique<Signals>();
  const std::function<void()>* job = nullptr;  // the current run's share, under lock
  uint64_t jobNumber = 0;                      // counts the runs, under lock
  int busy = 0;                                // helpers still in the current run, under lock
  bool stop = false;
  bool started = false;
  pid_t owner = 0;  // the process that started the helpers
  std::vector<std::thread> threads;
};

}  // namespace ML::Util
