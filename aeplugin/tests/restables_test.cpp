/*
 * Checks the precomputed Lanczos-2, Lanczos-3 and Mitchell-Netravali weight tables against known
 * values, a NumPy script and OpenImageIO's warp. A Shape describes one table's layout, and Entry
 * uses it to find the weights for a pair of vertical and horizontal phases, where phase k is a
 * shift of k/64 pixel. The tables come from GetResamplingTables, which is given a sine through
 * kAnsi and is shared by the whole process. For that reason the test of concurrent first calls
 * runs in a child process.
 */
#include "aeplugin/restables.h"

#include <OpenImageIO/Imath.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/testutil.h"

namespace {

double PF_CALL LibmSine(double x) { return std::sin(x); }
const PF_ANSICallbacksSuite1 kAnsi = {LibmSine};

// The layout of one table. An entry is taps x taps weights, row by row, and starts stride floats
// after the previous one. Tap c lies c - tapOffset pixels from the base pixel, so four taps with
// tapOffset 1 cover -1 to 2.
struct Shape {
  const char* name;
  const float* (*table)(const ResamplingTables&);
  int taps, tapOffset, stride;
};

const Shape kLanczos2 = {"Lanczos-2", [](const ResamplingTables& t) { return t.lanczos2; }, 4, 1,
                         kLanczos2Stride};
const Shape kLanczos3 = {"Lanczos-3", [](const ResamplingTables& t) { return t.lanczos3; }, 6, 2,
                         kLanczos3Stride};
const Shape kMitchell = {"Mitchell-Netravali", [](const ResamplingTables& t) { return t.mitchell; },
                         4, 1, kMitchellStride};

const float* Entry(const Shape& s, int py, int px) {
  // The vertical phase picks the block and the horizontal phase the entry within it; swapping them
  // would transpose the weights.
  return s.table(*GetResamplingTables(&kAnsi)) + (py * kTablePhases + px) * s.stride;
}

TEST(ResamplingTables, EdgeEntries) {
  const float* l2 = Entry(kLanczos2, 32, 32);
  // At half a pixel the taps lie 1.5, 0.5, 0.5 and 1.5 away. The weights are separable, so entry
  // (0, 0) is 0.0625 squared, or 0.00390625.
  const double l2Row[4] = {-0.0625, 0.5625, 0.5625, -0.0625};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(l2[r * 4 + c], l2Row[r] * l2Row[c], 1e-7) << r << c;
  }
  const float* l2Centre = Entry(kLanczos2, 0, 0);
  EXPECT_FLOAT_EQ(l2Centre[1 * 4 + 1], 1.0f);
  // Not exactly zero: the double nearest pi has a sine of about 1.22e-16, which leaves this
  // residue one pixel from the centre. The corner tap holds its square.
  EXPECT_NEAR(l2Centre[1 * 4 + 0], 2.48e-17, 1e-18);
  EXPECT_NEAR(l2Centre[0 * 4 + 0], 6.2e-34, 1e-35);
  for (int k = 0; k < 4; ++k) {
    // The last row and column lie two pixels away, at the edge of the filter's support, and must
    // be exactly zero rather than a residue.
    EXPECT_EQ(l2Centre[3 * 4 + k], 0.0f);
    EXPECT_EQ(l2Centre[k * 4 + 3], 0.0f);
  }

  const float* l3 = Entry(kLanczos3, 0, 32);
  const float l3Middle[6] = {0.02445652f, -0.1358696f, 0.6114131f,
                             0.6114131f,  -0.1358696f, 0.02445652f};
  // With a vertical phase of 0 only row 2 carries weight, so it shows the horizontal weights
  // alone.
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(l3[2 * 6 + c], l3Middle[c], 1e-7) << c;
  EXPECT_NEAR(Entry(kLanczos3, 32, 32)[2 * 6 + 2], 0.3738259, 1e-7);

  const float* mn = Entry(kMitchell, 0, 0);
  // Mitchell-Netravali does not interpolate: at phase 0 the centre weight is 8/9 and its
  // neighbours' 1/18 in each direction, so the products are 64/81, 8/162 and 1/324.
  EXPECT_NEAR(mn[1 * 4 + 1], 0.7901235, 1e-7);
  EXPECT_NEAR(mn[1 * 4 + 0], 0.04938272, 1e-8);
  EXPECT_NEAR(mn[0 * 4 + 0], 0.00308642, 1e-8);
  EXPECT_NEAR(Entry(kMitchell, 32, 32)[1 * 4 + 1], 0.2859279, 1e-7);
  EXPECT_NEAR(Entry(kMitchell, 32, 32)[0 * 4 + 1], -0.01856674, 1e-8);
}

TEST(ResamplingTables, EveryEntrySumsToOneAndLanczos3PadsWithZeros) {
  for (const Shape* s : {&kLanczos2, &kLanczos3, &kMitchell}) {
    for (int e = 0; e < kTablePhases * kTablePhases; ++e) {
      const float* entry = Entry(*s, e / kTablePhases, e % kTablePhases);
      double sum = 0;
      for (int t = 0; t < s->taps * s->taps; ++t) sum += entry[t];
      ASSERT_NEAR(sum, 1.0, 1e-6) << s->name << " entry " << e;
      // Floats between the last tap and the next entry are padding; for Lanczos-3 they start at
      // index 36.
      for (int t = s->taps * s->taps; t < s->stride; ++t) {
        ASSERT_EQ(entry[t], 0.0f) << s->name << " entry " << e << " float " << t;
      }
    }
  }
}

