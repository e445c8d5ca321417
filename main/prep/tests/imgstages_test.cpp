/*
 * Checks the per-frame image steps (mirror, crop, channel extraction, inversion, format change)
 * against values worked out by hand or read back from the input. Several tests start from Pattern,
 * whose samples encode their own coordinates, so a pixel taken from the wrong place shows up;
 * PixelF, AlphaAt and Bounds then read the results back. The int passed as `borrowed` carries
 * ownership: 1 marks an input the test keeps, and 0 afterwards goes with a separate result, which
 * the test deletes as well. A step that hands back its input returns the same pointer, which is
 * deleted once.
 */
#include "prep/imgstages.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/capsule.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/imgbuffer.h"

namespace {

// Colour image of `depth` (0 8-bit, 1 16-bit, 2 half, 3 float) whose pixel
// (x, y) is (x, y, x + y) / 4096 on the float scale, so every pixel is
// told apart in every depth but 8-bit; with an alpha plane of x + 3y.
ImgBuffer* Pattern(int depth, int w, int h, bool alpha) {
  // A depth other than 1, 2 or 3 falls through to the 8-bit image.
  ImgBuffer* img = depth == 3   ? NewGenericFloat(w, h, nullptr, 0, 1.0f)
                   : depth == 2 ? NewGenericHalf(w, h, nullptr, 0, 1.0f)
                   : depth == 1 ? NewGeneric48(w, h, nullptr, 0)
                                : NewGeneric24(w, h, nullptr, 0);
  std::vector<float> row(3 * size_t(w));
  std::vector<uint8_t> a(w);
  if (alpha) img->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // One column is a step of 1/4096: about 16 codes in 16 bits, but 0.06 of a code in 8 bits,
      // where some 16 neighbours share a value.
      row[3 * x] = float(x) / 4096, row[3 * x + 1] = float(y) / 4096,
              row[3 * x + 2] = float(x + y) / 4096;
      // Wraps at 256, so alpha repeats across a wide frame: column 1909 of row 0 holds 117.
      a[x] = uint8_t(x + 3 * y);
    }
    img->PutRowFloat(0, y, w, row.data());
    if (alpha) img->PutAlphaRow(0, y, w, a.data());
  }
  // A marker the tests look up in the results, to see that metadata is carried over.
  img->MetaSet("reel", "A001");
  return img;
}

// Goes through the float scale whatever the depth, so pixels of two images of one depth can be
// compared exactly.
std::vector<float> PixelF(ImgBuffer* img, int x, int y) {
  std::vector<float> p(3);
  img->GetRowFloat(x, y, 1, p.data());
  return p;
}

uint8_t AlphaAt(ImgBuffer* img, int x, int y) {
  uint8_t a;
  img->GetAlphaRow(x, y, 1, &a);
  return a;
}

RECT Bounds(ImgBuffer* img) {
  RECT r;
  img->GetBounds(&r);
  return r;
}

