// SGI image files, against files made and read by ImageMagick.
#include "image/sgi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"

namespace {

using stilltool::BufPtr;

// Folds the outcome into one string: "read" when a buffer comes back, the reader's message when it
// refuses, and "" when it refuses without setting one. Tests can then compare success and failure
// alike.
std::string ReadError(const std::string& path, int alpha = 1) {
  ReadOptions o;
  o.alphaRequest = alpha;
  const char* e = nullptr;
  BufPtr b(ReadSGIImage(path.c_str(), &o, &e));
  return b ? "read" : e ? e : "";
}

// Drops the reader's message, so a caller that wants the reason runs ReadError on the same path. A
// refused file gives a null pointer, which must be ruled out before the buffer is used.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1) {
  ReadOptions o;
  o.alphaRequest = alpha;
  o.depthCode = kind;
  const char* e = nullptr;
  return BufPtr(ReadSGIImage(path.c_str(), &o, &e));
}

// The gradient runs from top to bottom, so each row differs from its neighbours and a wrong row
// order shows. Width and height differ, so swapping them shows as well.
const char* const kColour = "-size 13x7 gradient:'#ff2000'-'#0040ff'";

// The tool writes each file and also dumps it, and our reading must match that dump. The cases
// cover both storages and both depths, with and without alpha. The alpha is i/w, column over
// width, so it changes along the row from 0 to 12/13 while the colour changes from row to row.
TEST(Sgi, FilesOfTheToolRead) {
  QM_NEED_CONVERT();
  struct Case {
    const char* name;
    std::string args;
    int depth;
    bool alpha;
  } cases[] = {
      {"rle8.sgi", std::string(kColour) + " -depth 8 -compress RLE", 8, false},
      {"plain8.sgi", std::string(kColour) + " -depth 8 -compress None", 8, false},
      {"rle16.sgi", std::string(kColour) + " -depth 16 -compress RLE", 16, false},
      {"plain16a.sgi", std::string(kColour) + " -alpha set -channel A -fx 'i/w' +channel -depth 16 -compress None", 16,
       true},
      {"rle8a.sgi", std::string(kColour) + " -alpha set -channel A -fx 'i/w' +channel -depth 8 -compress RLE", 8, true},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->Is16Bit(), c.depth == 16) << c.name;
    // Alpha is requested here. A file that has none must be marked kAlphaRemoved, which differs
    // from the kAlphaNone expected below when alpha was not asked for.
    EXPECT_EQ(b->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved) << c.name;
    // Compares colour only, at the file's own depth, so a 16-bit file must match in its low bytes
    // too. Alpha has its own check below.
    EXPECT_EQ(stilltool::Raw(b.get(), false, c.depth), stilltool::Dump(path, c.depth)) << c.name;
    if (c.alpha) {  // 16-bit alpha keeps its high byte; the tool rounds
      std::vector<uint8_t> mine = stilltool::Raw(b.get(), true, 8), theirs = imagetool::Dump(path, "rgba", 8);
      ASSERT_EQ(mine.size(), theirs.size());
      // Starts at 3 and steps by 4 to visit just the A bytes of the RGBA data. At column 1 the
      // 16-bit alpha is 65535/13, about 5041 or 0x13B1: its high byte is 19, while rounding to 8
      // bits gives 20, hence the tolerance of 1.
      for (size_t i = 3; i < mine.size(); i += 4) EXPECT_NEAR(mine[i], theirs[i], c.depth == 16 ? 1 : 0) << c.name;
    }
    EXPECT_EQ(Read(path, -1, 0)->GetAlphaFormat(), kAlphaNone) << c.name;
  }
}

