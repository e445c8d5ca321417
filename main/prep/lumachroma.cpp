// BlurLumaChroma: see the header.
#include "prep/lumachroma.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "core/cpufeatures.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "core/base/win32.h"
#include "prep/gaussblur.h"
#include "prep/lumachroma_pvt.h"

namespace {

// Colour-difference weights of U and V in R, G and B on the way back.
constexpr float kUToG = -0.21482f, kUToB = 2.12798f;
constexpr float kVToR = 1.28033f, kVToG = -0.38059f;

float Luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// Moves the pixel towards its luma until every component is at least 0,
// then until every one is at most 1 (a luma above 1 scales to white first).
void IntoRange(float* p) {
  float l = Luma(p[0], p[1], p[2]);
  if (p[0] < 0 || p[1] < 0 || p[2] < 0) {
    if (l < 0) {
      p[0] = p[1] = p[2] = 0;
      return;
    }
    float q = 1;
    for (int c = 0; c < 3; ++c)
      if (p[c] < 0 && p[c] != l) q = std::min(q, -l / (p[c] - l));
    for (int c = 0; c < 3; ++c) p[c] = std::max(0.0f, (p[c] - l) * q + l);
  }
  if (p[0] > 1 || p[1] > 1 || p[2] > 1) {
    l = Luma(p[0], p[1], p[2]);
    if (l > 1) {
      for (int c = 0; c < 3; ++c) p[c] /= l;
      l = 1;
    }
    float q = 1;
    for (int c = 0; c < 3; ++c)
      if (p[c] > 1 && p[c] != l) q = std::min(q, (1 - l) / (p[c] - l));
    for (int c = 0; c < 3; ++c) p[c] = std::min(1.0f, (p[c] - l) * q + l);
  }
}

// Four pixels of an RGB row into R, G and B vectors: four overlapping
// loads (each reads one float past its pixel, so rows carry a spare one)
// and a transpose.
inline void LoadRgb4(const float* p, __m128* r, __m128* g, __m128* b) {
  __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 3), a2 = _mm_loadu_ps(p + 6), a3 = _mm_loadu_ps(p + 9);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  *r = a0, *g = a1, *b = a2;
}

// The reverse: each store's spare lane is overwritten by the next one's
// pixel, the last one's by the row's spare float.
inline void StoreRgb4(float* p, __m128 r, __m128 g, __m128 b) {
  __m128 a3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(r, g, b, a3);
  _mm_storeu_ps(p, r);
  _mm_storeu_ps(p + 3, g);
  _mm_storeu_ps(p + 6, b);
  _mm_storeu_ps(p + 9, a3);
}

inline __m128 Mix(__m128 a, float ka, __m128 b, float kb, __m128 c, float kc) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ka), a), _mm_mul_ps(_mm_set1_ps(kb), b)),
                    _mm_mul_ps(_mm_set1_ps(kc), c));
}

// The row's pixels as Y, U and V planes. The vector loop stops short of
// the last pixel, so its spare float is always the next pixel's: the row
// may be an image's own memory.
void ToYuv(const float* rgb, int w, float* py, float* pu, float* pv) {
  int x = 0;
  for (; x + 4 < w; x += 4) {
    __m128 R, G, B;
    LoadRgb4(rgb + 3 * x, &R, &G, &B);
    _mm_storeu_ps(py + x, Mix(R, 0.2126f, G, 0.7152f, B, 0.0722f));
    _mm_storeu_ps(pu + x, Mix(R, -0.09991f, G, -0.33609f, B, 0.436f));
    _mm_storeu_ps(pv + x, Mix(R, 0.615f, G, -0.55861f, B, -0.05639f));
  }
  for (; x < w; ++x) {
    const float R = rgb[3 * x], G = rgb[3 * x + 1], B = rgb[3 * x + 2];
    py[x] = Luma(R, G, B);
    pu[x] = -0.09991f * R - 0.33609f * G + 0.436f * B;
    pv[x] = 0.615f * R - 0.55861f * G - 0.05639f * B;
  }
}

// Y, U and V back to an RGB row in range: the sums of adding each plane
// into the row in turn, without their zero terms. Only pixels outside
// [0, 1] take the slow way. As in ToYuv, nothing past the row's last pixel
// is written.
void ToRgb(const float* py, const float* pu, const float* pv, int w, float* rgb) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
  int x = 0;
  for (; x + 4 < w; x += 4) {
    const __m128 Y = _mm_loadu_ps(py + x), U = _mm_loadu_ps(pu + x), V = _mm_loadu_ps(pv + x);
    const __m128 R = _mm_add_ps(Y, _mm_mul_ps(_mm_set1_ps(kVToR), V));
    const __m128 G = _mm_add_ps(_mm_add_ps(Y, _mm_mul_ps(_mm_set1_ps(kUToG), U)), _mm_mul_ps(_mm_set1_ps(kVToG), V));
    const __m128 B = _mm_add_ps(Y, _mm_mul_ps(_mm_set1_ps(kUToB), U));
    const __m128 out = _mm_or_ps(_mm_or_ps(_mm_or_ps(_mm_cmplt_ps(R, zero), _mm_cmpgt_ps(R, one)),
                                           _mm_or_ps(_mm_cmplt_ps(G, zero), _mm_cmpgt_ps(G, one))),
                                 _mm_or_ps(_mm_cmplt_ps(B, zero), _mm_cmpgt_ps(B, one)));
    StoreRgb4(rgb + 3 * x, R, G, B);
    if (const int m = _mm_movemask_ps(out))
      for (int i = 0; i < 4; ++i)
        if (m & (1 << i)) IntoRange(rgb + 3 * (x + i));
  }
  for (; x < w; ++x) {
    float* p = rgb + 3 * x;
    p[0] = py[x] + kVToR * pv[x];
    p[1] = py[x] + kUToG * pu[x] + kVToG * pv[x];
    p[2] = py[x] + kUToB * pu[x];
    IntoRange(p);
  }
}

