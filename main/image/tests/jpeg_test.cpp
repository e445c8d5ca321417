// JPEG reading and writing, against files made and read by ImageMagick.
#include "image/jpeg.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/imgbuffer.h"
#include "image/tests/exifbuilder.h"
#include "image/tests/imagetool.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"
#include "testing/testutil.h"

namespace {

using stilltool::BufPtr;

// With `kind` left at -1 a test asks for no particular buffer; the 16-bit check below passes 1. A
// refused file comes back as an empty pointer, which the tests check as a bool.
BufPtr Read(const std::string& path, int kind = -1) { return stilltool::Read(ReadJPEGFile, path, kind); }

// Neither side is a multiple of 8 (23 = 2 * 8 + 7, 17 = 2 * 8 + 1), so the blocks at the right and
// bottom edges are only partly picture and the reader has to crop them.
const char* const kGradient = "-size 23x17 gradient:red-blue -quality 95";

// A copy of a JPEG with an APP1 segment inserted after its start marker.
std::string WithApp1(const std::string& source, const std::string& name, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes = imagetool::ReadFile(source);
  // A segment's length field counts its own two bytes but not the marker: a 30-byte payload gives
  // 32, stored as 00 20. The field has 16 bits, so the payload may be at most 65533 bytes.
  size_t n = payload.size() + 2;
  std::vector<uint8_t> seg = {0xFF, 0xE1, uint8_t(n >> 8), uint8_t(n)};
  seg.insert(seg.end(), payload.begin(), payload.end());
  bytes.insert(bytes.begin() + 2, seg.begin(), seg.end());
  std::string path = TestFolder() + "/" + name;
  imagetool::WriteFile(path, bytes);
  return path;
}

TEST(Jpeg, ColourAndGreyFilesReadAsTheToolDoes) {
  QM_NEED_CONVERT();
  struct Case {
    const char* name;
    const char* args;
  } cases[] = {
      {"colour.jpg", kGradient},
      {"grey.jpg", "-size 23x17 gradient:white-black -colorspace Gray -quality 90"},
      {"progressive.jpg", "-size 23x17 gradient:red-blue -interlace JPEG"},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->Wid(), 23);
    EXPECT_EQ(b->Hei(), 17);
    // The match is exact, with no tolerance, so the reader's upsampling and colour conversion must
    // round as the tool's do.
    EXPECT_EQ(stilltool::Raw(b.get(), false, 8), imagetool::Dump(path, "rgb", 8)) << c.name;
    // Without an APP1 segment not even the default resolution unit appears; the XMP case further
    // down does get it.
    EXPECT_EQ(b->MetaCount(), 0) << c.name;
  }
  BufPtr sixteen = Read(stilltool::MagickFile("kind.jpg", kGradient), 1);
  EXPECT_TRUE(sixteen->Is16Bit());
}

TEST(Jpeg, RefusedFiles) {
  QM_NEED_CONVERT();
  stilltool::LogCapture log;
  EXPECT_FALSE(Read(stilltool::MagickFile("cmyk.jpg", "-size 8x8 xc:red -colorspace CMYK")));
  EXPECT_NE(log.Text().find("Only RGB or B/W images are supported"), std::string::npos);
  std::string good = stilltool::MagickFile("whole.jpg", kGradient);
  std::vector<uint8_t> bytes = imagetool::ReadFile(good);
  // The first case loses the second half of its data. Twenty bytes are too few for a start marker
  // (2) and a whole three-component frame header (19). The 0x41 bytes have no start marker at all.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut.jpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
      {"header.jpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
      {"notjpeg.jpg", std::vector<uint8_t>(100, 0x41)},
      {"empty.jpg", {}},
  };
  for (const auto& c : cases) {
    std::string path = TestFolder() + "/" + c.name;
    imagetool::WriteFile(path, c.bytes);
    EXPECT_FALSE(Read(path)) << c.name;
  }
  EXPECT_FALSE(Read(TestFolder() + "/missing.jpg"));
  // A frame header of 60000 x 60000: the buffer would pass 2^31 bytes, so
  // the read stops before making it.
  std::vector<uint8_t> big = bytes;
  for (size_t i = 2; i + 9 < big.size(); ++i)
    if (big[i] == 0xFF && (big[i + 1] == 0xC0 || big[i + 1] == 0xC2)) {
      // From the marker at i come two marker bytes, two of length and one of precision, then
      // height at i + 5 and width at i + 7, high byte first. 0xEA60 is 60000, so the claim is 3.6
      // billion pixels.
      big[i + 5] = big[i + 7] = 0xEA, big[i + 6] = big[i + 8] = 0x60;
      break;
    }
  std::string path = TestFolder() + "/big.jpg";
  imagetool::WriteFile(path, big);
  EXPECT_FALSE(Read(path));
  // The message shows which check refused the file; a failure later in decoding would also have
  // returned nothing.
  EXPECT_NE(log.Text().find("JPEG image size does not fit"), std::string::npos);
}

