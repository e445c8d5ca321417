// Seeding by solver mode: the initial solution of an object before its
// stage is optimised, and the pose conversions seeding and post-alignment
// share.
#include <cmath>
#include <cstring>

#include "core/base/assert.h"
#include "phase/interface/phase.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/autoseed.h"
#include "solver/crank_pvt.h"
#include "solver/estimcam.h"
#include "solver/hwire.h"
#include "solver/dualseed.h"
#include "solver/prealign.h"
#include "solver/solverlog.h"
#include "solver/tripodstart.h"

namespace {

bool Excluded(const CrankObject* o, int j) { return o->hold2Bytes && o->hold2Bytes[j]; }
// obs holds three floats a frame, the weight last. Frames beyond the tracker's own count weigh 0.
float WeightAt(const CrankTracker* t, int j) { return j < t->frameCount ? t->obs[3 * j + 2] : 0; }

// Recounted from scratch, so it has to run after the loops that set camValid.
void CountValid(CrankObject* o) {
  o->nActFrm = 0;
  for (int j = 0; j < o->nframe; ++j) o->nActFrm += o->camValid[j] != 0;
}

void RefreshAngles(CrankObject* o, int j) {
  if (o->ang) AnglesFromRotation(o->ang + 3 * j, o->rot + 9 * j, o->IsMoving());
}

// A tripod-mode box: in batch mode nobody can answer it, so its text goes
// to the solver output and the solve stops as if it was not answered OK.
int TripodBox(Crank* c, const CrankObject* o, const char* text) {
  QilI* qi = QilOf(c->Scene());
  if (qi->batchJob) {
    SolverLogf(qi, "%s: %s", o->name.Text(), text);
    return IDCANCEL;
  }
  return MessageBox(qi->solverDialog, text, o->name.Text(), MB_OK | MB_ICONEXCLAMATION);
}

// The answer to the box does not matter here: the solve stops either way.
int NoTripodMode(Crank* c, const CrankObject* o) {
  TripodBox(c, o, "There's no tripod mode for objects, please change the solver mode.");
  *c->abortFlag = 1;
  return 0;
}

// The host camera's FOV at solve frame j becomes the frame's focal.
void TakeSceneFov(Crank* c, CrankObject* o, CrankCamera* cam, int j) {
  const ObjRef host{cam->objRow};
  double fov = 0;
  c->phase->GetFOV(&host, o->frames[j], &fov);
  // zoom is relative to the camera's common focal, the product being the frame's real one: an FOV
  // of 90 degrees with focal 2 stores 0.5. The valid count goes up only for a frame not counted
  // before.
  cam->zoom[j] = 1 / std::tan(fov / 2) / cam->focal;
  if (!cam->lensValid[j]) ++cam->nLensValid;
  cam->lensValid[j] = 1;
  ActivateLensAt(cam, j);
}

// Poses come first, because only frames that got one are given a focal afterwards. Frames without
// a seed pose or path key are skipped, and the function still returns 1.
int SeedFromPath(Crank* c, CrankObject* o) {
  const ObjRef self{o->row};
  CrankCamera* cam = o->lensTrack;
  for (int j = 0; j < o->nframe; ++j) {
    const int f = o->frames[j];
    if (o->kind == OBJ_ON_CAM) {
      Transform T;
      if (!c->phase->GetSeedPose(&self, f, &T, nullptr)) continue;
      o->SetPose(j, XformOfTransform(T));
      o->camValid[j] = 1;
    } else {
      HexKey key{};
      if (c->phase->GetPathKey(&self, f, &key, 1) != 2) continue;
      LoadPathKey(o, j, key);
    }
  }
  CountValid(o);
  for (int j = 0; j < o->nframe; ++j) {
    if (!o->camValid[j] || cam->lensValid[j]) continue;
    if (cam->fovLock && cam->fovLock[j] != 0)
      cam->zoom[j] = cam->fovLock[j] / cam->focal;  // a soft lock: the frame stays unset
    else
      TakeSceneFov(c, o, cam, j);
  }
  return 1;
}

}  // namespace