// The mirror axis is the middle of the whole frame, not of the rectangle: the rectangle says which
// output pixels are made, and their sources may lie wholly outside it.
TEST(MirrorImage, TurnsFlipsAndReadsTheMirroredColumns) {
  struct Case {
    const char* name;
    int bits, W, H;
    RECT rect;
  };
  // Right and bottom are exclusive, so {4, 1, 5, 6} is one column of five rows. With bits 0
  // nothing is mirrored, yet a separate image still comes back.
  const Case cases[] = {
      {"180-degree turn", 3, 17, 9, {0, 0, 17, 9}},
      {"left/right of a rectangle", 1, 1920, 3, {10, 0, 110, 3}},
      {"top/bottom of a rectangle", 2, 20, 12, {3, 2, 9, 7}},
      {"one pixel wide", 1, 20, 6, {4, 1, 5, 6}},
      {"none", 0, 20, 6, {2, 1, 8, 6}},
  };
  for (int depth : {0, 1, 3})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " depth " << depth);
      ImgBuffer* in = Pattern(depth, c.W, c.H, true);
      int borrowed = 1;
      ImgBuffer* out = MirrorImage(c.bits, in, &borrowed, c.rect);
      EXPECT_EQ(borrowed, 0);
      EXPECT_EQ(out->Wid(), c.W);
      EXPECT_EQ(out->FloatKind(), in->FloatKind());
      EXPECT_EQ(out->Is16Bit(), in->Is16Bit());
      EXPECT_STREQ(out->MetaFind("reel"), "A001");
      const RECT b = Bounds(out);
      EXPECT_EQ(b.left, c.rect.left);
      EXPECT_EQ(b.right, c.rect.right);
      EXPECT_EQ(b.bottom, c.rect.bottom);
      for (int y = c.rect.top; y < c.rect.bottom; ++y)
        for (int x = c.rect.left; x < c.rect.right; ++x) {
          // Bit 1 mirrors across and bit 2 down. In the 20 x 12 case with bits 2, row 2 comes from
          // row 12 - 1 - 2 = 9 and the column stays.
          const int sx = c.bits & 1 ? c.W - 1 - x : x, sy = c.bits & 2 ? c.H - 1 - y : y;
          ASSERT_EQ(PixelF(out, x, y), PixelF(in, sx, sy)) << x << "," << y;
          ASSERT_EQ(AlphaAt(out, x, y), AlphaAt(in, sx, sy)) << x << "," << y;
        }
      delete out;
      delete in;
    }
  // The case of the frame 1920 wide, said outright: columns 1810 .. 1909 reversed.
  ImgBuffer* in = Pattern(3, 1920, 1, false);
  int borrowed = 1;
  ImgBuffer* out = MirrorImage(MIRROR_LEFT_RIGHT, in, &borrowed, RECT{10, 0, 110, 1});
  EXPECT_FLOAT_EQ(PixelF(out, 10, 0)[0], 1909 / 4096.0f);
  EXPECT_FLOAT_EQ(PixelF(out, 109, 0)[0], 1810 / 4096.0f);
  delete out;
  delete in;
}

TEST(CropImage, SameSizeIsTheInputElseACapsuleOfTheRectangle) {
  ImgBuffer* in = Pattern(3, 30, 20, true);
  int borrowed = 1;
  // The rectangle is 30 x 20 like the image, so its size alone decides: the shifted corner is
  // ignored and `borrowed` stays 1.
  EXPECT_EQ(CropImage(in, &borrowed, RECT{5, 5, 35, 25}), in) << "same size, another corner";
  EXPECT_EQ(borrowed, 1);
  ImgBuffer* out = CropImage(in, &borrowed, RECT{4, 3, 14, 18});
  EXPECT_EQ(borrowed, 0);
  const RECT b = Bounds(out);
  EXPECT_EQ(b.left, 4);
  EXPECT_EQ(b.top, 3);
  EXPECT_EQ(b.right, 14);
  EXPECT_EQ(b.bottom, 18);
  // The crop keeps the frame's width and coordinates and narrows just the bounds, so a pixel is
  // read at the same x and y in both images.
  EXPECT_EQ(out->Wid(), 30);
  // (13, 17) is the last pixel inside the exclusive right and bottom edges; (4, 3), below, is the
  // first.
  EXPECT_EQ(PixelF(out, 13, 17), PixelF(in, 13, 17));
  EXPECT_EQ(AlphaAt(out, 4, 3), AlphaAt(in, 4, 3));
  // The input holds (2, 2, 4) / 4096 here, so black can't have come from it.
  EXPECT_EQ(PixelF(out, 2, 2), (std::vector<float>{0, 0, 0})) << "outside the rectangle";
  EXPECT_STREQ(out->MetaFind("reel"), "A001");
  delete out;
  delete in;
}

