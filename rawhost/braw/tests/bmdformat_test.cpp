/*
 * Checks the layout arithmetic the decoder relies on: which format a pipeline and depth ask for,
 * how long a row of it is, and whether a buffer's size suits those rows. The requested format goes
 * straight into the layout call, so the two are tested as a pair. The cases sit in tables.
 */
#include "rawhost/braw/bmdformat.h"

#include <gtest/gtest.h>

namespace {

TEST(BmdFormat, RequestedFormatGivesRowsAndSource) {
  struct Case {
    uint32_t pipeline;
    int32_t depth;
    int64_t rowBytes;  // for width 100
    int32_t source;
  } cases[] = {
      {kBmdPipeCpu, 0, 400, 8},      {kBmdPipeCpu, 1, 600, 12},     {kBmdPipeCpu, 2, 1200, 3},
      {kBmdPipeCpu, 3, 1200, 3},     {kBmdPipeCpu, 7, 600, 12},     {kBmdPipeCpu, -1, 600, 12},
      {kBmdPipeMetal, 0, 600, 10},   {kBmdPipeMetal, 2, 600, 12},   {kBmdPipeOpenCL, 0, 600, 10},
      {kBmdPipeOpenCL, 3, 600, 12},
  };
  for (const Case& c : cases) {
    BmdLayout layout{};
    // Depths 7 and -1 on the CPU expect the same as depth 1: 600 / 100 = 6 bytes a pixel.
    ASSERT_TRUE(AdvBmdFormatLayout(AdvBmdRequestFormat(c.pipeline, c.depth), c.depth, 100, &layout));
    EXPECT_EQ(layout.rowBytes, c.rowBytes) << c.pipeline << " depth " << c.depth;
    EXPECT_EQ(layout.source, c.source) << c.pipeline << " depth " << c.depth;
  }
  BmdLayout layout{};
  EXPECT_TRUE(AdvBmdFormatLayout(kBmdFormatRGBA, 0, 100, &layout));
  EXPECT_EQ(layout.source, 9);
  EXPECT_FALSE(AdvBmdFormatLayout(BmdCode('f', '3', '2', 'p'), 2, 100, &layout));
  // Rows of the widest picture do not wrap.
  ASSERT_TRUE(AdvBmdFormatLayout(kBmdFormatRGBF32, 2, 0xFFFFFFFFu, &layout));
  EXPECT_EQ(layout.rowBytes, 0xFFFFFFFFll * 12);
}

// Both ends are inclusive: 3840 * 6 * 2160 = 49766400 is the least that fits, and 58060800, one
// byte per pixel more, the most.
TEST(BmdFormat, SizeWithinItsAllowance) {
  struct Case {
    int64_t rowBytes;
    uint32_t width, height;
    uint64_t size;
    bool fits;
  } cases[] = {
      {3840 * 6, 3840, 2160, 49766400, true},   {3840 * 6, 3840, 2160, 58060800, true},
      {3840 * 6, 3840, 2160, 49766399, false},  {3840 * 6, 3840, 2160, 58060801, false},
      {64 * 4, 64, 64, 16384, true},            {64 * 4, 64, 64, 32768, true},
      {64 * 4, 64, 64, 32769, false},           {64 * 4, 64, 64, 16383, false},
      // Products beyond 32 bits are neither wrapped nor taken.
      {0xFFFFFFFFll * 12, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFull, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdvBmdSizeFits(c.rowBytes, c.width, c.height, c.size), c.fits) << c.size;
}

TEST(BmdFormat, CodesShowInStoredOrder) {
  EXPECT_EQ(BmdCodeBytes(BmdCode('f', '3', '2', 'p')), "p23f");
  // The last argument comes out first, so a zero there leaves nothing to show.
  EXPECT_EQ(BmdCodeBytes(BmdCode('x', 'y', 'z', 0)), "");  // stops at the first NUL byte
  EXPECT_EQ(BmdCodeBytes(BmdCode(0, 'a', 'b', 'c')), "cba");
}

}  // namespace
