#include "prep/zazide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/capsule.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"

namespace {

struct Samples {
  std::vector<double> x, y;
};

ZazideCurve Curve(const Samples& s) {
  ZazideCurve c;
  c.Build(s.x.data(), s.y.data(), static_cast<int>(s.x.size()));
  return c;
}

TEST(ZazideCurve, ValuesOfResetCornerAndSmoothCurves) {
  struct Case {
    const char* name;
    Samples s;
    double t, want;
  } cases[] = {
      {"reset colour at 0.3", {{0, 1}, {0, 1}}, 0.3, 0.3},
      {"reset colour at 0", {{0, 1}, {0, 1}}, 0.0, 0.0},
      {"reset colour at 1", {{0, 1}, {0, 1}}, 1.0, 1.0},
      {"reset colour above 1", {{0, 1}, {0, 1}}, 1.7, 1.0},
      {"reset colour below 0", {{0, 1}, {0, 1}}, -0.5, 0.0},
      {"reset saturation", {{0, 1}, {1, 1}}, 0.42, 1.0},
      {"corner, first segment", {{0, 0.5, 0.5, 1}, {0, 0.8, 0.8, 1}}, 0.25, 0.4},
      {"corner, second segment", {{0, 0.5, 0.5, 1}, {0, 0.8, 0.8, 1}}, 0.75, 0.9},
      {"on the corner", {{0, 0.5, 0.5, 1}, {0, 0.8, 0.8, 1}}, 0.5, 0.8},
      // Equal inputs without a doubled point split the curve too.
      {"equal inputs, left", {{0, 0.5, 0.5, 1}, {0, 0.2, 0.6, 1}}, 0.25, 0.1},
      {"equal inputs, right", {{0, 0.5, 0.5, 1}, {0, 0.2, 0.6, 1}}, 0.75, 0.8},
      {"no samples", {{}, {}}, 0.5, 0.0},
      {"one sample", {{0.3}, {0.7}}, 0.9, 0.7},
  };
  for (const Case& c : cases) EXPECT_NEAR(Curve(c.s).Value(c.t), c.want, 1e-12) << c.name;

  // Without the corner the same three points make one smooth spline, off
  // the straight segments.
  const ZazideCurve smooth = Curve({{0, 0.5, 1}, {0, 0.8, 1}});
  EXPECT_NEAR(smooth.Value(0.5), 0.8, 1e-12);
  EXPECT_GT(std::fabs(smooth.Value(0.25) - 0.4), 0.01);
}

// Animated control points may cross or meet at a frame, the first two
// included: the curve stays finite and follows its points in input order.
TEST(ZazideCurve, CrossingAndMeetingPointsGiveFiniteOrderedCurves) {
  struct Case {
    const char* name;
    Samples s;
    double t, want;
  } cases[] = {
      {"first two meet", {{0.2, 0.2, 1}, {0.1, 0.5, 1}}, 0.6, 0.75},
      {"first two meet, below", {{0.2, 0.2, 1}, {0.1, 0.5, 1}}, 0.1, 0.1},
      {"last two meet", {{0, 0.7, 0.7}, {0, 0.35, 0.9}}, 0.35, 0.175},
      {"crossed pair", {{0, 0.6, 0.4, 1}, {0, 0.3, 0.7, 1}}, 0.4, 0.7},
      {"crossed pair at an end", {{1, 0}, {1, 0}}, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    const ZazideCurve curve = Curve(c.s);
    for (double t = -0.1; t <= 1.1; t += 0.01) EXPECT_TRUE(std::isfinite(curve.Value(t))) << c.name << " " << t;
    EXPECT_NEAR(curve.Value(c.t), c.want, 1e-9) << c.name;
  }
  // Crossed points: the spline passes through both at their own inputs.
  const ZazideCurve crossed = Curve({{0, 0.6, 0.4, 1}, {0, 0.3, 0.7, 1}});
  EXPECT_NEAR(crossed.Value(0.6), 0.3, 1e-9);
  // A sample that is not finite is dropped.
  EXPECT_NEAR(Curve({{0, NAN, 1}, {0, 0.5, 1}}).Value(0.5), 0.5, 1e-12);
}

void SetCurve(FetchSpec* spec, int k, const Samples& s) {
  spec->curveMask |= 1 << k;
  for (size_t i = 0; i < s.x.size(); ++i) {
    spec->curveX[k].Add(s.x[i]);
    spec->curveY[k].Add(s.y[i]);
  }
}

void ResetRange(FetchSpec* spec) {
  const double range[4] = {0, 0, 1, 1};
  std::copy(range, range + 4, spec->curveParams);
}

// 8-bit pixels of a one-row image, as B, G, R bytes.
ImgBuffer* Row8(const std::vector<uint8_t>& bgr) {
  const int w = static_cast<int>(bgr.size() / 3);
  ImgBuffer* img = NewGeneric24(w, 1, nullptr, 0);
  img->PutRow8(0, 0, w, bgr.data());
  return img;
}

std::vector<uint8_t> Read8(ImgBuffer* img) {
  std::vector<uint8_t> p(3 * size_t(img->Wid()));
  img->GetRow8(0, 0, img->Wid(), p.data());
  return p;
}

ImgBuffer* RowFloat(const std::vector<float>& rgb) {
  const int w = static_cast<int>(rgb.size() / 3);
  ImgBuffer* img = NewGenericFloat(w, 1, nullptr, 0, 1.0f);
  img->PutRowFloat(0, 0, w, rgb.data());
  return img;
}

std::vector<float> ReadFloat(ImgBuffer* img, int y = 0) {
  std::vector<float> p(3 * size_t(img->Wid()));
  img->GetRowFloat(0, y, img->Wid(), p.data());
  return p;
}

// An identity Y curve alone on 8-bit: the colour goes through the 12-bit
// expansion and the gain, so pixels of luma index 1 and above come back
// as they were and those of index 0 black.
TEST(ApplyZazide, IdentityLumaOn8BitKeepsPixelsAboveLumaIndexZero) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideY, {{0, 1}, {0, 1}});
  const std::vector<uint8_t> in = {3, 0, 0,  0, 0, 6,  10, 20, 30,  255, 255, 255,  0, 255, 0,  200, 7, 90};
  ImgBuffer* img = Row8(in);
  int borrowed = 0;
  ImgBuffer* out = ApplyZazide(spec, 0, img, &borrowed);
  ASSERT_EQ(out, img);  // whole and owned: in place
  std::vector<uint8_t> want = in;
  want[0] = 0;  // blue 3 alone: luma index 0
  EXPECT_EQ(Read8(out), want);
  delete out;
}

