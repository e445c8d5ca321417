// The reference pattern and the target cut-out of a planar run, at full
// and low resolution, with their masks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/assert.h"
#include "image/imgbuffer.h"
#include "planar/pose/cornermap.h"
#include "planar/planarmasks.h"
#include "planar/planarrun.h"
#include "planar/zautomask.h"
#include "planar/zfilter.h"
#include "planar/zmask.h"
#include "planar/zsampler.h"
#include "planar/zwarp.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"

namespace {

// Prepares the two sides a planar run compares: the rectified, masked pattern of the reference
// frame and the cut-out of the target frame, each with a blurred low-resolution partner when the
// plane is large. PrepareReference must succeed first, because PrepareTarget reads the corners,
// cut-out and kernels it leaves in the run; targetBox must be filled by then too. For a small
// plane the low-level pointers are the very same images as the full-level ones, so code that frees
// or changes them has to compare the pointers first.
constexpr double kBig = 1 << 30;

int Column(double x, int w) { return (int)std::clamp(std::nearbyint((1 + x) * 0.5 * w - 0.5), -kBig, kBig); }

ZImage* Blurred(const ZImage* img, const float* kh, int hh, const float* kv, int hv) {
  if (hh < 1 || hv < 1) return ZFilterI2I(img, kh, hh, kv, hv);
  return img->wid <= 31 && img->hei <= 31 ? ZFilterRing(img, kh, hh, kv, hv) : ZFilterI2I(img, kh, hh, kv, hv);
}

}  // namespace

PlanarLevel PlanarLowLevel(int w, int h) {
  PlanarLevel level;
  const int m = std::min(w, h);
  // The shorter side decides: 200 keeps full resolution, 201 to 400 halves it, 401 and above
  // quarters it.
  level.factor = m < 201 ? 1 : m <= 400 ? 2 : 4;
  // Counts the samples at 0, factor, 2 * factor and so on that fit: 301 pixels at factor 2 give
  // 151, and 300 give 150.
  level.w = (w - 1) / level.factor + 1;
  level.h = (h - 1) / level.factor + 1;
  if (level.factor == 1) level.w = w, level.h = h;
  return level;
}

void PlanarLevelWidths(int k, double pa, double* horizontal, double* vertical) {
  // Only one direction is ever narrowed, never widened. For k = 4 the base is 2.6; pa = 2 gives
  // 1.3 across and 2.6 down, pa = 0.5 the reverse.
  const double base = 0.65 * k;
  *horizontal = pa > 1 ? base / pa : base;
  *vertical = pa < 1 ? base * pa : base;
}

namespace {

// Builds the kernels of a level factor into the run.
void MakeKernels(PlanarRun* run, int factor) {
  // A run can come here twice, so the earlier pair is freed before it is replaced. blurH and blurV
  // change with the kernels, and cut-outs made afterwards use the new sizes.
  delete[] run->kernH;
  delete[] run->kernV;
  double wh, wv;
  PlanarLevelWidths(factor, run->pixelAspect, &wh, &wv);
  run->kernH = GaussKernel(wh, &run->blurH);
  run->kernV = GaussKernel(wv, &run->blurV);
}

// Alpha, occluders and garbage mattes on a cut-out of frame f over rect;
// releases the frame.
ZImage* MaskCutOut(PlanarRun* run, ZImage* cut, ImgBuffer* img, const ZRect& rect, int f) {
  if (run->alphaPolarity) cut = ZApplyAlphaMask(cut, img, rect, run->alphaPolarity);
  img->Release();
  cut = ApplyOcclusionMasks(cut, run->scene, run->tracker, f, rect);
  return ZCombineMask(cut, BuildRotoMask(run->scene, run->shot, f, rect));
}

// A cut-out of frame f over the pixel rectangle (inclusive bounds).
ZImage* CutOut(PlanarRun* run, int f, int x0, int y0, int x1, int y1) {
  ImgBuffer* img = PlanarGetFrame(run->scene, run->shot, f);
  if (!img) return nullptr;
  ZRect rect = {x0, y0, x1 + 1, y1 + 1};
  ZImage* cut = ZSampleImage(img, run->channel, &rect);
  // MaskCutOut releases the frame on the normal path, so only this early exit does it here.
  if (!cut) {
    img->Release();
    return nullptr;
  }
  return MaskCutOut(run, cut, img, rect, f);
}

// The pattern of `source` at w x h over rect, with its automatic mask.
ZImage* Rectify(PlanarRun* run, const ZImage* source, int w, int h, const ZRect& rect) {
  ZSampler* s = ZMakeSampler(source);
  if (!s) return nullptr;
  ZPickSampler(s);
  ZImage* pattern = ZWarp(nullptr, s, run->refCorners, run->is3D, w, h, rect);
  std::free(s);
  if (pattern && run->autoMask) {
    // The automatic mask covers the full w x h even when rect is smaller, so the pattern must have
    // that size too for the multiplication to line up.
    if (ZImage* automask = ZMakeAutoMask(run, run->frame, w, h)) {
      QM_ASSERT(automask->wid == pattern->wid && automask->hei == pattern->hei);
      ZMultiplyWeight(pattern, automask);
      ZImageFree(automask);
    }
  }
  return pattern;
}

}  // namespace

