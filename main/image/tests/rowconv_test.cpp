// The row conversions of the colour buffers against the plain loops they
// had before they were vectorised, copied here as they were: edge values
// (not-a-number, infinities, signed zeros, ties, out of range, every half
// pattern) and random data, every count up to a few vector widths and a whole wide row, odd
// starting columns, several white levels. The fourth uint16 of a 16-bit row
// pixel must come back untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cpufeatures.h"
#include "image/halfbuf.h"
#include "image/halfconv.h"
#include "image/pixbuf.h"

namespace {

// Takes a value already scaled to 0..full and gives the nearest whole number in that range. Ties
// go to the even neighbour under the default rounding mode: 0.5 gives 0, 1.5 gives 2 and 2.5 gives
// 2. A vector version that adds 0.5 and truncates would differ at 0.5 and 2.5.
int OldClampRound(float v, float full) {
  // Written as a negated comparison so that not-a-number, which compares false with everything,
  // gives 0 together with negatives and both zeros. With v <= 0 it would pass through to the
  // integer cast.
  if (!(v > 0.0f)) return 0;
  // Clamping before the cast matters: infinity or 3.0e9 does not fit an int, and converting it
  // would be undefined.
  if (v > full) v = full;
  return static_cast<int>(std::nearbyint(v));
}
uint8_t OldTo8(float v) { return static_cast<uint8_t>(OldClampRound(v, 255.0f)); }
uint16_t OldTo16(float v) { return static_cast<uint16_t>(OldClampRound(v, 65535.0f)); }
// Multiplying by 257 repeats the byte in both halves, so the ends of the range meet: 0 gives 0,
// 128 gives 0x8080 and 255 gives 65535.
uint16_t OldWiden8(uint8_t v) { return static_cast<uint16_t>(v * 257); }
// Drops the low byte without rounding: 255 gives 0 and 256 gives 1. It undoes OldWiden8 exactly.
uint8_t OldHigh8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// 1031 is 1024 + 7, so steps of 8, 16 or 32 pixels all leave 7 pixels for the tail.
constexpr int kWidth = 1031;  // a whole row: many vector steps and a tail

// Floats that test the clamping and rounding, then random ones around the
// range, some far out.
std::vector<float> TestFloats(size_t n, uint32_t seed) {
  const float inf = std::numeric_limits<float>::infinity();
  // The fixed values come first, so they land in the opening pixels of a row. The fractions over
  // 255 and 65535 sit at or next to rounding ties once scaled, 1e-40f is a denormal, and 3.0e9f is
  // beyond an int even before scaling.
  std::vector<float> v = {std::nanf(""),
                          -std::nanf(""),
                          inf,
                          -inf,
                          0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          0.5f / 255.0f,
                          1.5f / 255.0f,
                          2.5f / 255.0f,
                          254.5f / 255.0f,
                          0.5f / 65535.0f,
                          1.5f / 65535.0f,
                          65534.5f / 65535.0f,
                          0.99999994f,
                          1.0000001f,
                          1e-40f,
                          -1e-40f,
                          1e30f,
                          -1e30f,
                          2.0f,
                          0.25f,
                          0.001953125f,
                          3.0e9f,
                          -3.0e9f};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> near(-0.1f, 1.1f), wide(-1e6f, 1e6f);
  std::uniform_int_distribution<int> tie(0, 65535);
  while (v.size() < n) {
    // The kinds of value take turns by index. As 4 and 3 have no common factor, each of a colour
    // pixel's three channels meets all four kinds as the row goes on.
    switch (v.size() % 4) {
      case 0:
        v.push_back(wide(rng));
        break;
      case 1:
        // Half steps of the 8-bit scale, from 0.5/255 to 255.5/255; the last lies above 1 and so
        // tests the clamp as well as the rounding.
        v.push_back((static_cast<float>(tie(rng) % 256) + 0.5f) / 255.0f);
        break;
      case 2:
        v.push_back((static_cast<float>(tie(rng)) + 0.5f) / 65535.0f);
        break;
      default:
        v.push_back(near(rng));
        break;
    }
  }
  v.resize(n);
  return v;
}

// The edge values depend on T only through its maximum: for uint8_t the last two are 255 and 254,
// for uint16_t 65535 and 65534. The random rest keeps the low bits of each 32-bit draw.
template <typename T>
std::vector<T> TestInts(size_t n, uint32_t seed) {
  std::vector<T> v = {0,
                      1,
                      127,
                      128,
                      255,
                      std::numeric_limits<T>::max(),
                      static_cast<T>(std::numeric_limits<T>::max() - 1)};
  std::mt19937 rng(seed);
  while (v.size() < n) v.push_back(static_cast<T>(rng()));
  v.resize(n);
  return v;
}

// Counts that cover no pixel, one, every tail length of the vector steps
// and a whole row; with start columns 0 and odd ones.
struct Span {
  int x, n;
};
std::vector<Span> Spans() {
  std::vector<Span> spans;
  // The start column follows the count, so 0, 1 and 2 take turns: 15 pixels start at column 0, 16
  // at column 1, 17 at column 2.
  for (int n = 0; n <= 40; ++n) spans.push_back({n % 3, n});
  spans.push_back({0, kWidth});
  spans.push_back({1, kWidth - 1});
  // Ends at column 1029, two pixels short of the row, so a put that runs past its count is seen in
  // the pixels after it. No span here reaches beyond kWidth, which the callers' buffers rely on.
  spans.push_back({7, kWidth - 9});
  return spans;
}

// 0.5 and 2 scale exactly in binary, while 0.7 does not, so with it a kernel that multiplies in
// another order or divides instead can differ in the last bit.
const float kLevels[] = {1.0f, 0.5f, 2.0f, 0.7f};

class RowConversions : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so that the processor's features are known when
  // the conversions are called.
  static void SetUpTestSuite() { DetectProcessorFeatures(); }
};