int Crank::SeedFromSeedPoints(int objRow) {
  CrankObject* o = objTracks[objRow];
  QilI* qi = QilOf(Scene());
  const char* name = o->name.Text();
  int best = -1, bestCount = 0;
  for (int j = 0; j < o->nframe; ++j) {
    if (Excluded(o, j)) continue;
    int count = 0;
    for (const CrankTracker* t : o->trk) count += t->seed && WeightAt(t, j) != 0;
    // Strictly greater, so the earliest of equally good frames wins, and best stays -1 when no
    // frame has a weighted seed tracker.
    if (count > bestCount) best = j, bestCount = count;
  }
  int usable = 0;
  if (best < 0) {
    SolverLogf(qi, "%s: No seed trackers? Can't seed.", name);
  } else {
    const ObjRef self{o->row};
    const int shot = lensTracks[o->camNum]->shotRow;
    Str frame;
    frame.Printf("%d", o->frames[best] + qi->GetShotFrameUIOffset(shot));
    SolverLogf(qi, "%s: Using frame %s for seeding", name, frame.Text());
    phase->SetSolveBegin(&self, o->frames[best]);
    // The end is the next solve frame, the previous one if best is the last, or best itself if it
    // is the only one: with 10 frames, best 9 gives 8.
    phase->SetSolveEnd(&self, o->frames[best + 1 < o->nframe ? best + 1 : best - 1 < 0 ? best : best - 1]);
    for (CrankTracker* t : o->trk) {
      // Only seed trackers seen in the chosen frame get their lock position and count as usable;
      // the others keep what they had.
      if (!t->seed || WeightAt(t, best) == 0) continue;
      const Vector p = phase->GetLockPos(&t->row);
      t->pos[0] = p.x;
      t->pos[1] = p.y;
      t->pos[2] = p.z;
      t->solved = 1;
      ++usable;
    }
    // Fewer than four points, or a failed estimate, both fall through to the message and the abort
    // flag below.
    if (usable >= 4 && EstimCam(this, objRow, best, -1, 0)) {
      if (!seedConstrain) return 1;
      // PreAlign works on camera-form poses, so the conversion brackets it. When it fails, the
      // poses stay in camera form and 0 is returned.
      ToCameraPose(objRow, -1);
      if (!PreAlign(this, objRow)) return 0;
      ToWorldPose(objRow, -1);
      return 1;
    }
  }
  SolverLogf(qi, "%s: *** too few points(%d) for seed points mode, need 4+ very consistent or 6+ "
                 "OK seed points.", name, usable);
  *abortFlag = 1;
  return 0;
}

