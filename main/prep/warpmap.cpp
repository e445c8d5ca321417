/*
 * Maps points between the pixels of an output image and those of its source, through a camera
 * projection, a lens and padding. Setup must run first: it settles the sizes, then the lens, then
 * the matrices, each step reading what the one before stored, and sets usable only at its very
 * end. The const mapping functions read that state afterwards. Toward the source a point is
 * normalised, projected, distorted, then spread over the padded extent; the way back undoes these
 * in reverse order. A nonzero vrMode takes its own path, which rotates directions and treats the
 * source as equirectangular.
 */
#include "prep/warpmap.h"

#include <algorithm>
#include <cmath>

#include "core/cpufeatures.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "prep/warpmap_pvt.h"
#include "prep/warpmat_pvt.h"

using namespace warpmat;

namespace {

int64_t Rint(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// The sides are tested before the area, so w * h is only formed once both are within kMaxWarpSide.
bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxWarpSide && h <= kMaxWarpSide && w * h <= kMaxWarpPixels;
}

// A size computed in doubles, checked before it becomes an integer.
int64_t SizeFrom(double v) { return v >= 0 && v <= double(kMaxWarpSide) * 4 ? Rint(v) : -1; }

// Equirectangular pixel <-> direction.
void EquirectDir(double x, double y, int64_t w, int64_t h, double d[3]) {
  // Pixel centres sit at half steps and the image centre looks down -z: with w = 4, x = 1.5 gives
  // lambda 0. Rows run downwards, so the top edge, y = -0.5, has phi = -pi/2 and d[1] = 1.
  const double lambda = (x + 0.5) / double(w) * 2 * kPi - kPi;
  const double phi = (y + 0.5) / double(h) * kPi - kPi / 2;
  d[0] = std::cos(phi) * std::sin(lambda);
  d[1] = -std::sin(phi);
  d[2] = -std::cos(phi) * std::cos(lambda);
}
// Inverse of EquirectDir. Only ratios of d enter through atan2, so d need not have unit length.
// Direction (1, 0, 0) in a 400 by 200 image gives 0.75 * 400 - 0.5 = 299.5 across and 99.5 down.
void EquirectPixel(const double d[3], int64_t w, int64_t h, double out[2]) {
  out[0] = (std::atan2(d[0], -d[2]) + kPi) / (2 * kPi) * double(w) - 0.5;
  out[1] = (kPi / 2 - std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]))) / kPi * double(h) - 0.5;
}

}  // namespace

// Rounds a stored factor down to 1, 2 or 4: 3 gives 2, 8 gives 4, and 0 or a negative value gives
// 1.
int WarpSubsample(int stored) { return stored >= 4 ? 4 : stored >= 2 ? 2 : 1; }

WarpMap::~WarpMap() { Release(); }

// Gives back the references Setup took. The pointers are cleared so that a second call, from Setup
// or the destructor, releases nothing twice.
void WarpMap::Release() {
  if (presetMap) presetMap->Release();
  if (lensMap) lensMap->Release();
  presetMap = lensMap = nullptr;
}

// ------------------------------------------------------------------ Setup

