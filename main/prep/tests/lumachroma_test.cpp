#include "prep/lumachroma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/capsule.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/tests/vectorpaths.h"

namespace {

// A float image of w x h pixels, all `fill`.
ImgBuffer* Flat(int w, int h, std::vector<float> fill) {
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  std::vector<float> row;
  for (int x = 0; x < w; ++x) row.insert(row.end(), fill.begin(), fill.end());
  for (int y = 0; y < h; ++y) img->PutRowFloat(0, y, w, row.data());
  return img;
}

void Put(ImgBuffer* img, int x, int y, std::vector<float> rgb) { img->PutRowFloat(x, y, 1, rgb.data()); }

std::vector<float> At(ImgBuffer* img, int x, int y) {
  std::vector<float> p(3);
  img->GetRowFloat(x, y, 1, p.data());
  return p;
}

ImgBuffer* Blur(ImgBuffer* img, double luma, double chroma, double aspect = 1) {
  int borrowed = 0;
  return BlurLumaChroma(img, &borrowed, luma, chroma, aspect);
}

// The reach of a blur: the last offset from a grey impulse that is lit.
int Reach(ImgBuffer* img, int cx, int cy, int dx, int dy) {
  int n = 0;
  for (int i = 1;; ++i) {
    const int x = cx + i * dx, y = cy + i * dy;
    if (x >= img->Wid() || y >= img->Hei() || At(img, x, y)[1] <= 0) return n;
    n = i;
  }
}

TEST(BlurLumaChroma, KernelRadiiAndWeights) {
  struct Case {
    double width;
    int radius;
  } cases[] = {{2, 6}, {3, 9}, {1.5, 5}, {0.1, 0}, {0, 0}, {NAN, 0}, {-1, 0}};
  for (const Case& c : cases) {
    const std::vector<float> k = LumaChromaKernel(c.width, 1000);
    EXPECT_EQ(static_cast<int>(k.size()), 2 * c.radius + 1) << c.width;
    double sum = 0;
    for (float t : k) sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-6) << c.width;
  }
  const std::vector<float> k = LumaChromaKernel(2, 1000);
  EXPECT_NEAR(k[7] / k[6], std::exp(-0.25), 1e-6);
  EXPECT_EQ(LumaChromaKernel(500, 40).size(), 81u);
}

// A grey impulse spreads over the luma radius across and the radius over
// the pixel aspect down, and stays grey.
TEST(BlurLumaChroma, LumaSpreadsByItsRadiiAndStaysGrey) {
  struct Case {
    double luma, aspect;
    int across, down;
  } cases[] = {{2, 1, 6, 6}, {3, 2, 9, 5}, {0.1, 1, 0, 0}};
  for (const Case& c : cases) {
    ImgBuffer* img = Flat(41, 41, {0, 0, 0});
    Put(img, 20, 20, {0.9f, 0.9f, 0.9f});
    img = Blur(img, c.luma, 0, c.aspect);
    EXPECT_EQ(Reach(img, 20, 20, 1, 0), c.across) << c.luma;
    EXPECT_EQ(Reach(img, 20, 20, 0, 1), c.down) << c.luma;
    const std::vector<float> p = At(img, 21, 20);
    EXPECT_NEAR(p[0], p[1], 1e-6);
    EXPECT_NEAR(p[2], p[1], 1e-6);
    delete img;
  }
}

// A chroma blur bleeds colour and leaves a black-to-white edge sharp; a
// luma blur does the opposite to a grey edge.
TEST(BlurLumaChroma, ChromaAndLumaBlurTheirOwnPlanes) {
  ImgBuffer* img = Flat(30, 1, {0, 0, 0});
  for (int x = 15; x < 30; ++x) Put(img, x, 0, {1, 1, 1});
  img = Blur(img, 0, 3);
  EXPECT_NEAR(At(img, 14, 0)[1], 0, 1e-5);
  EXPECT_NEAR(At(img, 15, 0)[1], 1, 1e-5);
  delete img;

  img = Flat(30, 1, {0.2f, 0.4f, 0.2f});
  for (int x = 15; x < 30; ++x) Put(img, x, 0, {0.6f, 0.2753f, 0.2f});  // a red of about the same luma
  img = Blur(img, 0, 3);
  EXPECT_GT(At(img, 12, 0)[0], 0.23f);  // red reaches back across the edge
  EXPECT_LT(At(img, 17, 0)[0], 0.57f);
  EXPECT_NEAR(At(img, 0, 0)[0], 0.2f, 1e-4);  // beyond the kernel's reach
  EXPECT_NEAR(At(img, 29, 0)[0], 0.6f, 1e-4);
  delete img;
}

