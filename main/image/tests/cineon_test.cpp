// Cineon reading and writing, against files made and read by ImageMagick.
#include "image/cineon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "image/tests/imagetool.h"
#include "platform/dlghook.h"

namespace {

using imagetool::Dump;
using imagetool::ReadFile;
using imagetool::WriteFile;

// Checks the Cineon reader and writer from both sides: files made by the tool are read back and
// compared with the 10-bit codes unpacked straight from their bytes, and files we write are
// compared with those codes, with their header fields and with the tool's own reading. Codes
// travel as flat R, G, B lists, top row first, so that file words, buffer rows and expected values
// compare directly. Header tests patch bytes of a good file before reading it. The fixture's
// dialog hook stores message texts in globals, which the tests check or clear around each read.
struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

// Message boxes are answered here and their texts kept.
std::string gLastCaption, gLastText;
// Null arguments are stored as empty strings, because assigning a null pointer to a std::string is
// undefined. The returned 1 answers the box at once, so no test waits for a user.
int Answer(int, const char* caption, const char* text) {
  gLastCaption = caption ? caption : "";
  gLastText = text ? text : "";
  return 1;
}

// Both texts are cleared before each test, so an emptiness check can't see a message left by an
// earlier one. The hook found at the start is put back afterwards, which keeps these answers out
// of other test suites in the same program.
class Cineon : public testing::Test {
protected:
  void SetUp() override {
    previous = SetDialogAnswerHook(Answer);
    gLastCaption.clear();
    gLastText.clear();
  }
  void TearDown() override { SetDialogAnswerHook(previous); }
  DialogAnswerHook previous = nullptr;
};

// The result owns the buffer and is null when the reader refuses the file, its reason then being
// in gLastText. In these tests depth 0 gives 8-bit rows, while -1 and 1 give 16-bit rows.
BufPtr Read(const std::string& path, int depth = -1) {
  FrameReadParams p;
  p.alphaRequest = 1;
  p.depthCode = depth;
  return BufPtr(ReadCineonFile(path.c_str(), &p));
}

// The tool writes a picture labelled as log data without a log
// conversion. What it wrote is taken from its file's words directly, so the
// reader is held against the tool's bytes, not against our own writer. The
// tool converts codes when it reads, so what it reads from our file is
// compared with what it reads from its own file of the same codes.
const char* kLabel = "-set colorspace Log";

// Declared ahead of its definition because FileCodes already needs it.
uint32_t Be32(const std::vector<uint8_t>& f, size_t at);

// R, G, B codes of every pixel, top row first, as stored by the tool.
std::vector<int> FileCodes(const std::string& file) {
  std::vector<uint8_t> f = ReadFile(file);
  std::vector<int> codes;
  if (f.size() < 2048) return codes;
  size_t at = Be32(f, 4), w = Be32(f, 200), h = Be32(f, 204);
  // Only the plain layout is unpacked: top row first, no line padding, all pixels present.
  // Anything else returns an empty list, which callers catch by asserting the count, 63 for a 7 x
  // 3 picture.
  if (f[192] != 0 || Be32(f, 684) != 0 || f.size() < at + 4 * w * h) return codes;
  for (size_t i = 0; i < w * h; ++i) {
    // One big-endian word holds one pixel: red in bits 31 to 22, green in 21 to 12, blue in 11 to
    // 2, and the lowest two bits unused.
    uint32_t word = Be32(f, at + 4 * i);
    codes.push_back(word >> 22);
    codes.push_back((word >> 12) & 0x3FF);
    codes.push_back((word >> 2) & 0x3FF);
  }
  return codes;
}

// What the tool reads from a Cineon file, as 16-bit samples.
std::vector<uint8_t> ToolReading(const std::string& file) {
  return Dump(file, "rgb", 16, "-set colorspace sRGB -endian MSB");
}

// A buffer whose 16-bit samples have the given codes as their top 10 bits.
BufPtr BufferOfCodes(const std::vector<int>& codes, int w, int h) {
  BufPtr b(new Generic48(w, h, nullptr, 0));
  // Buffer rows have four words a pixel. The fourth is never set here and stays 0.
  std::vector<uint16_t> row(4 * w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        int v = codes[3 * (w * y + x) + k];
        // The code fills the top 10 bits and its own top 6 bits fill the rest, so the ends meet:
        // 1023 gives 65472 + 63 = 65535, and 512 gives 32768 + 32 = 32800. As v / 16 is at most
        // 63, shifting right by 6 gives back the exact code.
        row[4 * x + k] = static_cast<uint16_t>(v * 64 + v / 16);
      }
    b->PutRow16(0, y, w, row.data());
  }
  return b;
}

