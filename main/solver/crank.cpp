// The Crank's small shared routines: decibel weights, the two angle forms,
// poses at a solve frame, channel sampling, stereo spans and activation, and
// the snapshot that bundle adjustment backs out of a rejected step with.
#include "solver/crank.h"
#include "solver/crank_pvt.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "core/base/alloc.h"
#include "core/base/errorlog.h"
#include "core/transform.h"
#include "phase/interface/phase.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"
#include "solver/stereogeom.h"

// Turns decibels into an amplitude factor, 10^((w - 60) / 20): 60 gives 1, 80 gives 10 and 40
// gives 0.1. Exactly 0 means no weight at all, not the 0.001 the formula would give.
double DecibelWeight(double w) {
  if (w == 0) return 0;
  return std::exp((w - 60) * 0.11512925464970229);
}

double CrankTickSeconds() { return SecondsPerTick(); }

QilScene* Crank::Scene() const { return phase ? phase->scene : nullptr; }

// ---------------------------------------------------------------------------
// Angles.

namespace {

// Builds the result in a local array first, so out may be the same matrix as a; RotationFromAngles
// calls it that way.
void Transpose3(double* out, const double* a) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i * 3 + k] = a[k * 3 + i];
  std::memcpy(out, r, sizeof r);
}

void Rx(double* m, double a) {
  double c = std::cos(a), s = std::sin(a);
  const double r[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  std::memcpy(m, r, sizeof r);
}
void Ry(double* m, double a) {
  double c = std::cos(a), s = std::sin(a);
  const double r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  std::memcpy(m, r, sizeof r);
}
void Rz(double* m, double a) {
  double c = std::cos(a), s = std::sin(a);
  const double r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}

// The camera's fixed axis change: world y ahead becomes -z, world z up y.
constexpr double kAxisChange[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};

}  // namespace

// Angles are in radians, ordered tilt, pan, roll. A moving object gets Rz(pan) Rx(tilt) Ry(roll);
// a camera gets the transpose of Ry(pan) Rx(tilt) Rz(roll), times the axis change, which is a
// world-to-camera matrix. Zero camera angles therefore map world (x, y, z) to (x, z, -y).
void RotationFromAngles(double* rot, const double* angles, int movingObject) {
  double a[9], b[9], c[9];
  const double tilt = angles[0], pan = angles[1], roll = angles[2];
  if (movingObject) {
    Rz(a, pan);
    Rx(b, tilt);
    Ry(c, roll);
    Mul3(a, a, b);
    Mul3(rot, a, c);
    return;
  }
  Ry(a, pan);
  Rx(b, tilt);
  Rz(c, roll);
  Mul3(a, a, b);
  Mul3(a, a, c);
  Transpose3(a, a);
  Mul3(rot, a, kAxisChange);
}

void AnglesFromRotation(double* angles, const double* rot, int movingObject) {
  double m[9];
  if (movingObject) {
    std::memcpy(m, rot, sizeof m);
    // In Rz Rx Ry, m[7] is sin(tilt), while m[1] and m[4] are -sin(pan) cos(tilt) and cos(pan)
    // cos(tilt). So s is |cos(tilt)|, and tilt comes out between -90 and 90 degrees.
    const double s = std::sqrt(m[1] * m[1] + m[4] * m[4]);
    if (s < 1e-8) {
      // With tilt at ±90 degrees, pan and roll turn about the same axis and cannot be told apart.
      // Roll is set to 0 and pan takes the whole turn, which still rebuilds the same rotation.
      angles[0] = std::atan2(m[7], 0.0);
      angles[1] = std::atan2(m[3], m[0]);
      angles[2] = 0;
    } else {
      angles[0] = std::atan2(m[7], s);
      angles[1] = std::atan2(-m[1], m[4]);
      angles[2] = std::atan2(-m[6], m[8]);
    }
    return;
  }
  // Without the axis change the camera's matrix is the row-vector ZXY form
  // of the scene's poses, whose extractor is the core's.
  double ft[9];
  Transpose3(ft, kAxisChange);
  Transform t{};
  Mul3(t.m, rot, ft);
  XformToAngles(&t, angles);
}

// ---------------------------------------------------------------------------
// Poses.

void CrankObject::GetWorldXform(CrankXform* out, int j) const {
  const double* r = rot + 9 * j;
  const double* p = pos + 3 * j;
  // A camera's stored rotation runs from world to camera, so it is transposed on the way out; its
  // position is already in world coordinates.
  if (kind == OBJ_IS_CAM) {
    Transpose3(out->rot, r);
    std::memcpy(out->pos, p, sizeof out->pos);
    return;
  }
  if (kind == OBJ_IN_WLD) {
    std::memcpy(out->rot, r, sizeof out->rot);
    std::memcpy(out->pos, p, sizeof out->pos);
    return;
  }
  CrankXform cam;
  // The remaining kind is stored relative to its camera at the same frame: world position = camera
  // rotation * p + camera position. The recursion ends here when camTrk is itself a camera.
  lensTrack->camTrk->GetWorldXform(&cam, j);
  Mul3(out->rot, cam.rot, r);
  MulVec3(out->pos, cam.rot, p);
  for (int i = 0; i < 3; ++i) out->pos[i] += cam.pos[i];
}