// Gets: the same pixel memory read by the buffer and by the old loop.
template <typename Pixel, typename Out, typename Get, typename Old>
void CheckGet(const char* what, std::vector<Pixel> pixels, Get get, Old old, int outPerPixel) {
  for (const Span& sp : Spans()) {
    // Room for one pixel more than asked, filled with 77. As want starts as a copy of got,
    // whatever the old loop leaves alone, such as the fourth uint16 or the extra pixel, must be
    // left alone by the buffer too.
    std::vector<Out> got(static_cast<size_t>(outPerPixel) * (sp.n + 1), Out(77)), want = got;
    get(pixels.data(), sp.x, sp.n, got.data());
    // The old loops know no start column, so the pointer is moved instead, by three samples to the
    // pixel.
    old(pixels.data() + 3 * sp.x, sp.n, want.data());
    // Comparing bytes, not values, lets equal not-a-number patterns match and tells -0 from 0. The
    // extra pixel keeps the compared block from being empty when n is 0.
    ASSERT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(Out)))
        << what << " x " << sp.x << " n " << sp.n;
  }
}

// Puts: the same row written into sentinel-filled memory both ways.
template <typename Pixel, typename In, typename Put, typename Old>
void CheckPut(const char* what, const std::vector<In>& row, Put put, Old old, Pixel sentinel) {
  for (const Span& sp : Spans()) {
    // The whole row with its stride padding is compared, so a write before column x, after the
    // last pixel or into the padding is seen.
    std::vector<Pixel> got(static_cast<size_t>(RoundedStride(3 * kWidth)), sentinel), want = got;
    put(got.data(), sp.x, sp.n, row.data());
    // Both sides read the source row from its start; x moves the destination alone.
    old(row.data(), sp.n, want.data() + 3 * sp.x);
    ASSERT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(Pixel)))
        << what << " x " << sp.x << " n " << sp.n;
  }
}