int Crank::SeedObject(int objRow) {
  CrankObject* o = objTracks[objRow];
  if (o->seeded) return 1;
  // Marked before the work, so a second call returns 1 without seeding again, even if the first
  // one failed.
  o->seeded = 1;
  const int mode = o->mode;
  if (mode < 0 || mode > 10) AssertFailAt("0", "cranutil", 827);
  CrankObject* partner = o->stereoPartner >= 0 ? objTracks[o->stereoPartner] : nullptr;

  // Loads, and with the switch on pre-aligns, an existing solution.
  auto refine = [&](int alignKind) {
    LoadExistingSolution(objRow);
    if (!seedConstrain) return 1;
    ToCameraPose(objRow, -1);
    if (!PreAlign(this, objRow)) return 0;
    ToWorldPose(objRow, -1);
    return 1;
  };

  switch (mode) {
    case kModeAutomatic: {
      // The seed is handed to PreAlign without a ToCameraPose, unlike a loaded solution, and goes
      // to world form only once at the end. With constraints off, the scale is normalised in place
      // of the alignment.
      if (!AutoSeed(this, objRow)) return 0;
      const int ok =
          seedConstrain ? PreAlign(this, objRow) : NormalizeSeedScale(o);
      if (!ok) return 0;
      JigglePoints(o, SafeDouble(Scene(), A_OBJ, o->row, ObjF::PntJiggle));
      ToWorldPose(objRow, -1);
      return 1;
    }
    case kModeRefine:
      // The right eye is loaded and aligned together with the left one; here it has nothing left
      // to do.
      if (o->stereo == CRSTEREO_RIGHT) return 1;
      if (o->stereo != CRSTEREO_LEFT || !partner) return refine(0);
      LoadExistingSolution(objRow);
      // Both eyes are loaded and converted before PreAlign, which also moves the partner. Marking
      // the partner as seeded keeps its own turn from loading the old solution over the aligned
      // one.
      LoadExistingSolution(partner->row);
      partner->seeded = 1;
      if (!seedConstrain) return 1;
      ToCameraPose(objRow, -1);
      ToCameraPose(partner->row, -1);
      if (!PreAlign(this, objRow)) return 0;
      ToWorldPose(objRow, -1);
      ToWorldPose(partner->row, -1);
      return 1;
    case kModeTripod:
      if (o->IsMoving()) return NoTripodMode(this, o);
      if (!TripodSolveStart(this, objRow)) return 0;
      if (seedConstrain && !PreAlign(this, objRow)) return 0;
      ToWorldPose(objRow, -1);
      return 1;
    case kModeRefineTripod: {
      if (o->IsMoving()) return NoTripodMode(this, o);
      int solved = 0;
      for (const CrankTracker* t : o->trk) solved += phase->IsSolved(&t->row) != 0;
      // With fewer than two solved trackers the user may still go on with OK; batch mode gets
      // IDCANCEL from TripodBox and stops.
      if (solved < 2 &&
          TripodBox(this, o, "Refine Tripod, but scene has not been solved in tripod yet.") !=
              IDOK) {
        *abortFlag = 1;
        return 0;
      }
      return refine(1);
    }
    case kModeSeedPoints:
      return SeedFromSeedPoints(objRow);
    case kModeFromPath:
      return SeedFromPath(this, o);
    case kModeStereo: {
      // The left eye seeds the pair, so any other object in this mode returns at once.
      if (o->stereo != CRSTEREO_LEFT) return 1;
      if (!DualSeed(this, objRow)) return 0;
      if (seedConstrain) {
        if (!PreAlign(this, objRow)) return 0;
      } else if (!o->IsMoving()) {
        // Without constraints the size is normalised by the dominant eye, or by this object when
        // it has no partner. Moving objects are left at the size DualSeed gave them.
        const int dominant = DominantSide(objRow) == 1 || !partner ? objRow : partner->row;
        if (!NormalizeSeedScale(objTracks[dominant])) return 0;
      }
      ToWorldPose(objRow, -1);
      if (partner) ToWorldPose(partner->row, -1);
      return 1;
    }
    default:
      return 1;
  }
}

// Runs for lens modes 1 and 3 only. It averages the angles, not the focals: 40 and 50 degrees give
// 45, so focal becomes 1/tan(22.5°), about 2.414, and each valid frame's zoom becomes 1. Without a
// valid frame nothing changes, which also avoids a division by zero.
void CommonFieldOfView(CrankCamera* cam) {
  if (cam->lensMode != 1 && cam->lensMode != 3) return;
  double sum = 0;
  int count = 0;
  for (int j = 0; j < cam->nframe; ++j)
    if (cam->lensValid[j]) sum += 2 * std::atan(1 / (cam->focal * cam->zoom[j])), ++count;
  if (count == 0) return;
  cam->focal = 1 / std::tan(sum / count / 2);
  for (int j = 0; j < cam->nframe; ++j)
    if (cam->lensValid[j]) cam->zoom[j] = 1;
}

int Crank::SeedAndPrepare(int objRow) {
  if (!SeedObject(objRow)) return 0;
  CrankObject* o = objTracks[objRow];
  CrankCamera* cam = o->lensTrack;
  CommonFieldOfView(cam);
  // Locks are written in after seeding, since the alignment only fits them as a whole. The roll is
  // levelled only when no locks were applied, so it cannot overwrite a locked angle.
  if (o->lockBits && seedConstrain) {
    ApplyPathLocks(o, -1);
  } else if (o->worldLocked) {
    ZeroRoll(o);
  }
  return 1;
}

