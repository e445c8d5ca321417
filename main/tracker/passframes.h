// The frame a tracking pass tracks into, taken from each shot once for all
// of the pass's trackers: one reference held for the pass, and every fetch
// of that frame converted straight from it into the region layout (four
// 16-bit samples a pixel, the fourth the alpha), as ShotImages::GetRegion16
// gives it. Only the rows a tracker asks for are converted, by the thread
// that asks, so the pass's threads neither wait for one another nor write
// a frame-sized copy. Fetches of other frames, or of rectangles not inside
// the frame, go to the shot.
//
// Lives for one pass: nothing that changes a shot's pixels or size runs
// while its trackers track.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "tracker/trackimages.h"

class PassFrames {
 public:
  // step (+1 or -1), when given, is the direction of the run the pass
  // belongs to: once a shot's frame is in hand, the frames after it are
  // read ahead (ReadAheadOfShot).
  explicit PassFrames(int frame, int step = 0);
  ~PassFrames();
  PassFrames(const PassFrames&) = delete;
  PassFrames& operator=(const PassFrames&) = delete;

  // The shot's images read through this store (the valid area and size
  // as the shot answers them); safe from any thread of the pass.
  TrackImages ImagesOf(ShotImages* shot);

  struct Held;  // one shot's frame

 private:
  const int frame, step;
  std::mutex lock;  // guards `held`
  std::vector<std::unique_ptr<Held>> held;
};
