#include "prep/lumachroma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/capsule.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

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

}  // namespace