// A packet starts with a count. With 0x80 set, the low seven bits say how many literal values
// follow; without it, the next value repeats that many times. A count of 0 ends the row. So 5 5 5
// 5 1 2 becomes 4 5 (four fives), 0x82 1 2 (two literals) and 0. A run of three is already coded
// as a repeat, also right after a literal.
TEST(Sgi, RunLengthCoding) {
  struct Case {
    std::vector<uint16_t> row;
    std::vector<uint8_t> coded;
  } cases[] = {
      {{5, 5, 5, 5, 1, 2}, {4, 5, 0x82, 1, 2, 0}},
      {{7, 8}, {0x82, 7, 8, 0}},
      {{3, 3, 3}, {3, 3, 0}},
      {{1, 2, 2, 2}, {0x81, 1, 3, 2, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    // The third argument is the bytes per sample. The row is passed as uint16_t values for 8-bit
    // output too.
    SGIEncodeRow(c.row.data(), static_cast<int>(c.row.size()), 1, &out);
    EXPECT_EQ(out, c.coded);
  }
  std::vector<uint16_t> flat(200, 9);
  std::vector<uint8_t> out;
  SGIEncodeRow(flat.data(), 200, 1, &out);
  // Seven bits of count hold at most 127, so 200 equal values split into repeats of 127 and 73.
  EXPECT_EQ(out, (std::vector<uint8_t>{127, 9, 73, 9, 0}));
  out.clear();
  SGIEncodeRow(flat.data(), 3, 2, &out);  // 16-bit units, big-endian
  // With two bytes per sample the counts and the end mark are 16-bit units as well: count 3, value
  // 9, then 0.
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 3, 0, 9, 0, 0}));
}

// A small SGI file made by hand: header fields, then what follows.
std::vector<uint8_t> Header(int storage, int bpc, int dims, int w, int h, int channels, int colormap = 0) {
  // The header is 512 bytes long and fields not set here stay zero. Width and height are stored
  // high byte first in 16 bits. For dims, channels and colormap just the lowest byte is written,
  // so pass values below 256.
  std::vector<uint8_t> b(512);
  b[0] = 0x01, b[1] = 0xDA, b[2] = uint8_t(storage), b[3] = uint8_t(bpc);
  b[5] = uint8_t(dims), b[6] = uint8_t(w >> 8), b[7] = uint8_t(w), b[8] = uint8_t(h >> 8), b[9] = uint8_t(h);
  b[11] = uint8_t(channels), b[107] = uint8_t(colormap);
  return b;
}

TEST(Sgi, MalformedHeadersAndDataAreRefused) {
  std::string dir = TestFolder();
  // With one row and three channels there are three row offsets and then three row lengths, each 4
  // bytes big-endian. That makes 24 bytes of tables, so the first byte after them is at 512 + 24 =
  // 536, stored as 0, 0, 2, 24.
  std::vector<uint8_t> rleTables = Header(1, 1, 3, 4, 1, 3);
  // Offsets 536, lengths 0x7fff: far past the row buffer and the file.
  for (int i = 0; i < 3; ++i) rleTables.insert(rleTables.end(), {0, 0, 2, 24});
  for (int i = 0; i < 3; ++i) rleTables.insert(rleTables.end(), {0, 0, 0x7f, 0xff});
  // The three channels share one stored row of 3 bytes. That length fits the 4-byte buffer of a
  // two-sample row, so the refusal has to come from decoding the packet and not from the length
  // check.
  std::vector<uint8_t> overrun = Header(1, 1, 3, 2, 1, 3);
  for (int i = 0; i < 3; ++i) overrun.insert(overrun.end(), {0, 0, 2, 24});
  for (int i = 0; i < 3; ++i) overrun.insert(overrun.end(), {0, 0, 0, 3});
  overrun.insert(overrun.end(), {0x7F, 1, 0});  // a run of 127 into a row of 2
  // The header cases each spoil one thing: the magic, the channel count, the dimension count or
  // the colormap. The two 20000 x 20000 files stop right after the header: the plain one promises
  // 1.2 billion bytes of samples, the run-length one 80000 entries in each table. The exact
  // message is compared, so a file refused at the wrong stage fails the test.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"short.sgi", {0x01, 0xDA, 0, 1}, "Could not read header"},
      {"magic.sgi", [] { auto b = Header(0, 1, 3, 1, 1, 3); b[1] = 0xDB; return b; }(), "Not SGI RGB File"},
      {"grey.sgi", Header(0, 1, 3, 1, 1, 1), "Only RGB or RGBA files accepted"},
      {"dims.sgi", Header(0, 1, 2, 1, 1, 3), "Only RGB or RGBA files accepted"},
      {"colormap.sgi", Header(0, 1, 3, 1, 1, 3, 1), "Only RGB or RGBA files accepted"},
      {"plaintrunc.sgi", Header(0, 1, 3, 20000, 20000, 3), "Could not read image data"},
      {"tables.sgi", Header(1, 1, 3, 20000, 20000, 4), "Could not read image data"},
      {"rowlength.sgi", rleTables, "Corrupt run-length data"},
      {"overrun.sgi", overrun, "Corrupt run-length data"},
      {"zero.sgi", Header(0, 1, 3, 0, 5, 3), "Image size does not fit"},
  };
  for (const auto& c : cases) {
    imagetool::WriteFile(dir + "/" + c.name, c.bytes);
    EXPECT_EQ(ReadError(dir + "/" + c.name), c.error) << c.name;
  }
  // Kept out of the table because the loop writes a file for each case, and this one must not
  // exist.
  EXPECT_EQ(ReadError(dir + "/missing.sgi"), "Could not open file");
}

