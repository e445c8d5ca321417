// BMP reading and writing, against files made and read by ImageMagick.
#include "image/bmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "image/tests/imagetool.h"

namespace {

using imagetool::Dump;
using imagetool::ReadFile;

using imagetool::WriteFile;

// ReadBMPFile returns a raw buffer that the test must delete. Holding it in a unique_ptr frees it
// even when a failed ASSERT leaves the test early.
struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

// A refused or missing file comes back as an empty pointer, which the tests check as false. The
// default depth of -1 asks for no conversion; the read tests also pass 1 and 3 for 16-bit and
// float buffers.
BufPtr Read(const std::string& path, int alpha = 0, int depth = -1) {
  FrameReadParams p;
  p.alphaRequest = alpha;
  p.depthCode = depth;
  return BufPtr(ReadBMPFile(path.c_str(), &p));
}

// Our rows as the tool dumps them: R, G, B top row first.
std::vector<uint8_t> RgbOf(ImgBuffer* b) {
  // GetRow8 delivers 8-bit samples whatever the buffer's own depth, so one byte comparison serves
  // 8-bit, 16-bit and float reads.
  std::vector<uint8_t> out, row(3 * b->Wid());
  for (int y = 0; y < b->Hei(); ++y) {
    b->GetRow8(0, y, b->Wid(), row.data());
    for (int x = 0; x < b->Wid(); ++x) {
      // Buffer rows hold blue first, so red sits at offset 2 of each pixel and the three pushes
      // reverse the order.
      out.push_back(row[3 * x + 2]);
      out.push_back(row[3 * x + 1]);
      out.push_back(row[3 * x + 0]);
    }
  }
  return out;
}

// A 5 x 3 picture with every row different (widths of 5 need padding).
const char* kPicture = "-size 5x3 gradient:red-blue -fill lime -draw 'point 1,0'";

// There is no bounds check: at + 3 must lie inside f. The top byte is widened to unsigned before
// its shift, because 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& f, int at) {
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24);
}
// Stores the low byte first and overwrites in place, so the vector must already reach at + 3. A
// negative value goes in as its two's complement: -3 becomes FD FF FF FF.
void SetLe32(std::vector<uint8_t>& f, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 0xFF;
}

TEST(BmpRead, ToolFilesReadAsTheToolWroteThem) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  struct Case {
    const char* name;
    const char* options;
    int depth;
  } cases[] = {
      {"v3-24", "-type TrueColor BMP3:", -1},
      {"v3-24-as16", "-type TrueColor BMP3:", 1},
      {"v3-24-asfloat", "-type TrueColor BMP3:", 3},
      {"v5-24", "-type TrueColor BMP:", -1},  // a 124-byte info header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/" + c.name + ".bmp";
    ASSERT_TRUE(imagetool::Run(std::string(kPicture) + " " + c.options + "'" + file + "'"));
    BufPtr b = Read(file, 1, c.depth);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Wid(), 5);
    EXPECT_EQ(b->Hei(), 3);
    // The source depth describes the file and not the request: it stays 0 even in the cases read
    // as 16-bit or float.
    EXPECT_EQ(b->GetSourceDepth(), 0);
    // Alpha was requested here, but a 24-bit file has none, which gives -1. A 32-bit file gives 0
    // when its alpha is not requested and 1 when it is loaded.
    EXPECT_EQ(b->GetAlphaFormat(), -1);
    EXPECT_EQ(RgbOf(b.get()), Dump(file, "rgb", 8));
  }
}

TEST(BmpRead, ThirtyTwoBitAlpha) {
  QM_NEED_CONVERT();
  std::string file = TestFolder() + "/a32.bmp";
  // Alpha grows by 0.1 per column and 0.2 per row, so flipped rows or mirrored columns change the
  // result. The last pixel, i = 4 and j = 2, gets 0.8, or about 204 of 255.
  ASSERT_TRUE(imagetool::Run(std::string(kPicture) +
                  " -alpha set -channel A -fx 'i/10+j/5' +channel -define bmp3:alpha=true BMP3:'" + file + "'"));
  std::vector<uint8_t> bytes = ReadFile(file);
  // Byte 28 is the bit count. Without this check, a tool that ignored the alpha option would leave
  // a 24-bit file and the rest would test the wrong kind.
  ASSERT_EQ(bytes[28], 32);
  std::vector<uint8_t> rgba = Dump(file, "rgba", 8);
  ASSERT_EQ(rgba.size(), 60u);

  BufPtr plain = Read(file, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetAlphaFormat(), 0);
  EXPECT_EQ(plain->GetAlpha(), nullptr);

  BufPtr b = Read(file, 1);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->GetAlphaFormat(), 1);
  std::vector<uint8_t> rgb, a(5);
  for (int y = 0; y < 3; ++y) {
    b->GetAlphaRow(0, y, 5, a.data());
    // The dump has 4 bytes per pixel with alpha last: x = 4, y = 2 reads index 4 * 14 + 3 = 59,
    // the final byte of the 60.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(a[x], rgba[4 * (5 * y + x) + 3]) << x << "," << y;
  }
  std::vector<uint8_t> ours = RgbOf(b.get());
  // The two lists have different strides, 3 bytes per pixel in ours and 4 in the tool's, so each
  // needs its own index.
  for (int i = 0; i < 15; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ours[3 * i + k], rgba[4 * i + k]);
}

