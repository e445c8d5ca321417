// The colour stages: levels, exposure, hue and saturation, and the colour
// map over a working rectangle, with their output and ownership rules.
#include "image/colorpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/capsule.h"
#include "image/colormap.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void UsePool(bool on) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  ThePool = on ? pool : nullptr;
}

// Applies FixColor to one pixel of a fresh image of the kind.
std::vector<double> FixPixel(int kind, std::vector<double> rgb, double low, double mid, double high, double exposure,
                             double saturation, double hue) {
  ImgBuffer* img = NewImgBuffer(1, 1, kind, kind);
  if (kind == kDepthFloat) {
    const float p[3] = {float(rgb[0]), float(rgb[1]), float(rgb[2])};
    img->PutRowFloat(0, 0, 1, p);
  } else if (kind == kDepth16) {
    const uint16_t p[4] = {uint16_t(rgb[0]), uint16_t(rgb[1]), uint16_t(rgb[2]), 0};
    img->PutRow16(0, 0, 1, p);
  } else {
    const uint8_t p[3] = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])};
    img->PutRow8(0, 0, 1, p);
  }
  int borrowed = 0;
  ImgBuffer* out = FixColor(nullptr, 0, img, &borrowed, low, mid, high, exposure, saturation, hue);
  std::vector<double> got(3);
  if (kind == kDepthFloat) {
    float p[3];
    out->GetRowFloat(0, 0, 1, p);
    got = {p[0], p[1], p[2]};
  } else if (kind == kDepth16) {
    uint16_t p[4];
    out->GetRow16(0, 0, 1, p);
    got = {double(p[0]), double(p[1]), double(p[2])};
  } else {
    uint8_t p[3];
    out->GetRow8(0, 0, 1, p);
    got = {double(p[2]), double(p[1]), double(p[0])};
  }
  EXPECT_EQ(out, img);  // whole and owned: in place
  delete out;
  return got;
}

TEST(FixColor, PixelCases) {
  struct Case {
    const char* what;
    int kind;
    std::vector<double> in;
    double low, mid, high, exposure, saturation, hue;
    std::vector<double> out;
    double tolerance;
  };
  const Case cases[] = {
      {"8-bit exposure 2", kDepth8, {100, 200, 0}, 0, 0.5, 1, 2, 1, 0, {200, 255, 0}, 0},
      {"16-bit exposure -2", kDepth16, {65535, 1000, 3}, 0, 0.5, 1, -2, 1, 0, {32768, 500, 2}, 0},
      {"float levels", kDepthFloat, {1.0, 0.9, 0.05}, 0.1, 0.5, 0.9, 0, 1, 0, {1.125, 1.0, 1e-10}, 1e-6},
      {"float hue 180 on red", kDepthFloat, {1, 0, 0}, 0, 0.5, 1, 0, 1, kPi, {0, 0.59786, 0.59799}, 5e-6},
      {"8-bit saturation 0", kDepth8, {255, 0, 0}, 0, 0.5, 1, 0, 0, 0, {76, 76, 76}, 0},
      {"16-bit gamma", kDepth16, {16384, 0, 65535}, 0, 0.25, 1, 0, 1, 0, {32768, 0, 65535}, 0},
      // Left as given: levels that span nothing are skipped, a mid at an end
      // is kept inside.
      {"high below low", kDepthFloat, {0.3, 0.6, 2}, 0.8, 0.5, 0.2, 0, 1, 0, {0.3, 0.6, 2}, 1e-7},
      {"high equal to low", kDepth8, {10, 128, 250}, 0.5, 0.5, 0.5, 0, 1, 0, {10, 128, 250}, 0},
      {"mid at low", kDepthFloat, {0.05, 0.5, 1}, 0.1, 0.1, 1, 0, 1, 0, {0.23714, 0.95058, 1}, 1e-4},
      {"mid at high", kDepth16, {0, 32768, 65535}, 0, 1, 1, 0, 1, 0, {0, 0, 65535}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> got = FixPixel(c.kind, c.in, c.low, c.mid, c.high, c.exposure, c.saturation, c.hue);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(got[k]));
      EXPECT_NEAR(got[k], c.out[k], c.tolerance) << k;
    }
  }
}