TEST_F(RowConversions, Generic24GivesTheResultsOfThePlainLoops) {
  auto pixels = TestInts<uint8_t>(RoundedStride(3 * kWidth), 1);
  // Makes a fresh one-row buffer over the memory it is given, so the same lambda serves the gets
  // on the pixel data and the puts on the sentinel-filled copy.
  auto buffer = [](uint8_t* p) { return Generic24(kWidth, 1, p, 0); };
  CheckGet<uint8_t, uint16_t>(
      "GetRow16", pixels,
      [&](uint8_t* p, int x, int n, uint16_t* r) { buffer(p).GetRow16(x, 0, n, r); },
      [](const uint8_t* s, int n, uint16_t* row) {
        // Pixels lie blue first in memory and 16-bit rows run red first, hence the swap. The row
        // moves on by four while three are written, so row[3] keeps its fill.
        for (int i = 0; i < n; ++i, s += 3, row += 4) {
          row[0] = OldWiden8(s[2]);
          row[1] = OldWiden8(s[1]);
          row[2] = OldWiden8(s[0]);
        }
      },
      4);
  CheckGet<uint8_t, float>(
      "GetRowFloat", pixels,
      [&](uint8_t* p, int x, int n, float* r) { buffer(p).GetRowFloat(x, 0, n, r); },
      [](const uint8_t* p, int n, float* row) {
        // The factor is a rounded reciprocal, and multiplying by it can differ in the last bit
        // from dividing by 255. The comparison is bit for bit, so a kernel has to form the same
        // factor.
        const float s = 1.0f / (1.0f * 255.0f);
        for (int i = 0; i < n; ++i, p += 3, row += 3) {
          row[0] = p[2] * s;
          row[1] = p[1] * s;
          row[2] = p[0] * s;
        }
      },
      3);
  CheckPut<uint8_t>(
      "PutRow16", TestInts<uint16_t>(4 * kWidth, 2),
      [&](uint8_t* p, int x, int n, const uint16_t* r) { buffer(p).PutRow16(x, 0, n, r); },
      [](const uint16_t* row, int n, uint8_t* d) {
        // Takes the high byte without rounding: 0x12FF is stored as 0x12. The float put below
        // rounds to nearest instead, so the two need different kernels.
        for (int i = 0; i < n; ++i, d += 3, row += 4) {
          d[0] = OldHigh8(row[2]);
          d[1] = OldHigh8(row[1]);
          d[2] = OldHigh8(row[0]);
        }
      },
      uint8_t{0xA5});
  CheckPut<uint8_t>(
      "PutRowFloat", TestFloats(3 * kWidth, 3),
      [&](uint8_t* p, int x, int n, const float* r) { buffer(p).PutRowFloat(x, 0, n, r); },
      [](const float* row, int n, uint8_t* d) {
        const float k = 1.0f * 255.0f;
        for (int i = 0; i < n; ++i, d += 3, row += 3) {
          d[0] = OldTo8(row[2] * k);
          d[1] = OldTo8(row[1] * k);
          d[2] = OldTo8(row[0] * k);
        }
      },
      uint8_t{0xA5});
}

TEST_F(RowConversions, Generic48GivesTheResultsOfThePlainLoops) {
  auto pixels = TestInts<uint16_t>(RoundedStride(3 * kWidth), 4);
  auto buffer = [](uint16_t* p) { return Generic48(kWidth, 1, p, 0); };
  CheckGet<uint16_t, uint8_t>(
      "GetRow8", pixels,
      [&](uint16_t* p, int x, int n, uint8_t* r) { buffer(p).GetRow8(x, 0, n, r); },
      [](const uint16_t* s, int n, uint8_t* row) {
        // 8-bit rows have the same blue-first order as the memory, so the loop runs flat over 3 *
        // n samples with no swap.
        for (int i = 0; i < 3 * n; ++i) row[i] = OldHigh8(s[i]);
      },
      3);
  CheckGet<uint16_t, uint16_t>(
      "GetRow16", pixels,
      [&](uint16_t* p, int x, int n, uint16_t* r) { buffer(p).GetRow16(x, 0, n, r); },
      [](const uint16_t* s, int n, uint16_t* row) {
        for (int i = 0; i < n; ++i, s += 3, row += 4) {
          row[0] = s[2];
          row[1] = s[1];
          row[2] = s[0];
        }
      },
      4);
  CheckGet<uint16_t, float>(
      "GetRowFloat", pixels,
      [&](uint16_t* p, int x, int n, float* r) { buffer(p).GetRowFloat(x, 0, n, r); },
      [](const uint16_t* p, int n, float* row) {
        const float s = 1.0f / (1.0f * 65535.0f);
        for (int i = 0; i < n; ++i, p += 3, row += 3) {
          row[0] = p[2] * s;
          row[1] = p[1] * s;
          row[2] = p[0] * s;
        }
      },
      3);
  CheckPut<uint16_t>(
      "PutRow8", TestInts<uint8_t>(3 * kWidth, 5),
      [&](uint16_t* p, int x, int n, const uint8_t* r) { buffer(p).PutRow8(x, 0, n, r); },
      [](const uint8_t* row, int n, uint16_t* d) {
        // Again no swap, and each byte is doubled: 0x80 is stored as 0x8080, which GetRow8 turns
        // back into 0x80.
        for (int i = 0; i < 3 * n; ++i) d[i] = OldWiden8(row[i]);
      },
      uint16_t{0xA5A5});
  CheckPut<uint16_t>(
      "PutRow16", TestInts<uint16_t>(4 * kWidth, 6),
      [&](uint16_t* p, int x, int n, const uint16_t* r) { buffer(p).PutRow16(x, 0, n, r); },
      [](const uint16_t* row, int n, uint16_t* d) {
        // The fourth uint16 of each source pixel is skipped: it has no place in the three-sample
        // memory and must not shift the pixels after it.
        for (int i = 0; i < n; ++i, d += 3, row += 4) {
          d[0] = row[2];
          d[1] = row[1];
          d[2] = row[0];
        }
      },
      uint16_t{0xA5A5});
  CheckPut<uint16_t>(
      "PutRowFloat", TestFloats(3 * kWidth, 7),
      [&](uint16_t* p, int x, int n, const float* r) { buffer(p).PutRowFloat(x, 0, n, r); },
      [](const float* row, int n, uint16_t* d) {
        // After scaling, 1.0 becomes 65535 exactly; larger values are clamped there, and negatives
        // and not-a-number become 0.
        const float k = 1.0f * 65535.0f;
        for (int i = 0; i < n; ++i, d += 3, row += 3) {
          d[0] = OldTo16(row[2] * k);
          d[1] = OldTo16(row[1] * k);
          d[2] = OldTo16(row[0] * k);
        }
      },
      uint16_t{0xA5A5});
}