void CrankObject::SetPose(int j, const CrankXform& world) {
  double* r = rot + 9 * j;
  double* p = pos + 3 * j;
  if (kind == OBJ_IS_CAM) {
    Transpose3(r, world.rot);
    std::memcpy(p, world.pos, 3 * sizeof(double));
  } else if (kind == OBJ_IN_WLD) {
    std::memcpy(r, world.rot, 9 * sizeof(double));
    std::memcpy(p, world.pos, 3 * sizeof(double));
  } else {
    CrankXform cam;
    // Inverts GetWorldXform with the camera's pose as it stands now, so when both change at one
    // frame the camera must be set first.
    lensTrack->camTrk->GetWorldXform(&cam, j);
    double camT[9], d[3];
    Transpose3(camT, cam.rot);
    Mul3(r, camT, world.rot);
    for (int i = 0; i < 3; ++i) d[i] = world.pos[i] - cam.pos[i];
    MulVec3(p, camT, d);
  }
  if (ang) AnglesFromRotation(ang + 3 * j, r, kind != OBJ_IS_CAM);
}

// ---------------------------------------------------------------------------

void SampleKeyChannel(QilScene* scene, double* out, const int* frames, int count, int flags,
                      int table, int row, int field) {
  // A channel older scenes lack samples as 0.
  if (scene->GetSafeType(table, row, field) != DT_LIS) {
    // DecibelWeight also maps 0 to 0, so the decibel flag makes no difference here.
    for (int i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  GenKeyChan chan;
  chan.Attach(scene, 1, table, row, field);
  for (int i = 0; i < count; ++i) {
    double v = chan.Eval1(frames[i]);
    out[i] = (flags & 1) ? DecibelWeight(v) : v;
  }
}

// ---------------------------------------------------------------------------
// Stereo spans and activation.

int* CrankCamera::MakeFlagSpans(int mask, Tab<FrameSpan*>* list) {
  const int before = list->Count();
  for (int j = 0; j < nframe;) {
    if (!stereoLockFrm || !(stereoLockFrm[j] & mask)) {
      ++j;
      continue;
    }
    // Spans are half open: flags on frames 3, 4 and 5 give first = 3 and end = 6, and the scan
    // goes on at 7.
    int end = j + 1;
    while (end < nframe && (stereoLockFrm[end] & mask)) ++end;
    FrameSpan* span = new FrameSpan;
    span->owner = this;
    span->first = j;
    span->end = end;
    list->Add(span);
    j = end + 1;  // the frame that ended the run has no bit of the mask
  }
  // Tests the whole list, not just the new spans: with earlier spans present and no run found, the
  // caller gets an array of -1. The array comes from RetryMalloc and passes to the caller.
  if (list->Count() == 0) return nullptr;
  int* spanOf = static_cast<int*>(RetryMalloc(sizeof(int) * (nframe > 0 ? nframe : 1)));
  for (int j = 0; j < nframe; ++j) spanOf[j] = -1;
  for (int s = before; s < list->Count(); ++s)
    for (int j = (*list)[s]->first; j < (*list)[s]->end; ++j) spanOf[j] = s;
  return spanOf;
}

void CrankCamera::UpdateIdentiFOVActive(CrankCamera* other) {
  identiFOVActive = 0;
  if (identiWeight == 0 || stereo != CRSTEREO_LEFT || nLensValid == 0 || other->nLensValid == 0)
    return;
  const bool zoomA = lensMode == 2, zoomB = other->lensMode == 2;
  if (!zoomA && !zoomB) {
    identiFOVActive = 1;
  } else {
    // One usable frame is enough. Each camera in lens mode 2 must have a valid lens at that frame;
    // a camera in another mode is not tested per frame.
    int count = 0;
    for (int j = 0; j < nframe && j < other->nframe; ++j) {
      const bool a = lensValid[j] != 0, b = other->lensValid[j] != 0;
      if (zoomA && zoomB ? (a && b) : zoomA ? a : b) ++count;
    }
    identiFOVActive = count != 0;
  }
  if (identiFOVActive)
    DebugLog("Turning on identiFOVActive for objs %s/%s\n", camTrk->name.Text(),
             other->camTrk->name.Text());
}

void CrankCamera::UpdateStereoActive(CrankObject* partner) {
  CrankObject* own = camTrk;
  int both = 0;
  if (own->trackersSetUp && partner->trackersSetUp && stereo == CRSTEREO_LEFT)
    for (int j = 0; j < nframe && j < partner->nframe; ++j)
      both += own->camValid[j] && partner->camValid[j];
  if (both == 0) {
    own->stereoActive = 0;
    return;
  }
  own->stereoActive = 1;
  DebugLog("Turning on stereoActive for cam pair %s/%s\n", own->name.Text(), partner->name.Text());
  int m = 0;
  for (int k = 0; k < 6; ++k) m += stState[k] == 2;
  if (m == 0 && distHold.Count() == 0 && vergHold.Count() == 0) return;
  double sums[6] = {};
  int counted = 0;
  // Until the division further down, value holds a sum and count its samples, so each pass must
  // start from zero.
  for (FrameSpan* s : distHold) s->count = 0, s->value = 0;
  for (FrameSpan* s : vergHold) s->count = 0, s->value = 0;
  for (int j = 0; j < nframe; ++j) {
    if (!own->camValid[j] || !partner->camValid[j]) continue;
    double g[6];
    if (!CrankPairGeometry(own, partner, j, g)) continue;
    if (m > 0) {
      for (int k = 0; k < 6; ++k) sums[k] += g[k];
      ++counted;
    }
    for (FrameSpan* s : distHold)
      if (j >= s->first && j < s->end) s->value += g[0], ++s->count;
    for (FrameSpan* s : vergHold)
      if (j >= s->first && j < s->end) s->value += g[3], ++s->count;
  }
  if (m > 0 && counted > 0) {
    for (int k = 0; k < 6; ++k) stereoVal[k] = sums[k] / counted;
    curDist = stereoVal[0];
  }
  // Each hold span with samples overwrites curDist, so the last one wins over the mean taken from
  // all frames.
  for (FrameSpan* s : distHold)
    if (s->count > 0) s->value /= s->count, curDist = s->value;
  for (FrameSpan* s : vergHold)
    if (s->count > 0) s->value /= s->count;
  // A distance of zero or less leaves the earlier maxDist standing.
  if (curDist > 0) maxDist = curDist;  // the distance normaliser S
}

// ---------------------------------------------------------------------------
// The snapshot. `save` copies live values into their saved copies; restore
// the other way.

namespace {

// An array with either side null is skipped, so one without a saved copy is not rolled back. The
// saved buffer must hold n doubles.
void Copy(double* live, double* saved, size_t n, bool save) {
  if (!live || !saved || n == 0) return;
  if (save)
    std::memcpy(saved, live, n * sizeof(double));
  else
    std::memcpy(live, saved, n * sizeof(double));
}

// Nothing is exchanged: the value goes one way, so a restore leaves the saved copy intact and can
// be repeated.
void Swap1(double* live, double* saved, bool save) {
  if (save)
    *saved = *live;
  else
    *live = *saved;
}

void SnapChannel(LensChannel* c, bool save) {
  if (!c) return;
  for (int k = 0; k < c->keyCount; ++k) Swap1(&c->keys[k].value, &c->keys[k].saved, save);
  if (c->perFrame)
    for (int j = 0; j < c->frameCount; ++j)
      Swap1(&c->perFrame[j].value, &c->perFrame[j].saved, save);
}

// Save and restore walk the same fields. The ignore and stereoActive flags and the counts are read
// afresh each time, so they must not change between the two, or the restore would skip fields or
// bring back stale ones.
void Snapshot(CrankCamera* cam, bool save) {
  Swap1(&cam->focal, &cam->savedFocal, save);
  if (save)
    cam->lensSaved = cam->lens;
  else
    cam->lens = cam->lensSaved;
  Swap1(&cam->rollShutter, &cam->rollSaved, save);
  Copy(cam->zoom, cam->zoomSaved, cam->nframe, save);
  for (CrankObject* o : cam->objs) {
    if (o->ignore) continue;
    const size_t n = o->nframe;
    Copy(o->rot, o->rotSaved, 9 * n, save);
    Copy(o->pos, o->posSaved, 3 * n, save);
    Copy(o->ang, o->angSaved, 3 * n, save);
    for (CrankTracker* t : o->trk) Copy(t->pos, t->saved, 3, save);
    for (HoldSpan* h : o->holdSpans) Copy(h->pos, h->saved, 3, save);
  }
  for (LensChannel* c : cam->advChans) SnapChannel(c, save);
  SnapChannel(cam->anamDist, save);
  SnapChannel(cam->driver, save);
  if (cam->camTrk && cam->camTrk->stereoActive) {
    Copy(cam->stereoVal, cam->stereoSaved, 6, save);
    for (FrameSpan* s : cam->distHold) Swap1(&s->value, &s->saved, save);
    for (FrameSpan* s : cam->vergHold) Swap1(&s->value, &s->saved, save);
  }
}

}  // namespace

// Holds one level only: a second save overwrites the first.
void CrankCamera::SaveSolution() { Snapshot(this, true); }
void CrankCamera::RestoreSolution() { Snapshot(this, false); }
