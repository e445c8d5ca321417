// The probe projection of JeoNode::ProjectProbes in blocks of 64 probes, in
// a four-wide double form and a plain twin with the same operation order,
// so tests can force either path and compare bits.
#pragma once

#include <cstdint>

namespace jeoproject_pvt {

enum : int {
  kLensNone = 0,       // the lens moves no point
  kLensQuadratic = 1,  // the plain centred quadratic lens, done in the block
  kLensGeneral = 2,    // the engine maps each valid probe after the block
};

struct Params {
  double m[12];      // node to projection space (row vectors)
  double nearLimit;
  int32_t lens;
  double k;          // quadratic coefficient (kLensQuadratic)
  double aspect;
  double scale[2], offset[2];  // normalised to pixels
  double lo[2], hi[2];         // the valid pixel range (margins applied)
};

// n probes (1 to 64): u, v and the masks. For kLensGeneral, u and v get the
// normalised point before the lens and the mask only the depth test; the
// caller finishes each valid probe with FinishGeneral.
void ProjectBlockPlain(const Params& p, const double* x, const double* y, const double* z, int n, double* u,
                       double* v, uint64_t* valid);
void ProjectBlockAvx(const Params& p, const double* x, const double* y, const double* z, int n, double* u,
                     double* v, uint64_t* valid);

extern bool UseAvx;

}  // namespace jeoproject_pvt
