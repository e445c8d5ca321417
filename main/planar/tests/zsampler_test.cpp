// Bilinear samples at the image's edges and beyond, the weight channel of
// every channel count, the eight-wide and plain paths against each other,
// and the start-up kernel tables.
#include "planar/zsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "planar/zsampler_pvt.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A w x h image at frame origin (xorg, yorg) whose channel c holds the plane
// v = 10 x + 100 y + 1000 c in frame coordinates (channel 0 of a 2- or
// 4-channel image is a weight of 0.5 instead), so bilinear values are exact.
ZImage* PlaneImage(int w, int h, int n, int xorg, int yorg) {
  ZImage* img = ZImageNew(w, h, n);
  img->xorg = xorg, img->yorg = yorg;
  for (int c = 0; c < n; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img->Row(y, c)[x] = (n % 2 == 0 && c == 0) ? 0.5f : float(10 * (x + xorg) + 100 * (y + yorg) + 1000 * c);
  return img;
}

float Plane(float x, float y, int c) { return 10 * x + 100 * y + 1000 * c; }

struct Sampled {
  std::vector<float> w;  // weight channel
  std::vector<std::vector<float>> v;  // picture channels
};

// Samples pts of img with the given paths into a sentinel-filled image and
// checks that nothing outside the written runs changed.
// A packed view (when asked) runs its own sample function, or the plain
// stages over its layout when the paths are all plain.
Sampled Sample(const ZImage* img, const std::vector<float>& xs, const std::vector<float>& ys,
               const zsampler_pvt::Paths& paths, bool packed = false) {
  ZSampler* s = packed ? ZMakePackedSampler(img) : ZMakeSampler(img);
  if (!packed) ZPickSampler(s);
  ZPointBlock pts;
  pts.n = (int)xs.size();
  for (int i = 0; i < pts.n; ++i) pts.x[i] = xs[i], pts.y[i] = ys[i];
  const int runs = img->nchan <= 2 ? 2 : 4;
  ZImage* dst = ZImageNew(80, 2, runs);
  for (int i = 0; i < dst->lstride * dst->hei; ++i) dst->data[i] = -7.0f;
  const int64_t offset = dst->lstride + 3;  // row 1, column 3
  if (packed && (paths.avx || paths.mixRows)) s->sample(s, &pts, dst, offset);
  else zsampler_pvt::SampleWith(paths, s, &pts, dst, offset);
  Sampled out;
  for (int i = 0; i < dst->lstride * dst->hei; ++i) {
    const int64_t rel = i - offset;
    const bool written = rel >= 0 && rel % dst->cstride < pts.n && rel / dst->cstride < runs;
    if (!written) {
      EXPECT_EQ(dst->data[i], -7.0f) << "element " << i;
    }
  }
  out.w.assign(dst->data + offset, dst->data + offset + pts.n);
  for (int r = 1; r < runs; ++r)
    out.v.emplace_back(dst->data + offset + r * dst->cstride, dst->data + offset + r * dst->cstride + pts.n);
  ZImageFree(dst);
  std::free(s);
  return out;
}

const zsampler_pvt::Paths kEveryPath[] = {{false, false}, {true, false}, {false, true}, {true, true}};

bool PathRuns(const zsampler_pvt::Paths& p) { return !p.mixRows || (ProcessorFeatures() & PF_AVX2); }

// Positions around a 4 x 3 image at the frame's origin: edges, the half
// pixel past them, extrapolation inside the truncation, beyond, not finite.
TEST(ZBilinearSample, EdgesAndBeyond) {
  struct Case {
    float x, y;
    float weight, value;
  } cases[] = {
      {1.25f, 0.5f, 1, Plane(1.25f, 0.5f, 0)},
      {3, 2, 1, Plane(3, 2, 0)},              // (xmax, ymax): all four corners the same pixel
      {3.5f, 1, 1, Plane(3, 1, 0)},           // xmax + 0.5: in bounds, the last column
      {-0.5f, 1, 1, Plane(-0.5f, 1, 0)},      // xmin - 0.5: in bounds, extrapolated
      {1, -0.75f, 1, Plane(1, -0.75f, 0)},
      {-1.5f, 1, 0, Plane(0, 1, 0)},          // xmin - 1.5: out, clamped edge value
      {4.2f, 2.9f, 0, Plane(3, 2, 0)},
      {1, 3.0f, 0, Plane(1, 2, 0)},
      {1e20f, 1, 0, Plane(3, 1, 0)},
      {-1e20f, -1e20f, 0, Plane(0, 0, 0)},
      {kNaN, 1, 0, 0},
      {1, kNaN, 0, 0},
      {kInf, 1, 0, 0},
      {1, -kInf, 0, 0},
  };
  ZImage* img = PlaneImage(4, 3, 1, 0, 0);
  std::vector<float> xs, ys;
  for (const Case& c : cases) xs.push_back(c.x), ys.push_back(c.y);
  for (const auto& paths : kEveryPath) {
    if (!PathRuns(paths)) continue;
    for (bool packed : {false, true}) {
    Sampled s = Sample(img, xs, ys, paths, packed);
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(s.w[i], cases[i].weight) << i << " avx " << paths.avx << " mix " << paths.mixRows;
      EXPECT_EQ(s.v[0][i], cases[i].value) << i << " avx " << paths.avx << " mix " << paths.mixRows << " " << packed;
    }
    }
  }
  ZImageFree(img);
}

