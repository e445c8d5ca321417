// See solver/applyalign_standin.h.
#include "solver/applyalign_standin.h"

#include <cmath>

#include "core/errorlog.h"
#include "solver/crank.h"

namespace {

// R is stored row by row. The result is collected in c first, so out may be the same array as v,
// as it is for camera positions below.
void Turn(double* out, const double* R, const double* v) {
  const double c[3] = {R[0] * v[0] + R[1] * v[1] + R[2] * v[2],
                       R[3] * v[0] + R[4] * v[1] + R[5] * v[2],
                       R[6] * v[0] + R[7] * v[1] + R[8] * v[2]};
  for (int k = 0; k < 3; ++k) out[k] = c[k];
}

}  // namespace

int ApplyAlign(CrankObject* o, const CrankXform& x, double ratio) {
  const double* R = x.rot;
  DebugLog("ApplyAlign to %s with sizerat %lf\n", o->name.Text(), ratio);
  for (int i = 0; i < 3; ++i) DebugLog("%lf\t%lf\t%lf\n", R[3 * i], R[3 * i + 1], R[3 * i + 2]);
  DebugLog("%lf\t%lf\t%lf\n", x.pos[0], x.pos[1], x.pos[2]);
  for (CrankTracker* t : o->trk) {
    if (!t->solved) continue;
    double p[3];
    Turn(p, R, t->pos);
    if (t->isFar) {
      // Only the direction of a far point is kept: a p of 0, 3, 4 with posScale 100 becomes 0, 60,
      // 80. A zero p stays zero instead of being divided by 0.
      const double d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      for (int k = 0; k < 3; ++k) t->pos[k] = d != 0 ? o->posScale * p[k] / d : 0;
    } else {
      for (int k = 0; k < 3; ++k) t->pos[k] = ratio * p[k] + x.pos[k];
    }
    // Runs last so that the lock overrides the alignment. Bit k stands for coordinate k: pegBits
    // of 5 restores x and z and leaves y as moved.
    for (int k = 0; k < 3; ++k)
      if ((t->pegBits >> k) & 1) t->pos[k] = t->lockPos[k];
    DebugLog("PreAlign Apply final: %s %lg %lg %lg\n", t->name.Text(), t->pos[0], t->pos[1],
             t->pos[2]);
  }
  for (int j = 0; j < o->nframe; ++j) {
    if (!o->camValid[j]) continue;
    double* p = o->pos + 3 * j;
    // Scaling comes before the shift; done afterwards it would scale x.pos as well.
    for (int k = 0; k < 3; ++k) p[k] *= ratio;
    if (!o->rotOnly) {
      Turn(p, R, p);
      for (int k = 0; k < 3; ++k) p[k] += x.pos[k];
    }
    // The pose maps world offsets to the object's axes: it turns with Rᵀ.
    double* rot = o->rot + 9 * j;
    // Built aside, because all three old values of a row are needed for each new value in it.
    double out[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        out[3 * r + c] = rot[3 * r] * R[3 * c] + rot[3 * r + 1] * R[3 * c + 1] +
                         rot[3 * r + 2] * R[3 * c + 2];
    for (int e = 0; e < 9; ++e) rot[e] = out[e];
  }
  return 1;
}
