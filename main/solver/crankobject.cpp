// CrankObject::Init and the small routines on objects, trackers and hold
// spans: everything the observations of bundle adjustment are made of is
// prepared here, once, from the phase's view of the scene.
#include <algorithm>
#include <cmath>

#include "phase/interface/phase.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/solverlog.h"

namespace {

// Marker positions run from -1 to 1 across the image; one further outside
// than the image's own size (beyond 1 + 2) is no measurement of a point.
constexpr double kFarthestMarker = 3;

// Init keeps the answer in ignore and savedIgnore. An object in one of these modes loads no
// trackers and gets a balance weight of 0, but its pose arrays are still allocated.
bool IgnoredMode(int mode) {
  return mode == kModeDisabled || mode == kModeMocap || mode == kModeGeoHTrack;
}

// Keeps the direction and sets the length to scale: (3, 0, 4) with scale 10 becomes (6, 0, 8). A
// zero vector has no direction and stays as it is, which also avoids a division by zero.
void ToDirection(double* p, double scale) {
  const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (len == 0) return;
  for (int i = 0; i < 3; ++i) p[i] = p[i] / len * scale;
}

// Fades a track in over K frames after every gap and out over K frames
// before one; the ends of the shot are not gaps.
void TransitionRamp(CrankTracker* t, int n, int K, double objWeight, const double* trkWeight) {
  // K + 1 steps make the ramp stop just short of full weight. With K = 3 and both weights 1, the
  // frames after a gap get 0.25, 0.5 and 0.75, and the fourth keeps its 1.
  const double step = objWeight / (K + 1);
  auto walk = [&](int from, int to, int dir) {
    // Starting at K means "no ramp running", so the first frames met at either end of the shot
    // keep their weight. A zero weight resets m and starts a ramp.
    int m = K;
    for (int j = from; j != to; j += dir) {
      float& w = t->obs[3 * j + 2];
      if (w == 0) {
        m = 0;
        continue;
      }
      if (m >= K) continue;
      ++m;
      const double ramp = m * step * std::max(0.0, trkWeight[j]);
      // The forward walk sets the ramp; the backward walk may only lower it, so a short run
      // between two gaps gets the smaller of the two. Four frames with K = 3 and unit weights go
      // from 0.25, 0.5, 0.75, 1 to 0.25, 0.5, 0.5, 0.25.
      if (dir > 0 || ramp < w) w = static_cast<float>(ramp);
    }
  };
  walk(0, n, 1);
  walk(n - 1, -1, -1);
}

// Takes the known rolling shutter out of the 2-D positions: each row of the
// image was exposed h·v later than the centre, so the point moved that far
// along its image velocity.
void RollingCorrection(CrankTracker* t, int n, double r) {
  // v covers a range of 2 from one edge of the image to the other, so half of r per unit of v
  // spreads the whole r over the image height.
  const double h = r / 2;
  float* o = t->obs;
  // Velocities are differences to neighbouring frames and must come from measured positions.
  // Reading them from obs would mix in the frame j - 1 that this loop has already corrected.
  float* raw = CrankAlloc<float>(3 * static_cast<size_t>(n));
  std::memcpy(raw, o, sizeof(float) * 3 * n);
  auto seen = [&](int j) { return j >= 0 && j < n && raw[3 * j + 2] != 0; };
  for (int j = 0; j < n; ++j) {
    if (raw[3 * j + 2] == 0) continue;
    const double u = raw[3 * j], v = raw[3 * j + 1];
    double du = 0, dv = 0;
    auto back = [&] {
      du = u - raw[3 * (j - 1)];
      dv = v - raw[3 * (j - 1) + 1];
    };
    auto fwd = [&] {
      du = raw[3 * (j + 1)] - u;
      dv = raw[3 * (j + 1) + 1] - v;
    };
    // For a positive r, a row with v < 0 was exposed before the centre, so the motion from the
    // previous frame fits best; other rows use the motion to the next frame. If that neighbour has
    // no observation the other one serves, and with neither the velocity stays 0 and the position
    // is unchanged.
    if (v < 0) {
      if (seen(j - 1))
        back();
      else if (seen(j + 1))
        fwd();
    } else {
      if (seen(j + 1))
        fwd();
      else if (seen(j - 1))
        back();
    }
    // The shift depends on the corrected row, not the measured one, so v' = v - h·v'·dv is solved
    // for v' = v·s. With h = 0.25, v = 0.5, dv = 0.2 and du = 0.1, s is about 0.952, v' about
    // 0.476, and u moves by about -0.012.
    const double s = 1 / (h * dv + 1);
    o[3 * j] = static_cast<float>(u - h * v * s * du);
    o[3 * j + 1] = static_cast<float>(v - h * v * s * dv);
  }
  std::free(raw);
}

// Keeps validCount equal to the number of non-zero weights, also when a frame is dropped twice.
// The position and the firstObs and lastObs marks stay, so the order in which Init sorted the
// trackers is not disturbed.
void DropObservation(CrankTracker* t, int j) {
  float& w = t->obs[3 * j + 2];
  if (w != 0) --t->validCount;
  w = 0;
}

}  // namespace

