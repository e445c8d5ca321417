/*
 * Builds finer-grid image regions from source frames, either by bilinear blending or by a
 * table-driven 4x4 or 6x6 tap filter. The public shot entry points wrap the shot as a RegionSource
 * and pass it to UpsampleBilinear or, through Filtered, to UpsampleFiltered. Both bodies work out
 * which source pixels the rectangle needs, fetch them, write into a reserved block and release the
 * fetched region. The filter path depends on TheUpsampleWeights being set beforehand, in the order
 * that ProcessorBlendForm reads.
 */
#include "tracker/upsample.h"

#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "core/resamplelayout.h"
#include "scene/shots/shotimages.h"

namespace {

// Any factor other than 8 is treated as 4, so callers have to pass one of the two.
int Log2(int hrz) { return hrz == 8 ? 3 : 2; }
int Pad4(int n) { return (n + 3) & ~3; }

// The cast is valid only for a context stored by ShotRegionSource.
ImageRegion16* FetchFromShot(void* context, int frame, const RECT* rect) {
  return static_cast<ShotImages*>(context)->GetRegion16(frame, rect);
}
void SizeFromShot(void* context, int* w, int* h) {
  static_cast<ShotImages*>(context)->GetSize(w, h);
}

// Only the width decides: a width below 1 replaces both values, so a caller giving a real width
// must give a real height too.
void FrameSize(const RegionSource& source, int* w, int* h) {
  if (*w < 1) source.size(source.context, w, h);
}

// The paired flag is derived from the same form that picks the blend, which keeps the two in step
// with the table's order.
ImageRegion16* Filtered(ShotImages* images, int frame, const RECT& rect, int hrz, int w, int h,
                        ImageRegion16* reuse, const int16_t* table, int taps) {
  if (hrz != 4 && hrz != 8) AssertFail("hrz == 4 || hrz == 8");
  QM_ASSERT(table != nullptr);  // the start-up sequence sets the tables
  BlendForm form = ProcessorBlendForm();
  return UpsampleFiltered(ShotRegionSource(images), frame, rect, hrz, w, h, reuse, table, taps,
                          form, form == BlendForm::kVector128);
}

}  // namespace

UpsampleWeights TheUpsampleWeights = {nullptr, nullptr, nullptr};

// Holds the bare pointer, so the shot images must outlive the source; view stays null.
RegionSource ShotRegionSource(ShotImages* images) { return {images, FetchFromShot, SizeFromShot}; }

BlendForm ProcessorBlendForm() {
  return (ProcessorFeatures() & PF_AVX2) ? BlendForm::kVector256 : BlendForm::kVector128;
}

namespace upsample_pvt {

// Pixels stay in row-major tap order; StoredTapIndex finds where each tap's weight sits. With
// weights summing to 16384, a flat 40000 becomes 7232 after the offset, survives the shift and
// returns as 40000.
uint64_t BlendPlain(const uint16_t* pixels, const int16_t* weights, int n, bool paired) {
  int32_t acc[4] = {0, 0, 0, 0};
  for (int t = 0; t < n; ++t) {
    int32_t w = weights[StoredTapIndex(t, paired)];
    for (int c = 0; c < 4; ++c) acc[c] += w * (int32_t(pixels[4 * t + c]) - 32768);
  }
  uint64_t result = 0;
  for (int c = 0; c < 4; ++c) {
    int32_t v = acc[c] >> 14;  // arithmetic: the floor
    // Negative weights can push the sum past either end; without the clamp the 16-bit cast would
    // wrap bright to dark.
    v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    result |= uint64_t(uint16_t(v + 32768)) << (16 * c);
  }
  return result;
}

// For hrz 4 and two pixels of 100 and 200 the colours come out as 100, 125, 150, 175, then 200.
void BilinearRowPlain(const uint16_t* v, int n, int hrz, uint16_t* out) {
  const int s = Log2(hrz);
  for (int x = 0; x + 1 < n; ++x, v += 4)
    for (int i = 0; i < hrz; ++i, out += 4) {
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = static_cast<uint16_t>(((hrz - i) * v[ch] + i * v[4 + ch]) >> s);
      out[3] = v[3];
    }
  // The loop has left v on the last source pixel, which has no right neighbour to blend with.
  if (n > 0) std::memcpy(out, v, 8);
}

// Row j = 0 reproduces a exactly, whatever c holds.
void BilinearColumnPlain(const uint16_t* a, const uint16_t* c, int n, int hrz, int j, uint16_t* out) {
  const int s = Log2(hrz);
  for (int i = 0; i < 4 * n; i += 4) {
    for (int ch = 0; ch < 3; ++ch)
      out[i + ch] = static_cast<uint16_t>(((hrz - j) * a[i + ch] + j * c[i + ch]) >> s);
    out[i + 3] = a[i + 3];
  }
}

}  // namespace upsample_pvt

