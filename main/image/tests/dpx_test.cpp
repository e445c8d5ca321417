// DPX reading and writing, against files made and read by oiiotool.
#include "image/dpx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "image/tests/dpxtool.h"
#include "image/tests/imagetool.h"
#include "image/tests/outputjob.h"
#include "platform/dlghook.h"

namespace {

using imagetool::ReadFile;
using imagetool::WriteFile;

// BufPtr deletes through this, so a buffer is freed even when a failed ASSERT leaves the test
// early.
struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

// The hook is a plain function with no context argument, so the question and the answer travel
// through these two globals.
std::string gLastText;
int gAnswer = IDOK;
// Answers a dialog in place of a user: it keeps the text for the test to check and returns
// whatever gAnswer holds at that moment. A null text is kept as an empty one.
int Answer(int, const char*, const char* text) {
  gLastText = text ? text : "";
  return gAnswer;
}

class Dpx : public testing::Test {
protected:
  // The globals outlive a test, so each test starts with no text and the answer IDOK. The hook
  // that was set before is kept for TearDown to put back.
  void SetUp() override {
    previous = SetDialogAnswerHook(Answer);
    gLastText.clear();
    gAnswer = IDOK;
    dir = TestFolder();
  }
  void TearDown() override { SetDialogAnswerHook(previous); }
  DialogAnswerHook previous = nullptr;
  std::string dir;
};

// Kind -1 leaves the depth to the reader, and alpha is asked for unless a test says otherwise.
// When error is given it receives the reader's message, or null if the reader set none.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1, const char** error = nullptr) {
  ReadOptions o;
  o.alphaRequest = alpha;
  o.depthCode = kind;
  const char* e = nullptr;
  BufPtr b(ReadDPXPacked(path.c_str(), &o, &e));
  if (error) *error = e;
  return b;
}

// Folds both outcomes into one text, so that tables can compare them alike: "read" for success,
// otherwise the message, which is empty if there was none.
std::string ReadError(const std::string& path) {
  const char* e = nullptr;
  BufPtr b = Read(path, -1, 1, &e);
  return b ? std::string("read") : std::string(e ? e : "");
}

// Our reading as floats, channels R, G, B (and A from the alpha plane when
// there is one), top row first.
std::vector<float> OurPixels(ImgBuffer* b, bool withAlpha) {
  std::vector<float> v;
  const int w = b->Wid();
  // Float rows have three values per pixel and 16-bit rows four, so the two buffers differ in
  // stride and the copy below skips the fourth sample.
  std::vector<float> row(3 * w);
  std::vector<uint16_t> row16(4 * w);
  std::vector<uint8_t> a(w);
  for (int y = 0; y < b->Hei(); ++y) {
    if (b->FloatKind())
      b->GetRowFloat(0, y, w, row.data());
    else {
      b->GetRow16(0, y, w, row16.data());
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[3 * x + k] = row16[4 * x + k] / 65535.0f;
    }
    if (withAlpha) b->GetAlphaRow(0, y, w, a.data());
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) v.push_back(row[3 * x + k]);
      if (withAlpha) v.push_back(a[x] / 255.0f);
    }
  }
  return v;
}

// Equal at the file's precision: codes of `bits` bits agree within
// `codes` (float files to a relative 1e-6). Alpha (every fourth value when
// channels is 4) is held to our 8-bit alpha plane.
void ExpectSame(const std::vector<float>& tool, const std::vector<float>& ours, int channels, int bits,
                const std::string& what, int codes = 0) {
  // Both checks end the comparison early: different sizes would index past the end of one vector,
  // and two empty vectors would agree without comparing anything.
  ASSERT_EQ(tool.size(), ours.size()) << what;
  ASSERT_FALSE(tool.empty()) << what;
  for (size_t i = 0; i < tool.size(); ++i) {
    bool isAlpha = channels == 4 && i % 4 == 3;
    if (isAlpha) {
      // One 8-bit step is allowed whatever the file's depth, since our alpha has passed through an
      // 8-bit plane.
      EXPECT_NEAR(tool[i], ours[i], 1.0 / 255 + 1e-6) << what << " value " << i;
    } else if (bits == 32) {
      // Relative above 1 and absolute below it, so that values near 0 do not demand an impossible
      // precision. Taking 32 bits here also keeps the shift below within an int.
      EXPECT_NEAR(tool[i], ours[i], 1e-6 * std::max(1.0f, std::fabs(tool[i]))) << what << " value " << i;
    } else {
      const double max = (1 << bits) - 1;
      // Our value is first put back on its exact 16-bit step, which removes the error of the float
      // division, and then turned into a code. At 10 bits, 0.5 becomes 32768 / 65535, then
      // 511.508, then code 512; the tool's 0.5 gives 511.5, which also rounds to 512.
      EXPECT_NEAR(std::lround(tool[i] * max), std::lround(std::floor(ours[i] * 65535.0 + 0.5) / 65535.0 * max),
                  codes)
          << what << " value " << i;
    }
  }
}

