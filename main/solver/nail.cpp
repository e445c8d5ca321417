// Nail analysis of one object's coordinate constraints.
#include "solver/nail.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"
#include "core/random.h"
#include "solver/crank.h"

namespace {

constexpr int32_t kNailSeed = static_cast<int32_t>(0xC01DDEA1u);

// Start-up and ResetNailRandom both build the generator here, so a reset repeats the same sequence
// of positions from the first draw.
RRand48 MakeNailRandom() {
  RRand48 r{};
  r.Seed(kNailSeed);
  return r;
}

RRand48 nailRandom = MakeNailRandom();

// (2u - 1) with u the next draw times 2^-31: a number in (-1, 1).
double NextSigned() { return 2.0 * ShuffledRandomDouble(&nailRandom) - 1.0; }

// Frame -1 admits every tracker, and an active tracker passes for any selection. Otherwise the
// frame must exist and have a non-zero weight, the third of the three values stored per frame, so
// -2 leaves the active trackers alone.
bool UsableOn(const CrankTracker* t, int f) {
  if (f == -1 || t->active) return true;
  return f >= 0 && f < t->frameCount && t->obs[3 * f + 2] != 0;
}

bool Considered(const CrankTracker* t, int a, int b) {
  if (!UsableOn(t, a)) return false;
  return b == a || b == -1 || UsableOn(t, b);
}

// With a of -2 no index j can match a or b, which leaves just the frames with camValid.
bool FrameCounts(const CrankObject* o, int j, int a, int b) {
  if (a == -1) return true;
  return o->camValid[j] || j == a || j == b;
}

double& Coord(NailPoint& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

void ResetNailRandom() { nailRandom = MakeNailRandom(); }

// Relations refer to points by index, so a tracker reached both through its own lock and as the
// target of another's link must share one entry, or its locks would be split. Path-lock points
// have a null pt and match no tracker.
int NailAnalysis::AddPoint(CrankTracker* t) {
  for (int i = 0; i < points.Count(); ++i)
    if (points[i].pt == t) return i;
  NailPoint p;
  p.pt = t;
  p.far = t->isFar;
  points.Add(p);
  return points.Count() - 1;
}

void NailAnalysis::Build(Crank* c, int objIndex, int a, int b) {
  if (b < 0) b = a;
  crank = c;
  relations.Clear();
  points.Clear();
  CrankObject* o = c->objTracks[objIndex];
  rotOnly = o->rotOnly;
  size = o->posScale;
  stereoLocks = 0;
  distLinks = 0;

  // A stereo pair is one rigid body when this side leads it.
  CrankObject* partner = o->stereoPartner >= 0 && o->stereoPartner < c->objTracks.Count()
                             ? c->objTracks[o->stereoPartner]
                             : nullptr;
  const CrankCamera* left = o->stereo == CRSTEREO_LEFT ? o->lensTrack
                            : partner                  ? partner->lensTrack
                                                       : nullptr;
  // Bit 2 of dominance is masked off, so 0 and 2 let the left object lead and 1 and 3 the right.
  // The field comes from the left camera whichever side is being analysed.
  const bool leads = partner && left &&
                     ((o->stereo == CRSTEREO_LEFT && (left->dominance & ~2) == 0) ||
                      (o->stereo == CRSTEREO_RIGHT && (left->dominance & ~2) == 1));
  if (!leads) {
    Gather(objIndex, a, b, -1);
    return;
  }
  // Each half is given the other's index, so that a link into the partner is not taken for a link
  // to an outside object, which would fix all three axes.
  Gather(objIndex, a, b, partner->row);
  Gather(partner->row, a, b, objIndex);

  const int n = std::min(o->nframe, partner->nframe);
  auto bothActive = [&](int j) { return j >= 0 && j < n && o->camValid[j] && partner->camValid[j]; };
  auto flagged = [&](int j) { return left->stereoLockFrm && (left->stereoLockFrm[j] & 1); };
  // State 1 gives one lock when any frame has both paths valid, 0 and 2 give none, and other
  // states count flagged frames. Evaluate tests for more than zero, so counting one frame twice
  // when a equals b makes no difference.
  const int st = left->stState[0];
  if (st == 1) {
    bool any = a == -1;
    for (int j = 0; j < n && !any; ++j) any = bothActive(j);
    stereoLocks = any ? 1 : 0;
  } else if (st != 0 && st != 2) {
    if (a == -1) {
      for (int j = 0; j < n && !stereoLocks; ++j) stereoLocks = flagged(j) ? 1 : 0;
    } else if (a == -2) {
      for (int j = 0; j < n; ++j) stereoLocks += bothActive(j) && flagged(j);
    } else {
      stereoLocks += bothActive(a) && flagged(a);
      stereoLocks += bothActive(b) && flagged(b);
    }
  }
}

void NailAnalysis::Gather(int objIndex, int a, int b, int partner) {
  CrankObject* o = crank->objTracks[objIndex];
  const int constrain = crank->seedConstrain;
  const bool locksApply = constrain || o->mode == kModeIndirectly;
  for (CrankTracker* t : o->trk) {
    if (!Considered(t, a, b)) continue;
    const int L = t->lockBits & 7;
    CrankTracker* link = t->link;
    const bool sameObject = link && t->linkObj == objIndex;
    // Pegged axes are held exactly by the solve (their derivatives are
    // zeroed) whatever the constrain switch says, so an unlinked pegged
    // point fixes the gauge as firmly as a constraint lock does.
    const bool lockHeld = L && !link && locksApply;
    const bool pegHeld = (t->pegBits & 7) && !link && t->linkObj < 0;
    if (lockHeld || pegHeld) {
      NailRelation r;
      r.point = AddPoint(t);
      // The whole byte is stored because Evaluate reads bit 8 as well as the three axis bits.
      r.kind = lockHeld ? t->lockBits : t->pegBits;
      r.target = -3;
      r.x = t->lockPos[0];
      r.y = t->lockPos[1];
      r.z = t->lockPos[2];
      relations.Add(r);
    }
    // A point with all three axes locked to its link already takes every coordinate from it, so a
    // distance would add nothing.
    if (sameObject && L != 7 && t->linkDist > 0 && constrain && Considered(link, a, b)) {
      NailRelation r;
      r.point = AddPoint(t);
      r.target = AddPoint(link);
      r.kind = -2;
      r.distance = t->linkDist;
      relations.Add(r);
    }
    if (!locksApply || !L) continue;
    if (sameObject && Considered(link, a, b)) {
      NailRelation r;
      r.point = AddPoint(t);
      r.target = AddPoint(link);
      r.kind = t->lockBits;
      // The other object is taken as settled, so all three axes count as known whichever ones L
      // names. Outside the all-frames selection the linked tracker must be active for that.
      relations.Add(r);
    } else if (t->linkObj >= 0 && t->linkObj != objIndex && t->linkObj != partner &&
               (a == -1 || (link && link->active))) {
      NailRelation r;
      r.point = AddPoint(t);
      r.kind = 7;
      r.target = -1;
      relations.Add(r);
    }
  }

  // Path locks; for a pair only the second object's rotation counts remain.
  panLocks = tiltLocks = rollLocks = 0;
  // Bits 1, 2 and 4 lock the path's x, y and z, while 8, 16 and 32 lock pan, tilt and roll. A
  // value of 9 adds a point locked in x and one pan lock.
  if (constrain && o->lockBits) {
    for (int j = 0; j < o->nframe; ++j) {
      const int bits = o->lockBits[j];
      if (!bits || !FrameCounts(o, j, a, b)) continue;
      if ((bits & 7) && o->seedPos) {
        NailPoint p;
        p.x = o->seedPos[3 * j];
        p.y = o->seedPos[3 * j + 1];
        p.z = o->seedPos[3 * j + 2];
        p.lock = bits & 7;
        points.Add(p);
      }
      panLocks += (bits & 8) != 0;
      tiltLocks += (bits & 16) != 0;
      rollLocks += (bits & 32) != 0;
    }
  }
  if (o->noRoll)
    for (int j = 0; j < o->nframe; ++j) rollLocks += FrameCounts(o, j, a, b);
}

// The stages depend on their order: absolute locks are placed before copy links read them, and
// distance links need the final lock bits of both ends. The rank then counts the free motions, and
// rotation locks on the path are set against that count.
int NailAnalysis::Evaluate(uint8_t* warn) {
  for (NailPoint& p : points) {
    if (!p.pt) continue;
    p.x = NextSigned() * size;
    p.y = NextSigned() * size;
    p.z = NextSigned() * size;
    p.lock = p.selfLock = 0;
    p.copyRel = -1;
  }
  for (int i = 0; i < relations.Count(); ++i) {
    const NailRelation& r = relations[i];
    NailPoint& p = points[r.point];
    if (r.kind == -2) {
      ++distLinks;
    } else if (r.target == -1) {
      p.lock |= r.kind & 7;
    } else if (r.target == -3) {
      p.lock |= r.kind & 7;
      const double v[3] = {r.x, r.y, r.z};
      // Bit 8 puts the locked axes at the origin: kind 9 sets x to 0, kind 1 sets it to r.x. Axes
      // not locked keep their random value.
      for (int k = 0; k < 3; ++k)
        if (r.kind & (1 << k)) Coord(p, k) = (r.kind & 8) ? 0 : v[k];
    } else {
      p.copyRel = i;
    }
  }
  // Copy links: follow the chain while coordinates are shared. A cycle that
  // misses the starting point is cut after as many steps as there are
  // relations.
  for (const NailRelation& r : relations) {
    if (r.kind == -2 || r.target < 0) continue;
    NailPoint& p = points[r.point];
    int f = r.kind & 7;
    p.lock |= f;
    int t = r.target;
    for (int steps = 0; steps <= relations.Count(); ++steps) {
      if (t == r.point) {
        p.selfLock = f;
        break;
      }
      const NailPoint& q = points[t];
      for (int k = 0; k < 3; ++k)
        if (f & (1 << k)) Coord(p, k) = Coord(const_cast<NailPoint&>(q), k);
      const int w = q.copyRel;
      if (w < 0) break;
      // Only axes that the next link also copies go on. If A copies x and y from B, and B copies x
      // from C, f goes from 3 to 1: A ends with C's x and B's y. Axes that circle back to q are
      // dropped too.
      f &= ~q.selfLock & relations[w].kind;
      if (f == 0) break;
      t = relations[w].target;
      if (t < 0) break;
    }
  }
  // Distance links: a point whose one unknown coordinate follows from the
  // other five.
  for (const NailRelation& r : relations) {
    if (r.kind != -2) continue;
    NailPoint& p = points[r.point];
    NailPoint& q = points[r.target];
    const int known = __builtin_popcount(p.lock & 7) + __builtin_popcount(q.lock & 7);
    // With p fully locked and q locked in x and y, the sum is 5: q's z becomes p's z plus the
    // distance, and q counts as fully locked for later relations.
    if (known != 5) continue;
    NailPoint& lacking = (p.lock & 7) != 7 ? p : q;
    const NailPoint& other = &lacking == &p ? q : p;
    for (int k = 0; k < 3; ++k)
      if (!(lacking.lock & (1 << k)))
        Coord(lacking, k) = Coord(const_cast<NailPoint&>(other), k) + r.distance;
    lacking.lock = 7;
  }
  // Centre each axis over the near points locked on it.
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    int count = 0;
    for (NailPoint& p : points)
      if (!p.far && (p.lock & (1 << k))) sum += Coord(p, k), ++count;
    // An axis without locks is skipped, as there is nothing to average. The shift is equal for all
    // points it touches, so the spread test below still sees the same differences.
    if (!count) continue;
    for (NailPoint& p : points)
      if (!p.far && (p.lock & (1 << k))) Coord(p, k) -= sum / count;
  }

  // Rows of the infinitesimal motion (rotation w, translation v) that keep
  // each locked coordinate: (w x p)_k + v_k = 0.
  const int rows = 3 * points.Count() + (rotOnly ? 3 : 0);
  // Below six rows no matrix is built: no rows leave 6 free dimensions, a single point or rotOnly
  // alone leaves 3.
  int freeDims = 6 - rows;
  if (rows >= 6) {
    Matrix A(rows, 6);
    for (int i = 0; i < points.Count(); ++i) {
      const NailPoint& p = points[i];
      const double cross[3][3] = {{0, p.z, -p.y}, {-p.z, 0, p.x}, {p.y, -p.x, 0}};
      for (int k = 0; k < 3; ++k) {
        if (!(p.lock & (1 << k))) continue;
        for (int c = 0; c < 3; ++c) A.At(3 * i + k, c) = cross[k][c];
        // A far point constrains rotation alone, so its translation columns are not set.
        if (!p.far) A.At(3 * i + k, 3 + k) = 1;
      }
    }
    if (rotOnly)
      for (int k = 0; k < 3; ++k) A.At(rows - 3 + k, 3 + k) = 1;
    freeDims = 6 - Matrix::Rank(A, nullptr, -1e-6);
  }

  int bits = 0, full = 0;
  double hi[3] = {-1e30, -1e30, -1e30}, lo[3] = {1e30, 1e30, 1e30};
  for (NailPoint& p : points) {
    if (p.far) continue;
    bits |= p.lock;
    full += (p.lock & 7) == 7;
    for (int k = 0; k < 3; ++k) {
      if (!(p.lock & (1 << k))) continue;
      hi[k] = std::max(hi[k], Coord(p, k));
      lo[k] = std::min(lo[k], Coord(p, k));
    }
  }
  // Points copied from one another share a value and show no spread. An axis without locks keeps
  // hi below lo and fails the comparison.
  const bool spread = hi[0] > lo[0] || hi[1] > lo[1] || hi[2] > lo[2];
  // Each kind of rotation lock counts at most twice. Five pan locks and one tilt lock give 3, and
  // with one free dimension r becomes 1, which settles the orientation.
  int r = std::min(panLocks, 2) + std::min(tiltLocks, 2) + std::min(rollLocks, 2);
  r = std::min(std::min(r, freeDims), 3);

  uint8_t w = 0;
  int code;
  if ((bits & 7) == 7) {
    code = kNailScaleFree | kNailOrientFree;
  } else {
    code = kNailScaleFree | kNailOrientFree | kNailPositionFree;
    if (bits & 7) w |= kNailPartialTrans;
  }
  if (r == freeDims)
    code &= ~kNailOrientFree;
  else if (freeDims - r <= 2)
    w |= kNailPartialRot;
  // Scale needs a known length: two fully locked points, two different locked coordinates once
  // orientation is settled, a distance link, or a stereo lock. Without translation it has no
  // meaning to leave free.
  if (full >= 2 || (spread && r == freeDims) || distLinks > 0 || rotOnly || stereoLocks > 0)
    code &= ~kNailScaleFree;
  if (warn) *warn = w;
  return code;
}
