// Bilinear sampling of one channel image (H rows of W elements after each
// other) in index space: the centre of pixel (r, c) lies at y = r, x = c.
// Taps (y0, x0), (y0, x1), (y1, x0), (y1, x1) with x0 = floor(x), x1 = x0 + 1
// and weights hx * hy, hy * lx, ly * hx, lx * ly (lx = x - x0, hx = 1 - lx),
// summed in that order.
//   Zero padding: a position outside (-1, W) x (-1, H), also one that is not
// finite, gives 0; a tap outside the image counts as 0.
//   Border padding: the taps are clamped into the image, the weights stay
// those of the position: the image extended by its edge pixels.
#pragma once

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace CoreML {

namespace bilinear_pvt {

// An index from a floored position that may be huge or not finite, within
// [-1, limit]; where it lies beyond, both taps clamp alike.
inline int32_t tapIndex(float floored, int32_t limit) {
  if (!(floored >= -1.0f)) return -1;
  return floored > float(limit) ? limit : static_cast<int32_t>(floored);
}

// Weights rounded to Weight (float, or half on the half paths).
template <class Weight>
struct Weights {
  Weights(float y, float x, float fy, float fx) {
    const Weight lx = Weight(x - fx), ly = Weight(y - fy);
    const Weight hx = Weight(1.0f - float(lx)), hy = Weight(1.0f - float(ly));
    w00 = float(Weight(float(hx) * float(hy)));
    w01 = float(Weight(float(hy) * float(lx)));
    w10 = float(Weight(float(ly) * float(hx)));
    w11 = float(Weight(float(lx) * float(ly)));
  }
  float w00, w01, w10, w11;
};

}  // namespace bilinear_pvt

// Elements of type T read as float; the sum in float.
template <class T, class Weight = float>
float sampleZeros(const T* image, int32_t H, int32_t W, float y, float x) {
  if (!(x > -1.0f && x < float(W) && y > -1.0f && y < float(H))) return 0.0f;
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  const bilinear_pvt::Weights<Weight> w(y, x, fy, fx);
  const auto tap = [&](int32_t r, int32_t c) {
    return r >= 0 && r < H && c >= 0 && c < W ? float(image[int64_t(r) * W + c]) : 0.0f;
  };
  return ((w.w00 * tap(y0, x0) + w.w01 * tap(y0, x0 + 1)) + w.w10 * tap(y0 + 1, x0)) +
         w.w11 * tap(y0 + 1, x0 + 1);
}

// An empty image gives 0.
template <class T, class Weight = float>
float sampleBorder(const T* image, int32_t H, int32_t W, float y, float x) {
  if (H < 1 || W < 1) return 0.0f;
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t x0 = bilinear_pvt::tapIndex(fx, W), y0 = bilinear_pvt::tapIndex(fy, H);
  const bilinear_pvt::Weights<Weight> w(y, x, fy, fx);
  const auto tap = [&](int32_t r, int32_t c) {
    return float(image[int64_t(std::clamp(r, 0, H - 1)) * W + std::clamp(c, 0, W - 1)]);
  };
  return ((w.w00 * tap(y0, x0) + w.w01 * tap(y0, x0 + 1)) + w.w10 * tap(y0 + 1, x0)) +
         w.w11 * tap(y0 + 1, x0 + 1);
}

// The half samplers of the half CPU paths: fractions, weights and the sum
// rounded to half as each is formed.
template <class T>
T bilinear_sample_zeros(const T* image, int32_t H, int32_t W, T y, T x);
template <class T>
T bilinear_sample_border(const T* image, int32_t H, int32_t W, T y, T x);

template <>
inline Imath::half bilinear_sample_zeros<Imath::half>(const Imath::half* image, int32_t H,
                                                      int32_t W, Imath::half y, Imath::half x) {
  return Imath::half(sampleZeros<Imath::half, Imath::half>(image, H, W, float(y), float(x)));
}

template <>
inline Imath::half bilinear_sample_border<Imath::half>(const Imath::half* image, int32_t H,
                                                       int32_t W, Imath::half y, Imath::half x) {
  return Imath::half(sampleBorder<Imath::half, Imath::half>(image, H, W, float(y), float(x)));
}

}  // namespace CoreML

namespace CoreML {

// A value of the CPU paths rounded to their element type (unchanged for
// float).
template <class T>
float roundedTo(float v) {
  return float(T(v));
}

// The sample of a CPU path at a position already rounded to T: the float
// rules, or the half samplers.
template <class T>
T bilinearSample(bool zeroPadding, const T* image, int32_t H, int32_t W, float y, float x) {
  if constexpr (std::is_same_v<T, Imath::half>)
    return zeroPadding ? bilinear_sample_zeros<T>(image, H, W, T(y), T(x))
                       : bilinear_sample_border<T>(image, H, W, T(y), T(x));
  else
    return zeroPadding ? sampleZeros<T>(image, H, W, y, x) : sampleBorder<T>(image, H, W, y, x);
}

}  // namespace CoreML
