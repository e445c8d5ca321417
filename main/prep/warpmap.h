// WarpMap: the preprocessor's geometry for one image (a frame, or one field
// of an interlaced frame): how each pixel of the processed image corresponds
// to a position in the camera's own image, through the output size and
// subsampling, the four pads, the region of interest, the stabiliser's
// rotation, the user's adjustments, the field of view, the lens and the
// 360-VR modes. Built from a FetchSpec by Setup, read by the resampler and
// queried point by point by trackers, views, exporters and scripts.
//
// Frames: the base frame is the camera image (baseWidth x baseHeight), the
// padded frame the base frame grown by the pads, the processed frame the
// preprocessed image (outWidth x outHeight). In remove mode (apply 0) the
// incoming image is the base frame; in apply mode it is the processed frame
// and the product is the base frame. Pixel coordinates put pixel centres at
// integers, (0, 0) the top-left pixel's centre; normalised coordinates span
// a frame edge to edge as [-1, 1], u = (2x + 1) / width - 1.
//
// A map is filled on one thread and read-only afterwards, so any number of
// threads may query it at once. It owns one reference on presetMap and one
// on lensMap (the same map twice when they are one).
//
// A frame over kMaxWarpSide per side or kMaxWarpPixels, non-finite pads,
// aspects or region of interest, or a field of view outside (0, pi) make an
// unusable map: every region is empty and every point query fails.
#pragma once

#include <cstdint>

#include "image/fetchspec.h"

class CaliMap;

// Pipeline flags handed to Setup (and on to the stages that read them).
enum : int {
  PREP_BYPASS = 1,         // ignore subsampling and the region of interest
  PREP_PADDED = 2,         // lens-only map of the padded frame
  PREP_BEFORE_CURVES = 4,  // read by the pipeline only
};

// Stages of MapPoint.
enum : int {
  MAP_TO_SOURCE = 1,   // processed towards base frame; without it the reverse
  MAP_PROJECTIVE = 2,  // stabilisation, adjustments, field of view (the whole 360-VR map)
  MAP_LENS = 4,        // the lens (planar maps)
  MAP_PADDING = 8,     // padded normalised <-> base normalised (planar maps)
};

constexpr int64_t kMaxWarpSide = 32768;
constexpr int64_t kMaxWarpPixels = int64_t(1) << 28;

// The factor a stored subsampling value stands for: the largest of 1, 2 and
// 4 not above it (1 for anything below 2), so that the shift (factor / 2)
// and the pipeline's repeated halvings agree.
int WarpSubsample(int stored);

// A 3x3 matrix for column vectors, row by row.
struct WarpMat3 {
  double m[9];
};

class WarpMap {
 public:
  WarpMap() = default;
  // Releases the two lens-map references.
  ~WarpMap();
  WarpMap(const WarpMap&) = delete;
  WarpMap& operator=(const WarpMap&) = delete;

  // Fills the map for an incoming image of width x height (the base frame in
  // remove mode, the processed frame in apply mode); fieldIndex 0 or 1 picks
  // the spec's stabilisation block (the interlace field, 0 when
  // progressive). Lens maps come from TheCaliMapCache. Cannot fail: an
  // unusable setting leaves usable 0.
  void Setup(const FetchSpec& spec, int fieldIndex, int64_t width, int64_t height, int flags);

  // Processed pixel to base pixel; 0 when the point has no source (behind
  // the camera, or an unusable map).
  int MapToSource(double x, double y, double out[2]) const;
  // Base pixel to processed pixel (the 360-VR inverse in a 360-VR map); 0
  // when the point has no image.
  int MapFromSource(double x, double y, double out[2]) const;
  // The two on n pixels (x0 + i, y) of one row into (out[2i], out[2i + 1]),
  // NaN where a pixel has no source; the same arithmetic pixel by pixel,
  // with the row's share of the projection worked out once.
  void MapRowToSource(int x0, double y, int n, double* out) const;
  void MapRowFromSource(int x0, double y, int n, double* out) const;
  // The 360-VR forms of the two.
  void VRMapToSource(double x, double y, double out[2]) const;
  int VRMapFromSource(double x, double y, double out[2]) const;

