// A few threads kept for splitting a short memory-bound job, such as the
// copy of a tile's rows, into bands: started once, so that a job of a
// fraction of a millisecond does not pay for thread starts each time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ml/mlplugin.h"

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

private:
  void start();
  void loop(uint64_t seenJob);

  const int wanted;
  std::mutex caller;  // one run at a time
  std::mutex lock;
  std::condition_variable wake, idle;
  const std::function<void()>* job = nullptr;  // the current run's share, under lock
  uint64_t jobNumber = 0;                      // counts the runs, under lock
  int busy = 0;                                // helpers still in the current run, under lock
  bool stop = false;
  bool started = false;
  std::vector<std::thread> threads;
};

// copyImageSlice, with the rows split into one band per thread of the team
// when the slice is large enough to gain from it. Refuses as copyImageSlice
// does, before anything is copied.
void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team);
// The same while `alongside` runs once on the caller's thread beside the
// copy; what it throws comes before a failure of the copy.
void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team, const std::function<void()>& alongside);

}  // namespace ML::Util