TEST(ExtractChannel, QuickLumaAndSingleChannelsOfEachDepth) {
  struct Case {
    int depth, channel;
    double want;  // on the output's own integer scale, or float
    bool keepsAlpha;
  };
  // Pixel (R, G, B): 8-bit (200, 100, 10), 16-bit (1000, 2000, 4000), float (0.2, 0.4, 0.8).
  const Case cases[] = {
      {0, CHANNEL_LUMA, 102, true},  {0, CHANNEL_RED, 200, true},   {0, CHANNEL_GREEN, 100, true},
      {0, CHANNEL_BLUE, 10, true},   {0, CHANNEL_ALPHA, 77, false}, {1, CHANNEL_LUMA, 2250, true},
      {1, CHANNEL_RED, 1000, true},  {1, CHANNEL_BLUE, 4000, true}, {1, CHANNEL_ALPHA, 77, false},
      {3, CHANNEL_LUMA, 0.45, true}, {3, CHANNEL_GREEN, 0.4, true}, {3, CHANNEL_ALPHA, 77, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " channel " << c.channel);
    ImgBuffer* in = Pattern(c.depth, 3, 2, true);
    if (c.depth == 0) {
      // 8-bit rows are in B, G, R order, unlike the 16-bit and float rows below.
      const uint8_t bgr[3] = {10, 100, 200};
      in->PutRow8(1, 1, 1, bgr);
    } else if (c.depth == 1) {
      // A 16-bit pixel takes four words, colour in the first three.
      const uint16_t rgb[4] = {1000, 2000, 4000, 0};
      in->PutRow16(1, 1, 1, rgb);
    } else {
      const float rgb[3] = {0.2f, 0.4f, 0.8f};
      in->PutRowFloat(1, 1, 1, rgb);
    }
    const uint8_t a77 = 77;
    in->PutAlphaRow(1, 1, 1, &a77);
    int borrowed = 1;
    ImgBuffer* out = ExtractChannel(c.channel, in, &borrowed);
    EXPECT_TRUE(out->IsMono());
    EXPECT_EQ(out->GetAlphaFormat() == kAlphaPlane, c.keepsAlpha);
    EXPECT_STREQ(out->MetaFind("reel"), "A001");
    // Extracted alpha is an 8-bit grey image whatever the input's depth, and has no alpha plane of
    // its own.
    const int outDepth = c.channel == CHANNEL_ALPHA ? 0 : c.depth;
    EXPECT_EQ(out->FloatKind() != 0, outDepth == 3);
    EXPECT_EQ(out->Is16Bit(), outDepth == 1);
    if (outDepth == 3) {
      float v;
      out->GetGrayRowFloat(1, 1, 1, &v);
      EXPECT_FLOAT_EQ(v, float(c.want));
    } else if (outDepth == 1) {
      uint16_t v;
      out->GetGrayRow16(1, 1, 1, &v);
      EXPECT_EQ(v, c.want);
    } else {
      uint8_t v;
      out->GetGrayRow8(1, 1, 1, &v);
      EXPECT_EQ(v, c.want);
    }
    delete out;
    delete in;
  }
}

TEST(ExtractChannel, NothingToExtractReturnsTheInput) {
  ImgBuffer* colour = Pattern(1, 4, 4, false);
  ImgBuffer* mono = NewMono48(4, 4, nullptr, 0);
  int borrowed = 0;
  EXPECT_EQ(ExtractChannel(CHANNEL_ALL, colour, &borrowed), colour);
  // A number that selects no channel is treated like CHANNEL_ALL.
  EXPECT_EQ(ExtractChannel(6, colour, &borrowed), colour);
  EXPECT_EQ(ExtractChannel(CHANNEL_RED, mono, &borrowed), mono);
  EXPECT_EQ(borrowed, 0);
  delete colour;
  delete mono;
}