// Different corner colours make each channel vary in both directions, so swapped channels or
// flipped rows show up. A line of 7 pixels is 252 bits at 12 bits packed, which leaves its last
// 32-bit word partly used.
const char* kPattern3 =
    "--pattern fill:topleft=0.1,0.5,0.9:topright=1,0.2,0:bottomleft=0,0.7,0.3:bottomright=0.6,1,0.05 7x5 3";
// The same colours with an alpha that differs at each corner.
const char* kPattern4 =
    "--pattern fill:topleft=0.1,0.5,0.9,1:topright=1,0.2,0,0.5:bottomleft=0,0.7,0.3,0:bottomright=0.6,1,0.05,0.25 "
    "7x5 4";

TEST_F(Dpx, ReadsWhatTheToolWrites) {
  QM_NEED_OIIOTOOL();
  struct Case {
    const char* name;
    int channels;
    const char* type;
    int bits;
    const char* attrib;
  } cases[] = {
      {"10-bit filled LE", 3, "uint10", 10, ""},
      {"10-bit filled BE", 3, "uint10", 10, "--attrib oiio:Endian big"},
      {"12-bit packed LE", 3, "uint12", 12, ""},
      {"12-bit packed BE", 3, "uint12", 12, "--attrib oiio:Endian big"},
      {"12-bit packed RGBA", 4, "uint12", 12, ""},
      {"16-bit LE", 3, "uint16", 16, ""},
      {"16-bit BE", 3, "uint16", 16, "--attrib oiio:Endian big"},
      {"16-bit RGBA BE", 4, "uint16", 16, "--attrib oiio:Endian big"},
      {"8-bit RGB", 3, "uint8", 8, ""},
      {"float LE", 3, "float", 32, ""},
      {"float BE", 3, "float", 32, "--attrib oiio:Endian big"},
      {"float RGBA", 4, "float", 32, ""},
  };
  // One run of the tool writes every file (each from an image of its own,
  // which the endian attribute belongs to), one reads them all back.
  std::string args;
  // Keeps the order of the cases, so index k below means the same file, case and tool result.
  std::vector<std::string> files;
  for (const Case& c : cases) {
    files.push_back(dir + "/tool" + std::to_string(files.size()) + ".dpx");
    // Each case adds its pattern, type, attribute and output name in that order; the quotes keep a
    // folder name with spaces in one piece.
    args += std::string(c.channels == 4 ? kPattern4 : kPattern3) + " -d " + c.type + " " + c.attrib + " -o '" +
            files.back() + "' ";
  }
  ASSERT_TRUE(dpxtool::Run(args));
  std::vector<int> toolChannels;
  const std::vector<std::vector<float>> tool = dpxtool::PixelsOf(files, &toolChannels);
  for (size_t k = 0; k < files.size(); ++k) {
    const Case& c = cases[k];
    const char* error = nullptr;
    BufPtr b = Read(files[k], -1, 1, &error);
    ASSERT_TRUE(b) << c.name << ": " << (error ? error : "");
    // A file with three channels must not gain an alpha plane, although Read asks for alpha.
    EXPECT_EQ(b->GetAlphaFormat(), c.channels == 4 ? kAlphaPlane : kAlphaRemoved) << c.name;
    // 32-bit files are to stay float and all the integer depths are not.
    EXPECT_EQ(b->FloatKind() != 0, c.bits == 32) << c.name;
    ASSERT_EQ(toolChannels[k], c.channels) << c.name;
    ExpectSame(tool[k], OurPixels(b.get(), c.channels == 4), c.channels, c.bits, c.name);
  }
}

