// The buffer family: base behaviour, pixel buffers, placeholders, wrappers.
#include "image/imgbuffer.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "image/capsule.h"
#include "image/pixbuf.h"
#include "image/placeholder.h"
#include "image/spareblock.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

namespace {

// Creates the store while the global TheWFPrefs is still null and does nothing on later calls, so
// tests may call it in whatever order they run.
void UsePrefs() {
  if (!TheWFPrefs) WFPStore::Create();
}

// The low byte of bgr is red and the high byte is blue. The change goes between Begin and Accept,
// and it outlasts the calling test, so a test that depends on the colour has to set it first.
void SetMissingColour(int bgr) {
  UsePrefs();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(bgr, PREF_COLOR, kColorMissingImage);
  TheWFPStore->Accept("Test colour");
}

// Three bytes per pixel in B, G, R order: pixel x starts at index 3 * x, which is how the tests
// below index the result.
std::vector<uint8_t> Row8(ImgBuffer* b, int y) {
  std::vector<uint8_t> row(3 * b->Wid());
  b->GetRow8(0, y, b->Wid(), row.data());
  return row;
}

// ---------------------------------------------------------------------------
// Base behaviour, through the simplest concrete class

TEST(ImgBuffer, FreshBufferState) {
  Generic24 b(4, 3, nullptr, 0);
  // A new buffer starts with no references, so it can live on the stack. A heap buffer managed by
  // Release needs an AddRef first.
  EXPECT_EQ(b.RefCount(), 0);
  EXPECT_EQ(b.GetAlphaFormat(), 0);
  EXPECT_EQ(b.GetAlphaBytes(), 0);
  EXPECT_EQ(b.GetSourceDepth(), -1);
  EXPECT_EQ(b.MetaCount(), 0);
  // An absent key reads as an empty string, not null, so MetaHas is the call that tells "absent"
  // from "set to nothing".
  EXPECT_STREQ(b.MetaFind("timecode"), "");
  EXPECT_EQ(b.MetaHas("timecode"), 0);
  EXPECT_STREQ(b.MetaKey(0), "");
  EXPECT_EQ(b.IsValid(), 1);
  RECT r;
  b.GetBounds(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 3);
}

TEST(ImgBuffer, AttachAndAllocAlpha) {
  Generic24 b(3, 2, nullptr, 0);
  // Attaching null is not the fresh state: the format becomes -1, where a new buffer reports 0.
  b.AttachAlpha(nullptr, 1);
  EXPECT_EQ(b.GetAlphaFormat(), -1);
  uint8_t plane[6] = {1, 2, 3, 4, 5, 6};
  b.AttachAlpha(plane, 0);
  EXPECT_EQ(b.GetAlphaFormat(), 1);
  EXPECT_EQ(b.GetAlpha(), plane);
  // One byte per pixel without row padding: 3 x 2 = 6.
  EXPECT_EQ(b.GetAlphaBytes(), 6);
  b.AllocAlpha(-1);  // must not free the borrowed plane
  EXPECT_EQ(b.GetAlpha(), nullptr);
  EXPECT_EQ(b.GetAlphaFormat(), -1);
  // The plane is a stack array, so the buffer must leave both its memory and its contents alone
  // when it lets go of it.
  EXPECT_EQ(plane[5], 6);
  b.AllocAlpha(1);
  ASSERT_NE(b.GetAlpha(), nullptr);
  EXPECT_EQ(b.GetAlphaBytes(), 6);
  b.AllocAlpha(-1);
  EXPECT_EQ(b.GetAlpha(), nullptr);
}

TEST(ImgBuffer, GetAlphaAtRounding) {
  Generic24 b(5, 1, nullptr, 0);
  b.AllocAlpha(1);
  // The values are 5, 55, 105, 155 and 205, all different, so a result shows which pixel was read.
  // Pixel 0 is then raised to 255 to test full opacity.
  for (int i = 0; i < 5; ++i) b.GetAlpha()[i] = static_cast<uint8_t>(50 * i + 5);
  b.GetAlpha()[0] = 255;
  struct Case {
    double x;
    double want;
  } cases[] = {
      {-0.4, 1.0},           // rounds to 0, pixel 0 holds 255: exactly 1
      {-0.6, 0.0},           // rounds to -1: outside
      {2.5, 105 / 255.0},    // ties to even: pixel 2
      {3.5, 205 / 255.0},    // pixel 4
      {4.6, 0.0},            // past the right edge
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(b.GetAlphaAt(c.x, 0), c.want) << c.x;
  // EXPECT_DOUBLE_EQ above tolerates a few units in the last place; this comparison insists that
  // an opaque pixel gives exactly 1.0.
  EXPECT_EQ(b.GetAlphaAt(-0.4, 0), 1.0);
}

// With no alpha plane, alpha is derived from the colour: pure black is transparent and a pixel
// with a lit channel is fully opaque. R = 1 therefore gives 255, not 1.
TEST(ImgBuffer, AlphaFromColourWithoutPlane) {
  Generic24 b(2, 1, nullptr, 0);
  uint8_t px[6] = {0, 0, 0, 0, 0, 1};  // black, then R 1
  b.PutRow8(0, 0, 2, px);
  uint8_t a[2];
  b.GetAlphaRow(0, 0, 2, a);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 255);
  EXPECT_EQ(b.GetAlphaAt(0, 0), 0.0);
  EXPECT_EQ(b.GetAlphaAt(1, 0), 1.0);
}

// Rows longer than one read piece, read from several starts and lengths:
// each pixel's alpha follows its own colour.
TEST(ImgBuffer, AlphaFromColourAcrossLongRows) {
  const int w = 200;
  Generic24 b(w, 2, nullptr, 0);
  std::vector<uint8_t> px(3 * w, 0);
  // The lit channel and its value (1 to 5) vary along the row, so a test of one channel or a
  // brightness threshold would fail. For example, x = 14 is a multiple of 7 and gets 1 + 14 % 5 =
  // 5 in channel 2.
  for (int x = 0; x < w; ++x)
    if (x % 3 == 1 || x % 7 == 0) px[3 * x + x % 3] = static_cast<uint8_t>(1 + x % 5);
  b.PutRow8(0, 1, w, px.data());
  // {63, 66} covers pixels 63 to 128 and so crosses both 64 and 128, {64, 64} starts and ends on
  // such multiples, and {5, 0} asks for nothing.
  const int spans[][2] = {{0, w}, {1, 199}, {63, 66}, {64, 64}, {130, 70}, {5, 0}};
  for (const auto& span : spans) {
    // One extra byte acts as a guard. 0x5A is neither 0 nor 255, so a stray alpha write shows, and
    // the vector has storage even for the empty span.
    std::vector<uint8_t> a(span[1] + 1, 0x5A);
    b.GetAlphaRow(span[0], 1, span[1], a.data());
    for (int i = 0; i < span[1]; ++i) {
      const int x = span[0] + i;
      ASSERT_EQ(a[i], (x % 3 == 1 || x % 7 == 0) ? 255 : 0) << span[0] << "+" << i;
    }
    EXPECT_EQ(a[span[1]], 0x5A) << "written past the row from " << span[0];
  }
}

TEST(ImgBuffer, PutAlphaFromRGBA) {
  Generic24 b(3, 1, nullptr, 0);
  b.AllocAlpha(1);
  std::memset(b.GetAlpha(), 0, 3);
  // The alpha is the first byte of each group of four here, so 7, 8 and 9 sit at indices 0, 4 and
  // 8; the 1s must not reach the plane.
  const uint8_t rgba[12] = {7, 1, 1, 1, 8, 1, 1, 1, 9, 1, 1, 1};
  b.PutAlphaFromRGBA(0, 0, 3, rgba);
  EXPECT_EQ(b.GetAlpha()[0], 7);
  EXPECT_EQ(b.GetAlpha()[1], 8);
  EXPECT_EQ(b.GetAlpha()[2], 9);
}

TEST(ImgBuffer, MakeDIB24Layout) {
  // Width 5 forces padding: 5 x 3 = 15 colour bytes are rounded up to 16 per row. The pixels of
  // the result carry the alpha values, not the buffer's colours.
  Generic24 b(5, 2, nullptr, 0);
  b.AllocAlpha(1);
  std::memset(b.GetAlpha(), 10, 5);      // row 0
  std::memset(b.GetAlpha() + 5, 20, 5);  // row 1
  BITMAPINFOHEADER h;
  uint8_t* px = nullptr;
  ASSERT_EQ(b.MakeDIB24(&h, &px), 1);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  // A positive height marks a DIB as bottom-up, which matches the row order checked below.
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biCompression, 0u);
  // Rows of 16 bytes; image row 0 is the last one.
  EXPECT_EQ(px[16], 10);
  // Offset 14 is the third byte of pixel 4, the last one before the padding byte.
  EXPECT_EQ(px[16 + 14], 10);
  EXPECT_EQ(px[0], 20);
  // MakeDIB24 hands the block to the caller, who releases it with free.
  std::free(px);
}