// Orders by the middle of the observed span, using first + last as twice the midpoint to stay in
// integers. Spans 0 to 10 and 4 to 6 both give 10, and then the earlier start comes first. A
// result of 0 means identical spans.
int CompareTrackerSpan(const CrankTracker* a, const CrankTracker* b) {
  const int sa = a->firstObs + a->lastObs, sb = b->firstObs + b->lastObs;
  if (sa < sb || (sa == sb && a->firstObs < b->firstObs)) return -1;
  if (sa > sb || (sa == sb && a->firstObs > b->firstObs)) return 1;
  return 0;
}

// Makes out a copy of src that sees only frames first to last, both included. The array still
// covers the whole shot, so frame indices stay the same and frames outside the range read as
// unobserved through their zero weight.
void CrankTracker::CloneRange(CrankTracker* out, const CrankTracker* src, int first, int last) {
  out->phase = src->phase;
  out->obj = src->obj;
  out->objRow = src->objRow;
  out->row = src->row;
  out->name.Set(src->name.Text());
  out->name.Append("Filler");
  out->unsolvable = src->unsolvable;
  out->filler = 1;
  std::memcpy(out->pos, src->pos, sizeof out->pos);
  std::memcpy(out->saved, src->saved, sizeof out->saved);
  std::memcpy(out->lockPos, src->lockPos, sizeof out->lockPos);
  out->frameCount = src->frameCount;
  // The clone owns its observations, so whatever out held before is released here. Its obs must
  // therefore be null or come from the same malloc family.
  std::free(out->obs);
  out->obs = CrankAlloc<float>(3 * static_cast<size_t>(src->frameCount));
  out->validCount = 0;
  for (int j = std::max(first, 0); j <= last && j < src->frameCount; ++j) {
    std::memcpy(out->obs + 3 * j, src->obs + 3 * j, 3 * sizeof(float));
    out->validCount += src->obs[3 * j + 2] > 0;
  }
  out->rangeStart = out->firstObs = first;
  out->lastObs = last;
  // The clone stands alone: -1 is the same "no opposite" mark that LinkTrackers uses, and with
  // pegBits and lockBits at 0 it inherits no position constraint from the source.
  out->linkObj = -1;
  out->link = nullptr;
  out->linkDist = 0;
  out->linkCount = 0;
  out->solved = src->solved;
  out->isFar = src->isFar;
  out->pegBits = out->lockBits = 0;
  out->seed = 0;
  out->polarity = 0;
  out->error = 0;
  out->pointIndex = -1;
}

