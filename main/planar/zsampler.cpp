// Bilinear samplers, the plain stages and the start-up kernel tables: see
// the headers.
#include "planar/zsampler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "planar/zsampler_pvt.h"
#include "prep/resampletab.h"

namespace zsampler_pvt {

namespace {

// A NaN in a fails the comparison and yields b too, so the order of operands matters here and in
// MinOf.
float MaxOf(float a, float b) { return a > b ? a : b; }  // as the vector max: b on ties
float MinOf(float a, float b) { return a < b ? a : b; }

// Whole groups of 16: the scratch past n holds copies of the last point.
int Padded(int n) { return (n + 15) & ~15; }

}  // namespace

// Works out what all channels of a block share: fractions, clamped corner coordinates, byte steps
// to the neighbours and the two factors. The padded entries are filled too, because OffsetsPlain
// converts cx0 and cy0 that far. With n = 5, entries 5 to 15 repeat point 4.
void PreparePlain(const ZSampler* s, const ZPointBlock* pts, Block* blk) {
  const int m = Padded(pts->n);
  for (int i = 0; i < m; ++i) {
    const int j = i < pts->n ? i : pts->n - 1;
    float x = pts->x[j], y = pts->y[j];
    const bool finite = std::fabs(x) < INFINITY && std::fabs(y) < INFINITY;
    // Flagging alone would not do: a NaN fraction would survive the multiplication by a zero
    // factor in the blend.
    if (!finite) x = y = 0.0f;
    const float tx = std::trunc(x), ty = std::trunc(y);
    blk->fx[i] = x - tx;
    blk->fy[i] = y - ty;
    // Example: x = 3.25 with xmax = 3 gives tx = 3 and fx = 0.25. Both columns clamp to 3, so dx
    // becomes 0 and the right corner reads the edge pixel again, not one past it.
    const float x0 = MinOf(s->xmax, MaxOf(s->xmin, tx)), x1 = MinOf(s->xmax, MaxOf(s->xmin, tx + 1.0f));
    const float y0 = MinOf(s->ymax, MaxOf(s->ymin, ty)), y1 = MinOf(s->ymax, MaxOf(s->ymin, ty + 1.0f));
    blk->cx0[i] = x0;
    blk->cy0[i] = y0;
    blk->dx[i] = x1 != x0 ? s->pixstep : 0;
    blk->dy[i] = y1 != y0 ? s->rowstep : 0;
    // Tests the truncated position, so 3.25 still counts as inside when xmax is 3, while 4 does
    // not.
    const float inx = (s->xmin <= tx && tx <= s->xmax) ? 1.0f : 0.0f;
    const float iny = (s->ymin <= ty && ty <= s->ymax) ? 1.0f : 0.0f;
    blk->finite[i] = finite ? 1.0f : 0.0f;
    blk->inside[i] = (inx * iny) * blk->finite[i];
  }
}

// Byte offset of each top-left corner from s->base. Unsigned sums let negative coordinates wrap
// without undefined overflow. Row 2, column 3 with rowstep 400 and pixstep 4 gives 812.
void OffsetsPlain(const ZSampler* s, int n, Block* blk) {
  const int m = Padded(n);
  for (int i = 0; i < m; i += 4)
    for (int k = i; k < i + 4; ++k)
      blk->off[k] = (int32_t)((uint32_t)s->rowstep * (uint32_t)(int32_t)blk->cy0[k] +
                              (uint32_t)s->pixstep * (uint32_t)(int32_t)blk->cx0[k]);
}

// Gets the offsets from MixRows. Columns go in first and rows second, but the steps are passed the
// other way round, rowstep before pixstep.
void OffsetsMixRows(const ZSampler* s, int n, Block* blk) {
  VtxBatch batch;
  batch.Reset();
  const int m = Padded(n);
  std::memcpy(batch.first.Data(), blk->cx0, m * sizeof(float));
  std::memcpy(batch.second.Data(), blk->cy0, m * sizeof(float));
  batch.first.count = batch.second.count = n;
  MixRows(&batch, s->rowstep, s->pixstep, blk->off);
}

// Interpolates along x in both rows, then along y between them. With a = 0, b = c = d = 1, fx =
// 0.25 and fy = 0.5, top is 0.25, bottom 1 and the result 0.625.
void BlendPlain(const Block* blk, int n, bool weighted, float* out) {
  // Outside the image the weight drops to 0, while other channels keep the repeated edge value and
  // become 0 only for a position that was not finite.
  const float* factor = weighted ? blk->inside : blk->finite;
  for (int i = 0; i < n; ++i) {
    const float top = blk->a[i] + (blk->b[i] - blk->a[i]) * blk->fx[i];
    const float bottom = blk->c[i] + (blk->d[i] - blk->c[i]) * blk->fx[i];
    out[i] = (top + (bottom - top) * blk->fy[i]) * factor[i];
  }
}

Paths DefaultPaths() { return Paths{true, (ProcessorFeatures() & PF_AVX2) != 0}; }

namespace {

// The four corners of channel ch of every point, by byte offset from base.
void Gather(const ZSampler* s, int ch, int n, Block* blk) {
  // Integer addresses, because s->base may lie outside the samples, where float pointer arithmetic
  // would be undefined.
  const uintptr_t p = reinterpret_cast<uintptr_t>(s->base) + (uintptr_t)(intptr_t)ch * s->cstride * sizeof(float);
  auto at = [&](int32_t bytes) { return *reinterpret_cast<const float*>(p + (uintptr_t)(intptr_t)bytes); };
  for (int i = 0; i < n; ++i) {
    const int32_t o = blk->off[i];
    blk->a[i] = at(o);
    blk->b[i] = at(o + blk->dx[i]);
    blk->c[i] = at(o + blk->dy[i]);
    blk->d[i] = at(o + blk->dx[i] + blk->dy[i]);
  }
}

}  // namespace

// The order is fixed: the offsets need the clamped coordinates from the prepare stage, and Gather
// needs the offsets. Gather then overwrites corners a to d for each channel, so each blend must
// follow its own Gather.
void SampleWith(const Paths& paths, const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  const int n = pts->n;
  if (n < 1) return;
  Block blk;
  if (paths.avx) PrepareAvx(s, pts, &blk);
  else PreparePlain(s, pts, &blk);
  if (paths.mixRows) OffsetsMixRows(s, n, &blk);
  else OffsetsPlain(s, n, &blk);
  // A source of 2 or 4 channels carries its own weight as channel 0.
  const bool ownWeight = s->nchin == 2 || s->nchin == 4;
  float* out = dst->data + offset;
  // BlendAvx stores aligned groups of eight and may write past n. It gets this buffer, and copying
  // just n floats onward leaves whatever follows in dst intact.
  alignas(32) float vals[64];
  int run = 0;
  // Here the indicator takes run 0 and the channels move up by one, so 3 plain channels fill runs
  // 0 to 3, just as 4 channels with a weight do.
  if (!ownWeight) std::memcpy(out, blk.inside, n * sizeof(float)), ++run;
  for (int ch = 0; ch < s->nchin; ++ch, ++run) {
    Gather(s, ch, n, &blk);
    const bool weighted = ownWeight && ch == 0;
    if (paths.avx) BlendAvx(&blk, n, weighted, vals);
    else BlendPlain(&blk, n, weighted, vals);
    std::memcpy(out + (int64_t)run * dst->cstride, vals, n * sizeof(float));
  }
}

}  // namespace zsampler_pvt

