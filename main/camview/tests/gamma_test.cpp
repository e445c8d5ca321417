// Display gamma, exposure and channel isolation on 8-bit DIBs and the deep
// 16-bit and float pictures, on the caller and on a pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "camview/camgamma.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/pixbuf.h"
#include "platform/drawdib.h"

namespace {

// Checks the display mapping against values worked out by hand, on small pictures whose odd sizes
// reach row padding and loop tails. The Pooled tests run twice, once with ThePool null and once
// with a four-thread pool, and expect the same pixels both times. The 8-bit tests take stride and
// pixel size from DibLayoutOf, while the deep-picture tests get a bottom-up 32-bit DIB in a buffer
// they release with free.
BITMAPINFOHEADER Header(int w, int h, int bitCount) {
  BITMAPINFOHEADER hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = static_cast<WORD>(bitCount);
  return hd;
}

// Bytes 0, 1, 2, ... wrapping at 256: every value appears somewhere.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Neighbouring bytes differ by 7 modulo 256, so a swapped channel or shifted pixel shows up:
  // index 37 gives 259, stored as 3.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

void UsePool(bool on) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  ThePool = on ? pool : nullptr;
}

// TearDown runs even after a fatal assertion, so the global ThePool is null again before the next
// test, including those that do not use this fixture.
class Pooled : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { UsePool(GetParam()); }
  void TearDown() override { UsePool(false); }
};

TEST_P(Pooled, NeutralCopiesOrLeavesThePixels) {
  for (int bits : {24, 32}) {
    // 5 x 3: a 24-bit row of 15 bytes padded to 16.
    BITMAPINFOHEADER hd = Header(5, 3, bits);
    const int bytes = DibLayoutOf(hd).stride * 3;
    std::vector<uint8_t> src = Ramp(bytes), same = src, dst(bytes, 0xAB);
    ApplyGammaExposure8(same.data(), same.data(), 1.0, 0.0, hd);
    EXPECT_EQ(same, src);
    // Whole buffers are compared, so in the 24-bit case the padding byte that ends each row must
    // be copied too.
    ApplyGammaExposure8(src.data(), dst.data(), 1.0, 0.0, hd);
    EXPECT_EQ(dst, src);
    // The call before left dst equal to src. Without this refill the check below would pass even
    // if IsolateChannel8 wrote nothing.
    std::fill(dst.begin(), dst.end(), 0xAB);
    IsolateChannel8(src.data(), dst.data(), 0, hd);
    EXPECT_EQ(dst, src);
  }
}

// Exposure e scales by 2^(e/2): 2 doubles, -2 halves (ties to even), with
// saturation; alpha bytes of 32-bit pixels pass unchanged.
TEST_P(Pooled, ExposureScalesColourAndKeepsAlpha) {
  struct Case {
    double exposure;
    uint8_t in, out;
  } cases[] = {{2, 0, 0}, {2, 1, 2}, {2, 100, 200}, {2, 127, 254}, {2, 128, 255},
               {2, 255, 255}, {-2, 1, 0}, {-2, 3, 2}, {-2, 200, 100}, {-2, 255, 128}};
  for (int bits : {24, 32}) {
    for (const Case& c : cases) {
      // 7 pixels: the unrolled four and a tail of three, on 40 rows.
      BITMAPINFOHEADER hd = Header(7, 40, bits);
      const DibPixelLayout l = DibLayoutOf(hd);
      std::vector<uint8_t> px(l.stride * 40, c.in);
      // 77 would become 154 at exposure 2 and 38 at exposure -2, so alpha sent through the table
      // by mistake cannot go unnoticed.
      if (bits == 32)
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 77;
      ApplyGammaExposure8(px.data(), px.data(), 1.0, c.exposure, hd);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 7; ++x)
          for (int k = 0; k < l.bytesPerPixel; ++k) {
            const uint8_t want = k == 3 ? 77 : c.out;
            ASSERT_EQ(px[y * l.stride + x * l.bytesPerPixel + k], want)
                << bits << " bits, exposure " << c.exposure << ", in " << int(c.in);
          }
    }
  }
}

TEST(Gamma8, TableFollowsThePower) {
  uint8_t t[256];
  BuildGammaTable8(2.0, 0.0, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[64], 128);  // sqrt(64 / 255) x 255 = 127.75
  EXPECT_EQ(t[255], 255);
  BuildGammaTable8(0.5, 0.0, t);
  EXPECT_EQ(t[128], 64);  // (128 / 255)^2 x 255 = 64.25
}