TEST(BmpRead, RefusedKinds) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"palette8", "-type Palette BMP3:"},
      {"rle8", "-type Palette -compress RLE BMP3:"},
      {"rgb565", "-define bmp:subtype=RGB565 BMP:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/" + c.name + ".bmp";
    ASSERT_TRUE(imagetool::Run(std::string(kPicture) + " " + c.options + "'" + file + "'"));
    EXPECT_FALSE(Read(file));
  }
}

// Hostile headers: a tool-made file, corrupted, must give a clean refusal.
TEST(BmpRead, MalformedHeadersAreRefused) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  std::string good = dir + "/good.bmp";
  ASSERT_TRUE(imagetool::Run(std::string(kPicture) + " -type TrueColor BMP3:'" + good + "'"));
  const std::vector<uint8_t> base = ReadFile(good);
  // The untouched file must read first; otherwise the refusals below could come from something
  // other than the corruption.
  ASSERT_TRUE(Read(good));
  // Each entry spoils one property of the good file. TallerThanTheFile claims 4 rows of 16 bytes,
  // 64 in all, where the pixels take 48. OverflowingSize claims 60000 rows of 180000 bytes, 10.8
  // billion, which does not fit 32 bits.
  struct Case {
    const char* fault;
    void (*corrupt)(std::vector<uint8_t>&);
  } cases[] = {
      {"BadMagic", [](std::vector<uint8_t>& f) { f[1] = 'A'; }},
      {"TopDown", [](std::vector<uint8_t>& f) { SetLe32(f, 22, uint32_t(-3)); }},
      {"ZeroWidth", [](std::vector<uint8_t>& f) { SetLe32(f, 18, 0); }},
      {"NegativeWidth", [](std::vector<uint8_t>& f) { SetLe32(f, 18, uint32_t(-5)); }},
      {"ZeroHeight", [](std::vector<uint8_t>& f) { SetLe32(f, 22, 0); }},
      {"HugeWidth", [](std::vector<uint8_t>& f) { SetLe32(f, 18, 0x7FFFFFFF); }},
      {"OverflowingSize", [](std::vector<uint8_t>& f) { SetLe32(f, 18, 60000); SetLe32(f, 22, 60000); }},
      {"TwoPlanes", [](std::vector<uint8_t>& f) { f[26] = 2; }},
      {"Compressed", [](std::vector<uint8_t>& f) { SetLe32(f, 30, 1); }},
      {"SixteenBits", [](std::vector<uint8_t>& f) { f[28] = 16; }},
      {"OffsetPastEnd", [](std::vector<uint8_t>& f) { SetLe32(f, 10, 0xFFFFFF00u); }},
      {"OffsetInsideHeader", [](std::vector<uint8_t>& f) { SetLe32(f, 10, 10); }},
      {"TruncatedHeader", [](std::vector<uint8_t>& f) { f.resize(40); }},
      {"TruncatedPixels", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
      {"TallerThanTheFile", [](std::vector<uint8_t>& f) { SetLe32(f, 22, 4); }},
      {"Empty", [](std::vector<uint8_t>& f) { f.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh copy for each case keeps one fault from carrying over into the next.
    std::vector<uint8_t> bytes = base;
    c.corrupt(bytes);
    std::string file = dir + "/" + c.fault + ".bmp";
    WriteFile(file, bytes);
    EXPECT_FALSE(Read(file, 1, -1));
    // The second read asks for float, so the refusal must also hold when a depth conversion is
    // requested.
    EXPECT_FALSE(Read(file, 1, 3));
  }
  EXPECT_FALSE(Read(dir + "/missing.bmp"));
}

// ---------------------------------------------------------------------------
// Writing

BufPtr Picture(int w, int h) {
  BufPtr b(new Generic24(w, h, nullptr, 0));
  std::vector<uint8_t> row(3 * w);
  for (int y = 0; y < h; ++y) {
    // Steps of 11 along a row and 37 between rows make swapped channels or rows visible. At y = 1,
    // i = 2 the byte is 37 + 22 + 5 = 64; larger sums wrap at 256.
    for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<uint8_t>(37 * y + 11 * i + 5);
    b->PutRow8(0, y, w, row.data());
  }
  return b;
}

SaveSeqJob Job(const std::string& path, int w, int h, int alpha) {
  SaveSeqJob job;
  job.outputPath = path.c_str();
  job.rgb = 1;
  job.alpha = alpha;
  job.width = w;
  job.height = h;
  return job;
}

TEST(BmpWrite, StillReadsBackAndMatchesTheTool) {
  QM_NEED_CONVERT();
  std::string file = TestFolder() + "/still.bmp";
  BufPtr src = Picture(5, 3);
  BMPMovieOutput out;
  SaveSeqJob job = Job(file, 5, 3, 0);
  // Configure comes before WriteStill, which compares the picture with the job's size.
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), src.get()), 1);
  std::vector<uint8_t> bytes = ReadFile(file);
  EXPECT_EQ(bytes.size(), 16u * 3 + 54);  // rows of 15 bytes padded to 16
  EXPECT_EQ(Le32(bytes, 2), 16u * 3 + 54);
  // Pixels start straight after the 14-byte file header and the 40-byte info header.
  EXPECT_EQ(Le32(bytes, 10), 54u);
  EXPECT_EQ(Le32(bytes, 14), 40u);
  BufPtr back = Read(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(RgbOf(back.get()), RgbOf(src.get()));
  // The tool is an independent reader. An error made alike in our writer and our reader would pass
  // the comparison above but fail here.
  EXPECT_EQ(Dump(file, "rgb", 8), RgbOf(src.get()));
}

