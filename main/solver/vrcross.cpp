// The 360-VR cross-frame prediction.
#include "solver/vrcross.h"

#include <cmath>
#include <vector>

#include "solver/vrpartials.h"
#include "solver/vrtripod.h"

namespace {

// Collects the rays of trackers seen on both frames in step, fits one rotation to them and returns
// the scaled residual.
bool Seen(const CrankTracker* t, int j) { return j < t->frameCount && t->obs[3 * j + 2] != 0; }

}  // namespace

double CrossPredictVR(Crank* crank, int obj, int ref, int cand, int* pairs) {
  const CrankObject* ot = crank->objTracks[obj];
  std::vector<double> a, b;
  for (const CrankTracker* pt : ot->trk) {
    if (!Seen(pt, ref) || !Seen(pt, cand)) continue;
    double d1[3], d2[3];
    VRRay(pt->obs[3 * ref], pt->obs[3 * ref + 1], d1);
    VRRay(pt->obs[3 * cand], pt->obs[3 * cand + 1], d2);
    a.insert(a.end(), d1, d1 + 3);
    b.insert(b.end(), d2, d2 + 3);
  }
  const int k = static_cast<int>(a.size() / 3);
  *pairs = k;
  // The k - 3 below must be positive. These codes run from -1 to -4, clear of the rotation's own
  // -5 and -6.
  if (k <= 3) return -(k + 1);
  double M[9];
  const int rc = VRBestRotation(a.data(), b.data(), k, M);
  if (rc != 0) return rc;
  double sum = 0;
  for (int i = 0; i < k; ++i) {
    const double* p = &a[3 * i];
    const double* q = &b[3 * i];
    for (int r = 0; r < 3; ++r) {
      const double e = q[r] - (M[3 * r] * p[0] + M[3 * r + 1] * p[1] + M[3 * r + 2] * p[2]);
      sum += e * e;
    }
  }
  // With k = 7 and sum = 0.0004 this is sqrt(0.0001) / π, about 0.0032.
  return std::sqrt(sum / (k - 3)) * (1 / M_PI);
}