TEST(ImgBuffer, MetadataStaysSortedAndUnique) {
  Generic24 b(1, 1, nullptr, 0);
  b.MetaSet("b", "1");
  b.MetaSet("a", "2");
  // Setting an existing key replaces its value, so the count stays at 2 after three calls.
  b.MetaSet("b", "3");
  ASSERT_EQ(b.MetaCount(), 2);
  EXPECT_STREQ(b.MetaKey(0), "a");
  EXPECT_STREQ(b.MetaKey(1), "b");
  EXPECT_STREQ(b.MetaValue(1), "3");
  EXPECT_STREQ(b.MetaFind("a"), "2");
  EXPECT_EQ(b.MetaHas("c"), 0);
  // Copying a buffer's metadata onto itself must keep it; a copy that emptied the target first
  // would lose the entries.
  b.MetaCopyFrom(&b);
  EXPECT_EQ(b.MetaCount(), 2);

  Generic24 other(1, 1, nullptr, 0);
  other.MetaSet("c", "x");
  other.MetaSet("a", "y");
  b.MetaCopyFrom(&other);
  ASSERT_EQ(b.MetaCount(), 3);
  EXPECT_STREQ(b.MetaValue(0), "y");  // the other's value replaces
  EXPECT_STREQ(b.MetaValue(1), "3");  // keys only here stay
  EXPECT_STREQ(b.MetaKey(2), "c");
}

TEST(ImgBuffer, MetadataGrowsThroughManyKeys) {
  Generic24 b(1, 1, nullptr, 0);
  char key[16];
  // Descending keys make each insertion land before the existing ones, the case that moves the
  // most entries. The three-digit padding makes byte order equal numeric order, so k002 sorts
  // before k010.
  for (int i = 99; i >= 0; --i) {
    std::snprintf(key, sizeof key, "k%03d", i);
    b.MetaSet(key, key);
  }
  ASSERT_EQ(b.MetaCount(), 100);
  for (int i = 0; i < 100; ++i) {
    std::snprintf(key, sizeof key, "k%03d", i);
    EXPECT_STREQ(b.MetaKey(i), key);
  }
}

TEST(ImgBufferDeathTest, MetaKeyOutOfRangeAsserts) {
  Generic24 b(1, 1, nullptr, 0);
  b.MetaSet("a", "1");
  // With one entry, index 1 is the first bad one. The unsigned comparison named in the message
  // also turns a negative index into a huge one, so a single test covers both ends.
  EXPECT_DEATH(b.MetaKey(1), "idx < \\(unsigned int\\)cnt");
}