// A pixel of luma 0 stays 0 under a Y curve that lifts 0, on both paths.
TEST(ApplyZazide, LumaZeroStaysZeroOnBothPaths) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideY, {{0, 1}, {0.5, 1}});
  int borrowed = 0;
  ImgBuffer* b = ApplyZazide(spec, 0, Row8({0, 0, 0, 3, 0, 0}), &borrowed);
  EXPECT_EQ(Read8(b), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
  delete b;
  ImgBuffer* f = ApplyZazide(spec, 0, RowFloat({0, 0, 0}), &borrowed);
  EXPECT_EQ(ReadFloat(f), (std::vector<float>{0, 0, 0}));
  delete f;
}

// A steep Y curve asks for gains far above 1: bytes stop at 255.
TEST(ApplyZazide, BrighteningNeverWrapsBytes) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideY, {{0, 0.1, 0.1, 1}, {0, 1, 1, 1}});
  SetCurve(&spec, kZazideR, {{0, 1}, {0, 1}});
  int borrowed = 0;
  ImgBuffer* out = ApplyZazide(spec, 0, Row8({200, 0, 0, 0, 0, 250, 255, 255, 255}), &borrowed);
  const std::vector<uint8_t> got = Read8(out);
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[2], 0);
  EXPECT_EQ(got[5], 255);
  EXPECT_EQ(got[8], 255);
  delete out;
}

