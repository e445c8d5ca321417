#include "aeplugin/renderrows.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "aeplugin/blocksampler.h"
#include "aeplugin/cpufeatures.h"
#include "aeplugin/maprow.h"
#include "aeplugin/rendermapped.h"

namespace {

constexpr float kFixedOne = 65536.0f;

// What differs between the 16-bit and the float row.
struct Row16 {
  typedef PF_Pixel16 Pixel;
  typedef uint16_t Channel;
  static constexpr int kDepth = 16;
  static constexpr float kWeightScale = 1.0f / 32768.0f;
  static constexpr float kColourMax = 32768.0f;
  static constexpr float kAlphaMax = 32768.0f;

  static PF_Err FirstPixel(const MapRenderContext& ctx, PF_EffectWorld* world, void** pixels) {
    PF_Pixel16* p = nullptr;
    const PF_Err err = ctx.inData->utils->get_pixel_data16(world, nullptr, &p);
    *pixels = p;
    return err;
  }
  static PF_Err SampleBuiltIn(const MapRenderContext& ctx, PF_Fixed x, PF_Fixed y, Pixel* out) {
    return ctx.sample16(ctx.effectRef, x, y, &ctx.samplingParams, out);
  }
};

struct RowFloat {
  typedef PF_PixelFloat Pixel;
  typedef float Channel;
  static constexpr int kDepth = 32;
  static constexpr float kWeightScale = 1.0f;
  static constexpr float kColourMax = 1.0e10f;
  static constexpr float kAlphaMax = 1.0f;

