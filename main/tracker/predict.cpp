#include "tracker/predict.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/matrix.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "tracker/keyframes.h"
#include "tracker/predictfit.h"

namespace {

struct ShotRange {
  int shot, first, last;
};

ObjRef OwnerOf(QilI* s, int t) { return ObjRef{s->GetInt(A_TRACKER, t, TrkF::Owner)}; }

ShotRange RangeOf(QilI* s, int t) {
  int shot = s->GetInt(A_OBJ, OwnerOf(s, t).row, ObjF::Shot);
  return {shot, s->GetInt(A_SHOT, shot, ShotF::Start), s->GetInt(A_SHOT, shot, ShotF::Stop)};
}

bool Valid(QilI* s, int t, int f, double* u = nullptr, double* v = nullptr) {
  return (s->GetPos2D(t, f, u, v) & kTrkValid) != 0;
}

int Kind(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::Kind); }

// Keys are read with the offset, as every position here.
bool KeyPos(QilI* s, int t, int f, double* u, double* v) {
  int i = s->FindKey(t, f);
  if (i < 0) return false;
  s->GetKey(t, i, u, v, false);
  return true;
}

// Whether (u, v) are wanted where the prediction is not usable: a search
// reads them only where it is, and is spared the walk back past the
// allowed gap (to the last tracked frame of a tracker lost long ago, at
// every frame).
enum class Unusable { kPlaceWanted, kPlaceUnread };

int AllowedGap(QilI* s, int shot) {
  return s->GetInt(A_SHOT, shot, ShotF::IsSurvey) ? 1 : PrefInt(PrefId::StayAlive);
}

// D from b, the nearest tracked frame (FindTrackedFrameNear's answer):
// usable within the allowed gap.
int FallbackFrom(QilI* s, int t, int f, int b, int gap, double* u, double* v) {
  if (b < 0) {
    *u = *v = 0;
    return 0;
  }
  s->GetPos2D(t, b, u, v);
  return gap == 0 || std::abs(b - f) <= gap ? 1 : 0;
}

// D: the nearest tracked frame, usable within the allowed gap.
int Fallback(QilI* s, int t, int f, Unusable unusable, double* u, double* v) {
  const int gap = AllowedGap(s, RangeOf(s, t).shot);
  const int within = unusable == Unusable::kPlaceUnread ? gap : 0;
  return FallbackFrom(s, t, f, FindTrackedFrameNear(s, t, f, within), gap, u, v);
}

bool SolvedAt(QilI* s, ObjRef o, int f) {
  if (s->GetSafeCount(A_OBJ, o.row, ObjF::SolvedPath) <= 0) return true;
  HexKey k;
  return s->GetObjPathKey(o, f, &k, 0) != 0;
}

int Steady(QilI* s, int t, int f, int step, const ShotRange& r, Unusable unusable, double* u,
           double* v) {
  if (KeyPos(s, t, f, u, v)) return 1;
  int stayAlive = PrefInt(PrefId::StayAlive);
  // With no key at f, FindTrackedFrameNear's walk is this one (a planar
  // tracker's also looks ahead): the fallback starts from the first valid
  // frame met, and past the limit with none met it can only refuse.
  const bool walkIsNearest = Kind(s, t) != 4;
  auto fallback = [&](int b) {
    return walkIsNearest ? FallbackFrom(s, t, f, b, AllowedGap(s, r.shot), u, v)
                         : Fallback(s, t, f, unusable, u, v);
  };
  TrackerAccess::TrackWalk walk(s, t);
  PredictionSample samples[kMaxPredictionSamples];
  int n = 0;
  for (int k = step; n < kMaxPredictionSamples; k += step) {
    int g = f + k;
    if (g < r.first || g > r.last) break;
    if (n == 0 && stayAlive > 0 && std::abs(k) > stayAlive && walkIsNearest &&
        unusable == Unusable::kPlaceUnread) {
      *u = *v = 0;
      return 0;
    }
    // One read gives the flags and the position with its offset.
    double pu, pv;
    if (!(walk.GetPos2D(g, &pu, &pv) & kTrkValid)) continue;
    if (n == 0 && stayAlive != 0 && std::abs(k) > stayAlive) return fallback(g);
    samples[n++] = {k, pu, pv};
  }
  if (n == 0) return fallback(-1);
  double out[2];
  FitSteadyPrediction(samples, n, out);
  *u = out[0];
  *v = out[1];
  return 1;
}

