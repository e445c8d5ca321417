// The tracker's up-sampled frame regions: a shot's hiRezFactor (4 or 8)
// makes the tracker's image that many times finer in each direction, and
// its trackerFilterType picks how the samples in between are made. Each
// up-sampler fetches the source pixels it needs from the frame and answers
// an ImageRegion16 whose view is exactly the requested rectangle, in the
// up-sampled grid: sample (X, Y) lies at source position (X / hrz, Y / hrz),
// so samples at multiples of hrz sit on source pixels. All arithmetic is
// 16-bit integer; the filters read the start-up weight tables.
//
// Arguments: the source, the frame, the requested rectangle {x0, y0, x1, y1}
// (end-exclusive, up-sampled grid), the factor, the frame's width and height
// (with a width below 1 taken from the source), and a region to reuse or
// null. The result is the reused region (its buffer kept when
// large enough) or a new one, owned by the caller; null only when the
// source cannot read the frame (a shot always can).
//
// Preconditions (asserted): bilinear x4 takes only 4, x8 only 8, the
// filters 4 or 8; a bilinear request stays within 0 .. hrz (W - 1) and
// 0 .. hrz (H - 1).
#pragma once

#include <cstdint>

#include "image/region16.h"
#include "core/base/win32.h"

class ShotImages;

// The filters' weight tables (resamplelayout.h) in the order that
// ProcessorBlendForm reads; set by the start-up sequence once they are
// built, before the first tracker image is asked for.
struct UpsampleWeights {
  const int16_t* lanczos2;
  const int16_t* lanczos3;
  const int16_t* mitchell;
  // The same kernels as floats (never reordered), for the float up-sampler
  // of lighting-invariant matching; null: that matching blends linearly.
  const float* lanczos2F = nullptr;
  const float* lanczos3F = nullptr;
  const float* mitchellF = nullptr;
};
extern UpsampleWeights TheUpsampleWeights;

// Where an up-sampler gets its frame pixels.
struct RegionSource {
  void* context;
  // A new region of the frame's rectangle (frame pixels, end-exclusive).
  ImageRegion16* (*fetch)(void* context, int frame, const RECT* rect);
  void (*size)(void* context, int* width, int* height);
  // Optional: the source's own region holding the rectangle, read-only and
  // kept as long as the source lives, or null (then fetch a copy).
  const ImageRegion16* (*view)(void* context, int frame, const RECT* rect) = nullptr;
};
// The shot's frames as a source.
RegionSource ShotRegionSource(ShotImages* images);

ImageRegion16* UpsampleRegionBilinear4(ShotImages* images, int frame, const RECT& rect, int hrz,
                                       int width, int height, ImageRegion16* reuse);
ImageRegion16* UpsampleRegionBilinear8(ShotImages* images, int frame, const RECT& rect, int hrz,
                                       int width, int height, ImageRegion16* reuse);
ImageRegion16* UpsampleRegionLanczos2(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int width, int height, ImageRegion16* reuse);
ImageRegion16* UpsampleRegionLanczos3(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int width, int height, ImageRegion16* reuse);
ImageRegion16* UpsampleRegionMitchell(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int width, int height, ImageRegion16* reuse);

// ---- the bodies, over any source (tests, other callers) ----

// The filtered blend of one sample: Σ weight x (pixel - 32768) per channel
// over n taps (a multiple of 8) in 32-bit integers, then
// clamp(floor(sum / 16384), -32768, 32767) + 32768; channel 0 in the low 16
// bits. The forms give the same result; the weights are in the order the
// form reads (tables: resampletab.h).
enum class BlendForm {
  kPlain,      // any order (told by `paired`), any processor
  kVector128,  // 128-bit multiply-add, weights in the paired order
  kVector256,  // the AVX2 kernel, weights in row-major order
};
// The form the start-up tables were built for on this processor.
BlendForm ProcessorBlendForm();

ImageRegion16* UpsampleBilinear(const RegionSource& source, int frame, const RECT& rect, int hrz,
                                int width, int height, ImageRegion16* reuse);
// `table`: 64 x 64 entries of `taps` x `taps` weights (16 or 40 values an
// entry) in the order `form` reads (`paired` for kPlain).
ImageRegion16* UpsampleFiltered(const RegionSource& source, int frame, const RECT& rect, int hrz,
                                int width, int height, ImageRegion16* reuse, const int16_t* table,
                                int taps, BlendForm form, bool paired);

namespace upsample_pvt {
uint64_t BlendPlain(const uint16_t* pixels, const int16_t* weights, int n, bool paired);
uint64_t Blend128(const uint16_t* pixels, const int16_t* weights, int n);
// One bilinear output row across n source pixels v (four samples each,
// already blended down the column): hrz (n - 1) + 1 pixels, sample i of a
// cell ((hrz - i) left + i right) >> log2(hrz) for the colours, the left
// pixel's fourth sample, the last source pixel as it is. The plain loop and
// its AVX2 twin write the same.
void BilinearRowPlain(const uint16_t* v, int n, int hrz, uint16_t* out);
void BilinearRowAvx2(const uint16_t* v, int n, int hrz, uint16_t* out);
// Row j (0 <= j < hrz, hrz 4 or 8) of the blend down a column between source rows a
// and c of n pixels: ((hrz - j) a + j c) >> log2(hrz) for the colours, a's
// fourth sample. The plain loop and its AVX2 twin write the same 4 n
// samples.
void BilinearColumnPlain(const uint16_t* a, const uint16_t* c, int n, int hrz, int j, uint16_t* out);
void BilinearColumnAvx2(const uint16_t* a, const uint16_t* c, int n, int hrz, int j, uint16_t* out);
}  // namespace upsample_pvt