TEST(InvertImage, EveryKindAgainstItsWhiteAndAlphaStays) {
  uint16_t row[8] = {0, 1000, 65535, 1234, 65535, 0, 1, 7};
  // The count is in pixels of four words. The fourth word isn't colour and must survive: 1234 and
  // 7 stay, while 1000 becomes 65535 - 1000 = 64535.
  InvertRow16(row, 2);
  EXPECT_EQ(std::vector<uint16_t>(row, row + 8),
            (std::vector<uint16_t>{65535, 64535, 0, 1234, 0, 65535, 65534, 7}));

  struct Case {
    const char* name;
    ImgBuffer* (*make)();
    float before, after;  // one sample on the float scale
  };
  // Integer kinds invert against their top code, 255 - 51 = 204; float inverts against 1 without
  // clamping, so 1.25 becomes -0.25.
  const Case cases[] = {
      {"8-bit colour", [] { return NewGeneric24(3, 2, nullptr, 0); }, 51 / 255.0f, 204 / 255.0f},
      {"16-bit colour", [] { return NewGeneric48(3, 2, nullptr, 0); }, 1000 / 65535.0f,
       64535 / 65535.0f},
      {"float colour", [] { return NewGenericFloat(3, 2, nullptr, 0, 1.0f); }, 0.25f, 0.75f},
      {"8-bit grey", [] { return NewMono24(3, 2, nullptr, 0); }, 51 / 255.0f, 204 / 255.0f},
      {"16-bit grey", [] { return NewMono48(3, 2, nullptr, 0); }, 1000 / 65535.0f,
       64535 / 65535.0f},
      {"float grey", [] { return NewMonoFloat(3, 2, nullptr, 0, 1.0f); }, 1.25f, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgBuffer* img = c.make();
    img->AllocAlpha(kAlphaPlane);
    const bool mono = img->IsMono() != 0;
    // Three pixels to a row: three samples in grey, nine in colour.
    std::vector<float> v(mono ? 3 : 9, c.before);
    const std::vector<uint8_t> a = {9, 99, 199};
    for (int y = 0; y < 2; ++y) {
      if (mono)
        img->PutGrayRowFloat(0, y, 3, v.data());
      else
        img->PutRowFloat(0, y, 3, v.data());
      img->PutAlphaRow(0, y, 3, a.data());
    }
    // Works in place, so the same pointer comes back and there is one image to delete.
    EXPECT_EQ(InvertImage(img), img);
    std::vector<uint8_t> a2(3);
    for (int y = 0; y < 2; ++y) {
      if (mono)
        img->GetGrayRowFloat(0, y, 3, v.data());
      else
        img->GetRowFloat(0, y, 3, v.data());
      for (float s : v) EXPECT_NEAR(s, c.after, 1e-6);
      img->GetAlphaRow(0, y, 3, a2.data());
      EXPECT_EQ(a2, a);
    }
    delete img;
  }
}

TEST(ConvertImageFormat, DepthsKindsCapsulesAndTheSecondHalfCode) {
  struct Case {
    int format, floatKind;
    bool is16;
  };
  // FloatKind is 1 for half and 2 for float. Format 7 isn't one of the known codes and ends as
  // 8-bit, even from this 16-bit input.
  const Case cases[] = {{0, 0, false},   {1, 0, true},  {2, 1, false},
                        {100, 1, false}, {3, 2, false}, {7, 0, false}};
  for (bool mono : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << " mono " << mono);
      ImgBuffer* inner = mono ? NewMono48(6, 4, nullptr, 0) : Pattern(1, 6, 4, true);
      if (mono) {
        const uint16_t g[6] = {0, 10000, 20000, 30000, 40000, 65535};
        for (int y = 0; y < 4; ++y) inner->PutGrayRow16(0, y, 6, g);
      }
      // Puts the 6 x 4 image at (2, 3) in a 10 x 9 frame, so its bounds run to column 8 and row 7.
      // The conversion must keep both frame and bounds. From here the test deletes the capsule,
      // never `inner` itself.
      ImgBuffer* in = new ImgCapsule(inner, 10, 9, 2, 3);
      int borrowed = 1;
      ImgBuffer* out = ConvertImageFormat(c.format, in, &borrowed);
      EXPECT_EQ(borrowed, 0);
      EXPECT_EQ(out->FloatKind(), c.floatKind);
      EXPECT_EQ(out->Is16Bit(), c.is16);
      EXPECT_EQ(out->IsMono() != 0, mono);
      EXPECT_EQ(out->GetAlphaFormat() == kAlphaPlane, !mono);
      EXPECT_EQ(out->Wid(), 10);
      const RECT b = Bounds(out);
      EXPECT_EQ(b.left, 2);
      EXPECT_EQ(b.bottom, 7);
      if (!mono) {
        EXPECT_EQ(AlphaAt(out, 4, 5), AlphaAt(in, 4, 5));
        EXPECT_STREQ(out->MetaFind("reel"), "A001");
      }
      delete out;
      delete in;
    }
  // 100 is the half-float format's second code: the same image as 2.
  ImgBuffer* in = Pattern(3, 7, 5, true);
  int borrowed = 1;
  ImgBuffer* a = ConvertImageFormat(2, in, &borrowed);
  // Set again because a conversion clears it; `in` must still count as borrowed, as the test
  // deletes it below.
  borrowed = 1;
  ImgBuffer* b = ConvertImageFormat(100, in, &borrowed);
  // Seven pixels of three halves, compared as raw 16-bit patterns.
  std::vector<uint16_t> ra(21), rb(21);
  for (int y = 0; y < 5; ++y) {
    a->GetRowHalf(0, y, 7, ra.data());
    b->GetRowHalf(0, y, 7, rb.data());
    EXPECT_EQ(ra, rb);
  }
  delete a;
  delete b;
  delete in;
}

}  // namespace