void WarpMap::Setup(const FetchSpec& spec, int fieldIndex, int64_t width, int64_t height, int setupFlags) {
  Release();
  flags = setupFlags;
  interpolation = spec.interpolation;
  apply = spec.apply;
  presetMap = spec.lensMap;
  if (presetMap) presetMap->AddRef();
  quadratic = spec.distort;
  cubic = spec.cubic;
  quartic = spec.quartic;
  vertScale = spec.vertScale;
  eccentricity = spec.eccentricity;
  lensScale = spec.scale;
  lensScaleInv = 1 / spec.scale;
  vrMode = spec.vrmode;
  stab = fieldIndex ? spec.transformB : spec.transformA;
  // Without bit 0 only the actual and reference angles are dropped; the motion, rotation, scale
  // and field of view of the chosen transform still apply.
  if (!(spec.stabFlags & 1))
    for (int i = 0; i < 3; ++i) stab.actual[i] = stab.reference[i] = 0;
  // A NaN pad is caught by CheckUsable; fmax would quietly make it 0.
  auto pad = [](double v) { return v < 0 ? 0.0 : v; };
  padLeft = pad(spec.padLeft);
  padTop = pad(spec.padTop);
  padRight = pad(spec.padRight);
  padBottom = pad(spec.padBottom);
  roi[0] = spec.ROIcenter[0];
  roi[1] = spec.ROIcenter[1];
  roi[2] = spec.ROIsize[0];
  roi[3] = spec.ROIsize[1];
  workRect[0] = workRect[1] = workRect[2] = workRect[3] = 0;
  roiRect[0] = roiRect[1] = roiRect[2] = roiRect[3] = 0;

  // Stays 0 on each early return below, which is how the mapping functions learn that the matrices
  // must not be used.
  usable = 0;
  // The zeros matter: SizesRemove and SizesApply report failure by returning early, and a size
  // left at 0 then fails CheckUsable.
  baseWidth = baseHeight = paddedWidth = paddedHeight = outWidth = outHeight = 0;
  // Non-finite pads stop here, before a size is derived from them. A field of view strictly
  // between 0 and pi keeps tan(fov / 2) positive; a NaN one fails the comparisons.
  const bool settingsOk = std::isfinite(padLeft) && std::isfinite(padTop) && std::isfinite(padRight) &&
                          std::isfinite(padBottom) && std::isfinite(roi[0]) && std::isfinite(roi[1]) &&
                          std::isfinite(roi[2]) && std::isfinite(roi[3]) && stab.fov > 0 && stab.fov < kPi &&
                          SizeOk(width, height);
  if (!settingsOk) return;
  if (apply) SizesApply(spec, width, height);
  else SizesRemove(spec, width, height);
  if (!CheckUsable()) return;

  // Takes normalised padded coordinates to normalised base ones, where the base image spans -1 to
  // 1. Pads of 0.1 left and 0.3 right give factor 1.4 and shift 0.2, so -1 lands on -1.2 and 1 on
  // 1.6.
  padFactor[0] = 1 + padLeft + padRight;
  padFactor[1] = 1 + padTop + padBottom;
  padShift[0] = padRight - padLeft;
  padShift[1] = padBottom - padTop;
  for (int i = 0; i < 2; ++i) {
    const double size = double(i ? baseHeight : baseWidth);
    // The same mapping in base pixels. For a base width of 100 with the pads above, halfExtent is
    // 70 and centre is 59.5, so n = -1 lands on -10.5, the outer edge of pixel -10.
    halfExtent[i] = 0.5 * size * padFactor[i];
    centre[i] = padShift[i] * 0.5 * size + 0.5 * size - 0.5;
    halfExtentInv[i] = 1 / halfExtent[i];
    centreInv[i] = -centre[i] / halfExtent[i];
  }
  // Output pixel centres to -1..1: with outWidth 4, columns 0 and 3 become -0.75 and 0.75.
  outNorm = {{2.0 / double(outWidth), 0, 1.0 / double(outWidth) - 1, 0, 2.0 / double(outHeight),
              1.0 / double(outHeight) - 1, 0, 0, 1}};

  // Must follow the sizes, since it reads paddedAspect, and precede SetupTransform, which folds
  // the matrices according to lensIsIdentity.
  SetupLens(spec);
  needsResampling = (flags & PREP_PADDED) ? !lensIsIdentity : spec.needsWarp;
  pegged = spec.stabBoth;
  SetupTransform();
  if (lensMap) lensMap->SetImageAspect(paddedAspect);
  // Non-finite adjustments (a zero zoom, a NaN key) leave no usable matrix.
  for (const WarpMat3* a : {&P, &Pinv, &toSource, &padToPix})
    for (double v : a->m)
      if (!std::isfinite(v)) return;
  usable = 1;
}