TEST(ImgBufferDeathTest, RawRowsOfOtherClassesAssert) {
  Generic24 b(1, 1, nullptr, 0);
  uint16_t row[4];
  // Raw 16-bit and half-float rows have no meaning for 8-bit storage. Calling them is a
  // programming error that stops the process, not a conversion.
  EXPECT_DEATH(b.GetRowOther(0, 0, 1, row), "0");
  EXPECT_DEATH(b.GetRowHalf(0, 0, 1, row), "0");
}

TEST(ImgBuffer, ReferencesFromTwoThreads) {
  // The buffer's destructor frees it; a count that went wrong would free it
  // early (caught by the sanitiser runs) or never.
  Generic24* b = new Generic24(2, 2, nullptr, 0);
  // This reference keeps the count at 1 or more while the threads run. Without it a Release in one
  // thread could reach zero and delete the buffer under the other.
  b->AddRef();
  auto churn = [b] {
    for (int i = 0; i < 100000; ++i) {
      b->AddRef();
      b->Release();
    }
  };
  std::thread t1(churn), t2(churn);
  t1.join();
  t2.join();
  EXPECT_EQ(b->RefCount(), 1);
  // Drops the last reference, which deletes the buffer; b must not be used afterwards.
  b->Release();
}

TEST(ImgBuffer, AttachmentKeepsBorrowedPixelsAlive) {
  Generic24* owner = new Generic24(2, 2, nullptr, 0);
  owner->AddRef();
  // Given a pixel pointer, the view borrows the owner's memory instead of allocating its own.
  Generic24* view = new Generic24(2, 2, owner->GetPixels(), 0);
  view->SetAttachment(owner);
  // The order matters: SetAttachment has already raised the owner's count to 2, so this leaves 1.
  // Releasing before attaching would free the pixels the view points at.
  owner->Release();  // the view keeps it
  EXPECT_EQ(view->GetAttachment(), owner);
  EXPECT_EQ(owner->RefCount(), 1);
  delete view;  // releases the owner
}

// ---------------------------------------------------------------------------
// Pixel buffers

TEST(PixelBuffers, StridesLayoutsAndSizes) {
  struct Case {
    const char* name;
    ImgBuffer* b;
    int depth, bpc, channels, rowBytes, pixelBytes, floatKind;
    bool is16;
    int mono;
  };
  // Row sizes are rounded up to a multiple of four samples: 5 grey samples become 8, which is 8,
  // 16 or 32 bytes, and 15 colour samples become 16. The pixel byte counts differ by family:
  // colour leaves the padding out (15 x 2 = 30), grey includes it (8 x 2 = 16).
  Case cases[] = {
      {"Generic24", new Generic24(5, 2, nullptr, 0), 0, 1, 3, 16, 30, 0, false, 0},
      {"Generic48", new Generic48(5, 2, nullptr, 0), 1, 2, 3, 32, 60, 0, true, 0},
      {"GenericFloat", new GenericFloat(5, 2, nullptr, 0, 1.0f), 3, 4, 3, 64, 120, 2, false, 0},
      {"Mono24", new Mono24(5, 2, nullptr, 0), 0, 1, 1, 8, 16, 0, false, 1},
      {"Mono48", new Mono48(5, 2, nullptr, 0), 1, 2, 1, 16, 32, 0, true, 1},
      {"MonoFloat", new MonoFloat(5, 2, nullptr, 0, 1.0f), 3, 4, 1, 32, 64, 2, false, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgLayout l;
    void* px = nullptr;
    // Starts as a non-null dummy so that the null check below proves GetLayout wrote to it.
    uint8_t* a = reinterpret_cast<uint8_t*>(1);
    ASSERT_EQ(c.b->GetLayout(&l, &px, &a), 1);
    EXPECT_EQ(l.depth, c.depth);
    EXPECT_EQ(l.bytesPerChannel, c.bpc);
    EXPECT_EQ(l.channels, c.channels);
    EXPECT_EQ(l.width, 5);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(l.rowBytes, c.rowBytes);
    EXPECT_EQ(l.hasAlpha, 0);
    EXPECT_EQ(l.alphaRowBytes, 0);
    EXPECT_NE(px, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c.b->GetPixelBytes(), c.pixelBytes);
    EXPECT_EQ(c.b->FloatKind(), c.floatKind);
    EXPECT_EQ(c.b->Is16Bit(), c.is16);
    EXPECT_EQ(c.b->IsMono(), c.mono);
    c.b->AllocAlpha(1);
    // Out pointers that are not wanted may be null. Alpha rows stay unpadded at 5 bytes even where
    // the pixel rows are padded.
    c.b->GetLayout(&l, nullptr, nullptr);
    EXPECT_EQ(l.hasAlpha, 1);
    EXPECT_EQ(l.alphaRowBytes, 5);
    delete c.b;
  }
}

TEST(PixelBuffers, Generic24IsABottomUpDib) {
  Generic24 b(5, 2, nullptr, 0);
  // Two rows of 16 bytes, so byte 31, the padding of image row 0, is cleared as well.
  std::memset(b.GetPixels(), 0, 32);
  uint8_t row[15];
  for (int i = 0; i < 15; ++i) row[i] = static_cast<uint8_t>(i + 1);
  b.PutRow8(0, 0, 5, row);
  EXPECT_EQ(b.Stride(), 16);
  EXPECT_EQ(b.GetPixels()[0], 0);   // storage row 0 is image row 1
  EXPECT_EQ(b.GetPixels()[16], 1);  // image row 0 occupies bytes 16..31
  EXPECT_EQ(b.GetPixels()[30], 15);
}

TEST(PixelBuffers, Generic24Conversions) {
  Generic24 b(1, 1, nullptr, 0);
  const uint8_t bgr[3] = {1, 2, 3};
  b.PutRow8(0, 0, 1, bgr);
  uint16_t r16[4] = {0, 0, 0, 0xBEEF};
  b.GetRow16(0, 0, 1, r16);
  // Widening multiplies by 257, so 255 would map to 65535: 3 becomes 771. The order changes too,
  // since 8-bit rows are B, G, R and 16-bit rows start with R.
  EXPECT_EQ(r16[0], 771);
  EXPECT_EQ(r16[1], 514);
  EXPECT_EQ(r16[2], 257);
  // Channel 0 is red. The coordinate 0.9 still reads pixel 0 of this 1 x 1 image, whereas the
  // rounding in GetAlphaAt would give 1, which is outside.
  EXPECT_EQ(b.GetChannel(0, 0.9, 0.9), 3);
  EXPECT_EQ(b.GetChannel(3, 0, 0), 0);
  const uint16_t in16[4] = {0x1234, 0, 0, 0};
  b.PutRow16(0, 0, 1, in16);
  uint8_t out[3];
  b.GetRow8(0, 0, 1, out);
  // Red is sample 0 of the 16-bit row but byte 2 of the 8-bit row.
  EXPECT_EQ(out[2], 0x12);
  const uint8_t magenta[3] = {255, 0, 255};
  b.PutRow8(0, 0, 1, magenta);
  float g;
  // Magenta separates the possible grey rules: green alone would give 0 and the plain mean 2/3,
  // but 0.5 is expected.
  EXPECT_EQ(b.GetGrayRowFloat(0, 0, 1, &g), 1);
  EXPECT_EQ(g, 0.5f);
  // A colour buffer declines 8-bit grey rows by returning 0, although it does answer the float
  // version above.
  EXPECT_EQ(b.GetGrayRow8(0, 0, 1, out), 0);
}

TEST(PixelBuffers, FloatToIntegerEdges) {
  struct Case {
    float in;
    uint16_t want16;
    uint8_t want8;
  } cases[] = {
      {0.5f, 32768, 128},  // 32767.5 and 127.5 round to even
      {1.2f, 65535, 255},  // clamped
      {-0.1f, 0, 0},
      {1.0f, 65535, 255},
      {0.0f, 0, 0},
      {std::nanf(""), 0, 0},
      {INFINITY, 65535, 255},
  };
  // NaN compares false with everything, so a clamp that merely tests for below 0 and above 1 would
  // let it through to the integer conversion.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Generic48 b48(1, 1, nullptr, 0);
    const float rgb[3] = {c.in, c.in, c.in};
    b48.PutRowFloat(0, 0, 1, rgb);
    uint16_t raw[3];
    b48.GetRowOther(0, 0, 1, raw);
    EXPECT_EQ(raw[0], c.want16);
    Generic24 b24(1, 1, nullptr, 0);
    b24.PutRowFloat(0, 0, 1, rgb);
    uint8_t px[3];
    b24.GetRow8(0, 0, 1, px);
    EXPECT_EQ(px[0], c.want8);
  }
}