// Averages the positions of the frames in [first, end) where both pose and lens are valid, then
// writes the mean back to those same frames, so the object stands still there. Valid x values 1, 2
// and 6 all become 3. A return of 0 means nothing was averaged and no position was touched.
int HoldSpan::AveragePosition() {
  count = 0;
  if (!owner->trackersSetUp) return 0;
  const uint8_t* lensValid = owner->lensTrack->lensValid;
  double sum[3] = {0, 0, 0};
  for (int j = first; j < end; ++j) {
    if (!owner->camValid[j] || !lensValid[j]) continue;
    for (int i = 0; i < 3; ++i) sum[i] += owner->pos[3 * j + i];
    ++count;
  }
  if (count == 0) return 0;
  for (int i = 0; i < 3; ++i) pos[i] = sum[i] / count;
  for (int j = first; j < end; ++j)
    if (owner->camValid[j] && lensValid[j]) std::memcpy(owner->pos + 3 * j, pos, sizeof pos);
  return count;
}

void CrankObject::UseWorldLocks() {
  worldLocked = 1;
  if (kind == OBJ_ON_CAM) {
    // The stored poses were relative to the camera: keep the same world
    // poses in the world form.
    for (int j = 0; j < nframe; ++j) {
      // Each pose is converted through a local copy while kind still marks the object as
      // camera-relative. Changing kind before the loop ends would mislabel the frames not yet
      // converted.
      CrankXform w;
      GetWorldXform(&w, j);
      std::memcpy(rot + 9 * j, w.rot, sizeof w.rot);
      std::memcpy(pos + 3 * j, w.pos, sizeof w.pos);
    }
    kind = OBJ_IN_WLD;
    posScale = lensTrack->camTrk->posScale;
  }
  // Angles exist only where locks need them. Frames without a valid pose keep zero angles, as
  // there is no rotation to derive them from. A second call finds the array present and leaves it
  // alone.
  if (!ang) {
    ang = CrankAlloc<double>(3 * static_cast<size_t>(nframe));
    angSaved = CrankAlloc<double>(3 * static_cast<size_t>(nframe));
    for (int j = 0; j < nframe; ++j)
      if (camValid[j]) AnglesFromRotation(ang + 3 * j, rot + 9 * j, IsMoving());
  }
}

// ---------------------------------------------------------------------------

