/*
 * Delivers image regions to the tracker searches, either as 8-bit high bytes at source size
 * (GetRegion8) or as 16-bit regions enlarged by a factor (GetTrackerImage). Factor 1 returns the
 * source region itself, factor 2 always uses the fixed linear blend, and larger factors use the
 * chosen filter's weights or a linear upsampler. GetTrackerImage takes over `reuse` on every path,
 * so the caller must not touch it afterwards.
 */
#include "tracker/trackimages.h"

#include <cstring>

#include "core/cpufeatures.h"
#include "scene/shots/shotimages.h"

namespace {

void ShotValidRect(void* context, int frame, double out[4]) {
  static_cast<ShotImages*>(context)->GetValidRect(frame, out);
}

// The linear blend at factor 2: sample (X, Y) at source (X / 2, Y / 2),
// rounded to the nearest 16-bit value.
ImageRegion16* Bilinear2(const RegionSource& source, int frame, const RECT& rect,
                         ImageRegion16* reuse) {
  // Halves the box and adds one source pixel for the right and lower neighbours: X from 5 up to
  // but not including 9 reads sources 2 to 4 plus one more, hence a right edge of 6.
  RECT src = {rect.left >> 1, rect.top >> 1, ((rect.right - 1) >> 1) + 2,
              ((rect.bottom - 1) >> 1) + 2};
  ImageRegion16* in = source.fetch(source.context, frame, &src);
  if (!in) {
    ReleaseImageRegion16(reuse);
    return nullptr;
  }
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  ImageRegion16* out = ReserveRegionBlock(reuse, rect.left, rect.top, w, h, (w + 3) & ~3);
  // No sample lies beyond the last source pixel, so 100 source pixels give 199 samples, not 200.
  out->fullWidth = 2 * (in->fullWidth - 1) + 1;
  out->fullHeight = 2 * (in->fullHeight - 1) + 1;
  for (int Y = rect.top; Y < rect.bottom; ++Y)
    for (int X = rect.left; X < rect.right; ++X) {
      int sx = X >> 1, sy = Y >> 1, fx = X & 1, fy = Y & 1;
      // Where the region ends, the pixel stands in for its missing neighbour.
      int sx1 = sx + fx < in->x1 ? sx + fx : sx, sy1 = sy + fy < in->y1 ? sy + fy : sy;
      const uint16_t* a = in->At(sx, sy);
      const uint16_t* b = in->At(sx1, sy);
      const uint16_t* c = in->At(sx, sy1);
      const uint16_t* d = in->At(sx1, sy1);
      uint16_t* o = out->At(X, Y);
      // One formula covers all four cases. At even X and Y the four pointers are equal and the
      // value comes back unchanged; between 10 and 13 it gives (20 + 26 + 2) >> 2 = 12.
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint16_t>((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
    }
  ReleaseImageRegion16(in);
  return out;
}

const int16_t* FilterTable(int filter, int* taps) {
  *taps = filter == 2 ? 6 : 4;
  switch (filter) {
    case 1: return TheUpsampleWeights.lanczos2;
    case 2: return TheUpsampleWeights.lanczos3;
    case 3: return TheUpsampleWeights.mitchell;
    // A null table sends GetTrackerImage to the linear upsampler.
    default: return nullptr;
  }
}

}  // namespace

void TrackImages::ValidRect(int frame, double out[4]) const {
  if (validRect) return validRect(source.context, frame, out);
  int w, h;
  Size(&w, &h);
  // Without a callback, the area ends at the centres of the outermost pixels: a width of 100 gives
  // -0.99 to 0.99.
  out[0] = 1.0 / w - 1;
  out[1] = 1.0 / h - 1;
  out[2] = 1 - 1.0 / w;
  out[3] = 1 - 1.0 / h;
}

TrackImages ShotTrackImages(ShotImages* images) {
  TrackImages t;
  t.source = ShotRegionSource(images);
  t.validRect = ShotValidRect;
  return t;
}

namespace trackimages_pvt {
// Source pixels have four components and the output three, so the fourth is dropped. Values are
// cut, not rounded: 0x12FF gives 0x12.
void HighBytes3Plain(const uint16_t* p, int pixels, uint8_t* out) {
  for (int x = 0; x < pixels; ++x, p += 4, out += 3)
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(p[c] >> 8);
}
}  // namespace trackimages_pvt

bool GetRegion8(const TrackImages& images, int frame, const RECT& rect, ImageRegion8* out) {
  const RegionSource& source = images.source;
  // A view is only borrowed and read in place; a fetched region is owned here and released at the
  // end.
  const ImageRegion16* seen = source.view ? source.view(source.context, frame, &rect) : nullptr;
  ImageRegion16* in = seen ? nullptr : source.fetch(source.context, frame, &rect);
  if (!seen && !in) return false;
  out->Reset(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
#if defined(__x86_64__) || defined(__i386__)
  auto convert = (ProcessorFeatures() & PF_AVX2) ? trackimages_pvt::HighBytes3Avx2
                                                 : trackimages_pvt::HighBytes3Plain;
#else
  auto convert = trackimages_pvt::HighBytes3Plain;
#endif
  const ImageRegion16* from = seen ? seen : in;
  for (int y = rect.top; y < rect.bottom; ++y) convert(from->At(rect.left, y), out->Width(), out->Row(y));
  ReleaseImageRegion16(in);
  return true;
}

ImageRegion16* GetTrackerImage(const TrackImages& images, int frame, const RECT& rect, int factor,
                               int filter, int width, int height, ImageRegion16* reuse) {
  const RegionSource& source = images.source;
  if (factor == 1) {
    ReleaseImageRegion16(reuse);
    return source.fetch(source.context, frame, &rect);
  }
  if (factor == 2) return Bilinear2(source, frame, rect, reuse);
  int taps;
  const int16_t* table = FilterTable(filter, &taps);
  if (!table)
    return UpsampleBilinear(source, frame, rect, factor, width, height, reuse);
  BlendForm form = ProcessorBlendForm();
  return UpsampleFiltered(source, frame, rect, factor, width, height, reuse, table, taps, form,
                          form == BlendForm::kVector128);
}
