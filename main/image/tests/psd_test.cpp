// PSD merged images, against files made and read by ImageMagick and files
// built here.
#include "image/psd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/imgbuffer.h"
#include "image/tests/stilltool.h"

namespace {

using stilltool::BufPtr;

BufPtr Read(const std::string& path, int kind = -1, int alpha = 1, double stops = 0) {
  return stilltool::Read(ReadPSDFile, path, kind, alpha, stops);
}

TEST(Psd, FilesOfTheToolRead) {
  QM_NEED_CONVERT();
  const std::string colour = "-size 13x7 gradient:'#ff2000'-'#0040ff'";
  struct Case {
    const char* name;
    std::string args;
    int depth;
    bool alpha;
  } cases[] = {
      {"packed8.psd", colour + " -depth 8", 8, false},
      {"raw8.psd", colour + " -depth 8 -compress None", 8, false},
      {"raw16.psd", colour + " -depth 16 -compress None", 16, false},
      {"alpha8.psd", colour + " -alpha set -channel A -fx 'i/w' +channel -depth 8", 8, true},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->Is16Bit(), c.depth == 16) << c.name;
    EXPECT_EQ(b->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved) << c.name;
    // The merged image is the tool's first frame. With alpha the tool
    // blends the colour it stores, so only the alpha plane is compared.
    if (!c.alpha) {
      EXPECT_EQ(stilltool::Raw(b.get(), false, c.depth), stilltool::Dump(path + "[0]", c.depth)) << c.name;
    } else {
      std::vector<uint8_t> mine = stilltool::Raw(b.get(), true, 8), theirs = imagetool::Dump(path + "[0]", "rgba", 8);
      ASSERT_EQ(mine.size(), theirs.size());
      for (size_t i = 3; i < mine.size(); i += 4) EXPECT_EQ(mine[i], theirs[i]) << c.name << " " << i;
    }
    EXPECT_EQ(Read(path, -1, 0)->GetAlphaFormat(), kAlphaNone) << c.name;
  }
}

void Put16(std::vector<uint8_t>* v, uint32_t x) { v->insert(v->end(), {uint8_t(x >> 8), uint8_t(x)}); }
void Put32(std::vector<uint8_t>* v, uint32_t x) { Put16(v, x >> 16), Put16(v, x); }

// A document of w x h with the given channels, depth and mode; `layers`
// bytes of layer data; then the compression code and `data`.
std::vector<uint8_t> Document(int channels, int w, int h, int bits, int mode, int compression,
                              const std::vector<uint8_t>& data, size_t layers = 0) {
  std::vector<uint8_t> v = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  Put16(&v, channels);
  Put32(&v, h);
  Put32(&v, w);
  Put16(&v, bits);
  Put16(&v, mode);
  Put32(&v, 0);  // colour-mode data
  Put32(&v, 4);  // image resources
  Put32(&v, 0xDEADBEEF);
  Put32(&v, static_cast<uint32_t>(layers));
  v.insert(v.end(), layers, 0xAB);
  Put16(&v, compression);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

BufPtr ReadBytes(const char* name, const std::vector<uint8_t>& bytes, int alpha = 1, double stops = 0) {
  std::string path = TestFolder() + "/" + name;
  imagetool::WriteFile(path, bytes);
  return Read(path, -1, alpha, stops);
}

TEST(Psd, RefusedDocuments) {
  const std::vector<uint8_t> raw(2 * 2 * 3, 9);
  std::vector<uint8_t> packed;  // counts for 3 x 2 rows of 2 bytes: FF 41 each
  for (int r = 0; r < 6; ++r) Put16(&packed, 2);
  for (int r = 0; r < 6; ++r) packed.insert(packed.end(), {0xFF, 0x41});
  std::vector<uint8_t> huge;  // a row count past the limit
  for (int r = 0; r < 6; ++r) Put16(&huge, r == 0 ? 0x7FFF : 2);
  std::vector<uint8_t> overrun;  // a run of 4 into a row of 2
  for (int r = 0; r < 6; ++r) Put16(&overrun, 2);
  for (int r = 0; r < 6; ++r) overrun.insert(overrun.end(), {0xFD, 0x41});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"grey.psd", Document(1, 2, 2, 8, 1, 0, std::vector<uint8_t>(4))},
      {"cmyk.psd", Document(4, 2, 2, 8, 4, 0, std::vector<uint8_t>(16))},
      {"packed16.psd", Document(3, 2, 2, 16, 3, 1, packed)},
      {"twochannels.psd", Document(2, 2, 2, 8, 3, 0, std::vector<uint8_t>(8))},
      {"shortraw.psd", Document(3, 2, 2, 8, 3, 0, std::vector<uint8_t>(raw.begin(), raw.end() - 1))},
      {"rowlimit.psd", Document(3, 2, 2, 8, 3, 1, huge)},
      {"overrun.psd", Document(3, 2, 2, 8, 3, 1, overrun)},
      {"bits.psd", Document(3, 2, 2, 12, 3, 0, raw)},
      {"compression.psd", Document(3, 2, 2, 8, 3, 2, raw)},
      {"giant.psd", Document(3, 300000, 300000, 8, 3, 0, raw)},
      {"layers.psd", Document(3, 2, 2, 8, 3, 0, raw, 0)},  // fixed below: a layer length past the end
  };
  cases[10].bytes[26 + 4 + 4 + 4 + 3] = 0xFF;  // layer section length
  for (const auto& c : cases) EXPECT_FALSE(ReadBytes(c.name, c.bytes)) << c.name;
  EXPECT_TRUE(ReadBytes("packed8.psd", Document(3, 2, 2, 8, 3, 1, packed)));
  EXPECT_TRUE(ReadBytes("raw8.psd", Document(3, 2, 2, 8, 3, 0, raw)));
}

