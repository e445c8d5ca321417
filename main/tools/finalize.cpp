/*
 * Smooths a tracker's valid 2-D keys, fills its short gaps and stores the result in the scene.
 * FinalizeSelectedTrackers hands each selected tracker to FinalizeTracker, which unlocks it, runs
 * its keys through the filter and then the gap filler, writes them back and locks it. Filtering
 * comes first, so gap curves are fitted to smoothed positions. The two list functions touch no
 * scene data.
 */
#include "tools/finalize.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"
#include "core/base/tab.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kValid = 4;
constexpr double kSingularDrop = 1e-6;

// Keys on consecutive frames from j outwards: backwards first up to
// `limit`, then forwards up to what the backward run reached.
int HalfWidth(const std::vector<FinalizeKey>& k, int j, int limit) {
  // With frames 10, 11, 12, 13 and 15, j at 12 and limit 3, back reaches 2 but fwd stops at 1, so
  // the result is 1. The window stays symmetric and inside the list.
  const int n = static_cast<int>(k.size());
  int back = 0;
  while (back < limit && j - back - 1 >= 0 && k[j - back - 1].frame == k[j].frame - back - 1) ++back;
  int fwd = 0;
  while (fwd < back && j + fwd + 1 < n && k[j + fwd + 1].frame == k[j].frame + fwd + 1) ++fwd;
  return fwd;
}

double BlackmanWeight(int m, int h) {
  // N is one more than the last m, which leaves the window's zero ends (m = 0 and m = N) out. For
  // h = 1 the weights are 0.34, 1 and 0.34.
  const double N = 2.0 * h + 2;
  return 0.42 - 0.5 * std::cos(2 * M_PI * m / N) + 0.08 * std::cos(4 * M_PI * m / N);
}

// Least-squares quadratic a t^2 + b t + c through the rows; false when the
// decomposition fails.
bool FitQuadratic(const std::vector<double>& ts, const std::vector<double>& ys, bool pinCurve, double out[3]) {
  // The extra row states a = 0. Its other cells and its target are not written, so it relies on a
  // new Matrix holding zeros.
  const int rows = static_cast<int>(ts.size()) + (pinCurve ? 1 : 0);
  Matrix A(rows, 3), b(rows, 1), x(3, 1);
  for (size_t i = 0; i < ts.size(); ++i) {
    A.At(i, 0) = ts[i] * ts[i];
    A.At(i, 1) = ts[i];
    A.At(i, 2) = 1;
    b.At(i, 0) = ys[i];
  }
  // Two keys alone cannot fix a curve: a zero quadratic term makes the fit
  // the straight line through them.
  if (pinCurve) A.At(rows - 1, 0) = 1;
  if (Matrix::SolveSVD(A, x, b, nullptr, -kSingularDrop) < 0) return false;
  for (int i = 0; i < 3; ++i) out[i] = x.At(i, 0);
  return true;
}

void FillOneGap(const std::vector<FinalizeKey>& k, int p, int maxGap, int window, std::vector<FinalizeKey>* out) {
  const int f0 = k[p].frame, f1 = k[p + 1].frame;
  std::vector<double> ts, us, vs;
  auto add = [&](const FinalizeKey& key) {
    // Time runs from the gap's left end in units of maxGap, so the gap lies within 0 to 1: with f0
    // = 10 and maxGap = 5, frame 12 is at 0.4. The evaluation below must use the same scale.
    ts.push_back(static_cast<double>(key.frame - f0) / maxGap);
    us.push_back(key.u);
    vs.push_back(key.v);
  };
  for (int i = p; i >= 0 && f0 - k[i].frame <= window; --i) add(k[i]);
  for (size_t i = p + 1; i < k.size() && k[i].frame - f1 <= window; ++i) add(k[i]);
  if (ts.size() < 2) return;
  const bool pin = ts.size() == 2;
  double cu[3], cv[3];
  // A failed fit leaves the gap open. The end keys keep their positions, and with four or more
  // keys the curve need not pass through them.
  if (!FitQuadratic(ts, us, pin, cu) || !FitQuadratic(ts, vs, pin, cv)) return;
  for (int m = f0 + 1; m < f1; ++m) {
    const double t = static_cast<double>(m - f0) / maxGap;
    out->push_back({m, cu[0] * t * t + cu[1] * t + cu[2], cv[0] * t * t + cv[1] * t + cv[2]});
  }
}