namespace {

struct ObjectReader {
  Phase* phase;
  QilScene* db;
  int row;
  ObjRef Ref() const { return ObjRef{row}; }
};

// The object's trk list owns the result and CrankObject::Free deletes it. The entry made in
// crank->trackers is only a lookup by scene row, through which LinkTrackers later finds opposites
// on other objects.
CrankTracker* MakeTracker(CrankObject* o, Phase* ph, int trkRow) {
  QilScene* db = ph->scene;
  Crank* crank = o->crank;
  const int n = o->nframe;
  CrankTracker* t = new CrankTracker;
  t->phase = ph;
  t->obj = o;
  t->objRow = o->row;
  t->row = trkRow;
  db->GetString(&t->name, A_TRACKER, trkRow, TrkF::Name);
  t->blipLink = ph->GetBlipLinkFlag(&trkRow);
  if (trkRow >= 0 && trkRow < crank->trackers.Count()) crank->trackers[trkRow] = t;
  t->obs = CrankAlloc<float>(3 * static_cast<size_t>(n));
  t->frameCount = n;
  t->isFar = t->farAtStart = ph->GetWantFar(&trkRow) != 0;
  t->seed = ph->IsSeed(&trkRow) != 0;
  t->polarity = ph->GetPolarity(&trkRow);

  Vector lp = ph->GetLockPos(&trkRow);
  double p[3] = {lp.x, lp.y, lp.z};
  // Only the direction of a far point matters, so it is placed at distance posScale from the
  // origin, whatever length the scene stores.
  if (t->isFar) ToDirection(p, o->posScale);
  std::memcpy(t->pos, p, sizeof p);
  std::memcpy(t->lockPos, p, sizeof p);
  t->pegBits = static_cast<uint8_t>(ph->GetAxisLocks(&trkRow));
  // This bit moves the lock target to the origin, while pos keeps the scene's position as the
  // starting value.
  if (t->pegBits & 8) std::memset(t->lockPos, 0, sizeof t->lockPos);

  // A tracker whose opposite lies on another object is tied to it; on a
  // disabled object the opposite's position is taken as fixed.
  const int opp = ph->GetOpposite(&trkRow);
  int oppObj = -1;
  bool locksCleared = false;
  if (opp >= 0) {
    oppObj = db->GetInt(A_TRACKER, opp, TrkF::Owner);
    // An opposite on another object pegs all three low bits, whatever axes the scene locks for
    // this tracker.
    if (oppObj != o->row) t->pegBits = 7;
    const ObjRef other{oppObj};
    if (oppObj >= 0 && ph->GetSolveMode(&other) == kModeDisabled) {
      Vector q;
      if (ph->IsSolved(&opp) == 1) {
        q = ph->GetSolvedPos3D(&opp);
      } else if (ph->IsSeed(&opp)) {
        q = ph->GetLockPos(&opp);
      } else {
        // The disabled object's point was neither solved nor given as a seed, so there is no
        // position to tie to and the tracker is left free.
        t->pegBits = t->lockBits = 0;
        locksCleared = true;
      }
      if (!locksCleared) {
        double qp[3] = {q.x, q.y, q.z};
        if (t->isFar) ToDirection(qp, o->posScale);
        std::memcpy(t->pos, qp, sizeof qp);
        std::memcpy(t->lockPos, qp, sizeof qp);
        t->pegBits = 7;
        if (crank->constrain || o->mode == kModeIndirectly) t->solved = 1;
      }
    }
  }
  // Locks become active only in a constrained solve. A tracker with an opposite gets them only
  // when that opposite is on another object and this object is solved indirectly.
  if (crank->constrain && !locksCleared && ph->GetTrackerLockBits(&trkRow) &&
      (opp < 0 || (oppObj != o->row && o->mode == kModeIndirectly)))
    t->lockBits = t->pegBits;

  // Observations, weighted once here so the optimiser multiplies by one
  // stored weight.
  double* trkWeight = CrankAlloc<double>(n);
  const bool keyed = ph->HasWeightKeys(&trkRow);
  // Without keys the weight is constant, so it is read once at the first frame. The test on n
  // keeps an empty shot from using frames[0], which is not a frame of the shot.
  const double w0 = (!keyed && n > 0) ? ph->GetTrackerWeightAt(&trkRow, o->frames[0]) : 0;
  for (int j = 0; j < n; ++j) {
    trkWeight[j] = keyed ? ph->GetTrackerWeightAt(&trkRow, o->frames[j]) : w0;
    double u = 0, v = 0;
    if (!(ph->GetTrackerPos2D(&trkRow, o->frames[j], &u, &v) & 4)) continue;
    // Written as a negated "within range" because every comparison with a NaN is false; testing
    // for "too far" instead would let a NaN through as a measurement.
    if (!(std::fabs(u) <= kFarthestMarker && std::fabs(v) <= kFarthestMarker)) {
      ++o->offImage;  // not a measurement (nor is a position that is not a number)
      continue;
    }
    float* ob = t->obs + 3 * j;
    ob[0] = static_cast<float>(u);
    ob[1] = static_cast<float>(v);
    // A weight of 0 is the mark for "no observation" throughout, so a tracker weight of 0 or below
    // removes the frame entirely.
    ob[2] = static_cast<float>(std::max(0.0, trkWeight[j]) * o->objWeight);
  }
  if (o->transitionFrames > 0) TransitionRamp(t, n, o->transitionFrames, o->objWeight, trkWeight);
  std::free(trkWeight);
  const CrankCamera* cam = o->lensTrack;
  // With rollOn set the shutter is an unknown of the solve, so the positions must stay as
  // measured. Otherwise the value is taken as known and removed here once.
  if (cam->rollShutter != 0 && !cam->rollOn) RollingCorrection(t, n, cam->rollShutter);
  // Counted last, from the stored float weights, so that validCount, firstObs and lastObs describe
  // exactly the observations that are left after weighting and ramping.
  for (int j = 0; j < n; ++j) {
    if (t->obs[3 * j + 2] == 0) continue;
    ++t->validCount;
    if (t->firstObs < 0) t->firstObs = j;
    t->lastObs = j;
  }
  return t;
}

// Soft path locks: which axes are held at the seed path's keys, and how hard.
void SetupPathLocks(CrankObject* o, Phase* ph, int L) {
  const int n = o->nframe;
  const ObjRef src{o->lockRow};
  // A moving object with path locks is solved in world form and takes over the camera's scale.
  // This reads camTrk, so the camera's own object must have been through Init first.
  if (o->IsMoving()) {
    o->kind = OBJ_IN_WLD;
    o->posScale = o->savedPosScale = o->lensTrack->camTrk->posScale;
  }
  o->lockBits = CrankAlloc<uint8_t>(n);
  o->hardBits = CrankAlloc<uint8_t>(n);
  // All six weight arrays exist even for axes that are not locked, because the loop over the
  // frames reads every one of them. Axes outside L keep weight 0.
  for (double*& w : o->lockWt) w = CrankAlloc<double>(n);
  if (L & 7) o->seedPos = CrankAlloc<double>(3 * static_cast<size_t>(n));
  if (L & 0x38) {
    o->seedAng = CrankAlloc<double>(3 * static_cast<size_t>(n));
    if (!o->ang) o->ang = CrankAlloc<double>(3 * static_cast<size_t>(n));
    if (!o->angSaved) o->angSaved = CrankAlloc<double>(3 * static_cast<size_t>(n));
  }
  for (int k = 0; k < 6; ++k)
    if (L & (1 << k))
      ph->SampleChannel(o->lockWt[k], o->frames, n, 1, A_OBJ, o->lockRow,
                        ObjF::SoftWeightFirst + k);
  for (int j = 0; j < n; ++j) {
    const int f = o->frames[j];
    const int bits = ph->GetSoftLockBits(&src, f);
    HexKey key{};
    // Without a usable key there is nothing to hold the frame to, so its lock bits stay 0 even if
    // the scene flags it.
    if (ph->GetPathKey(&src, f, &key, 1) != 2) continue;
    o->lockBits[j] = static_cast<uint8_t>(bits & 0xFF);
    // A locked axis is hard when its soft weight is 0. With bits 5 (axes 0 and 2), weight 2 on
    // axis 0 and 0 on axis 2, lockBits is 5 and hardBits is 4.
    uint8_t hard = static_cast<uint8_t>(bits & 0xFF);
    for (int k = 0; k < 6; ++k)
      if (o->lockWt[k][j] != 0) hard &= static_cast<uint8_t>(~(1 << k));
    o->hardBits[j] = hard;
    if (o->seedPos) {
      o->seedPos[3 * j] = key.x;
      o->seedPos[3 * j + 1] = key.y;
      o->seedPos[3 * j + 2] = key.z;
    }
    if (o->seedAng) {
      o->seedAng[3 * j] = key.tilt;
      o->seedAng[3 * j + 1] = key.pan;
      o->seedAng[3 * j + 2] = key.roll;
    }
  }
}

void SetupDistance(CrankObject* o, Phase* ph) {
  const int n = o->nframe;
  const ObjRef src{o->lockRow};
  o->distWt = CrankAlloc<double>(n);
  o->distTarget = CrankAlloc<double>(n);
  o->distHard = CrankAlloc<uint8_t>(n);
  ph->SampleChannel(o->distWt, o->frames, n, 1, A_OBJ, o->lockRow, ObjF::DistanceWeight);
  ph->SampleChannel(o->distTarget, o->frames, n, 0, A_OBJ, o->lockRow, ObjF::DistanceConstraint);
  bool anyHard = false;
  for (int j = 0; j < n; ++j) {
    // The channels were sampled on every frame, so frames without the distance flag are cleared
    // again. On a flagged frame a weight of 0 means a hard distance, not an absent one.
    if (ph->GetSoftLockBits(&src, o->frames[j]) & 0x80) {
      if (o->distWt[j] == 0) o->distHard[j] = 1, anyHard = true;
    } else {
      o->distWt[j] = o->distTarget[j] = 0;
    }
  }
  // A null distHard thus tells that no frame has a hard distance.
  if (!anyHard) CrankFree(o->distHard);
}

// Runs of held frames become hold spans; trackers fade out before and in
// after each span and give no observations inside it.
void SetupHoldSpans(CrankObject* o, Phase* ph) {
  const int n = o->nframe;
  const ObjRef own{o->row};
  o->holdBytes = CrankAlloc<uint8_t>(n);
  o->holdSpanOf = CrankAlloc<int>(n);
  for (int j = 0; j < n; ++j) {
    o->holdBytes[j] = (ph->GetSoftLockBits(&own, o->frames[j]) & 0x100) != 0;
    o->holdSpanOf[j] = -1;
  }
  for (int j = 0; j < n;) {
    if (!o->holdBytes[j]) {
      ++j;
      continue;
    }
    // Spans are half-open, and holdSpanOf takes the index that this span is about to get in the
    // list. Held flags 0 1 1 0 1 give spans [1, 3) and [4, 5) and the indices -1 0 0 -1 1.
    HoldSpan* s = new HoldSpan;
    s->owner = o;
    s->first = j;
    while (j < n && o->holdBytes[j]) o->holdSpanOf[j++] = o->holdSpans.Count();
    s->end = j;
    o->holdSpans.Add(s);
  }
  const int G = o->transitionFrames;
  for (HoldSpan* s : o->holdSpans) {
    const int H = s->first, I = s->end;
    for (CrankTracker* t : o->trk) {
      if (t->isFar) continue;
      float* ob = t->obs;
      auto w = [&](int j) -> float& { return ob[3 * j + 2]; };
      // The fade-out lies inside the span, on its first G frames. With G = 3 they are multiplied
      // by 3/4, 2/4 and 1/4. A span that begins the shot has nothing to fade from.
      if (H > 0) {
        const int c = std::min(H + G, n);
        if (H < c && w(H) != 0 && w(c - 1) != 0)
          for (int i = 0; i < c - H; ++i)
            w(H + i) = static_cast<float>(w(H + i) * double(c - H - i) / (c - H + 1));
      }
      // The mirror image on the last G frames: with G = 3 the factors are 1/4, 2/4 and 3/4. A span
      // that reaches the end of the shot needs no fade-in.
      if (I != n) {
        const int J = std::max(I - G, 0);
        if (J < I && w(J) != 0 && w(I - 1) != 0)
          for (int i = 0; i < I - J; ++i)
            w(J + i) = static_cast<float>(w(J + i) * double(i + 1) / (std::min(I, G) + 1));
      }
      // Only the middle between the two fades is dropped. For a span [10, 20) with G = 3, frames
      // 10 to 12 and 17 to 19 stay and 13 to 16 go; a span of 2G frames or fewer inside the shot
      // loses none.
      const int c = H > 0 ? std::min(H + G, n) : 0;
      const int J = I != n ? std::max(I - G, 0) : n;
      for (int j = c; j < J; ++j) DropObservation(t, j);
    }
  }
}

}  // namespace

