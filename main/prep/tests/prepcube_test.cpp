/*
 * Checks the colour tables written as text cube files against known numbers and against what
 * PrepCubeParams::Map computes directly. Settings go into a FetchSpec, through Setup into the
 * params, and from there to a writer whose file is read back as lines or through ColorMap. The
 * fixture's tests write to one scratch path again and again, so the lines have to be read afresh
 * after a write. The last test takes its settings from a scene's keyed channel and curve points
 * instead of a FetchSpec.
 */
#include "prep/prepcube.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/colormap.h"
#include "image/fetchspec.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// The points of curve k as parallel lists: Params walks x and takes y at the same index, so y must
// be at least as long.
struct Curve {
  int k;
  std::vector<double> x, y;
};

// Slots 0 and 2 of curveParams bound the input and slots 1 and 3 the output, so range1 and range3
// are the lowest and highest result. With the defaults the range is 0 to 1, no curve is on and
// colours pass unchanged.
PrepCubeParams Params(const std::vector<Curve>& curves = {}, double range1 = 0, double range3 = 1,
                      double sat = 1, double exposure = 0) {
  FetchSpec spec;
  spec.color = sat;
  spec.exposure = exposure;
  const double range[4] = {0, range1, 1, range3};
  for (int i = 0; i < 4; ++i) spec.curveParams[i] = range[i];
  for (const Curve& c : curves) {
    // The curve number serves both as the bit in the mask and as the index of its point lists.
    spec.curveMask |= 1 << c.k;
    for (size_t i = 0; i < c.x.size(); ++i) {
      spec.curveX[c.k].Add(c.x[i]);
      spec.curveY[c.k].Add(c.y[i]);
    }
  }
  PrepCubeParams p;
  p.Setup(spec);
  return p;
}

class PrepCubeTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's where they stand, so the template has to be a writable array and not
  // a string literal.
  void SetUp() override {
    char tmpl[] = "/tmp/prepcubeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/out.cube";
  }
  // rmdir takes only an empty directory, so a partial file beside the output must go as well.
  // Removing a file that is not there merely fails and does no harm.
  void TearDown() override {
    std::remove((path + ".part").c_str());
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Reading stops at the first word that is not a number, so a header line gives an empty list.
  static std::vector<double> Numbers(const std::string& line) {
    std::istringstream s(line);
    std::vector<double> v;
    for (double d; s >> d;) v.push_back(d);
    return v;
  }
  std::string dir, path;
};

TEST_F(PrepCubeTest, DefaultsWriteAnIdentityTableOf8n) {
  ASSERT_TRUE(WritePrepCubeFile(Params(), 64, path.c_str()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 513u);
  EXPECT_EQ(lines[0], "LUT_1D_SIZE 512");
  EXPECT_EQ(lines[1], "0.00000 0.00000 0.00000");
  EXPECT_EQ(lines[512], "1.00000 1.00000 1.00000");
  // Entry e sits on line e + 1, below the header. Five printed decimals round by at most 5e-6,
  // which the 6e-6 tolerance just covers.
  for (int e = 0; e < 512; ++e)
    for (double v : Numbers(lines[e + 1])) ASSERT_NEAR(v, e / 511.0, 6e-6) << e;
}

// Exposure 2 takes white to 2 where the default 0 leaves it at 1, so values above 1 must reach the
// file unclipped. Size 2 gives 8 * 2 = 16 entries and a header.
TEST_F(PrepCubeTest, ExposureDoublesWithoutTheLevelsClamp) {
  ASSERT_TRUE(WritePrepCubeFile(Params({}, 0, 1, 1, 2), 2, path.c_str()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[16], "2.00000 2.00000 2.00000");
}

// Which table each setting needs; S alone mixes chroma, so only a grid holds it.
TEST_F(PrepCubeTest, TableKindFollowsTheSettings) {
  const std::vector<double> id = {0, 1};
  struct Case {
    const char* name;
    PrepCubeParams p;
    const char* header;
    // The header counts as a line: at size 2 a 1-D table has 1 + 16 and a grid 1 + 2 * 2 * 2 = 9.
    size_t lines;
  } cases[] = {
      {"defaults", Params(), "LUT_1D_SIZE 16", 17},
      {"red curve", Params({{kZazideR, id, {0, 0.5}}}), "LUT_1D_SIZE 16", 17},
      {"saturation 0", Params({}, 0, 1, 0), "LUT_3D_SIZE 2", 9},
      {"Y curve", Params({{kZazideY, id, id}}), "LUT_3D_SIZE 2", 9},
      {"S curve alone", Params({{kZazideS, id, {0.5, 0.5}}}), "LUT_3D_SIZE 2", 9},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(WritePrepCubeFile(c.p, 2, path.c_str())) << c.name;
    auto lines = Lines();
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0], c.header) << c.name;
    EXPECT_EQ(lines.size(), c.lines) << c.name;
  }
}