TEST(ResamplingTables, Lanczos2IsNumpysSincProduct) {
  // The process id keeps test runs going on at the same time from writing to the same file.
  const std::string path =
      testing::TempDir() + "aeplugin_lanczos2_" + std::to_string(getpid()) + ".f64";
  const std::string cmd =
      "timeout 120 /usr/bin/python3 " QM_AEPLUGIN_TESTS_DIR "/lanczos2_oracle.py " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path, std::ios::binary);
  std::vector<double> oracle(kTablePhases * kTablePhases * 16);
  in.read(reinterpret_cast<char*>(oracle.data()), std::streamsize(oracle.size() * sizeof(double)));
  // A file shorter than the oracle sets the stream's fail bit, so this also catches truncated
  // output.
  ASSERT_TRUE(in) << path;
  const float* table = GetResamplingTables(&kAnsi)->lanczos2;
  for (size_t i = 0; i < oracle.size(); ++i) {
    // Comparing index by index relies on Lanczos-2 entries being packed 16 floats apart, without
    // padding.
    ASSERT_NEAR(table[i], oracle[i], 1e-6) << "entry " << i / 16 << " tap " << i % 16;
  }
}

// OpenImageIO's warp of an image that is 1 at pixel (8, 8) and 0 elsewhere,
// shifted by (kx, ky) / 64: output pixel (j, i) samples at (j + kx/64,
// i + ky/64), so it holds the normalised weight of the tap at (8, 8).
void ExpectWarpOfImpulse(const Shape& s, const char* filter) {
  using namespace OIIO;
  ImageBuf impulse(ImageSpec(16, 16, 1, TypeDesc::FLOAT));
  ImageBufAlgo::zero(impulse);
  const float one = 1.0f;
  impulse.setpixel(8, 8, &one);
  std::vector<int> phases;
  // Every fifth phase keeps the number of warps down; the last phase is added so that the table's
  // end is covered.
  for (int k = 0; k < kTablePhases; k += 5) phases.push_back(k);
  phases.push_back(kTablePhases - 1);
  for (int ky : phases) {
    for (int kx : phases) {
      // The matrix maps source to output, hence the minus signs: moving the image back by kx/64
      // makes output pixel j sample at j + kx/64.
      const Imath::M33f shift(1, 0, 0, 0, 1, 0, -kx / 64.0f, -ky / 64.0f, 1);
      const ImageBuf warped =
          ImageBufAlgo::warp(impulse, shift, filter, 0.0f, false, ImageBuf::WrapBlack);
      ASSERT_FALSE(warped.has_error()) << warped.geterror();
      const float* entry = Entry(s, ky, kx);
      for (int r = 0; r < s.taps; ++r) {
        for (int c = 0; c < s.taps; ++c) {
          float v = 0;
          // Output pixel j reads the impulse through tap c when j + c - tapOffset is 8. For
          // Lanczos-3, tap 0 is seen at pixel 10 and tap 5 at pixel 5, well inside the 16-pixel
          // image.
          warped.getpixel(8 + s.tapOffset - c, 8 + s.tapOffset - r, &v, 1);
          ASSERT_NEAR(entry[r * s.taps + c], v, 1e-6)
              << s.name << " phase (" << ky << ", " << kx << ") tap " << r << ", " << c;
        }
      }
    }
  }
}

TEST(ResamplingTables, Lanczos3AndMitchellAreOpenImageIOsWarpOfAnImpulse) {
  ExpectWarpOfImpulse(kLanczos3, "lanczos3");
  ExpectWarpOfImpulse(kMitchell, "mitchell");
}

// Eight threads make the first calls together; each must get the complete
// tables. Run in a fresh process (the death-test machinery re-runs this one),
// where nothing has built them yet.
int BuildFromManyThreads() {
  // Without a sine nothing can be built, so a non-null result means the tables already existed and
  // the race would not be tested. Each failure has its own exit code.
  if (GetResamplingTables(nullptr)) return 2;
  std::vector<std::thread> threads;
  std::vector<double> sums(8, 0.0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &sums] {
      // Each thread writes only its own element of sums, so no lock is needed; the sums are read
      // after the joins.
      const ResamplingTables* tables = GetResamplingTables(&kAnsi);
      // The final Mitchell entry adds up to 1 only if it has been filled in, so a caller handed
      // unfinished tables would show up here.
      const float* last = tables->mitchell + (kTablePhases * kTablePhases - 1) * kMitchellStride;
      for (int k = 0; k < 16; ++k) sums[t] += last[k];
    });
  }
  for (std::thread& t : threads) t.join();
  for (double sum : sums) {
    if (std::fabs(sum - 1.0) > 1e-6) return 3;
  }
  // Once built, the tables need no sine.
  return GetResamplingTables(nullptr) ? 0 : 4;
}

TEST(ResamplingTables, ConcurrentFirstCallersEachGetCompleteTables) {
  // The exit code carries the result out of the child process: 0 is success, and 2, 3 or 4 tells
  // which check failed.
  EXPECT_EXIT(std::exit(BuildFromManyThreads()), testing::ExitedWithCode(0), "");
}

}  // namespace
