// Probe sampling and comparison: see the header.
#include "geoh/jeosample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "geoh/jeosample_pvt.h"

using namespace jeosample_pvt;

namespace jeosample_pvt {

// Both are plain variables read at each call, so clearing UseAvx sends the functions below to the
// plain versions; the AVX-512 one needs both set.
bool UseAvx = __builtin_cpu_supports("avx");
bool UseAvx512 = __builtin_cpu_supports("avx512f");

namespace {

// One line of samples from source lines a and a + sstride.
inline void SampleLine(const float* a, int sstride, const Bilinear& w, float* out) {
  const float* c = a + sstride;
  // The last column reads a[16] and c[16], so a probe needs 17 source samples a line and 17 lines.
  for (int j = 0; j < JEOPROBE_SIZE; ++j) out[j] = ((w.w00 * a[j] + w.w10 * a[j + 1]) + w.w01 * c[j]) + w.w11 * c[j + 1];
}

}  // namespace

void SampleChannelPlain(const float* src, int sstride, const Bilinear& w, float* dst, int dstride) {
  for (int i = 0; i < JEOPROBE_SIZE; ++i) SampleLine(src + (int64_t)i * sstride, sstride, w, dst + i * dstride);
}

namespace {

// One line of one channel: |w (a - b)| of columns l and l + 8 added.
inline void LineDifferences(const float* a, const float* b, const float* wt, float* out) {
  // Sixteen columns fold into eight lanes, column 0 with 8 up to 7 with 15.
  for (int l = 0; l < 8; ++l) out[l] = std::fabs(wt[l] * (a[l] - b[l])) + std::fabs(wt[l + 8] * (a[l + 8] - b[l + 8]));
}

// The brackets fix the order of the additions, since the last bits of a floating-point sum depend
// on it.
inline double AddLanes(const double* even, const double* odd) {
  double lane[8];
  for (int l = 0; l < 8; ++l) lane[l] = even[l] + odd[l];
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace

// Weighted sum of absolute differences, not divided by anything; one plane of weights serves all
// channels. The channels of a line are added in float, then the lines in double, even and odd ones
// apart. With one channel, weights of 1 and a difference of 0.5 everywhere, each line puts 1 in
// every lane, the lanes end at 16 and the result is 128.
double CompareProbesPlain(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride) {
  double even[8] = {}, odd[8] = {};
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    float line[8], part[8];
    for (int k = 0; k < ref->nchan; ++k) {
      const float* a = ref->data + i * ref->lstride + k * ref->cstride;
      const float* b = cmp->data + i * cmp->lstride + k * cmp->cstride;
      LineDifferences(a, b, w + i * wstride, k ? part : line);
      if (k)
        for (int l = 0; l < 8; ++l) line[l] += part[l];
    }
    double* acc = i & 1 ? odd : even;
    for (int l = 0; l < 8; ++l) acc[l] += (double)line[l];
  }
  return AddLanes(even, odd);
}

// Samples a line at a time into a buffer on the stack and compares it at once, so no sampled probe
// is kept.
double SampleComparePlain(const float* src, int sstride, int64_t scstride, const Bilinear& b, const JeoProbePattern* ref,
                          const float* w, int wstride) {
  double even[8] = {}, odd[8] = {};
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    float line[8], part[8];
    for (int k = 0; k < ref->nchan; ++k) {
      float sample[JEOPROBE_SIZE];
      SampleLine(src + k * scstride + (int64_t)i * sstride, sstride, b, sample);
      LineDifferences(ref->data + i * ref->lstride + k * ref->cstride, sample, w + i * wstride, k ? part : line);
      if (k)
        for (int l = 0; l < 8; ++l) line[l] += part[l];
    }
    double* acc = i & 1 ? odd : even;
    for (int l = 0; l < 8; ++l) acc[l] += (double)line[l];
  }
  return AddLanes(even, odd);
}

}  // namespace jeosample_pvt

JeoProbePattern* JeoProbeNew(int nchan) {
  if (nchan < 1 || nchan > 4) return nullptr;
  const size_t bytes = sizeof(float) * JEOPROBE_SIZE * JEOPROBE_SIZE * nchan;
  float* data = nullptr;
  for (;;) {
    if ((data = static_cast<float*>(std::aligned_alloc(64, bytes)))) break;
    // A non-zero answer from OutOfMemory means try again; zero gives up.
    if (!OutOfMemory()) return nullptr;
  }
  std::memset(data, 0, bytes);
  JeoProbePattern* p = new JeoProbePattern;
  p->data = data;
  p->wid = p->hei = p->cstride = JEOPROBE_SIZE;
  p->lstride = JEOPROBE_SIZE * nchan;
  p->nchan = nchan;
  p->inBlock = 0;
  return p;
}

void JeoProbeFree(JeoProbePattern* probe) {
  // A probe of a block owns neither its samples nor itself; both go with JeoProbeBlockFree.
  if (!probe || probe->inBlock) return;
  std::free(probe->data);
  delete probe;
}

// One allocation carved into equal probes. The vector is sized once and does not grow afterwards,
// so pointers handed out by JeoProbeBlockAt hold until the block is freed.
struct JeoProbeBlock {
  std::vector<JeoProbePattern> probes;
  float* data = nullptr;
};

