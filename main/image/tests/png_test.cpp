// PNG reading and writing, against files made and read by ImageMagick;
// reading a file's bytes in memory gives what reading the file gives.
#include "image/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "image/tests/imagetool.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"

namespace {

using stilltool::BufPtr;

// The split read the frame fetcher makes: the file's bytes, then their
// decoding.
ImgBuffer* ReadPNGViaBytes(const char* path, const ReadOptions* options) {
  // The bytes live in this local and are gone on return, so the returned buffer has to stand
  // without them. A load that fails gives null just as a failed decode does, and callers check
  // both the same way.
  FrameBytes file;
  return LoadImageFileBytes(path, &file) ? file.decode(file.bytes.data(), file.bytes.size(), options) : nullptr;
}

// The defaults leave a 16-bit file at 16 bits and ask for its alpha; kind 0 brings the samples
// down to 8 bits, and alpha 0 gives a buffer marked kAlphaNone.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1) {
  return stilltool::Read(ReadPNGFile, path, kind, alpha);
}

// The index of the first differing byte, -1 when equal.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // When one vector is the start of the other, the result is the shorter length: {1, 2} against
  // {1, 2, 3} gives 2. That index is past the end of the shorter one, so check it before using it.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// The odd width matters for packed samples: 13 pixels take 52 bits at 4 bits each and 26 at 2, so
// a row ends inside a byte. Width and height differ, so swapping them would show.
const char* const kColour = "-size 13x7 gradient:'#ff2000'-'#0040ff'";

TEST(Png, EveryColourTypeReadsAsTheToolDoes) {
  QM_NEED_CONVERT();
  struct Case {
    const char* name;
    std::string args;
    int depth;    // of the buffer
    // Mono is expected of grey without alpha in an 8-bit buffer; grey at 16 bits, or with alpha or
    // a transparent colour, is expected as colour.
    bool mono, alpha;
  } cases[] = {
      {"rgb8.png", std::string(kColour) + " PNG24:", 8, false, false},
      {"rgba8.png", std::string(kColour) + " -alpha set -channel A -fx 'i/w' +channel PNG32:", 8, false, true},
      {"rgb16.png", std::string(kColour) + " -depth 16 PNG48:", 16, false, false},
      {"grey8.png", "-size 13x7 gradient:white-black -define png:color-type=0 -define png:bit-depth=8", 8, true, false},
      {"grey16.png", "-size 13x7 gradient:white-black -depth 16 -define png:color-type=0 -define png:bit-depth=16", 16,
       false, false},
      {"greyalpha.png",
       "-size 13x7 gradient:white-black -alpha set -channel A -fx 'j/h' +channel -depth 8 -define png:color-type=4", 8, false,
       true},
      {"grey2.png", "-size 13x7 gradient:white-black -define png:color-type=0 -define png:bit-depth=2", 8, true, false},
      {"palette4.png", std::string(kColour) + " -colors 9 -define png:color-type=3 -define png:bit-depth=4", 8, false,
       false},
      {"rgbtrns.png", "-size 4x2 xc:red xc:blue +append -transparent red -define png:color-type=2", 8, false, true},
      {"greytrns.png",
       "-size 13x2 gradient:white-black -define png:color-type=0 -define png:bit-depth=8 -transparent black", 8, false,
       true},
      {"interlaced.png", std::string(kColour) + " -interlace PNG PNG24:", 8, false, false},
      {"interlaced16.png", std::string(kColour) + " -depth 16 -interlace PNG PNG64:", 16, false, true},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->IsMono() != 0, c.mono) << c.name;
    EXPECT_EQ(b->Is16Bit(), c.depth == 16) << c.name;
    // Alpha was asked for here, so a file that has none reports kAlphaRemoved, not the kAlphaNone
    // of a read that did not ask.
    EXPECT_EQ(b->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved) << c.name;
    std::vector<uint8_t> ours = stilltool::Raw(b.get(), false, c.depth), theirs = stilltool::Dump(path, c.depth);
    long at = FirstDifference(ours, theirs);
    // The index can be -1 or one past the shorter dump, so each side is checked before its byte is
    // printed; -1 stands for no byte.
    EXPECT_EQ(at, -1) << c.name << " " << (at >= 0 && at < (long)ours.size() ? int(ours[at]) : -1) << " " << (at >= 0 && at < (long)theirs.size() ? int(theirs[at]) : -1);
    if (c.alpha) {
      // Alpha is compared at 8 bits even for the 16-bit file, where the two reductions may round
      // differently, hence the tolerance of 1. Byte 3 of each group of four is the alpha.
      std::vector<uint8_t> a8 = imagetool::Dump(path, "rgba", 8), mine = stilltool::Raw(b.get(), true, 8);
      ASSERT_EQ(a8.size(), mine.size());
      for (size_t i = 3; i < a8.size(); i += 4) EXPECT_NEAR(mine[i], a8[i], 1) << c.name << " " << i;
    }
    // Without keep-alpha: no plane, the same colour.
    BufPtr plain = Read(path, -1, 0);
    EXPECT_EQ(plain->GetAlphaFormat(), kAlphaNone) << c.name;
    // Dropping the alpha must leave the colour samples as they were, with nothing blended into
    // them.
    EXPECT_EQ(stilltool::Raw(plain.get(), false, c.depth), ours) << c.name;
    for (int keep : {0, 1}) {
      BufPtr fromBytes = stilltool::Read(ReadPNGViaBytes, path, -1, keep), fromFile = Read(path, -1, keep);
      ASSERT_TRUE(fromBytes) << c.name;
      EXPECT_EQ(fromBytes->IsMono(), fromFile->IsMono()) << c.name;
      EXPECT_EQ(fromBytes->GetAlphaFormat(), fromFile->GetAlphaFormat()) << c.name;
      // The keep flag also selects the dump, so the alpha bytes are compared just when they were
      // asked for.
      EXPECT_EQ(stilltool::Raw(fromBytes.get(), keep, c.depth), stilltool::Raw(fromFile.get(), keep, c.depth)) << c.name;
    }
  }
}