TEST(PrepCubeParams, SaturationZeroGivesRec601Luma) {
  PrepCubeParams p = Params({}, 0, 1, 0);
  const double in[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.6, 0.9}};
  for (auto& c : in) {
    double out[3];
    p.Map(c, out);
    // For {0.2, 0.6, 0.9} this is 0.0598 + 0.3522 + 0.1026 = 0.5146, expected in all three
    // channels.
    double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    for (double v : out) EXPECT_NEAR(v, l, 1e-12);
  }
}

// A halved S curve halves the chroma and keeps the luma; the output range clamps.
TEST(PrepCubeParams, SaturationCurveAndOutputClamp) {
  const std::vector<double> id = {0, 1};
  double out[3];
  const double grey[3] = {0.4, 0.4, 0.4}, red[3] = {1, 0, 0};
  // An S curve flat at 0 takes away all chroma, so red falls to its luma in each channel while
  // grey, which has none, stays at 0.4.
  PrepCubeParams s = Params({{kZazideS, id, {0, 0}}});
  s.Map(red, out);
  // The S curve weighs red by 0.2126, while the saturation setting uses 0.299, so the two
  // constants must not be merged.
  double luma = 0.2126f;
  for (double v : out) EXPECT_NEAR(v, luma, 1e-6);
  s.Map(grey, out);
  for (double v : out) EXPECT_NEAR(v, 0.4, 1e-6);
  // Only the red curve is on, yet green's 0 is raised to 0.1 too: the output range also holds for
  // channels without a curve.
  PrepCubeParams clamp = Params({{kZazideR, id, id}}, 0.1, 0.3);
  clamp.Map(red, out);
  EXPECT_DOUBLE_EQ(out[0], 0.3);
  EXPECT_DOUBLE_EQ(out[1], 0.1);
}

TEST_F(PrepCubeTest, CurveCubeSections) {
  const std::vector<double> id = {0, 1};
  {
    ASSERT_TRUE(WriteCurveCubeFile(Params({{kZazideR, id, {0, 0.5}}}), 2, path.c_str()));
    auto lines = Lines();
    // Two header lines and 32 entries, twice as many as the prep table has at the same size.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "LUT_1D_SIZE 32");
    EXPECT_EQ(lines[1], "LUT_1D_INPUT_RANGE 0.000000 1");
    for (int e = 0; e < 32; ++e) {
      auto v = Numbers(lines[e + 2]);
      ASSERT_EQ(v.size(), 3u);
      EXPECT_NEAR(v[0], 0.5 * e / 31, 6e-6);
      EXPECT_NEAR(v[1], e / 31.0, 6e-6);
      EXPECT_NEAR(v[2], e / 31.0, 6e-6);
    }
  }
  {
    ASSERT_TRUE(WriteCurveCubeFile(Params({{kZazideY, id, id}}), 2, path.c_str()));
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "LUT_3D_SIZE 2");
    EXPECT_EQ(lines[1], "LUT_3D_INPUT_RANGE 0 1");
    EXPECT_EQ(lines[9], "1.00000 1.00000 1.00000");
  }
  {
    ASSERT_TRUE(WriteCurveCubeFile(Params(), 2, path.c_str()));
    EXPECT_TRUE(Lines().empty());
    // Lines() gives an empty list for a missing file too, so opening it again proves that an empty
    // file was really made.
    std::ifstream in(path);
    EXPECT_TRUE(in.good());
  }
}

