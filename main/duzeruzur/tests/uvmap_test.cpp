#include "duzeruzur/uvmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "image/writerchoice.h"
#include "testing/testutil.h"

namespace {

struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

// A float map of w x h whose pixel centre (x, y), as fractions, addresses
// the position f(x, y); f returns false for an invalid pixel (blue 1).
BufPtr MapOf(int w, int h, const std::function<bool(double, double, double*)>& f, bool alpha = false) {
  BufPtr m(NewGenericFloat(w, h, nullptr, 0, 1));
  if (alpha) m->AllocAlpha(kAlphaPlane);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      double p[2];
      const bool ok = f((i + 0.5) / w, (j + 0.5) / h, p);
      const float px[3] = {ok ? float(p[0]) : 1, ok ? float(1 - p[1]) : 1, ok ? 0.0f : 1.0f};
      m->PutRowFloat(i, j, 1, px);
      const uint8_t a = ok ? 255 : 0;
      if (alpha) m->PutAlphaRow(i, j, 1, &a);
    }
  return m;
}
bool Identity(double x, double y, double* p) {
  p[0] = x, p[1] = y;
  return true;
}
// A barrel distortion about the centre, k on the squared half-diagonal radius.
std::function<bool(double, double, double*)> Radial(double k) {
  return [k](double x, double y, double* p) {
    const double dx = x - 0.5, dy = y - 0.5, s = 1 + k * (dx * dx + dy * dy) / 0.5;
    p[0] = 0.5 + dx * s, p[1] = 0.5 + dy * s;
    return true;
  };
}

TEST(UVMapSampleTest, CentresEdgesAndInvalidCorners) {
  const BufPtr id = MapOf(4, 4, Identity);
  struct Case {
    double x, y;
    bool ok;
    double u, v;
  } cases[] = {
      {0.375, 0.625, true, 0.375, 0.625},  // a pixel centre
      {0.5, 0.5, true, 0.5, 0.5},          // between four centres
      {0.0, 0.0, true, 0.125, 0.125},      // the edge reads the edge pixels
      {-0.125, 1.12, true, 0.125, 0.875},  // up to half a pixel beyond
      {-0.13, 0.5, false, 0, 0},           // farther out
      {0.5, 1.13, false, 0, 0},
      {NAN, 0.5, false, 0, 0},
  };
  for (const Case& c : cases) {
    double p[2] = {-7, -7};
    EXPECT_EQ(SampleUVMap(id.get(), c.x, c.y, p), c.ok) << c.x << " " << c.y;
    if (!c.ok) continue;
    EXPECT_NEAR(p[0], c.u, 1e-7) << c.x << " " << c.y;
    EXPECT_NEAR(p[1], c.v, 1e-7) << c.x << " " << c.y;
  }
  // One valid corner of four (by blue, and by alpha): all take its value.
  for (bool alpha : {false, true}) {
    const BufPtr one = MapOf(2, 2, [](double x, double y, double* p) {
      p[0] = 0.25, p[1] = 0.75;
      return x > 0.5 && y > 0.5;
    }, alpha);
    double p[2];
    ASSERT_TRUE(SampleUVMap(one.get(), 0.3, 0.4, p)) << alpha;
    EXPECT_NEAR(p[0], 0.25, 1e-7);
    EXPECT_NEAR(p[1], 0.75, 1e-7);
    const BufPtr none = MapOf(2, 2, [](double, double, double*) { return false; }, alpha);
    EXPECT_FALSE(SampleUVMap(none.get(), 0.5, 0.5, p)) << alpha;
  }
  // Maps and images narrower or lower than two pixels have no 2 x 2 block.
  for (auto [w, h] : {std::pair{1, 4}, std::pair{4, 1}, std::pair{1, 1}}) {
    const BufPtr thin = MapOf(w, h, Identity);
    double p[2];
    EXPECT_FALSE(SampleUVMap(thin.get(), 0.5, 0.5, p)) << w << "x" << h;
    float rgb[3] = {9, 9, 9};
    int a = 9;
    SampleImageWithAlpha(thin.get(), 0.5, 0.5, rgb, &a);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(InvertUVMap(thin.get(), 4, 4), nullptr);
  }
}