TEST(BmpWrite, StillWithAlphaIs32Bit) {
  QM_NEED_CONVERT();
  std::string file = TestFolder() + "/alpha.bmp";
  BufPtr src = Picture(4, 2);
  src->AllocAlpha(1);
  // The eight values run from 0 to 210 without wrapping, so all differ and a misplaced alpha byte
  // shows.
  for (int i = 0; i < 8; ++i) src->GetAlpha()[i] = static_cast<uint8_t>(30 * i);
  BMPMovieOutput out;
  SaveSeqJob job = Job(file, 4, 2, 1);
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), src.get()), 1);
  std::vector<uint8_t> bytes = ReadFile(file);
  // Pixels of 4 bytes always fill whole 4-byte units, so rows need no padding: 32 + 54 = 86 bytes.
  EXPECT_EQ(Le32(bytes, 2), 4u * 4 * 2 + 54);
  EXPECT_EQ(bytes[28], 32);
  BufPtr back = Read(file, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back->GetAlpha(), src->GetAlpha(), 8), 0);
  EXPECT_EQ(RgbOf(back.get()), RgbOf(src.get()));
}

TEST(BmpWrite, StillOfAnotherSizeIsRefused) {
  std::string file = TestFolder() + "/size.bmp";
  BufPtr src = Picture(5, 3);
  BMPMovieOutput out;
  SaveSeqJob job = Job(file, 6, 3, 0);
  ASSERT_EQ(out.Configure(&job), 1);
  // The picture is 5 wide and the job 6. The writer returns 0 instead of cropping or padding the
  // row.
  EXPECT_EQ(out.WriteStill(file.c_str(), src.get()), 0);
}

TEST(BmpWrite, FramesAdvanceTheNumber) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  BMPMovieOutput out;
  SaveSeqJob job = Job(dir + "/shot_0001.bmp", 3, 2, 0);
  ASSERT_EQ(out.Configure(&job), 1);
  // R, G, B, A, bottom row first.
  std::vector<uint8_t> px(3 * 2 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(20 * i);
  for (int f = 0; f < 3; ++f) ASSERT_EQ(out.WriteFrame(px.data(), 255), 1);
  // After three frames the path already names the fourth, which has not been written.
  EXPECT_STREQ(out.OutputPath(), (dir + "/shot_0004.bmp").c_str());
  for (const char* name : {"shot_0001.bmp", "shot_0002.bmp", "shot_0003.bmp"}) {
    std::vector<uint8_t> tool = Dump(dir + "/" + name, "rgb", 8);
    ASSERT_EQ(tool.size(), 18u) << name;
    // The tool dumps top row first: our second given row.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tool[3 * (3 * y + x) + k], px[4 * (3 * (1 - y) + x) + k]);
  }
}