// Here the incoming image is the unpadded base and the output is the padded frame, unless outHRes
// sets another size. The base stays at full resolution under subsampling, so source coordinates
// are always full-size pixels.
void WarpMap::SizesRemove(const FetchSpec& spec, int64_t width, int64_t height) {
  baseWidth = width;
  baseHeight = height;
  frameAspect = spec.paddedAspect;
  pixelAspect = frameAspect * double(height) / double(width);
  subsample = (flags & PREP_BYPASS) ? 1 : WarpSubsample(spec.subsample);
  // Halving doubles as log2 for the three possible factors: 1, 2 and 4 give shifts of 0, 1 and 2.
  subsampleShift = subsample / 2;
  scaledWidth = width >> subsampleShift;
  scaledHeight = height >> subsampleShift;
  padPixels[0] = SizeFrom(padLeft * double(scaledWidth));
  padPixels[1] = SizeFrom(padTop * double(scaledHeight));
  padPixels[2] = SizeFrom(padRight * double(scaledWidth));
  padPixels[3] = SizeFrom(padBottom * double(scaledHeight));
  for (int64_t p : padPixels)
    if (p < 0) return;
  paddedWidth = scaledWidth + padPixels[0] + padPixels[2];
  paddedHeight = scaledHeight + padPixels[1] + padPixels[3];
  paddedAspect = pixelAspect * double(paddedWidth) / double(paddedHeight);
  outWidth = paddedWidth;
  outHeight = paddedHeight;
  if (spec.outHRes != 0) {
    outWidth = int64_t(spec.outHRes) >> subsampleShift;
    outHeight = int64_t(spec.outVRes) >> subsampleShift;
  }
  outAspect = spec.outAspect;
  outPixelAspect = outAspect * double(outHeight) / double(outWidth);
}

// The opposite direction: the output has the incoming size, and the roles of outAspect and
// paddedAspect in the spec are exchanged. The base size comes from outHRes and outVRes when set,
// otherwise it is worked back from the incoming size.
void WarpMap::SizesApply(const FetchSpec& spec, int64_t width, int64_t height) {
  const double fx = 1 + padLeft + padRight, fy = 1 + padTop + padBottom;
  if (spec.outHRes != 0) {
    baseWidth = spec.outHRes;
    baseHeight = spec.outVRes;
    if (!SizeOk(baseWidth, baseHeight)) return;
    padPixels[0] = SizeFrom(padLeft * double(baseWidth));
    padPixels[1] = SizeFrom(padTop * double(baseHeight));
    const int64_t right = SizeFrom(padRight * double(baseWidth));
    const int64_t bottom = SizeFrom(padBottom * double(baseHeight));
    if (padPixels[0] < 0 || padPixels[1] < 0 || right < 0 || bottom < 0) return;
    paddedWidth = baseWidth + padPixels[0] + right;
    paddedHeight = baseHeight + padPixels[1] + bottom;
  } else {
    paddedWidth = width;
    paddedHeight = height;
    baseWidth = SizeFrom(double(width) / fx);
    baseHeight = SizeFrom(double(height) / fy);
    // The base size whose padded size comes back to the incoming size, to
    // within the rounding of the pads; pads that cannot be pixels give none.
    auto padded = [](int64_t base, double a, double b) {
      const int64_t l = SizeFrom(a * double(base)), r = SizeFrom(b * double(base));
      return l < 0 || r < 0 ? int64_t(-1) : base + l + r;
    };
    // With pads of 0.2 on both sides and width 100, the first guess 71 pads to 99, so it becomes
    // 72, which pads to 100. Some widths have no exact base: with pads of 0.25, 66 gives 98 and 67
    // gives 101. The limit on steps ends that alternation.
    for (int i = 0; i < 3 && baseWidth > 0 && baseHeight > 0; ++i) {
      const int64_t w = padded(baseWidth, padLeft, padRight), h = padded(baseHeight, padTop, padBottom);
      if (w < 0 || h < 0) return;
      if (w < width) ++baseWidth;
      else if (w > width) --baseWidth;
      if (h < height) ++baseHeight;
      else if (h > height) --baseHeight;
    }
    // Also catches the -1 that SizeFrom returns for a quotient out of range.
    if (!SizeOk(baseWidth, baseHeight)) return;
    padPixels[0] = SizeFrom(padLeft * double(baseWidth));
    padPixels[1] = SizeFrom(padTop * double(baseHeight));
    if (padPixels[0] < 0 || padPixels[1] < 0) return;
  }
  // In this direction entries 2 and 3 hold the right and bottom ends of the base inside the padded
  // frame, not pad widths as in SizesRemove. A base of 100 after a left pad of 10 ends at 110.
  padPixels[2] = std::min(padPixels[0] + baseWidth, paddedWidth);
  padPixels[3] = std::min(padPixels[1] + baseHeight, paddedHeight);
  frameAspect = spec.outAspect;
  pixelAspect = frameAspect * double(baseHeight) / double(baseWidth);
  paddedAspect = pixelAspect * double(paddedWidth) / double(paddedHeight);
  subsample = 1;
  subsampleShift = 0;
  scaledWidth = baseWidth;
  scaledHeight = baseHeight;
  outWidth = width;
  outHeight = height;
  outAspect = spec.paddedAspect;
  outPixelAspect = outAspect * double(height) / double(width);
}