TEST(BlurLumaChroma, PixelsComeBackIntoRangeKeepingTheirHue) {
  struct Case {
    std::vector<float> in, want;
  } cases[] = {
      {{2, 2, 2}, {1, 1, 1}},
      {{1.5f, 0.5f, 0.5f}, {1, 0.635f, 0.635f}},
      {{-1, -1, 0.5f}, {0, 0, 0}},
      {{0.3f, 0.5f, 0.7f}, {0.3f, 0.5f, 0.7f}},
  };
  for (const Case& c : cases) {
    ImgBuffer* img = Blur(Flat(3, 3, c.in), 0.1, 0.1);
    const std::vector<float> p = At(img, 1, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.want[i], 1e-3) << c.in[0] << " " << i;
    delete img;
  }
}

// Only the bounds of a capsule are blurred: its black surround does not
// bleed in, and a borrowed input is left as it was, the result a float
// image of its white level with its metadata and alpha.
TEST(BlurLumaChroma, CapsuleBoundsAndBorrowedInput) {
  ImgBuffer* inner = NewGeneric48(6, 4, nullptr, 0);
  std::vector<float> grey(18, 0.5f);
  for (int y = 0; y < 4; ++y) inner->PutRowFloat(0, y, 6, grey.data());
  inner->AllocAlpha(kAlphaPlane);
  const uint8_t alpha[6] = {1, 2, 3, 4, 5, 6};
  inner->PutAlphaRow(0, 2, 6, alpha);
  inner->MetaSet("reel", "A001");
  ImgBuffer* img = new ImgCapsule(inner, 20, 12, 7, 4);

  int borrowed = 1;
  ImgBuffer* out = BlurLumaChroma(img, &borrowed, 2, 2, 1);
  ASSERT_NE(out, img);
  EXPECT_EQ(borrowed, 0);
  EXPECT_EQ(out->Wid(), 20);
  EXPECT_EQ(out->Hei(), 12);
  RECT r;
  out->GetBounds(&r);
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{7, 4, 13, 8}));
  EXPECT_EQ(out->FloatKind(), 2);
  EXPECT_STREQ(out->MetaFind("reel"), "A001");
  for (int y = 4; y < 8; ++y)
    for (int x = 7; x < 13; ++x) EXPECT_NEAR(At(out, x, y)[1], 0.5f, 1e-4) << x << "," << y;
  uint8_t got[6];
  out->GetAlphaRow(7, 6, 6, got);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 6), std::vector<uint8_t>(alpha, alpha + 6));
  delete out;

  // In place the same bounds are written back.
  Put(img, 9, 5, {0.5f, 0.5f, 1.0f});
  ImgBuffer* same = BlurLumaChroma(img, &borrowed, 2, 0, 1);
  EXPECT_EQ(same, img);
  EXPECT_NEAR(At(img, 7, 4)[0], 0.5f, 1e-3);
  delete img;
}

