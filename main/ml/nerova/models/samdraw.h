// The prompts drawn on the segmentation preview: positive points and boxes
// in green, negative points in red, into a planar (CHW) buffer of three
// channels that covers rect. A pixel outside rect is skipped, never
// wrapped, and each drawing loops over its part inside rect only, so a
// prompt far outside costs no more than one inside.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"

namespace ML::SAM::Util {

// Nearest integer, halves away from zero, as the drawing has always placed
// prompts: 0.49999997 is the largest float below one half. The value is
// clamped to lo .. hi first, so the conversion is defined for any input.
inline int64_t roundClamped(float v, int64_t lo, int64_t hi) {
  const float r = std::trunc(v + std::copysign(0.49999997f, v));
  if (!(r >= float(lo))) return lo;  // NaN too
  if (r > float(hi)) return hi;
  return static_cast<int64_t>(r);
}

namespace detail {

// Columns lo .. hi (inclusive) cut to the rectangle's x range, and the same
// for rows; empty when begin > end.
inline std::pair<int64_t, int64_t> clip(int64_t lo, int64_t hi, int32_t begin, int32_t end) {
  return {std::max<int64_t>(lo, begin), std::min<int64_t>(hi, int64_t(end) - 1)};
}

template <class T>
void fill(T* data, const T* colour, const Image::Rect& rect, int64_t x0, int64_t x1, int64_t y0,
          int64_t y1) {
  const auto [cx0, cx1] = clip(x0, x1, rect.x0, rect.x1);
  const auto [cy0, cy1] = clip(y0, y1, rect.y0, rect.y1);
  const int64_t w = int64_t(rect.x1) - rect.x0, h = int64_t(rect.y1) - rect.y0;
  for (int64_t y = cy0; y <= cy1; ++y)
    for (int64_t x = cx0; x <= cx1; ++x)
      for (int c = 0; c < 3; ++c) data[c * h * w + (y - rect.y0) * w + (x - rect.x0)] = colour[c];
}

// Far enough outside the rectangle that nothing of a dot or an outline
// reaches into it, near enough that no arithmetic overflows.
constexpr int64_t kMargin = 4;

}  // namespace detail

// The 3 x 3 dot around the rounded point.
template <class T>
void drawPoint(T* data, T* colour, const std::pair<float, float>& point, Image::Rect rect) {
  const int64_t cx = roundClamped(point.first, rect.x0 - detail::kMargin, rect.x1 + detail::kMargin);
  const int64_t cy = roundClamped(point.second, rect.y0 - detail::kMargin, rect.y1 + detail::kMargin);
  detail::fill(data, colour, rect, cx - 1, cx + 1, cy - 1, cy + 1);
}

// A 4-pixel outline from one pixel before to two after each rounded edge;
// a reversed box collapses to its first corner's column or row.
template <class T>
void drawBoundingBox(T* data, T* colour, Image::RectF box, Image::Rect rect) {
  const int64_t xlo = rect.x0 - detail::kMargin, xhi = rect.x1 + detail::kMargin;
  const int64_t ylo = rect.y0 - detail::kMargin, yhi = rect.y1 + detail::kMargin;
  const int64_t left = roundClamped(box.x0, xlo, xhi);
  const int64_t right = std::max(roundClamped(box.x1, xlo, xhi), left);
  const int64_t top = roundClamped(box.y0, ylo, yhi);
  const int64_t bottom = std::max(roundClamped(box.y1, ylo, yhi), top);
  detail::fill(data, colour, rect, left, right, top - 1, top + 2);
  detail::fill(data, colour, rect, left, right, bottom - 1, bottom + 2);
  detail::fill(data, colour, rect, left - 1, left + 2, top, bottom);
  detail::fill(data, colour, rect, right - 1, right + 2, top, bottom);
}

// data: the preview, 3 x height x width values of T over rect.
template <class T>
void drawPoints(char* data, const std::vector<std::pair<float, float>>& positive,
                const std::vector<std::pair<float, float>>& negative,
                const std::vector<Image::RectF>& boxes, Image::Rect rect) {
  T* pixels = reinterpret_cast<T*>(data);
  T green[3] = {T(0.0f), T(255.0f), T(0.0f)};
  T red[3] = {T(255.0f), T(0.0f), T(0.0f)};
  for (const auto& p : positive) drawPoint(pixels, green, p, rect);
  for (const auto& p : negative) drawPoint(pixels, red, p, rect);
  for (const Image::RectF& b : boxes) drawBoundingBox(pixels, green, b, rect);
}

}  // namespace ML::SAM::Util