// Our 16-bit rows as 10-bit codes, R, G, B, top row first.
std::vector<int> OurCodes(ImgBuffer* b) {
  std::vector<int> codes;
  std::vector<uint16_t> row(4 * b->Wid());
  for (int y = 0; y < b->Hei(); ++y) {
    b->GetRow16(0, y, b->Wid(), row.data());
    for (int x = 0; x < b->Wid(); ++x)
      for (int k = 0; k < 3; ++k) codes.push_back(row[4 * x + k] >> 6);
  }
  return codes;
}

uint32_t Be32(const std::vector<uint8_t>& f, size_t at) {
  // The first byte is widened before its shift: as a plain int, a byte of 0x80 or more moved up 24
  // places would run into the sign bit. The caller must keep at + 3 inside the vector.
  return (uint32_t(f[at]) << 24) | (f[at + 1] << 16) | (f[at + 2] << 8) | f[at + 3];
}
void SetBe32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = (v >> (24 - 8 * i)) & 0xFF;
}

// A failed run is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value. The path is returned even then, so the caller goes on and its own checks fail too.
std::string ToolFile(const std::string& dir, const char* name, const char* picture) {
  std::string file = dir + "/" + name + ".cin";
  EXPECT_TRUE(imagetool::Run(std::string(picture) + " " + kLabel + " -depth 10 cin:'" + file + "'"));
  return file;
}

// 21 pixels, hence 63 codes. The gradient makes rows differ, so a vertical flip shows, and the
// single point left of the middle column shows a mirrored row.
const char* kPicture = "-size 7x3 gradient:red-blue -fill lime -draw 'point 2,1'";

TEST_F(Cineon, ToolFilesReadAsTheToolWroteThem) {
  QM_NEED_CONVERT();
  std::string file = ToolFile(TestFolder(), "tool", kPicture);
  std::vector<int> tool = FileCodes(file);
  ASSERT_EQ(tool.size(), 63u);
  EXPECT_NE(std::count(tool.begin(), tool.end(), 1023), 63);  // not flat
  BufPtr b16 = Read(file, -1);
  ASSERT_TRUE(b16) << gLastText;
  EXPECT_TRUE(b16->Is16Bit());
  EXPECT_EQ(b16->GetSourceDepth(), 1);
  EXPECT_EQ(b16->GetAlphaFormat(), -1);
  EXPECT_EQ(OurCodes(b16.get()), tool);
  // 8-bit: the top 8 bits of each code, B, G, R.
  BufPtr b8 = Read(file, 0);
  ASSERT_TRUE(b8);
  EXPECT_FALSE(b8->Is16Bit());
  std::vector<uint8_t> row(21);
  for (int y = 0; y < 3; ++y) {
    b8->GetRow8(0, y, 7, row.data());
    // The 8-bit row runs B, G, R, so code k of a pixel is found at byte 2 - k. Dividing by 4 drops
    // the low two bits: 1023 gives 255 and 512 gives 128.
    for (int x = 0; x < 7; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(row[3 * x + 2 - k], tool[3 * (7 * y + x) + k] / 4);
  }
  EXPECT_TRUE(gLastText.empty());
}

TEST_F(Cineon, CodeValuesWidenWithTheirTopBits) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  std::string file = ToolFile(dir, "codes", "-size 2x1 xc:black");
  std::vector<uint8_t> bytes = ReadFile(file);
  size_t at = Be32(bytes, 4);
  // The two pixel words are replaced by known codes, leaving the tool's header as it was. They
  // cover the top code, a middle one, and small ones whose widening adds nothing.
  SetBe32(bytes, at, (1023u << 22) | (512u << 12) | (128u << 2));
  SetBe32(bytes, at + 4, (0u << 22) | (1u << 12) | (15u << 2));
  WriteFile(file, bytes);
  BufPtr b = Read(file, 1);
  ASSERT_TRUE(b);
  uint16_t r16[8];
  b->GetRow16(0, 0, 2, r16);
  EXPECT_EQ(r16[0], 65535);
  EXPECT_EQ(r16[1], 32800);
  EXPECT_EQ(r16[2], 128 * 64 + 8);
  EXPECT_EQ(r16[4], 0);
  EXPECT_EQ(r16[5], 64);
  // 15 is the largest code with nothing to repeat, as 15 / 16 is 0. Code 16 would give 1024 + 1.
  EXPECT_EQ(r16[6], 15 * 64);
  BufPtr b8 = Read(file, 0);
  uint8_t px[6];
  b8->GetRow8(0, 0, 2, px);
  EXPECT_EQ(px[2], 255);  // red
  EXPECT_EQ(px[1], 128);  // green 512
  EXPECT_EQ(px[0], 32);   // blue 128
}

