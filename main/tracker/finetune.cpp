/*
 * Prepares a list of trackers with common settings, then walks the shot frame by frame and either
 * tracks them again or refines the keys they have. The spacing setting alone picks the branch:
 * above 1 re-tracks, 1 refines. Re-tracking changes shot and tracker fields for the duration of
 * the loop and sets them afterwards, so cancelling leaves the loop rather than the function.
 * Refinement shares each frame's trackers out to the thread pool, where results are written under
 * the scene's write lock.
 */
#include "tracker/finetune.h"

#include <algorithm>
#include <mutex>

#include "core/base/globals.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/finestage.h"
#include "tracker/trackframe.h"
#include "tracker/tracktrackers.h"

namespace {

struct Settings {
  int spacing;
  double size, aspect, searchU, searchV;
};

// Scripts and files can hold any spacing; below 1 it would thin nothing
// yet still switch the run, above 1000 it outruns every shot.
Settings ReadSettings(QilI* s) {
  return {FineTuneKeySpacing(s->GetInt(A_SCENE, ScnF::FtuneKeySpacing)), s->GetDouble(A_SCENE, ScnF::FtuneTrackerSize),
          s->GetDouble(A_SCENE, ScnF::FtuneTrackerAspect), s->GetDouble(A_SCENE, ScnF::FtuneUSearch),
          s->GetDouble(A_SCENE, ScnF::FtuneVSearch)};
}

// The done mark is written directly: the locking command's side effects
// (feature links cleared, disabled frames stripped) are not wanted here.
void SetDoneMark(QilI* s, int t, int on) { s->SetInt(on, A_TRACKER, t, TrkF::IsDone); }

// Old keys are deleted before the new values are set at frame 0; the other way round, the deletion
// could take the new ones too.
void ApplyShape(QilI* s, int t, const Settings& c) {
  s->DeleteSizeKeys(t, 0, 8);
  s->SetSizeAndAspect(t, 0, c.size, c.aspect);
  s->DeleteSearchKeys(t, 0, 8);
  s->SetSearchSize(t, 0, c.searchU, c.searchV);
}

// The first frame of a longer shot reports 0 and the last 100: from 1 to 5, frame 3 gives 50. The
// one-frame case is split off to avoid dividing by zero.
void Report(std::atomic<double>* progress, int done, int start, int stop) {
  if (!progress) return;
  *progress = stop == start ? 100.0 : 100.0 * done / (stop - start);
}

}  // namespace

int FineTuneKeySpacing(int spacing) { return std::clamp(spacing, 1, 1000); }

// With keys on every frame 0 to 20 and spacing 8, the first pass deletes 1 to 7 and goes on from
// 8, the next deletes 9 to 15, the last 17 to 19. Keys 0, 8, 16 and 20 stay.
void ThinKeys(QilI* s, int t, int start, int stop, int spacing) {
  for (int i = start; i <= stop;) {
    if (!s->HasKeyAt(t, i)) {
      ++i;
      continue;
    }
    const int limit = std::min(i + spacing, stop);
    int b = i + 1;
    while (b <= limit && s->HasKeyAt(t, b)) ++b;
    if (b - 1 - i >= 2) s->DeleteKeysInRange(t, i + 1, b - 2, true);
    // A lone key has b - 1 equal to i, so without the i + 1 the loop would never advance.
    i = std::max(i + 1, b - 1);
  }
}

void RefineTrackerTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    const int t = (*trackers)[i];
    double p[2], merit = 0;
    const int flags = scene->GetPos2D(t, frame, &p[0], &p[1], &merit);
    // Both bits are required: a frame that is valid but only tracked, or keyed but not valid,
    // stays untouched.
    if ((flags & (kTrkValid | kTrkKey)) != (kTrkValid | kTrkKey)) continue;
    if (RefineFrame(scene, t, frame, p, &merit, refine) == 0) continue;
    // The lock is taken after the refinement, so the threads compute side by side and wait for
    // each other only while writing.
    std::lock_guard<std::recursive_mutex> hold(scene->writeLock);
    scene->SetKey(t, frame, p[0], p[1], false);
    // Writes back the flags read at the start, together with the new position and merit.
    scene->SetPos2D(t, frame, flags, p[0], p[1], false, merit);
  }
}

int FineTuneTrackers(QilI* s, int object, int selectedOnly, int resetLinks, std::atomic<double>* progress,
                     const std::atomic<int>* cancel) {
  Tab<int> list;
  int shot;
  if (selectedOnly) {
    s->GetSelectedList(&list, 0);
    shot = s->activeShot;
  } else {
    const int n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers);
    for (int i = 0; i < n; ++i) list.Add(s->GetInt(A_OBJ, object, ObjF::Trackers, i));
    shot = s->GetInt(A_OBJ, object, ObjF::Shot);
  }
  const Settings c = ReadSettings(s);
  const int start = s->GetInt(A_SHOT, shot, ShotF::Start);
  const int stop = s->GetInt(A_SHOT, shot, ShotF::Stop);
  const bool retrack = c.spacing > 1;

  for (int t : list) {
    SetDoneMark(s, t, 0);
    if (resetLinks) s->ClearBlipLink(t);
    if (retrack) s->SetType(t, kKindPattern);
    ApplyShape(s, t, c);
    if (!retrack) continue;
    s->SetSmooth(t, c.spacing);
    s->SetInt(0, A_TRACKER, t, TrkF::AutoKey);
    // Thinning comes before the tracking loop, so the re-track works from the remaining keys only.
    ThinKeys(s, t, start, stop, c.spacing);
  }

  if (retrack) {
    // The shot's own mode is kept here and put back after the loop, on a cancelled run as well.
    const int mode = s->GetInt(A_SHOT, shot, ShotF::HandHeld);
    s->SetInt(kPredictRetrack, A_SHOT, shot, ShotF::HandHeld);
    for (int f = start; f <= stop; ++f) {
      // The flag is looked at between frames, so a frame already begun is completed.
      if (cancel && *cancel) break;
      TrackTrackers(s, 2, f, &list);
      Report(progress, f - start, start, stop);
    }
    s->SetInt(mode, A_SHOT, shot, ShotF::HandHeld);
    for (int t : list) s->SetInt(c.spacing, A_TRACKER, t, TrkF::AutoKey);
  } else {
    for (int f = start; f <= stop; ++f) {
      if (cancel && *cancel) break;
      RefineTrackerTask task(s, f, &list, 1.0);
      // Without a pool the whole list is refined on the calling thread, with the same result.
      if (ThePool) ParallelPool::Run(ThePool, &task, 0, list.Count(), 1);
      else task.Run(0, list.Count(), 0);
      Report(progress, f - start, start, stop);
    }
  }
  for (int t : list) SetDoneMark(s, t, 1);
  return 0;
}
