// The frame a tracking pass tracks into, converted once for all of the
// pass's trackers: each shot's frame as four 16-bit samples a pixel (the
// fourth the alpha), as ShotImages::GetRegion16 gives it, taken from the
// shot once and filled a band of rows at a time by the first tracker that
// reads the band, so the pass's threads share the conversion. The 8-bit
// coarse fetch reads the frame in place; other fetches get a copy. Fetches
// of other frames, or of rectangles not inside the frame, go to the shot.
//
// Lives for one pass: nothing that changes a shot's pixels or size runs
// while its trackers track.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tracker/trackimages.h"

class ImgBuffer;
class ParallelPool;

class PassFrames {
 public:
  explicit PassFrames(int frame);
  ~PassFrames();
  PassFrames(const PassFrames&) = delete;
  PassFrames& operator=(const PassFrames&) = delete;

  // The shot's images read through this store (the valid area and size
  // as the shot answers them); safe from any thread of the pass.
  TrackImages ImagesOf(ShotImages* shot);

  // Takes the shot's frame and queues all of its bands for conversion
  // before the pass's `trackers` read it, when they would touch about as
  // many bands as the frame has: the pool hands out neighbouring trackers
  // at once, so threads filling bands as they read them queue behind each
  // other. With fewer trackers the frame is filled as it is read.
  void Prepare(ShotImages* shot, int trackers);
  // The bands Prepare queued; FillQueued(i) converts the i-th, at most
  // once, on any thread (the pass's range runs them before its trackers).
  int Queued() const { return static_cast<int>(queue.size()); }
  void FillQueued(int i);
  // Every queued band on `pool` (null: on the caller).
  void FillQueued(ParallelPool* pool);

  struct Held;  // one shot's frame

 private:
  Held* HeldOf(ShotImages* shot);

  const int frame;
  std::mutex lock;  // guards `held`
  std::vector<std::unique_ptr<Held>> held;
  std::vector<std::pair<Held*, int>> queue;  // (frame, band), filled by the caller only
};