TEST(PixelBuffers, Generic48RawRowsKeepStorageOrder) {
  Generic48 b(2, 1, nullptr, 0);
  // 16-bit rows take four samples per pixel and the fourth is ignored: neither 99 shows up in the
  // raw row, which packs three samples per pixel as B, G, R.
  const uint16_t rgbx[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  b.PutRow16(0, 0, 2, rgbx);
  uint16_t raw[6];
  b.GetRowOther(0, 0, 2, raw);
  const uint16_t want[6] = {3, 2, 1, 6, 5, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw[i], want[i]);
  const uint8_t bgr[3] = {0x80, 0x40, 0xFF};
  b.PutRow8(1, 0, 1, bgr);
  uint16_t r16[4];
  b.GetRow16(1, 0, 1, r16);
  // Byte 2 of the 8-bit pixel, 0xFF, comes back first as red; repeating the byte (0x40 to 0x4040)
  // is the same as multiplying by 257.
  EXPECT_EQ(r16[0], 0xFFFF);
  EXPECT_EQ(r16[1], 0x4040);
  EXPECT_EQ(r16[2], 0x8080);
}

TEST(PixelBuffers, GenericFloatWhiteLevel) {
  // The white level links the float and 8-bit scales: a stored 0.5 times 2.0 is 1.0, which reads
  // as 255, and writing 255 stores 1.0 / 2.0 = 0.5.
  GenericFloat b(1, 1, nullptr, 0, 2.0f);
  const float half[3] = {0.5f, 0.5f, 0.5f};
  b.PutRowFloat(0, 0, 1, half);
  uint8_t px[3];
  b.GetRow8(0, 0, 1, px);
  EXPECT_EQ(px[0], 255);
  const uint8_t white[3] = {255, 255, 255};
  b.PutRow8(0, 0, 1, white);
  float f[3];
  b.GetRowFloat(0, 0, 1, f);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(b.GetWhiteLevel(), 2.0f);
  EXPECT_EQ(b.GetChannel(1, 0, 0), 255);
  // Unlike Generic24, which answers 0 for channel 3, this class throws for a channel outside 0 to
  // 2.
  EXPECT_THROW(b.GetChannel(3, 0, 0), std::logic_error);
  EXPECT_THROW(b.GetChannel(-1, 0, 0), std::logic_error);
  // EXPECT_THROW sees just the type, so the message, which is part of the expected behaviour,
  // needs a catch of its own.
  try {
    b.GetChannel(3, 0, 0);
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "channelIndex(): invalid parameter");
  }
}