bool UseFma() { return (ProcessorFeatures() & (PF_AVX2 | PF_FMA)) == (PF_AVX2 | PF_FMA); }

// The row pass of a plane row, in into out.
void RowPass(const BlurPlane& plane, const float* in, float* out) {
  if (UseFma())
    LumaChromaRowFma(in, plane.width, plane.kernel.data(), plane.radius, out);
  else
    BlurFloatRow(in, plane.width, 1, plane.kernel.data(), plane.radius, out);
}

double Sanitised(double width) { return std::isfinite(width) && width > 0 ? width : 0.0; }

// Ring slots for a vertical reach of rv rows either side: a power of two
// above 2 rv, but no more than one that holds every row.
int RingRows(int rv, int h) {
  int all = 1, p = 1;
  while (all < h) all <<= 1;
  while (p <= 2 * rv && p < all) p <<= 1;
  return p;
}

// Row y's floats in the image's own memory when it is a plain float
// colour image of its full size; else null.
struct DirectRows {
  explicit DirectRows(ImgBuffer* image) {
    ImgLayout layout;
    void* pixels = nullptr;
    if (!image->GetLayout(&layout, &pixels, nullptr) || !pixels) return;
    if (layout.depth != kDepthFloat || layout.channels != 3) return;
    if (layout.width != image->Wid() || layout.height != image->Hei()) return;
    base = static_cast<uint8_t*>(pixels);
    rowBytes = size_t(layout.rowBytes);
  }
  float* Row(int x, int y) const {
    return base ? reinterpret_cast<float*>(base + size_t(y) * rowBytes) + 3 * size_t(x) : nullptr;
  }
  uint8_t* base = nullptr;
  size_t rowBytes = 0;
};

void SetUpPlane(BlurPlane* plane, int w, int h, double width, int maxRadius, int ringRows) {
  plane->width = w;
  plane->height = h;
  plane->mask = ringRows - 1;
  plane->pixels.assign(static_cast<size_t>(w) * ringRows, 0.0f);
  plane->kernel = LumaChromaKernel(width, maxRadius);
  plane->radius = static_cast<int>(plane->kernel.size() / 2);
  plane->out.assign(w, 0.0f);
  plane->out2.assign(w, 0.0f);
}

}  // namespace

std::vector<float> LumaChromaKernel(double width, int maxRadius) {
  const double s = Sanitised(width);
  return GaussFloatKernel(s, GaussRadius(s, false, maxRadius));
}

void BlurPlaneRow(BlurPlane* plane, int y) {
  const int w = plane->width;
  float* row = plane->Row(y);
  RowPass(*plane, row, plane->out.data());
  std::copy(plane->out.begin(), plane->out.begin() + w, row);
}

const float* BlurPlaneColumns(BlurPlane* plane, int y, const float* kernel, int taps) {
  if (taps < 3) return plane->Row(y);
  const int h = plane->height, r = taps / 2;
  plane->column.resize(taps);
  for (int l = 0; l < taps; ++l) plane->column[l] = plane->Row(std::clamp(y + l - r, 0, h - 1));
  BlurFloatColumns(plane->column.data(), taps, kernel, plane->width, plane->out.data());
  return plane->out.data();
}

void BlurPlaneColumnPair(BlurPlane* plane, int y, const float* kernel, int taps, const float** row0,
                         const float** row1) {
  if (taps < 3) {
    *row0 = plane->Row(y);
    *row1 = plane->Row(y + 1);
    return;
  }
  const int h = plane->height, r = taps / 2;
  plane->column.resize(taps + 1);
  for (int l = 0; l <= taps; ++l) plane->column[l] = plane->Row(std::clamp(y + l - r, 0, h - 1));
  if (UseFma())
    LumaChromaColumnPairFma(plane->column.data(), taps, kernel, plane->width, plane->out.data(), plane->out2.data());
  else
    BlurFloatColumnPair(plane->column.data(), taps, kernel, plane->width, plane->out.data(), plane->out2.data());
  *row0 = plane->out.data();
  *row1 = plane->out2.data();
}