TEST(Psd, PackBitsRows) {
  struct Case {
    std::vector<uint8_t> in;
    int width;
    bool ok;
    std::vector<uint8_t> out;
  } cases[] = {
      {{0xFE, 0x41}, 3, true, {0x41, 0x41, 0x41}},
      {{0x80, 0x01, 7, 8}, 2, true, {7, 8}},
      {{0x00, 5, 0xFF, 6}, 3, true, {5, 6, 6}},
      {{0xFE, 0x41}, 2, false, {}},  // a run past the width
      {{0x02, 1, 2, 3}, 3, true, {1, 2, 3}},  // a literal row exactly full
      {{0x02, 1, 2, 3}, 2, false, {}},        // and one over
      {{0xFF, 9, 0x01, 1, 2}, 4, true, {9, 9, 1, 2}},
      {{0xFF, 9, 0x01, 1, 2}, 3, false, {}},  // the second piece one over
      {{0x02, 1, 2}, 3, false, {}},  // the packed bytes end first
      {{}, 1, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.width, 0);
    EXPECT_EQ(UnpackPSDRow(c.in.data(), c.in.size(), out.data(), c.width), c.ok);
    if (c.ok) { EXPECT_EQ(out, c.out); }
  }
}

TEST(Psd, ChannelsLayersAndFloats) {
  // Planes R, G, B, A of 2 x 1 after 1000 bytes of layer data.
  std::vector<uint8_t> planes = {10, 20, 30, 40, 50, 60, 70, 80};
  BufPtr four = ReadBytes("four.psd", Document(4, 2, 1, 8, 3, 0, planes, 1000));
  ASSERT_TRUE(four);
  EXPECT_EQ(four->GetAlphaFormat(), kAlphaPlane);
  EXPECT_EQ(stilltool::Raw(four.get(), true, 8), (std::vector<uint8_t>{10, 30, 50, 70, 20, 40, 60, 80}));
  planes.insert(planes.end(), {1, 2});
  BufPtr five = ReadBytes("five.psd", Document(5, 2, 1, 8, 3, 0, planes));
  ASSERT_TRUE(five);
  EXPECT_EQ(five->GetAlphaFormat(), kAlphaRemoved);

  // 32-bit floats: alpha 2.0 clamps to 255, -1 to 0; range -2 halves the
  // white level.
  std::vector<uint8_t> floats;
  for (float v : {0.25f, 0.5f, 1.0f, 1.5f, 0.0f, 0.75f, 2.0f, -1.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(&floats, bits);
  }
  BufPtr f = ReadBytes("float.psd", Document(4, 2, 1, 32, 3, 0, floats), 1, -2);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FloatKind(), 2);
  EXPECT_FLOAT_EQ(f->GetWhiteLevel(), 0.5f);
  uint8_t a[2];
  f->GetAlphaRow(0, 0, 2, a);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(a[1], 0);
  float rgb[6];
  f->GetRowFloat(0, 0, 2, rgb);
  EXPECT_FLOAT_EQ(rgb[0], 0.25f);
  EXPECT_FLOAT_EQ(rgb[1], 1.0f);
  EXPECT_FLOAT_EQ(rgb[5], 0.75f);
}

}  // namespace