// A buffer of the given class with a varied picture and, on request, an
// alpha plane.
BufPtr Picture(int depth, bool alpha, int w = 5, int h = 3) {
  // Colours stay within 0 to 1, so no depth clips them. In the default 5 x 3, red runs from 1/6 to
  // 5/6 across, green from 1/5 to 3/5 down, and blue jumps about: 0, 0.7, 0.3 at the start of the
  // top row.
  BufPtr b(NewImgBuffer(w, h, depth, depth));
  std::vector<float> row(3 * w);
  std::vector<uint8_t> a(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[3 * x + 0] = (x + 1) / float(w + 1);
      row[3 * x + 1] = (y + 1) / float(h + 2);
      row[3 * x + 2] = ((x * 7 + y * 3) % 11) / 10.0f;
      a[x] = static_cast<uint8_t>((x * 50 + y * 20) % 256);
    }
    b->PutRowFloat(0, y, w, row.data());
    if (alpha) {
      // The plane has to exist before its first row is put, and it is allocated once, not per row.
      if (y == 0) b->AllocAlpha(kAlphaPlane);
      b->PutAlphaRow(0, y, w, a.data());
    }
  }
  return b;
}

// A still job of the given size, with the alpha choice set on top of what OutputJob fills in.
// Settings of "none" leave squishing to the remembered default.
SaveSeqJob JobFor(const std::string& path, int w, int h, int alpha, const char* settings = "none") {
  SaveSeqJob job = OutputJob(path, w, h, settings);
  job.alpha = alpha;
  return job;
}

// Stops at the first NUL or at n, so a field that is full and has no NUL is still read within its
// bounds.
std::string FieldText(const std::vector<uint8_t>& f, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(&f[at]), strnlen(reinterpret_cast<const char*>(&f[at]), n));
}
// The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24;
}
// The counterpart for files that WriteFrame makes, whose header and pixel words are big-endian.
uint32_t Be32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
}

TEST_F(Dpx, WrittenFilesReadBackAndTheToolAgrees) {
  // The written layout follows from buffer depth, alpha and squish: 8-bit colour goes out as
  // 10-bit words, but with alpha as 8-bit RGBA. Squishing turns float RGB into 10-bit, while
  // 16-bit RGBA stays as it is.
  struct Case {
    int depth;
    bool alpha;
    int squish;
    const char* description;
    int bits;
    int bytesPerPixel;
  } cases[] = {
      {kDepth8, false, 0, "10b RGB", 10, 4},      {kDepth8, true, 0, "8b RGBA", 8, 4},
      {kDepth16, false, 0, "16b RGB", 16, 6},     {kDepth16, true, 0, "16b RGBA", 16, 8},
      {kDepthFloat, false, 0, "32b F RGB", 32, 12}, {kDepthFloat, true, 0, "32b F RGBA", 32, 16},
      {kDepthFloat, false, 1, "10b RGB", 10, 4},  {kDepth16, true, 1, "16b RGBA", 16, 8},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string what = c.description + std::string(c.squish ? " squished" : "");
    std::string file = dir + "/ours" + std::to_string(n++) + ".dpx";
    BufPtr in = Picture(c.depth, c.alpha);
    DPXMovieOutput out;
    SaveSeqJob job = JobFor(file, 5, 3, c.alpha, c.squish ? "dpx: 1" : "dpx: 0");
    ASSERT_EQ(out.Configure(&job), 1);
    ASSERT_EQ(out.WriteStill(file.c_str(), in.get()), 1) << what;
    std::vector<uint8_t> f = ReadFile(file);
    // Guards the header reads below, which index the bytes directly.
    ASSERT_GE(f.size(), 2048u);
    EXPECT_EQ(std::memcmp(f.data(), "XPDS", 4), 0);
    EXPECT_EQ(FieldText(f, 820, 32), c.description) << what;
    // The size field must match the real length. 5 x 3 pixels at 6 bytes give 2048 + 90, so lines
    // of 30 bytes follow each other without padding to whole words.
    EXPECT_EQ(Le32(f, 16), 2048u + 15 * c.bytesPerPixel) << what;
    EXPECT_EQ(f.size(), 2048u + 15 * c.bytesPerPixel) << what;
    // Packing is 1, filled words, for 10-bit data and 0 for the rest. The file is little-endian,
    // so this byte is the low one of the field.
    EXPECT_EQ(f[804], c.bits == 10 ? 1 : 0) << what;

    BufPtr back = Read(file);
    ASSERT_TRUE(back) << what;
    EXPECT_EQ(back->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved) << what;
    // The source buffer is read with the same helper as the file, so both sides go through the
    // same conversion to floats.
    std::vector<float> wrote = OurPixels(in.get(), c.alpha), got = OurPixels(back.get(), c.alpha);
    // 10-bit words keep the top bits of the 16-bit samples: one code off
    // the rounded value at most.
    ExpectSame(wrote, got, c.alpha ? 4 : 3, c.bits, what + " round trip", c.bits == 10 ? 1 : 0);
    // The round trip alone could hide an error made alike in writer and reader; the tool is an
    // independent judge. Where it is absent the other checks still count.
    if (!dpxtool::Tool().empty()) {
      int channels = 0;
      std::vector<float> tool = dpxtool::Pixels(file, &channels);
      EXPECT_EQ(channels, c.alpha ? 4 : 3) << what;
      ExpectSame(tool, got, channels, c.bits, what + " tool");
    }
  }
}