TEST(PixelBuffers, GreyClassesKeepGreen) {
  const uint8_t bgr[3] = {10, 20, 30};
  Mono24 m(1, 1, nullptr, 0);
  m.PutRow8(0, 0, 1, bgr);
  uint8_t g;
  EXPECT_EQ(m.GetGrayRow8(0, 0, 1, &g), 1);
  EXPECT_EQ(g, 20);
  // A grey buffer has one stored sample, so the blue channel reads 20 as well, not the 10 that was
  // written.
  EXPECT_EQ(m.GetChannel(2, 0, 0), 20);

  Mono48 m48(1, 1, nullptr, 0);
  // Narrowing keeps the high byte without rounding: 0x12FF / 257 is about 18.9, which would round
  // to 0x13.
  const uint16_t v = 0x12FF;
  EXPECT_EQ(m48.PutGrayRow16(0, 0, 1, &v), 1);
  uint8_t px[3];
  m48.GetRow8(0, 0, 1, px);
  EXPECT_EQ(px[0], 0x12);
  EXPECT_EQ(px[1], 0x12);
  EXPECT_EQ(px[2], 0x12);

  MonoFloat mf(1, 1, nullptr, 0, 1.0f);
  // The mean of 10, 20, 30 equals its green, so this uneven triple is what shows that green is
  // kept: the mean here would be about 0.33, not 0.7.
  const float rgb[3] = {0.1f, 0.7f, 0.2f};
  mf.PutRowFloat(0, 0, 1, rgb);
  float out[3];
  mf.GetRowFloat(0, 0, 1, out);
  EXPECT_EQ(out[0], 0.7f);
  EXPECT_EQ(out[2], 0.7f);
}

TEST(PixelBuffers, CloneOfBorrowedPixelsOwnsACopy) {
  // Stands in for outside storage with a stride of 16 bytes; byte 16 is the first byte of image
  // row 0.
  uint8_t pixels[16 * 2] = {};
  pixels[16] = 42;
  Generic24 src(5, 2, pixels, 0);
  uint8_t plane[10] = {9};
  src.AttachAlpha(plane, 0);
  src.SetSourceDepth(1);
  src.frame = 17;
  src.MetaSet("timecode", "01:00:00:00");
  ImgBuffer* c = src.Clone();
  EXPECT_NE(c->GetPixels(), pixels);
  EXPECT_EQ(c->GetPixels()[16], 42);
  EXPECT_NE(c->GetAlpha(), plane);
  EXPECT_EQ(c->GetAlpha()[0], 9);
  // The clone has its own pixels and alpha, so it needs no attachment to keep a lender alive.
  // Depth, frame and metadata are carried over, while the reference count starts again at 0.
  EXPECT_EQ(c->GetAttachment(), nullptr);
  EXPECT_EQ(c->GetSourceDepth(), 1);
  EXPECT_EQ(c->frame, 17);
  EXPECT_STREQ(c->MetaFind("timecode"), "01:00:00:00");
  EXPECT_EQ(c->RefCount(), 0);
  // Writing to the clone and later deleting it must leave the borrowed array untouched.
  c->GetPixels()[16] = 1;
  EXPECT_EQ(pixels[16], 42);
  delete c;
  EXPECT_EQ(pixels[16], 42);
}

TEST(PixelBuffers, SpareBlockServesTheNextFrameOfExactSize) {
  SparePixelBlock.Drain();
  Mono24* first = new Mono24(100, 100, nullptr, 0);
  void* block = nullptr;
  first->GetLayout(nullptr, &block, nullptr);
  size_t usable = malloc_usable_size(block);
  delete first;
  Mono24 second(100, 100, nullptr, 0);
  void* again = nullptr;
  second.GetLayout(nullptr, &again, nullptr);
  // 100 x 100 bytes is below the large-block rule, so reuse needs a usable size of exactly 10000;
  // the allocator decides which way this goes. While the slot holds the block, malloc cannot
  // return its address, so equal pointers mean the slot served it.
  EXPECT_EQ(again == block, usable == 10000u);
}

TEST(PixelBuffers, FrameSizedBlocksServeTheNextFrameOfTheirSize) {
  // Whole-page sizes and others (HD rows, the lens map's padded 4224 x 2376
  // output) alike: the allocator's slack above the request must not turn
  // the next frame away.
  struct Case {
    // Whole pages: 3840 x 2160 x 3 is 24883200 bytes, or 6075 pages of 4096. Not whole: 1920 x
    // 1080 x 3 is 6220800 bytes, or 1518.75 pages.
    int depth, w, h;
  } cases[] = {{0, 3840, 2160}, {0, 1024, 1024}, {0, 1920, 1080}, {1, 1920, 1080}, {1, 4224, 2376},
               {3, 1366, 768}};
  for (const Case& c : cases) {
    // Empties the shared slot so that the block compared below is the one this round's first
    // buffer gave up.
    SparePixelBlock.Drain();
    auto make = [&c]() -> ImgBuffer* {
      if (c.depth == 3) return new GenericFloat(c.w, c.h, nullptr, 0, 1.0f);
      if (c.depth == 1) return new Generic48(c.w, c.h, nullptr, 0);
      return new Generic24(c.w, c.h, nullptr, 0);
    };
    ImgBuffer* first = make();
    void* block = nullptr;
    first->GetLayout(nullptr, &block, nullptr);
    delete first;
    ImgBuffer* second = make();
    void* again = nullptr;
    second->GetLayout(nullptr, &again, nullptr);
    EXPECT_EQ(again, block) << c.depth << ": " << c.w << "x" << c.h;
    delete second;
  }
  SparePixelBlock.Drain();
}

TEST(PixelBuffers, LargeSpareBlockServesOnlyRequestsWithinItsSlack) {
  // Not a whole number of pages, so the usable size lies above the request.
  const size_t n = (size_t(1) << 20) + 2048;
  // The block's usable size lies from n up to less than n + 4096. Asking for n - 8192 leaves at
  // least 8192 bytes of slack, which is too much, and n + 8192 exceeds the block.
  struct Case {
    size_t bytes;
    bool served;
  } cases[] = {{n, true},          {n - 1000, true},   {n + 1, true},
               {n - 8192, false},  {n + 8192, false},  {n / 2, false}};
  for (const Case& c : cases) {
    SpareBlockSlot slot;
    void* p = std::malloc(n);
    const size_t usable = malloc_usable_size(p);
    ASSERT_GE(usable, n);
    ASSERT_LT(usable - n, size_t(4096));
    slot.Give(p);
    void* taken = slot.Take(c.bytes);
    EXPECT_EQ(taken == p, c.served) << c.bytes;
    if (taken) {
      // A served block has left the slot, so a second request of the same size finds nothing.
      EXPECT_EQ(slot.Take(c.bytes), nullptr);
    }
    // Either the caller or the slot owns the block at this point. When the request was refused,
    // taken is null, free does nothing, and Drain releases the block.
    std::free(taken);
    slot.Drain();
  }
}