// Trackers, poses and lens are read in this order; the lens loop needs camValid from the pose
// loop. Trackers the scene does not hold as solved end up with solved 0 and keep their position.
void Crank::LoadExistingSolution(int objRow) {
  CrankObject* o = objTracks[objRow];
  const ObjRef self{o->row};
  for (CrankTracker* t : o->trk) {
    t->solved = 0;
    if (!phase->IsSolved(&t->row)) continue;
    t->isFar = phase->GetGotFar(&t->row) != 0;
    const Vector v = phase->GetSolvedPos3D(&t->row);
    double p[3] = {v.x, v.y, v.z};
    if (t->isFar) {
      const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // A far tracker is a direction, kept at length posScale: (3, 0, 4) with posScale 100 becomes
      // (60, 0, 80). A zero vector stays zero.
      for (double& x : p) x = len > 0 ? x / len * o->posScale : 0;
    }
    // Locked axes take the lock value and the free ones the solved value, so a tracker may mix
    // both.
    for (int k = 0; k < 3; ++k) t->pos[k] = (t->pegBits & (1 << k)) ? t->lockPos[k] : p[k];
    // Valid frames: weighted and not passed over.
    int valid = 0;
    for (int j = 0; j < o->nframe; ++j) valid += WeightAt(t, j) > 0 && !Excluded(o, j);
    // A free point needs two views to fix its depth. A far one has no depth to find and a fully
    // locked one is already known, so one view is enough for them.
    const int needed = (t->isFar || (t->pegBits & 7) == 7) ? 1 : 2;
    t->solved = valid >= needed;
  }

  for (int j = 0; j < o->nframe; ++j) {
    const int f = o->frames[j];
    if (o->kind == OBJ_ON_CAM) {
      Transform T;
      // Only a result of 2 is taken; frames with any other result do not become valid here.
      if (phase->GetSolvedPose(&self, f, &T, nullptr) != 2) continue;
      o->SetPose(j, XformOfTransform(T));
      o->camValid[j] = 1;
    } else {
      HexKey key{};
      if (phase->GetPathKey(&self, f, &key, 0) != 2) continue;
      LoadPathKey(o, j, key);
    }
  }
  CountValid(o);

  CrankCamera* cam = o->lensTrack;
  for (int j = 0; j < o->nframe; ++j) {
    // A focal that is already set is kept, so an eye or object sharing the camera does not replace
    // it.
    if (!o->camValid[j] || cam->lensValid[j]) continue;
    // A hard FOV lock (a value with weight 0) is the frame's focal.
    if (cam->fovLock && cam->fovLock[j] != 0 && (!cam->fovLockWt || cam->fovLockWt[j] == 0)) {
      cam->zoom[j] = cam->fovLock[j] / cam->focal;
      ++cam->nLensValid;
      cam->lensValid[j] = 1;
      ActivateLensAt(cam, j);
    } else {
      TakeSceneFov(this, o, cam, j);
    }
  }
}

namespace {

// Copies the axes of `bits` (one byte per solve frame) from the object's
// lock positions and angles into its poses at frame j (-1 every valid frame).
void CopyLockedAxes(CrankObject* o, const uint8_t* bits, int j) {
  // A frame given by number is still skipped below if it has no valid pose.
  const int first = j < 0 ? 0 : j, end = j < 0 ? o->nframe : j + 1;
  for (int k = first; k < end; ++k) {
    if (!o->camValid[k] || !bits) continue;
    const int b = bits[k];
    if (o->seedPos)
      for (int i = 0; i < 3; ++i)
        if (b & (1 << i)) o->pos[3 * k + i] = o->seedPos[3 * k + i];
    if (!o->seedAng || !b) continue;
    double a[3];
    // All three angles are read, the locked ones replaced and the rotation rebuilt, so a lock on
    // one angle keeps the other two. Bits 8, 16 and 32 are the first, second and third angle.
    AnglesFromRotation(a, o->rot + 9 * k, o->IsMoving());
    for (int i = 0; i < 3; ++i)
      if (b & (8 << i)) a[i] = o->seedAng[3 * k + i];
    RotationFromAngles(o->rot + 9 * k, a, o->IsMoving());
    if (o->ang) std::memcpy(o->ang + 3 * k, a, sizeof a);
  }
}

}  // namespace