TEST_F(Dpx, EightBitRGBAIsStoredRedFirst) {
  // Stored as R, G, B, A bytes, the order of the reader and of other DPX
  // readers (a word written little-endian gave A, B, G, R and read back
  // scrambled).
  std::string file = dir + "/rgba8.dpx";
  // Two pixels with eight different byte values, so that each position in the file can come from
  // one sample only.
  BufPtr in(new Generic24(2, 1, nullptr, 0));
  const uint8_t bgr[6] = {30, 20, 10, 60, 50, 40};
  const uint8_t a[2] = {200, 100};
  in->PutRow8(0, 0, 2, bgr);
  in->AllocAlpha(kAlphaPlane);
  in->PutAlphaRow(0, 0, 2, a);
  DPXMovieOutput out;
  SaveSeqJob job = JobFor(file, 2, 1, 1);
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), in.get()), 1);
  std::vector<uint8_t> f = ReadFile(file);
  ASSERT_EQ(f.size(), 2056u);
  // The first pixel, held as 30, 20, 10 with alpha 200, must be stored as 10, 20, 30, 200.
  const uint8_t want[8] = {10, 20, 30, 200, 40, 50, 60, 100};
  EXPECT_EQ(std::memcmp(&f[2048], want, 8), 0);
  BufPtr back = Read(file);
  ASSERT_TRUE(back);
  uint8_t row[6], alpha[2];
  back->GetRow8(0, 0, 2, row);
  back->GetAlphaRow(0, 0, 2, alpha);
  EXPECT_EQ(std::memcmp(row, bgr, 6), 0);
  EXPECT_EQ(std::memcmp(alpha, a, 2), 0);
  if (!dpxtool::Tool().empty()) {
    std::vector<float> tool = dpxtool::Pixels(file);
    ASSERT_EQ(tool.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::lround(tool[i] * 255), want[i]) << i;
  }
}

// A small 10-bit file of our own, little-endian, to corrupt.
std::vector<uint8_t> TenBitFile(const std::string& path, int w = 3, int h = 2) {
  BufPtr in = Picture(kDepth8, false, w, h);
  DPXMovieOutput out;
  SaveSeqJob job = JobFor(path, w, h, 0);
  out.Configure(&job);
  out.WriteStill(path.c_str(), in.get());
  return ReadFile(path);
}

// Patches a header field or pixel word in place; the vector must already reach to at + 4.
void SetLe32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 0xFF;
}

