// Targa files, against files made and read by ImageMagick.
#include "image/targa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"

namespace {

using stilltool::BufPtr;

// On failure the result is null and *error, if asked for, holds the reader's message. It is set to
// null when the reader gave none, so no earlier text survives in the caller's variable.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1, const char** error = nullptr) {
  ReadOptions o;
  o.alphaRequest = alpha;
  o.depthCode = kind;
  const char* e = nullptr;
  BufPtr b(ReadTargaImage(path.c_str(), &o, &e));
  if (error) *error = e;
  return b;
}

// Gives "read" for success, else the message, or "" when a refusal came without one.
std::string ReadError(const std::string& path) {
  const char* e = nullptr;
  BufPtr b = Read(path, -1, 1, &e);
  return b ? "read" : e ? e : "";
}

// The tool's bytes of a file in its stated row order (the tool keeps the
// stored order unless asked to orient).
std::vector<uint8_t> Dump(const std::string& path, bool alpha) {
  return imagetool::Dump(path, alpha ? "rgba" : "rgb", 8, "-auto-orient");
}

// The colour changes from row to row, which shows a wrong row order.
const char* const kColour = "-size 13x7 gradient:'#ff2000'-'#0040ff' -depth 8";
// Begins with a space because it is appended to kColour. Alpha is column over width, so it varies
// along the row, where the colour does not.
const char* const kAlpha = " -alpha set -channel A -fx 'i/w' +channel";

// Covers plain and run-length data at 24 and 32 bits, and a file stored from the top down. Both
// sides have 8 bits per sample, so alpha is compared exactly along with the colour.
TEST(Targa, FilesOfTheToolRead) {
  QM_NEED_CONVERT();
  struct Case {
    const char* name;
    std::string args;
    bool alpha;
  } cases[] = {
      {"plain24.tga", std::string(kColour) + " -compress None", false},
      {"rle24.tga", std::string(kColour) + " -compress RLE", false},
      {"plain32.tga", std::string(kColour) + kAlpha + " -compress None", true},
      {"rle32.tga", std::string(kColour) + kAlpha + " -compress RLE", true},
      {"topdown.tga", std::string(kColour) + " -orient top-left -compress None", false},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    // With alpha requested, a 24-bit file is marked kAlphaRemoved. The kAlphaNone further down is
    // for a reading that did not ask for alpha.
    EXPECT_EQ(b->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved) << c.name;
    EXPECT_EQ(stilltool::Raw(b.get(), c.alpha, 8), Dump(path, c.alpha)) << c.name;
    EXPECT_EQ(Read(path, -1, 0)->GetAlphaFormat(), kAlphaNone) << c.name;
  }
}

// A Targa file made by hand: the 18-byte header and what follows.
std::vector<uint8_t> Header(int type, int colormap, int bits, int descriptor, int w, int h) {
  // Sixteen-bit fields are stored low byte first: width at byte 12, height at 14. Bits per pixel
  // and the descriptor fill the last two bytes. The tests use type 2 for plain and 10 for
  // run-length true colour; descriptor bit 0x10 means right to left and 0x20 top to bottom.
  return {0, uint8_t(colormap), uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
          uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(bits), uint8_t(descriptor)};
}