// Needs a camera that BuildCamera has finished, since the frame list, the lens block and the
// shutter values are read from it.
void CrankObject::Init(Phase* ph, int r, int index, CrankCamera* cam) {
  QilScene* db = ph->scene;
  const ObjRef self{r};
  crank = cam->crank;
  row = r;
  idx = index;
  lensTrack = cam;
  camNum = cam->camNum;
  db->GetString(&name, A_OBJ, r, ObjF::Name);
  if (db->GetInt(A_OBJ, r, ObjF::Host) != r) {
    kind = OBJ_ON_CAM;
  } else {
    kind = OBJ_IS_CAM;
    cam->camTrk = this;
  }

  stereoPartner = ph->GetStereoPartner(&self).row;
  // A moving object of a stereo pair takes its path and distance locks from the pair's dominant
  // object; any other object uses its own row.
  lockRow = (IsMoving() && ph->IsStereo(&self)) ? ph->GetDominantOfPair(&self).row : r;
  if (stereoPartner >= 0) {
    dominantRow = ph->GetDominantOfPair(&self).row;
    const int type = ph->GetStereoType(db->GetInt(A_OBJ, r, ObjF::Shot));
    stereo = (type == CRSTEREO_LEFT || type == CRSTEREO_RIGHT) ? type : CRSTEREO_NONE;
  }
  // Marks the target as not yet looked up; LinkTarget replaces it on its first call.
  linkTarget = -999;

  posScale = savedPosScale = ph->GetWorldSize(&self);
  objWeight = ph->GetObjectWeight(&self);
  independent = SafeInt(db, A_OBJ, r, ObjF::IsIndependent);
  mode = solveMode = ph->GetSolveMode(&self);
  ignore = savedIgnore = IgnoredMode(mode);
  rotOnly = mode == kModeTripod || mode == kModeRefineTripod;
  farPolicy = ph->GetNoFarConvert(&self);
  glitchMode = SafeInt(db, A_OBJ, r, ObjF::GlitchMode);
  // Growth budgets and fuzz; an older scene without them keeps the
  // preferences' defaults. Field 129 (named MaxIPnt) holds "maxifrm", the
  // frame budget, and field 128 "maxipnt", the point budget. A frame budget
  // of 0 (an object made before the preferences were read) would grow
  // nothing: it counts as unset.
  if (db->GetSafeType(A_OBJ, r, ObjF::MaxIPnt) && db->GetInt(A_OBJ, r, ObjF::MaxIPnt) > 0)
    maxFrames = db->GetInt(A_OBJ, r, ObjF::MaxIPnt);
  if (db->GetSafeType(A_OBJ, r, ObjF::MaxIFrm)) maxPoints = std::max(0, db->GetInt(A_OBJ, r, ObjF::MaxIFrm));
  const struct { double* to; int field; } fuzz[] = {
      {&fpathJiggle, ObjF::FpathJiggle}, {&rpathJiggle, ObjF::RpathJiggle},
      {&pntpathJiggle, ObjF::PntpathJiggle}, {&refineJiggle, ObjF::RefineJiggle},
      {&tripodJiggle, ObjF::TripodJiggle}};
  for (const auto& z : fuzz)
    if (db->GetSafeType(A_OBJ, r, z.field)) *z.to = db->GetDouble(A_OBJ, r, z.field);
  if (glitchMode == 1 && (mode == kModeRefine || mode == kModeRefineTripod)) glitchMode = 0;

  // The frame list is shared with the camera, which owns it; Free therefore leaves frames alone.
  nframe = cam->nframe;
  frames = cam->frames;
  transitionFrames = ph->GetTransitionFrames(&self);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(seedPose.rot, identity, sizeof identity);
  if (nframe > 0) {
    Transform T;
    if (ph->GetSeedPose(&self, frames[0], &T, nullptr)) {
      // Row-vector form (p·M + t) to the solver's column form.
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) seedPose.rot[i * 3 + k] = T.m[k * 3 + i];
      std::memcpy(seedPose.pos, T.m + 9, sizeof seedPose.pos);
    }
  }
  nailCode = 0;
  hw = HardWired{};

  const size_t n = nframe;
  rot = CrankAlloc<double>(9 * n);
  pos = CrankAlloc<double>(3 * n);
  rotSaved = CrankAlloc<double>(9 * n);
  posSaved = CrankAlloc<double>(3 * n);
  camValid = CrankAlloc<uint8_t>(n);
  scratchA = CrankAlloc<int>(n);
  scratchB = CrankAlloc<int>(n);

  if (!ignore) {
    const int count = SafeCount(db, A_OBJ, r, ObjF::Trackers);
    for (int i = 0; i < count; ++i) {
      int trkRow = db->GetInt(A_OBJ, r, ObjF::Trackers, i);
      if (trkRow < 0 || ph->IsZWT(&trkRow)) continue;
      trk.Add(MakeTracker(this, ph, trkRow));
    }
    trackersSetUp = 1;
    // The stable sort keeps trackers with identical spans in scene order, so the result does not
    // depend on the sort's internals.
    std::stable_sort(trk.begin(), trk.end(), [](const CrankTracker* a, const CrankTracker* b) {
      return CompareTrackerSpan(a, b) < 0;
    });
  }
  counted = trackersSetUp;

  const ObjRef src{lockRow};
  const int anyLock = ph->GetSoftAnyLock(&src);
  // A tripod object has no position to hold, so its mask drops the three position bits (and bits
  // 12 to 14) and keeps the angle bits. Distance and hold flags lie outside both masks, which is
  // why anyLock is tested for them below.
  const int L = anyLock & (rotOnly ? 0x38038 : 0x3F03F);
  if (L) SetupPathLocks(this, ph, L);
  if (anyLock & 0x80) SetupDistance(this, ph);
  if (anyLock & 0x200) {
    hold2Bytes = CrankAlloc<uint8_t>(n);
    for (int j = 0; j < nframe; ++j)
      hold2Bytes[j] = (ph->GetSoftLockBits(&src, frames[j]) & 0x200) != 0;
  }
  // Has to follow the loading of the trackers, whose weights it changes, and precede the sum of
  // validCount below, which must not count dropped frames.
  if (!rotOnly && (ph->GetSoftAnyLock(&self) & 0x100)) SetupHoldSpans(this, ph);

  if (offImage > 0)
    SolverLogf(QilOf(db), "%s: left out %d markers lying further outside the image than its own size",
               name.Text(), offImage);
  obsCount = 0;
  for (CrankTracker* t : trk) obsCount += t->validCount;
  if (obsCount == 0 && !ignore) {
    SolverLogf(QilOf(db),
               "%s: *** No usable trackers, please fix or set its solving mode to Disabled",
               name.Text());
    // The solve goes on without this object: it is treated as disabled from here on, and leftOut
    // records that this was not the scene's own choice.
    mode = solveMode = kModeDisabled;
    ignore = savedIgnore = 1;
    leftOut = 1;
  }
}

// Trackers and hold spans are deleted here, but the object itself is left to the caller. Pointers
// in Crank::trackers dangle afterwards until Release clears that table.
void CrankObject::Free() {
  for (CrankTracker* t : trk) {
    std::free(t->obs);
    delete t;
  }
  trk.Clear();
  for (HoldSpan* s : holdSpans) delete s;
  holdSpans.Clear();
  double** arrays[] = {&rot,       &pos,       &rotSaved,   &posSaved, &ang,       &angSaved,
                       &seedPos,   &seedAng,   &distTarget, &distWt,   &lockWt[0], &lockWt[1],
                       &lockWt[2], &lockWt[3], &lockWt[4],  &lockWt[5]};
  for (double** a : arrays) CrankFree(*a);
  uint8_t** bytes[] = {&camValid, &holdBytes, &hold2Bytes, &lockBits, &hardBits, &distHard};
  for (uint8_t** b : bytes) CrankFree(*b);
  int** ints[] = {&scratchA, &scratchB, &holdSpanOf};
  for (int** a : ints) CrankFree(*a);
}
