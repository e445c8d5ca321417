#include "solver/tests/bundlefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/globals.h"
#include "solver/bundle.h"
#include "solver/netrms.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"

namespace {

class NoPool : public testing::Test {
 protected:
  void SetUp() override {
    saved = ThePool;
    ThePool = nullptr;
  }
  void TearDown() override { ThePool = saved; }
  ParallelPool* saved = nullptr;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void ExpectSame(const BundleProblem& a, const BundleProblem& b) {
  EXPECT_EQ(a.focal, b.focal);
  EXPECT_EQ(a.k1, b.k1);
  EXPECT_EQ(a.k2, b.k2);
  ASSERT_EQ(a.cameras.size(), b.cameras.size());
  ASSERT_EQ(a.points.size(), b.points.size());
  ASSERT_EQ(a.markers.size(), b.markers.size());
  for (size_t i = 0; i < a.cameras.size(); ++i) {
    EXPECT_EQ(a.cameras[i].image, b.cameras[i].image);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a.cameras[i].R[k], b.cameras[i].R[k]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.cameras[i].t[k], b.cameras[i].t[k]);
  }
  for (size_t i = 0; i < a.points.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.points[i].X[k], b.points[i].X[k]);
  for (size_t i = 0; i < a.markers.size(); ++i) {
    EXPECT_EQ(a.markers[i].track, b.markers[i].track);
    EXPECT_EQ(a.markers[i].x, b.markers[i].x);
    EXPECT_EQ(a.markers[i].y, b.markers[i].y);
  }
}

// A generated problem written and read back is the same problem, and in a
// solver fixture it reproduces the generator's residuals: its RMS in hpix
// is the RMS of the noise in pixels (none without noise), and the lens
// converts back to the file's focal, k1 and k2.
TEST_F(NoPool, GeneratedProblemsRoundTrip) {
  const struct {
    SynthPath path;
    double noise;
  } cases[] = {{SynthPath::kDolly, 0.5}, {SynthPath::kPan, 0.8}, {SynthPath::kTripod, 0.3},
               {SynthPath::kDolly, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.path) << " noise " << c.noise);
    SynthOptions o;
    o.path = c.path;
    o.noise = c.noise;
    o.frames = 12;
    o.points = 40;
    o.gap = 0.1;
    const SynthProblem s = MakeSynthProblem(o);
    ASSERT_GT(s.problem.markers.size(), 200u);
    const std::string stem = testing::TempDir() + "synth_roundtrip";
    std::string error;
    ASSERT_TRUE(WriteSynthProblem(s, stem, &error)) << error;
    BundleProblem back;
    ASSERT_TRUE(ReadBundleFile(stem + ".bundle", &back, &error)) << error;
    ExpectSame(s.problem, back);
    EXPECT_NE(Slurp(stem + ".truth.txt").find("camera 11 "), std::string::npos);

    CrankFixture fx;
    int unused = -1;
    ASSERT_TRUE(LoadBundleProblem(back, &fx, 0, 0, &error, &unused)) << error;
    EXPECT_EQ(unused, 0);
    ASSERT_EQ(BuildLayout(&fx.crank), 1);
    ParNetRMS(&fx.crank, 0);
    const double want = SynthRMS(s);
    EXPECT_NEAR(fx.crank.objTracks[0]->err, want, 2e-3 * want + 2e-4);
    double focal, k1, k2;
    BundleLensOf(fx.crank.lensTracks[0], &focal, &k1, &k2);
    EXPECT_NEAR(focal, s.problem.focal, 1e-9 * focal);
    EXPECT_NEAR(k1, s.problem.k1, 1e-12);
    EXPECT_NEAR(k2, s.problem.k2, 1e-12);
  }
}

// The zoom path's truth changes the focal from frame to frame; the file
// holds one, so its problem is not noise alone.
TEST_F(NoPool, ZoomPathTruthCarriesEveryFocal) {
  SynthOptions o;
  o.path = SynthPath::kZoom;
  o.frames = 10;
  o.noise = 0;
  const SynthProblem s = MakeSynthProblem(o);
  ASSERT_EQ(s.focal.size(), 10u);
  EXPECT_EQ(s.focal[0], s.problem.focal);
  EXPECT_NEAR(s.focal[9], 1.6 * o.focal, 1e-9);
  EXPECT_LT(SynthRMS(s), 1e-4);  // the markers' rounding to floats
}

// The lattice path's markers are exactly the true projections, through the
// file's floats and into the solver's observations.
TEST_F(NoPool, LatticePathMarkersAreExact) {
  const SynthOptions o = LatticeShotOptions();
  const SynthProblem s = MakeSynthProblem(o);
  ASSERT_GT(s.problem.markers.size(), 600u);
  for (double r : s.residual) ASSERT_EQ(r, 0);
  const std::string stem = testing::TempDir() + "synth_lattice";
  std::string error;
  ASSERT_TRUE(WriteSynthProblem(s, stem, &error)) << error;
  BundleProblem back;
  ASSERT_TRUE(ReadBundleFile(stem + ".bundle", &back, &error)) << error;
  ExpectSame(s.problem, back);
  CrankFixture fx;
  ASSERT_TRUE(LoadBundleProblem(back, &fx, 0, 0, &error)) << error;
  ASSERT_EQ(BuildLayout(&fx.crank), 1);
  EXPECT_EQ(ParNetRMS(&fx.crank, 0), 0);
}