ImageRegion16* UpsampleBilinear(const RegionSource& source, int frame, const RECT& rect, int hrz,
                                int W, int H, ImageRegion16* reuse) {
  FrameSize(source, &W, &H);
  const int s = Log2(hrz);
  const int x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  int sx0 = x0 >> s, sy0 = y0 >> s;
  if (sx0 < 0) sx0 = 0;
  if (sy0 < 0) sy0 = 0;
  // The last sample is x1 - 1, and its right-hand source pixel is that position divided by hrz,
  // rounded up. With hrz 4, x1 = 9 ends on pixel 2, while x1 = 10 also needs pixel 3. The + 1
  // below makes the end exclusive.
  int sx1 = ((x1 + hrz - 2) >> s), sy1 = ((y1 + hrz - 2) >> s);
  sx1 = (sx1 < W - 1 ? sx1 : W - 1) + 1;
  sy1 = (sy1 < H - 1 ? sy1 : H - 1) + 1;
  RECT srcRect = {sx0, sy0, sx1, sy1};
  ImageRegion16* src = source.fetch(source.context, frame, &srcRect);
  // The reuse region is given up here as well, so the caller must not touch it after a null
  // result.
  if (!src) {  // a source that cannot read the frame (the shot's always can)
    ReleaseImageRegion16(reuse);
    return nullptr;
  }
  const int nx = sx1 - sx0, ny = sy1 - sy0;
  // Cells span neighbouring source pixels, so three pixels at hrz 4 give 9 samples, not 12.
  const int bw = hrz * (nx - 1) + 1, bh = hrz * (ny - 1) + 1;
  ImageRegion16* out = ReserveRegionBlock(reuse, hrz * sx0, hrz * sy0, bw, bh, bw + 3);

  // Each output row: its two source rows blended down the column into one
  // row of source pixels, then that row blended across.
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  auto across = avx2 ? upsample_pvt::BilinearRowAvx2 : upsample_pvt::BilinearRowPlain;
  auto column = avx2 ? upsample_pvt::BilinearColumnAvx2 : upsample_pvt::BilinearColumnPlain;
  // Scratch row kept between calls to save allocations; one per thread, so concurrent calls don't
  // share it.
  thread_local std::vector<uint16_t> down;
  down.resize(4 * static_cast<size_t>(nx));
  for (int cy = 0; cy < ny; ++cy) {
    // The last source row has nothing below it: it is paired with itself and yields a single
    // output row, matching bh.
    const bool lastRow = cy == ny - 1;
    const uint16_t* a = src->At(sx0, sy0 + cy);
    const uint16_t* c = lastRow ? a : src->At(sx0, sy0 + cy + 1);
    for (int j = 0; j < (lastRow ? 1 : hrz); ++j) {
      column(a, c, nx, hrz, j, down.data());
      across(down.data(), nx, hrz, out->At(hrz * sx0, hrz * (sy0 + cy) + j));
    }
  }
  ReleaseImageRegion16(src);

  // The block starts on a source pixel, so the view is usually inset: with hrz 4 and x0 = 5, sx0
  // is 1 and xo is 1. Narrowing comes after the rows are written, since they are addressed from
  // the block's own origin.
  const int xo = x0 - hrz * sx0, yo = y0 - hrz * sy0, nw = x1 - x0, nh = y1 - y0;
  if (!(xo >= 0 && yo >= 0 && xo + nw <= bw && yo + nh <= bh))
    AssertFail("xo >= 0 && yo >= 0 && xo+nw <= w && yo+nh <= h");
  out->offset = xo + yo * out->stride;
  out->width = nw;
  out->height = nh;
  out->x0 = x0;
  out->y0 = y0;
  out->x1 = x1;
  out->y1 = y1;
  return out;
}

