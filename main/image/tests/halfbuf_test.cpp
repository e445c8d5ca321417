// Half-float conversions and the half-float buffers.
#include "image/halfbuf.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/cpufeatures.h"
#include "image/halfconv.h"
#include "image/spareblock.h"

namespace {

float Bits(uint32_t b) { return std::bit_cast<float>(b); }

// Rounding is to nearest, ties to even. 65520 lies midway between 65504 (0x7BFF) and 65536, which
// a half cannot hold, and the tie goes to the even pattern 0x7C00, infinity. At the small end
// 2^-25 lies midway between 0 and the smallest half, 2^-24, so it gives 0, while the next float up
// gives 1.
TEST(HalfConversions, ToHalfEdgeValues) {
  struct Case {
    float v;
    uint16_t want;
  } cases[] = {
      {65504.0f, 0x7BFF},
      {65519.996f, 0x7BFF},
      {65520.0f, 0x7C00},
      {1e9f, 0x7C00},
      {INFINITY, 0x7C00},
      {-INFINITY, 0xFC00},
      {-0.0f, 0x8000},
      {0.0f, 0x0000},
      {std::ldexp(1.0f, -14), 0x0400},
      {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.0f, -25), 0x0000},
      {std::nextafter(std::ldexp(1.0f, -25), 1.0f), 0x0001},
      {1.0f / 3.0f, 0x3555},
      {1.0f + std::ldexp(1.0f, -11), 0x3C00},      // tie to even
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},  // tie to even, upwards
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FloatToHalf(c.v), c.want);
    uint16_t h = 0xFFFF;
    FloatToHalfRow(&c.v, &h, 1);
    EXPECT_EQ(h, c.want);
  }
  EXPECT_EQ(HalfToFloat(0x3555), 0.333251953125f);
  // A not-a-number stays one, with a fraction.
  uint16_t nan = FloatToHalf(Bits(0x7F800001));
  // Only the lowest fraction bit of the input is set. Dropping the low 13 bits alone would leave
  // 0x7C00, which is infinity, so the converter has to keep the fraction non-zero.
  EXPECT_EQ(nan & 0x7C00, 0x7C00);
  EXPECT_NE(nan & 0x03FF, 0);
}

TEST(HalfConversions, BytesToHalf) {
  const uint8_t bytes[] = {0, 1, 128, 254, 255};
  const uint16_t want[] = {0x0000, 0x1C04, 0x3804, FloatToHalf(0.99609375f), 0x3C00};
  uint16_t out[5];
  BytesToHalfRow(bytes, 1, out, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
  EXPECT_EQ(HalfToFloat(out[2]), 0.501953125f);
  EXPECT_EQ(HalfToFloat(out[3]), 0.99609375f);
  // Strided source.
  const uint8_t spaced[] = {255, 9, 9, 128, 9, 9};
  // The second argument is the distance between source bytes: a step of 3 reads bytes 0 and 3,
  // which are 255 and 128, and skips the 9s.
  BytesToHalfRow(spaced, 3, out, 2);
  EXPECT_EQ(out[0], 0x3C00);
  EXPECT_EQ(out[1], 0x3804);
}

TEST(HalfConversions, PixelConvertersOrder) {
  const float c = 1.0f / 255.0f;
  const uint8_t bgr[3] = {10, 20, 30};
  uint16_t out[3];
  Bgr8ToHalfRow(bgr, out, 1, c);
  EXPECT_EQ(out[0], FloatToHalf(30 * c));
  EXPECT_EQ(out[1], FloatToHalf(20 * c));
  EXPECT_EQ(out[2], FloatToHalf(10 * c));
  const uint8_t rgba[4] = {10, 20, 30, 40};
  Rgba8ToHalfRow(rgba, out, 1, c);
  EXPECT_EQ(out[0], FloatToHalf(10 * c));
  EXPECT_EQ(out[2], FloatToHalf(30 * c));
  const uint16_t rgbx[4] = {65535, 0, 32768, 7};
  Rgb16ToHalfRow(rgbx, out, 1, 1.0f / 65535.0f);
  EXPECT_EQ(out[0], 0x3C00);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], FloatToHalf(32768 * (1.0f / 65535.0f)));
}

TEST(HalfConversions, CountOfZeroWritesNothing) {
  uint16_t h = 0xABCD;
  float f = 5.0f;
  FloatToHalfRow(&f, &h, 0);
  FloatToHalfRow(&f, &h, -3);
  HalfToFloatRow(&h, &f, 0);
  // The null source is allowed only because the count is zero: nothing may be read before the
  // count is checked.
  BytesToHalfRow(nullptr, 1, &h, 0);
  EXPECT_EQ(h, 0xABCD);
  EXPECT_EQ(f, 5.0f);
}