TEST(UVMapInvertTest, SizesOutsideTheLimitsGiveNoMap) {
  const BufPtr id = MapOf(4, 4, Identity);
  for (auto [w, h] : {std::pair{1, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{65537, 2},
                      std::pair{2, 1 << 30}}) {
    EXPECT_EQ(InvertUVMap(id.get(), w, h), nullptr) << w << "x" << h;
  }
}

// The identity map covers the span between its outer pixel centres (it
// reads its edge pixels beyond them): inside it the inverse is the identity,
// outside it stays white with alpha 0.
TEST(UVMapInvertTest, IdentityInvertsToIdentity) {
  for (bool alpha : {false, true}) {
    const BufPtr id = MapOf(8, 6, Identity, alpha);
    const BufPtr inv(InvertUVMap(id.get(), 5, 7));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->GetAlphaFormat(), alpha ? kAlphaPlane : kAlphaNone);
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 5; ++i) {
        const double x = (i + 0.5) / 5, y = (j + 0.5) / 7;
        const bool covered = y >= 0.5 / 6 && y <= 1 - 0.5 / 6;  // x: 0.1 .. 0.9 lies inside
        float p[3];
        inv->GetRowFloat(i, j, 1, p);
        uint8_t a = 255;
        if (alpha) inv->GetAlphaRow(i, j, 1, &a);
        if (!covered) {
          EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(3, 1.0f)) << i << " " << j;
          EXPECT_EQ(a, alpha ? 0 : 255);
          continue;
        }
        EXPECT_NEAR(p[0], x, 1e-6) << i << " " << j;
        EXPECT_NEAR(p[1], 1 - y, 1e-6) << i << " " << j;
        EXPECT_EQ(p[2], 0);
        EXPECT_EQ(a, 255);
      }
  }
}

// The map composed with its inverse is the identity within 1e-4 pixel where
// the inverse is solved; positions the map never reaches stay unsolved.
TEST(UVMapInvertTest, RadialMapComposedWithItsInverseIsTheIdentity) {
  const int w = 64, h = 48;
  const BufPtr map = MapOf(w, h, Radial(0.08));
  const BufPtr inv(InvertUVMap(map.get(), w, h));
  ASSERT_TRUE(inv);
  int solved = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      float p[3];
      inv->GetRowFloat(i, j, 1, p);
      if (p[2] != 0) {
        EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(3, 1.0f)) << i << " " << j;
        continue;
      }
      ++solved;
      double back[2];
      ASSERT_TRUE(SampleUVMap(map.get(), p[0], 1 - p[1], back));
      EXPECT_NEAR(back[0] * w, i + 0.5, 1e-4) << i << " " << j;
      EXPECT_NEAR(back[1] * h, j + 0.5, 1e-4) << i << " " << j;
    }
  // Barrel: the map reaches beyond the image's corners, so all of it solves
  // but the pixels outside what its edge pixels address.
  EXPECT_GT(solved, w * h * 9 / 10);
  // A map squeezed into the left half: the right half cannot be solved.
  const BufPtr half = MapOf(16, 16, [](double x, double y, double* p) {
    p[0] = x / 2, p[1] = y;
    return true;
  }, true);
  const BufPtr back(InvertUVMap(half.get(), 16, 16));
  ASSERT_TRUE(back);
  for (int i : {2, 13}) {
    float p[3];
    uint8_t a;
    back->GetRowFloat(i, 8, 1, p);
    back->GetAlphaRow(i, 8, 1, &a);
    EXPECT_EQ(p[2] == 0, i == 2) << i;
    EXPECT_EQ(a, i == 2 ? 255 : 0) << i;
  }
}

// ---------------------------------------------------------------- applying

