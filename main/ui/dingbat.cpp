/*
 * Renders small vector marks into 32-bit bitmaps by supersampling and blends them into a device
 * context. Update compares size and colours with those it kept, then runs Layout and samples
 * ClassifyPoint, whose result indexes the colour list from GetColors or is negative for
 * transparent. Draw makes the bitmap on first use, so Update has to come before it. The shapes
 * work in coordinates centred on the mark, with y growing downwards.
 */
#include "ui/dingbat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "prefs/wfprefs.h"

namespace {
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

uint32_t CurrentColour(int number) {
  return TheWFPrefs ? static_cast<uint32_t>(TheWFPrefs->GetColor(PREF_COLOR, number)) : 0;
}
}  // namespace

Dingbat::~Dingbat() { Forget(); }

void Dingbat::Forget() {
  std::free(numbers_);
  std::free(values_);
  std::free(samples_);
  std::free(pixels_);
  std::free(pixels2x_);
  numbers_ = nullptr;
  values_ = nullptr;
  samples_ = nullptr;
  pixels_ = pixels2x_ = nullptr;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

int Dingbat::Update(int w, int h) {
  const int* list = nullptr;
  int n = GetColors(&list);
  // The result is 2 when the kept image still holds and 1 otherwise. A failed allocation leaves
  // count at 0, so the next call with colours to show tries again.
  bool same = n == count && w == width && h == height && (n == 0 || numbers_);
  for (int i = 0; same && i < n; ++i) {
    same = numbers_[i] == list[i] && values_[i] == CurrentColour(list[i]);
  }
  if (same) return 2;
  Forget();
  width = w;
  height = h;
  count = n;
  if (n > 0) {
    numbers_ = static_cast<int*>(RetryMalloc(n * sizeof *numbers_));
    values_ = static_cast<uint32_t*>(RetryMalloc(n * sizeof *values_));
    samples_ = static_cast<double(*)[4]>(RetryMalloc(n * sizeof *samples_));
    if (!numbers_ || !values_ || !samples_) {
      Forget();
      count = 0;
      return 1;
    }
    for (int i = 0; i < n; ++i) {
      numbers_[i] = list[i];
      values_[i] = CurrentColour(list[i]);
      samples_[i][0] = values_[i] & 0xFF;
      samples_[i][1] = (values_[i] >> 8) & 0xFF;
      samples_[i][2] = (values_[i] >> 16) & 0xFF;
      samples_[i][3] = GetOpacity(i);
    }
  }
  Layout();
  pixels_ = Render(1);
  pixels2x_ = Render(2);
  return 1;
}

uint8_t* Dingbat::Render(int scale) {
  const int W = width * scale, H = height * scale;
  if (W <= 0 || H <= 0) return nullptr;
  auto* out = static_cast<uint8_t*>(RetryMalloc(static_cast<size_t>(W) * H * 4));
  if (!out) return nullptr;
  // One pixel is p units wide and holds 8 by 8 samples, q apart and centred in their cells. At
  // scale 1 and width 16 the first x is -8 + 1/16 = -7.9375.
  const double p = 1.0 / scale, q = p / 8;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      double S = 0, SR = 0, SG = 0, SB = 0;
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          double x = -width / 2.0 + q / 2 + c * p + i * q;
          double y = -height / 2.0 + q / 2 + r * p + j * q;
          int slot = ClassifyPoint(x, y);
          if (slot < 0 || slot >= count) continue;
          const double* s = samples_[slot];
          // Weighting by opacity keeps transparent samples from tinting an edge. With 32 of 64
          // samples at opacity 255, alpha is 8160 / 64 = 127.5, rounded to 128, while the colour
          // stays undiluted.
          S += s[3];
          SR += s[3] * s[0];
          SG += s[3] * s[1];
          SB += s[3] * s[2];
        }
      }
      uint8_t* px = out + 4 * (static_cast<size_t>(r) * W + c);
      if (S == 0) {
        std::memset(px, 0, 4);
      } else {
        px[0] = static_cast<uint8_t>(RoundEven(SR / S));
        px[1] = static_cast<uint8_t>(RoundEven(SG / S));
        px[2] = static_cast<uint8_t>(RoundEven(SB / S));
        px[3] = static_cast<uint8_t>(RoundEven(S / 64));
      }
    }
  }
  return out;
}