JeoProbeBlock* JeoProbeBlockNew(int n, int nchan) {
  if (n < 1 || nchan < 1 || nchan > 4) return nullptr;
  const size_t floats = (size_t)JEOPROBE_SIZE * JEOPROBE_SIZE * nchan;  // a multiple of 16: 64-byte steps
  float* data = nullptr;
  for (;;) {
    // Not cleared, unlike the samples of JeoProbeNew: a probe must be filled before it is read.
    if ((data = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * floats * n)))) break;
    if (!OutOfMemory()) return nullptr;
  }
  JeoProbeBlock* b = new JeoProbeBlock;
  b->data = data;
  b->probes.resize(n);
  for (int i = 0; i < n; ++i)
    b->probes[i] = JeoProbePattern{data + floats * i, JEOPROBE_SIZE, JEOPROBE_SIZE, JEOPROBE_SIZE,
                                   JEOPROBE_SIZE * nchan, nchan, 1};
  return b;
}

JeoProbePattern* JeoProbeBlockAt(JeoProbeBlock* b, int i) {
  return b && i >= 0 && i < (int)b->probes.size() ? &b->probes[i] : nullptr;
}

void JeoProbeBlockFree(JeoProbeBlock* b) {
  if (!b) return;
  std::free(b->data);
  delete b;
}

namespace {

// Where the axis-aligned patch centred at (x, y) starts in the crop and
// its bilinear weights; false when its 17 x 17 source samples leave it.
__attribute__((always_inline)) inline bool PlaceProbe(const ZImage* img, double x, double y, const float** src,
                                                    Bilinear* w) {
  // Sixteen samples centred on x run from x - 7.5 to x + 7.5. For x = 20.25 and xorg = 10, sx is
  // 12.75, X is 12, fx is 0.75 and the patch starts in column 2 of the crop.
  const double sx = x - 7.5, sy = y - 7.5;
  // Written as a negated test so that NaN fails as well, before the conversion to an integer that
  // could not hold it.
  if (!(std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9)) return false;
  const int64_t X = (int64_t)sx, Y = (int64_t)sy;
  const int64_t cx = X - img->xorg, cy = Y - img->yorg;
  if (cx < 0 || cy < 0 || cx + 17 > img->wid || cy + 17 > img->hei) return false;
  const float fx = (float)(sx - (double)X), fy = (float)(sy - (double)Y);
  *w = Bilinear{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  *src = img->data + cy * img->lstride + cx;
  return true;
}

}  // namespace

int JeoSampleProbe(const ZImage* img, JeoProbePattern* probe, double x, double y) {
  const float* origin = nullptr;
  Bilinear w;
  if (!PlaceProbe(img, x, y, &origin, &w)) return 1;
  // Channels the image lacks are left as they were in the probe.
  const int nchan = probe->nchan < img->nchan ? probe->nchan : img->nchan;
  for (int k = 0; k < nchan; ++k) {
    const float* src = origin + (int64_t)k * img->cstride;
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
  // A corner sample lies 7.5 * sqrt(2), about 10.61, from the centre. Rounding adds up to 0.5 and
  // the bilinear step one more column or line, so these margins keep the reads within the image at
  // every angle, provided cosA and sinA belong to one angle.
  if (X < 12 || Y < 12 || X > img->wid - 13 || Y > img->hei - 13) return 1;
  // The position of sample (0, 0): the centre minus the rotated offset (7.5, 7.5). At angle 0 it
  // is lx - 7.5, ly - 7.5, the same start as in PlaceProbe.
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

int JeoSampleCompareProbe(const ZImage* img, const JeoProbePattern* ref, const JeoProbePattern* weights, double x,
                          double y, double* error) {
  // A refused reference and a patch outside the image both return 1 and leave *error unwritten.
  if (!(ref->wid == JEOPROBE_SIZE && ref->hei == JEOPROBE_SIZE && (ref->nchan == 1 || ref->nchan == 3) &&
        ref->nchan <= img->nchan)) {
    AssertFailAt("ref->wid == JEOPROBE_SIZE && ref->hei == JEOPROBE_SIZE && ref->nchan <= img->nchan", "jeosample",
                 __LINE__);
    return 1;
  }
  const float* origin = nullptr;
  Bilinear w;
  if (!PlaceProbe(img, x, y, &origin, &w)) return 1;
  if (UseAvx && UseAvx512)
    *error = SampleCompareAvx512(origin, img->lstride, img->cstride, w, ref, weights->data, weights->cstride);
  else if (UseAvx)
    *error = SampleCompareAvx(origin, img->lstride, img->cstride, w, ref, weights->data, weights->cstride);
  else
    *error = SampleComparePlain(origin, img->lstride, img->cstride, w, ref, weights->data, weights->cstride);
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
  // There is no AVX-512 branch here, so UseAvx512 has no effect on this comparison.
  return UseAvx ? CompareProbesAvx(ref, cmp, weights->data, weights->cstride)
                : CompareProbesPlain(ref, cmp, weights->data, weights->cstride);
}