TEST_F(Dpx, HeaderRefusals) {
  std::string base = dir + "/base.dpx";
  const std::vector<uint8_t> good = TenBitFile(base);
  // The unedited file must read, or a refusal below would prove nothing about the edit.
  ASSERT_EQ(ReadError(base), "read");
  // Each edit touches one thing, and the message shows which check answered. An image of 60000 x
  // 60000 is refused for its size, while 3 x 60000 passes that check and fails for want of lines:
  // it needs 720000 bytes of pixels and the file has 24. Single-byte edits set the low byte of
  // little-endian fields.
  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    const char* want;
  } cases[] = {
      {"magic", [](std::vector<uint8_t>& f) { f[0] = 'Y'; }, "Bad magic number, not a DPX file"},
      {"key 0", [](std::vector<uint8_t>& f) { SetLe32(f, 660, 0); }, "read"},
      {"key 1", [](std::vector<uint8_t>& f) { SetLe32(f, 660, 1); }, "Image is encrypted"},
      {"orientation 2", [](std::vector<uint8_t>& f) { f[768] = 2; }, "Unsupported image orientation"},
      {"two elements", [](std::vector<uint8_t>& f) { f[770] = 2; }, "More than 1 channel"},
      {"signed 10-bit", [](std::vector<uint8_t>& f) { SetLe32(f, 780, 1); }, "Pixels are signed"},
      {"10-bit packed", [](std::vector<uint8_t>& f) { f[804] = 0; }, "Unrecognized data format"},
      {"luminance", [](std::vector<uint8_t>& f) { f[800] = 6; }, "Unrecognized data format"},
      {"8-bit RGBA filled", [](std::vector<uint8_t>& f) { f[800] = 51, f[803] = 8, f[804] = 1; },
       "Unrecognized data format"},
      {"run-length", [](std::vector<uint8_t>& f) { f[806] = 1; }, "Data is run-length-coded"},
      {"encoding FFFF", [](std::vector<uint8_t>& f) { f[806] = 0xFF, f[807] = 0xFF; }, "read"},
      {"short header", [](std::vector<uint8_t>& f) { f.resize(700); }, "Could not read header"},
      {"short info", [](std::vector<uint8_t>& f) { f.resize(1000); }, "Could not read image info"},
      {"short source", [](std::vector<uint8_t>& f) { f.resize(1500); }, "Could not read orientation data"},
      // Huge sizes in a tiny file: refused before anything is allocated.
      {"huge size", [](std::vector<uint8_t>& f) { SetLe32(f, 772, 60000), SetLe32(f, 776, 60000); },
       "Unsupported image size"},
      {"more lines than the file", [](std::vector<uint8_t>& f) { SetLe32(f, 776, 60000); },
       "ReadPacked() failed to read line"},
      {"huge padding", [](std::vector<uint8_t>& f) { SetLe32(f, 812, 0x7FFFFFFF); },
       "ReadPacked() failed to read line"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that edits do not add up.
    std::vector<uint8_t> f = good;
    c.edit(f);
    std::string file = dir + "/bad.dpx";
    WriteFile(file, f);
    EXPECT_EQ(ReadError(file), c.want) << c.name;
  }
  EXPECT_EQ(ReadError(dir + "/missing.dpx"), "Could not open file");
}

TEST_F(Dpx, ShortLineFailsInEveryLayout) {
  for (int depth : {kDepth8, kDepth16, kDepthFloat}) {
    for (bool alpha : {false, true}) {
      std::string file = dir + "/short.dpx";
      BufPtr in = Picture(depth, alpha, 4, 3);
      DPXMovieOutput out;
      SaveSeqJob job = JobFor(file, 4, 3, alpha);
      out.Configure(&job);
      ASSERT_EQ(out.WriteStill(file.c_str(), in.get()), 1);
      std::vector<uint8_t> f = ReadFile(file);
      // All earlier lines are complete, so this shows that one missing byte fails the whole read
      // and that no partly filled picture is returned.
      f.resize(f.size() - 1);  // the last line one byte short
      WriteFile(file, f);
      EXPECT_EQ(ReadError(file), "ReadPacked() failed to read line") << depth << " " << alpha;
    }
  }
}

TEST_F(Dpx, FailedReadTellsTheUser) {
  std::string file = dir + "/notdpx.dpx";
  // As long as a full header, so it is the magic number that fails and not the length.
  WriteFile(file, std::vector<uint8_t>(2048, 'x'));
  ReadOptions o;
  // Unlike ReadDPXPacked, which hands its message back, this call shows it in a dialog, where the
  // hook catches it.
  EXPECT_EQ(ReadDPXFile(file.c_str(), &o), nullptr);
  EXPECT_EQ(gLastText, "Bad magic number, not a DPX file");
}

