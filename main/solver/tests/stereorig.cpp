// See solver/tests/stereorig.h.
#include "solver/tests/stereorig.h"

#include <cmath>
#include <cstring>
#include <string>

#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/stereocns_pvt.h"
#include "solver/tests/bundlefile.h"

// Builds a two-eye fixture from one generated shot and can then push it off its solution.
// MakeStereoRig loads the shot as object 0, rescales it, derives a second camera from its poses
// and lens, and projects the same points into that camera, so scaling, lens and poses must be
// final before the projection loop. DisturbStereoRig finds the right eye through the stereoPartner
// and link fields set here, so it needs a rig built this way. A shot that fails to load gives a
// null pointer.
std::unique_ptr<CrankFixture> MakeStereoRig(const SynthOptions& o, double interocular,
                                            double vergence, int distanceMode) {
  const SynthProblem s = MakeSynthProblem(o);
  auto fx = std::make_unique<CrankFixture>();
  std::string error;
  if (!LoadBundleProblem(s.problem, fx.get(), 0, 0, &error)) return nullptr;
  Crank& c = fx->crank;
  c.maxiters = 200;
  CrankObject* L = c.objTracks[0];
  CrankCamera* lc = L->lensTrack;
  lc->lensMode = lc->savedLensMode = 0;
  constexpr double kCm = 100;
  // The scale grows by the same factor as the positions, so their ratio stays what the loader set.
  L->posScale = L->savedPosScale = L->posScale * kCm;
  for (int j = 0; j < 3 * L->nframe; ++j) L->pos[j] *= kCm;
  for (CrankTracker* t : L->trk)
    for (double& x : t->pos) x *= kCm;

  const int right = fx->AddCamera(L->nframe, 60, lc->imgWidth, lc->imgHeight, lc->frames[0]);
  CrankObject* R = c.objTracks[right];
  CrankCamera* rc = R->lensTrack;
  rc->focal = rc->savedFocal = lc->focal;
  rc->lens = rc->lensSaved = lc->lens;
  rc->lensMode = rc->savedLensMode = 0;
  R->posScale = R->savedPosScale = L->posScale;
  for (int j = 0; j < L->nframe; ++j) {
    rc->lensValid[j] = lc->lensValid[j];
    // A frame without a left pose gets no right pose either, and the projection loop below then
    // skips it.
    if (!L->camValid[j]) continue;
    const double* lr = L->rot + 9 * j;
    // The first row of the left rotation is that eye's x axis in the world. With an identity
    // rotation and an interocular of 6.5, the right eye stands at the left position plus (6.5, 0,
    // 0).
    for (int k = 0; k < 3; ++k) R->pos[3 * j + k] = L->pos[3 * j + k] + interocular * lr[k];
    double toe[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TurnAxes(toe, 1, -vergence);
    Mul3(R->rot + 9 * j, toe, lr);
    R->camValid[j] = 1;
    ++R->nActFrm;
  }
  for (int i = 0; i < L->trk.Count(); ++i) {
    CrankTracker* lt = L->trk[i];
    const int t = fx->AddTracker(right, lt->pos);
    CrankTracker* rt = R->trk[t];
    rt->link = lt;
    rt->linkObj = L->idx;
    for (int j = 0; j < R->nframe; ++j) {
      double u, v;
      // The right eye's observations are projections of the stored points, with none of the shot's
      // noise added. Those outside the open range -1 to 1 in either coordinate are left out.
      if (R->camValid[j] && fx->ProjectPoint(right, lt->pos, j, &u, &v) && std::fabs(u) < 1 &&
          std::fabs(v) < 1)
        fx->Observe(right, t, j, u, v);
    }
  }

  L->stereo = lc->stereo = CRSTEREO_LEFT;
  R->stereo = rc->stereo = CRSTEREO_RIGHT;
  // Objects refer to each other by object index, cameras by camNum.
  L->stereoPartner = right;
  R->stereoPartner = L->idx;
  lc->partner = rc->camNum;
  rc->partner = lc->camNum;
  lc->dominance = 0;
  lc->stState[0] = distanceMode;
  if (distanceMode == 1) {
    lc->stAxisVal[0] = CrankAlloc<double>(L->nframe);
    for (int j = 0; j < L->nframe; ++j) lc->stAxisVal[0][j] = interocular;
  }
  lc->maxDist = interocular;
  lc->stState[3] = 2;
  GaugeByEnds(L);
  return fx;
}

// Only the right eye's poses and the points move; the left eye and the observations stay as they
// are.
void DisturbStereoRig(CrankFixture* fx, double turn, double shift, double wider) {
  Crank& c = fx->crank;
  CrankObject* L = c.objTracks[0];
  CrankObject* R = c.objTracks[L->stereoPartner];
  for (int j = 0; j < R->nframe; ++j) {
    if (!R->camValid[j]) continue;
    TurnAxes(R->rot + 9 * j, 1, turn);
    for (int k = 0; k < 3; ++k) R->pos[3 * j + k] += wider * L->rot[9 * j + k];
  }
  // A sine makes the shifts repeatable and bounded: coordinate 0 of tracker 0 does not move, and
  // its coordinate 1 moves by about 0.84 of shift.
  for (int i = 0; i < L->trk.Count(); ++i)
    for (int k = 0; k < 3; ++k) L->trk[i]->pos[k] += shift * std::sin(3.0 * i + k);
  // The right eye's trackers are the same points.
  for (CrankTracker* t : R->trk)
    if (t->link) std::memcpy(t->pos, t->link->pos, sizeof t->pos);
}
