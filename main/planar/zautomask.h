// The automatic mask of a planar tracker: the parts of its plane that do
// not look the same at its main frame and at the frame tracking comes from
// are dropped from the pattern. All row work runs on ThePool.
#pragma once

#include "planar/zimage.h"

struct PlanarRun;

// A new one-channel w x h mask (1 keep, 0 drop) for tracking into `frame`,
// or null when none applies: no main frame, no frame to track from, that
// frame being the main frame, or planes that cannot be grabbed.
ZImage* ZMakeAutoMask(PlanarRun* run, int frame, int w, int h);

// The tracker's plane at the frame rectified into a new weighted w x h
// image (on the RGB channels when rgb), anti-aliased first when the plane
// is at least 1.2 times the pattern; null without a sample. Sets the run's
// 3-D flag from the tracker.
ZImage* ZGrabPlane(PlanarRun* run, int frame, int w, int h, int rgb);

// Filters x in place: horizontal pass into the scratch s (of x's
// geometry), vertical pass back, edge pixels repeated, padding zeroed.
// Kernels as GaussKernel's (tap 0 first); nothing for an image without
// pixels.
void ZFilterPIPR(ZImage* x, const float* kH, int hH, const float* kV, int hV, ZImage* s);

// Diagnostics: the histogram of weighted differences of channel c (1..3)
// and the offset that best explains it, to the debug log.
void BestOffset(int c, const ZImage* a, const ZImage* b, float threshold);

// The weight of a kernel's tail at distance s: L of the spread step.
float ZTailLevel(const float* k, int hwid, double s);
