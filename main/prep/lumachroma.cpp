// BlurLumaChroma: see the header.
#include "prep/lumachroma.h"

#include <algorithm>
#include <cmath>

#include "core/kernels.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "platform/win32.h"
#include "prep/gaussblur.h"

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

double Sanitised(double width) { return std::isfinite(width) && width > 0 ? width : 0.0; }

void SetUpPlane(BlurPlane* plane, int w, int h, double width, int maxRadius) {
  plane->width = w;
  plane->height = h;
  plane->pixels.assign(static_cast<size_t>(w) * h, 0.0f);
  plane->kernel = LumaChromaKernel(width, maxRadius);
  plane->radius = static_cast<int>(plane->kernel.size() / 2);
  plane->scratch.assign(static_cast<size_t>(w) + 2 * size_t(plane->radius), 0.0f);
  plane->out.assign(w, 0.0f);
}

}  // namespace

std::vector<float> LumaChromaKernel(double width, int maxRadius) {
  const double s = Sanitised(width);
  const int radius = GaussRadius(s, false, maxRadius);
  std::vector<float> taps(2 * size_t(radius) + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double r = i == 0 ? 0.0 : i / s;
    taps[i + radius] = static_cast<float>(std::exp(-r * r));
    sum += taps[i + radius];
  }
  for (float& t : taps) t = static_cast<float>(t / sum);
  return taps;
}

void BlurPlaneRow(BlurPlane* plane, int y) {
  const int w = plane->width, r = plane->radius;
  float* row = plane->Row(y);
  float* s = plane->scratch.data();
  std::copy(row, row + w, s + r);
  std::fill(s, s + r, row[0]);
  std::fill(s + r + w, s + 2 * r + w, row[w - 1]);
  const float* k = plane->kernel.data() + r;
  float* out = plane->out.data();
  for (int x = 0; x < w; ++x) out[x] = k[0] * s[r + x];
  for (int i = 1; i <= r; ++i) {
    VecAddScaled(out, s + r + i, w, k[i]);
    VecAddScaled(out, s + r - i, w, k[i]);
  }
  std::copy(out, out + w, row);
}

void BlurPlaneColumnsAdd(BlurPlane* plane, int y, const float* kernel, int taps, float* rgb, float cR, float cG,
                         float cB) {
  const int w = plane->width, h = plane->height, r = taps / 2;
  const float* k = kernel + r;
  float* out = plane->out.data();
  const float* centre = plane->Row(y);
  for (int x = 0; x < w; ++x) out[x] = k[0] * centre[x];
  for (int i = 1; i <= r; ++i) {
    VecAddScaled(out, plane->Row(std::max(y - i, 0)), w, k[i]);
    VecAddScaled(out, plane->Row(std::min(y + i, h - 1)), w, k[i]);
  }
  for (int x = 0; x < w; ++x) {
    rgb[3 * x] += cR * out[x];
    rgb[3 * x + 1] += cG * out[x];
    rgb[3 * x + 2] += cB * out[x];
  }
}

namespace {

// Row y of a plane unblurred vertically, added as BlurPlaneColumnsAdd adds.
void PlaneRowAdd(BlurPlane* plane, int y, float* rgb, float cR, float cG, float cB) {
  const float* p = plane->Row(y);
  for (int x = 0; x < plane->width; ++x) {
    rgb[3 * x] += cR * p[x];
    rgb[3 * x + 1] += cG * p[x];
    rgb[3 * x + 2] += cB * p[x];
  }
}

void AddVertical(BlurPlane* plane, int y, const std::vector<float>& kernel, float* rgb, float cR, float cG,
                 float cB) {
  if (kernel.size() < 3)
    PlaneRowAdd(plane, y, rgb, cR, cG, cB);
  else
    BlurPlaneColumnsAdd(plane, y, kernel.data(), static_cast<int>(kernel.size()), rgb, cR, cG, cB);
}

}  // namespace

ImgBuffer* BlurLumaChroma(ImgBuffer* image, int* borrowed, double sigmaLuma, double sigmaChroma,
                          double pixelAspect) {
  RECT b;
  image->GetBounds(&b);
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return image;
  const double aspect = std::isfinite(pixelAspect) && pixelAspect > 0 ? pixelAspect : 1.0;
  const int maxRadius = std::max(image->Wid(), image->Hei());
  BlurPlane y, u, v;
  SetUpPlane(&y, w, h, sigmaLuma, maxRadius);
  SetUpPlane(&u, w, h, sigmaChroma, maxRadius);
  SetUpPlane(&v, w, h, sigmaChroma, maxRadius);
  const std::vector<float> lumaV = LumaChromaKernel(Sanitised(sigmaLuma) / aspect, maxRadius);
  const std::vector<float> chromaV = LumaChromaKernel(Sanitised(sigmaChroma) / aspect, maxRadius);

  std::vector<float> rgb(3 * size_t(w));
  for (int r = 0; r < h; ++r) {
    image->GetRowFloat(b.left, b.top + r, w, rgb.data());
    float *py = y.Row(r), *pu = u.Row(r), *pv = v.Row(r);
    for (int x = 0; x < w; ++x) {
      const float R = rgb[3 * x], G = rgb[3 * x + 1], B = rgb[3 * x + 2];
      py[x] = Luma(R, G, B);
      pu[x] = -0.09991f * R - 0.33609f * G + 0.436f * B;
      pv[x] = 0.615f * R - 0.55861f * G - 0.05639f * B;
    }
    if (y.radius > 0) BlurPlaneRow(&y, r);
    if (u.radius > 0) {
      BlurPlaneRow(&u, r);
      BlurPlaneRow(&v, r);
    }
  }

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
  for (int r = 0; r < h; ++r) {
    std::fill(rgb.begin(), rgb.end(), 0.0f);
    AddVertical(&y, r, lumaV, rgb.data(), 1, 1, 1);
    AddVertical(&u, r, chromaV, rgb.data(), 0, kUToG, kUToB);
    AddVertical(&v, r, chromaV, rgb.data(), kVToR, kVToG, 0);
    for (int x = 0; x < w; ++x) IntoRange(&rgb[3 * x]);
    target->PutRowFloat(tx, ty + r, w, rgb.data());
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