bool WarpMap::CheckUsable() const {
  return SizeOk(baseWidth, baseHeight) && SizeOk(paddedWidth, paddedHeight) && SizeOk(outWidth, outHeight) &&
         std::isfinite(paddedAspect) && paddedAspect > 0 && std::isfinite(outAspect) && outAspect > 0 &&
         std::isfinite(frameAspect) && frameAspect > 0;
}

void WarpMap::SetupLens(const FetchSpec& spec) {
  lensUnit = 1;
  // Converts normalised coordinates to the units of a preset measured in mm. A back plate 36 wide,
  // without pads and at aspect 1.5, gives 36 * 0.5 / 1.5 = 12.
  if (presetMap && presetMap->mm) lensUnit = spec.rawBackPlateWidth * 0.5 * (1 + padLeft + padRight) / paddedAspect;
  // The negated comparison also catches NaN, so lensUnitInv is never taken from a zero, negative
  // or non-finite unit.
  if (!(lensUnit > 0) || !std::isfinite(lensUnit)) lensUnit = 1;
  lensUnitInv = 1 / lensUnit;

  const bool noTerms = quadratic == 0 && cubic == 0 && quartic == 0;
  // Without the program's cache only a lens without terms can be had: the
  // factory hands out the cache's null map for it.
  if (TheCaliMapCache || spec.lensMap || spec.preLensType != 1 || !noTerms || vertScale != 1 ||
      eccentricity != 1) {
    const double maxRadius = std::sqrt(paddedAspect * paddedAspect + std::max(eccentricity, 0.0));
    lensMap = MakeCaliMap(TheCaliMapCache, &spec, stab.fov, maxRadius);
    // This reference is returned by Release.
    if (lensMap) lensMap->AddRef();
  }
  lensIsIdentity = 0;
  // A preset or a scale other than 1 always forces the full lens path, whatever the lens map
  // itself reports.
  if (!presetMap && lensScale == 1 && vertScale == 1) lensIsIdentity = lensMap ? lensMap->IsIdentity() : noTerms;
}

void WarpMap::SetupTransform() {
  const double t = std::tan(stab.fov / 2);
  const WarpMat3 ract = Angles(stab.actual), rref = Angles(stab.reference);
  const double mx = stab.motion[0], my = stab.motion[1], rho = stab.rotation, s = stab.scale;
  if (vrMode == 0) {
    // Products act on column vectors, so the rightmost factor comes first: motion, then scale and
    // roll, then the reference and actual angles. When pegged, the reference is transposed and
    // moves ahead of the scale.
    const WarpMat3 S = Diag(1 / s, 1 / s, 1), Z = Rz(-rho), M = Mul(Rx(-my), Ry(-mx));
    const WarpMat3 X = pegged ? Mul(Mul(Mul(Mul(ract, Z), S), Transpose(rref)), M)
                              : Mul(Mul(Mul(Mul(ract, rref), Z), S), M);
    P = Mul(Mul(CameraInv(t, paddedAspect), X), Camera(t, outAspect));
    srcCam[0] = t, srcCam[1] = -t / paddedAspect, srcCam[2] = -1;
  } else {
    const WarpMat3 R = pegged ? Transpose(rref) : rref;
    vrToSource = Mul(Mul(Mul(Mul(ract, R), Ry(mx)), Rx(my)), Rz(rho));
    // The transpose stands in for the inverse, which holds only for pure rotations. A scale added
    // to vrToSource would break VRMapFromSource.
    vrFromSource = Transpose(vrToSource);
    P = Mul(Mul(CameraInv(t, outAspect), vrToSource), Camera(t, outAspect));
    srcCam[0] = t, srcCam[1] = -t / outAspect, srcCam[2] = -1;
  }
  outCamInv[0] = 1 / t, outCamInv[1] = -outAspect / t, outCamInv[2] = -1;
  Pinv = Inverse(P);
  pixToPad = Mul(P, outNorm);
  padToPix = Inverse(pixToPad);
  pixelFolded = lensIsIdentity;
  if (lensIsIdentity) {
    // With no lens between projection and padding, the padding step joins the matrix and toSource
    // yields base pixels directly. Otherwise toSource must stop at normalised padded coordinates,
    // where the lens works.
    const WarpMat3 pix{{halfExtent[0], 0, centre[0], 0, halfExtent[1], centre[1], 0, 0, 1}};
    toSource = Mul(pix, pixToPad);
  } else {
    toSource = pixToPad;
  }
}

