// Keeping the frames that will be needed next in the RAM cache before
// anybody asks for them.
//
// The prefetch demon runs on the main thread four times a second (the main
// window's timer 6) and queues frames around the current frame of the
// active shot, in the direction of playback. The read-ahead window serves
// passes that walk a shot's frames in order on worker threads: it keeps a
// fixed number of frames ahead of the lowest frame not yet finished queued
// on the shot's fetcher.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/tab.h"

class QilI;

namespace PrefetchDemon {
// One step; skipped unless prefetching is enabled and undisturbed.
void Tick(QilI* scene);
// The drag bookkeeping of views that scrub the current frame.
void Disable(QilI* scene);
void Enable(QilI* scene);
}  // namespace PrefetchDemon

class ReadAhead {
 public:
  // Sets the window up over first..last (either direction) and queues its
  // first lead frames.
  ReadAhead(QilI* scene, int shot, int first, int last);
  // The pass finished a frame: the window slides past every finished frame
  // and queues what enters it. Safe from many threads at once.
  void FrameDone(int frame);
  int Lead() const { return lead; }

 private:
  void Queue(int frame);

  QilI* scene;
  int32_t shot;
  std::recursive_mutex lock;
  Tab<uint8_t> done;
  int32_t next;
  int32_t lead = 0;
  int32_t step = 0;
  int32_t last;
  int32_t dir;
  int32_t fieldsPerFrame;
};