// ffmpeg ends each full run-length row without the count-0 packet.
TEST(Sgi, FfmpegFilesReadAsOpenImageIOReadsThem) {
  QM_NEED_TOOL("ffmpeg");
  QM_NEED_OIIOTOOL();
  // Covers both depths with and without alpha, the 16-bit formats in the big-endian order that SGI
  // files use.
  struct Case {
    const char* name;
    const char* format;
    bool alpha;
  } cases[] = {{"ff8.sgi", "rgb24", false}, {"ff16.sgi", "rgb48be", false}, {"ff16a.sgi", "rgba64be", true},
               {"ff8a.sgi", "rgba", true}};
  for (const auto& c : cases) {
    std::string path = TestFolder() + "/" + c.name;
    // Asserted, because without the file the comparison below would have nothing to read. The size
    // 37x11 is odd both ways, so code that counts on even rows would show.
    ASSERT_TRUE(stilltool::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=37x11 -frames 1 -c:v sgi -pix_fmt " +
                               std::string(c.format) + " '" + path + "'"))
        << c.name;
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name << ": " << ReadError(path);
    // Both sides become floats from 0 to 1, so one comparison serves both depths.
    std::vector<float> theirs = dpxtool::Pixels(path), mine = stilltool::Pixels(b.get(), c.alpha);
    // Alpha keeps one byte.
    EXPECT_LE(stilltool::MaxDiff(mine, theirs), c.alpha ? 0.5f / 255 + 1e-6f : 1e-6f) << c.name;
  }
}