TEST(PixelBuffers, SpareBlockSlotTakesOnlyExactSize) {
  SpareBlockSlot slot;
  void* p = std::malloc(4096);
  size_t usable = malloc_usable_size(p);
  slot.Give(p);
  // Below 64 KiB even one byte of slack is refused, and the refusal leaves the block in the slot
  // for the next call.
  EXPECT_EQ(slot.Take(usable - 1), nullptr);
  EXPECT_EQ(slot.Take(usable), p);
  EXPECT_EQ(slot.Take(usable), nullptr);
  std::free(p);
}

TEST(PixelBuffers, SpareBlockLimitsAreExact) {
  // Edges of the rule: a page of slack is already too much, and the large
  // rule starts at exactly 64 KiB. Sizes near the block's own usable size
  // are measured on each block (the allocator may place a freed size anew).
  constexpr size_t kBig = (size_t(1) << 20) + 2048, k64 = size_t(64) << 10;
  // When offUsable is set, bytes is an offset from the measured usable size; otherwise it is the
  // request itself.
  struct Case {
    size_t alloc;
    bool offUsable;
    long long bytes;
    bool served;
  } cases[] = {{kBig, true, -4096, false},
               {kBig, true, -4095, true},
               {kBig, true, 0, true},
               {kBig, true, 1, false},
               {kBig, false, 1LL << 31, false},
               {kBig, false, -1, false},  // SIZE_MAX
               {kBig, false, 0, false},
               {k64, false, k64, true},
               {k64, false, k64 - 1, false}};
  for (const Case& c : cases) {
    SpareBlockSlot slot;
    void* p = std::malloc(c.alloc);
    const size_t usable = malloc_usable_size(p);
    // Requires real slack. Were the usable size equal to the request, the 64 KiB case would pass
    // by exact match and prove nothing about the large rule.
    ASSERT_GT(usable, c.alloc);
    ASSERT_LT(usable - c.alloc, size_t(4096));
    // A negative offset wraps when converted to size_t, and the unsigned addition wraps back:
    // usable + size_t(-4096) is usable - 4096.
    const size_t bytes = c.offUsable ? usable + size_t(c.bytes) : size_t(c.bytes);
    slot.Give(p);
    void* taken = slot.Take(bytes);
    EXPECT_EQ(taken == p, c.served) << c.alloc << " " << bytes << " of " << usable;
    std::free(taken);
    slot.Drain();
  }
}

TEST(PixelBuffers, BlockGivenTwiceStaysLive) {
  // The slot must not free the block it goes on holding: the next buffer
  // would be handed memory the allocator has given out again.
  SpareBlockSlot slot;
  void* p = std::malloc(256);
  const size_t usable = malloc_usable_size(p);
  slot.Give(p);
  slot.Give(p);
  void* q = std::malloc(256);  // a freed p would come straight back
  EXPECT_NE(q, p);
  void* taken = slot.Take(usable);
  EXPECT_EQ(taken, p);
  std::free(q);
  // If the check above failed, q and p could be the same block; the condition avoids freeing it
  // twice.
  if (taken != q) std::free(taken);
}

TEST(PixelBuffers, SpareBlockGoesToOneThreadAtATime) {
  // Pool threads drop and make frames at once: a block served to two of
  // them would see one's pixels overwrite the other's.
  SpareBlockSlot slot;
  constexpr size_t kBytes = size_t(64) << 10;
  std::atomic<int> clashes{0};
  // Fills the start of the block with the thread's own tag, lets other threads run, then looks for
  // foreign bytes. A block held by two threads would show the other's tag.
  auto churn = [&](unsigned char tag) {
    for (int i = 0; i < 20000; ++i) {
      void* p = slot.Take(kBytes);
      if (!p) p = std::malloc(kBytes);
      auto* bytes = static_cast<unsigned char*>(p);
      std::memset(bytes, tag, 256);
      std::this_thread::yield();
      for (int k = 0; k < 256; ++k)
        if (bytes[k] != tag) {
          ++clashes;
          break;
        }
      // Ownership passes to the slot even if another thread's block is already there, so p must
      // not be touched after this.
      slot.Give(p);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned char t = 1; t <= 4; ++t) threads.emplace_back(churn, t);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clashes.load(), 0);
  slot.Drain();
}

TEST(PixelBuffers, OversizedBlockIsRefused) {
  // A block of 2^31 bytes or more is outside the data model: no pixels.
  Generic24 b(40000, 20000, nullptr, 0);
  // 40000 x 3 x 20000 is 2400000000 bytes, above the limit of 2147483648. The constructor still
  // returns, so the missing pixels show up here.
  EXPECT_FALSE(b.HasPixels());
}

// ---------------------------------------------------------------------------
// Placeholders

