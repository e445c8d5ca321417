// The three bounded fits of the lens grid analysis: one frame's pose with a
// polynomial lens, one frame's pose under a fixed rational lens, and the
// rational lens shared by every frame with the poses fixed. Each run is
// synchronous, reads only the context and writes only the record it is
// given; frames may be fitted on several threads at once.
#pragma once

#include "lens/lensgrid.h"

// What the fits read of the analysis.
struct LensGridContext {
  const LensGridState* st = nullptr;
  int holdCentre = 0;  // non-zero holds u0, v0
  int fitQuartic = 0;  // zero holds the higher terms
  double coefScale[5] = {1, 1, 1, 1, 1};  // the optimiser sees coefficient / scale
};

// The context of a run: the lens centre held with noCentre, the higher
// terms with higherOrder off, the scales the corner's radius powers.
LensGridContext MakeLensGridContext(const LensGridState& st);

// Hold flags of FitGridFramePoly.
enum : int {
  kHoldCentre = 1, kHoldXs = 2, kHoldYs = 4, kHoldRc = 8, kHoldK = 0x10, kHoldC = 0x20, kHoldQ = 0x40,
};

// Grid node (gx, gy) through the record's lens and pose; the polynomial
// form leaves out p and the denominator. A negative radial factor is 0.
void GridFitPredict(const LensGridTrial& lens, const LensGridTrial& pose, double gx, double gy, int rational,
                    double out[2]);

// u0, v0, k, c, q, xs, ys, rc, xg, yg, rx, ry, rz of one frame with the
// polynomial lens (zo 0); the optimiser's convergence flag.
int FitGridFramePoly(const LensGridContext& cx, int holdFlags, LensGridTrial* frame);

// zo, xg, yg, rx, ry, rz of one frame under its rational lens, started
// from zo and the angles at 0.
class PerFrameVarMetPoly {
public:
  PerFrameVarMetPoly(const LensGridContext& cx, LensGridTrial* frame) : cx(cx), frame(frame) {}
  int Fit();

private:
  const LensGridContext& cx;
  LensGridTrial* frame;
};

// u0, v0, k, c, q, p, d2 .. d6, xs, ys of the lens record over every frame
// with each frame's pose (the lens record's rc); the convergence flag.
int FitGridMasterLens(const LensGridContext& cx, LensGridTrial* lens);

// The unweighted RMS distance of seen and predicted positions over every
// frame and valid node, the rational form; NaN without frames or nodes.
double LensGridRMS(const LensGridContext& cx, const LensGridTrial& lens);
