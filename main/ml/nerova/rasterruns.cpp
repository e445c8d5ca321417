#include "ml/nerova/rasterruns.h"

#include <cmath>

void push_or_merge_run(std::vector<pixelRun>& runs, const pixelRun& run) {
  ML::Raster::appendRun(runs, run);
}

namespace ML::Raster {

namespace {

// The fraction of the side from p to q at which the distance changes sign.
float f(float dp, float dq) { return dp / (dp - dq); }

}  // namespace

float partialCoverage(int caseNumber, const CornerDistances& d) {
  const float tl = d.tl, bl = d.bl, tr = d.tr, br = d.br;
  switch (caseNumber) {
    case 1:
      return 0.5f * f(tl, tr) * f(tl, bl);
    case 2:
      return 0.5f * f(bl, br) * f(bl, tl);
    case 4:
      return 0.5f * f(tr, br) * f(tr, tl);
    case 8:
      return 0.5f * f(br, tr) * f(br, bl);
    case 3:
      return (f(bl, br) + f(tl, tr)) / 2;
    case 5:
      return (f(tr, br) + f(tl, bl)) / 2;
    case 10:
      return (f(br, tr) + f(bl, tl)) / 2;
    case 12:
      return (f(br, bl) + f(tr, tl)) / 2;
    case 6:
      return 0.5f * f(bl, br) * f(bl, tl) + 0.5f * f(tr, tl) * f(tr, br);
    case 9:
      return 0.5f * f(tl, bl) * f(tl, tr) + 0.5f * f(br, tr) * f(br, bl);
    case 7:
      return 1 - 0.5f * f(br, tr) * f(br, bl);
    case 11:
      return 1 - 0.5f * f(tr, br) * f(tr, tl);
    case 13:
      return 1 - 0.5f * f(bl, br) * f(bl, tl);
    case 14:
      return 1 - 0.5f * f(tl, tr) * f(tl, bl);
    default:
      return caseNumber == 15 ? 1.0f : 0.0f;
  }
}

}  // namespace ML::Raster