// ------------------------------------------------------------------ points

void WarpMap::PadToBase(const double n[2], double out[2]) const {
  out[0] = n[0] * halfExtent[0] + centre[0];
  out[1] = n[1] * halfExtent[1] + centre[1];
}

// Both coordinates are read before out is written, so callers may pass the same array twice. The
// scale is divided out before distortion; LensUndistort multiplies it back after undistorting.
void WarpMap::LensDistort(const double n[2], double out[2]) const {
  double x = n[0] * lensScaleInv * lensUnit, y = n[1] * lensScaleInv * lensUnit;
  if (lensMap) lensMap->DistortPoint(nullptr, x, y, paddedAspect, &x, &y);
  out[0] = x * lensUnitInv;
  out[1] = y * lensUnitInv;
}

// Returns false, with out untouched, when the lens map has no answer for the point.
bool WarpMap::LensUndistort(const double n[2], double out[2]) const {
  double x = n[0] * lensUnit, y = n[1] * lensUnit;
  if (lensMap) {
    int ok = 1;
    lensMap->UndistortPoint(&ok, x, y, paddedAspect, &x, &y);
    if (!ok) return false;
  }
  out[0] = x * lensScale * lensUnitInv;
  out[1] = y * lensScale * lensUnitInv;
  return true;
}

int WarpMap::MapToSource(double x, double y, double out[2]) const {
  if (!usable) return 0;
  if (vrMode != 0) {
    VRMapToSource(x, y, out);
    return 1;
  }
  double n[2];
  if (!Project(toSource, x, y, n)) return 0;
  if (pixelFolded) {
    out[0] = n[0];
    out[1] = n[1];
    return 1;
  }
  LensDistort(n, n);
  PadToBase(n, out);
  return 1;
}

int WarpMap::MapFromSource(double x, double y, double out[2]) const {
  if (!usable) return 0;
  if (vrMode != 0) return VRMapFromSource(x, y, out);
  // Inverse of PadToBase, with the divisions prepared in Setup.
  double n[2] = {x * halfExtentInv[0] + centreInv[0], y * halfExtentInv[1] + centreInv[1]};
  if (!lensIsIdentity && !LensUndistort(n, n)) return 0;
  return Project(padToPix, n[0], n[1], out) ? 1 : 0;
}