// A 16-bit image with a gradient and an alpha plane.
ImgBuffer* Gradient16(int w, int h) {
  ImgBuffer* img = NewImgBuffer(w, h, kDepth16, kDepth16);
  img->AllocAlpha(kAlphaPlane);
  std::vector<uint16_t> row(4 * w);
  std::vector<uint8_t> alpha(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[4 * x] = static_cast<uint16_t>((x * 977 + y * 131) % 65536);
      row[4 * x + 1] = static_cast<uint16_t>((x * 37 + y * 3001) % 65536);
      row[4 * x + 2] = static_cast<uint16_t>((x * y * 7) % 65536);
      row[4 * x + 3] = 0;
      alpha[x] = static_cast<uint8_t>(x + y);
    }
    img->PutRow16(0, y, w, row.data());
    img->PutAlphaRow(0, y, w, alpha.data());
  }
  return img;
}

std::vector<uint16_t> Pixels16(ImgBuffer* img) {
  std::vector<uint16_t> out(4 * static_cast<size_t>(img->Wid()) * img->Hei());
  for (int y = 0; y < img->Hei(); ++y) img->GetRow16(0, y, img->Wid(), &out[4 * static_cast<size_t>(y) * img->Wid()]);
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 0;
  return out;
}

// In place and into a new image (borrowed), with the table alone and with
// hue and saturation, serial and on the pool: all agree.
TEST(FixColor, EveryRoadGivesTheSameResult) {
  for (double hue : {0.0, 0.7}) {
    SCOPED_TRACE(hue);
    std::vector<std::vector<uint16_t>> results;
    for (int parallel = 0; parallel < 2; ++parallel)
      for (int borrow = 0; borrow < 2; ++borrow) {
        UsePool(parallel != 0);
        ImgBuffer* img = Gradient16(37, 300);
        int borrowed = borrow;
        ImgBuffer* out = FixColor(nullptr, parallel, img, &borrowed, 0.1, 0.4, 0.9, 0.5, hue ? 1.3 : 1, hue);
        EXPECT_EQ(out == img, borrow == 0);
        results.push_back(Pixels16(out));
        if (out != img) delete img;
        delete out;
      }
    UsePool(false);
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << i;
  }
}

TEST(FixColor, BorrowedAndCapsuledImagesGetANewOutput) {
  // Borrowed: a new image with the alpha; the input untouched and still ours.
  ImgBuffer* img = Gradient16(8, 4);
  const std::vector<uint16_t> before = Pixels16(img);
  int borrowed = 1;
  ImgBuffer* out = FixColor(nullptr, 0, img, &borrowed, 0, 0.5, 1, 1, 1, 0);
  ASSERT_NE(out, img);
  EXPECT_EQ(borrowed, 0);
  EXPECT_EQ(Pixels16(img), before);
  uint8_t a[8];
  out->GetAlphaRow(0, 3, 8, a);
  EXPECT_EQ(a[5], 8);
  delete out;
  delete img;
  // A capsule, not borrowed: an output of the bounds' size in a capsule of
  // the frame's size; the input is consumed.
  ImgBuffer* inner = Gradient16(5, 3);
  ImgBuffer* framed = new ImgCapsule(inner, 20, 10, 4, 6);
  borrowed = 0;
  out = FixColor(nullptr, 0, framed, &borrowed, 0, 0.5, 1, 2, 1, 0);
  ASSERT_NE(out, framed);
  EXPECT_EQ(out->Wid(), 20);
  EXPECT_EQ(out->Hei(), 10);
  RECT r;
  out->GetBounds(&r);
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right, 9);
  EXPECT_EQ(r.bottom, 9);
  uint16_t px[4];
  out->GetRow16(4, 6, 1, px);
  EXPECT_EQ(px[0], 0);  // 0 stays 0 under any gain
  out->GetRow16(5, 6, 1, px);
  EXPECT_EQ(px[0], 1954);  // 977 doubled
  delete out;
}