TEST_F(RowConversions, GenericFloatGivesTheResultsOfThePlainLoops) {
  auto pixels = TestFloats(RoundedStride(3 * kWidth), 8);
  for (float level : kLevels) {
    SCOPED_TRACE(testing::Message() << "white level " << level);
    // Float pixels lie red first in memory, the opposite of the integer buffers, so here the 8-bit
    // rows need the swap and the 16-bit rows do not.
    auto buffer = [level](float* p) { return GenericFloat(kWidth, 1, p, 0, level); };
    CheckGet<float, uint8_t>(
        "GetRow8", pixels,
        [&](float* p, int x, int n, uint8_t* r) { buffer(p).GetRow8(x, 0, n, r); },
        [level](const float* p, int n, uint8_t* row) {
          // The level multiplies on the way out. At level 0.5 a sample of 1.0 becomes 127.5 and
          // rounds to the even 128; at level 2 a sample of 0.5 already gives 255 and anything
          // larger is clamped.
          const float k = level * 255.0f;
          for (int i = 0; i < n; ++i, p += 3, row += 3) {
            row[0] = OldTo8(p[2] * k);
            row[1] = OldTo8(p[1] * k);
            row[2] = OldTo8(p[0] * k);
          }
        },
        3);
    CheckGet<float, uint16_t>(
        "GetRow16", pixels,
        [&](float* p, int x, int n, uint16_t* r) { buffer(p).GetRow16(x, 0, n, r); },
        [level](const float* p, int n, uint16_t* row) {
          const float k = level * 65535.0f;
          for (int i = 0; i < n; ++i, p += 3, row += 4) {
            row[0] = OldTo16(p[0] * k);
            row[1] = OldTo16(p[1] * k);
            row[2] = OldTo16(p[2] * k);
          }
        },
        4);
    CheckPut<float>(
        "PutRow8", TestInts<uint8_t>(3 * kWidth, 9),
        [&](float* p, int x, int n, const uint8_t* r) { buffer(p).PutRow8(x, 0, n, r); },
        [level](const uint8_t* row, int n, float* d) {
          // The put divides by the level that the get multiplies by: at level 0.5 the byte 255 is
          // stored as about 2.0, and reading it gives 255 again.
          const float s = 1.0f / (level * 255.0f);
          for (int i = 0; i < n; ++i, d += 3, row += 3) {
            d[0] = row[2] * s;
            d[1] = row[1] * s;
            d[2] = row[0] * s;
          }
        },
        -5.0f);
    // Results of this put are zero or more, so a sentinel of -5 cannot be mistaken for a converted
    // sample.
    CheckPut<float>(
        "PutRow16", TestInts<uint16_t>(4 * kWidth, 10),
        [&](float* p, int x, int n, const uint16_t* r) { buffer(p).PutRow16(x, 0, n, r); },
        [level](const uint16_t* row, int n, float* d) {
          const float s = 1.0f / (level * 65535.0f);
          for (int i = 0; i < n; ++i, d += 3, row += 4) {
            d[0] = row[0] * s;
            d[1] = row[1] * s;
            d[2] = row[2] * s;
          }
        },
        -5.0f);
  }
}