  // A point in normalised coordinates through the stages the MAP_* flags
  // name; 1 on success, else 0 with out (0, 0).
  int MapPoint(int mapFlags, const double in[2], double out[2]) const;
  // Fills roiRect and workRect; 1 when either is empty (nothing to compute).
  int PrepareRegions();
  // The box (minX, minY, maxX, maxY), base normalised, of the processed
  // frame's border mapped to the base frame (points without a source left
  // out; the box stays at +-1e30 when none has one).
  void SourceBounds(double box[4]) const;
  // The base frame's border mapped into the processed frame: inner (left,
  // top, right, bottom) the rectangle it covers on all sides, box its bounds,
  // zoom the enlargement that pushes it out of [-1, 1]. Any may be null.
  void BaseFrameExtent(double inner[4], double box[4], double* zoom) const;
  // The rotation the stabilisation turns the view by (the projective stage
  // without its zoom), row by row; the identity while the map is unusable.
  void StabRotation(WarpMat3* out) const;
  // The stabiliser's reference view centre, processed normalised, and its
  // derivatives per radian of pan and tilt (each may be null).
  void ReferencePoint(double out[2], double dPan[2], double dTilt[2]) const;

  int32_t usable = 0;
  int32_t flags = 0;
  int32_t interpolation = 0;
  int32_t apply = 0;
  int32_t needsResampling = 0;
  int32_t pegged = 0;
  int64_t baseWidth = 0, baseHeight = 0;
  double frameAspect = 0;
  double pixelAspect = 0;
  int32_t subsample = 1, subsampleShift = 0;
  int64_t scaledWidth = 0, scaledHeight = 0;
  double padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
  // Remove mode: left, top, right, bottom pad widths. Apply mode: left and
  // top pads, then the base frame's right and bottom edges in the padded frame.
  int64_t padPixels[4] = {0, 0, 0, 0};
  int64_t paddedWidth = 0, paddedHeight = 0;
  double paddedAspect = 0;
  CaliMap* presetMap = nullptr;  // one reference
  double quadratic = 0, cubic = 0, quartic = 0, vertScale = 1, eccentricity = 1;
  double lensScale = 1, lensScaleInv = 1;
  CaliMap* lensMap = nullptr;  // one reference
  int32_t lensIsIdentity = 1;
  double lensUnit = 1, lensUnitInv = 1;  // padded-normalised unit in the map's units
  FieldTransform stab{};
  int32_t vrMode = 0;
  int32_t pixelFolded = 0;  // toSource ends in base pixels (no lens stage)
  WarpMat3 toSource{}, pixToPad{}, P{}, Pinv{}, padToPix{}, outNorm{};
  double halfExtent[2] = {0, 0}, centre[2] = {0, 0};
  double halfExtentInv[2] = {0, 0}, centreInv[2] = {0, 0};
  double padFactor[2] = {1, 1}, padShift[2] = {0, 0};
  int64_t outWidth = 0, outHeight = 0;
  double outAspect = 0;
  double outPixelAspect = 0;
  double roi[4] = {0, 0, 1, 1};  // centre x, y, half-width, half-height, processed normalised
  int64_t workRect[4] = {0, 0, 0, 0};  // base pixels, end-exclusive
  int64_t roiRect[4] = {0, 0, 0, 0};   // processed pixels, end-exclusive
  double srcCam[3] = {0, 0, 0}, outCamInv[3] = {0, 0, 0};
  WarpMat3 vrFromSource{}, vrToSource{};

 private:
  void Release();
  void SizesRemove(const FetchSpec& spec, int64_t width, int64_t height);
  void SizesApply(const FetchSpec& spec, int64_t width, int64_t height);
  void SetupLens(const FetchSpec& spec);
  void SetupTransform();
  bool CheckUsable() const;
  // Padded normalised <-> base pixels.
  void PadToBase(const double n[2], double out[2]) const;
  // The lens stage on a padded-normalised point, scale and unit included.
  void LensDistort(const double n[2], double out[2]) const;
  bool LensUndistort(const double n[2], double out[2]) const;
};