// The blur against a direct sum in double: each plane filtered across and
// down with its kernel, edge pixels repeated, then back to RGB. Colours
// stay near grey so no pixel needs bringing into range. Heights below the
// vertical reach, different luma and chroma reaches and a non-square
// pixel check that every row the vertical pass reaches is the right one;
// a pixel aspect of 100 leaves no vertical pass at all. Both the vector
// passes and the 128-bit ones.
TEST(BlurLumaChroma, MatchesADirectSeparableSum) {
  struct Case {
    int w, h;
    double luma, chroma, aspect;
  } cases[] = {{37, 23, 2, 0.5, 1}, {19, 5, 3, 1, 1}, {12, 40, 0.7, 2.5, 0.5}, {9, 1, 1, 2, 1}, {33, 17, 0, 3, 2},
               {16, 6, 2, 1.5, 100}};
  const double toYuv[3][3] = {{0.2126, 0.7152, 0.0722}, {-0.09991, -0.33609, 0.436}, {0.615, -0.55861, -0.05639}};
  const double toRgb[3][3] = {{1, 0, 1.28033}, {1, -0.21482, -0.38059}, {1, 2.12798, 0}};
  BothPaths([&] {
    for (const Case& c : cases) {
      std::vector<float> px(3 * size_t(c.w) * c.h);
      unsigned seed = 12345u + unsigned(c.w);
      auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xffff; };
      for (size_t i = 0; i < px.size(); i += 3) {
        const float grey = 0.3f + 0.4f * float(next()) / 65535;
        for (int k = 0; k < 3; ++k) px[i + k] = grey + 0.1f * (float(next()) / 65535 - 0.5f);
      }
      ImgBuffer* img = NewGenericFloat(c.w, c.h, nullptr, 0, 1.0f);
      for (int y = 0; y < c.h; ++y) img->PutRowFloat(0, y, c.w, px.data() + 3 * size_t(c.w) * y);
      int borrowed = 1;
      ImgBuffer* out = BlurLumaChroma(img, &borrowed, c.luma, c.chroma, c.aspect);

      const int big = std::max(c.w, c.h);
      std::vector<std::vector<double>> planes(3, std::vector<double>(size_t(c.w) * c.h));
      for (int p = 0; p < 3; ++p) {
        const double width = p == 0 ? c.luma : c.chroma;
        const std::vector<float> kh = LumaChromaKernel(width, big), kv = LumaChromaKernel(width / c.aspect, big);
        const int rh = int(kh.size() / 2), rv = int(kv.size() / 2);
        auto in = [&](int x, int y) {
          const float* q = px.data() + 3 * (size_t(c.w) * y + x);
          return toYuv[p][0] * q[0] + toYuv[p][1] * q[1] + toYuv[p][2] * q[2];
        };
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            double sum = 0;
            for (int j = -rv; j <= rv; ++j)
              for (int i = -rh; i <= rh; ++i)
                sum += double(kv[j + rv]) * kh[i + rh] * in(std::clamp(x + i, 0, c.w - 1), std::clamp(y + j, 0, c.h - 1));
            planes[p][size_t(c.w) * y + x] = sum;
          }
      }
      double worst = 0;
      std::vector<float> row(3 * size_t(c.w));
      for (int y = 0; y < c.h; ++y) {
        out->GetRowFloat(0, y, c.w, row.data());
        for (int x = 0; x < c.w; ++x)
          for (int k = 0; k < 3; ++k) {
            const size_t at = size_t(c.w) * y + x;
            const double want = toRgb[k][0] * planes[0][at] + toRgb[k][1] * planes[1][at] + toRgb[k][2] * planes[2][at];
            worst = std::max(worst, std::fabs(want - row[3 * x + k]));
          }
      }
      EXPECT_LT(worst, 2e-6) << c.w << "x" << c.h << " luma " << c.luma << " chroma " << c.chroma;
      // The borrowed input is untouched.
      std::vector<float> back(3 * size_t(c.w));
      img->GetRowFloat(0, c.h - 1, c.w, back.data());
      EXPECT_EQ(back, std::vector<float>(px.end() - 3 * c.w, px.end()));
      // Blurred in its own memory, the image gives the same pixels: no row is
      // overwritten before the vertical pass has read it, and no write runs
      // past a row's end.
      int own = 0;
      ImgBuffer* inPlace = BlurLumaChroma(img, &own, c.luma, c.chroma, c.aspect);
      EXPECT_EQ(inPlace, img);
      std::vector<float> mine(3 * size_t(c.w));
      int differ = 0;
      for (int y = 0; y < c.h; ++y) {
        out->GetRowFloat(0, y, c.w, row.data());
        inPlace->GetRowFloat(0, y, c.w, mine.data());
        differ += row != mine;
      }
      EXPECT_EQ(differ, 0) << c.w << "x" << c.h << ": rows that differ in place";
      delete out;
      delete img;
    }
  });
}

// The vertical pass of one plane repeats its edge rows and adds the
// scaled result into an RGB row.
TEST(BlurPlane, ColumnsAddRepeatsEdgeRows) {
  BlurPlane plane;
  plane.width = 2;
  plane.height = 3;
  plane.mask = 3;
  plane.pixels.assign(2 * 4, 0.0f);
  plane.out.assign(2, 0.0f);
  for (int y = 0; y < 3; ++y) plane.Row(y)[0] = plane.Row(y)[1] = float(4 * y);
  const float k[3] = {0.25f, 0.5f, 0.25f};
  struct Case {
    int y;
    float want;
  } cases[] = {{0, 1}, {1, 4}, {2, 7}};
  for (const Case& c : cases) {
    std::vector<float> rgb(6, 1.0f);
    BlurPlaneColumnsAdd(&plane, c.y, k, 3, rgb.data(), 1, 2, 0);
    EXPECT_EQ(rgb, (std::vector<float>{1 + c.want, 1 + 2 * c.want, 1, 1 + c.want, 1 + 2 * c.want, 1})) << c.y;
  }
}

}  // namespace