TEST_F(Dpx, BothByteOrdersAndBothOrientationsOfTenBitData) {
  std::string le = dir + "/le.dpx";
  std::vector<uint8_t> f = TenBitFile(le, 3, 2);
  // The same file big-endian: every numeric header field and every word
  // swapped.
  std::vector<uint8_t> b = f;
  // The order of these four letters is what tells a reader the byte order of all the rest.
  std::memcpy(b.data(), "SDPX", 4);
  auto swap32 = [&](size_t at) { std::swap(b[at], b[at + 3]), std::swap(b[at + 1], b[at + 2]); };
  auto swap16 = [&](size_t at) { std::swap(b[at], b[at + 1]); };
  // The 32-bit fields and the 16-bit ones in the next loop are listed by offset. The descriptor,
  // bit depth and other single bytes at 800 to 803 have no byte order and stay as they are.
  for (size_t at : {4, 16, 20, 24, 28, 32, 660, 772, 776, 780, 784, 788, 792, 796, 808, 812, 816}) swap32(at);
  for (size_t at : {768, 770, 804, 806}) swap16(at);
  // Each 10-bit pixel is one 32-bit word, so swapping word by word converts the whole picture.
  for (size_t at = 2048; at < b.size(); at += 4) swap32(at);
  std::string be = dir + "/be.dpx";
  WriteFile(be, b);
  BufPtr a = Read(le), c = Read(be);
  ASSERT_TRUE(a);
  ASSERT_TRUE(c);
  // Exact equality is right here, as both files hold the same codes.
  EXPECT_EQ(OurPixels(a.get(), false), OurPixels(c.get(), false));

  // Only the orientation changes and the pixel data stays, so the line that was on top must now
  // come out as row 1 of 2.
  f[768] = 1;  // bottom to top
  std::string flipped = dir + "/flipped.dpx";
  WriteFile(flipped, f);
  BufPtr u = Read(flipped);
  ASSERT_TRUE(u);
  std::vector<uint16_t> top(12), bottom(12);
  a->GetRow16(0, 0, 3, top.data());
  u->GetRow16(0, 1, 3, bottom.data());
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(top[4 * x + k], bottom[4 * x + k]);
}

TEST_F(Dpx, TenBitReadAsEightBits) {
  std::string file = dir + "/ten.dpx";
  std::vector<uint8_t> f = TenBitFile(file, 1, 1);
  // Red sits in the top ten bits, green in the next ten and blue in the ten after, with the lowest
  // two unused. Three different codes show each channel in its place.
  SetLe32(f, 2048, 0x3FFu << 22 | 0x155u << 12 | 0x0AAu << 2);
  WriteFile(file, f);
  BufPtr b = Read(file, kDepth8);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->Is16Bit());
  EXPECT_EQ(b->FloatKind(), 0);
  // The buffer is 8-bit on request but still records that its source had more.
  EXPECT_EQ(b->GetSourceDepth(), kDepth16);
  uint8_t bgr[3];
  b->GetRow8(0, 0, 1, bgr);
  EXPECT_EQ(bgr[2], 0xFF);
  // Eight bits are the top eight of the ten: 0x155 gives 0x55 and 0x0AA gives 0x2A.
  EXPECT_EQ(bgr[1], 0x155 >> 2);
  EXPECT_EQ(bgr[0], 0x0AA >> 2);
  BufPtr wide = Read(file);
  uint16_t row[4];
  wide->GetRow16(0, 0, 1, row);
  EXPECT_EQ(row[0], 0xFFFF);
  // The ten bits are moved up and their top six repeated below, 0x5540 | 0x15 = 0x5555, so that
  // code 0x3FF reaches the full 0xFFFF.
  EXPECT_EQ(row[1], (0x155 << 6) | (0x155 >> 4));
}

// A header for a hand-made layout of width w, one line.
std::vector<uint8_t> HandMade(int descriptor, int bits, int packing, int w, const std::vector<uint8_t>& line) {
  // Sets the few header fields listed here and leaves the rest 0, for layouts our writer does not
  // make. The line is taken as given, even when it is too short for the width.
  std::vector<uint8_t> f(2048, 0);
  std::memcpy(f.data(), "XPDS", 4);
  SetLe32(f, 4, 2048);
  f[770] = 1;
  SetLe32(f, 772, w);
  SetLe32(f, 776, 1);
  f[800] = descriptor;
  f[803] = bits;
  f[804] = packing;
  SetLe32(f, 808, 2048);
  f.resize(2048 + line.size());
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!line.empty()) std::memcpy(f.data() + 2048, line.data(), line.size());
  return f;
}