// Clears the third angle and rebuilds the rotation from the other two; positions are untouched.
void Crank::ZeroRoll(CrankObject* o) {
  for (int j = 0; j < o->nframe; ++j) {
    if (!o->camValid[j]) continue;
    double a[3];
    AnglesFromRotation(a, o->rot + 9 * j, o->IsMoving());
    a[2] = 0;
    RotationFromAngles(o->rot + 9 * j, a, o->IsMoving());
    if (o->ang) std::memcpy(o->ang + 3 * j, a, sizeof a);
  }
}

// Uses lockBits, soft locks included, whereas ApplyHardPathLocks takes hardBits alone.
void Crank::ApplyPathLocks(CrankObject* o, int j) { CopyLockedAxes(o, o->lockBits, j); }

// True when some frame has a hard bit, even if that frame has no valid pose and so nothing was
// copied into it.
bool Crank::ApplyHardPathLocks(CrankObject* o) {
  if (!o->hardBits) return false;
  bool any = false;
  for (int j = 0; j < o->nframe && !any; ++j) any = o->hardBits[j] != 0;
  if (any) CopyLockedAxes(o, o->hardBits, -1);
  return any;
}

namespace {

// One frame of one object between world (toCamera false) and camera form.
void ConvertPose(CrankObject* o, int j, bool toCamera) {
  double* r = o->rot + 9 * j;
  double* p = o->pos + 3 * j;
  if (o->kind == OBJ_IN_WLD) {
    const CrankObject* cam = o->lensTrack->camTrk;
    // The host camera has to be in world form at this frame, with its centre in pos; after its own
    // ToCameraPose these values would mean something else.
    const double* rc = cam->rot + 9 * j;  // world to camera
    const double* cc = cam->pos + 3 * j;  // camera centre
    double rcT[9];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) rcT[a * 3 + b] = rc[b * 3 + a];
    if (toCamera) {
      // The camera centre is taken off before the turn and, on the way back, added after it; this
      // order makes the two directions inverse.
      const double d[3] = {p[0] - cc[0], p[1] - cc[1], p[2] - cc[2]};
      MulVec3(p, rc, d);
      Mul3(r, rc, r);
    } else {
      MulVec3(p, rcT, p);
      for (int a = 0; a < 3; ++a) p[a] += cc[a];
      Mul3(r, rcT, r);
    }
  } else if (o->kind == OBJ_ON_CAM) {
    // Centre form C and translation form -R·C.
    double t[3];
    // To camera form this is t = -R·C, back it is C = -Rᵀ·t, and the rotation stays as it is. With
    // R the identity, (1, 2, 3) becomes (-1, -2, -3) and returns.
    if (toCamera) {
      MulVec3(t, r, p);
    } else {
      double rT[9];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) rT[a * 3 + b] = r[b * 3 + a];
      MulVec3(t, rT, p);
    }
    for (int a = 0; a < 3; ++a) p[a] = -t[a];
  }
  // The stored angles follow rot, which has just changed for an object in the world.
  RefreshAngles(o, j);
}

// A negative objRow takes all objects and a negative j all valid frames; a frame given by number
// is converted without looking at camValid. Nothing records which form a pose is in, so each
// conversion has to be paired with its opposite: a repeated call converts again.
void ConvertPoses(Crank* c, int objRow, int j, bool toCamera) {
  const int first = objRow < 0 ? 0 : objRow;
  const int end = objRow < 0 ? c->objTracks.Count() : objRow + 1;
  for (int i = first; i < end; ++i) {
    CrankObject* o = c->objTracks[i];
    if (j >= 0) {
      ConvertPose(o, j, toCamera);
      continue;
    }
    for (int k = 0; k < o->nframe; ++k)
      if (o->camValid[k]) ConvertPose(o, k, toCamera);
  }
}

}  // namespace

void Crank::ToCameraPose(int objRow, int j) { ConvertPoses(this, objRow, j, true); }
void Crank::ToWorldPose(int objRow, int j) { ConvertPoses(this, objRow, j, false); }
