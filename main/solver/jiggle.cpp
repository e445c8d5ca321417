// The seed-scale normalisation of a fresh automatic solution and the three
// jiggles of seeding and growth. See solver/hwire.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/errorlog.h"
#include "core/random.h"
#include "solver/prealign.h"
#include "solver/crank.h"
#include "solver/hwire.h"

namespace {

// The jiggles' generator at program start: seeded with 0x8329572a, the
// first state then replaced, so every run jiggles a scene identically.
constexpr RRand48 JiggleStart() {
  RRand48 state{};
  state.Seed(static_cast<int32_t>(0x8329572au));
  state.s1 = 2084996698;
  return state;
}

// Constant initialisation puts the state in place before any dynamic initialiser runs, so early
// callers do not depend on the order of static objects.
constinit RRand48 jiggleRandom = JiggleStart();

// A draw in (-1, 1).
double Signed() { return 2.0 * ShuffledRandomDouble(&jiggleRandom) - 1.0; }

// The frames a path or rotation jiggle moves.
bool Jigglable(const CrankObject* o, int j) {
  return o->camValid[j] && !(o->holdBytes && o->holdBytes[j]);
}

}  // namespace

RRand48& JiggleRandom() { return jiggleRandom; }
void ResetJiggleRandom() { jiggleRandom = JiggleStart(); }

// Returns 1 when the solution was rescaled, and also for the refine and seed-points modes, which
// keep their scale. Returns 0 with nothing changed when the points give no usable spread.
int NormalizeSeedScale(CrankObject* o) {
  if (o->mode == kModeRefine || o->mode == kModeSeedPoints) return 1;
  if (o->trk.Count() == 0) return 0;
  std::vector<const CrankTracker*> pts;
  double lo[3] = {1e10, 1e10, 1e10}, hi[3] = {-1e10, -1e10, -1e10};
  for (const CrankTracker* t : o->trk) {
    if (!t->solved || t->isFar || t->linkObj >= 0) continue;
    pts.push_back(t);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], t->pos[k]);
      hi[k] = std::max(hi[k], t->pos[k]);
    }
  }
  const int n = static_cast<int>(pts.size());
  if (n <= 1) return 0;
  const int axis = SpreadAxis(lo, hi);
  if (axis < 0) return 0;
  std::stable_sort(pts.begin(), pts.end(), [axis](const CrankTracker* a, const CrankTracker* b) {
    return a->pos[axis] < b->pos[axis];
  });
  // Two points near the 20% and 80% ranks measure the spread, so a few outliers do not set the
  // scale. Ten points give indexes 2 and 7; two points give 1 and 0, and the distance is the same
  // either way round.
  const CrankTracker* a = pts[static_cast<int>(std::ceil(0.2 * n))];
  const CrankTracker* b = pts[static_cast<int>(std::floor(0.8 * (n - 1)))];
  const double d = std::hypot(a->pos[0] - b->pos[0], a->pos[1] - b->pos[1], a->pos[2] - b->pos[2]);
  if (a == b || d == 0) return 0;
  double e = 0;
  for (int j = 0; j < o->nframe; ++j)
    if (o->camValid[j])
      e = std::max(e, std::hypot(o->pos[3 * j], o->pos[3 * j + 1], o->pos[3 * j + 2]));
  // With no valid camera away from the origin the spread alone decides, as 0.6 W / d is then the
  // smaller term.
  if (e == 0) e = d;
  const double W = o->posScale;
  // The smaller factor respects both limits. With W = 100, d = 20 and e = 200 the terms are 3 and
  // 0.4; 0.4 wins and puts the farthest camera at 80.
  const double factor = std::min(0.6 * W / d, 0.8 * W / e);
  const CrankXform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  ApplyAlign(o, identity, factor);
  if (o->mode == kModeStereo && o->stereoPartner >= 0 && o->crank)
    ApplyAlign(o->crank->objTracks[o->stereoPartner], identity, factor);
  return 1;
}

void JigglePoints(CrankObject* o, double fraction) {
  if (fraction == 0) return;
  const double amount = fraction * o->posScale;
  DebugLog("JigglePoints %s by %g\n", o->name.Text(), amount);
  for (CrankTracker* t : o->trk) {
    if (!t->solved || t->linkObj >= 0) continue;
    // Bits 0 to 2 hold x, y and z: a value of 5 lets y alone move. A held axis takes no draw, so
    // changing a lock also shifts the draws of whatever follows.
    const int locked = (t->lockBits | t->pegBits) & 7;
    for (int k = 0; k < 3; ++k)
      if (!((locked >> k) & 1)) t->pos[k] += Signed() * amount;
    // A far point carries direction, so after the move it is put back at distance posScale from
    // the origin.
    if (t->isFar) {
      const double d = std::hypot(t->pos[0], t->pos[1], t->pos[2]);
      if (d != 0)
        for (double& c : t->pos) c *= o->posScale / d;
    }
  }
}

void JigglePath(CrankObject* o, double fraction) {
  if (fraction == 0 || o->rotOnly) return;
  const double amount = fraction * o->posScale;
  DebugLog("JigglePath %s by %g\n", o->name.Text(), amount);
  const bool locks = o->crank && o->crank->constrain && o->seedPos && o->hardBits;
  for (int j = 0; j < o->nframe; ++j) {
    if (!Jigglable(o, j)) continue;
    const int held = locks ? o->hardBits[j] : 0;
    for (int k = 0; k < 3; ++k)
      if (!((held >> k) & 1)) o->pos[3 * j + k] += Signed() * amount;
  }
}

void JiggleRotate(CrankObject* o, double fraction) {
  if (fraction == 0) return;
  const double amount = fraction * 1.7453292519943295;
  DebugLog("JiggleRotate %s by %g\n", o->name.Text(), amount);
  const bool locks = o->crank && o->crank->constrain && o->seedAng && o->hardBits;
  for (int j = 0; j < o->nframe; ++j) {
    if (!Jigglable(o, j)) continue;
    // Angle locks sit in bits 3 to 5, above the position bits. Without per-frame locks, a locked
    // world sets 32, bit 5, which holds the third angle.
    const int held = locks ? o->hardBits[j] : o->worldLocked ? 32 : 0;
    double own[3];
    // Stored angles are changed in place so they stay in step with the rebuilt rotation; otherwise
    // a local copy is derived and the rotation alone is written.
    double* angles = o->ang ? o->ang + 3 * j : own;
    if (!o->ang) AnglesFromRotation(own, o->rot + 9 * j, o->kind);
    for (int k = 0; k < 3; ++k)
      if (!((held >> (k + 3)) & 1)) angles[k] += Signed() * amount;
    RotationFromAngles(o->rot + 9 * j, angles, o->kind);
  }
}
