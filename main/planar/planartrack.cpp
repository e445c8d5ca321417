// The per-frame step of a planar tracker: see the header.
#include "planar/planartrack.h"

#include <cmath>
#include <mutex>

#include "core/base/assert.h"
#include "core/parallel.h"
#include "planar/planarmasks.h"
#include "planar/pose/planarpose.h"
#include "planar/planarrun.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/trackframe.h"
#include "tracker/tracktrackers.h"

namespace {

// Decides what one frame of a planar tracker becomes and writes it to the scene. TrackPlanarFrame
// returns the stored flags of a done tracker; otherwise TrackOne either copies the hand keys, or
// runs a fit in a PlanarRun and hands a finite result to WriteResult. A 0 from TrackOne means
// there is nothing to store, and the frame is then written as lost. Scene writes are made under
// writeLock, while the fit itself runs without it.
constexpr int kLost = 1, kTracked = 7, kKeyed = 15;

int IntOr(QilI* s, int fallback, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : fallback;
}

bool HasCornerKey(QilI* s, int t, int f) { return s->IsPlanarCornerKeyed(0, t, f); }

// A hand-keyed frame: its corners from the keys (a 3-D tracker's through
// their pose when they have one), written with flags 15.
void WriteKeyed(QilI* s, int t, int f) {
  double uv[8];
  for (int c = 0; c < 4; ++c) {
    const Point p = s->GetPlanarCornerKey(c, t, f);
    uv[2 * c] = p.x, uv[2 * c + 1] = p.y;
  }
  // The corners start as plain points with w = 1. If no pose is found for a 3-D tracker they stay
  // so, and the homogeneous centre below still works because it divides by 1.
  double rec[12];
  for (int c = 0; c < 4; ++c) rec[3 * c] = uv[2 * c], rec[3 * c + 1] = uv[2 * c + 1], rec[3 * c + 2] = 1;
  const int threeD = IntOr(s, 0, t, TrkF::PlanarMotion) & 1;
  const double aspect = s->ShotAspect(t);
  PlanarPose pose;
  if (threeD && PlanarPoseFromCorners(uv, aspect, &pose) != kPoseNone) PlanarCornersFromPose(pose, rec, nullptr, aspect);
  const Point nominal = s->GetPlanarCenter(t);
  const double n[2] = {nominal.x, nominal.y};
  double centre[2];
  PlanarCornersCentre(rec, threeD, n, centre);
  // Position and corners are written under one hold, so that another thread taking this lock
  // cannot come between them. The slow pose work is finished before it.
  std::lock_guard<std::recursive_mutex> hold(s->writeLock);
  s->SetPos2D(t, f, kKeyed, centre[0], centre[1], true, 0);
  for (int c = 0; c < 4; ++c) {
    const Vector v{rec[3 * c], rec[3 * c + 1], rec[3 * c + 2]};
    // The four corner fields are addressed as PlanarCorners + c, so their ids must stay
    // consecutive.
    s->Set(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::PlanarCorners + c, f);
  }
}

const char* ChannelName(int c) {
  static const char* const kNames[6] = {"RGB", "Red", "Green", "Blue", "Luma", "Alpha"};
  return c >= 0 && c < 6 ? kNames[c] : "Unknown?";
}

const char* DetailName(int d) {
  static const char* const kNames[3] = {"Low", "Mid", "High"};
  return d >= 0 && d < 3 ? kNames[d] : "Unknown?";
}

// Counts entries with bit 2 set, as far as the shorter of the two lists goes: flags 1, 2, 3, 0
// make two masks.
int MaskCount(QilI* s, int t) {
  const int n = std::min(s->ListCount(t, TrkF::PlanarMaskVerts), s->ListCount(t, TrkF::PlanarMaskFlags));
  int masks = 0;
  for (int i = 0; i < n; ++i) {
    char flag = 0;
    s->Get(DT_CHAR, &flag, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
    if (flag & 2) ++masks;
  }
  return masks;
}

void AddUsageRecord(QilI* s, const PlanarRun& run) {
  AnalyticsFields& r = ThePlanarTrackStats;
  r.AddInt("TrackerNo", run.tracker);
  r.Add("MotionType", PlanarMotionName(run.motionType));
  r.Add("Is3D", run.is3D ? "yes" : "no");
  r.Add("Channel", ChannelName(run.channel));
  // The field holds 0 or 1; anything else is counted as uniform.
  r.Add("Lighting", run.lighting ? "uniform" : "none");
  r.Add("Detail", DetailName(run.detail));
  r.Add("HasAutoMask", run.autoMask ? "yes" : "no");
  r.AddInt("NumSplines", MaskCount(s, run.tracker));
}

// The result of a good fit: an automatic key when the tracker keys every
// `autokey` frames and this one is that far from its reference, else a
// tracked frame.
int WriteResult(QilI* s, const PlanarRun& run, int f, double fom, int* newKeys) {
  const int t = run.tracker;
  const int autokey = IntOr(s, 0, t, TrkF::AutoKey);
  Vector rec[4];
  for (int c = 0; c < 4; ++c) rec[c] = Vector{run.resultCorners[3 * c], run.resultCorners[3 * c + 1], run.resultCorners[3 * c + 2]};
  std::lock_guard<std::recursive_mutex> hold(s->writeLock);
  // The distance counts in both tracking directions. With autokey 10 and reference frame 40,
  // frames 50 and 30 become keys while 49 stays a tracked frame.
  if (autokey != 0 && std::abs(f - run.refFrame) >= autokey) {
    s->SetPos2D(t, f, kKeyed, run.resultPos[0], run.resultPos[1], true, 0);
    s->PutPlanarCorners(t, f, rec);
    for (int c = 0; c < 4; ++c) {
      const bool divide = run.is3D && rec[c].z != 0;
      // A key is a plain image point, so homogeneous corners are divided here, while the corner
      // record above keeps its w. A later pass finds this key in TrackOne and copies it instead of
      // fitting again.
      s->SetPlanarCornerKey(c, t, f, Point{divide ? rec[c].x / rec[c].z : rec[c].x, divide ? rec[c].y / rec[c].z : rec[c].y});
    }
    if (newKeys) ++*newKeys;
    return kKeyed;
  }
  s->SetPos2D(t, f, kTracked, run.resultPos[0], run.resultPos[1], true, fom);
  s->PutPlanarCorners(t, f, rec);
  return kTracked;
}

// Disabled and hand-keyed frames leave before the run is built, so they add no usage record; a
// failed fit does add one.
int TrackOne(QilI* s, int t, int f, int* newKeys) {
  if (!s->IsEnabled(t, f)) return 0;
  if (HasCornerKey(s, t, f)) {
    WriteKeyed(s, t, f);
    return kKeyed;
  }
  PlanarRun run;
  double fom = 0;
  bool ok = run.Init(s, t);
  if (ok) ok = run.is3D ? run.Track3D(f, &fom) : run.Track2D(f, &fom);
  AddUsageRecord(s, run);
  // A fit can report success and still hold an infinite or NaN value; such a result is dropped
  // here and the frame ends up lost.
  if (ok && std::isfinite(run.resultPos[0]) && std::isfinite(run.resultPos[1]) && std::isfinite(fom))
    return WriteResult(s, run, f, fom, newKeys);
  return 0;
}

int TrackFromHook(QilI* s, int t, int f, int* newKeys) { return TrackPlanarFrame(s, t, f, newKeys); }

int MeanColour(QilI* s, int t, int f, double rgb[3]) { return GetPlanarMeanColor(s, t, f, rgb); }

}  // namespace

// In the 2-D types bit 2 is scale, 4 rotation and 8 aspect, so 14 is all three. Combinations
// without a case, such as 8 alone, give "Unknown?".
const char* PlanarMotionName(int m) {
  switch (m) {
    case 0: return "2D T";
    case 2: return "2D TS";
    case 4: return "2D TR";
    case 6: return "2D TRS";
    case 14: return "2D TRSA";
    case 1: return "3D Perspective";
    case 33: return "3D Known FOV";
    case 17: return "3D Zoom";
    case 65: return "3D Known Aspect";
    case 97: return "3D Known FOV, Aspect";
    case 81: return "3D Zoom, Known Aspect";
    default: return "Unknown?";
  }
}

int TrackPlanarFrame(QilI* s, int t, int f, int* newKeys) {
  // The 2-D fit starts its own range on the pool, so this step must not itself run inside one.
  QM_ASSERT(!ParallelPool::InsideRange());
  if (s->IsDone(t)) return s->GetKeyFlags(t, f);
  int flags = TrackOne(s, t, f, newKeys);
  if (flags == 0) {
    std::lock_guard<std::recursive_mutex> hold(s->writeLock);
    s->SetPos2D(t, f, kLost, 0, 0, true, 0);
    flags = kLost;
  }
  // Comes after the position has been written in either case, so the update sees this frame's new
  // state.
  if (IntOr(s, 0, t, TrkF::ZeroWeighted)) s->UpdateZWT(t);
  return flags;
}

void InstallPlanarTracking() {
  ThePlanarTrackFrame = TrackFromHook;
  ThePlanarMeanColor = MeanColour;
  InstallPlanarTiles();
}