// The packets of one row of two 8-bit (or 16-bit) samples against its
// buffer of twice the row's bytes: a row ends complete at its last byte or
// at a count-0 packet, and nothing runs past the row or the buffer.
TEST(Sgi, RunLengthRowsEndAtTheirDataAndStayInTheirBuffer) {
  std::string dir = TestFolder();
  // The 8-bit buffer holds 4 bytes and the 16-bit one 8. The 7 bytes of "half-unit16" therefore
  // fit, and it is the odd byte, half of a 16-bit unit, that gets the row refused. "short" ends
  // after one of its two samples.
  struct Case {
    const char* name;
    int bpc;
    std::vector<uint8_t> row;
    bool reads;
  } cases[] = {
      {"closed", 1, {0x82, 7, 9, 0}, true},
      {"open", 1, {0x82, 7, 9}, true},
      {"buffer-full", 1, {0x81, 7, 0x81, 9}, true},  // exactly the 4-byte buffer
      {"buffer-over", 1, {0x81, 7, 0x81, 9, 0}, false},  // one byte over it
      {"row-over", 1, {0x83, 7, 9}, false},  // one sample past the row
      {"short", 1, {0x81, 7}, false},
      {"open16", 2, {0, 0x82, 0, 7, 0, 9}, true},
      {"half-unit16", 2, {0, 0x82, 0, 7, 0, 9, 0}, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Header(1, c.bpc, 3, 2, 1, 3);
    // The row data follows the header and the 24 bytes of tables. The three channels are given
    // this same offset and length, so they decode the same packets and the picture comes out grey.
    const uint32_t start = 512 + 24, length = static_cast<uint32_t>(c.row.size());
    for (int i = 0; i < 3; ++i)
      bytes.insert(bytes.end(), {uint8_t(start >> 24), uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start)});
    for (int i = 0; i < 3; ++i)
      bytes.insert(bytes.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    bytes.insert(bytes.end(), c.row.begin(), c.row.end());
    std::string path = dir + "/" + c.name + ".sgi";
    imagetool::WriteFile(path, bytes);
    EXPECT_EQ(ReadError(path), c.reads ? "read" : "Corrupt run-length data") << c.name;
    // A refused row leaves no buffer to compare.
    if (!c.reads) continue;
    BufPtr b = Read(path);
    std::vector<float> px = stilltool::Pixels(b.get(), false);
    const float unit = c.bpc == 2 ? 65535.0f : 255.0f;
    // Samples 7 and 9 appear in R, G and B alike. Exact equality holds because Pixels makes the
    // same float division by 255 or 65535.
    EXPECT_EQ(px, (std::vector<float>{7 / unit, 7 / unit, 7 / unit, 9 / unit, 9 / unit, 9 / unit})) << c.name;
  }
}

// Writes one picture with each mix of compression, buffer kind and alpha, then has both the tool
// and our own reader read it back. Checking with the tool matters, since a mistake shared by our
// writer and reader would cancel out.
TEST(Sgi, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_CONVERT();
  std::string source = stilltool::MagickFile(
      "source.sgi", std::string(kColour) + " -alpha set -channel A -fx 'i/w' +channel -depth 16 -compress None");
  for (const char* settings : {"sgi: 1", "none"}) {
    for (int kind : {kDepth8, kDepth16, kDepthFloat}) {
      for (int alpha : {0, 1}) {
        // Alpha is requested whatever the job writes, so with job.alpha 0 the writer still gets a
        // buffer that has an alpha plane.
        BufPtr b = Read(source, kind);
        std::string path = TestFolder() + "/written.sgi";
        SaveSeqJob job = OutputJob(path, 13, 7, settings);
        job.alpha = alpha;
        SGIMovieOutput out;
        ASSERT_EQ(out.Configure(&job), 1);
        ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1);
        // A float buffer is written with 16-bit samples, so it is compared at that depth.
        const int depth = kind == kDepth8 ? 8 : 16;
        EXPECT_EQ(stilltool::Dump(path, depth), stilltool::Raw(b.get(), false, depth)) << settings << kind;
        BufPtr back = Read(path, kind);
        // Compared at 8 bits, and alpha takes part just when the job wrote it. The colour at full
        // depth was already checked against the tool's dump above.
        EXPECT_EQ(stilltool::Raw(back.get(), alpha, 8), stilltool::Raw(b.get(), alpha, 8)) << settings << kind;
      }
    }
  }
}