TEST(HalfConversions, SamplerRows) {
  // Two rows of two colour pixels, stride 8 halves.
  std::vector<uint16_t> src(16, 0);
  const float vals[2][6] = {{1, 1, 1, 0.5f, 0.25f, 2}, {4, 8, 16, -1, -2, -4}};
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 6; ++i) src[8 * r + i] = FloatToHalf(vals[r][i]);
  std::vector<float> out(40, -9);
  // Source rows start 8 halves apart and output rows 20 floats apart, so row 1 begins at out[20].
  // The colour planes of a row lie 4 floats apart, here at out[20], out[24] and out[28].
  ZSampleTask t{src.data(), 8, out.data(), 2, 4, 20};
  HalfLumaRow(&t, 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], (0.2126f * 0.5f + 0.7152f * 0.25f) + 0.0722f * 2.0f);
  HalfRgbToPlanesRow(&t, 1);
  EXPECT_EQ(out[20], 4.0f);
  EXPECT_EQ(out[24], 8.0f);
  EXPECT_EQ(out[28], 16.0f);
  EXPECT_EQ(out[21], -1.0f);
  HalfBlueRow(&t, 1);
  EXPECT_EQ(out[20], 16.0f);
  HalfMonoRow(&t, 0);
  EXPECT_EQ(out[0], 1.0f);
  // The mono row takes neighbouring halves, not every third one: out[1] is src[1], which is 1,
  // where the red of the second pixel would give 0.5.
  EXPECT_EQ(out[1], 1.0f);
  t.count = 0;
  out[0] = 123;
  HalfRedRow(&t, 0);
  EXPECT_EQ(out[0], 123);
}

// The two forms agree: f on every pattern, toHalf on every float that is not
// a not-a-number (sampled densely, with every exponent and the rounding
// neighbourhoods of every half).
TEST(HalfConversions, HardwareAndTableFormsAgree) {
  if (!(ProcessorFeatures() & PF_F16C)) DetectProcessorFeatures();
  // The skip has to come before the F16C calls, since those instructions fault on a processor
  // without them.
  if (!(ProcessorFeatures() & PF_F16C)) GTEST_SKIP() << "no F16C on this processor";
  std::vector<uint16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<uint16_t>(i);
  std::vector<float> hw(65536), table(65536);
  halfconv::HalfToFloatRowF16C(all.data(), hw.data(), 65536);
  halfconv::HalfToFloatRowTable(all.data(), table.data(), 65536);
  for (int i = 0; i < 65536; ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(hw[i]), std::bit_cast<uint32_t>(table[i])) << std::hex << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(halfconv::HalfToFloatF16C(all[i])),
              std::bit_cast<uint32_t>(HalfToFloat(all[i])));
  }
  // Every float bit pattern whose low 13 bits are near the rounding edge,
  // plus a stride through all the rest.
  std::vector<float> floats;
  // The counter is 64 bits wide because a 32-bit one would wrap before 2^32 and never end the
  // loop. The step is one less than 2^13, so the low 13 bits change each time instead of
  // repeating.
  for (uint64_t b = 0; b < (1ull << 32); b += 8191) floats.push_back(Bits(static_cast<uint32_t>(b)));
  // The top 19 bits hold the sign, the exponent and the 10 fraction bits that a normal half keeps;
  // the low 13 decide the rounding. 0x1000 is the tie, with 0x0FFF just below it and 0x1001 just
  // above.
  for (uint32_t top = 0; top < (1u << 19); ++top) {
    for (uint32_t low : {0x0000u, 0x0001u, 0x0FFFu, 0x1000u, 0x1001u, 0x1FFFu}) {
      floats.push_back(Bits((top << 13) | low));
    }
  }
  std::vector<uint16_t> h1(floats.size()), h2(floats.size());
  halfconv::FloatToHalfRowF16C(floats.data(), h1.data(), static_cast<int>(floats.size()));
  halfconv::FloatToHalfRowTable(floats.data(), h2.data(), static_cast<int>(floats.size()));
  for (size_t i = 0; i < floats.size(); ++i) {
    // The two forms may carry different not-a-number payloads, so only the all-ones exponent is
    // checked for both, and the exact comparison below is skipped.
    if (std::isnan(floats[i])) {
      EXPECT_EQ(h1[i] & 0x7C00, 0x7C00);
      EXPECT_EQ(h2[i] & 0x7C00, 0x7C00);
      ASSERT_NE(h2[i] & 0x3FF, 0);
      continue;
    }
    ASSERT_EQ(h1[i], h2[i]) << std::hex << std::bit_cast<uint32_t>(floats[i]);
  }
}

