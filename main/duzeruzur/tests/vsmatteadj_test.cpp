#include "duzeruzur/vsmatteadj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "duzeruzur/tests/testthreads.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

constexpr int W = 24, H = 6;

int64_t EdgeAt(int x, int y) { return (static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x); }

// Columns 0 .. 9 inside the matte (alpha 255, column 9 at `edgeAlpha`),
// the rest outside; every row its own colour, so the nearest edge pixel's
// colour can be told.
ImgBuffer* HalfMatte(uint8_t edgeAlpha, Tab<int64_t>* edges) {
  ImgBuffer* img = NewGenericFloat(W, H, nullptr, 0, 1.0f);
  img->AddRef();
  img->AllocAlpha(1);
  for (int y = 0; y < H; ++y) {
    std::vector<float> row(3 * W);
    std::vector<uint8_t> alpha(W);
    for (int x = 0; x < W; ++x) {
      row[3 * x] = x < 10 ? 0.1f * y : 0.9f;
      row[3 * x + 1] = x < 10 ? 0.5f : 0.0f;
      row[3 * x + 2] = 0.25f;
      alpha[x] = x < 9 ? 255 : x == 9 ? edgeAlpha : 0;
    }
    img->PutRowFloat(0, y, W, row.data());
    img->PutAlphaRow(0, y, W, alpha.data());
    edges->Add(EdgeAt(9, y));
  }
  edges->Add(EdgeAt(-1, 2));  // outside the image: left out
  edges->Add(EdgeAt(20, 2));  // alpha 0: left out
  return img;
}

uint8_t AlphaAt(ImgBuffer* img, int x, int y) {
  uint8_t a;
  img->GetAlphaRow(x, y, 1, &a);
  return a;
}

TEST(MatteAdjustTest, PullInBlendsTheMatteInFromItsEdge) {
  Tab<int64_t> edges;
  ImgBuffer* img = HalfMatte(204, &edges);
  AdjustMatte(img, edges, 2, 0);
  for (int y = 0; y < H; ++y) {
    // t = ea / 255 + d - 1 (at least 0), d = 9 - x, found only for d < 2.
    EXPECT_EQ(AlphaAt(img, 9, y), 0);  // the edge pixel itself
    EXPECT_EQ(AlphaAt(img, 8, y), std::nearbyint(0.8 * 127.5));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(AlphaAt(img, x, y), 255) << x;
    for (int x = 10; x < W; ++x) {
      EXPECT_EQ(AlphaAt(img, x, y), 0) << x;
      float c[3];
      img->GetRowFloat(x, y, 1, c);
      EXPECT_EQ(c[0], 0.9f) << x;  // outside pixels keep their colour
    }
  }
  img->Release();
}

TEST(MatteAdjustTest, PushOutExtendsTheMatteWithTheEdgeColour) {
  Tab<int64_t> edges;
  ImgBuffer* img = HalfMatte(204, &edges);
  AdjustMatte(img, edges, 0, 3);
  for (int y = 0; y < H; ++y) {
    // The edge pixel: t = max(0, 0.8 + 0 - 1) = 0 gives (0 + 3) / 3 x 255;
    // its neighbour inside (t = 0.8 > pullIn) is left.
    EXPECT_EQ(AlphaAt(img, 9, y), 255);
    EXPECT_EQ(AlphaAt(img, 8, y), 255);
    for (int x = 10; x < 12; ++x) {
      const double t = 0.8 + (x - 9);
      EXPECT_EQ(AlphaAt(img, x, y), std::nearbyint((3 - t) * 85)) << x;
      float c[3];
      img->GetRowFloat(x, y, 1, c);
      EXPECT_FLOAT_EQ(c[0], 0.1f * y) << x;
      EXPECT_FLOAT_EQ(c[1], 0.5f) << x;
    }
    EXPECT_EQ(AlphaAt(img, 12, y), 0);  // d = 3 is not inside the radius
  }
  img->Release();

  // An opaque edge: the pixel beside it has t = 1 + 1.
  Tab<int64_t> solid;
  img = HalfMatte(255, &solid);
  AdjustMatte(img, solid, 0, 3);
  EXPECT_EQ(AlphaAt(img, 9, 0), 255);
  EXPECT_EQ(AlphaAt(img, 10, 0), 85);
  img->Release();
}

TEST(MatteAdjustTest, NothingChangesWithoutEdgePixelsOrWidth) {
  struct Case {
    bool edges;
    double pullIn, pushOut;
  } cases[] = {{false, 2, 3}, {true, 0, 0}, {true, -1, 1}, {true, NAN, 1}};
  for (const Case& c : cases) {
    Tab<int64_t> edges;
    ImgBuffer* img = HalfMatte(204, &edges);
    if (!c.edges) edges.Clear();
    AdjustMatte(img, edges, c.pullIn, c.pushOut);
    for (int x = 0; x < W; ++x) EXPECT_EQ(AlphaAt(img, x, 1), x < 9 ? 255 : x == 9 ? 204 : 0) << x;
    img->Release();
  }
}

TEST(MatteAdjustTest, OneAndFifteenThreadsGiveEqualMattes) {
  // A soft disk on a 200 x 150 image: many tiles, edge pixels in all of them.
  const int w = 200, h = 150;
  std::vector<std::vector<uint8_t>> results;
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), Pool15()}) {
    ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
    img->AddRef();
    img->AllocAlpha(1);
    Tab<int64_t> edges;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x - 100.3, y - 70.6);
        const double a = std::fmin(1.0, std::fmax(0.0, 60 - d));
        const uint8_t alpha = static_cast<uint8_t>(std::lround(a * 255));
        const float c[3] = {x / 200.0f, y / 150.0f, 0.5f};
        img->PutRowFloat(x, y, 1, c);
        img->PutAlphaRow(x, y, 1, &alpha);
        if (alpha > 0 && alpha < 255) edges.Add(EdgeAt(x, y));
      }
    }
    WithPool(pool, [&] { AdjustMatte(img, edges, 6.5, 2.5); });
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 13);
    for (int y = 0; y < h; ++y) {
      img->GetAlphaRow(0, y, w, &out[static_cast<size_t>(y) * w]);
      img->GetRowFloat(0, y, w, reinterpret_cast<float*>(&out[static_cast<size_t>(w) * h + 12 * static_cast<size_t>(y) * w]));
    }
    results.push_back(out);
    img->Release();
  }
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0] == results[1]);
  // Something did change: the ring outside the disk took colour and alpha.
  EXPECT_GT(results[0][70 * w + 100 + 61], 0);
}

}  // namespace