// Covers what the round trip does not: the numbering of frames, row order, failures and the
// compression setting. BoxCapture::Last keeps its text until another box appears, so each message
// is checked right after the failure that should raise it.
TEST(Sgi, FramesSizesAndSettings) {
  QM_NEED_CONVERT();
  std::string path = TestFolder() + "/shot0001.sgi";
  SaveSeqJob job = OutputJob(path, 2, 2, "sgi: 1");
  job.alpha = 1;
  SGIMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  // Two frames went to shot0001 and shot0002, and the path already names the next one.
  EXPECT_EQ(std::string(out.OutputPath()), TestFolder() + "/shot0003.sgi");
  // WriteFrame takes the bottom row first, while the tool dumps the top row first. The second half
  // of the input therefore comes first here, with the bytes inside each pixel unchanged.
  std::vector<uint8_t> want = {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(imagetool::Dump(TestFolder() + "/shot0002.sgi", "rgba", 8), want);

  // A size the header cannot hold is refused, not cut to 16 bits.
  stilltool::BoxCapture boxes;
  // Cut to 16 bits, a width of 70000 would become 70000 - 65536 = 4464.
  std::unique_ptr<ImgBuffer> wide(NewImgBuffer(70000, 1, kDepth8, kDepth8));
  SaveSeqJob big = OutputJob(TestFolder() + "/wide.sgi", 70000, 1, "");
  SGIMovieOutput o;
  ASSERT_EQ(o.Configure(&big), 1);
  EXPECT_EQ(o.WriteStill((TestFolder() + "/wide.sgi").c_str(), wide.get()), 0);
  // The refusal must not leave a file behind.
  EXPECT_FALSE(PathExists(TestFolder() + "/wide.sgi"));
  EXPECT_EQ(stilltool::BoxCapture::Last(), "Quillmere SGIRGB Writer: Image is too large for an SGI file");
  // An unwritable place is a failure, not a success.
  SaveSeqJob nowhere = OutputJob("/nonexistent-folder/y.sgi", 2, 2, "");
  // The same writer object is configured again after a failure and has to work from the new job.
  ASSERT_EQ(o.Configure(&nowhere), 1);
  std::unique_ptr<ImgBuffer> two(NewImgBuffer(2, 2, kDepth8, kDepth8));
  EXPECT_EQ(o.WriteStill("/nonexistent-folder/y.sgi", two.get()), 0);
  EXPECT_EQ(stilltool::BoxCapture::Last(), "Quillmere SGIRGB Writer: Could not open output file");
  SaveSeqJob small = OutputJob("/nonexistent-folder/x.sgi", 2, 2, "");
  SGIMovieOutput p;
  ASSERT_EQ(p.Configure(&small), 1);
  EXPECT_EQ(p.WriteFrame(pixels, 255), 0);
  // WriteFrame failed, and for a name without digits the path reads x1 afterwards.
  EXPECT_EQ(std::string(p.OutputPath()), "/nonexistent-folder/x1.sgi");

  // A device in the file's place is not written over: the frame fails
  // instead of claiming success (a full disk is tried in the full-disk
  // table of every writer).
  if (PathExists("/dev/full")) {
    std::unique_ptr<ImgBuffer> block(NewImgBuffer(64, 64, kDepth8, kDepth8));
    SaveSeqJob full = OutputJob("/dev/full", 64, 64, "sgi: 0");
    SGIMovieOutput f;
    ASSERT_EQ(f.Configure(&full), 1);
    EXPECT_EQ(f.WriteStill("/dev/full", block.get()), 0);
    EXPECT_EQ(stilltool::BoxCapture::Last(), "Quillmere SGIRGB Writer: Could not open output file");
  }
  // An empty setting means no compression, just as "none" does. The round trip above relies on
  // "sgi: 1" and "none" picking the two storages.
  for (auto [text, flag] : std::vector<std::pair<const char*, int>>{{"none", 0}, {"sgi: 1", 1}, {"", 0}}) {
    SaveSeqJob j = OutputJob(path, 2, 1, text);
    SGIMovieOutput s;
    s.Configure(&j);
    EXPECT_EQ(s.Compress(), flag) << text;
  }
}

}  // namespace