// The portable row is vectorised; it must give the element formula's halves
// exactly, not-a-number payloads included, for every float bit pattern near
// a rounding edge or a range boundary, a stride through all the rest, and at
// every position of the vector steps.
TEST(HalfConversions, PortableRowGivesTheElementFormulasHalves) {
  std::vector<float> floats;
  for (uint64_t b = 0; b < (1ull << 32); b += 4093)
    floats.push_back(Bits(static_cast<uint32_t>(b)));
  for (uint32_t top = 0; top < (1u << 19); ++top) {
    for (uint32_t low : {0x0000u, 0x0001u, 0x0FFFu, 0x1000u, 0x1001u, 0x1FFFu}) {
      floats.push_back(Bits((top << 13) | low));
    }
  }
  // The edges are 2^-25, where results leave zero; 2^-14, the smallest normal half; 65520, where
  // they become infinity; float infinity; the smallest normal float; and zero. Negative offsets
  // from zero wrap as unsigned values, which is well defined.
  for (uint32_t edge : {0x33000000u, 0x38800000u, 0x477FF000u, 0x7F800000u, 0x00800000u, 0u}) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      for (int d = -40; d <= 40; ++d)
        floats.push_back(Bits((edge + static_cast<uint32_t>(d)) ^ sign));
    }
  }
  // Starting later in the same data moves each value to another position in the vector steps and
  // changes the length of the remainder, so a fault tied to one position cannot hide.
  for (size_t offset = 0; offset < 9; ++offset) {
    const int n = static_cast<int>(floats.size() - offset);
    std::vector<uint16_t> row(floats.size() + 1, 0xBEEF);  // one guard past the count
    halfconv::FloatToHalfRowTable(floats.data() + offset, row.data(), n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(row[i], FloatToHalf(floats[offset + i]))
          << std::hex << std::bit_cast<uint32_t>(floats[offset + i]) << " offset " << offset;
    }
    EXPECT_EQ(row[n], 0xBEEF) << "nothing written past the count";
  }
}

// ---------------------------------------------------------------------------
// Buffers

TEST(HalfBuffers, StridesAndSizes) {
  GenericHalf g(5, 2, nullptr, 0, 1.0f);
  MonoHalf m(5, 2, nullptr, 0, 1.0f);
  // The stride counts halves and includes padding: 5 colour pixels need 15 and get 16, 5 mono
  // pixels get 8. The colour size counts bare pixels, 5 x 3 x 2 bytes x 2 rows = 60, while the
  // mono size counts whole strides, 8 x 2 bytes x 2 rows = 32.
  EXPECT_EQ(g.Stride(), 16);
  EXPECT_EQ(m.Stride(), 8);
  EXPECT_EQ(g.GetPixelBytes(), 60);
  EXPECT_EQ(m.GetPixelBytes(), 32);
  ImgLayout l;
  ASSERT_EQ(g.GetLayout(&l, nullptr, nullptr), 1);
  EXPECT_EQ(l.depth, 2);
  EXPECT_EQ(l.bytesPerChannel, 2);
  EXPECT_EQ(l.channels, 3);
  EXPECT_EQ(l.rowBytes, 32);
  m.GetLayout(&l, nullptr, nullptr);
  EXPECT_EQ(l.channels, 1);
  EXPECT_EQ(l.rowBytes, 16);
  EXPECT_EQ(g.FloatKind(), 1);
  EXPECT_EQ(m.FloatKind(), 1);
  EXPECT_FALSE(g.Is16Bit());
  EXPECT_EQ(g.IsMono(), 0);
  EXPECT_EQ(m.IsMono(), 1);
}

TEST(HalfBuffers, Every8BitValueSurvivesAtWhiteLevel1) {
  GenericHalf g(256, 1, nullptr, 0, 1.0f);
  std::vector<uint8_t> in(768), out(768);
  for (int i = 0; i < 768; ++i) in[i] = static_cast<uint8_t>(i / 3);
  g.PutRow8(0, 0, 256, in.data());
  g.GetRow8(0, 0, 256, out.data());
  EXPECT_EQ(in, out);
}

