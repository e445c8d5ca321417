/*
 * Turns a shot's settings at one frame into a warp map, answers geometry questions from it, and
 * moves the shot's 2-D tracks through it. The usual path reads the reader's image size, builds a
 * FetchSpec for the frame and sets up a WarpMap from both. The queries use one such map and drop
 * it. The tracker pass builds a new map for each frame of the shot and shares it among pool tasks
 * that split the trackers between them.
 */
#include "prep/prepshot.h"

#include <algorithm>

#include "core/base/globals.h"
#include "image/fetchspec.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stabilizer.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kTrackersPerQuantum = 16;

// The trackers hosted by the shot's objects, in table order.
void ShotTrackers(QilI* scene, int shot, Tab<int>* out) {
  Scene* db = scene;
  const int n = scene->TrackerCount();
  for (int t = 0; t < n; ++t) {
    // The type is tested before each value is read, so a tracker without an integer owner, or
    // whose owner has no integer shot, is passed over.
    if (db->GetSafeType(A_TRACKER, t, TrkF::Owner) != DT_INT) continue;
    const int obj = db->GetInt(A_TRACKER, t, TrkF::Owner);
    if (db->GetSafeType(A_OBJ, obj, ObjF::Shot) == DT_INT && db->GetInt(A_OBJ, obj, ObjF::Shot) == shot) out->Add(t);
  }
}

}  // namespace

void StabilizerAngles(const WarpMap& map, double degrees[3]) {
  WarpMat3 r;
  map.StabRotation(&r);
  // The decomposition reads the matrix column by column.
  double columns[9];
  // r.m is stored row by row, so this transposes it: row 0, column 1 moves from index 1 to index
  // 3.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) columns[j * 3 + i] = r.m[i * 3 + j];
  Vector angles{0, 0, 0};
  RotationToPanTiltRoll(columns, &angles, nullptr);
  constexpr double kDegPerRad = 57.29577951308232;
  // + 0.0 turns a negative zero into zero, which scripts print as "0".
  degrees[0] = angles.x * kDegPerRad + 0.0;
  degrees[1] = angles.y * kDegPerRad + 0.0;
  degrees[2] = angles.z * kDegPerRad + 0.0;
}

// False has two meanings: without an image size, spec and map are left as they were passed; with
// one, both are filled but the map is not usable.
bool SetupShotWarp(QilI* scene, int shot, int frame, FetchSpec* spec, WarpMap* map) {
  int width = 0, height = 0;
  scene->GetShotReaderSize(shot, &width, &height);
  if (width <= 0 || height <= 0) return false;  // no images: no row to build a spec from either
  FetchSpec::Build(spec, scene, shot, frame, FULL_STAGE);
  const int field = InterlaceFieldOf(frame, scene->GetInt(A_SHOT, shot, ShotF::Interlace), nullptr);
  map->Setup(*spec, field, width, height, 0);
  return map->usable != 0;
}

void GetPrepReferencePoint(QilI* scene, int shot, int frame, double out[2], double dPan[2], double dTilt[2]) {
  FetchSpec spec;
  WarpMap map;
  SetupShotWarp(scene, shot, frame, &spec, &map);
  map.ReferencePoint(out, dPan, dTilt);
}

bool PrepOutputBounds(QilI* scene, int shot, int frame, double box[4], double centre[2]) {
  FetchSpec spec;
  WarpMap map;
  if (!SetupShotWarp(scene, shot, frame, &spec, &map)) return false;
  // The box is written before the outcome is known, so callers must go by the result. An inverted
  // box, left beyond right, also gives false.
  map.SourceBounds(box);
  const double middle[2] = {0, 0};
  return map.MapPoint(MAP_TO_SOURCE | MAP_PROJECTIVE | MAP_LENS | MAP_PADDING, middle, centre) != 0 &&
         box[0] <= box[2];
}

