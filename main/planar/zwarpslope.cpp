// The slope of a warped score: see the header.
#include "planar/zwarpslope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <immintrin.h>

#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "planar/zsampler_pvt.h"
#include "planar/zwarp.h"

namespace {

// One row's weight sum and the derivatives of its summed differences by
// the blend's u, v and w sums of each corner.
struct RowSlope {
  double w = 0, d = 0;
  double du[4] = {}, dv[4] = {}, dw[4] = {};
};

// The row's sums before the corner split: per u, v and w the sum over the
// pixels and the sum times the column's blend s (the row's t is one value).
struct RowSums {
  double w = 0, d = 0;  // weights and weighted differences, as the score's
  double u = 0, us = 0, v = 0, vs = 0, h = 0, hs = 0;
};

struct SlopeSetup {
  const ZImage* ref;
  const ZSampler* s;
  double c[12];
  int is3D;
  double su, sv, sx, sy, ox, oy;
  int x0, x1;
};

// The plain row: each pixel in double precision.
void SlopeRowPlain(const SlopeSetup& k, int r, RowSums* out) {
  const ZSampler* s = k.s;
  const float* pw = k.ref->Row(r, 0);
  const float* pv = k.ref->Row(r, 1);
  const double t = r * k.sv;
  const double* c = k.c;
  const uintptr_t base = reinterpret_cast<uintptr_t>(s->base);
  RowSums acc;
  for (int x = k.x0; x <= k.x1; ++x) {
    const double wt = std::fabs((double)pw[x]);
    if (wt == 0) continue;
    const double sc = x * k.su;
    const double b[4] = {(1 - sc) * (1 - t), sc * (1 - t), (1 - sc) * t, sc * t};
    double U = 0, V = 0, H = 0;
    for (int q = 0; q < 4; ++q) U += b[q] * c[3 * q], V += b[q] * c[3 * q + 1], H += b[q] * c[3 * q + 2];
    if (!k.is3D) H = 1;
    if (!(H != 0)) continue;
    const double px = k.sx * U / H + k.ox, py = k.sy * V / H + k.oy;
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    // As the sampler: whole parts toward zero, corners clamped to the image.
    const double tx = std::trunc(px), ty = std::trunc(py);
    if (!(tx >= s->xmin && tx <= s->xmax && ty >= s->ymin && ty <= s->ymax)) continue;
    const double fx = px - tx, fy = py - ty;
    const double cx1 = std::min((double)s->xmax, tx + 1), cy1 = std::min((double)s->ymax, ty + 1);
    auto at = [&](double cx, double cy) {
      const intptr_t off = (intptr_t)cy * s->rowstep + (intptr_t)cx * s->pixstep;
      return (double)*reinterpret_cast<const float*>(base + (uintptr_t)off);
    };
    const double a = at(tx, ty), bb = at(cx1, ty), cc = at(tx, cy1), d = at(cx1, cy1);
    const double top = a + (bb - a) * fx, bottom = cc + (d - cc) * fx;
    const double val = top + (bottom - top) * fy;
    acc.w += wt;
    const double e = (double)pv[x] - val;
    acc.d += wt * std::fabs(e);
    if (e == 0) continue;
    // d|P - I| / dI = -sign(P - I).
    const double g = e > 0 ? -wt : wt;
    const double gx = g * ((bb - a) * (1 - fy) + (d - cc) * fy), gy = g * (bottom - top);
    const double iu = gx * k.sx / H, iv = gy * k.sy / H;
    const double ih = -(iu * U + iv * V) / H;
    acc.u += iu, acc.us += iu * sc, acc.v += iv, acc.vs += iv * sc, acc.h += ih, acc.hs += ih * sc;
  }
  *out = acc;
}

#define QM_AVX2 __attribute__((target("avx2")))

QM_AVX2 inline double SumLanes(__m256 v) {
  alignas(32) float l[8];
  _mm256_store_ps(l, v);
  return (((double)l[0] + l[1]) + ((double)l[2] + l[3])) + (((double)l[4] + l[5]) + ((double)l[6] + l[7]));
}

// Eight pixels at a time in single precision, the sums per lane over the
// row.
QM_AVX2 void SlopeRowAvx2(const SlopeSetup& k, int r, RowSums* out) {
  const ZSampler* s = k.s;
  const float* pw = k.ref->Row(r, 0);
  const float* pv = k.ref->Row(r, 1);
  const float t = (float)(r * k.sv);
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  // The blend of each coordinate on this row: a + b s.
  float blend[3][2];
  for (int ch = 0; ch < 3; ++ch) {
    const double tl = k.c[ch], tr = k.c[3 + ch], bl = k.c[6 + ch], br = k.c[9 + ch];
    blend[ch][0] = (float)(tl * (1 - t) + bl * t);
    blend[ch][1] = (float)((tr - tl) * (1 - t) + (br - bl) * t);
  }
  const __m256 ua = _mm256_set1_ps(blend[0][0]), ub = _mm256_set1_ps(blend[0][1]);
  const __m256 va = _mm256_set1_ps(blend[1][0]), vb = _mm256_set1_ps(blend[1][1]);
  __m256 ha = _mm256_set1_ps(blend[2][0]), hb = _mm256_set1_ps(blend[2][1]);
  if (!k.is3D) ha = one, hb = zero;
  const __m256 sx = _mm256_set1_ps((float)k.sx), sy = _mm256_set1_ps((float)k.sy);
  const __m256 ox = _mm256_set1_ps((float)k.ox), oy = _mm256_set1_ps((float)k.oy);
  const __m256 su = _mm256_set1_ps((float)k.su);
  const __m256i pix = _mm256_set1_epi32(s->pixstep), rowstep = _mm256_set1_epi32(s->rowstep);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const float* base = s->base;
  __m256 aw = zero, ad = zero, au = zero, aus = zero, av = zero, avs = zero, ah = zero, ahs = zero;
  for (int x = k.x0; x <= k.x1; x += 8) {
    const __m256i cols = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
    const __m256 keep = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(k.x1 + 1), cols));
    const __m256 sc = _mm256_mul_ps(_mm256_cvtepi32_ps(cols), su);
    const __m256 U = _mm256_add_ps(ua, _mm256_mul_ps(ub, sc));
    const __m256 V = _mm256_add_ps(va, _mm256_mul_ps(vb, sc));
    const __m256 H = _mm256_add_ps(ha, _mm256_mul_ps(hb, sc));
    const __m256 hOk = _mm256_cmp_ps(H, zero, _CMP_NEQ_OQ);
    const __m256 q = _mm256_div_ps(one, _mm256_blendv_ps(one, H, hOk));
    const __m256 px = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sx, U), q), ox);
    const __m256 py = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sy, V), q), oy);
    const zsampler_pvt::Group8 g = zsampler_pvt::PrepareGroup(s, px, py);
    const __m256 use = _mm256_and_ps(_mm256_and_ps(keep, hOk), _mm256_cmp_ps(g.inside, zero, _CMP_NEQ_OQ));
    // Masked loads: the last group may reach past the row's padding.
    const __m256i keepI = _mm256_castps_si256(keep);
    const __m256 wt = _mm256_and_ps(_mm256_and_ps(_mm256_maskload_ps(pw + x, keepI), absMask), use);
    const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(rowstep, _mm256_cvttps_epi32(g.cy0)),
                                         _mm256_mullo_epi32(pix, _mm256_cvttps_epi32(g.cx0)));
    // Lanes not used read nothing (their offsets may lie outside the image).
    const __m256i dxy = _mm256_add_epi32(g.dx, g.dy);
    const __m256 a = _mm256_mask_i32gather_ps(zero, base, off, use, 1);
    const __m256 b = _mm256_mask_i32gather_ps(zero, base, _mm256_add_epi32(off, g.dx), use, 1);
    const __m256 c = _mm256_mask_i32gather_ps(zero, base, _mm256_add_epi32(off, g.dy), use, 1);
    const __m256 d = _mm256_mask_i32gather_ps(zero, base, _mm256_add_epi32(off, dxy), use, 1);
    const __m256 ba = _mm256_sub_ps(b, a), dc = _mm256_sub_ps(d, c);
    const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(ba, g.fx));
    const __m256 bottom = _mm256_add_ps(c, _mm256_mul_ps(dc, g.fx));
    const __m256 val = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), g.fy));
    aw = _mm256_add_ps(aw, wt);
    const __m256 e = _mm256_sub_ps(_mm256_maskload_ps(pv + x, keepI), val);
    ad = _mm256_add_ps(ad, _mm256_and_ps(use, _mm256_mul_ps(wt, _mm256_and_ps(e, absMask))));
    // -wt where P > I, wt where P < I, 0 where equal.
    const __m256 gw = _mm256_sub_ps(_mm256_and_ps(_mm256_cmp_ps(e, zero, _CMP_LT_OQ), wt),
                                    _mm256_and_ps(_mm256_cmp_ps(e, zero, _CMP_GT_OQ), wt));
    const __m256 ix = _mm256_add_ps(_mm256_mul_ps(ba, _mm256_sub_ps(one, g.fy)), _mm256_mul_ps(dc, g.fy));
    const __m256 iy = _mm256_sub_ps(bottom, top);
    const __m256 iu = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(gw, ix), sx), q);
    const __m256 iv = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(gw, iy), sy), q);
    const __m256 ih = _mm256_sub_ps(zero, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(iu, U), _mm256_mul_ps(iv, V)), q));
    au = _mm256_add_ps(au, iu), aus = _mm256_add_ps(aus, _mm256_mul_ps(iu, sc));
    av = _mm256_add_ps(av, iv), avs = _mm256_add_ps(avs, _mm256_mul_ps(iv, sc));
    ah = _mm256_add_ps(ah, ih), ahs = _mm256_add_ps(ahs, _mm256_mul_ps(ih, sc));
  }
  out->w = SumLanes(aw), out->d = SumLanes(ad);
  out->u = SumLanes(au), out->us = SumLanes(aus);
  out->v = SumLanes(av), out->vs = SumLanes(avs);
  out->h = SumLanes(ah), out->hs = SumLanes(ahs);
}

}  // namespace