TEST(HalfBuffers, PutRow8StoresScaledHalves) {
  GenericHalf g(1, 1, nullptr, 0, 1.0f);
  const uint8_t bgr[3] = {10, 20, 30};
  g.PutRow8(0, 0, 1, bgr);
  float f[3];
  g.GetRowFloat(0, 0, 1, f);
  EXPECT_EQ(f[0], 0.11767578125f);
  EXPECT_EQ(f[1], 0.07843017578125f);
  EXPECT_EQ(f[2], 0.039215087890625f);
  // Channel 0 is red, 30, though the byte rows are blue first. The fractional position still falls
  // on the only pixel.
  EXPECT_EQ(g.GetChannel(0, 0.7, 0.2), 30);
  uint8_t out[3];
  g.GetRow8(0, 0, 1, out);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 30);
  EXPECT_THROW(g.GetChannel(3, 0, 0), std::logic_error);
  EXPECT_THROW(g.GetChannel(-1, 0, 0), std::logic_error);
}

TEST(HalfBuffers, WhiteLevel2) {
  GenericHalf g(1, 1, nullptr, 0, 2.0f);
  const uint8_t white[3] = {255, 255, 255};
  g.PutRow8(0, 0, 1, white);
  float f[3];
  g.GetRowFloat(0, 0, 1, f);
  // The white level scales between stored values and full white: 255 is stored as 1 / 2 = 0.5, and
  // the byte and 16-bit reads multiply by 2 again. The float row gives the stored value unscaled.
  EXPECT_EQ(f[0], 0.5f);
  uint8_t out[3];
  g.GetRow8(0, 0, 1, out);
  EXPECT_EQ(out[0], 255);
  uint16_t r16[4];
  g.GetRow16(0, 0, 1, r16);
  EXPECT_EQ(r16[0], 65535);
  EXPECT_NE(g.ByteTable(), DefaultHalfLut());
  g.SetWhiteLevel(1.0f);
  EXPECT_EQ(g.ByteTable(), DefaultHalfLut());
}