// A published file, built byte by byte in either byte order: every count,
// number and coordinate is a 32-bit word in the order the first byte gives
// ('v' little-endian, 'V' big), the rotation stored by columns. The letters
// of another format are refused.
TEST_F(NoPool, PublishedFilesInEitherByteOrder) {
  auto build = [](char order) {
    std::string b = {order, 'P'};
    auto word = [&](uint32_t w) {
      for (int i = 0; i < 4; ++i) b += static_cast<char>(w >> (8 * (order == 'v' ? i : 3 - i)));
    };
    auto real = [&](float f) {
      uint32_t w;
      std::memcpy(&w, &f, 4);
      word(w);
    };
    for (float v : {1200.f, 960.f, 540.f, -0.05f, 0.01f, 0.f, 0.f, 0.f}) real(v);
    word(1);  // cameras
    word(7);  // image
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f}) real(v);  // by columns
    for (float v : {0.5f, -1.f, 4.f}) real(v);
    word(1);  // points
    word(3);  // track
    for (float v : {1.f, 2.f, 30.f}) real(v);
    word(1);  // markers
    word(7), word(3), real(961.5f), real(539.25f);
    return b;
  };
  for (char order : {'v', 'V'}) {
    SCOPED_TRACE(order);
    const std::string b = build(order);
    BundleProblem p;
    std::string error;
    ASSERT_TRUE(ParseBundleProblem(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &p, &error))
        << error;
    EXPECT_EQ(p.focal, 1200);
    EXPECT_EQ(p.ppy, 540);
    EXPECT_FLOAT_EQ(p.k1, -0.05f);
    ASSERT_EQ(p.cameras.size(), 1u);
    EXPECT_EQ(p.cameras[0].image, 7);
    const double rows[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.cameras[0].R[i], rows[i]) << i;
    EXPECT_EQ(p.cameras[0].t[2], 4);
    ASSERT_EQ(p.points.size(), 1u);
    EXPECT_EQ(p.points[0].track, 3);
    EXPECT_EQ(p.points[0].X[2], 30);
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].image, 7);
    EXPECT_EQ(p.markers[0].track, 3);
    EXPECT_EQ(p.markers[0].x, 961.5);
    EXPECT_EQ(p.markers[0].y, 539.25);
  }
  for (char other : {'L', 'B'}) {
    const std::string b = other + build('v').substr(1);
    BundleProblem p;
    std::string error;
    EXPECT_FALSE(ParseBundleProblem(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &p, &error));
    EXPECT_NE(error.find("byte order"), std::string::npos) << error;
  }
}

// A file written on the other byte order reads the same.
TEST_F(NoPool, OtherByteOrder) {
  SynthOptions o;
  o.frames = 3;
  o.points = 5;
  const SynthProblem s = MakeSynthProblem(o);
  const std::string path = testing::TempDir() + "synth_order.bundle";
  std::string error;
  ASSERT_TRUE(WriteBundleFile(path, s.problem, &error));
  std::string b = Slurp(path);
  b[0] = b[0] == 'v' ? 'V' : 'v';
  for (size_t i = 2; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  BundleProblem back;
  ASSERT_TRUE(ParseBundleProblem(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &back,
                                 &error))
      << error;
  ExpectSame(s.problem, back);
}

// Damaged and hostile files: each refused with its reason, the output left
// as it was; a count far beyond the file's size allocates nothing.
TEST_F(NoPool, DamagedFilesAreRefused) {
  SynthOptions o;
  o.frames = 2;
  o.points = 3;
  const SynthProblem s = MakeSynthProblem(o);
  const std::string path = testing::TempDir() + "synth_good.bundle";
  std::string error;
  ASSERT_TRUE(WriteBundleFile(path, s.problem, &error));
  const std::string good = Slurp(path);
  auto withCount = [&](size_t at, int32_t n) {
    std::string b = good;
    std::memcpy(&b[at], &n, 4);
    return b;
  };
  const size_t cams = 2 + 8 * 4;
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "byte order"},
      {"unknown byte order", "XP" + good.substr(2), "byte order"},
      {"not pixels", good.substr(0, 1) + "N" + good.substr(2), "pixel units"},
      {"ends in the intrinsics", good.substr(0, 10), "intrinsics"},
      {"huge camera count", withCount(cams, 0x7fffffff), "camera count"},
      {"negative camera count", withCount(cams, -1), "camera count"},
      {"ends in the markers", good.substr(0, good.size() - 3), "marker count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BundleProblem out;
    out.focal = 7;
    error.clear();
    EXPECT_FALSE(ParseBundleProblem(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                    c.bytes.size(), &out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(out.focal, 7);
    EXPECT_TRUE(out.cameras.empty());
  }
  BundleProblem tangential = s.problem;
  tangential.p1 = 1e-3;
  CrankFixture fx;
  EXPECT_FALSE(LoadBundleProblem(tangential, &fx, 0, 0, &error));
  EXPECT_NE(error.find("tangential"), std::string::npos);
  EXPECT_EQ(fx.crank.lensTracks.Count(), 0);
}

}  // namespace
