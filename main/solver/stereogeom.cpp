// The pair's stereo values from the Crank's poses.
#include "solver/stereogeom.h"

#include <cmath>
#include <cstring>

#include "solver/crank.h"

namespace {

// The member's axes (rows) and position in the world at frame j.
void WorldAxes(const CrankObject* o, int j, double* axes, double* pos) {
  CrankXform w;
  o->GetWorldXform(&w, j);
  // The columns of the world rotation are the member's axes, so it is transposed to give the rows
  // that the dot products below rely on.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) axes[i * 3 + k] = w.rot[k * 3 + i];
  std::memcpy(pos, w.pos, sizeof w.pos);
}

}  // namespace

void MeasureCrankPair(const CrankObject* left, const CrankObject* right, int j,
                      StereoPairFrame* out) {
  const int dominance = left->lensTrack->dominance;
  // Clearing bit 1 leaves zero for dominances 0 and 2: the left member leads there, the right one
  // for 1 and 3.
  const bool leftLeads = (dominance & ~2) == 0;
  out->D = leftLeads ? left : right;
  out->O = leftLeads ? right : left;
  out->s = leftLeads ? -1 : 1;
  out->centred = (dominance & ~1) == 2;
  double RO[9], tD[3], tO[3];
  WorldAxes(out->D, j, out->RD, tD);
  WorldAxes(out->O, j, RO, tO);
  const double* RD = out->RD;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      out->Rrel[i * 3 + k] = RD[i * 3] * RO[k * 3] + RD[i * 3 + 1] * RO[k * 3 + 1] +
                             RD[i * 3 + 2] * RO[k * 3 + 2];
  const double d[3] = {tO[0] - tD[0], tO[1] - tD[1], tO[2] - tD[2]};
  for (int i = 0; i < 3; ++i) out->p[i] = d[0] * RD[i * 3] + d[1] * RD[i * 3 + 1] + d[2] * RD[i * 3 + 2];

  const double* R = out->Rrel;
  const double a = R[2], b = R[5], c = R[8], u = R[3], w = R[4];
  const double s = out->s, m = out->centred ? -0.5 : 0;
  const double vergence = s * std::atan2(-a, c);
  const double* p = out->p;
  double* g = out->g;
  g[0] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The sign s makes a partner straight to the side read zero whichever member leads: p = (1, 0,
  // 0) with s = -1 and p = (-1, 0, 0) with s = 1 both give atan2(0, 1). A centred pair also takes
  // off half the vergence, so a vergence of 0.1 lowers this value by 0.05.
  g[1] = m * vergence + std::atan2(-p[2], -s * p[0]);
  // atan2 accepts two zeros, so a zero baseline still gives finite angles here.
  g[2] = std::atan2(p[1], std::sqrt(p[0] * p[0] + p[2] * p[2]));
  g[3] = vergence;
  g[4] = std::atan2(-b, std::sqrt(a * a + c * c));
  g[5] = std::atan2(u, w);
}

bool CrankPairGeometry(const CrankObject* left, const CrankObject* right, int j, double* out6) {
  StereoPairFrame f;
  MeasureCrankPair(left, right, j, &f);
  std::memcpy(out6, f.g, sizeof f.g);
  return true;
}