// Takes the first part by value and returns it extended, so calls can be nested to build header,
// data and tail.
std::vector<uint8_t> With(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the 26 bytes that end a newer Targa file: the extension area's offset, low byte first, a
// zero developer offset, the 16-character signature, a full stop and a zero byte.
std::vector<uint8_t> Footer(uint32_t extension) {
  std::vector<uint8_t> f = {uint8_t(extension), uint8_t(extension >> 8), uint8_t(extension >> 16),
                            uint8_t(extension >> 24), 0, 0, 0, 0};
  std::string sig = "TRUEVISION-XFILE";
  f.insert(f.end(), sig.begin(), sig.end());
  f.push_back('.');
  f.push_back(0);
  return f;
}

TEST(Targa, HandMadeFiles) {
  std::string dir = TestFolder();
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, 24-bit
  // A header and one run-length packet make just 22 bytes, fewer than the 26 of a footer. These 16
  // bring the file to 38, so that a refusal concerns the image data and not the footer.
  std::vector<uint8_t> padding(16, 0);  // footer-sized tail for the short files
  // "rlehuge" claims 600 million pixels and supplies one packet of 128. "badext" points at byte
  // 1000000 of a 56-byte file, whereas an offset of 0 in "noext" means there is no extension area.
  // "version1" has no footer at all and must still read.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"tiny.tga", {1, 2, 3}, "Could not read file footer"},
      {"colour.tga", With(With(Header(1, 1, 8, 0, 2, 2), pixels), padding), "Not a true color image"},
      {"map.tga", With(With(Header(2, 1, 24, 0, 2, 2), pixels), padding),
       "Can't read images with color map, not true color"},
      {"sixteen.tga", With(With(Header(2, 0, 16, 0, 2, 2), pixels), padding),
       "Image does not have 24 or 32 bits per pixel"},
      {"rtl.tga", With(With(Header(2, 0, 24, 0x10, 2, 2), pixels), padding), "Image runs right to left?"},
      {"short.tga", With(Header(2, 0, 24, 0, 200, 200), padding), "Error while reading image data"},
      {"rlehuge.tga", With(With(Header(10, 0, 24, 0, 60000, 10000), {0xFF, 1, 2, 3}), padding),
       "Error while reading image data"},
      {"rleshort.tga", With(With(Header(10, 0, 24, 0, 200, 200), {0xFF, 1, 2, 3}), padding),
       "Error while reading image data"},
      {"badext.tga", With(With(Header(2, 0, 24, 0, 2, 2), pixels), Footer(1000000)), "Could not read extension area"},
      {"noext.tga", With(With(Header(2, 0, 24, 0, 2, 2), pixels), Footer(0)), "read"},
      {"version1.tga", With(Header(2, 0, 24, 0, 2, 2), pixels), "read"},
      // One repeat packet of 4 runs on from the first row into the second.
      {"across.tga", With(With(Header(10, 0, 24, 0, 2, 2), {0x83, 9, 8, 7}), padding), "read"},
  };
  for (const auto& c : cases) {
    imagetool::WriteFile(dir + "/" + c.name, c.bytes);
    EXPECT_EQ(ReadError(dir + "/" + c.name), c.error) << c.name;
  }
  EXPECT_EQ(ReadError(dir + "/missing.tga"), "Could not open file");
  // Bottom-to-top and top-to-bottom files of one picture read the same.
  std::vector<uint8_t> flipped = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  imagetool::WriteFile(dir + "/up.tga", With(Header(2, 0, 24, 0, 2, 2), pixels));
  // Descriptor 0x20 says that the first stored row is the top one. Without it the first stored row
  // is the bottom, so 7 to 12 form the top row in both files.
  imagetool::WriteFile(dir + "/down.tga", With(Header(2, 0, 24, 0x20, 2, 2), flipped));
  EXPECT_EQ(stilltool::Raw(Read(dir + "/up.tga").get(), false, 8), stilltool::Raw(Read(dir + "/down.tga").get(), false, 8));
}

SaveSeqJob Job(const std::string& path, int w, int h, const char* settings, int alpha) {
  SaveSeqJob job = OutputJob(path, w, h, settings);
  job.alpha = alpha;
  // Any value but 1 would do to show that the aspect reaches the file; the tail test looks for it
  // as 1500.
  job.pixelAspect = 1.5;
  return job;
}

// Checks the written bytes themselves, since a reader would accept other ways of splitting the
// runs. Input pixels take 4 bytes each, though with alpha 0 just 3 are stored.
TEST(Targa, RunLengthPacketsAndTheFileTail) {
  std::string path = TestFolder() + "/runs.tga";
  SaveSeqJob job = Job(path, 300, 1, "tga: 1", 0);
  TargaMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  std::vector<uint8_t> flat(4 * 300, 7);
  ASSERT_EQ(WriteTargaFrame(&out, path.c_str(), flat.data()), 1);
  std::vector<uint8_t> bytes = imagetool::ReadFile(path);
  // Repeat packets of 128, 128 and 44, each a header and one pixel.
  ASSERT_EQ(bytes.size(), 18u + 3 * 4 + 495 + 26);
  EXPECT_EQ(bytes[18], 0xFF);
  EXPECT_EQ(bytes[22], 0xFF);
  // A packet stores its count less one, with 0x80 marking a repeat: 0xFF stands for 128 pixels,
  // and the remaining 44 give 43.
  EXPECT_EQ(bytes[26], 0x80 | 43);
  const size_t ext = 18 + 12;
  // The footer opens with the extension area's offset. It is 30 here, so its lowest byte is enough
  // to check.
  EXPECT_EQ(bytes[bytes.size() - 26], ext);
  EXPECT_EQ(bytes[ext], 495 & 0xFF);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[ext + 426])), "Quillmere");
  // The aspect of 1.5 set by Job is stored in thousandths, low byte first: 0xDC, 0x05.
  EXPECT_EQ(bytes[ext + 474] | bytes[ext + 475] << 8, 1500);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[bytes.size() - 18])), "TRUEVISION-XFILE.");

  // Alternating colours: raw packets of at most 128.
  std::vector<uint8_t> alternate(4 * 300);
  // One byte alternates between 0 and 1 and the others stay 0, so no two neighbouring pixels are
  // equal and no repeat can form.
  for (int x = 0; x < 300; ++x) alternate[4 * x] = uint8_t(x & 1);
  ASSERT_EQ(WriteTargaFrame(&out, path.c_str(), alternate.data()), 1);
  bytes = imagetool::ReadFile(path);
  ASSERT_EQ(bytes.size(), 18u + 3 + 300 * 3 + 495 + 26);
  EXPECT_EQ(bytes[18], 127);
  // The second packet begins after the file header, the first count byte and 128 pixels of 3
  // bytes, at byte 403. The third follows another count byte and 128 pixels, at byte 788, and
  // holds the last 44.
  EXPECT_EQ(bytes[18 + 1 + 128 * 3], 127);
  EXPECT_EQ(bytes[18 + 2 + 256 * 3], 43);
}