TEST_F(Cineon, BottomUpOrientationAndLinePadding) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  std::string file = ToolFile(dir, "base", kPicture);
  const std::vector<uint8_t> base = ReadFile(file);
  BufPtr top = Read(file);
  ASSERT_TRUE(top);
  const size_t at = Be32(base, 4);
  const size_t line = 4 * 7;

  std::vector<uint8_t> flipped = base;
  // Only the orientation byte changes and the pixel words stay in place, so row y of this reading
  // must equal row 2 - y of the first.
  flipped[192] = 1;
  WriteFile(dir + "/flipped.cin", flipped);
  BufPtr b = Read(dir + "/flipped.cin");
  ASSERT_TRUE(b);
  std::vector<uint16_t> r1(28), r2(28);
  for (int y = 0; y < 3; ++y) {
    b->GetRow16(0, y, 7, r1.data());
    top->GetRow16(0, 2 - y, 7, r2.data());
    for (int i = 0; i < 28; ++i) {
      // The fourth word of a pixel is no colour, so it is left out of the comparison.
      if (i % 4 == 3) continue;
      EXPECT_EQ(r1[i], r2[i]);
    }
  }

  // Lines 8 bytes apart more than their pixels.
  std::vector<uint8_t> padded(base.begin(), base.begin() + at);
  SetBe32(padded, 684, 8);
  for (int y = 0; y < 3; ++y) {
    // Each line becomes 28 pixel bytes and 8 filler bytes, 36 in all, the last line included. The
    // filler is not zero, so a reader that took it for pixels would give other codes.
    padded.insert(padded.end(), base.begin() + at + y * line, base.begin() + at + (y + 1) * line);
    padded.insert(padded.end(), 8, 0xEE);
  }
  WriteFile(dir + "/padded.cin", padded);
  BufPtr p = Read(dir + "/padded.cin");
  ASSERT_TRUE(p) << gLastText;
  EXPECT_EQ(OurCodes(p.get()), OurCodes(top.get()));
}

TEST_F(Cineon, PackingWithTheHighBitIsAccepted) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  std::vector<uint8_t> bytes = ReadFile(ToolFile(dir, "p", kPicture));
  // 133 is 128 + 5, the packing value 5 with its high bit set. The malformed header cases show
  // that 6 is refused.
  bytes[681] = 133;
  WriteFile(dir + "/p133.cin", bytes);
  EXPECT_TRUE(Read(dir + "/p133.cin")) << gLastText;
}

