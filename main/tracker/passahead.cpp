/*
 * Queues prefetches of shot frames for tracking passes: PassStep turns a direction code into +1 or
 * -1, and the queueing functions walk that way from a frame and count their requests.
 */
#include "tracker/passahead.h"

#include <algorithm>

#include "image/fetcher.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

int ReadAheadOfShot(ShotImages* shot, int frame, int step) {
  Fetcher* fetcher = shot ? shot->GetFetcher() : nullptr;
  if (!fetcher || (step != 1 && step != -1)) return 0;
  const int ahead = std::clamp(fetcher->ParallelReads(), 1, kMaxPassAhead);
  const int frames = shot->scene->GetShotFrameCount(shot->shot);
  int queued = 0;
  for (int k = 1; k <= ahead; ++k) {
    const int f = frame + k * step;
    // From frame 10 of a 13-frame shot, step 1 and four parallel reads queue 11 and 12, and 2 is
    // returned.
    if (f < 0 || f >= frames) break;
    shot->scene->PrefetchShotFrame(shot->shot, f);
    ++queued;
  }
  return queued;
}

int QueuePassFrames(ShotImages* shot, int frame, int step) {
  Fetcher* fetcher = shot ? shot->GetFetcher() : nullptr;
  if (!fetcher || fetcher->ParallelReads() < 2) return 0;
  if (frame < 0 || frame >= shot->scene->GetShotFrameCount(shot->shot)) return 0;
  shot->scene->PrefetchShotFrame(shot->shot, frame);
  return 1 + ReadAheadOfShot(shot, frame, step);
}

int PassStep(QilI* s, int direction) {
  if (direction == 0) return 1;
  if (direction == 1) return -1;
  return s->ui.pbRate < 0 ? -1 : 1;
}
