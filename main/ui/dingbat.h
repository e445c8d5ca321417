// Small vector glyphs drawn by the custom controls: a point classifier turned
// into anti-aliased 32-bit images at normal and double resolution, coloured
// from the colour preferences and cached for one size. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class Dingbat {
 public:
  virtual ~Dingbat();
  // Colour slot covering (x, y) (origin at the box centre, y upward), or a
  // negative value for transparent.
  virtual int ClassifyPoint(double x, double y) = 0;
  virtual void Layout() {}
  // A static list of colour preference numbers, one per slot; its length.
  virtual int GetColors(const int** list) = 0;
  virtual int GetOpacity(int) { return 255; }

  // 2 when the cached images already fit, 1 after a new render.
  int Update(int w, int h);
  // With the box's top left at (x, y).
  void Draw(HDC dc, int x, int y);
  // width*scale x height*scale pixels, red, green, blue, alpha, bottom row
  // first; malloc'ed, the caller frees it. Null when it cannot be had.
  uint8_t* Render(int scale);

  HBITMAP Bitmap() const { return bitmap_; }

  int32_t width = 0, height = 0, count = 0;

 protected:
  int* numbers_ = nullptr;
  uint32_t* values_ = nullptr;
  double (*samples_)[4] = nullptr;

 private:
  void Forget();
  uint8_t* pixels_ = nullptr;    // normal resolution until the first draw
  uint8_t* pixels2x_ = nullptr;  // double resolution until the first draw
  HBITMAP bitmap_ = nullptr;
};

// Check box: state 0 off, 1 on, 2 disabled, 3 indeterminate.
class Chexbox : public Dingbat {
 public:
  Chexbox(int state, const int* colours) : state_(state), colours_(colours) {}
  int ClassifyPoint(double x, double y) override;
  void Layout() override;
  int GetColors(const int** list) override {
    *list = colours_;
    return 3;
  }

 private:
  int32_t state_;
  const int* colours_;
  double m_ = 0, a_ = 0, b_ = 0, s_ = 1;
};

// Radio dot: state 1 on, 0 off, 2 disabled.
class RadioDot : public Dingbat {
 public:
  RadioDot(int state, const int* colours) : state_(state), colours_(colours) {}
  int ClassifyPoint(double x, double y) override;
  void Layout() override { radius_ = (width - 1) / 2.0 + 0.4; }
  int GetColors(const int** list) override {
    *list = colours_;
    return 3;
  }

 private:
  int32_t state_;
  const int* colours_;
  double radius_ = 0;
};

// Drop-down chevron: state 0 enabled, 1 disabled.
class DropArr : public Dingbat {
 public:
  explicit DropArr(int state) : state_(state) {}
  int ClassifyPoint(double x, double y) override;
  void Layout() override { u_ = width / 16.0; }
  int GetColors(const int** list) override;

 private:
  int32_t state_;
  double u_ = 0;
};

// Whether (x, y) lies within r of the segment, measured perpendicular for
// points whose projection falls inside it (square ends), or within r of the
// point. Distances compare squared; a point exactly at r belongs to it.
bool NearSegment(double x, double y, double x0, double y0, double x1, double y1, double r);
bool NearPoint(double x, double y, double px, double py, double r);