// Hostile headers: a tool-made file, corrupted, gives its message and null.
TEST_F(Cineon, MalformedHeadersGiveTheirMessages) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  const std::vector<uint8_t> base = ReadFile(ToolFile(dir, "good", kPicture));
  // Each case spoils one thing, so the message tells which check stopped the read. The channel
  // records lie 28 bytes apart, with widths at 200, 228 and 256 and heights 4 bytes after them.
  // The lambdas capture nothing, which lets them convert to the plain function pointer.
  struct Case {
    const char* fault;
    void (*corrupt)(std::vector<uint8_t>&);
    const char* message;
  } cases[] = {
      {"TruncatedHeader", [](std::vector<uint8_t>& f) { f.resize(100); }, "Could not read header"},
      {"TruncatedInfo", [](std::vector<uint8_t>& f) { f.resize(600); }, "Could not read info"},
      {"TruncatedFormat", [](std::vector<uint8_t>& f) { f.resize(700); }, "Could not read format"},
      {"TruncatedOrigination", [](std::vector<uint8_t>& f) { f.resize(900); },
       "Could not read origination data"},
      {"BadMagic", [](std::vector<uint8_t>& f) { f[0] = 0x12; }, "Bad magic number, not a Cineon file"},
      {"BadOrientation", [](std::vector<uint8_t>& f) { f[192] = 2; }, "Unsupported image orientation"},
      {"TwoChannels", [](std::vector<uint8_t>& f) { f[193] = 2; }, "Not 3 channels"},
      {"NotInterleaved", [](std::vector<uint8_t>& f) { f[680] = 1; }, "Pixels aren't interleaved"},
      {"BadPacking", [](std::vector<uint8_t>& f) { f[681] = 6; }, "Pixels aren't packed from left"},
      {"Signed", [](std::vector<uint8_t>& f) { f[682] = 1; }, "Pixels are signed"},
      {"ReversedPolarity", [](std::vector<uint8_t>& f) { f[683] = 1; }, "Polarity is reversed"},
      {"TwelveBitRed", [](std::vector<uint8_t>& f) { f[198] = 12; }, "Bits/chan != 10"},
      {"TwelveBitBlue", [](std::vector<uint8_t>& f) { f[198 + 56] = 12; }, "Bits/chan != 10"},
      {"GreenWidthDiffers", [](std::vector<uint8_t>& f) { SetBe32(f, 228, 8); }, "Chan has different width"},
      {"GreenHeightDiffers", [](std::vector<uint8_t>& f) { SetBe32(f, 232, 4); },
       "Chan has different height"},
      {"BlueWidthDiffers", [](std::vector<uint8_t>& f) { SetBe32(f, 256, 8); }, "Chan has different width"},
      {"BlueHeightDiffers", [](std::vector<uint8_t>& f) { SetBe32(f, 260, 4); },
       "Chan has different height"},
      {"ZeroWidth",
       [](std::vector<uint8_t>& f) { for (int k = 0; k < 3; ++k) SetBe32(f, 200 + 28 * k, 0); },
       "Unsupported image size"},
      {"HugeSize",
       [](std::vector<uint8_t>& f) {
         // All three channels get the same size. If only one were changed, the read would stop at
         // the message about differing widths and never reach the size check.
         for (int k = 0; k < 3; ++k) {
           SetBe32(f, 200 + 28 * k, 0xFFFFFFFFu);
           SetBe32(f, 204 + 28 * k, 0xFFFFFFFFu);
         }
       },
       "Unsupported image size"},
      {"OverflowingSize",
       [](std::vector<uint8_t>& f) {
         // 40000 x 40000 is 1.6e9 pixels, which still fits a signed 32-bit int, but at 4 bytes
         // each they need 6.4e9 bytes, more than 32 bits hold.
         for (int k = 0; k < 3; ++k) {
           SetBe32(f, 200 + 28 * k, 40000);
           SetBe32(f, 204 + 28 * k, 40000);
         }
       },
       "Unsupported image size"},
      {"TruncatedPixels", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }, "Could not read image data"},
      {"TallerThanTheFile",
       [](std::vector<uint8_t>& f) { for (int k = 0; k < 3; ++k) SetBe32(f, 204 + 28 * k, 30000); },
       "Could not read image data"},
      {"OriginOverflow", [](std::vector<uint8_t>& f) { SetBe32(f, 4, 0xFFFFFFF0u); }, "Could not read image data"},
      {"HugeLinePadding", [](std::vector<uint8_t>& f) { SetBe32(f, 684, 0xFFFFFFFFu); },
       "Could not read image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Every case starts from a fresh copy, so faults don't add up.
    std::vector<uint8_t> bytes = base;
    c.corrupt(bytes);
    std::string file = dir + "/" + c.fault + ".cin";
    WriteFile(file, bytes);
    // Cleared for each case, or a read that failed without a message could pass on the text of the
    // case before.
    gLastText.clear();
    EXPECT_FALSE(Read(file, 1));
    EXPECT_EQ(gLastText, c.message);
    EXPECT_EQ(gLastCaption, kCineonReaderCaption);
  }
  gLastText.clear();
  EXPECT_FALSE(Read(dir + "/missing.cin"));
  EXPECT_EQ(gLastText, "Could not open file");
}