namespace {

// Project(a, x, y) for the n points x = (x0 + i) sx + cx of one row:
// (a0 x + a1 y) + a2 as Apply3 sums it, a1 y taken once (sx = 1, cx = 0
// give the pixel columns exactly), then times k1 and k2 (the lens stage's
// first step; 1 and 1 change nothing). NaN when behind the camera.
void ProjectRow(const WarpMat3& a, int x0, double sx, double cx, double y, int n, double* out,
                double k1 = 1, double k2 = 1) {
  const double* m = a.m;
  const double ry[3] = {m[1] * y, m[4] * y, m[7] * y};
  const double nan = std::nan("");
  const int done =
      (ProcessorFeatures() & PF_AVX2) ? ProjectRowAvx2(m, x0, sx, cx, y, n, k1, k2, out) : 0;
  const bool affine = ProjectsAffinely(m);
  for (int i = done; i < n; ++i) {
    const double x = double(x0 + i) * sx + cx;
    const double r0 = m[0] * x + ry[0] + m[2];
    const double r1 = m[3] * x + ry[1] + m[5];
    if (affine) {
      // Multiplied one after the other, not by a combined k1 * k2, so that rounding matches the
      // single-point LensDistort.
      out[2 * i] = r0 * k1 * k2;
      out[2 * i + 1] = r1 * k1 * k2;
      continue;
    }
    const double r2 = m[6] * x + ry[2] + m[8];
    // False for zero and NaN as well as for negative depth.
    const bool in = r2 > 0;
    out[2 * i] = in ? r0 / r2 * k1 * k2 : nan;
    out[2 * i + 1] = in ? r1 / r2 * k1 * k2 : nan;
  }
}

void NanRow(int n, double* out) {
  const double nan = std::nan("");
  for (int i = 0; i < 2 * n; ++i) out[i] = nan;
}

}  // namespace

// Writes n interleaved x, y pairs, so out needs room for 2 * n doubles. There is no return code: a
// point that cannot be mapped is a NaN pair, where MapToSource returns 0.
void WarpMap::MapRowToSource(int x0, double y, int n, double* out) const {
  if (!usable) return NanRow(n, out);
  if (vrMode != 0) {
    for (int i = 0; i < n; ++i) VRMapToSource(double(x0 + i), y, out + 2 * i);
    return;
  }
  if (pixelFolded) return ProjectRow(toSource, x0, 1, 0, y, n, out);
  // LensDistort and PadToBase a stage at a time over the row, each point
  // through the same operations (the first step, the lens scale and unit,
  // with the projection); NaN points stay NaN through them. The constants
  // are local: the row could alias the map's members, which would be read
  // again for every point.
  const double toLens = lensScaleInv, unit = lensUnit, unitInv = lensUnitInv;
  const double hx = halfExtent[0], hy = halfExtent[1], cx = centre[0], cy = centre[1];
  ProjectRow(toSource, x0, 1, 0, y, n, out, toLens, unit);
  // Runs between the two scalings because the lens map expects coordinates in lens units.
  if (lensMap) lensMap->DistortRow(paddedAspect, n, out);
  const int done =
      (ProcessorFeatures() & PF_AVX2) ? LensToBaseRowAvx2(unitInv, hx, hy, cx, cy, n, out) : 0;
  for (int i = done; i < n; ++i) {
    double* p = out + 2 * i;
    p[0] = p[0] * unitInv * hx + cx;
    p[1] = p[1] * unitInv * hy + cy;
  }
}

void WarpMap::MapRowFromSource(int x0, double y, int n, double* out) const {
  if (!usable) return NanRow(n, out);
  if (vrMode != 0 || !lensIsIdentity) {
    for (int i = 0; i < n; ++i)
      if (!MapFromSource(double(x0 + i), y, out + 2 * i)) out[2 * i] = out[2 * i + 1] = std::nan("");
    return;
  }
  // Without a lens the normalising step is an affine one ahead of the
  // projection.
  ProjectRow(padToPix, x0, halfExtentInv[0], centreInv[0], y * halfExtentInv[1] + centreInv[1], n,
             out);
}

void WarpMap::VRMapToSource(double x, double y, double out[2]) const {
  double d[3];
  // Bit 1 selects a flat perspective output, whose pixel becomes a ray through the view plane;
  // otherwise the output is equirectangular like the source.
  if (vrMode & 2) {
    const double t = std::tan(stab.fov / 2);
    const double u = (2 * x + 1) / double(outWidth) - 1, v = (2 * y + 1) / double(outHeight) - 1;
    d[0] = u * t;
    d[1] = -v * t / outAspect;
    d[2] = -1;
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= len;
  } else {
    EquirectDir(x, y, outWidth, outHeight, d);
  }
  double s[3];
  Apply3(vrToSource, d, s);
  EquirectPixel(s, baseWidth, baseHeight, out);
  if (presetMap) {
    // The preset distorts the equirectangular image as a whole.
    double mx = (2 * out[0] + 1) / double(baseWidth) - 1, my = (2 * out[1] + 1) / double(baseHeight) - 1;
    presetMap->DistortPoint(nullptr, mx, my, frameAspect, &mx, &my);
    out[0] = (mx + 1) / 2 * double(baseWidth) - 0.5;
    out[1] = (my + 1) / 2 * double(baseHeight) - 0.5;
  }
}