// The four entry points behave alike: SampleWith takes the channel count from s->nchin, not from
// the function called.
void ZBilinearSample1(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  zsampler_pvt::SampleWith(zsampler_pvt::DefaultPaths(), s, pts, dst, offset);
}
void ZBilinearSample2(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  zsampler_pvt::SampleWith(zsampler_pvt::DefaultPaths(), s, pts, dst, offset);
}
void ZBilinearSample3(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  zsampler_pvt::SampleWith(zsampler_pvt::DefaultPaths(), s, pts, dst, offset);
}
void ZBilinearSample4(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  zsampler_pvt::SampleWith(zsampler_pvt::DefaultPaths(), s, pts, dst, offset);
}

const ZSampleFunc ZBilinearSamplers[4] = {ZBilinearSample1, ZBilinearSample2, ZBilinearSample3,
                                          ZBilinearSample4};

namespace {

// The fields both views take from the image; sample left empty.
void SetBounds(ZSampler* s, const ZImage* img) {
  s->nchin = img->nchan;
  s->sample = nullptr;
  s->srcwid = img->srcwid;
  s->srchei = img->srchei;
  s->xmin = (float)img->xorg;
  s->ymin = (float)img->yorg;
  s->xmax = (float)(img->xorg + img->wid - 1);
  s->ymax = (float)(img->yorg + img->hei - 1);
  s->white = img->white;
  s->maxval = img->maxval;
}

}  // namespace