// Grey buffers: a sample spreads to R, G and B; a colour pixel gives its
// green. One-row buffers over the test's own memory (stride w rounded up).
template <typename Pixel, typename Buffer>
void CheckGrey(const char* what, std::vector<Pixel> pixels, Buffer make, float level) {
  const float k8 = level * 255.0f, k16 = level * 65535.0f;
  auto to8 = [&](Pixel v) -> uint8_t {
    // The pixel type picks the expected rule at compile time: one byte is an 8-bit sample, any
    // other integer a 16-bit one, and the rest are floats. The five lambdas below choose in the
    // same way.
    if constexpr (sizeof(Pixel) == 1) return v;
    else if constexpr (std::is_integral_v<Pixel>) return OldHigh8(v);
    else return OldTo8(v * k8);
  };
  auto to16 = [&](Pixel v) -> uint16_t {
    if constexpr (sizeof(Pixel) == 1) return OldWiden8(v);
    else if constexpr (std::is_integral_v<Pixel>) return v;
    else return OldTo16(v * k16);
  };
  // A float sample is returned as it is, without the level; the level counts only between floats
  // and the 8-bit or 16-bit rows.
  auto toFloat = [&](Pixel v) -> float {
    if constexpr (sizeof(Pixel) == 1) return v * (1.0f / (1.0f * 255.0f));
    else if constexpr (std::is_integral_v<Pixel>) return v * (1.0f / (1.0f * 65535.0f));
    else return v;
  };
  auto from8 = [&](uint8_t v) -> Pixel {
    if constexpr (sizeof(Pixel) == 1) return v;
    else if constexpr (std::is_integral_v<Pixel>) return OldWiden8(v);
    else return v * (1.0f / (level * 255.0f));
  };
  auto from16 = [&](uint16_t v) -> Pixel {
    if constexpr (sizeof(Pixel) == 1) return OldHigh8(v);
    else if constexpr (std::is_integral_v<Pixel>) return v;
    else return v * (1.0f / (level * 65535.0f));
  };
  // The integer cases scale by 1.0 and not by level; their callers pass a level of 1, so the two
  // agree.
  auto fromFloat = [&](float v) -> Pixel {
    if constexpr (sizeof(Pixel) == 1) return OldTo8(v * (1.0f * 255.0f));
    else if constexpr (std::is_integral_v<Pixel>) return OldTo16(v * (1.0f * 65535.0f));
    else return v;
  };
  auto rows8 = TestInts<uint8_t>(3 * kWidth, 13);
  auto rows16 = TestInts<uint16_t>(4 * kWidth, 14);
  auto rowsFloat = TestFloats(3 * kWidth, 15);
  for (const Span& sp : Spans()) {
    SCOPED_TRACE(testing::Message() << what << " x " << sp.x << " n " << sp.n);
    // Grey memory has one sample to a pixel, so the start column is added without the factor 3 of
    // the colour checks.
    const Pixel* p = pixels.data() + sp.x;
    std::vector<uint8_t> got8(3 * sp.n + 3, 77), want8 = got8;
    make(pixels.data()).GetRow8(sp.x, 0, sp.n, got8.data());
    std::vector<uint16_t> got16(4 * sp.n + 4, 0x5A5A), want16 = got16;
    make(pixels.data()).GetRow16(sp.x, 0, sp.n, got16.data());
    std::vector<float> gotF(3 * sp.n + 3, -3.0f), wantF = gotF;
    make(pixels.data()).GetRowFloat(sp.x, 0, sp.n, gotF.data());
    for (int i = 0; i < sp.n; ++i) {
      // Three channels are filled for each pixel. In the 16-bit row index 4 * i + 3 is left out,
      // so want16 keeps 0x5A5A there and the buffer must do the same.
      for (int c = 0; c < 3; ++c) {
        want8[3 * i + c] = to8(p[i]);
        want16[4 * i + c] = to16(p[i]);
        wantF[3 * i + c] = toFloat(p[i]);
      }
    }
    EXPECT_EQ(got8, want8) << "GetRow8";
    EXPECT_EQ(got16, want16) << "GetRow16";
    // Equality of float vectors would fail on not-a-number even with identical bits, so the bytes
    // are compared.
    EXPECT_EQ(0, std::memcmp(gotF.data(), wantF.data(), gotF.size() * sizeof(float))) << "GetRowFloat";
    // The same pair is kept through all three puts. Each writes the same span, so the pixels
    // outside it must still hold 9 after the last one.
    std::vector<Pixel> got(RoundedStride(kWidth), Pixel(9)), want = got;
    make(got.data()).PutRow8(sp.x, 0, sp.n, rows8.data());
    // Green is at index 1 in rows of either order. Red and blue of the source are random and
    // differ from it, so a put that took another channel or an average would show.
    for (int i = 0; i < sp.n; ++i) want[sp.x + i] = from8(rows8[3 * i + 1]);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(Pixel))) << "PutRow8";
    make(got.data()).PutRow16(sp.x, 0, sp.n, rows16.data());
    for (int i = 0; i < sp.n; ++i) want[sp.x + i] = from16(rows16[4 * i + 1]);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(Pixel))) << "PutRow16";
    make(got.data()).PutRowFloat(sp.x, 0, sp.n, rowsFloat.data());
    for (int i = 0; i < sp.n; ++i) want[sp.x + i] = fromFloat(rowsFloat[3 * i + 1]);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(Pixel))) << "PutRowFloat";
  }
}