bool PlanarRun::PrepareReference(int f) {
  refFrame = scene->FindPlanarKeyFrame(tracker, f);
  if (refFrame < 0) return false;
  scene->GetPos2DRaw(tracker, refFrame, &refPos[0], &refPos[1], true);
  Vector rec[4];
  scene->GetPlanarCorners(tracker, refFrame, rec, nullptr, refPoints);
  for (int k = 0; k < 4; ++k) {
    refCorners[3 * k] = rec[k].x, refCorners[3 * k + 1] = rec[k].y;
    // For a 2-D plane the third coordinate is fixed at 1, whatever the record holds.
    refCorners[3 * k + 2] = is3D ? rec[k].z : 1;
  }
  if (is3D && PlanarPoseFromCorners(refPoints, aspect, &refPose) == kPoseNone) return false;
  // The plane's rectified size is not worked out until PrepareTarget, so the kernels of the
  // largest factor are made now and the reference is cut with their margins.
  MakeKernels(this, 4);
  int lo[2] = {1 << 30, 1 << 30}, hi[2] = {-(1 << 30), -(1 << 30)};
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(refPoints[2 * k]) || !std::isfinite(refPoints[2 * k + 1])) return false;
    const int c = Column(refPoints[2 * k], width), r = Column(refPoints[2 * k + 1], height);
    lo[0] = std::min(lo[0], c), hi[0] = std::max(hi[0], c);
    lo[1] = std::min(lo[1], r), hi[1] = std::max(hi[1], r);
  }
  refImage = CutOut(this, refFrame, lo[0] - (margin + blurH), lo[1] - (margin + blurV), hi[0] + (margin + blurH),
                    hi[1] + (margin + blurV));
  return refImage != nullptr;
}

bool PlanarRun::PrepareTarget(int f) {
  int w = 1, h = 1;
  ZWarpSize(width, height, refCorners, is3D, &w, &h, aspect, 1);
  // Without two pixels each way the plane has no scale to rectify by.
  if (w < 2 || h < 2 || !refImage) return false;
  const PlanarLevel level = PlanarLowLevel(w, h);
  // Factor 4 already has its kernels. Factor 1 blurs nothing, yet blurH and blurV from the factor
  // 4 kernels still widen its target cut-out below.
  if (level.factor == 2) MakeKernels(this, 2);
  if (level.factor > 1) {
    refLowSource = Blurred(refImage, kernH, blurH, kernV, blurV);
    if (!refLowSource) return false;
  } else {
    refLowSource = refImage;
  }
  // The masks come before the patterns because their rectangles limit the area that is warped.
  maskHigh = BuildInPlaneMask(scene, tracker, w, h, &maskHighRect);
  if (level.factor > 1) {
    maskLow = BuildInPlaneMask(scene, tracker, level.w, level.h, &maskLowRect);
  } else {
    maskLow = maskHigh;
    maskLowRect = maskHighRect;
  }
  patternHigh = Rectify(this, refImage, w, h, maskHighRect);
  if (!patternHigh) return false;
  if (level.factor > 1) {
    patternLow = Rectify(this, refLowSource, level.w, level.h, maskLowRect);
    if (!patternLow) return false;
  } else {
    patternLow = patternHigh;
  }
  if (maskHigh) ZMultiplyWeight(patternHigh, maskHigh);
  // With one shared level this second multiplication must not happen: it would apply the mask
  // twice to the same image and turn a weight of 0.5 into 0.25.
  if (maskLow && maskLow != maskHigh) ZMultiplyWeight(patternLow, maskLow);
  if (maskLow != maskHigh) ZImageFree(maskLow);
  ZImageFree(maskHigh);
  // The masks now live on in the pattern weights, so the fields are cleared rather than left
  // pointing at freed images.
  maskHigh = maskLow = nullptr;
  target = CutOut(this, f, Column(targetBox[0], width) - (margin + blurH),
                  Column(targetBox[1], height) - (margin + blurV), Column(targetBox[2], width) + (margin + blurH),
                  Column(targetBox[3], height) + (margin + blurV));
  if (!target) return false;
  targetLow = level.factor > 1 ? Blurred(target, kernH, blurH, kernV, blurV) : target;
  return targetLow != nullptr;
}