// Red is byte 2 of a 24-bit pixel (and of the direct 32-bit buffer, which
// keeps the 24-bit order), byte 0 of a 32-bit one; blue the other end.
TEST_P(Pooled, IsolationPicksTheChannelByte) {
  struct Case {
    int bits, code;
    uint8_t want;
  } cases[] = {{24, 2, 30}, {24, 3, 20}, {24, 4, 10}, {32, 2, 10}, {32, 3, 20},
               {32, 4, 30}, {kDibDirect32, 2, 30}, {kDibDirect32, 4, 10}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER hd = Header(6, 33, c.bits);
    const DibPixelLayout l = DibLayoutOf(hd);
    // dst starts at zero, which no case expects, so a pixel left unwritten fails, as does an alpha
    // byte that is not copied.
    std::vector<uint8_t> src(l.stride * 33, 0), dst(src.size(), 0);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 6; ++x) {
        uint8_t* p = &src[y * l.stride + x * l.bytesPerPixel];
        p[0] = 10, p[1] = 20, p[2] = 30;
        if (l.bytesPerPixel == 4) p[3] = 200;
      }
    IsolateChannel8(src.data(), dst.data(), c.code, hd);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* p = &dst[y * l.stride + x * l.bytesPerPixel];
        ASSERT_EQ(p[0], c.want) << c.bits << " bits, code " << c.code;
        ASSERT_EQ(p[1], c.want);
        ASSERT_EQ(p[2], c.want);
        if (l.bytesPerPixel == 4) { ASSERT_EQ(p[3], 200); }
      }
  }
}

// Image row 0 lands in the last DIB row; red, green, blue, then 255.
TEST_P(Pooled, FloatPictureShowsOverWhiteWithNegativeExposure) {
  const int w = 5, h = 70;
  auto* img = new GenericFloat(w, h, nullptr, 1, 1.0f);
  std::vector<float> row(3 * w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Exposure -2 halves the samples before they are clamped: 2.0 becomes 1.0 and shows as 255,
      // 1.0 becomes 127.5 and rounds to 128, and 4.0 is still over white. Clamping first would
      // turn the 2.0 into 128.
      row[3 * x] = y == 0 ? 2.0f : 1.0f;
      row[3 * x + 1] = 1.0f;
      row[3 * x + 2] = y == 0 ? -0.5f : 4.0f;
    }
    img->PutRowFloat(0, y, w, row.data());
  }
  BITMAPINFOHEADER hd{};
  uint8_t* px = nullptr;
  ASSERT_TRUE(MakeGammaDIBFloat(img, &hd, &px, 1.0, -2.0));
  EXPECT_EQ(hd.biBitCount, 32);
  EXPECT_EQ(hd.biWidth, w);
  EXPECT_EQ(hd.biHeight, h);
  const uint8_t* top = px + (h - 1) * 4 * w;  // image row 0
  const uint8_t* rest = px;                   // image row h - 1
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(top[4 * x], 255);      // 2.0
    EXPECT_EQ(top[4 * x + 1], 128);  // 1.0
    EXPECT_EQ(top[4 * x + 2], 0);    // below black
    EXPECT_EQ(top[4 * x + 3], 255);
    EXPECT_EQ(rest[4 * x], 128);
    EXPECT_EQ(rest[4 * x + 2], 255);  // saturates
  }
  free(px);
  delete img;
}

TEST_P(Pooled, SixteenBitPictureIsBottomUpThroughTheTable) {
  const int w = 9, h = 65;
  auto* img = new Generic48(w, h, nullptr, 1);
  std::vector<uint16_t> row(4 * w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The largest value is 64 x 1000 = 64000, which still fits 16 bits. The fourth sample of
      // each pixel stays 0, yet the DIB must hold 255 there.
      row[4 * x] = static_cast<uint16_t>(y * 1000);
      row[4 * x + 1] = 65535;
      row[4 * x + 2] = 0;
    }
    img->PutRow16(0, y, w, row.data());
  }
  BITMAPINFOHEADER hd{};
  uint8_t* px = nullptr;
  ASSERT_TRUE(MakeGammaDIB16(img, &hd, &px, 1.0, 2.0));
  for (int y = 0; y < h; ++y) {
    const uint8_t* d = px + (h - 1 - y) * 4 * w;
    // 510 is 255 doubled by exposure 2. Row 20 gives 155.6, so 156; row 32 gives 249, and from row
    // 33 (256.8) on the result is held at 255.
    const int want = std::min(255, static_cast<int>(std::nearbyint(y * 1000 / 65535.0 * 510)));
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(d[4 * x], want) << "row " << y;
      ASSERT_EQ(d[4 * x + 1], 255);
      ASSERT_EQ(d[4 * x + 2], 0);
      ASSERT_EQ(d[4 * x + 3], 255);
    }
  }
  free(px);
  delete img;
}

INSTANTIATE_TEST_SUITE_P(Caller, Pooled, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Pool, Pooled, testing::Values(true));

// With no pixels the call reports failure and px stays null, so there is no buffer to free.
TEST(DeepPicture, EmptyFrameLeavesThePixels) {
  auto* img = new GenericFloat(0, 0, nullptr, 1, 1.0f);
  BITMAPINFOHEADER hd{};
  uint8_t* px = nullptr;
  EXPECT_FALSE(MakeGammaDIBFloat(img, &hd, &px, 2.0, 0.0));
  EXPECT_EQ(px, nullptr);
  delete img;
}

}  // namespace