TEST_F(RowConversions, GreyBuffersGiveTheResultsOfThePlainLoops) {
  CheckGrey("Mono24", TestInts<uint8_t>(RoundedStride(kWidth), 16),
            [](uint8_t* p) { return Mono24(kWidth, 1, p, 0); }, 1.0f);
  CheckGrey("Mono48", TestInts<uint16_t>(RoundedStride(kWidth), 17),
            [](uint16_t* p) { return Mono48(kWidth, 1, p, 0); }, 1.0f);
  for (float level : kLevels) {
    // The level goes in twice, once into the buffer and once for the expected values; the two must
    // be the same.
    CheckGrey("MonoFloat", TestFloats(RoundedStride(kWidth), 18),
              [level](float* p) { return MonoFloat(kWidth, 1, p, 0, level); }, level);
  }
}

// Samples of `count` pixels (`per` samples each) where black in 8 bits is
// common: every fifth pixel all zero, every fifth after it one sample under
// 256 (black in 8 bits too where a sample has 16), the next one sample of
// 256 exactly, the rest random.
template <typename T>
std::vector<T> NearBlack(size_t count, int per, size_t samples, uint32_t seed) {
  // All samples are filled first, stride padding included; the loop then overwrites part of the
  // first count pixels. samples must be at least count * per.
  std::vector<T> v = TestInts<T>(samples, seed);
  for (size_t i = 0; i < count; ++i) {
    T* p = &v[per * i];
    // Remainders 3 and 4 keep their random values; 0, 1 and 2 are made black or nearly so.
    if (i % 5 > 2) continue;
    for (int c = 0; c < per; ++c) p[c] = 0;
    // For 16 bits the value stays within 1..255, so its high byte is 0: pixel 6 gets 7. The index
    // i % per moves the odd sample from channel to channel, so a kernel that tests only one of
    // them is caught.
    if (i % 5 == 1) p[i % per] = static_cast<T>(sizeof(T) == 1 ? 1 : 1 + i % 255);
    // 256 is the smallest 16-bit sample whose high byte is not 0, the other side of the border
    // from the case above. With three samples, pixel 2 gets it in channel 0 and pixel 7 in channel
    // 2.
    if (i % 5 == 2) p[(i + 1) % per] = static_cast<T>(sizeof(T) == 1 ? 1 : 256);
  }
  return v;
}

// GetRowRgba16 of one buffer against GetRow16's colour with GetAlphaRow's
// alpha x 257 at every start column and span, with and without `plane`;
// nothing written past the row.
void ExpectRgba16AsRow16AndAlpha(ImgBuffer* buffer, uint8_t* plane, const std::string& what) {
  for (bool withPlane : {false, true}) {
    // A null plane takes the alpha away again, so the first pass runs without one even if the
    // buffer had it before.
    buffer->AttachAlpha(withPlane ? plane : nullptr, 0);
    for (const Span& sp : Spans()) {
      std::vector<uint16_t> got(4 * (sp.n + 1), 0x5A5A), want = got;
      std::vector<uint8_t> alpha(sp.n + 1);
      buffer->GetRowRgba16(sp.x, 0, sp.n, got.data());
      buffer->GetRow16(sp.x, 0, sp.n, want.data());
      buffer->GetAlphaRow(sp.x, 0, sp.n, alpha.data());
      // GetRow16 leaves the fourth uint16 alone, so the widened alpha completes the expected
      // pixel: 255 becomes 65535. The one extra pixel at the end keeps 0x5A5A on both sides.
      for (int i = 0; i < sp.n; ++i) want[4 * i + 3] = OldWiden8(alpha[i]);
      ASSERT_EQ(got, want) << what << (withPlane ? " with a plane" : "") << " x " << sp.x << " n " << sp.n;
    }
    buffer->AttachAlpha(nullptr, 0);
  }
}