void Dingbat::Draw(HDC dc, int x, int y) {
  if (pixels_) {
    // The bitmap copies the pixels and takes over the double-resolution ones.
    bitmap_ = CreateBitmap(width, height, 1, 32, pixels_);
    std::free(pixels_);
    pixels_ = nullptr;
    if (bitmap_ && pixels2x_) {
      SetBitmapBits2x(bitmap_, pixels2x_);
    } else {
      std::free(pixels2x_);
    }
    pixels2x_ = nullptr;
  }
  if (!bitmap_) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, width, height, mem, 0, 0, width, height, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Points whose projection falls outside the segment are rejected, so the ends are flat and callers
// round a joint with NearPoint. The squared distance is cross * cross / len2: for (0, 0)-(4, 0)
// and the point (2, 1) it is 16 / 16 = 1.
bool NearSegment(double x, double y, double x0, double y0, double x1, double y1, double r) {
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  if (len2 <= 0) return false;
  double t = ((x - x0) * dx + (y - y0) * dy) / len2;
  if (t < 0 || t > 1) return false;
  double cross = (x - x0) * dy - (y - y0) * dx;
  return cross * cross / len2 <= r * r;
}

bool NearPoint(double x, double y, double px, double py, double r) {
  return (x - px) * (x - px) + (y - py) * (y - py) <= r * r;
}

void Chexbox::Layout() {
  m_ = std::nearbyint(width / 8.0);
  a_ = width / 2.0;
  b_ = height / 2.0;
  // The tick's scale grows in steps of 0.5 while the next step still fits. Width 24 gives m_ = 3
  // and a limit of 10.125, which admits 1.5 (8.25) but not 2 (11).
  s_ = 1;
  while (a_ - m_ + 1.125 >= (s_ + 0.5) * 5.5) s_ += 0.5;
}

int Chexbox::ClassifyPoint(double x, double y) {
  if (state_ == 0 || state_ == 3) {
    const double c = m_ + 0.5;
    if (state_ == 3 && std::fabs(x) <= c && std::fabs(y) <= c) return 0;
    bool inner = x > -a_ + m_ && x < a_ - m_ && y > -b_ + m_ && y < b_ - m_;
    return inner ? -1 : 0;
  }
  // The remaining states fill the whole box with slot 1 and lay the tick over it in slot 2.
  const double s = s_, r = 1.5 * s;
  if (NearSegment(x, y, -4 * s, 0, -s, -3 * s, r) ||
      NearSegment(x, y, -s, -3 * s, 4 * s, 4 * s, r) || NearPoint(x, y, -s, -3 * s, r))
    return 2;
  return 1;
}

int RadioDot::ClassifyPoint(double x, double y) {
  const double d2 = x * x + y * y, R = radius_;
  // Squared distances avoid a root. State 1 is a disc with a dot of radius 2; otherwise a ring two
  // units thick remains.
  if (state_ == 1) {
    if (d2 < 4) return 2;
    return d2 < R * R ? 0 : -1;
  }
  if (d2 < (R - 2) * (R - 2)) return -1;
  return d2 < R * R ? 0 : -1;
}

int DropArr::ClassifyPoint(double x, double y) {
  const double u = u_;
  bool on = NearSegment(x, y, -4 * u, 2 * u, 0, -3 * u, u) ||
            NearSegment(x, y, 0, -3 * u, 4 * u, 2 * u, u) || NearPoint(x, y, 0, -3 * u, u);
  return on ? 0 : -1;
}

int DropArr::GetColors(const int** list) {
  // The lists are static because the caller reads them after the return.
  static const int kEnabled[] = {265};
  static const int kDisabled[] = {264};
  *list = state_ ? kDisabled : kEnabled;
  return 1;
}