TEST(Png, DepthKinds) {
  QM_NEED_CONVERT();
  std::string rgb16 = stilltool::MagickFile("kinds16.png", std::string(kColour) + " -depth 16 PNG48:");
  BufPtr eight = Read(rgb16, 0);
  EXPECT_FALSE(eight->Is16Bit());
  // The source depth follows the depth that was read: the same 16-bit file reports kDepth8 here
  // and kDepth16 when read with kind -1.
  EXPECT_EQ(eight->GetSourceDepth(), kDepth8);
  EXPECT_EQ(Read(rgb16, -1)->GetSourceDepth(), kDepth16);
  std::string grey16 = stilltool::MagickFile("kindsgrey16.png", "-size 5x5 gradient: -depth 16 -define png:color-type=0");
  // Grey at 16 bits becomes mono once it is reduced to 8.
  EXPECT_TRUE(Read(grey16, 0)->IsMono());
  // A 4-bit palette reads with the colours of the same picture as RGB.
  std::string pal = stilltool::MagickFile("pal.png", std::string(kColour) + " -colors 9 -define png:color-type=3 -define png:bit-depth=4");
  // Made from the palette file itself, so both hold the same nine-colour reduction; the full
  // gradient would differ.
  std::string rgb = stilltool::MagickFile("palrgb.png", "'" + pal + "' PNG24:");
  EXPECT_EQ(stilltool::Raw(Read(pal).get(), false, 8), stilltool::Raw(Read(rgb).get(), false, 8));
}

TEST(Png, MalformedFilesGiveNull) {
  QM_NEED_CONVERT();
  std::vector<uint8_t> good = imagetool::ReadFile(stilltool::MagickFile("good.png", std::string(kColour) + " PNG24:"));
  // IHDR of 70000 x 70000 with its CRC made good: the library takes it,
  // the reader refuses the size before it allocates.
  std::vector<uint8_t> huge = good;
  // Width starts at byte 16 and height at 20, after the 8-byte signature and the chunk's length
  // and type. Big-endian 00 01 11 70 is 65536 + 4464 = 70000.
  for (int at : {16, 20}) huge[at] = 0, huge[at + 1] = 0x01, huge[at + 2] = 0x11, huge[at + 3] = 0x70;
  // The CRC covers the 4 type bytes and 13 data bytes from offset 12, 17 in all, and is stored
  // right after them at 29, high byte first.
  uLong crc = crc32(0, huge.data() + 12, 17);
  for (int k = 0; k < 4; ++k) huge[29 + k] = uint8_t(crc >> (24 - 8 * k));
  // Must be in place before the reads below, since the later checks search its text for the reason
  // of a refusal.
  stilltool::LogCapture log;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"sig.png", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"huge.png", huge},
      {"zeros.png", std::vector<uint8_t>(64, 0)},
  };
  for (const auto& c : cases) {
    std::string path = TestFolder() + "/" + c.name;
    imagetool::WriteFile(path, c.bytes);
    EXPECT_FALSE(Read(path)) << c.name;
    EXPECT_FALSE(stilltool::Read(ReadPNGViaBytes, path)) << c.name;
  }
  EXPECT_FALSE(Read(TestFolder() + "/missing.png"));
  EXPECT_FALSE(stilltool::Read(ReadPNGViaBytes, TestFolder() + "/missing.png"));
  // A good file with a hole past the limit after it (sparse, nothing on
  // disk): not loaded whole, so never held in memory.
  const std::string holed = TestFolder() + "/holed.png";
  imagetool::WriteFile(holed, good);
  // Growing the file leaves the PNG at its start intact, so the size alone is what refuses it, one
  // byte over the limit.
  std::filesystem::resize_file(holed, kImageBytesLimit + 1);
  FrameBytes file;
  EXPECT_FALSE(LoadImageFileBytes(holed.c_str(), &file));
  EXPECT_TRUE(file.bytes.empty());
  // Shows that the 70000 case failed on its size and not on a bad checksum or short data.
  EXPECT_NE(log.Text().find("PNG image size does not fit"), std::string::npos);
  // 20000 x 20000 fits a buffer, but not in a file of a few hundred bytes.
  std::vector<uint8_t> tall = good;
  // 00 00 4e 20 is 20000. The CRC is redone below so that the read gets as far as the check on the
  // data.
  for (int at : {16, 20}) tall[at] = 0, tall[at + 1] = 0, tall[at + 2] = 0x4e, tall[at + 3] = 0x20;
  crc = crc32(0, tall.data() + 12, 17);
  for (int k = 0; k < 4; ++k) tall[29 + k] = uint8_t(crc >> (24 - 8 * k));
  imagetool::WriteFile(TestFolder() + "/tall.png", tall);
  EXPECT_FALSE(Read(TestFolder() + "/tall.png"));
  EXPECT_NE(log.Text().find("PNG image data is missing from the file"), std::string::npos);
}