int WarpMap::VRMapFromSource(double x, double y, double out[2]) const {
  if (presetMap) {
    double mx = (2 * x + 1) / double(baseWidth) - 1, my = (2 * y + 1) / double(baseHeight) - 1;
    presetMap->UndistortPoint(nullptr, mx, my, frameAspect, &mx, &my);
    x = (mx + 1) / 2 * double(baseWidth) - 0.5;
    y = (my + 1) / 2 * double(baseHeight) - 0.5;
  }
  double d[3], s[3];
  EquirectDir(x, y, baseWidth, baseHeight, d);
  Apply3(vrFromSource, d, s);
  if (vrMode & 2) {
    // Directions behind the view or level with its plane have no pixel in a flat output. Leaving
    // here also keeps w from being zero.
    if (s[2] >= 0) return 0;
    // Half the view width at this depth. With a field of view of 90 degrees, s = (0.5, 0, -0.5)
    // gives w = 0.5 and lands on the right edge, outWidth - 0.5.
    const double t = std::tan(stab.fov / 2), w = t * std::fabs(s[2]);
    out[0] = (1 + s[0] / w) / 2 * double(outWidth) - 0.5;
    out[1] = (1 - outAspect * s[1] / w) / 2 * double(outHeight) - 0.5;
    return 1;
  }
  EquirectPixel(s, outWidth, outHeight, out);
  return 1;
}

// Works in normalised coordinates, and mapFlags selects the stages to run. In VR mode only
// MAP_PROJECTIVE has an effect; without it the point passes through unchanged.
int WarpMap::MapPoint(int mapFlags, const double in[2], double out[2]) const {
  // The local copy lets in and out be the same array.
  double p[2] = {in[0], in[1]};
  bool ok = usable != 0;
  if (ok && vrMode != 0) {
    if (mapFlags & MAP_PROJECTIVE) {
      if (mapFlags & MAP_TO_SOURCE) {
        double b[2];
        VRMapToSource((p[0] + 1) / 2 * double(outWidth) - 0.5, (p[1] + 1) / 2 * double(outHeight) - 0.5, b);
        p[0] = (2 * b[0] + 1) / double(baseWidth) - 1;
        p[1] = (2 * b[1] + 1) / double(baseHeight) - 1;
      } else {
        double o[2];
        ok = VRMapFromSource((p[0] + 1) / 2 * double(baseWidth) - 0.5, (p[1] + 1) / 2 * double(baseHeight) - 0.5,
                             o) != 0;
        p[0] = (2 * o[0] + 1) / double(outWidth) - 1;
        p[1] = (2 * o[1] + 1) / double(outHeight) - 1;
      }
    }
  } else if (ok && (mapFlags & MAP_TO_SOURCE)) {
    if (mapFlags & MAP_PROJECTIVE) ok = Project(P, p[0], p[1], p);
    if (ok && (mapFlags & MAP_LENS) && !lensIsIdentity) LensDistort(p, p);
    if (ok && (mapFlags & MAP_PADDING))
      for (int i = 0; i < 2; ++i) p[i] = p[i] * padFactor[i] + padShift[i];
  } else if (ok) {
    // Stages run in the reverse order of the branch above: padding, lens, projection.
    if (mapFlags & MAP_PADDING)
      for (int i = 0; i < 2; ++i) p[i] = (p[i] - padShift[i]) / padFactor[i];
    if ((mapFlags & MAP_LENS) && !lensIsIdentity) ok = LensUndistort(p, p);
    if (ok && (mapFlags & MAP_PROJECTIVE)) ok = Project(Pinv, p[0], p[1], p);
  }
  // A failed point comes back as 0, 0, which is also a valid position, so callers must test the
  // return value.
  if (!ok) p[0] = p[1] = 0;
  out[0] = p[0];
  out[1] = p[1];
  return ok ? 1 : 0;
}