BufPtr Smooth(int w, int h, bool alpha) {
  BufPtr b(NewGenericFloat(w, h, nullptr, 0, 1));
  if (alpha) b->AllocAlpha(kAlphaPlane);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const double x = (i + 0.5) / w, y = (j + 0.5) / h;
      const float p[3] = {float(x), float(0.5 + 0.4 * std::sin(6 * x + 3 * y)), float(y * y)};
      b->PutRowFloat(i, j, 1, p);
      const uint8_t a = static_cast<uint8_t>(i * 255 / (w - 1));
      if (alpha) b->PutAlphaRow(i, j, 1, &a);
    }
  return b;
}

TEST(UVMapApplyTest, ResamplesAtMappedPositionsAndBlacksOutTheRest) {
  for (bool imageAlpha : {true, false}) {
    SCOPED_TRACE(imageAlpha ? "image with alpha" : "image without alpha");
    const BufPtr image = Smooth(10, 8, imageAlpha);
    // Columns 0..3 read the image's right edge half a pixel out, 4..5 the
    // image's pixel (2, 3) centre, 6..7 are invalid, 8..9 lie a pixel out.
    const BufPtr map = MapOf(
        10, 2,
        [](double x, double, double* p) {
          if (x < 0.4)
            p[0] = 1.04, p[1] = 0.4375;
          else if (x < 0.6)
            p[0] = 0.25, p[1] = 0.4375;
          else if (x < 0.8)
            return false;
          else
            p[0] = 1.1, p[1] = 0.5;
          return true;
        },
        true);
    const BufPtr out(ApplyUVMap(image.get(), map.get()));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Wid(), 10);
    ASSERT_EQ(out->Hei(), 2);
    // An image without alpha counts as opaque wherever it is read.
    auto at = [&](ImgBuffer* b, int i, int j) {
      std::vector<float> p(3);
      b->GetRowFloat(i, j, 1, p.data());
      uint8_t a = 255;
      if (b->GetAlphaFormat() == kAlphaPlane) b->GetAlphaRow(i, j, 1, &a);
      p.push_back(a);
      return p;
    };
    EXPECT_EQ(at(out.get(), 0, 1), at(image.get(), 9, 3));
    EXPECT_EQ(at(out.get(), 4, 0), at(image.get(), 2, 3));
    EXPECT_EQ(at(out.get(), 6, 0), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(at(out.get(), 9, 1), (std::vector<float>{0, 0, 0, 0}));
  }
}

// Against the outside tool's st-map warp on a mild warp of a smooth image.
TEST(UVMapApplyTest, MatchesTheOutsideStMapWarp) {
  const std::string dir = MakeTempDir("uvapply");
  const int w = 96, h = 64;
  const BufPtr image = Smooth(w, h, false);
  const BufPtr map = MapOf(w, h, Radial(0.05));
  const std::string img = dir + "/img.exr", st = dir + "/map.exr", ref = dir + "/ref.exr";
  ASSERT_EQ(WriteImageFile(img.c_str(), image.get(), "none", 1), 1);
  ASSERT_EQ(WriteImageFile(st.c_str(), map.get(), "none", 1), 1);
  const std::string command = "oiiotool '" + img + "' '" + st + "' --st_warp:flip_t=1:filter=triangle -d float -o '" +
                              ref + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ReadOptions o;
  const BufPtr want(ReadImageFile(ref.c_str(), &o, nullptr));
  ASSERT_TRUE(want);
  const BufPtr got(ApplyUVMap(image.get(), map.get()));
  ASSERT_TRUE(got);
  double worst = 0, moved = 0;  // against the tool, and against the unwarped image
  for (int j = 2; j < h - 2; ++j)
    for (int i = 2; i < w - 2; ++i) {
      float a[3], b[3], c[3];
      got->GetRowFloat(i, j, 1, a);
      want->GetRowFloat(i, j, 1, b);
      image->GetRowFloat(i, j, 1, c);
      for (int k = 0; k < 3; ++k) {
        worst = std::max(worst, double(std::fabs(a[k] - b[k])));
        moved = std::max(moved, double(std::fabs(a[k] - c[k])));
      }
    }
  EXPECT_LT(worst, 1.0 / 255);
  EXPECT_GT(moved, 10.0 / 255);
}

}  // namespace