// A copy of a JPEG whose frame header claims w x h.
std::vector<uint8_t> Claiming(std::vector<uint8_t> bytes, int w, int h) {
  // The bound keeps i + 8, the last byte written, inside the file. If no frame header is found,
  // the bytes come back unchanged.
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      // Both sides must fit 16 bits: 26000 is stored as 65 90, and 65500 as FF DC.
      bytes[i + 5] = uint8_t(h >> 8), bytes[i + 6] = uint8_t(h), bytes[i + 7] = uint8_t(w >> 8), bytes[i + 8] = uint8_t(w);
      break;
    }
  return bytes;
}

// Reads a file in a child process held to its address space now plus
// `headroom` bytes; its peak resident size, and whether it read.
struct ChildRead {
  // `exited` stays false if the fork or the wait fails or a signal ends the child, so a crash is
  // not taken for a refusal. `read` means something only when `exited` is true.
  bool exited = false, read = false;
  long peak = 0;
};
ChildRead ReadInChild(const std::string& path, size_t headroom) {
  ChildRead r;
  pid_t pid = fork();
  if (pid == 0) {
    // The limit is set after the fork, so it binds the child alone and the test process keeps its
    // own.
    HoldAddressSpace(headroom);
    ImgBuffer* b = ReadJPEGFile(path.c_str(), nullptr);
    // _exit runs no exit handlers or static destructors, so the log is flushed by hand; the test
    // then looks for the child's message in it.
    if (TheErrorLog) ErrorLog::Flush(TheErrorLog);
    _exit(b ? 1 : 0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.exited = WIFEXITED(status);
  r.read = r.exited && WEXITSTATUS(status) == 1;
  // Linux gives ru_maxrss in units of 1024 bytes.
  r.peak = usage.ru_maxrss * 1024L;
  return r;
}

// A progressive file keeps every coefficient; a small one that claims a
// huge frame must be refused from its header or by the library's memory
// limit, never by growing to the claimed size.
TEST(Jpeg, SmallFilesClaimingHugeFramesAreRefusedInLittleMemory) {
  QM_NEED_CONVERT();
  std::vector<uint8_t> progressive = imagetool::ReadFile(stilltool::MagickFile(
      "progressive.jpg", "-size 64x64 gradient:red-blue -interlace JPEG -sampling-factor 2x2 -quality 50"));
  // Guards the premise that the file is tiny, so any large memory use must come from the claimed
  // size.
  ASSERT_LT(progressive.size(), 1000u);
  struct Case {
    const char* name;
    int side;
    const char* message;
  } cases[] = {
      {"claims65500.jpg", 65500, "JPEG image size does not fit"},
      {"claims26000.jpg", 26000, "JPEG: "},  // fits a buffer, not the library's limit
  };
  for (const auto& c : cases) {
    // A new capture for each case, so one case's message cannot satisfy the next. "JPEG: " with
    // its colon does not match the buffer-size message either.
    stilltool::LogCapture log;
    std::string path = TestFolder() + "/" + c.name;
    imagetool::WriteFile(path, Claiming(progressive, c.side, c.side));
    // Room for what the claim would take, so that only the reader's own
    // checks keep the child small.
    ChildRead r = ReadInChild(path, size_t{3} << 30);
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_FALSE(r.read) << c.name;
    // The bound is about 105 million bytes, while the smaller claim, 26000 x 26000, is 676 million
    // pixels.
    EXPECT_LT(r.peak, 100L << 20) << c.name;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.name << ": " << log.Text();
  }
  // The limit leaves ordinary progressive files alone.
  imagetool::WriteFile(TestFolder() + "/plain.jpg", progressive);
  // These are the same bytes with their true 64 x 64 size, which ties the refusals above to the
  // claim and not to the progressive coding.
  BufPtr b = Read(TestFolder() + "/plain.jpg");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Wid(), 64);
}

TEST(Jpeg, ExifSegmentsBecomeMetadata) {
  QM_NEED_CONVERT();
  std::string plain = stilltool::MagickFile("plain.jpg", "-size 600x400 xc:gray");
  exifbuilder::Segment s(false);
  s.ifd0 = {s.Text(271, "Kestrel"), s.Text(272, "K1")};
  s.exif = {s.Rational(33434, 1, 50), s.Rational(37382, 5, 2), s.Rational(41486, 400, 1),
            s.Text(36867, "2024:03:05 07:08:09"), s.Text(42036, "L35")};
  BufPtr b = Read(WithApp1(plain, "exif.jpg", s.Bytes()));
  ASSERT_TRUE(b);
  // Exposure is 1/50 = 0.02. The distance 5/2 m becomes 2500 mm. The plate width is 600 pixels /
  // 400 per inch = 1.5 inches, or 38.1 mm. The segment sets no resolution unit, so the 2 (inches)
  // is the default.
  const struct {
    const char *key, *value;
  } want[] = {{"exposure", "0.02"},           {"focus", "2500"},          {"plateWidth", "38.1"},
              {"shootDate", "2024-03-05"},    {"shootTime", "07:08:09"},  {"exif_make", "Kestrel"},
              {"exif_lens_model", "L35"},     {"exif_focal_plane_resolution_unit", "2"}};
  for (const auto& w : want) EXPECT_STREQ(b->MetaFind(w.key), w.value) << w.key;

  // An XMP block is no EXIF: only the default resolution unit.
  std::string xmp = "http://ns.adobe.com/xap/1.0/";
  BufPtr x = Read(WithApp1(plain, "xmp.jpg", std::vector<uint8_t>(xmp.begin(), xmp.end() + 1)));
  ASSERT_TRUE(x);
  EXPECT_EQ(x->MetaCount(), 1);
  EXPECT_STREQ(x->MetaFind("exif_focal_plane_resolution_unit"), "2");
}

TEST(Jpeg, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_CONVERT();
  // The source is itself a decoded JPEG, so the differences measured below come from writing it
  // once more.
  BufPtr source = Read(stilltool::MagickFile("source.jpg", kGradient));
  for (const char* settings : {"none", "jpg: 60"}) {
    std::string path = TestFolder() + "/written.jpg";
    SaveSeqJob job = OutputJob(path, 23, 17, settings);
    JPEGMovieOutput out;
    ASSERT_EQ(out.Configure(&job), 1);
    ASSERT_EQ(out.WriteStill(path.c_str(), source.get()), 1);
    BufPtr back = Read(path);
    ASSERT_TRUE(back);
    // Two separate checks: here both decoders must agree exactly on the written file, while the
    // loop below bounds what the encoding lost against the source.
    EXPECT_EQ(stilltool::Raw(back.get(), false, 8), imagetool::Dump(path, "rgb", 8)) << settings;
    std::vector<uint8_t> a = stilltool::Raw(back.get(), false, 8), b = stilltool::Raw(source.get(), false, 8);
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    // The largest error of any one sample counts, not the average; "none" is held to the tighter
    // bound, 12 levels against 24.
    EXPECT_LE(worst, settings[0] == 'n' ? 12 : 24) << settings;
  }
}

TEST(Jpeg, FramesAndSettings) {
  QM_NEED_CONVERT();
  std::string path = TestFolder() + "/shot0009.png";
  SaveSeqJob job = OutputJob(path, 2, 1, "jpg: 100");
  JPEGMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  EXPECT_EQ(out.Quality(), 100);
  const uint8_t pixels[8] = {250, 250, 250, 0, 10, 10, 10, 0};  // luma: not subsampled
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  // The job's path keeps its .png ending and moves on to the next number, 0009 to 0010, while the
  // frame itself was written with a .jpg ending.
  EXPECT_EQ(std::string(out.OutputPath()), TestFolder() + "/shot0010.png");
  std::vector<uint8_t> rgb = imagetool::Dump(TestFolder() + "/shot0009.jpg", "rgb", 8);
  ASSERT_EQ(rgb.size(), 6u);
  // Index 0 is the first pixel's red and index 3 the second's. The wide margins around 250 and 10
  // allow for coding loss.
  EXPECT_GT(rgb[0], 200);
  EXPECT_LT(rgb[3], 60);

  struct Case {
    const char* text;
    int quality;
  } cases[] = {{"none", 100}, {"jpg: 70", 70}, {"", 85}, {"png: 1,2,3", 85}};
  // A new output for each text, so no quality carries over. Empty text and another format's
  // settings both give 85, whereas "none" gives 100.
  for (const auto& c : cases) {
    JPEGMovieOutput o;
    Str s(c.text);
    o.EditSettings(nullptr, &s);
    EXPECT_EQ(o.Quality(), c.quality) << c.text;
  }
  SaveSeqJob alpha = OutputJob(path, 2, 1, "");
  alpha.alpha = 1;
  EXPECT_EQ(out.AcceptsJob(&alpha), 0);
  // Alpha is cleared again so that the depth alone accounts for the second refusal.
  alpha.alpha = 0;
  alpha.depth = 1;
  EXPECT_EQ(out.AcceptsJob(&alpha), 0);
}

}  // namespace
