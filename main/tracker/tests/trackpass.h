// A parallel tracking pass of the tests and the benchmark: every tracker of
// a list into one frame on the pool, one frame description per thread, the
// other trackers' positions taken before the pass.
#pragma once

#include <vector>

#include "core/parallel.h"
#include "scene/qili.h"
#include "tracker/trackframe.h"

// A pool that lives as long as the process, as its workers do (they never
// end): one per thread count asked for.
inline ParallelPool* ProcessPool(int threads) {
  static ParallelPool* pools[64] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

class TrackPassTask : public ParallelTask {
 public:
  QilI* scene = nullptr;
  const std::vector<int>* trackers = nullptr;
  int frame = 0;
  const TrackImages* images = nullptr;
  std::vector<TrackFrameInfo>* infos = nullptr;
  OtherTrackers* before = nullptr;
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) {
      TrackFrameArgs a;
      a.images = images;
      a.info = &(*infos)[thread];
      a.before = before;
      a.deferZWT = true;
      TrackFrame(scene, (*trackers)[i], frame, a);
    }
  }
};

inline void TrackPass(QilI* scene, ParallelPool* pool, const std::vector<int>& trackers,
                      int frame, const TrackImages& images, std::vector<TrackFrameInfo>* infos) {
  const int n = static_cast<int>(trackers.size());
  PrepareTrackPass(scene, trackers.data(), n, frame);
  PassSnapshot before(scene, trackers.data(), n, frame - 1, frame, pool);
  for (TrackFrameInfo& info : *infos) {
    images.Size(&info.width, &info.height);
    images.ValidRect(frame, info.valid);
  }
  TrackPassTask task;
  task.scene = scene;
  task.trackers = &trackers;
  task.frame = frame;
  task.images = &images;
  task.infos = infos;
  task.before = &before;
  ParallelPool::Run(pool, &task, 0, n, 1);
  RefreshZWTsAfterPass(scene, trackers.data(), n);
}
