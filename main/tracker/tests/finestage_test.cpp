// The fine stage's control: who takes it, its size, the single retry and
// the sanitised hi-res setting.
#include "tracker/finestage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An unknown value in either half resets both: factor 8 with filter -1 comes back as 1 and 0, so a
// good factor is not kept beside a bad filter.
TEST(SanitiseHiRes, UnknownValuesMeanFactorOneLinear) {
  struct Case {
    int factor, filter, outFactor, outFilter;
  } cases[] = {{1, 0, 1, 0},  {2, 1, 2, 1}, {4, 2, 4, 2},  {8, 3, 8, 3}, {3, 1, 1, 0},
               {16, 0, 1, 0}, {0, 2, 1, 0}, {-4, 1, 1, 0}, {4, 4, 1, 0}, {8, -1, 1, 0}};
  for (const Case& c : cases) {
    HiResSetting s = SanitiseHiRes(c.factor, c.filter);
    EXPECT_EQ(s.factor, c.outFactor) << c.factor << " " << c.filter;
    EXPECT_EQ(s.filter, c.outFilter) << c.factor << " " << c.filter;
  }
}

TEST(NeedsFineStage, OnlyPatternAtFactorOneSkipsIt) {
  EXPECT_FALSE(NeedsFineStage(kKindPattern, 1));
  EXPECT_TRUE(NeedsFineStage(kKindPattern, 4));
  for (int kind : {kKindBlackSpot, kKindWhiteSpot, kKindSymmetric, kKindNeural})
    EXPECT_TRUE(NeedsFineStage(kind, 1)) << kind;
}

TEST(FineSearchHalf, HiResPixelsEachWay) {
  struct Case {
    int factor;
    // The expected sizes follow 2 - 1/factor: 1 at factor 1, 1.75 (7 hi-res pixels) at 4, 1.875
    // (15) at 8.
    double imagePx;  // half-size in image pixels
  } cases[] = {{1, 1.0}, {4, 1.75}, {8, 1.875}};
  for (const Case& c : cases) {
    double half[2];
    FineSearchHalf(c.factor, 200, 100, half);
    // A half-size is in units where the frame is 2 across, so 0.5 * width turns it into pixels:
    // 0.0175 on a 200 wide frame is 1.75.
    EXPECT_DOUBLE_EQ(0.5 * half[0] * 200, c.imagePx) << c.factor;
    EXPECT_DOUBLE_EQ(0.5 * half[1] * 100, c.imagePx) << c.factor;
  }
}

// At factor 4 a 3 x 2 frame is 9 x 5 hi-res pixels: the last hi-res pixel
// sits on the last image pixel.
TEST(HiResSize, LastPixelsCoincide) {
  EXPECT_EQ(HiResSize(3, 4), 9);
  // (2 - 1) * 4 + 1: no hi-res pixels follow the last image pixel.
  EXPECT_EQ(HiResSize(2, 4), 5);
  EXPECT_EQ(HiResSize(1920, 1), 1920);
  EXPECT_EQ(FinePatternScale(kKindBlackSpot), 0.6);
  EXPECT_EQ(FinePatternScale(kKindWhiteSpot), 0.6);
  EXPECT_EQ(FinePatternScale(kKindSymmetric), 1.0);
}

TEST(RunFineStage, RetriesOnceWithTwiceTheSize) {
  struct Case {
    // Only a first code of 2 asks for the second search. A second 2 is accepted as it stands,
    // while a final 0 leaves the position and merit untouched.
    std::vector<int> codes;  // what the fine searches return, in order
    int result, calls;
    bool replaced;
  } cases[] = {
      {{1}, 1, 1, true},    {{0}, 0, 1, false},    {{2, 1}, 1, 2, true},
      {{2, 2}, 2, 2, true}, {{2, 0}, 0, 2, false},
  };
  for (const Case& c : cases) {
    std::vector<double> sizes;
    size_t call = 0;
    // Writes its outputs even when it returns 0, so the cases that expect the old values show that
    // a failed search's results are dropped.
    FineSearchFn fine = [&](const double half[2], double pos[2], double* merit) {
      sizes.push_back(half[0]);
      pos[0] = 0.5;
      pos[1] = -0.5;
      *merit = 0.125;
      return c.codes[call++];
    };
    double pos[2] = {0.1, 0.2}, merit = 0.9;
    EXPECT_EQ(RunFineStage(fine, 4, 160, 120, pos, &merit), c.result);
    // Must stop the test on a mismatch, as sizes[1] is read next.
    ASSERT_EQ(static_cast<int>(sizes.size()), c.calls);
    if (c.calls == 2) { EXPECT_DOUBLE_EQ(sizes[1], 2 * sizes[0]); }
    EXPECT_EQ(pos[0], c.replaced ? 0.5 : 0.1);
    EXPECT_EQ(merit, c.replaced ? 0.125 : 0.9);
  }
}

}  // namespace