TEST_F(Dpx, TwelveBitFilledSignedSixteenAndFloatWhiteLevel) {
  std::string file = dir + "/hand.dpx";
  // 12-bit filled RGBA: the value in the top 12 bits of each word.
  std::vector<uint8_t> line = {0x10, 0xAB, 0xF0, 0xFF, 0x00, 0x00, 0x00, 0x80};
  WriteFile(file, HandMade(51, 12, 1, 1, line));
  BufPtr b = Read(file);
  ASSERT_TRUE(b);
  uint16_t row[4];
  b->GetRow16(0, 0, 1, row);
  EXPECT_EQ(row[0], 0xAB10 | 0xA);
  EXPECT_EQ(row[1], 0xFFF0 | 0xF);
  EXPECT_EQ(row[2], 0);
  uint8_t a;
  b->GetAlphaRow(0, 0, 1, &a);
  EXPECT_EQ(a, 0x80);

  // A 12-bit packed RGB line of 3 pixels is 108 bits in 4 words.
  std::vector<uint8_t> packed(16, 0);
  WriteFile(file, HandMade(50, 12, 0, 3, packed));
  EXPECT_EQ(ReadError(file), "read");
  // 12 bytes are 96 bits, less than the 108 that the line needs.
  packed.resize(12);
  WriteFile(file, HandMade(50, 12, 0, 3, packed));
  EXPECT_EQ(ReadError(file), "ReadPacked() failed to read line");

  // Signed 16-bit: negative samples are 0, others doubled.
  std::vector<uint8_t> s16 = {0x00, 0x80, 0x00, 0x40, 0x01, 0x00};
  std::vector<uint8_t> f = HandMade(50, 16, 0, 1, s16);
  // Marks the element as signed, which is accepted for 16 bits although the 10-bit case above is
  // refused.
  SetLe32(f, 780, 1);
  WriteFile(file, f);
  b = Read(file);
  ASSERT_TRUE(b);
  b->GetRow16(0, 0, 1, row);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 0x8000);
  EXPECT_EQ(row[2], 2);

  // Float: the range adjustment sets the white level 2^(r/2).
  std::vector<uint8_t> fl(12, 0);
  WriteFile(file, HandMade(50, 32, 0, 1, fl));
  // With 0 the white level is 2^0 = 1, with 2 it is 2^1 = 2.
  for (double r : {0.0, 2.0}) {
    ReadOptions o;
    o.exposureStops = r;
    const char* e = nullptr;
    BufPtr g(ReadDPXPacked(file.c_str(), &o, &e));
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->GetWhiteLevel(), r == 0 ? 1.0f : 2.0f);
  }
}

TEST_F(Dpx, WriteFrameNumbersBigEndianTenBitFiles) {
  DPXMovieOutput out;
  SaveSeqJob job = JobFor(dir + "/out0099.dpx", 2, 2, 0);
  ASSERT_EQ(out.Configure(&job), 1);
  // Bottom row first: (0,0,0) (255,128,1), then the top row (64,0,255) (0,0,0).
  const uint8_t px[16] = {0, 0, 0, 0, 255, 128, 1, 0, 64, 0, 255, 0, 0, 0, 0, 0};
  ASSERT_EQ(out.WriteFrame(px, 255), 1);
  // The number in the name moves on after each frame and keeps its four digits, so the file just
  // written is still 0099.
  EXPECT_STREQ(out.OutputPath(), (dir + "/out0100.dpx").c_str());
  std::vector<uint8_t> f = ReadFile(dir + "/out0099.dpx");
  ASSERT_EQ(f.size(), 2048u + 16);
  EXPECT_EQ(std::memcmp(f.data(), "SDPX", 4), 0);
  EXPECT_EQ(Be32(f, 16), 2048u + 16);
  EXPECT_EQ(FieldText(f, 820, 32), "8b RGB(A)");
  // Widens 8 bits to 10 by repeating the top two: 64 becomes 257, 128 becomes 514 and 255 becomes
  // 1023.
  auto ten = [](uint32_t c) { return (c << 2) | (c >> 6); };
  // The frame came bottom row first but the file has its top row first, so the first word is the
  // pixel (64, 0, 255), and the bottom row starts at the third word.
  EXPECT_EQ(Be32(f, 2048), ten(64) << 22 | ten(0) << 12 | ten(255) << 2);
  EXPECT_EQ(Be32(f, 2048 + 8), ten(0));
  EXPECT_EQ(Be32(f, 2048 + 12), ten(255) << 22 | ten(128) << 12 | ten(1) << 2);
  BufPtr b = Read(dir + "/out0099.dpx");
  ASSERT_TRUE(b);
  // Row 1 is the bottom one, and its second pixel is in bytes 3 to 5 as blue, green, red. Going to
  // 10 bits and back must return the original values.
  uint8_t bgr[6];
  b->GetRow8(0, 1, 2, bgr);
  EXPECT_EQ(bgr[5], 255);
  EXPECT_EQ(bgr[4], 128);
  EXPECT_EQ(bgr[3], 1);
}