// GetRowRgba16 of the integer buffers, with and without an alpha plane and
// in both kernel forms: GetRow16's colour with GetAlphaRow's alpha x 257,
// nothing written past the row.
TEST_F(RowConversions, IntegerBuffersGiveRgba16AsGetRow16AndGetAlphaRow) {
  // A copy, since ProcessorFeatures() gives access to the shared value that the loop below
  // changes.
  const uint16_t saved = ProcessorFeatures();
  auto plane = TestInts<uint8_t>(kWidth, 21);
  auto colour8 = NearBlack<uint8_t>(kWidth, 3, RoundedStride(3 * kWidth), 22);
  auto colour16 = NearBlack<uint16_t>(kWidth, 3, RoundedStride(3 * kWidth), 23);
  auto grey8 = NearBlack<uint8_t>(kWidth, 1, RoundedStride(kWidth), 24);
  auto grey16 = NearBlack<uint16_t>(kWidth, 1, RoundedStride(kWidth), 25);
  Generic24 g24(kWidth, 1, colour8.data(), 0);
  Generic48 g48(kWidth, 1, colour16.data(), 0);
  Mono24 m24(kWidth, 1, grey8.data(), 0);
  Mono48 m48(kWidth, 1, grey16.data(), 0);
  struct Case {
    const char* name;
    ImgBuffer* buffer;
  } cases[] = {{"Generic24", &g24}, {"Generic48", &g48}, {"Mono24", &m24}, {"Mono48", &m48}};
  for (bool avx2 : {false, true}) {
    // The AVX2 form is tried only where the processor has it, as its instructions would stop the
    // program elsewhere.
    if (avx2 && !(saved & PF_AVX2)) continue;
    // Clearing the one bit selects the other form and leaves the remaining features as detected.
    // The complement is worked out as an int, hence the cast back.
    ProcessorFeatures() = avx2 ? saved : uint16_t(saved & ~PF_AVX2);
    for (const Case& c : cases)
      ExpectRgba16AsRow16AndAlpha(c.buffer, plane.data(), std::string(c.name) + (avx2 ? " AVX2" : ""));
  }
  // Later tests in the process see the detected features again. A failed ASSERT in the helper
  // returns from the helper alone, so this line is still reached.
  ProcessorFeatures() = saved;
}

// GetRowRgba16 of the float buffers (the common form, a row's alpha taken
// in pieces): GetRow16's colour with GetAlphaRow's alpha x 257 at every
// start column and across the pieces, with and without an alpha plane.
TEST_F(RowConversions, FloatBuffersGiveRgba16AsGetRow16AndGetAlphaRow) {
  auto plane = TestInts<uint8_t>(kWidth, 31);
  auto colour = TestFloats(RoundedStride(3 * kWidth), 32);
  auto grey = TestFloats(RoundedStride(kWidth), 33);
  // Every fourth pixel is made black in both buffers, because the random floats would seldom give
  // three zero channels together.
  for (size_t i = 0; i < kWidth; i += 4) colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = grey[i] = 0;
  GenericFloat gf(kWidth, 1, colour.data(), 0, 1.0f);
  MonoFloat mf(kWidth, 1, grey.data(), 0, 1.0f);
  struct Case {
    const char* name;
    ImgBuffer* buffer;
  } cases[] = {{"GenericFloat", &gf}, {"MonoFloat", &mf}};
  for (const Case& c : cases) ExpectRgba16AsRow16AndAlpha(c.buffer, plane.data(), c.name);
}

// Every half pattern, in order, as the pixels of a one-row half buffer.
std::vector<uint16_t> AllHalves() {
  // 21846 is the least number of pixels that holds all 65536 patterns: 21845 * 3 is 65535, one too
  // few.
  std::vector<uint16_t> h(RoundedStride(3 * 21846));
  for (size_t i = 0; i < h.size(); ++i)
    h[i] = static_cast<uint16_t>(i * 40503u);  // odd: a permutation
  return h;
}