TEST(HalfBuffers, OutOfRangeValuesClamp) {
  struct Case {
    float v;
    uint8_t want8;
    uint16_t want16;
  } cases[] = {
      {2.0f, 255, 65535},
      {-1.0f, 0, 0},
      {std::nanf(""), 0, 0},
      {INFINITY, 255, 65535},
      {-INFINITY, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    GenericHalf g(1, 1, nullptr, 0, 1.0f);
    const float rgb[3] = {c.v, c.v, c.v};
    g.PutRowFloat(0, 0, 1, rgb);
    uint8_t out[3];
    g.GetRow8(0, 0, 1, out);
    EXPECT_EQ(out[0], c.want8);
    uint16_t r16[4];
    g.GetRow16(0, 0, 1, r16);
    EXPECT_EQ(r16[0], c.want16);
  }
}

TEST(HalfBuffers, SixteenBitRoundTrip) {
  GenericHalf g(1, 1, nullptr, 0, 1.0f);
  for (uint16_t v : {0, 1, 256, 1000, 32768, 65535}) {
    const uint16_t in[4] = {v, v, v, 0};
    g.PutRow16(0, 0, 1, in);
    uint16_t out[4] = {0, 0, 0, 0xAAAA};
    g.GetRow16(0, 0, 1, out);
    EXPECT_EQ(out[0], v);
    EXPECT_EQ(out[3], 0xAAAA);  // the spare value is not written
  }
  for (int v = 0; v < 65536; v += 7) {
    const uint16_t in[4] = {static_cast<uint16_t>(v), 0, 0, 0};
    g.PutRow16(0, 0, 1, in);
    uint16_t out[4];
    g.GetRow16(0, 0, 1, out);
    // Between 0.5 and 1 halves are 1/2048 apart, which is 32 steps of the 16-bit scale. Rounding
    // to the nearest is off by at most half of that, hence 16.
    EXPECT_LE(std::abs(out[0] - v), 16) << v;
  }
}

TEST(HalfBuffers, GreyRowFloatWeights) {
  GenericHalf g(2, 1, nullptr, 0, 1.0f);
  const float rgb[6] = {1, 0, 0, 0, 1, 0};
  g.PutRowFloat(0, 0, 2, rgb);
  float grey[2];
  EXPECT_EQ(g.GetGrayRowFloat(0, 0, 2, grey), 1);
  EXPECT_EQ(grey[0], 0.25f);
  EXPECT_EQ(grey[1], 0.5f);
  uint8_t b;
  EXPECT_EQ(g.GetGrayRow8(0, 0, 1, &b), 0);
}

TEST(HalfBuffers, MonoKeepsGreen) {
  MonoHalf m(1, 1, nullptr, 0, 1.0f);
  const uint8_t bgr[3] = {10, 200, 30};
  m.PutRow8(0, 0, 1, bgr);
  float f;
  m.GetGrayRowFloat(0, 0, 1, &f);
  EXPECT_EQ(f, 0.7841796875f);
  uint8_t out[3];
  m.GetRow8(0, 0, 1, out);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(m.GetChannel(0, 0, 0), 200);
  EXPECT_EQ(m.GetChannel(7, 0, 0), 0);
}

TEST(HalfBuffers, MonoAtWhiteLevel2UsesItsTable) {
  MonoHalf m(1, 1, nullptr, 0, 2.0f);
  EXPECT_EQ(m.GetWhiteLevel(), 2.0f);
  EXPECT_NE(m.ByteTable(), DefaultHalfLut());
  const float v = 0.5f;
  m.PutGrayRowFloat(0, 0, 1, &v);
  uint8_t out[3];
  m.GetRow8(0, 0, 1, out);
  // 0.5 x 2 is full white. The default table gives 128 for the same half, so 255 can only come
  // from the table for level 2.
  EXPECT_EQ(out[0], 255);
}

TEST(HalfBuffers, BorrowedBlockAndClone) {
  std::vector<uint16_t> block(16 * 2, FloatToHalf(0.25f));
  GenericHalf* g = new GenericHalf(5, 2, block.data(), 0, 2.0f);
  uint8_t plane[10] = {3};
  g->AttachAlpha(plane, 0);
  g->SetSourceDepth(2);
  g->frame = 9;
  g->MetaSet("mlStatus", "mlValid");
  ImgBuffer* c = g->Clone();
  delete g;
  // The vector still owns the borrowed block, so deleting the buffer must neither free nor change
  // it.
  EXPECT_EQ(block[0], FloatToHalf(0.25f));
  EXPECT_EQ(c->GetWhiteLevel(), 2.0f);
  EXPECT_EQ(c->GetAlpha()[0], 3);
  EXPECT_NE(c->GetAlpha(), plane);
  EXPECT_EQ(c->GetSourceDepth(), 2);
  EXPECT_EQ(c->frame, 9);
  EXPECT_STREQ(c->MetaFind("mlStatus"), "mlValid");
  float f[3];
  c->GetRowFloat(0, 1, 1, f);
  EXPECT_EQ(f[0], 0.25f);
  delete c;
}

TEST(HalfBuffers, TwoOwnersLeaveTheSecondBlockRemembered) {
  // Blocks left by earlier tests could answer the Take below, so the cache is emptied first.
  HalfBlockCache.Drain();
  MonoHalf* a = new MonoHalf(64, 64, nullptr, 0, 1.0f);
  MonoHalf* b = new MonoHalf(64, 64, nullptr, 0, 1.0f);
  void* pb = nullptr;
  b->GetLayout(nullptr, &pb, nullptr);
  size_t usable = malloc_usable_size(pb);
  delete a;
  delete b;
  EXPECT_EQ(HalfBlockCache.Take(usable), pb);
  // Take hands the block over to its caller, who then has to free it.
  std::free(pb);
}

TEST(HalfBuffers, FactoriesFallBackToEmpty) {
  // 40000 x 20000 x 3 halves is 4.8 billion bytes, more than a 32-bit size can hold. The factory
  // still returns a buffer with the requested width, so a caller learns of the failure from
  // GetLayout, not from a null pointer.
  ImgBuffer* b = NewGenericHalf(40000, 20000, nullptr, 0, 1.0f);
  EXPECT_EQ(b->GetLayout(nullptr, nullptr, nullptr), 0);  // an EmptyImgBuffer
  EXPECT_EQ(b->Wid(), 40000);
  delete b;
  ImgBuffer* m = NewMonoHalf(3, 3, nullptr, 0, 1.0f);
  EXPECT_EQ(m->IsMono(), 1);
  delete m;
}

TEST(HalfBuffers, DefaultTableEdges) {
  // The table is indexed by the raw bits of the half, so negative values, with the top bit set,
  // fall in its upper part and need entries too.
  const uint8_t* t = DefaultHalfLut();
  EXPECT_EQ(t[0x3C00], 255);  // 1.0
  EXPECT_EQ(t[0x3800], 128);  // 0.5 x 255 = 127.5, ties to even
  EXPECT_EQ(t[0x7C00], 255);  // +infinity
  EXPECT_EQ(t[0xFC00], 0);    // -infinity
  EXPECT_EQ(t[0x7E00], 0);    // not-a-number
  EXPECT_EQ(t[0xBC00], 0);    // -1
}

}  // namespace
