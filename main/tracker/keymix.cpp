// After a key edit: the re-tracking around the key (key smooth) and the keys
// generated from a two-key tracker's 3-D position; see trackeraxs.h.
#include <algorithm>
#include <mutex>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// A field that holds no integer reads as 0, so the callers treat it as switched off.
int IntField(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}

// The two smoothing passes of one tracker: index 0 backward in slots 0-1,
// index 1 forward in slots 2-3, so both can run at once.
class UpdateMixingTask : public ParallelTask {
 public:
  UpdateMixingTask(TrackerAccess* axs, int t, int f) : axs(axs), t(t), f(f) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) {
      if (i == 0)
        axs->RetrackMixZone(t, f, -1, 0);
      else
        axs->RetrackMixZone(t, f, +1, 2);
    }
  }

 private:
  TrackerAccess* axs;
  int t, f;
};

}  // namespace

void TrackerAccess::ShotRangeOf(int t, int* first, int* last) {
  Scene* db = Db();
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  *first = db->GetInt(A_SHOT, shot, ShotF::Start);
  *last = db->GetInt(A_SHOT, shot, ShotF::Stop);
}

// Either regenerates the automatic keys or re-tracks around the key at f, never both. Trackers
// marked done are left alone.
void TrackerAccess::UpdateMixing(int t, int f) {
  if (IsDone(t)) return;
  Scene* db = Db();
  QilI* q = Q();
  const int mode = q->keyAutogen;
  const bool zwt = IntField(db, t, TrkF::ZeroWeighted) != 0;
  // Mode 2 admits any tracker, mode 1 only zero-weighted ones. Without a solved path on the owner,
  // control falls through to the smoothing below.
  if ((mode == 2 || (mode == 1 && zwt)) && KeyCount(t) == 2 && IntField(db, t, TrkF::AutoKey) != 0) {
    const int obj = db->GetInt(A_TRACKER, t, TrkF::Owner);
    if (db->GetSafeType(A_OBJ, obj, ObjF::SolvedPath) == DT_LIS &&
        db->GetCount(A_OBJ, obj, ObjF::SolvedPath) > 0) {
      GenerateKeys(t);
      return;
    }
  }
  if (!q->autoSmooth || IntField(db, t, TrkF::Kind) != 0 || IntField(db, t, TrkF::Smooth) == 0)
    return;
  if (ThePool && ThePool->threads > 1) {
    UpdateMixingTask task(this, t, f);
    ParallelPool::Run(ThePool, &task, 0, 2, 1);
  } else {
    // One after the other, the two passes can share slot 0.
    RetrackMixZone(t, f, -1, 0);
    RetrackMixZone(t, f, +1, 0);
  }
}

// Walks away from the key at f for at most m - 1 frames: with m = 4, f = 100 and d = -1 it
// re-tracks 99, 98 and 97. The shot's end, an unvisited or disabled frame, or another key ends the
// walk early.
void TrackerAccess::RetrackMixZone(int t, int f, int d, int slot) {
  const int m = IntField(Db(), t, TrkF::Smooth);
  if (m < 2) return;
  int first, last;
  ShotRangeOf(t, &first, &last);
  for (int i = 1; i < m; ++i) {
    const int g = f + i * d;
    if (g < first || g > last) return;
    {
      // The other side's pass may be adding an automatic key. The track
      // itself never grows: only frames already visited are re-tracked.
      std::lock_guard<std::recursive_mutex> hold(writeLock);
      // The lock covers only these checks and is released before TrackFrame.
      if (!(GetKeyFlags(t, g) & kTrkVisited) || !IsEnabled(t, g) || FindKey(t, g) >= 0) return;
    }
    TrackFrame(t, g, nullptr, nullptr, slot);
  }
}

void TrackerAccess::GenerateKeys(int t) {
  Scene* db = Db();
  const int k = IntField(db, t, TrkF::AutoKey);
  if (k == 0 || KeyCount(t) < 2) return;
  const bool wasZwt = IntField(db, t, TrkF::ZeroWeighted) != 0;
  // The tracker counts as zero-weighted only until the last line puts the flag back, so an early
  // return in between would leave it changed.
  if (!wasZwt) db->SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  UpdateZWT(t);
  Tab<int> keys;
  if (IntField(db, t, TrkF::SolveState) == 1) {
    // The enabled keys are copied before generate runs, because generate sets keys on the same
    // tracker.
    for (int i = 0; i < KeyCount(t); ++i) {
      double u, v;
      int frame;
      GetKey(t, i, &u, &v, true, &frame);
      if (IsEnabled(t, frame)) keys.Append(frame);
    }
  }
  if (keys.Count() >= 2) {
    int first, last;
    ShotRangeOf(t, &first, &last);
    auto generate = [&](int g) {
      double u, v;
      // A frame that is disabled or has no projection is skipped, and the spacing carries on past
      // it.
      if (!IsEnabled(t, g) || !ProjectSolved(t, g, &u, &v)) return;
      SetKey(t, g, u, v, false);
      TrackFrame(t, g, nullptr, nullptr, 0);
    };
    const int n = keys.Count();
    auto before = [&] {
      for (int g = keys[0] - k; g >= first; g -= k) generate(g);
    };
    auto after = [&] {
      for (int g = keys[n - 1] + k; g <= last; g += k) generate(g);
    };
    // Spacing is counted from the key on the side the tracker comes from. With keys 10 and 30, k =
    // 8 and a shot 0..50, forward fills 18 and 26 between them, backward 22 and 14; both add 2
    // before and 38 and 46 after.
    if (!IsBackward(t)) {
      before();
      for (int i = 0; i + 1 < n; ++i)
        for (int g = keys[i] + k; g <= last && g < keys[i + 1]; g += k) generate(g);
      after();
    } else {
      after();
      for (int i = n - 1; i >= 1; --i)
        for (int g = keys[i] - k; g > keys[i - 1] && g >= first; g -= k) generate(g);
      before();
    }
  }
  if (!wasZwt) db->SetInt(0, A_TRACKER, t, TrkF::ZeroWeighted);
}