TEST_F(RowConversions, GenericHalfGivesTheResultsOfThePlainLoops) {
  std::vector<uint16_t> halves = AllHalves();
  // The stride padding holds patterns too, so the width is taken from the rounded size; a
  // remainder of one or two samples is not read as a pixel.
  const int width = static_cast<int>(halves.size() / 3);
  std::vector<uint8_t> table(65536);
  for (float level : kLevels) {
    SCOPED_TRACE(testing::Message() << "white level " << level);
    // The table has one byte for each half pattern and depends on the level, so it is rebuilt for
    // each.
    BuildHalfLut(table.data(), level);
    auto buffer = [level, width](uint16_t* p) { return GenericHalf(width, 1, p, 0, level); };
    // The full row covers every pattern; the others add a shifted start and short counts that
    // leave tails.
    for (Span sp : {Span{0, width}, Span{1, width - 1}, Span{2, 37}, Span{0, 15}, Span{5, 7}}) {
      SCOPED_TRACE(testing::Message() << "x " << sp.x << " n " << sp.n);
      const uint16_t* p = halves.data() + 3 * sp.x;
      std::vector<uint8_t> got8(3 * sp.n + 3, 77), want8 = got8;
      buffer(halves.data()).GetRow8(sp.x, 0, sp.n, got8.data());
      for (int i = 0; i < sp.n; ++i) {
        // The half's bits are the table index. Half memory is red first and 8-bit rows blue first,
        // so the channels are reversed.
        want8[3 * i + 0] = table[p[3 * i + 2]];
        want8[3 * i + 1] = table[p[3 * i + 1]];
        want8[3 * i + 2] = table[p[3 * i + 0]];
      }
      EXPECT_EQ(got8, want8) << "GetRow8";
      std::vector<uint16_t> got16(4 * sp.n + 4, 0x5A5A), want16 = got16;
      buffer(halves.data()).GetRow16(sp.x, 0, sp.n, got16.data());
      const float k = level * 65535.0f;
      for (int i = 0; i < sp.n; ++i) {
        // No reversal for 16-bit rows. Infinite and not-a-number halves pass through OldTo16 as
        // well, giving 65535 or 0.
        for (int c = 0; c < 3; ++c) want16[4 * i + c] = OldTo16(k * HalfToFloat(p[3 * i + c]));
      }
      EXPECT_EQ(got16, want16) << "GetRow16";
    }
    // Puts: every byte and random 16-bit values, scaled, as halves.
    const int n = 1031;
    auto bytes = TestInts<uint8_t>(3 * n, 11);
    auto words = TestInts<uint16_t>(4 * n, 12);
    for (Span sp : Spans()) {
      std::vector<uint16_t> got(RoundedStride(3 * n), 0xA5A5), want = got;
      GenericHalf(n, 1, got.data(), 0, level).PutRow8(sp.x, 0, sp.n, bytes.data());
      // At level 2 the factor is 1/510, so the byte 255 becomes the half nearest to 0.5.
      const float s8 = 1.0f / (level * 255.0f);
      for (int i = 0; i < sp.n; ++i) {
        for (int c = 0; c < 3; ++c) {
          // 2 - c reverses the channels on the way in: the first stored sample, red, comes from
          // the third byte of the pixel.
          want[3 * (sp.x + i) + c] = FloatToHalf(static_cast<float>(bytes[3 * i + 2 - c]) * s8);
        }
      }
      // These are halves held as integers, so plain equality compares their bits.
      ASSERT_EQ(got, want) << "PutRow8 x " << sp.x << " n " << sp.n;
      // Both rows are filled afresh before the second put, so pixels that PutRow16 failed to write
      // show as 0xA5A5 and not as leftovers of PutRow8.
      std::fill(got.begin(), got.end(), 0xA5A5);
      want = got;
      GenericHalf(n, 1, got.data(), 0, level).PutRow16(sp.x, 0, sp.n, words.data());
      const float s16 = 1.0f / (level * 65535.0f);
      for (int i = 0; i < sp.n; ++i) {
        for (int c = 0; c < 3; ++c) {
          want[3 * (sp.x + i) + c] = FloatToHalf(static_cast<float>(words[4 * i + c]) * s16);
        }
      }
      ASSERT_EQ(got, want) << "PutRow16 x " << sp.x << " n " << sp.n;
    }
  }
}

}  // namespace