TEST(BmpWrite, FrameNumberAdvancesAfterAFailedFrame) {
  BMPMovieOutput out;
  SaveSeqJob job = Job("/nonexistent-folder/frame9.bmp", 2, 2, 0);
  // Configure succeeds although the folder does not exist; the failure only appears when a frame
  // is written.
  ASSERT_EQ(out.Configure(&job), 1);
  std::vector<uint8_t> px(16, 0);
  EXPECT_EQ(out.WriteFrame(px.data(), 255), 0);
  // A failed frame still uses up its number, so later frames keep the names they would have had.
  // The path also grows by a digit here.
  EXPECT_STREQ(out.OutputPath(), "/nonexistent-folder/frame10.bmp");
}

TEST(BmpWrite, DepthMapDefaultConversion) {
  QM_NEED_CONVERT();
  std::string dir = TestFolder();
  BMPMovieOutput out;
  SaveSeqJob job = Job(dir + "/depth.bmp", 2, 2, 0);
  job.rgb = 0;
  job.depth = 1;
  ASSERT_EQ(out.Configure(&job), 1);
  const float values[4] = {0.0f, 1.0f, 0.5f, 2.0f};  // bottom row first
  ASSERT_EQ(out.WriteDepth(values), 1);
  std::vector<uint8_t> tool = Dump(dir + "/depth.bmp", "rgb", 8);
  ASSERT_EQ(tool.size(), 12u);
  // 255 - round(v x 255) mod 256: 0 is white, 1 black, 0.5 -> 127.5 -> 128
  // -> 127, 2 -> 510 wraps to 1. The tool lists the top row first.
  const uint8_t want[4] = {127, 1, 255, 0};
  // The wanted values start with the top row, so want[0] belongs to values[2]. Only the first
  // channel of each pixel is compared.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tool[3 * i], want[i]) << i;
}

TEST(BmpWrite, JobAndChannelChoices) {
  BMPMovieOutput out;
  // In these cases a job is accepted only with exactly one of colour and depth and no alpha. The
  // channel check turns down just alpha on its own, and passes a job with no channels at all.
  struct Case {
    int rgb, depth, alpha, accepts, channels;
  } cases[] = {
      {1, 0, 0, 1, 1}, {0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}, {1, 0, 1, 0, 1}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SaveSeqJob job;
    job.rgb = c.rgb;
    job.depth = c.depth;
    job.alpha = c.alpha;
    EXPECT_EQ(out.AcceptsJob(&job), c.accepts);
    EXPECT_EQ(out.AcceptsChannels(&job), c.channels);
  }
  EXPECT_STREQ(out.DefaultExtension(), "bmp");
  EXPECT_EQ(out.SupportsAlpha(), 1);
  EXPECT_EQ(out.IsSequence(), 1);
  EXPECT_EQ(out.IsMovie(), 0);
  EXPECT_EQ(out.HasSettings(), 0);
  // Finish reports success even though this output was never configured and wrote nothing.
  EXPECT_EQ(out.Finish(), 1);
}

TEST(FrameNumbers, Advance) {
  // Leading zeros keep the width, 0009 to 0010, while 99 grows to 100. A name without a number
  // gets a 1 before its extension, and an empty path becomes just "1".
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"frame0009.bmp", "frame0010.bmp"}, {"frame99.bmp", "frame100.bmp"}, {"frame.bmp", "frame1.bmp"},
      {"shot_0001.bmp", "shot_0002.bmp"}, {"9", "10"},                    {"a8", "a9"},
      {"", "1"},
  };
  for (const Case& c : cases) {
    // The number is advanced in place, so the array needs room beyond the name for a possible
    // extra digit.
    char path[64];
    std::strcpy(path, c.in);
    EXPECT_TRUE(AdvanceFrameNumber(path, sizeof path));
    EXPECT_STREQ(path, c.want);
  }
  char tight[3] = "99";  // "100" needs 4 bytes
  EXPECT_FALSE(AdvanceFrameNumber(tight, sizeof tight));
  // A number that does not fit leaves the path exactly as it was, not cut short or half changed.
  EXPECT_STREQ(tight, "99");
}

TEST(BmpWrite, OverlongOutputPathIsRefused) {
  BMPMovieOutput out;
  SaveSeqJob job = Job(std::string(300, 'a') + ".bmp", 2, 2, 0);
  // The path is 304 characters long. Configure turns it down at once, so no frame is written under
  // a shortened name.
  EXPECT_EQ(out.Configure(&job), 0);
}

}  // namespace
