// Float warp runs against oiiotool's ST-map warp: our source positions,
// quantised to 1/64 pixel, become a float ST map (s = (x + 0.5) / W,
// t = (y + 0.5) / H) and oiiotool filters the same source with the same
// filter. In the interior, where no tap is clamped, the two agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/resampletab.h"
#include "prep/tests/exrfiles.h"
#include "prep/warpmap.h"
#include "prep/warprun.h"
#include "testing/testutil.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Values stay between 0.25 and 0.75, so filter overshoot has room before 0 or 1. The 1.3 phase
// step per channel makes swapped channels show up as a mismatch.
float Smooth(int x, int y, int c) {
  return 0.5f + 0.25f * std::sin(0.37f * float(x) + 1.3f * float(c)) * std::cos(0.23f * float(y));
}

TEST(WarpOracle, FloatFiltersMatchOiiotoolsStWarp) {
  if (std::system("oiiotool --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "oiiotool is not installed";
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  const int W = 48, H = 36;
  std::vector<float> src(3 * W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) src[3 * (W * y + x) + c] = Smooth(x, y, c);
  ImgBuffer* img = NewGenericFloat(W, H, nullptr, 1, 1.0f);
  for (int y = 0; y < H; ++y) img->PutRowFloat(0, y, W, &src[3 * W * y]);
  const std::string dir = MakeTempDir("warporacle");
  WriteExr(dir + "/src.exr", W, H, src);

  struct Case {
    int interpolation;
    const char* filter;
    int margin;  // taps each side past the position
  };
  // The first number is the run's interpolation code: 0 bilinear, 2 the 6 x 6 Lanczos, 3 the 4 x 4
  // Mitchell. The filter name must select the same kernel in oiiotool.
  const Case cases[] = {{0, "triangle", 1}, {2, "lanczos3", 3}, {3, "mitchell", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // A 2-degree turn with a zoom in: local scale above 1 everywhere.
    FetchSpec spec;
    spec.paddedAspect = spec.outAspect = double(W) / H;
    spec.interpolation = c.interpolation;
    spec.needsWarp = 1;
    spec.transformA.rotation = 2 * kPi / 180;
    spec.transformA.scale = 1.05;
    WarpMap map;
    map.Setup(spec, 0, W, H, 0);
    map.PrepareRegions();
    std::vector<float> st(3 * W * H, 0.0f);
    std::vector<bool> interior(W * H, false);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double p[2];
        ASSERT_TRUE(map.MapToSource(x, y, p));
        // The kernel filters sample at phases of 1/64 pixel, so the map must hold the rounded
        // position: 10.3 becomes 659 / 64 = 10.296875. Bilinear takes the position as it is, and
        // rounding it here would make the two sides differ.
        if (c.interpolation != 0)
          for (double& v : p) v = std::nearbyint(64 * v) / 64;
        st[3 * (W * y + x)] = float((p[0] + 0.5) / W);
        st[3 * (W * y + x) + 1] = float((p[1] + 0.5) / H);
        // With margin 3 and W = 48, x may run from 3 to 44; at 44 the six taps are columns 42 to
        // 47, the last one still on the frame.
        interior[W * y + x] = p[0] >= c.margin && p[0] <= W - 1 - c.margin && p[1] >= c.margin &&
                              p[1] <= H - 1 - c.margin;
      }
    WriteExr(dir + "/st.exr", W, H, st);
    const std::string cmd = "oiiotool " + dir + "/src.exr " + dir +
                            "/st.exr --st_warp:filter=" + c.filter + " -d float -o " + dir +
                            "/out.exr > /dev/null 2>&1";
    // Each filter writes the same out.exr, so carrying on after a failed command could compare
    // against the previous filter's image.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<float> want = ReadExr(dir + "/out.exr", W, H);

    WarpRun run(map, img, 1);
    WarpRun::MakeDestination(&run);
    // Execute hands over the destination made by the call before it, and the caller deletes it.
    ImgBuffer* out = WarpRun::Execute(&run, 0);
    std::vector<float> row(3 * W);
    int compared = 0;
    for (int y = 0; y < H; ++y) {
      out->GetRowFloat(0, y, W, row.data());
      for (int x = 0; x < W; ++x) {
        if (!interior[W * y + x]) continue;
        ++compared;
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(row[3 * x + ch], want[3 * (W * y + x) + ch], 1e-5)
              << x << "," << y << " channel " << ch;
      }
    }
    // Guards against passing with little or nothing compared: more than 864 of the 1728 pixels
    // must be interior.
    EXPECT_GT(compared, W * H / 2);
    delete out;
  }
  delete img;
}

}  // namespace