TEST(ApplyZazide, ColourCurvesOn8BitGoThroughTheirTables) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideR, {{0, 1}, {1, 0}});  // red inverted
  SetCurve(&spec, kZazideB, {{0, 1}, {0, 0}});  // blue off
  int borrowed = 0;
  ImgBuffer* out = ApplyZazide(spec, 0, Row8({10, 20, 30, 200, 100, 0}), &borrowed);
  EXPECT_EQ(Read8(out), (std::vector<uint8_t>{0, 20, 225, 0, 100, 255}));
  delete out;
}

// The float path clamps to the range's outputs; a higher maximum output
// lets values through up to it.
TEST(ApplyZazide, FloatOutputClampsToTheRange) {
  struct Case {
    double maxOut;
    std::vector<float> want;
  } cases[] = {
      {1, {1, 0.5f, 0}},
      {4, {2.5f, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    FetchSpec spec;
    ResetRange(&spec);
    spec.curveParams[2] = spec.curveParams[3] = c.maxOut;
    SetCurve(&spec, kZazideG, {{0, 1}, {0, 1}});
    int borrowed = 0;
    ImgBuffer* out = ApplyZazide(spec, 0, RowFloat({2.5f, 0.5f, -1}), &borrowed);
    EXPECT_EQ(ReadFloat(out), c.want) << c.maxOut;
    delete out;
  }
}

// S at 0 leaves only the luma: an 8-bit image then takes the float path.
TEST(ApplyZazide, ZeroSaturationGivesGreyOn8Bit) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideS, {{0, 1}, {0, 0}});
  int borrowed = 0;
  ImgBuffer* out = ApplyZazide(spec, 0, Row8({0, 0, 255}), &borrowed);
  const std::vector<uint8_t> got = Read8(out);
  // 0.2126 of white.
  EXPECT_NEAR(got[0], 54, 1);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[1], got[2]);
  delete out;
}

// A borrowed image is left as it is; a region smaller than the frame comes
// back in a frame of the input's size with the region's alpha.
TEST(ApplyZazide, BorrowedAndRegionInputs) {
  FetchSpec spec;
  ResetRange(&spec);
  SetCurve(&spec, kZazideR, {{0, 1}, {1, 0}});
  ImgBuffer* img = RowFloat({0.25f, 0.5f, 0.75f, 1, 1, 1});
  img->AllocAlpha(kAlphaPlane);
  const uint8_t alpha[2] = {17, 200};
  img->PutAlphaRow(0, 0, 2, alpha);
  int borrowed = 1;
  ImgBuffer* out = ApplyZazide(spec, 0, img, &borrowed);
  ASSERT_NE(out, img);
  EXPECT_EQ(borrowed, 0);
  EXPECT_EQ(ReadFloat(img), (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 1, 1}));
  EXPECT_EQ(ReadFloat(out), (std::vector<float>{0.75f, 0.5f, 0.75f, 0, 1, 1}));
  uint8_t got[2];
  out->GetAlphaRow(0, 0, 2, got);
  EXPECT_EQ(got[0], 17);
  EXPECT_EQ(got[1], 200);
  delete out;
  delete img;

  ImgBuffer* framed = new ImgCapsule(RowFloat({0.25f, 0.5f, 0.75f, 1, 1, 1}), 5, 3, 1, 1);
  out = ApplyZazide(spec, 0, framed, &borrowed);
  ASSERT_NE(out, framed);
  EXPECT_EQ(out->Wid(), 5);
  EXPECT_EQ(out->Hei(), 3);
  RECT r;
  out->GetBounds(&r);
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{1, 1, 3, 2}));
  EXPECT_EQ(ReadFloat(out, 1), (std::vector<float>{0, 0, 0, 0.75f, 0.5f, 0.75f, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
  delete out;
}

}  // namespace