TEST_F(Cineon, WorkerThreadFailureOpensNoBox) {
  std::string file = TestFolder() + "/nothing.cin";
  WriteFile(file, std::vector<uint8_t>(10, 0));
  // A non-null start value shows that the worker really stored its null. The pointer is never
  // followed.
  ImgBuffer* result = reinterpret_cast<ImgBuffer*>(1);
  std::thread worker([&] { result = Read(file).release(); });
  // Joining first makes the worker's writes visible here, so result and gLastText can be read
  // without a lock.
  worker.join();
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(gLastText.empty());  // no box: the error log got it
}

// ---------------------------------------------------------------------------
// Writing

SaveSeqJob Job(const std::string& path, int w, int h) {
  SaveSeqJob job;
  job.outputPath = path.c_str();
  job.rgb = 1;
  job.width = w;
  job.height = h;
  // Not square on purpose: the still test expects the vertical pitch in the header to be twice the
  // horizontal one.
  job.pixelAspect = 2.0;
  return job;
}

TEST_F(Cineon, StillReadsBackAndMatchesTheTool) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  std::string file = dir + "/still.cin";
  std::string theirs = ToolFile(dir, "theirs", kPicture);
  const std::vector<int> codes = FileCodes(theirs);
  ASSERT_EQ(codes.size(), 63u);
  BufPtr src = BufferOfCodes(codes, 7, 3);
  CineonMovieOutput out;
  SaveSeqJob job = Job(file, 7, 3);
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), src.get()), 1);
  std::vector<uint8_t> bytes = ReadFile(file);
  // A 2048-byte header, then 21 words without line padding: 2132 bytes. The header repeats this
  // total at offset 20.
  ASSERT_EQ(bytes.size(), 2048u + 4 * 21);
  EXPECT_EQ(Be32(bytes, 0), 0x802A5FD7u);
  EXPECT_EQ(Be32(bytes, 4), 2048u);
  EXPECT_EQ(Be32(bytes, 20), 2048u + 4 * 21);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[844])), "Quillmere");
  float pitchX, pitchY;
  // The pitches are big-endian floats. Be32 puts their bits in host order and memcpy reinterprets
  // them without breaking the aliasing rules.
  uint32_t px = Be32(bytes, 972), py = Be32(bytes, 976);
  std::memcpy(&pitchX, &px, 4);
  std::memcpy(&pitchY, &py, 4);
  EXPECT_FLOAT_EQ(pitchY, 2 * pitchX);
  BufPtr back = Read(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(OurCodes(back.get()), codes);
  // The tool reads our file as it reads its own of the same codes.
  std::vector<uint8_t> ourReading = ToolReading(file);
  // Two failed tool runs could both give nothing and compare equal, so an empty reading is ruled
  // out first.
  ASSERT_FALSE(ourReading.empty());
  EXPECT_EQ(ourReading, ToolReading(theirs));
}

TEST_F(Cineon, WrittenSizeAndOffsets) {
  std::string file = TestFolder() + "/small.cin";
  BufPtr src(new Generic48(4, 2, nullptr, 0));
  CineonMovieOutput out;
  SaveSeqJob job = Job(file, 4, 2);
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), src.get()), 1);
  std::vector<uint8_t> bytes = ReadFile(file);
  EXPECT_EQ(bytes.size(), 2080u);
  EXPECT_EQ(Be32(bytes, 4), 2048u);
  EXPECT_EQ(Be32(bytes, 20), 2080u);
}

TEST_F(Cineon, SixteenAndEightBitValuesToTenBits) {
  std::string dir = TestFolder();
  BufPtr src(new Generic48(2, 1, nullptr, 0));
  // Values on both sides of a step show that low bits are cut, not rounded: 64 gives 1, 63 gives
  // 0, and 1023 gives 15 where rounding would give 16.
  const uint16_t row[8] = {65535, 32768, 0, 0, 64, 63, 1023, 0};
  src->PutRow16(0, 0, 2, row);
  CineonMovieOutput out;
  SaveSeqJob job = Job(dir + "/v.cin", 2, 1);
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill((dir + "/v.cin").c_str(), src.get()), 1);
  std::vector<uint8_t> bytes = ReadFile(dir + "/v.cin");
  EXPECT_EQ(Be32(bytes, 2048), (1023u << 22) | (512u << 12));
  EXPECT_EQ(Be32(bytes, 2052), (1u << 22) | (0u << 12) | (15u << 2));

  // Frames: 8-bit 255 gives 1023, 128 gives 514.
  const uint8_t rgba[8] = {255, 128, 0, 9, 1, 64, 200, 9};
  // Frames go to the configured path, so this replaces the still. An 8-bit value v becomes v * 4 +
  // v / 64: 200 gives 800 + 3 = 803, and 64 gives 256 + 1 = 257. The fourth byte of a pixel, 9
  // here, doesn't reach the file.
  ASSERT_EQ(out.WriteFrame(rgba, 255), 1);
  bytes = ReadFile(dir + "/v.cin");
  EXPECT_EQ(Be32(bytes, 2048), (1023u << 22) | (514u << 12));
  EXPECT_EQ(Be32(bytes, 2052), (4u << 22) | (257u << 12) | (803u << 2));
  // After a successful frame the path moves to the next one. A name without a number gets a 1.
  EXPECT_STREQ(out.OutputPath(), (dir + "/v1.cin").c_str());
}