TEST(Png, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_CONVERT();
  std::string rgba16 = stilltool::MagickFile("w16.png", std::string(kColour) + " -depth 16 -alpha set -channel A -fx 'i/w' +channel PNG64:");
  std::string grey = stilltool::MagickFile("wgrey.png", "-size 13x7 gradient:white-black -depth 8 -define png:color-type=0");
  struct Case {
    const char* name;
    std::string source;
    int kind, alpha, depth;
    const char* settings;
  } cases[] = {
      {"o16a.png", rgba16, -1, 1, 16, "png: 9,1,1"},
      {"o16.png", rgba16, -1, 0, 16, "none"},
      {"o8a.png", rgba16, 0, 1, 8, "png: 1"},
      {"ofloat.png", rgba16, 3, 1, 16, "png: 6"},
      {"ogrey.png", grey, -1, 0, 8, ""},
  };
  for (const auto& c : cases) {
    // The source is always read with its alpha, so where the case has alpha 0 it is the writer
    // that must drop it.
    BufPtr b = Read(c.source, c.kind, 1);
    std::string path = TestFolder() + "/" + c.name;
    SaveSeqJob job = OutputJob(path, 13, 7, c.settings);
    job.alpha = c.alpha;
    PNGMovieOutput out;
    ASSERT_EQ(out.Configure(&job), 1);
    ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1) << c.name;
    // The tool's reading is checked first, then our own reader's, so a mistake shared by our
    // writer and reader cannot hide.
    EXPECT_EQ(stilltool::Dump(path, c.depth), stilltool::Raw(b.get(), false, c.depth)) << c.name;
    BufPtr back = Read(path);
    EXPECT_EQ(stilltool::Raw(back.get(), c.alpha, c.depth), stilltool::Raw(b.get(), c.alpha, c.depth)) << c.name;
    EXPECT_EQ(back->GetAlphaFormat() == kAlphaPlane, c.alpha != 0) << c.name;
  }
  EXPECT_TRUE(Read(TestFolder() + "/ogrey.png")->IsMono());
}

TEST(Png, FramesAndSettings) {
  QM_NEED_CONVERT();
  std::string path = TestFolder() + "/frame0099.tif";
  SaveSeqJob job = OutputJob(path, 2, 2, "");
  job.alpha = 1;
  PNGMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  // Writing a frame moves the path on to the next number, carrying 0099 to 0100 in four digits.
  // The path keeps its .tif while the frame itself lands in a .png.
  EXPECT_EQ(std::string(out.OutputPath()), TestFolder() + "/frame0100.tif");
  // Rows are handed over bottom first: the second row given, 9 to 16, becomes the top of the
  // picture, with the channel order unchanged.
  std::vector<uint8_t> want = {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(imagetool::Dump(TestFolder() + "/frame0099.png", "rgba", 8), want);

  struct Case {
    const char* text;
    // Values left out of the text are 0, and a third value other than 0 counts as 1, as the 7
    // shows. Without a png setting the level is -1, zlib's default.
    int level, strategy, noFilter;
  } cases[] = {{"png: 9,1,1", 9, 1, 1}, {"png: 6", 6, 0, 0}, {"png: 3,2,7", 3, 2, 1}, {"none", -1, 0, 0}};
  for (const auto& c : cases) {
    // A new output for each text, so nothing parsed earlier can pass for a default.
    PNGMovieOutput o;
    o.ParseSettings(c.text);
    EXPECT_EQ(o.Level(), c.level) << c.text;
    EXPECT_EQ(o.Strategy(), c.strategy) << c.text;
    EXPECT_EQ(o.NoFilter(), c.noFilter) << c.text;
  }
}

}  // namespace