TEST(Placeholders, EmptyReadsTheMissingImageColour) {
  SetMissingColour(0x336699);  // R 0x99, G 0x66, B 0x33
  EmptyImgBuffer e(3, 2);
  uint8_t px[9];
  e.GetRow8(0, 1, 3, px);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(px[3 * i + 0], 0x33);
    EXPECT_EQ(px[3 * i + 1], 0x66);
    EXPECT_EQ(px[3 * i + 2], 0x99);
  }
  // The fourth sample starts at 7 and must still be 7 afterwards: this class fills in R, G and B
  // alone.
  uint16_t r16[4] = {0, 0, 0, 7};
  e.GetRow16(0, 0, 1, r16);
  EXPECT_EQ(r16[0], 0x9999);
  EXPECT_EQ(r16[1], 0x6666);
  EXPECT_EQ(r16[2], 0x3333);
  EXPECT_EQ(r16[3], 7);
  float g;
  EXPECT_EQ(e.GetGrayRowFloat(0, 0, 1, &g), 1);
  EXPECT_EQ(g, 0x66 / 255.0f);
  const uint8_t white[3] = {255, 255, 255};
  // Writes to a placeholder are dropped, so the read that follows still gives the preference
  // colour.
  e.PutRow8(0, 0, 1, white);
  e.GetRow8(0, 0, 1, px);
  EXPECT_EQ(px[0], 0x33);
  EXPECT_EQ(e.GetAlphaFormat(), -1);
  // There is no pixel storage to describe: GetLayout reports failure, GetPixels is null, and the
  // byte count is the size of the object itself.
  EXPECT_EQ(e.GetLayout(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(e.GetPixels(), nullptr);
  EXPECT_EQ(e.GetPixelBytes(), static_cast<int>(sizeof(EmptyImgBuffer)));
  EXPECT_EQ(e.GetChannel(0, 1, 1), 0x99);
}

TEST(Placeholders, CloneOfEmptyRereadsTheColour) {
  SetMissingColour(0x336699);
  EmptyImgBuffer e(2, 2);
  e.frame = 4;
  e.MetaSet("k", "v");
  // Changed between construction and Clone, so the clone's colour shows whether it was copied or
  // read anew. Frame and metadata are copied.
  SetMissingColour(0x010203);
  ImgBuffer* c = e.Clone();
  uint8_t px[3];
  c->GetRow8(0, 0, 1, px);
  EXPECT_EQ(px[0], 0x01);
  EXPECT_EQ(px[2], 0x03);
  EXPECT_EQ(c->frame, 4);
  EXPECT_STREQ(c->MetaFind("k"), "v");
  delete c;
  // The preference is shared by the whole process, so a plain grey is left behind instead of this
  // test's colours.
  SetMissingColour(0x1F1F1F);
}

TEST(Placeholders, BlackIsBlackAndTransparent) {
  BlackImgBuffer b(4, 2);
  b.AllocAlpha(1);
  EXPECT_EQ(b.GetAlphaFormat(), 1);
  // The format says 1 although there is no plane behind it, so a format of 1 does not promise a
  // non-null GetAlpha here.
  EXPECT_EQ(b.GetAlpha(), nullptr);
  uint8_t a[4] = {1, 1, 1, 1};
  b.GetAlphaRow(0, 0, 4, a);
  for (uint8_t v : a) EXPECT_EQ(v, 0);
  const uint8_t white[3] = {255, 255, 255};
  b.PutRow8(0, 0, 1, white);
  uint16_t r16[4] = {1, 1, 1, 1};
  b.GetRow16(0, 0, 1, r16);
  // The fourth sample is cleared too, unlike in EmptyImgBuffer, which leaves it as it was.
  for (uint16_t v : r16) EXPECT_EQ(v, 0);
  EXPECT_EQ(b.GetAlphaAt(1, 1), 0.0);
  ImgBuffer* c = b.Clone();
  EXPECT_EQ(c->GetAlphaFormat(), 0);
  delete c;
}

// ---------------------------------------------------------------------------
// Capsules and field buffers

// A 4 x 4 colour source whose pixel (x, y) reads B = 10 y + x + 1.
Generic24* NumberedSource(int w, int h) {
  // Returned with no references. The caller passes it to a wrapper, which then owns it, or deletes
  // it. The + 1 keeps the blue value from being 0, so source pixels differ from the black that
  // wrappers give outside.
  Generic24* s = new Generic24(w, h, nullptr, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t px[3] = {static_cast<uint8_t>(10 * y + x + 1), 0, 0};
      s->PutRow8(x, y, 1, px);
    }
  return s;
}

TEST(Capsule, ReadsClipToTheSource) {
  ImgCapsule cap(NumberedSource(4, 4), 10, 10, 3, 2);
  RECT r;
  cap.GetBounds(&r);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 6);
  std::vector<uint8_t> row = Row8(&cap, 2);
  for (int x = 0; x < 10; ++x) {
    // Frame column 5 shows source column 2, which reads 3. The bounds are half-open, so column 7
    // is already outside.
    int want = (x >= 3 && x <= 6) ? x - 3 + 1 : 0;
    EXPECT_EQ(row[3 * x], want) << x;
  }
  // Filled with 0xEE to show that a row above the source is actively written as black and not
  // skipped.
  row.assign(30, 0xEE);
  cap.GetRow8(0, 1, 10, row.data());
  for (uint8_t v : row) EXPECT_EQ(v, 0);
  uint8_t a[10];
  cap.GetAlphaRow(0, 1, 10, a);
  for (uint8_t v : a) EXPECT_EQ(v, 0);
}

TEST(Capsule, WritesOutsideAreDropped) {
  ImgCapsule cap(NumberedSource(4, 4), 10, 10, 3, 2);
  uint8_t row[12];
  std::memset(row, 200, sizeof row);
  // Frame columns 5 to 8 map to source columns 2 to 5, of which just 2 and 3 exist. The other two
  // values must not spill into source row 1, whose pixel 2 still reads 13.
  cap.PutRow8(5, 2, 4, row);
  ImgBuffer* s = cap.GetSource();
  std::vector<uint8_t> src = Row8(s, 0);
  EXPECT_EQ(src[0], 1);
  EXPECT_EQ(src[3], 2);
  EXPECT_EQ(src[6], 200);
  EXPECT_EQ(src[9], 200);
  EXPECT_EQ(Row8(s, 1)[6], 13);
}

