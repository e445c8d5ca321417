/*
 * Cleans up the hi-res settings, decides whether the fine search is needed, sizes it and runs it
 * with at most one retry. RunFineStage leaves the caller's coarse result alone until a search has
 * succeeded.
 */
#include "tracker/finestage.h"

// One bad value resets both: factor 4 with filter 7 gives factor 1 and filter 0.
HiResSetting SanitiseHiRes(int factor, int filter) {
  bool knownFactor = factor == 1 || factor == 2 || factor == 4 || factor == 8;
  bool knownFilter = filter >= 0 && filter <= 3;
  if (!knownFactor || !knownFilter) return {1, 0};
  return {factor, filter};
}

bool NeedsFineStage(int kind, int factor) { return kind != kKindPattern || factor != 1; }

// Factor 2 on a width of 100 gives a span of 6 and a half-size of 6 / 200 = 0.03.
void FineSearchHalf(int factor, int width, int height, double out[2]) {
  double span = (2.0 * factor - 1) * 2;
  out[0] = span / (static_cast<double>(width) * factor);
  out[1] = span / (static_cast<double>(height) * factor);
}

int RunFineStage(const FineSearchFn& fine, int factor, int width, int height, double position[2],
                 double* merit) {
  double half[2];
  FineSearchHalf(factor, width, height, half);
  double pos[2] = {position[0], position[1]}, m = 0;
  int code = fine(half, pos, &m);
  if (code == 2) {
    half[0] *= 2;
    half[1] *= 2;
    // The first search may have moved `pos`, so the wider one starts from the coarse position
    // again.
    pos[0] = position[0];
    pos[1] = position[1];
    code = fine(half, pos, &m);
  }
  if (code == 0) return 0;
  position[0] = pos[0];
  position[1] = pos[1];
  *merit = m;
  return code;
}