// A 2 x 2 x 2 table that inverts every channel, with one reference.
ColorMap* InvertingMap() {
  ColorMap* map = new ColorMap;
  map->nR = map->nG = map->nB = 2;
  map->AllocCube();
  for (int i = 0; i < 8; ++i) {
    const float p[3] = {float(1 - (i & 1)), float(1 - ((i >> 1) & 1)), float(1 - ((i >> 2) & 1))};
    map->AddCubePoint(p);
  }
  map->AddRef();
  return map;
}

TEST(ApplyColorMap, MapsTheWorkingRectangle) {
  ColorMap* map = InvertingMap();
  FetchSpec spec;
  spec.colorMap = map;  // borrowed: given back below
  PrepSpecHolder holder{&spec};
  for (int parallel = 0; parallel < 2; ++parallel) {
    UsePool(parallel != 0);
    ImgBuffer* img = Gradient16(40, 50);
    const std::vector<uint16_t> before = Pixels16(img);
    int borrowed = 0;
    const RECT work = {3, 2, 30, 45};
    ImgBuffer* out = ApplyColorMap(&holder, parallel, img, &borrowed, work);
    ASSERT_NE(out, img);
    EXPECT_EQ(out->Wid(), 40);
    const std::vector<uint16_t> after = Pixels16(out);
    for (int y : {2, 20, 44})
      for (int x : {3, 17, 29}) {
        const size_t i = 4 * (static_cast<size_t>(y) * 40 + x);
        EXPECT_NEAR(after[i], 65535 - before[i], 2) << x << "," << y;
      }
    EXPECT_EQ(after[0], 0);  // outside the rectangle: the capsule's black
    uint8_t a[27];
    out->GetAlphaRow(3, 10, 27, a);
    EXPECT_EQ(a[0], 13);
    delete out;
  }
  UsePool(false);
  // A float image maps through the float cells.
  ImgBuffer* img = NewImgBuffer(2, 1, kDepthFloat, kDepthFloat);
  const float in[6] = {0.25f, 0.5f, 1.5f, std::nanf(""), 0, 1};
  img->PutRowFloat(0, 0, 2, in);
  int borrowed = 0;
  ImgBuffer* out = ApplyColorMap(&holder, 0, img, &borrowed, RECT{0, 0, 2, 1});
  EXPECT_EQ(out, img);
  float got[6];
  out->GetRowFloat(0, 0, 2, got);
  const float want[6] = {0.75f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << k;
  delete out;
  spec.colorMap = nullptr;
  ColorMap::Release(map);
}

// A rectangle reaching past the image is cut to it: rows outside were read
// and written out of bounds.
TEST(ApplyColorMap, ARectanglePastTheImageIsCut) {
  ColorMap* map = InvertingMap();
  FetchSpec spec;
  spec.colorMap = map;
  PrepSpecHolder holder{&spec};
  ImgBuffer* img = Gradient16(6, 5);
  const std::vector<uint16_t> before = Pixels16(img);
  int borrowed = 0;
  ImgBuffer* out = ApplyColorMap(&holder, 0, img, &borrowed, RECT{-100, -3, 4000, 90});
  EXPECT_EQ(out, img);  // the whole image, in place
  const std::vector<uint16_t> after = Pixels16(out);
  for (size_t i = 0; i < after.size(); i += 4) EXPECT_NEAR(after[i], 65535 - before[i], 2) << i;
  delete out;
  spec.colorMap = nullptr;
  ColorMap::Release(map);
}

TEST(ApplyColorMap, NoMapLeavesTheImage) {
  FetchSpec spec;
  PrepSpecHolder holder{&spec};
  ImgBuffer* img = Gradient16(4, 4);
  int borrowed = 1;
  EXPECT_EQ(ApplyColorMap(&holder, 0, img, &borrowed, RECT{0, 0, 4, 4}), img);
  EXPECT_EQ(borrowed, 1);
  delete img;
}

}  // namespace