// The tool checks the written file independently of our reader, which would hide a mistake it
// shared with the writer.
TEST(Targa, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_CONVERT();
  std::string source = stilltool::MagickFile("source.tga", std::string(kColour) + kAlpha + " -compress None");
  for (const char* settings : {"tga: 1", "none"}) {
    for (int alpha : {0, 1}) {
      // The buffer has alpha in both rounds, so a job with alpha 0 must leave it out by its own
      // setting.
      BufPtr b = Read(source);
      std::string path = TestFolder() + "/written.tga";
      SaveSeqJob job = Job(path, 13, 7, settings, alpha);
      TargaMovieOutput out;
      ASSERT_EQ(out.Configure(&job), 1);
      ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1);
      EXPECT_EQ(Dump(path, alpha), stilltool::Raw(b.get(), alpha, 8)) << settings;
      EXPECT_EQ(stilltool::Raw(Read(path).get(), alpha, 8), stilltool::Raw(b.get(), alpha, 8)) << settings;
    }
  }
}

TEST(Targa, FailuresAreReportedNotSucceeded) {
  stilltool::BoxCapture boxes;
  // In the header's 16 bits a width of 70000 would shrink to 4464. The writer has to refuse it and
  // leave no file.
  std::unique_ptr<ImgBuffer> wide(NewImgBuffer(70000, 1, kDepth8, kDepth8));
  std::string path = TestFolder() + "/wide.tga";
  SaveSeqJob job = Job(path, 70000, 1, "", 0);
  TargaMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  EXPECT_EQ(out.WriteStill(path.c_str(), wide.get()), 0);
  EXPECT_FALSE(PathExists(path));
  EXPECT_EQ(stilltool::BoxCapture::Last(), "Quillmere Targa File Format Writer: Image is too large for a Targa file");
  SaveSeqJob nowhere = Job("/nonexistent-folder/f0009.tga", 2, 2, "", 0);
  TargaMovieOutput o;
  ASSERT_EQ(o.Configure(&nowhere), 1);
  const uint8_t pixels[16] = {};
  EXPECT_EQ(o.WriteFrame(pixels, 255), 0);
  EXPECT_EQ(stilltool::BoxCapture::Last(), "Quillmere Targa File Format Writer: Could not open output file");
  // The path moves on to the next number although the frame failed, and the carry from 9 to 10
  // keeps the four digits.
  EXPECT_EQ(std::string(o.OutputPath()), "/nonexistent-folder/f0010.tga");
  // A full device fails the write instead of claiming success.
  if (PathExists("/dev/full")) {
    SaveSeqJob full = Job("/dev/full", 64, 64, "", 0);
    TargaMovieOutput f;
    ASSERT_EQ(f.Configure(&full), 1);
    std::vector<uint8_t> block(4 * 64 * 64);
    // Calls the frame function directly and checks just its result. The device can be opened, but
    // each write to it fails for lack of space.
    EXPECT_EQ(WriteTargaFrame(&f, "/dev/full", block.data()), 0);
  }
  // The empty setting counts as uncompressed, like "none".
  for (auto [text, flag] : std::vector<std::pair<const char*, int>>{{"none", 0}, {"tga: 1", 1}, {"", 0}}) {
    SaveSeqJob j = Job(path, 2, 1, text, 0);
    TargaMovieOutput t;
    t.Configure(&j);
    EXPECT_EQ(t.Compress(), flag) << text;
  }
}

}  // namespace