TEST_F(Dpx, HeaderFieldsOfAStill) {
  std::string file = dir + "/fields.dpx";
  BufPtr in = Picture(kDepth16, false, 2, 2);
  DPXMovieOutput out;
  SaveSeqJob job = JobFor(file, 2, 2, 0, "none");
  // Stored below as a ratio of whole numbers, 1093 to 1000.
  job.pixelAspect = 1.093;
  ASSERT_EQ(out.Configure(&job), 1);
  ASSERT_EQ(out.WriteStill(file.c_str(), in.get()), 1);
  std::vector<uint8_t> f = ReadFile(file);
  EXPECT_EQ(Le32(f, 16), 2048u + 24);  // 16-bit RGB, 2 x 2
  EXPECT_EQ(FieldText(f, 8, 8), "V1.0");
  // The version text ends with its NUL at byte 12, and the unused bytes after it keep the 0xFF
  // fill. The file name field is checked for the same fill at its last byte.
  EXPECT_EQ(f[13], 0xFF);
  EXPECT_EQ(FieldText(f, 160, 100), "Quillmere");
  EXPECT_EQ(FieldText(f, 1556, 32), "Quillmere");
  EXPECT_EQ(FieldText(f, 36, 99), file.substr(0, 99));
  EXPECT_EQ(f[135], 0xFF);
  EXPECT_EQ(Le32(f, 1628), 1093u);
  EXPECT_EQ(Le32(f, 1632), 1000u);
  EXPECT_EQ(Le32(f, 1664), 0xFFFFFFFFu);  // film header untouched
  // The text has 23 characters, which leaves one byte of its 24-byte field for the NUL.
  EXPECT_EQ(FieldText(f, 136, 24).size(), 23u);
}

TEST_F(Dpx, SettingsQuestion) {
  // The default is shared by the whole program, and other tests with settings "none" depend on it,
  // so it is put back at the end.
  int saved = DPXSquishDefault;
  DPXSquishDefault = 0;
  DPXMovieOutput out;
  Str settings("none");
  gAnswer = IDCANCEL;
  // An owner that is not null makes EditSettings ask. The hook answers, so the handle need not
  // belong to a window. Cancel must leave both the choice and the text as they were.
  out.EditSettings(reinterpret_cast<HWND>(1), &settings);
  EXPECT_EQ(out.Squish(), 0);
  EXPECT_STREQ(settings.Text(), "none");
  EXPECT_EQ(gLastText, "Write squished 10-bit DPX files? (no)");
  gAnswer = IDYES;
  // Yes changes three things together: the choice, the settings text and the default for later
  // outputs.
  out.EditSettings(reinterpret_cast<HWND>(1), &settings);
  EXPECT_STREQ(settings.Text(), "dpx: 1");
  EXPECT_EQ(DPXSquishDefault, 1);
  // Without an owner only the parse: other text takes the remembered default.
  Str other("qtmov: <h264>,1,2,3");
  DPXMovieOutput fresh;
  // A new output starts from the default that the answer above has just set to 1.
  EXPECT_EQ(fresh.Squish(), 1);
  fresh.EditSettings(nullptr, &other);
  EXPECT_EQ(fresh.Squish(), 1);
  Str zero("dpx: 0");
  fresh.EditSettings(nullptr, &zero);
  // Settings text written by this format overrides the remembered default.
  EXPECT_EQ(fresh.Squish(), 0);
  DPXSquishDefault = saved;
}

TEST_F(Dpx, JobAndChannelChoices) {
  DPXMovieOutput out;
  // The two questions differ. A job is accepted here for RGB alone, while the channel choice is
  // refused for alpha alone: RGB with alpha passes the second and fails the first.
  struct Case {
    int rgb, depth, alpha, accepts, channels;
  } cases[] = {{1, 0, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 0, 0, 1}};
  for (const Case& c : cases) {
    SaveSeqJob job;
    job.rgb = c.rgb, job.depth = c.depth, job.alpha = c.alpha;
    EXPECT_EQ(out.AcceptsJob(&job), c.accepts);
    EXPECT_EQ(out.AcceptsChannels(&job), c.channels);
  }
}

}  // namespace