struct LivePositions : OtherTrackers {
  QilI* scene;
  explicit LivePositions(QilI* s) : scene(s) {}
  bool Pos(int t, int f, double* u, double* v) override { return Valid(scene, t, f, u, v); }
};

int UseOthers(QilI* s, int t, int f, int step, const ShotRange& r, OtherTrackers* before,
              Unusable unusable, double* u, double* v) {
  int p = f + step;
  double ou, ov;
  if (p < r.first || p > r.last || !Valid(s, t, p, &ou, &ov))
    return Fallback(s, t, f, unusable, u, v);
  LivePositions live(s);
  OtherTrackers* others = before ? before : &live;
  ObjRef o = OwnerOf(s, t);
  std::vector<double> pairs;  // up, vp, uf, vf
  int n = s->GetSafeCount(A_OBJ, o.row, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    int x = s->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    if (x == t) continue;
    double a[4];
    if (others->Pos(x, p, &a[0], &a[1]) && others->Pos(x, f, &a[2], &a[3]))
      pairs.insert(pairs.end(), a, a + 4);
  }
  int m = static_cast<int>(pairs.size() / 4);
  if (m == 0) return Fallback(s, t, f, unusable, u, v);
  double mean[4] = {0, 0, 0, 0};
  for (int i = 0; i < m; ++i)
    for (int c = 0; c < 4; ++c) mean[c] += pairs[4 * i + c] / m;
  *u = ou - mean[0] + mean[2];
  *v = ov - mean[1] + mean[3];
  if (m < 3) return 1;
  Matrix A(m, 3), bu(m, 1), bv(m, 1), xu(3, 1), xv(3, 1);
  for (int i = 0; i < m; ++i) {
    A.At(i, 0) = pairs[4 * i];
    A.At(i, 1) = pairs[4 * i + 1];
    A.At(i, 2) = 1;
    bu.At(i, 0) = pairs[4 * i + 2];
    bv.At(i, 0) = pairs[4 * i + 3];
  }
  if (Matrix::SolveSVDPair(A, xu, bu, xv, bv, nullptr, -1e-6) < 0) return 1;  // the mean shift stands
  *u = xu.At(0, 0) * ou + xu.At(1, 0) * ov + xu.At(2, 0);
  *v = xv.At(0, 0) * ou + xv.At(1, 0) * ov + xv.At(2, 0);
  return 1;
}

}  // namespace

int NearestKeyFrame(QilI* s, int t, int f, bool ahead) {
  int kind = Kind(s, t);
  if (kind != 0 && kind != 4) return FindTrackedFrameNear(s, t, f);
  int n = s->KeyCount(t);
  // Asked for every tracker every frame: the list's room is kept.
  thread_local std::vector<int> frames;
  frames.resize(n);
  for (int i = 0; i < n; ++i) {
    double u, v;
    s->GetKey(t, i, &u, &v, true, &frames[i]);
  }
  return NearestKeyInList(frames.data(), n, f, s->IsBackward(t), ahead);
}

namespace {

int Predict(QilI* s, int t, int f, OtherTrackers* before, Unusable unusable, double* u, double* v) {
  *u = *v = 0;
  ObjRef o = OwnerOf(s, t);
  if (s->searchFromSolved && s->GetInt(A_TRACKER, t, TrkF::SolveState) == 1 &&
      !s->HasOffsetTrack(t) && SolvedAt(s, o, f)) {
    double pu, pv;
    if (s->ProjectSolved(t, f, &pu, &pv)) {
      *u = pu;
      *v = pv;
      return 1;
    }
  }
  ShotRange r = RangeOf(s, t);
  int step = s->IsBackward(t) ? +1 : -1;
  switch (s->GetInt(A_SHOT, r.shot, ShotF::HandHeld)) {
    case kPredictSteady:
      return Steady(s, t, f, step, r, unusable, u, v);
    case kPredictUseOthers:
      return UseOthers(s, t, f, step, r, before, unusable, u, v);
    case kPredictRetrack:
      if (Valid(s, t, f, u, v)) return 1;
      return Fallback(s, t, f, unusable, u, v);
    default:
      return Fallback(s, t, f, unusable, u, v);
  }
}

}  // namespace

int PredictPos2D(QilI* s, int t, int f, double* u, double* v, OtherTrackers* before) {
  return Predict(s, t, f, before, Unusable::kPlaceWanted, u, v);
}

int PredictSearchPos2D(QilI* s, int t, int f, double* u, double* v, OtherTrackers* before) {
  return Predict(s, t, f, before, Unusable::kPlaceUnread, u, v);
}