ZSampler* ZMakeSampler(const ZImage* img) {
  ZSampler* s = static_cast<ZSampler*>(RetryMalloc(sizeof(ZSampler)));
  if (!s) return nullptr;
  // Shifts base so that frame coordinates index it directly. With yorg 2, xorg 3 and lstride 100
  // the shift is 203 floats, or 812 bytes, which the offset of frame pixel (3, 2) adds back.
  const uintptr_t back = ((uintptr_t)(intptr_t)img->yorg * img->lstride + (uintptr_t)(intptr_t)img->xorg) * sizeof(float);
  s->base = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(img->data) - back);
  s->rowstep = img->lstride * 4;
  s->pixstep = 4;
  s->cstride = img->cstride;
  SetBounds(s, img);
  return s;
}

void ZPickSampler(ZSampler* s) {
  const int nchin = s->nchin;
  QM_ASSERT(nchin >= 1 && nchin <= 4);
  s->sample = ZBilinearSamplers[nchin - 1];
}

ZSampler* ZMakePackedSampler(const ZImage* img) {
  const size_t pixels = (size_t)img->wid * img->hei;
  // The limit keeps pixels * 16 within int32_t, as rowstep and the corner offsets require.
  if (img->wid < 1 || img->hei < 1 || img->nchan < 1 || img->nchan > 4 || pixels > (size_t)INT32_MAX / 16)
    return nullptr;
  // The view, then the pixels on their own 16-byte boundary.
  const size_t head = (sizeof(ZSampler) + 15) & ~size_t(15);
  // View and pixels share one block, so a single free() releases both; the 15 spare bytes allow
  // for rounding the pixel address up.
  char* block = static_cast<char*>(RetryMalloc(head + pixels * 16 + 15));
  if (!block) return nullptr;
  ZSampler* s = reinterpret_cast<ZSampler*>(block);
  float* packed = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(block) + head + 15) & ~uintptr_t(15));
  for (int y = 0; y < img->hei; ++y) {
    float* d = packed + (size_t)y * img->wid * 4;
    // Absent channels are set to 0 because the packed blend loads all four lanes of a pixel.
    for (int x = 0; x < img->wid; ++x)
      for (int c = 0; c < 4; ++c) d[4 * x + c] = c < img->nchan ? img->Row(y, c)[x] : 0.0f;
  }
  const uintptr_t back = ((uintptr_t)(intptr_t)img->yorg * img->wid + (uintptr_t)(intptr_t)img->xorg) * 16;
  s->base = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(packed) - back);
  s->rowstep = img->wid * 16;
  s->pixstep = 16;
  // With these steps Gather finds channel ch four bytes further on per channel, so the planar
  // sample functions can read a packed view too.
  s->cstride = 1;
  SetBounds(s, img);
  s->sample = ZBilinearSamplePacked;
  return s;
}

void ZBilinearSamplePacked(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset) {
  using namespace zsampler_pvt;
  const Paths paths = DefaultPaths();
  const int n = pts->n;
  if (n < 1) return;
  Block blk;
  PrepareAvx(s, pts, &blk);
  if (paths.mixRows) OffsetsMixRows(s, n, &blk);
  else OffsetsPlain(s, n, &blk);
  // The last argument reuses the AVX2 check behind mixRows to choose the pairwise blend.
  BlendPackedAvx(s, &blk, n, dst, offset, paths.mixRows);
}

const float* ZLanczos2Table = nullptr;
const float* ZLanczos3Table = nullptr;
const float* ZMitchellTable = nullptr;

// The float tables are the wide resamplers' own, built beside their
// fixed-point twins.
void ZBuildKernelTables() {
  // No lock guards the flag, so the first call has to finish before other threads call this or
  // read the tables.
  static bool built = false;
  if (built) return;
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  ZLanczos2Table = Lanczos2TableF;
  ZLanczos3Table = Lanczos3TableF;
  ZMitchellTable = MitchellTableF;
  built = true;
}