void BlurPlaneColumnsAdd(BlurPlane* plane, int y, const float* kernel, int taps, float* rgb, float cR, float cG,
                         float cB) {
  const float* out = BlurPlaneColumns(plane, y, kernel, taps);
  for (int x = 0; x < plane->width; ++x) {
    rgb[3 * x] += cR * out[x];
    rgb[3 * x + 1] += cG * out[x];
    rgb[3 * x + 2] += cB * out[x];
  }
}

ImgBuffer* BlurLumaChroma(ImgBuffer* image, int* borrowed, double sigmaLuma, double sigmaChroma,
                          double pixelAspect) {
  RECT b;
  image->GetBounds(&b);
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return image;
  const double aspect = std::isfinite(pixelAspect) && pixelAspect > 0 ? pixelAspect : 1.0;
  const int maxRadius = std::max(image->Wid(), image->Hei());
  const std::vector<float> lumaV = LumaChromaKernel(Sanitised(sigmaLuma) / aspect, maxRadius);
  const std::vector<float> chromaV = LumaChromaKernel(Sanitised(sigmaChroma) / aspect, maxRadius);
  // Rows are read this far ahead of the rows written, two at a time, so
  // the ring holds every row a vertical pass reaches, and writing in place
  // never overwrites a row still to be read.
  const int ahead = static_cast<int>(std::max(lumaV.size(), chromaV.size()) / 2);
  const int ringRows = RingRows(ahead + 1, h);
  BlurPlane y, u, v;
  SetUpPlane(&y, w, h, sigmaLuma, maxRadius, ringRows);
  SetUpPlane(&u, w, h, sigmaChroma, maxRadius, ringRows);
  SetUpPlane(&v, w, h, sigmaChroma, maxRadius, ringRows);

  ImgBuffer* out = image;
  ImgBuffer* target = image;
  if (*borrowed) {
    target = NewGenericFloat(w, h, nullptr, 0, image->GetWhiteLevel());
    target->MetaCopyFrom(image);
    const bool whole = w == image->Wid() && h == image->Hei();
    out = whole ? target : new ImgCapsule(target, image->Wid(), image->Hei(), b.left, b.top);
  } else {
    image->OwnPixels();
  }
  const int tx = target == image ? b.left : 0, ty = target == image ? b.top : 0;

  // Plain float rows are read and written where they lie; others go
  // through row copies. Writing row r in place is safe: every input row
  // the ring still needs was read before it.
  const DirectRows source(image), dest(target);
  std::vector<float> in(3 * size_t(w) + 1), rgb(3 * size_t(w) + 1);
  // A plane blurred across is converted into its output row and filtered
  // from there into the ring, saving a copy.
  auto into = [](BlurPlane* p, int r) { return p->radius > 0 ? p->out.data() : p->Row(r); };
  auto across = [](BlurPlane* p, int r) {
    if (p->radius > 0) RowPass(*p, p->out.data(), p->Row(r));
  };
  auto readRow = [&](int r) {
    const float* row = source.Row(b.left, b.top + r);
    if (!row) {
      image->GetRowFloat(b.left, b.top + r, w, in.data());
      row = in.data();
    }
    ToYuv(row, w, into(&y, r), into(&u, r), into(&v, r));
    across(&y, r);
    across(&u, r);
    across(&v, r);
  };
  auto writeRow = [&](int r, const float* py, const float* pu, const float* pv) {
    if (float* row = dest.Row(tx, ty + r)) {
      ToRgb(py, pu, pv, w, row);
    } else {
      ToRgb(py, pu, pv, w, rgb.data());
      target->PutRowFloat(tx, ty + r, w, rgb.data());
    }
  };
  const int lumaTaps = int(lumaV.size()), chromaTaps = int(chromaV.size());
  for (int r = 0; r < std::min(ahead, h); ++r) readRow(r);
  // Rows in pairs: the vertical pass reads each ring row once for both. An
  // odd last row is the first of a pair whose second is not written.
  for (int r = 0; r < h; r += 2) {
    for (int k = r + ahead; k <= r + 1 + ahead && k < h; ++k) readRow(k);
    const float *y0, *y1, *u0, *u1, *v0, *v1;
    BlurPlaneColumnPair(&y, r, lumaV.data(), lumaTaps, &y0, &y1);
    BlurPlaneColumnPair(&u, r, chromaV.data(), chromaTaps, &u0, &u1);
    BlurPlaneColumnPair(&v, r, chromaV.data(), chromaTaps, &v0, &v1);
    writeRow(r, y0, u0, v0);
    if (r + 1 < h) writeRow(r + 1, y1, u1, v1);
  }

  if (target != image && image->GetAlphaFormat() == kAlphaPlane) {
    target->AllocAlpha(kAlphaPlane);
    std::vector<uint8_t> alpha(w);
    for (int r = 0; r < h; ++r) {
      image->GetAlphaRow(b.left, b.top + r, w, alpha.data());
      target->PutAlphaRow(0, r, w, alpha.data());
    }
  }
  if (out != image) *borrowed = 0;
  return out;
}