TEST(Capsule, GreyRowsAnswerTheSource) {
  Mono24* grey = new Mono24(4, 4, nullptr, 0);
  ImgCapsule g(grey, 10, 10, 3, 2);
  uint8_t row[10];
  EXPECT_EQ(g.GetGrayRow8(0, 2, 10, row), 1);
  std::memset(row, 9, sizeof row);
  // Outside the source the answer is 0 even for a grey source, yet the row is still cleared.
  EXPECT_EQ(g.GetGrayRow8(0, 0, 10, row), 0);
  for (uint8_t v : row) EXPECT_EQ(v, 0);
  ImgCapsule c(NumberedSource(4, 4), 10, 10, 3, 2);
  EXPECT_EQ(c.GetGrayRow8(0, 2, 10, row), 0);
  EXPECT_EQ(c.GetGrayRow8(0, 0, 10, row), 0);
}

TEST(CapsuleDeathTest, SourceMustFit) {
  // A source 4 wide placed at x = 1 ends at 5, past the frame's width of 4.
  EXPECT_DEATH(ImgCapsule(NumberedSource(4, 4), 4, 4, 1, 0),
               "x0 >= 0 && y0 >= 0 && roi.right <= Wid\\(\\) && roi.bottom <= Hei\\(\\)");
}

// Both assertions name the image-buffer source, not the file they are in.
TEST(CapsuleDeathTest, AssertionsNameTheImageBufferSource) {
  EXPECT_DEATH(ImgCapsule(NumberedSource(4, 4), 4, 4, 0, 1), "File imgbuf Line");
  // Four field rows at parity 1 end at 1 + 2 * 4 - 1 = 8, one more than the frame height of 7.
  EXPECT_DEATH(FieldBuffer(NumberedSource(4, 4), 1, 4, 7),
               "roi.bottom <= Hei\\(\\) \rFile imgbuf Line");
}

TEST(Capsule, CloneCopiesTheSourceAndKeepsTheOffset) {
  ImgCapsule cap(NumberedSource(4, 4), 10, 10, 3, 2);
  cap.MetaSet("pixelAspect", "1");
  ImgBuffer* c = cap.Clone();
  RECT r;
  c->GetBounds(&r);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 2);
  EXPECT_STREQ(c->MetaFind("pixelAspect"), "1");
  uint8_t px[3] = {77, 77, 77};
  // Frame position (3, 2) is source pixel (0, 0). The original still reads 1 there, so the clone
  // has a source of its own.
  c->PutRow8(3, 2, 1, px);
  EXPECT_EQ(Row8(&cap, 2)[9], 1);
  EXPECT_EQ(Row8(c, 2)[9], 77);
  delete c;
}

TEST(Capsule, ReleasedSourceOutlivesTheWrapper) {
  ImgCapsule* cap = new ImgCapsule(NumberedSource(4, 4), 10, 10, 0, 0);
  // Ownership returns to the caller: deleting the capsule no longer frees the source, which has to
  // be deleted separately. The emptied capsule remains usable for queries and reports itself
  // invalid.
  ImgBuffer* s = cap->ReleaseSource();
  EXPECT_EQ(cap->IsValid(), 0);
  EXPECT_EQ(cap->GetAlphaFormat(), -1);
  EXPECT_EQ(cap->GetPixelBytes(), 0);
  delete cap;
  EXPECT_EQ(Row8(s, 0)[0], 1);
  delete s;
}

// Field row n sits on frame row 2n + parity and is repeated on the row below. For parity 1, frame
// row 5 shows (5 - 1) / 2 = 2, and row 0, above the first field row, repeats field row 0.
TEST(FieldBuffer, LineDoublingMapsRows) {
  struct Case {
    int parity;
    int bottom;
    int rows[8];  // field row shown by each frame row
  } cases[] = {
      {1, 8, {0, 0, 0, 1, 1, 2, 2, 3}},
      {0, 7, {0, 0, 1, 1, 2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parity);
    FieldBuffer f(NumberedSource(8, 4), c.parity, 8, 8);
    RECT r;
    f.GetBounds(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, c.parity);
    EXPECT_EQ(r.right, 8);
    // The bounds end after the last true field row, so with parity 0 frame row 7 lies outside them
    // yet still shows field row 3.
    EXPECT_EQ(r.bottom, c.bottom);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Row8(&f, y)[0], 10 * c.rows[y] + 1) << y;
  }
}

TEST(FieldBuffer, WithoutSourceReadsBlack) {
  // A null source is accepted; reads then give black and zero alpha, and IsValid is what reveals
  // the state.
  FieldBuffer f(nullptr, 0, 4, 4);
  std::vector<uint8_t> row(12, 5);
  f.GetRow8(0, 2, 4, row.data());
  for (uint8_t v : row) EXPECT_EQ(v, 0);
  EXPECT_EQ(f.IsValid(), 0);
  EXPECT_EQ(f.GetAlphaAt(1, 1), 0.0);
}

}  // namespace

TEST(ImgMetadata, SortsBytewiseReplacesInPlaceAndClears) {
  ImgMetadata m;
  for (const char* key : {"B", "A", "C", "b", "a"}) m.Set(key, key);
  // Replacing a value leaves the number of entries at 5.
  m.Set("B", "again");
  ASSERT_EQ(m.Count(), 5);
  // Upper case sorts before lower case; "b" and "B" stay two keys.
  const char* const order[] = {"A", "B", "C", "a", "b"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(m.Key(i), order[i]) << i;
  EXPECT_STREQ(m.Find("B"), "again");
  EXPECT_STREQ(m.Find("b"), "b");
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  // At this level a missing key gives null, where ImgBuffer::MetaFind gives an empty string.
  EXPECT_EQ(m.Find("A"), nullptr);
  m.Clear();  // an empty list only lets go of its (empty) array
  m.Set("z", "1");  // and is usable again
  ASSERT_EQ(m.Count(), 1);
  EXPECT_STREQ(m.Value(0), "1");
}