// Each channel count, on an image away from the frame origin: the weight
// run is the indicator or the source weight zeroed outside, then the
// picture channels in order; one point writes one float per run.
TEST(ZBilinearSample, EveryChannelCount) {
  const std::vector<float> xs = {12.5f, 10, 7.5f, 13.25f, kNaN}, ys = {21.5f, 23, 21, 20.5f, 21};
  const float inside[] = {1, 1, 0, 1, 0};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ZImage* img = PlaneImage(6, 4, n, 9, 20);
    const bool ownWeight = n % 2 == 0;
    Sampled s = Sample(img, xs, ys, zsampler_pvt::DefaultPaths());
    ASSERT_EQ(s.v.size(), n <= 2 ? 1u : 3u);
    for (size_t i = 0; i < xs.size(); ++i) {
      EXPECT_EQ(s.w[i], ownWeight ? 0.5f * inside[i] : inside[i]) << i;
      const float cx = std::fmin(14, std::fmax(9, xs[i])), cy = ys[i];
      for (size_t k = 0; k < s.v.size(); ++k) {
        const int c = int(k) + (ownWeight ? 1 : 0);
        const float want = std::isnan(xs[i]) ? 0 : inside[i] ? Plane(xs[i], cy, c) : Plane(std::trunc(cx) < 9 ? 9 : cx, cy, c);
        EXPECT_EQ(s.v[k][i], want) << "point " << i << " run " << k + 1;
      }
    }
    Sampled one = Sample(img, {11.5f}, {22}, zsampler_pvt::DefaultPaths());
    EXPECT_EQ(one.w.size(), 1u);
    EXPECT_EQ(one.v.back()[0], Plane(11.5f, 22, n - 1));
    ZImageFree(img);
  }
}

// Random positions over and around an image of detail, every count of
// points, every channel count: all paths give the same bits.
TEST(ZBilinearSample, PathsAgreeBitForBit) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> pos(-3.0f, 24.0f);
  for (int nch = 1; nch <= 4; ++nch) {
    ZImage* img = ZImageNew(19, 13, nch);
    img->xorg = 2, img->yorg = 1;
    for (int i = 0; i < img->lstride * img->hei; ++i) img->data[i] = std::sin(0.37f * i) * 90.0f;
    for (int n : {1, 7, 8, 16, 33, 64}) {
      std::vector<float> xs(n), ys(n);
      for (int i = 0; i < n; ++i) xs[i] = pos(rng), ys[i] = pos(rng);
      if (n > 7) xs[5] = kNaN, ys[6] = -kInf;
      const Sampled ref = Sample(img, xs, ys, kEveryPath[0]);
      for (int k = 0; k < 2 * (int)std::size(kEveryPath); ++k) {
        const auto& paths = kEveryPath[k / 2];
        const bool packed = k % 2;
        if (!PathRuns(paths)) continue;
        const Sampled got = Sample(img, xs, ys, paths, packed);
        ASSERT_EQ(std::memcmp(got.w.data(), ref.w.data(), n * sizeof(float)), 0) << nch << " " << n << " " << packed;
        for (size_t r = 0; r < ref.v.size(); ++r)
          ASSERT_EQ(std::memcmp(got.v[r].data(), ref.v[r].data(), n * sizeof(float)), 0)
              << nch << " " << n << " run " << r << " avx " << paths.avx << " mix " << paths.mixRows << " packed "
              << packed;
      }
    }
    ZImageFree(img);
  }
}