void PrepCorrectedRect(QilI* scene, int shot, int frame, int mode, double rect[4]) {
  // A shot without a reader is traced at 1920 x 1080.
  int width = 0, height = 0;
  scene->GetShotReaderSize(shot, &width, &height);
  // SetupShotWarp gives up when there is no size, so the same steps are repeated here with the
  // fallback in place.
  if (width <= 0 || height <= 0) width = 1920, height = 1080;
  FetchSpec spec;
  FetchSpec::Build(&spec, scene, shot, frame, FULL_STAGE);
  WarpMap map;
  map.Setup(spec, InterlaceFieldOf(frame, scene->GetInt(A_SHOT, shot, ShotF::Interlace), nullptr), width, height, 0);
  double inner[4], box[4];
  map.BaseFrameExtent(inner, box, nullptr);
  std::copy(mode == 0 ? inner : box, (mode == 0 ? inner : box) + 4, rect);
}

// Handles trackers first to first + count - 1 at one frame. It writes only to those trackers' rows
// and shares the warp with the other tasks, so a tracker must not be in the list twice.
void ApplyGyroTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    const int t = trackers[i];
    double p[2], merit;
    const int flags = scene->GetPos2D(t, frame, &p[0], &p[1], &merit);
    double moved[2] = {0, 0};
    bool trackMoved = false;
    if (flags & kTrkValid) {
      // A point the warp cannot map keeps its position and is stored with flags 1.
      trackMoved = warp.MapPoint(mapFlags, p, moved) != 0;
      if (trackMoved) scene->SetPos2D(t, frame, flags, moved[0], moved[1], false, merit);
      else scene->SetPos2D(t, frame, 1, p[0], p[1], false, merit);
    } else if (flags & kTrkValidDisabled) {
      scene->SetPos2D(t, frame, 1, p[0], p[1], false, merit);
    }
    const int key = scene->FindKey(t, frame);
    if (key < 0) continue;
    double k[2];
    scene->GetKey(t, key, &k[0], &k[1], false);
    // A key exactly on the old track position takes the position already computed, so key and
    // track still coincide. The trackMoved test comes first because p is meaningful only when the
    // track was valid. Other keys are mapped by themselves and stay put if that fails.
    if (trackMoved && k[0] == p[0] && k[1] == p[1]) {
      scene->SetKey(t, frame, moved[0], moved[1], false);
    } else {
      double mk[2];
      if (warp.MapPoint(mapFlags, k, mk)) scene->SetKey(t, frame, mk[0], mk[1], false);
    }
  }
}

void ApplyPrepToTrackers(QilI* scene, int shot, int mapFlags) {
  Scene* db = scene;
  Tab<int> trackers;
  ShotTrackers(scene, shot, &trackers);
  if (trackers.Count() == 0) return;
  // One snapshot of each whole row is the undo of everything below.
  if (db->mondoDepth == 0)
    for (int i = 0; i < trackers.Count(); ++i)
      db->PutNode(db->GetNode(A_TRACKER, trackers[i])->Clone(), A_TRACKER, trackers[i]);
  // The depth rises only after the snapshots, which are taken just at depth 0, and falls on the
  // last line; a return added in between would leave it raised.
  db->mondoDepth++;
  Tab<int> locked;
  for (int i = 0; i < trackers.Count(); ++i) {
    if (!scene->IsDone(trackers[i])) continue;
    // Remembers which trackers were done, so that only these get the flag back after the loop. The
    // snapshots above were taken with it still set.
    locked.Add(trackers[i]);
    db->SetInt(0, A_TRACKER, trackers[i], TrkF::IsDone);
  }
  const int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  for (int f = start; f <= stop; ++f) {
    FetchSpec spec;
    WarpMap warp;
    SetupShotWarp(scene, shot, f, &spec, &warp);
    ApplyGyroTask task(scene, trackers, mapFlags, f, warp);
    // The task and its warp live for one pass of the loop, so this relies on Run returning only
    // when all trackers are finished.
    ParallelPool::Run(ThePool, &task, 0, trackers.Count(), kTrackersPerQuantum);
  }
  for (int i = 0; i < locked.Count(); ++i) db->SetInt(1, A_TRACKER, locked[i], TrkF::IsDone);
  db->mondoDepth--;
}
