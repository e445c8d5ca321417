// Gaussian kernels and separable filters of planar images: see the header.
// Every output sample is summed in one fixed order, outermost pair first,
// the centre tap last, so the pooled and the ring filter agree bit for bit.
#include "planar/zfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/kernels.h"
#include "core/parallel.h"

namespace {

constexpr float kTrimBelow = 0.000244140625f;  // 2^-12

// out[x] = sum over i of k[|i|] * in[x + h + i], x < n; `out` 32-aligned.
void FilterRow(float* out, const float* in, int n, const float* k, int h) {
  VecSetScaledSum(out, in, in + 2 * h, n, k[h]);
  for (int i = h - 1; i >= 1; --i) VecAddScaledSum(out, in + h - i, in + h + i, n, k[i]);
  VecAddScaled(out, in + h, n, k[0]);
}

// The same down a column: row(j) is the input row j below the first one
// the output row reads, j = 0 .. 2h.
template <typename RowAt>
void FilterColumn(float* out, RowAt row, int n, const float* k, int h) {
  VecSetScaledSum(out, row(0), row(2 * h), n, k[h]);
  for (int i = h - 1; i >= 1; --i) VecAddScaledSum(out, row(h - i), row(h + i), n, k[i]);
  VecAddScaled(out, row(h), n, k[0]);
}

void ZeroPadding(ZImage* img, int y) {
  for (int c = 0; c < img->nchan; ++c)
    std::memset(img->Row(y, c) + img->wid, 0, (img->cstride - img->wid) * sizeof(float));
}

// An output of w x h with the source's levels and origins moved by dx, dy.
ZImage* NewFiltered(const ZImage* src, int w, int h, int dx, int dy) {
  ZImage* out = ZImageNewUncleared(w, h, src->nchan);
  if (!out) return nullptr;
  out->maxval = src->maxval;
  out->white = src->white;
  out->srcwid = src->srcwid;
  out->srchei = src->srchei;
  out->xorg = src->xorg + dx;
  out->yorg = src->yorg + dy;
  return out;
}

// One pass of a filter over rows of dst.
class ZFiltPass : public ParallelTask {
public:
  ZFiltPass(const ZImage* s, ZImage* d, const float* kern, int hwid) : src(s), dst(d), k(kern), h(hwid) {}
  const ZImage* src;
  ZImage* dst;
  const float* k;
  int h;
};

class ZHI2IFiltTask : public ZFiltPass {
public:
  using ZFiltPass::ZFiltPass;
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y) {
      for (int c = 0; c < src->nchan; ++c) FilterRow(dst->Row(y, c), src->Row(y, c), dst->wid, k, h);
      ZeroPadding(dst, y);
    }
  }
};

class ZVI2IFiltTask : public ZFiltPass {
public:
  using ZFiltPass::ZFiltPass;
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y) {
      for (int c = 0; c < src->nchan; ++c)
        FilterColumn(dst->Row(y, c), [&](int j) { return src->Row(y + j, c); }, dst->wid, k, h);
      ZeroPadding(dst, y);
    }
  }
};

}  // namespace

float* GaussKernel(double width, int* hwid) {
  if (!(width > 0.0) || !std::isfinite(width)) {
    *hwid = 0;
    return new float[1]{1.0f};
  }
  // Ties to even in the default rounding mode. Past a width of about 2400
  // every normalised tap falls below the trim level and the kernel ends at
  // half width 1 whatever its start, so an enormous width starts at
  // kMaxStart taps rather than overflowing the int or asking for gigabytes.
  constexpr double kMaxStart = 1 << 16;
  int h = (int)std::min(std::nearbyint(width * 3.1), kMaxStart);
  float* k = new float[h + 1];
  k[0] = 1.0f;
  double sum = 1.0;
  for (int i = 1; i <= h; ++i) {
    double t = i / width;
    k[i] = (float)std::exp(-t * t);
    sum += 2.0 * k[i];
  }
  const float norm = (float)(1.0 / sum);
  for (int i = 0; i <= h; ++i) k[i] *= norm;
  double d = 1.0;
  while (h > 1 && k[h] < kTrimBelow) {
    d -= 2.0 * k[h];
    --h;
  }
  if (d != 1.0) {
    const float renorm = (float)(1.0 / d);
    for (int i = 0; i <= h; ++i) k[i] *= renorm;
  }
  *hwid = h;
  return k;
}

ZImage* ZFilterI2I(const ZImage* src, const float* kernH, int hwidH, const float* kernV, int hwidV) {
  if (!kernH) hwidH = 0;
  if (!kernV) hwidV = 0;
  if (!src || (hwidH <= 0 && hwidV <= 0) || hwidH < 0 || hwidV < 0) return nullptr;
  const int ow = src->wid - 2 * hwidH, oh = src->hei - 2 * hwidV;
  if (ow <= 0 || oh <= 0) return nullptr;
  const ZImage* in = src;
  ZImage* mid = nullptr;
  if (hwidH > 0) {
    mid = NewFiltered(src, ow, src->hei, hwidH, 0);
    if (!mid) return nullptr;
    ZHI2IFiltTask task(src, mid, kernH, hwidH);
    ParallelPool::Run(ThePool, &task, 0, src->hei, ZRowQuantum(src->hei, 4));
    in = mid;
  }
  if (hwidV == 0) return mid;
  ZImage* out = NewFiltered(in, ow, oh, in == src ? hwidH : 0, hwidV);
  if (out) {
    ZVI2IFiltTask task(in, out, kernV, hwidV);
    ParallelPool::Run(ThePool, &task, 0, oh, ZRowQuantum(oh, 4));
  }
  ZImageFree(mid);
  return out;
}

ZImage* ZFilterRing(const ZImage* src, const float* kernH, int hwidH, const float* kernV, int hwidV) {
  QM_ASSERT(hwidH >= 1 && hwidV >= 1);
  if (!src || 2 * hwidH >= src->wid || src->hei - 2 * hwidV <= 0) return nullptr;
  const int ow = src->wid - 2 * hwidH, oh = src->hei - 2 * hwidV;
  ZImage* out = NewFiltered(src, ow, oh, hwidH, hwidV);
  if (!out) return nullptr;
  int rows = 8;
  while (rows <= 2 * hwidV + 1) rows *= 2;
  const int ringStride = (ow + 7) & ~7;
  float* ring = static_cast<float*>(std::aligned_alloc(64, (size_t)rows * ringStride * sizeof(float)));
  if (!ring) {
    ZImageFree(out);
    return nullptr;
  }
  auto ringRow = [&](int y) { return ring + (size_t)(y & (rows - 1)) * ringStride; };
  for (int c = 0; c < src->nchan; ++c) {
    for (int y = 0; y < 2 * hwidV; ++y) FilterRow(ringRow(y), src->Row(y, c), ow, kernH, hwidH);
    for (int y = 0; y < oh; ++y) {
      FilterRow(ringRow(y + 2 * hwidV), src->Row(y + 2 * hwidV, c), ow, kernH, hwidH);
      FilterColumn(out->Row(y, c), [&](int j) { return ringRow(y + j); }, ow, kernV, hwidV);
    }
  }
  std::free(ring);
  for (int y = 0; y < oh; ++y) ZeroPadding(out, y);
  return out;
}