TEST_F(Cineon, FramesAreWrittenTopRowFirst) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  CineonMovieOutput out;
  SaveSeqJob job = Job(dir + "/f_0009.cin", 2, 2);
  ASSERT_EQ(out.Configure(&job), 1);
  // Frames arrive bottom row first, while the file must hold the top row first, so the wanted
  // codes begin with red and green. The 4s of the bottom row become 16.
  const uint8_t rgba[16] = {0, 0, 0, 0, 4, 4, 4, 0,        // bottom row
                            255, 0, 0, 0, 0, 255, 0, 0};  // top row
  ASSERT_EQ(out.WriteFrame(rgba, 255), 1);
  ASSERT_EQ(out.WriteFrame(rgba, 255), 1);
  // Two frames written, two steps on: the number carries from 0009 to 0010 and keeps its four
  // digits.
  EXPECT_STREQ(out.OutputPath(), (dir + "/f_0011.cin").c_str());
  const std::vector<int> want = {1023, 0, 0, 0, 1023, 0, 0, 0, 0, 16, 16, 16};
  BufPtr back = Read(dir + "/f_0010.cin");
  ASSERT_TRUE(back);
  EXPECT_EQ(OurCodes(back.get()), want);
  EXPECT_EQ(ReadFile(dir + "/f_0009.cin").size(), 2048u + 16);
  // The tool takes the file for a 2 x 2 picture.
  std::string info = dir + "/info.txt";
  ASSERT_TRUE(imagetool::Run("'" + dir + "/f_0010.cin' -format '%w %h' info:'" + info + "'"));
  EXPECT_EQ(ReadTextFile(info), "2 2");
}

TEST_F(Cineon, FailedFrameDoesNotAdvance) {
  CineonMovieOutput out;
  SaveSeqJob job = Job("/nonexistent-folder/f1.cin", 2, 2);
  ASSERT_EQ(out.Configure(&job), 1);
  const uint8_t rgba[16] = {};
  EXPECT_EQ(out.WriteFrame(rgba, 255), 0);
  // The path stays on the frame that failed, so no number is skipped in the sequence.
  EXPECT_STREQ(out.OutputPath(), "/nonexistent-folder/f1.cin");
}

TEST_F(Cineon, JobAndChannelChoices) {
  CineonMovieOutput out;
  struct Case {
    // The first three values are the job, the last two the expected answers. In these cases a
    // depth of 1 or an rgb of 0 refuses the job but not its channels, while alpha refuses both.
    int rgb, depth, alpha, accepts, channels;
  } cases[] = {{1, 0, 0, 1, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 1}, {1, 0, 1, 0, 0}};
  for (const Case& c : cases) {
    SaveSeqJob job;
    job.rgb = c.rgb;
    job.depth = c.depth;
    job.alpha = c.alpha;
    EXPECT_EQ(out.AcceptsJob(&job), c.accepts);
    EXPECT_EQ(out.AcceptsChannels(&job), c.channels);
  }
  EXPECT_STREQ(out.DefaultExtension(), "cin");
  EXPECT_EQ(out.SupportsAlpha(), 0);
  EXPECT_EQ(out.IsSequence(), 1);
  // The factory hands over a new object that the caller must delete.
  BaseMovieOutput* made = NewCineonMovieOutput();
  EXPECT_STREQ(made->DefaultExtension(), "cin");
  delete made;
}

}  // namespace