std::vector<FinalizeKey> CollectKeys(QilI* s, int t, int first, int last) {
  std::vector<FinalizeKey> keys;
  for (int f = first; f <= last; ++f) {
    double u = 0, v = 0;
    if (s->GetPos2D(t, f, &u, &v) & kValid) keys.push_back({f, u, v});
  }
  return keys;
}

}  // namespace

std::vector<FinalizeKey> FinalizeFilterKeys(const std::vector<FinalizeKey>& keys, int filterFrames,
                                            double strength) {
  // Means are read from keys and written to out, so a smoothed key does not feed its neighbour's
  // mean.
  std::vector<FinalizeKey> out(keys);
  for (int j = 0; j < static_cast<int>(keys.size()); ++j) {
    const int h = HalfWidth(keys, j, filterFrames);
    if (h == 0) continue;
    double su = 0, sv = 0, sw = 0;
    for (int m = 1; m <= 2 * h + 1; ++m) {
      const double w = BlackmanWeight(m, h);
      su += w * keys[j - h + m - 1].u;
      sv += w * keys[j - h + m - 1].v;
      sw += w;
    }
    // With h = 1, u values 0, 1.68, 0 and strength 0.5, the mean is 1 and the middle key moves to
    // 1.34.
    out[j].u = keys[j].u + strength * (su / sw - keys[j].u);
    out[j].v = keys[j].v + strength * (sv / sw - keys[j].v);
  }
  return out;
}

std::vector<FinalizeKey> FinalizeFillGaps(const std::vector<FinalizeKey>& keys, int maxGap, int gapWindow) {
  std::vector<FinalizeKey> out;
  if (keys.empty()) return out;
  for (size_t p = 0; p + 1 < keys.size(); ++p) {
    out.push_back(keys[p]);
    const int span = keys[p + 1].frame - keys[p].frame;
    if (span >= 2 && span <= maxGap) FillOneGap(keys, static_cast<int>(p), maxGap, gapWindow, &out);
  }
  out.push_back(keys.back());
  return out;
}

void FinalizeTracker(QilI* s, int t, const FinalizeSettings& c) {
  // Unlocking and rewriting come before the keys are collected, so the filter sees the rewritten
  // positions.
  s->SetInt(0, A_TRACKER, t, TrkF::IsDone);
  RewriteTrackerTrack(s, &t);
  if (c.first <= c.last) {
    const std::vector<FinalizeKey> filtered =
        FinalizeFilterKeys(CollectKeys(s, t, c.first, c.last), c.filterFrames, c.strength);
    for (const FinalizeKey& k : FinalizeFillGaps(filtered, c.maxGap, c.gapWindow)) {
      double merit = 0;
      const int flags = s->GetPos2D(t, k.frame, nullptr, nullptr, &merit);
      s->SetPos2D(t, k.frame, flags | kValid, k.u, k.v, false, merit);
    }
  }
  s->SetInt(1, A_TRACKER, t, TrkF::IsDone);
}

int FinalizeSelectedTrackers(QilI* s, const FinalizeSettings& c) {
  const int o = s->activeObject.row;
  s->SetInt(c.filterFrames, A_OBJ, o, ObjF::FinalizeFilter);
  s->SetInt(c.maxGap, A_OBJ, o, ObjF::FinalizeGap);
  s->SetInt(c.gapWindow, A_OBJ, o, ObjF::FinalizeWindow);
  s->SetDouble(c.strength, A_OBJ, o, ObjF::FinalizeStrength);
  s->RefreshSelection();
  Tab<int> sel;
  s->GetSelectedOfObject(o, &sel);
  for (int t : sel) FinalizeTracker(s, t, c);
  return sel.Count();
}