  static PF_Err FirstPixel(const MapRenderContext& ctx, PF_EffectWorld* world, void** pixels) {
    PF_PixelFloat* p = nullptr;
    const PF_Err err = ctx.pixelDataSuite->get_pixel_data_float(world, nullptr, &p);
    *pixels = p;
    return err;
  }
  static PF_Err SampleBuiltIn(const MapRenderContext& ctx, PF_Fixed x, PF_Fixed y, Pixel* out) {
    return ctx.sampleFloat(ctx.effectRef, x, y, &ctx.samplingParams, out);
  }
};

template <class Row>
PF_Err FirstPixelOf(const MapRenderContext& ctx, PF_EffectWorld* world, const char** pixels) {
  void* p = nullptr;
  const PF_Err err = Row::FirstPixel(ctx, world, &p);
  if (err) return err;
  if (!p) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *pixels = static_cast<const char*>(p);
  return PF_Err_NONE;
}

struct KernelShape {
  int taps;
  int tapOffset;
  float entryStride;
};

KernelShape ShapeOf(A_long filter) {
  switch (filter) {
    case kFilterLanczos3:
      return {6, 2, float(kLanczos3Stride)};
    case kFilterLanczos2:
      return {4, 1, float(kLanczos2Stride)};
    default:
      return {4, 1, float(kMitchellStride)};
  }
}

const float* TableOf(const MapRenderContext& ctx) {
  switch (ctx.filter) {
    case kFilterLanczos2:
      return ctx.tables->lanczos2;
    case kFilterLanczos3:
      return ctx.tables->lanczos3;
    default:
      return ctx.tables->mitchell;
  }
}

template <class Row>
BlockSampler SamplerFor(const MapRenderContext& ctx, const char* imagePixels) {
  BlockSampler s;
  std::memset(&s, 0, sizeof s);
  s.pixels = imagePixels;
  s.rowBytes = ctx.imageWorld->rowbytes;
  s.pixelBytes = sizeof(typename Row::Pixel);
  s.depth = Row::kDepth;
  s.width = ctx.imageWorld->width;
  s.height = ctx.imageWorld->height;
  s.colourMax = Row::kColourMax;
  s.alphaMax = Row::kAlphaMax;
  if (ctx.filter >= kFilterLanczos2) {
    const KernelShape shape = ShapeOf(ctx.filter);
    s.tapsX = s.tapsY = shape.taps;
    s.tapOffsetX = s.tapOffsetY = shape.tapOffset;
    s.phases = float(kTablePhases);
    s.entryStride = shape.entryStride;
    s.table = TableOf(ctx);
  }
  return s;
}

// The map pixels [start, start + count) of a row as source coordinates and
// weights.
template <class Row>
void ReadMapBlock(const MapRenderContext& ctx, const typename Row::Pixel* mapRow, int total,
                  int start, MapCoordinateBlock& m) {
  m.x.SetCount(total, start);
  m.y.SetCount(total, start);
  m.weight.SetCount(total, start);
  const int n = m.x.Count();
  for (int i = 0; i < n; ++i) {
    const typename Row::Pixel& p = mapRow[start + i];
    *m.x.ElementAt(i) = float(p.red);
    *m.y.ElementAt(i) = float(p.green);
    *m.weight.ElementAt(i) = float(p.alpha);
  }
  if (Row::kWeightScale != 1.0f) m.weight.MulSEq(Row::kWeightScale);
  SetScaleOffset(m.x, m.x, ctx.xScale, ctx.xOffset);
  SetScaleOffset(m.y, m.y, ctx.yScale, ctx.yOffset);
}

template <class Row>
PF_Err SampleBuiltInBlock(const MapRenderContext& ctx, const MapCoordinateBlock& m,
                          typename Row::Pixel* out) {
  for (int i = 0; i < m.x.Count(); ++i) {
    const PF_Err err = Row::SampleBuiltIn(ctx, RoundToInt(*m.x.ElementAt(i) * kFixedOne),
                                          RoundToInt(*m.y.ElementAt(i) * kFixedOne), out + i);
    if (err) return err;
  }
  return PF_Err_NONE;
}

void SampleBlock(A_long filter, const BlockSampler& s, const MapCoordinateBlock& m, void* out) {
  switch (filter) {
    case kFilterNearest:
      return SampleNearest(s, m, out);
    case kFilterBiLinear:
      return SampleBilinear(s, m, out);
    default:
      return SampleKernel(s, m, out);
  }
}

// Every filter of ours has a row form with the block form's results
// (maprow.h), a few times faster; it needs SSE4.1 and an image, and the
// kernel filters their table and square taps of 4 or 6.
typedef void (*RowForm)(const BlockSampler&, const MapRowSpec&, void*);

RowForm RowFormOf(A_long filter, const BlockSampler& s) {
  if (!HasSse41() || !s.pixels || s.width <= 0 || s.height <= 0) return nullptr;
  switch (filter) {
    case kFilterNearest:
      return MapRowNearestSse41;
    case kFilterBiLinear:
      return MapRowBilinearSse41;
    case kFilterBuiltIn:
      return nullptr;
    default:
      return s.table && s.tapsX == s.tapsY && (s.tapsX == 4 || s.tapsX == 6) ? MapRowKernelSse41
                                                                             : nullptr;
  }
}

// An output of at least this size (a 1080p frame at either depth) cannot
// stay cached while its map and image, each about as large, pass through
// the cache beside it: Nearest writes it with non-temporal stores, which skip
// reading each output line before overwriting it, a quarter of the bytes the
// render moves (map, image, that read and the write: 64 bytes a float pixel
// become 48; on 15 threads at 1920 x 1080, 1.8 ms became 1.2). A smaller
// output keeps the plain stores and stays cached for the host, which reads
// it next.
constexpr size_t kStreamedOutputBytes = size_t(8) << 20;

bool StreamsOutput(const MapRenderContext& ctx) {
  const PF_EffectWorld& w = *ctx.outputWorld;
  return w.rowbytes > 0 && w.height > 0 && size_t(w.rowbytes) * size_t(w.height) >= kStreamedOutputBytes;
}

template <class Row>
void ClearPixels(typename Row::Pixel* from, int count) {
  if (count > 0) std::memset(from, 0, size_t(count) * sizeof *from);
}

template <class Row>
PF_Err RenderRow(const MapRenderContext& ctx, A_long y, typename Row::Pixel* out) {
  typedef typename Row::Pixel Pixel;
  const char* mapPixels = nullptr;
  PF_Err err = FirstPixelOf<Row>(ctx, ctx.mapWorld, &mapPixels);
  if (err) return err;
  const int outWidth = ctx.outputWorld->width;
  // Where the map is smaller than the output there is nothing to map.
  if (y < 0 || y >= ctx.mapWorld->height) {
    ClearPixels<Row>(out, outWidth);
    return PF_Err_NONE;
  }
  const int mapped = outWidth < ctx.mapWorld->width ? outWidth : ctx.mapWorld->width;
  const Pixel* mapRow =
      reinterpret_cast<const Pixel*>(mapPixels + ptrdiff_t(y) * ctx.mapWorld->rowbytes);

  BlockSampler sampler{};
  if (ctx.filter != kFilterBuiltIn) {
    const char* imagePixels = nullptr;
    err = FirstPixelOf<Row>(ctx, ctx.imageWorld, &imagePixels);
    if (err) return err;
    sampler = SamplerFor<Row>(ctx, imagePixels);
  }
  if (const RowForm form = RowFormOf(ctx.filter, sampler)) {
    const MapRowSpec row = {mapRow,      mapped,      ctx.xScale,       ctx.yScale,
                            ctx.xOffset, ctx.yOffset, Row::kWeightScale, StreamsOutput(ctx)};
    form(sampler, row, out);
    ClearPixels<Row>(out + mapped, outWidth - mapped);
    return PF_Err_NONE;
  }
  MapCoordinateBlock block;
  for (int start = 0; start < mapped; start += FloatBlock::kCapacity) {
    ReadMapBlock<Row>(ctx, mapRow, mapped, start, block);
    if (ctx.filter == kFilterBuiltIn) {
      err = SampleBuiltInBlock<Row>(ctx, block, out + start);
      if (err) return err;
    } else {
      SampleBlock(ctx.filter, sampler, block, out + start);
    }
  }
  ClearPixels<Row>(out + mapped, outWidth - mapped);
  return PF_Err_NONE;
}

}  // namespace

int32_t RoundToInt(float v) {
  // Written so that NaN fails the first test.
  if (!(v >= -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return int32_t(std::nearbyint(v));
}

PF_Err PF_CALL RenderRow16(void* refcon, A_long, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  return RenderRow<Row16>(*static_cast<const MapRenderContext*>(refcon), y, out);
}

PF_Err PF_CALL RenderRowFloat(void* refcon, A_long, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  return RenderRow<RowFloat>(*static_cast<const MapRenderContext*>(refcon), y, out);
}
