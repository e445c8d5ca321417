// Probe sampling and comparison: see the header.
#include "geoh/jeosample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "geoh/jeosample_pvt.h"

using namespace jeosample_pvt;

namespace jeosample_pvt {

bool UseAvx = __builtin_cpu_supports("avx");

void SampleChannelPlain(const float* src, int sstride, const Bilinear& w, float* dst, int dstride) {
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    const float* a = src + (int64_t)i * sstride;
    const float* c = a + sstride;
    float* out = dst + i * dstride;
    for (int j = 0; j < JEOPROBE_SIZE; ++j)
      out[j] = ((w.w00 * a[j] + w.w10 * a[j + 1]) + w.w01 * c[j]) + w.w11 * c[j + 1];
  }
}

// Eight double lanes, lane l summing columns l and l + 8 of every line and
// channel; the lanes are added in order at the end.
double CompareProbesPlain(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride) {
  double lane[8] = {};
  for (int i = 0; i < JEOPROBE_SIZE; ++i)
    for (int k = 0; k < ref->nchan; ++k) {
      const float* a = ref->data + i * ref->lstride + k * ref->cstride;
      const float* b = cmp->data + i * cmp->lstride + k * cmp->cstride;
      const float* wt = w + i * wstride;
      for (int j = 0; j < JEOPROBE_SIZE; ++j) lane[j & 7] += (double)std::fabs(wt[j] * (a[j] - b[j]));
    }
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace jeosample_pvt

JeoProbePattern* JeoProbeNew(int nchan) {
  if (nchan < 1 || nchan > 4) return nullptr;
  const size_t bytes = sizeof(float) * JEOPROBE_SIZE * JEOPROBE_SIZE * nchan;
  float* data = nullptr;
  for (;;) {
    if ((data = static_cast<float*>(std::aligned_alloc(64, bytes)))) break;
    if (!OutOfMemory()) return nullptr;
  }
  std::memset(data, 0, bytes);
  JeoProbePattern* p = new JeoProbePattern;
  p->data = data;
  p->wid = p->hei = p->cstride = JEOPROBE_SIZE;
  p->lstride = JEOPROBE_SIZE * nchan;
  p->nchan = nchan;
  return p;
}

void JeoProbeFree(JeoProbePattern* probe) {
  if (!probe) return;
  std::free(probe->data);
  delete probe;
}

int JeoSampleProbe(const ZImage* img, JeoProbePattern* probe, double x, double y) {
  const double sx = x - 7.5, sy = y - 7.5;
  if (!(std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9)) return 1;
  const int64_t X = (int64_t)sx, Y = (int64_t)sy;
  const int64_t cx = X - img->xorg, cy = Y - img->yorg;
  if (cx < 0 || cy < 0 || cx + 17 > img->wid || cy + 17 > img->hei) return 1;
  const float fx = (float)(sx - (double)X), fy = (float)(sy - (double)Y);
  const Bilinear w{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const int nchan = probe->nchan < img->nchan ? probe->nchan : img->nchan;
  for (int k = 0; k < nchan; ++k) {
    const float* src = img->data + cy * img->lstride + cx + (int64_t)k * img->cstride;
    float* dst = probe->data + k * probe->cstride;
    if (UseAvx)
      SampleChannelAvx(src, img->lstride, w, dst, probe->lstride);
    else
      SampleChannelPlain(src, img->lstride, w, dst, probe->lstride);
  }
  return 0;
}

int JeoSampleProbeRotated(const ZImage* img, JeoProbePattern* probe, double x, double y, double cosA,
                          double sinA) {
  const double lx = x - img->xorg, ly = y - img->yorg;
  if (!(std::fabs(lx) < 1e9 && std::fabs(ly) < 1e9)) return 1;
  const int64_t X = (int64_t)std::lrint(lx), Y = (int64_t)std::lrint(ly);
  if (X < 12 || Y < 12 || X > img->wid - 13 || Y > img->hei - 13) return 1;
  const double u0 = lx + (sinA - cosA) * 7.5, v0 = ly - (cosA + sinA) * 7.5;
  const int nchan = probe->nchan < img->nchan ? probe->nchan : img->nchan;
  for (int i = 0; i < JEOPROBE_SIZE; ++i)
    for (int j = 0; j < JEOPROBE_SIZE; ++j) {
      const double u = u0 + cosA * j - sinA * i, v = v0 + sinA * j + cosA * i;
      const int64_t iu = (int64_t)u, iv = (int64_t)v;
      const float fx = (float)(u - (double)iu), fy = (float)(v - (double)iv);
      for (int k = 0; k < nchan; ++k) {
        const float* a = img->data + iv * img->lstride + iu + (int64_t)k * img->cstride;
        const float* c = a + img->lstride;
        const float top = a[0] + fx * (a[1] - a[0]);
        const float bottom = c[0] + fx * (c[1] - c[0]);
        probe->data[i * probe->lstride + k * probe->cstride + j] = top + fy * (bottom - top);
      }
    }
  return 0;
}

double JeoCompareProbes(const JeoProbePattern* ref, const JeoProbePattern* cmp, const JeoProbePattern* weights) {
  const int cstride = ref->cstride, lstride = ref->lstride;
  if (!(ref->wid == JEOPROBE_SIZE && ref->hei == JEOPROBE_SIZE && cmp->cstride == cstride &&
        cmp->lstride == lstride))
    AssertFailAt("zref->wid == JEOPROBE_SIZE && zref->hei == JEOPROBE_SIZE && zcmp->cstride == cstride && "
                 "zcmp->lstride == lstride",
                 "jeosample", __LINE__);
  if (ref->nchan != 1 && ref->nchan != 3) {
    AssertFailAt("0", "jeosample", __LINE__);
    return 0;
  }
  return UseAvx ? CompareProbesAvx(ref, cmp, weights->data, weights->cstride)
                : CompareProbesPlain(ref, cmp, weights->data, weights->cstride);
}