// The 1-D section declares its range from the minimum input, so its first
// sample must be taken there, not at 0.
TEST_F(PrepCubeTest, CurveCubeSamplesFromTheMinimumInput) {
  FetchSpec spec;
  spec.curveMask = 1 << kZazideG;
  const double range[4] = {0.2, 0, 1, 1};
  for (int i = 0; i < 4; ++i) spec.curveParams[i] = range[i];
  // The curve is the straight line from (0.2, 0.2) to (1, 1), so output equals input and each
  // printed number shows where its sample was taken.
  spec.curveX[kZazideG].Add(0.2), spec.curveX[kZazideG].Add(1);
  spec.curveY[kZazideG].Add(0.2), spec.curveY[kZazideG].Add(1);
  PrepCubeParams p;
  p.Setup(spec);
  ASSERT_TRUE(WriteCurveCubeFile(p, 2, path.c_str()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[1], "LUT_1D_INPUT_RANGE 0.200000 1");
  EXPECT_EQ(lines[2], "0.20000 0.20000 0.20000");
  EXPECT_EQ(lines[33], "1.00000 1.00000 1.00000");
}

TEST_F(PrepCubeTest, SizesBelowTwoAndUncreatableFilesGiveFalse) {
  for (int n : {1, 0, -3}) {
    EXPECT_FALSE(WritePrepCubeFile(Params(), n, path.c_str())) << n;
    EXPECT_FALSE(WriteCurveCubeFile(Params({{kZazideY, {0, 1}, {0, 1}}}), n, path.c_str())) << n;
  }
  std::string missing = dir + "/no/such/folder.cube";
  EXPECT_FALSE(WritePrepCubeFile(Params(), 4, missing.c_str()));
  // With no curve on there would be nothing to write, but a file that cannot be created still
  // counts as a failure.
  EXPECT_FALSE(WriteCurveCubeFile(Params(), 4, missing.c_str()));
}

// A write that fails (a full disk) reports false and leaves the old file whole.
TEST_F(PrepCubeTest, FailedWritesKeepTheOldFile) {
  const std::string old = "old contents\n";
  for (int writer = 0; writer < 2; ++writer) {
    { std::ofstream(path) << old; }
    // The Y curve makes both writers produce a grid, and 8 * 8 * 8 = 512 lines run far past the
    // 64-byte limit.
    PrepCubeParams p = Params({{kZazideY, {0, 1}, {0, 1}}});
    EXPECT_EQ(WriteUnderFileSizeLimit(64, [&] {
                return writer ? WriteCurveCubeFile(p, 8, path.c_str()) : WritePrepCubeFile(p, 8, path.c_str());
              }),
              0)
        << writer;
    EXPECT_EQ(ReadTextFile(path), old) << writer;
  }
}

// The colour-map reader gives back the mapped values at the grid points.
TEST_F(PrepCubeTest, ReadBackMatchesTheMapAtGridPoints) {
  const int n = 5;
  PrepCubeParams p = Params({{kZazideS, {0, 1}, {0.3, 1.4}}, {kZazideR, {0, 0.5, 1}, {0, 0.7, 1}}}, 0, 1, 0.8);
  ASSERT_TRUE(WritePrepCubeFile(p, n, path.c_str()));
  Str error;
  ColorMap* map = ColorMap::LoadFile(path.c_str(), true, &error);
  ASSERT_NE(map, nullptr) << error.Text();
  // The test holds its own reference while it uses the map, and Release gives it back at the end.
  map->AddRef();
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        double in[3] = {r / (n - 1.0), g / (n - 1.0), b / (n - 1.0)}, want[3];
        p.Map(in, want);
        float fin[3] = {float(in[0]), float(in[1]), float(in[2])}, got[3];
        map->ApplyFloat(fin, got, 1);
        for (int i = 0; i < 3; ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << r << g << b << i;
      }
  ColorMap::Release(map);
}

// The writers read the shot's settings at the frame asked for.
TEST_F(PrepCubeTest, WritersReadTheShotAtTheFrame) {
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;
  TheFramePrefs.rawcache = 0;
  GenKeyChan chan;
  chan.Attach(&scene, 1, A_SHOT, 0, ShotF::Exposure);
  // Frame 3 is keyed to exposure 2 and frame 9 to 0. A writer that read frame 9 would leave white
  // at 1, so the 2.00000 below proves the right frame.
  chan.SetKey1(3, 2);
  chan.SetKey1(9, 0);
  ASSERT_TRUE(WritePrepCube(&scene, 0, 3, 2, path.c_str()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[16], "2.00000 2.00000 2.00000");

  scene.InitZazide(A_SHOT, 0);
  scene.ResetZazide(A_SHOT, 0);
  scene.SetShotKurveEnables(0, 1 << kZazideR);
  scene.SetKurvePoint(0, kZazideR, 1, 0, 1, 0.5);
  ASSERT_TRUE(WriteZazideCurveCube(&scene, 0, 3, 2, path.c_str()));
  lines = Lines();
  ASSERT_EQ(lines.size(), 34u);
  // The last sample is input 1, where red's moved point gives 0.5. The exposure is still 2 at this
  // frame but does not show, since the curve cube holds the curves alone.
  EXPECT_EQ(lines[33], "0.50000 1.00000 1.00000");
  scene.mondoDepth--;
}

}  // namespace