TEST(ZMakeSampler, ViewOfTheImage) {
  ZImage* img = PlaneImage(6, 4, 3, 9, 20);
  img->srcwid = 640, img->srchei = 480, img->white = 255, img->maxval = 300;
  ZSampler* s = ZMakeSampler(img);
  EXPECT_EQ(s->base + 20 * img->lstride + 9, img->data);
  EXPECT_EQ(s->rowstep, img->lstride * 4);
  EXPECT_EQ(s->pixstep, 4);
  EXPECT_EQ(s->cstride, img->cstride);
  EXPECT_EQ(s->nchin, 3);
  EXPECT_EQ(s->sample, nullptr);
  EXPECT_EQ(s->srcwid, 640);
  EXPECT_EQ(s->srchei, 480);
  EXPECT_EQ(s->xmin, 9);
  EXPECT_EQ(s->ymin, 20);
  EXPECT_EQ(s->xmax, 14);
  EXPECT_EQ(s->ymax, 23);
  EXPECT_EQ(s->white, 255);
  EXPECT_EQ(s->maxval, 300);
  ZPickSampler(s);
  EXPECT_EQ(s->sample, ZBilinearSample3);
  std::free(s);
  ZImageFree(img);
}

const float* Entry(const float* table, int p, int q, int size) { return table + (p * 64 + q) * size; }

TEST(ZKernelTables, KnownEntriesAndLayout) {
  ZBuildKernelTables();
  ASSERT_NE(ZLanczos2Table, nullptr);
  ASSERT_NE(ZLanczos3Table, nullptr);
  ASSERT_NE(ZMitchellTable, nullptr);
  // Lanczos-2 half way: products of -1/16, 9/16, 9/16, -1/16.
  const float* l2 = Entry(ZLanczos2Table, 32, 32, 16);
  const double w1[4] = {-1.0 / 16, 9.0 / 16, 9.0 / 16, -1.0 / 16};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(l2[4 * r + c], w1[r] * w1[c], 1e-7) << r << c;
  EXPECT_NEAR(l2[0], 0.00390625, 1e-8);
  EXPECT_NEAR(l2[1], -0.03515625, 1e-8);
  EXPECT_NEAR(l2[5], 0.31640625, 1e-8);
  // Mitchell at phase 0: 64/81 at the centre, 4/81 beside, 1/324 diagonal, 0 at offset 2.
  const float* m = Entry(ZMitchellTable, 0, 0, 16);
  const double mw[4] = {1.0 / 18, 16.0 / 18, 1.0 / 18, 0};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[4 * r + c], mw[r] * mw[c], 1e-7) << r << c;
  EXPECT_NEAR(m[5], 64.0 / 81, 1e-7);
  EXPECT_NEAR(m[1], 4.0 / 81, 1e-7);
  EXPECT_NEAR(m[0], 1.0 / 324, 1e-8);
  // Lanczos-3: 1 at the centre of phase 0, 0 in its row and column at offset 3,
  // and the four pad floats of every entry 0; every entry sums to 1.
  const float* l3 = Entry(ZLanczos3Table, 0, 0, 40);
  EXPECT_EQ(l3[2 * 6 + 2], 1.0f);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(l3[5 * 6 + k], 0.0f);
    EXPECT_EQ(l3[k * 6 + 5], 0.0f);
  }
  for (int e = 0; e < 64 * 64; ++e) {
    double s3 = 0, s2 = 0, sm = 0;
    for (int k = 0; k < 36; ++k) s3 += ZLanczos3Table[e * 40 + k];
    for (int k = 36; k < 40; ++k) ASSERT_EQ(ZLanczos3Table[e * 40 + k], 0.0f) << e;
    for (int k = 0; k < 16; ++k) s2 += ZLanczos2Table[e * 16 + k], sm += ZMitchellTable[e * 16 + k];
    ASSERT_NEAR(s3, 1.0, 1e-5) << e;
    ASSERT_NEAR(s2, 1.0, 1e-5) << e;
    ASSERT_NEAR(sm, 1.0, 1e-5) << e;
  }
  // A second build changes nothing.
  std::vector<float> before(ZLanczos3Table, ZLanczos3Table + 64 * 64 * 40);
  const float* where = ZLanczos3Table;
  ZBuildKernelTables();
  EXPECT_EQ(ZLanczos3Table, where);
  EXPECT_EQ(std::memcmp(before.data(), ZLanczos3Table, before.size() * sizeof(float)), 0);
}

}  // namespace