ImageRegion16* UpsampleFiltered(const RegionSource& source, int frame, const RECT& rect, int hrz,
                                int W, int H, ImageRegion16* reuse, const int16_t* table, int n,
                                BlendForm form, bool paired) {
  FrameSize(source, &W, &H);
  const int s = Log2(hrz);
  // Taps reach m0 pixels before the cell and m1 - 1 after it: -1 to 2 for four taps, -2 to 3 for
  // six.
  const int m0 = n == 6 ? 2 : 1, m1 = n == 6 ? 4 : 3;
  const int entry = n == 6 ? kTaps6Entry : kTaps4Entry;
  const int first = -m0;
  const int x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  int sx0 = (x0 >> s) - m0, sy0 = (y0 >> s) - m0;
  if (sx0 < 0) sx0 = 0;
  if (sy0 < 0) sy0 = 0;
  int sx1 = ((x1 - 1) >> s) + m1, sy1 = ((y1 - 1) >> s) + m1;
  if (sx1 > W) sx1 = W;
  if (sy1 > H) sy1 = H;
  RECT srcRect = {sx0, sy0, sx1, sy1};
  ImageRegion16* src = source.fetch(source.context, frame, &srcRect);
  if (!src) {  // a source that cannot read the frame (the shot's always can)
    ReleaseImageRegion16(reuse);
    return nullptr;
  }

  const int w = x1 - x0, h = y1 - y0;
  ImageRegion16* out = ReserveRegionBlock(reuse, x0, y0, w, h, Pad4(w));
  // Samples whose cell lies outside the frame are not reached: they stay 0.
  std::memset(out->pixels, 0, static_cast<size_t>(out->stride) * h * 8);

  // Cells to visit, end-exclusive and clipped to the frame, unlike the source rectangle, which
  // also has the filter margin.
  int k0 = y0 >> s, k1 = ((y1 - 1) >> s) + 1;
  int r0 = x0 >> s, r1 = ((x1 - 1) >> s) + 1;
  if (k0 < 0) k0 = 0;
  if (r0 < 0) r0 = 0;
  if (k1 > H) k1 = H;
  if (r1 > W) r1 = W;
  // Six taps fill 36 of the 40 slots. The spare ones stay 0, which counts as -32768 in the blend,
  // so they drop out only where their weights are 0.
  alignas(32) uint16_t taps[40 * 4];
  std::memset(taps, 0, sizeof taps);
  for (int k = k0; k < k1; ++k) {
    for (int r = r0; r < r1; ++r) {
      for (int l = 0; l < n; ++l) {
        int y = k + first + l;
        // Repeats the frame's edge pixels: four taps at row 0 read rows 0, 0, 1, 2. Inside the
        // frame the fetched margin already covers each tap.
        y = y < sy0 ? sy0 : (y >= sy1 ? sy1 - 1 : y);
        for (int c = 0; c < n; ++c) {
          int x = r + first + c;
          x = x < sx0 ? sx0 : (x >= sx1 ? sx1 - 1 : x);
          std::memcpy(&taps[4 * (l * n + c)], src->At(x, y), 8);
        }
      }
      // Trims the cell to the requested rectangle, as the first and last cells may be only partly
      // covered. The gathered taps serve every sample of the cell; only the weights change.
      int Y0 = k * hrz > y0 ? k * hrz : y0, Y1 = (k + 1) * hrz < y1 ? (k + 1) * hrz : y1;
      int X0 = r * hrz > x0 ? r * hrz : x0, X1 = (r + 1) * hrz < x1 ? (r + 1) * hrz : x1;
      for (int Y = Y0; Y < Y1; ++Y) {
        const int v = Y - hrz * k;
        uint16_t* row = out->At(X0, Y);
        for (int X = X0; X < X1; ++X, row += 4) {
          const int u = X - hrz * r;
          // The position inside the cell is scaled to 64ths, row phase first: with hrz 8, v = 3
          // and u = 5 select phases 24 and 40.
          const int16_t* wts = table + ((v * 64 / hrz) * kResamplePhases + u * 64 / hrz) * entry;
          uint64_t px;
          // The form must match the table's order; paired is consulted only by the plain blend.
          switch (form) {
            case BlendForm::kVector256:
              px = Blend16x4(taps, wts, entry);
              break;
            case BlendForm::kVector128:
              px = upsample_pvt::Blend128(taps, wts, entry);
              break;
            default:
              px = upsample_pvt::BlendPlain(taps, wts, entry, paired);
              break;
          }
          std::memcpy(row, &px, 8);
        }
      }
    }
  }
  ReleaseImageRegion16(src);
  return out;
}

ImageRegion16* UpsampleRegionBilinear4(ShotImages* images, int frame, const RECT& rect, int hrz,
                                       int w, int h, ImageRegion16* reuse) {
  if (hrz != 4) AssertFail("hrz == 4");
  return UpsampleBilinear(ShotRegionSource(images), frame, rect, hrz, w, h, reuse);
}
ImageRegion16* UpsampleRegionBilinear8(ShotImages* images, int frame, const RECT& rect, int hrz,
                                       int w, int h, ImageRegion16* reuse) {
  if (hrz != 8) AssertFail("hrz == 8");
  return UpsampleBilinear(ShotRegionSource(images), frame, rect, hrz, w, h, reuse);
}
ImageRegion16* UpsampleRegionLanczos2(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int w, int h, ImageRegion16* reuse) {
  return Filtered(images, frame, rect, hrz, w, h, reuse, TheUpsampleWeights.lanczos2, 4);
}
// The one shot filter with six taps, so its cells read a wider source margin than the four-tap
// ones.
ImageRegion16* UpsampleRegionLanczos3(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int w, int h, ImageRegion16* reuse) {
  return Filtered(images, frame, rect, hrz, w, h, reuse, TheUpsampleWeights.lanczos3, 6);
}
ImageRegion16* UpsampleRegionMitchell(ShotImages* images, int frame, const RECT& rect, int hrz,
                                      int w, int h, ImageRegion16* reuse) {
  return Filtered(images, frame, rect, hrz, w, h, reuse, TheUpsampleWeights.mitchell, 4);
}
