/*
 * Requests frames ahead of need in two ways. Tick walks once from the current frame in the
 * playback direction, skipping cached frames and spending a limited budget of requests. ReadAhead
 * instead keeps a table of finished frames under a lock and, as FrameDone moves its low edge
 * forward, queues the frame a fixed distance ahead.
 */
#include "image/fdemon.h"

#include <cmath>

#include "core/base/assert.h"
#include "image/framecache.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {
constexpr unsigned kViewPrefetch = 0x8000;  // the scene's prefetch-enable bit

bool ShotUsable(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  return images && images->GetFetcher() && images->IsCurrent();
}
}  // namespace

void PrefetchDemon::Disable(QilI* scene) {
  // A nesting count, not a flag: each Disable needs its own Enable before Tick works again.
  ++scene->prefetch_disable_count;
  QM_ASSERT(scene->prefetch_disable_count < 100);
}

void PrefetchDemon::Enable(QilI* scene) {
  --scene->prefetch_disable_count;
  QM_ASSERT(scene->prefetch_disable_count >= 0);
}

void PrefetchDemon::Tick(QilI* scene) {
  int shot = scene->activeShot;
  if (!(scene->viewFlags & kViewPrefetch) || scene->prefetch_disable_count != 0) return;
  if (scene->mainWindow && !IsWindowEnabled(scene->mainWindow)) return;
  if (IsModalRunning() || scene->holding) return;
  if (shot < 0 || scene->GetSafeType(A_SHOT) != DT_NOD || shot >= scene->GetCount(A_SHOT) || !ShotUsable(scene, shot))
    return;
  if (FrameCacheList::UnderPressure()) return;

  // From here to the loop, positions are divided by the field factor; they are multiplied back
  // when a frame is requested.
  int fpf = scene->GetShotFieldFactor(shot);
  int cur = scene->currentFrame / fpf;
  int start = scene->GetInt(A_SHOT, shot, ShotF::Start) / fpf;
  int stop = scene->GetInt(A_SHOT, shot, ShotF::Stop) / fpf;
  int lo = scene->playStart / fpf, hi = scene->playStop / fpf;
  // Outside the play range the walk wraps over the whole shot instead.
  if (cur < lo || cur > hi) {
    lo = start;
    hi = stop;
  }
  // The rate, held to 4..60, sets the budget. At rate 24 during playback fg is 48, but a 40-frame
  // shot caps it at 20.
  int count = static_cast<int>(std::lround(scene->GetDouble(A_SHOT, shot, ShotF::Rate)));
  if (count < 5) count = 4;
  if (count > 60) count = 60;
  int fg = scene->playState != 0 ? 2 * count : count;
  int half = static_cast<int>((stop - start + 1) * 0.5);
  if (fg > half) fg = half;
  int budget = FrameCacheList::NearlyFull() && scene->playState != 1 ? 0 : count;

  Tab<uint8_t> present;
  scene->GetShotCachedFrames(shot, &present);
  bool backwards = scene->ui.pbRate < 0;
  int f = cur;
  for (int j = 0; budget > 0 && j < stop - start + 1; ++j) {
    bool cached = f >= 0 && f < present.Count() && present[f] == 1;
    if (!cached) {
      int answer = j < fg ? scene->PrefetchShotFrame(shot, f * fpf) : scene->RequestShotFrame(shot, f * fpf);
      // Only an answer of 0 uses up budget; cached frames cost nothing.
      if (answer == 0) --budget;
    }
    if (backwards)
      f = f <= lo ? hi : f - 1;
    else
      f = f >= hi ? lo : f + 1;
  }
  if (scene->HasShotCacheChanged(shot) && scene->timeBar)
    RedrawWindow(scene->timeBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

ReadAhead::ReadAhead(QilI* sc, int s, int first, int lastFrame) : scene(sc), shot(s), next(first), last(lastFrame) {
  dir = lastFrame >= first ? 1 : -1;
  fieldsPerFrame = scene->GetShotFieldFactor(shot);
  int n = std::abs(lastFrame - first) + 1;
  lead = static_cast<int>(std::lround(0.8 * n));
  // Six frames give 5 and switch the window off; seven give 6, and 100 give 80, cut to 60.
  if (lead < 6) lead = 0;
  if (lead > 60) lead = 60;
  step = lead * dir;
  // The table is indexed by absolute frame number, so it reaches the higher end in either
  // direction.
  int size = (first > lastFrame ? first : lastFrame) + 1;
  for (int i = 0; i < size; ++i) done.Add(0);
  for (int i = 0; i < lead; ++i) Queue(first + dir * i);
}

void ReadAhead::Queue(int frame) { scene->PrefetchShotFrame(shot, frame); }

void ReadAhead::FrameDone(int frame) {
  if (lead == 0) return;
  std::lock_guard<std::recursive_mutex> g(lock);
  done[frame] = 1;
  // With lead 60 from frame 0, finishing 1 first moves nothing; finishing 0 then considers 60 and
  // 61, and next becomes 2.
  while ((dir == 1 ? next < last : next > last) && done[next] == 1) {
    int a = next + step;
    if (dir == 1 ? a > last : a < last) break;
    bool opensFrame = fieldsPerFrame == 1 || (dir == 1 ? (a & 1) == 1 : (a & 1) == 0);
    if (done[a] == 0 && opensFrame) Queue(a);
    next += dir;
  }
}