bool ZWarpSlopePlain = false;

bool ZWarpSlopeFits(const ZImage* reference, const ZSampler* sampler) {
  return reference && sampler && reference->nchan == 2 && sampler->nchin == 1 && sampler->pixstep == 4;
}

bool ZWarpFOMSlope(const ZImage* reference, const ZSampler* sampler, const double corners[12], int is3D, int wid,
                   int hei, const ZRect& rect, double slope[12]) {
  if (!ZWarpSlopeFits(reference, sampler) || wid < 2 || hei < 2) return false;
  SlopeSetup k;
  k.ref = reference, k.s = sampler, k.is3D = is3D;
  for (int i = 0; i < 12; ++i) k.c[i] = corners[i];
  k.su = 1.0 / (wid - 1), k.sv = 1.0 / (hei - 1);
  k.sx = sampler->srcwid * 0.5, k.sy = sampler->srchei * 0.5;
  k.ox = sampler->srcwid * 0.5 - 0.5, k.oy = sampler->srchei * 0.5 - 0.5;
  k.x0 = std::max(0, rect.x0), k.x1 = std::min(reference->wid - 1, rect.x1);
  const int y0 = std::max(0, rect.y0), y1 = std::min(reference->hei - 1, rect.y1);
  if (k.x0 > k.x1 || y0 > y1) return false;
  std::vector<RowSums> rows(y1 - y0 + 1);
  const auto row = (ProcessorFeatures() & PF_AVX2) && !ZWarpSlopePlain ? SlopeRowAvx2 : SlopeRowPlain;
  // Its rows need no scratch: only the pattern's size picks the pool.
  ParallelPool* pool = ZScorePool((int64_t)(y1 - y0 + 1) * (k.x1 - k.x0 + 1), INT32_MAX);
  ParallelChunks(pool, y0, y1 - y0 + 1, ZRowQuantum(y1 - y0 + 1, 1), [&](int first, int n, int) {
    for (int r = first; r < first + n; ++r) row(k, r, &rows[r - y0]);
  });
  // The corners' shares: blend weights (1 - s)(1 - t), s (1 - t), (1 - s) t
  // and s t.
  RowSlope sum;
  for (int i = 0; i < (int)rows.size(); ++i) {
    const RowSums& r = rows[i];
    const double t = (y0 + i) * k.sv;
    sum.w += r.w, sum.d += r.d;
    const double side[3][2] = {{r.u - r.us, r.us}, {r.v - r.vs, r.vs}, {r.h - r.hs, r.hs}};
    double* into[3] = {sum.du, sum.dv, sum.dw};
    for (int ch = 0; ch < 3; ++ch) {
      into[ch][0] += (1 - t) * side[ch][0], into[ch][1] += (1 - t) * side[ch][1];
      into[ch][2] += t * side[ch][0], into[ch][3] += t * side[ch][1];
    }
  }
  if (!(sum.w > 0)) return false;
  const double scale = 1 / sum.w;  // one picture channel
  bool finite = std::isfinite(scale) && std::isfinite(sum.d);
  for (int q = 0; q < 4; ++q) {
    slope[3 * q] = sum.du[q] * scale;
    slope[3 * q + 1] = sum.dv[q] * scale;
    slope[3 * q + 2] = is3D ? sum.dw[q] * scale : 0;
    for (int j = 0; j < 3; ++j) finite = finite && std::isfinite(slope[3 * q + j]);
  }
  // A pattern or frame value that is not finite leaves no slope to follow.
  return finite;
}
