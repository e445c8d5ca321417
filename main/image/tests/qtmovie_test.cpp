// The movie output and the movie reader, against movies made and decoded
// by ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/abfetch.h"
#include "image/avfetch.h"
#include "image/avwriter.h"
#include "image/bvfetch.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "image/qtmovieout.h"
#include "image/qtreader.h"
#include "image/tests/movietool.h"
#include "image/tests/outputjob.h"
#include "testing/usagetest.h"

namespace {

using movietool::DecodeFrame;
using movietool::Movie;
using movietool::Probe;

// Adds the frame rate to the job that OutputJob builds, so a test can give size, rate and settings
// text in one call.
SaveSeqJob MovieJob(const std::string& path, int w, int h, double rate, const char* settings) {
  SaveSeqJob job = OutputJob(path, w, h, settings);
  job.frameRate = rate;
  return job;
}

TEST(QTMovieOutput, FrameRatesMapToTimeScales) {
  std::string dir = TestFolder();
  // Time scale divided by duration gives back the rate: 600/25 is 24 and 24000/1001 is about
  // 23.976. Rates that fit neither 600 nor a 1001 duration get a scale made from the rate itself,
  // 12.5 becoming 1250/100. 7.1234 becomes 7123/1000, so its fourth decimal is lost.
  struct Case {
    double rate;
    int32_t scale, duration;
  } cases[] = {
      {24, 600, 25},         {25, 600, 24},     {30, 600, 20},         {23.976, 24000, 1001},
      {29.97, 30000, 1001},  {59.94, 60000, 1001}, {12.5, 1250, 100}, {7.1234, 7123, 1000},
  };
  for (const Case& c : cases) {
    // A new output for each rate keeps the writer of the previous case out of this one.
    QTMovieOutput out(0);
    SaveSeqJob job = MovieJob(dir + "/rate.mov", 16, 16, c.rate, "qtmov: <h264>,75,16000,-1");
    ASSERT_EQ(out.Configure(&job), 1) << c.rate;
    // This has to be an ASSERT, because the next two lines go through the writer pointer.
    ASSERT_NE(out.Writer(), nullptr);
    EXPECT_EQ(out.Writer()->Timescale(), c.scale) << c.rate;
    EXPECT_EQ(out.Writer()->FrameDuration(), c.duration) << c.rate;
  }
}

TEST(QTMovieOutput, SettingsText) {
  // LastQTMovieSettings is global, so the test keeps a copy and puts it back on its last line. The
  // checks in between are all EXPECTs, which carry on after a failure, so the restore is reached.
  QTMovieSettings saved = LastQTMovieSettings;
  LastQTMovieSettings = QTMovieSettings();
  LastQTMovieSettings.bitRate = 5000;
  LastQTMovieSettings.colourSpace = 2;
  // The output is built after the last-used values are in place, so they are there for it whether
  // it picks them up now or when it parses the text.
  QTMovieOutput out(0);
  // Codec and quality only: bit rate and colour keep the last-used values.
  Str text("qtmov: <jpeg>,90");
  out.EditSettings(nullptr, &text);
  EXPECT_STREQ(out.Settings().codec.Text(), "jpeg");
  EXPECT_EQ(out.Settings().quality, 90);
  EXPECT_EQ(out.Settings().bitRate, 5000);
  EXPECT_EQ(out.Settings().colourSpace, 2);
  // Not the movie form: nothing changes.
  EXPECT_FALSE(out.ReadSettings("dpx: 1"));
  // The prefix and codec match here, but the quality is missing. Such a text is refused as a
  // whole: the codec stays jpeg instead of turning into h264.
  EXPECT_FALSE(out.ReadSettings("qtmov: <h264>"));
  EXPECT_STREQ(out.Settings().codec.Text(), "jpeg");
  Str back;
  out.FormatSettings(&back);
  // The written form spells out codec, quality, bit rate and colour space, so the 5000 and 2 that
  // came from the last-used values are now part of the text.
  EXPECT_STREQ(back.Text(), "qtmov: <jpeg>,90,5000,2");
  LastQTMovieSettings = saved;
}

TEST(QTMovieOutput, JobsAndChannels) {
  QTMovieOutput out(0);
  // rgb, alpha and depth describe the job; accepts and channels are the answers expected from
  // AcceptsJob and AcceptsChannels. The two can differ: h264 with a depth channel is refused as a
  // job although its channels pass, and so is prores4444xq with alpha. Alpha without rgb fails
  // both.
  struct Case {
    const char* settings;
    int rgb, alpha, depth, accepts, channels;
  } cases[] = {
      {"qtmov: <h264>,75,1,-1", 1, 0, 0, 1, 1},       {"qtmov: <hevcalpha>,75,1,-1", 1, 1, 0, 0, 0},
      {"qtmov: <prores4444xq>,75,1,-1", 1, 1, 0, 0, 1}, {"qtmov: <prores4444>,75,1,-1", 0, 1, 0, 0, 0},
      {"qtmov: <h264>,75,1,-1", 1, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SaveSeqJob job;
    // Neither question needs Configure first. The job carries no path, just the settings text and
    // the three channel flags.
    job.compression = c.settings;
    job.rgb = c.rgb, job.alpha = c.alpha, job.depth = c.depth;
    EXPECT_EQ(out.AcceptsJob(&job), c.accepts) << c.settings;
    EXPECT_EQ(out.AcceptsChannels(&job), c.channels) << c.settings;
  }
}

// A flat buffer of one colour (8-bit values), of the class for `depth`.
std::unique_ptr<ImgBuffer> Flat(int depth, int w, int h, uint8_t r, uint8_t g, uint8_t b, bool alpha = false) {
  // The two depth arguments are the same, so the caller picks the buffer class by depth alone. The
  // unique_ptr takes over the new buffer.
  std::unique_ptr<ImgBuffer> buf(NewImgBuffer(w, h, depth, depth));
  std::vector<uint8_t> row(3 * w);
  // One alpha row of value 100 serves the whole picture: neither opaque nor empty, so it can't
  // pass for a default.
  std::vector<uint8_t> a(w, 100);
  // PutRow8 takes pixels blue first, so the colour goes in reversed: (10, 20, 30) is stored as 30,
  // 20, 10.
  for (int x = 0; x < w; ++x) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
  // The alpha plane has to exist before PutAlphaRow writes into it.
  if (alpha) buf->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < h; ++y) {
    buf->PutRow8(0, y, w, row.data());
    if (alpha) buf->PutAlphaRow(0, y, w, a.data());
  }
  return buf;
}

TEST(QTMovieOutput, LayoutChoiceOfTheFirstFrame) {
  std::string dir = TestFolder();
  // Bits depend on codec and frame together: prores422 keeps 16 for a 16-bit or float frame, while
  // h264 brings a 16-bit frame down to 8. Channels do too: a 16-bit frame with alpha gets four
  // under prores4444 but three under prores422, and an 8-bit frame with alpha gets four even under
  // h264.
  struct Case {
    const char* settings;
    int depth;
    bool alpha;
    int bits, channels;
  } cases[] = {
      {"qtmov: <prores422>,75,1,-1", kDepth16, false, 16, 3},
      {"qtmov: <h264>,75,16000,-1", kDepth16, false, 8, 3},
      {"qtmov: <prores422>,75,1,-1", kDepthFloat, false, 16, 3},
      {"qtmov: <h264>,75,16000,-1", kDepth8, true, 8, 4},
      {"qtmov: <prores4444>,75,1,-1", kDepth16, true, 16, 4},
      {"qtmov: <prores422>,75,1,-1", kDepth16, true, 16, 3},
  };
  for (const Case& c : cases) {
    QTMovieOutput out(0);
    SaveSeqJob job = MovieJob(dir + "/layout.mov", 16, 16, 25, c.settings);
    job.alpha = c.alpha;
    ASSERT_EQ(out.Configure(&job), 1);
    auto b = Flat(c.depth, 16, 16, 10, 20, 30, c.alpha);
    // The layout is settled by the first frame, not by Configure, so FrameBits and FrameChannels
    // are asked after this call.
    ASSERT_EQ(out.WriteStill(nullptr, b.get()), 1);
    EXPECT_EQ(out.FrameBits(), c.bits) << c.settings << " " << c.depth;
    EXPECT_EQ(out.FrameChannels(), c.channels) << c.settings << " " << c.depth;
    EXPECT_EQ(out.Finish(), 1);
  }
}

TEST(QTMovieOutput, Mp4TakesNoProRes) {
  QM_NEED_FFMPEG();
  std::string dir = TestFolder();
  // The argument is 1 for this .mp4 path and 0 for the .mov paths of the other tests. Configure
  // still succeeds with a ProRes setting, but replaces the codec by h264, as the check after it
  // shows.
  QTMovieOutput out(1);
  std::string path = dir + "/clip.mp4";
  SaveSeqJob job = MovieJob(path, 32, 16, 25, "qtmov: <prores422hq>,75,4000,-1");
  ASSERT_EQ(out.Configure(&job), 1);
  EXPECT_STREQ(out.Settings().codec.Text(), "h264");
  auto b = Flat(kDepth8, 32, 16, 200, 100, 50);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(out.WriteStill(nullptr, b.get()), 1);
  // The movie has to be finished before Probe reads it from disk.
  ASSERT_EQ(out.Finish(), 1);
  EXPECT_EQ(Probe(path, "stream", "codec_name"), "h264");
  EXPECT_EQ(out.Finish(), 0);  // no writer any more
}

// Mean of channel k (0 R, 1 G, 2 B) of ffmpeg's 16-bit decode, over the
// rows [y0, y1).
double MeanOf(const std::vector<uint8_t>& rgba64, int w, int y0, int y1, int k) {
  // Samples are brought to the 8-bit scale by dividing by 257, which is 65535/255: a mean of 51400
  // comes out as 200. The row range must not be empty, or the division by zero gives NaN.
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) {
      // A pixel takes 8 bytes, four channels of 2 bytes each, so green of pixel 1 in row 0 starts
      // at byte 10.
      size_t at = 8 * (static_cast<size_t>(y) * w + x) + 2 * k;
      // The low byte comes first. The shift binds tighter than the bitwise or, so this reads as
      // low | (high << 8): bytes 0xC8, 0xC8 give 51400.
      sum += rgba64[at] | rgba64[at + 1] << 8;
    }
  return sum / (w * (y1 - y0)) / 257.0;
}

TEST(QTMovieOutput, LaterFramesFollowTheFirstFramesLayout) {
  QM_NEED_FFMPEG();
  std::string dir = TestFolder();
  std::string path = dir + "/mixed.mov";
  const int w = 64, h = 32;
  {
    // The inner block destroys the output before ffmpeg opens the file.
    QTMovieOutput out(0);
    SaveSeqJob job = MovieJob(path, w, h, 25, "qtmov: <prores422>,75,1,-1");
    ASSERT_EQ(out.Configure(&job), 1);
    // Three frames that each have a different strong channel: red in 16 bits, green in 8 bits,
    // blue in 8 bits at half the size. The first one fixes 16 bits, and the other two must be
    // converted to it.
    auto wide = Flat(kDepth16, w, h, 200, 40, 40);
    auto narrow = Flat(kDepth8, w, h, 40, 200, 40);
    auto small = Flat(kDepth8, w / 2, h / 2, 40, 40, 200);
    ASSERT_EQ(out.WriteStill(nullptr, wide.get()), 1);
    ASSERT_EQ(out.FrameBits(), 16);
    ASSERT_EQ(out.WriteStill(nullptr, narrow.get()), 1);
    ASSERT_EQ(out.WriteStill(nullptr, small.get()), 1);
    ASSERT_EQ(out.Finish(), 1);
  }
  std::vector<uint8_t> f1 = DecodeFrame(path, 1, "rgba64le");
  // MeanOf indexes without checks, so a short or empty decode has to stop the test here.
  ASSERT_EQ(f1.size(), 8u * w * h);
  // The 8-bit frame is green over the whole picture, bottom half included.
  EXPECT_NEAR(MeanOf(f1, w, 0, h / 2, 1), 200, 6);
  // The lower half is checked on its own because 8-bit rows copied unwidened into a 16-bit frame
  // would fill just half of its bytes, and the upper half alone could hide that.
  EXPECT_NEAR(MeanOf(f1, w, h / 2, h, 1), 200, 6);
  EXPECT_NEAR(MeanOf(f1, w, h / 2, h, 0), 40, 6);
  // The small frame fills its corner; the rest is black.
  std::vector<uint8_t> f2 = DecodeFrame(path, 2, "rgba64le");
  ASSERT_EQ(f2.size(), 8u * w * h);
  // The small frame ends at row 16. Counting from row 18 leaves out the rows next to that edge,
  // where a lossy codec can smear the blue of 200 into the black.
  EXPECT_NEAR(MeanOf(f2, w, h / 2 + 2, h, 2), 0, 6);
}

TEST(QTMovieOutput, RawFramesAreFlippedAndOpaque) {
  QM_NEED_FFMPEG();
  std::string dir = TestFolder();
  std::string path = dir + "/raw.mov";
  const int w = 16, h = 16;
  // Pixels are four bytes with red first and blue third, unlike the blue-first rows of PutRow8.
  std::vector<uint8_t> px(4 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[4 * (y * w + x)];
      // Bottom rows (given first) red, top rows blue; alpha 0 is ignored.
      p[0] = y < h / 2 ? 220 : 0, p[1] = 0, p[2] = y < h / 2 ? 0 : 220, p[3] = 0;
    }
  {
    QTMovieOutput out(0);
    SaveSeqJob job = MovieJob(path, w, h, 25, "qtmov: <prores4444>,75,1,-1");
    ASSERT_EQ(out.Configure(&job), 1);
    // The codec could carry alpha, yet a raw frame is laid out with three channels, so the zero
    // alpha bytes can't make the picture transparent.
    ASSERT_EQ(out.WriteFrame(px.data(), 255), 1);
    ASSERT_EQ(out.FrameChannels(), 3);
    ASSERT_EQ(out.Finish(), 1);
  }
  std::vector<uint8_t> f = DecodeFrame(path, 0, "rgba64le");
  ASSERT_EQ(f.size(), 8u * w * h);
  // With h of 16 this averages rows 0 to 6 and the next line rows 9 to 15. Rows 7 and 8 touch the
  // colour change and are left out, as compression mixes them.
  EXPECT_NEAR(MeanOf(f, w, 0, h / 2 - 1, 2), 220, 6);  // top: blue
  EXPECT_NEAR(MeanOf(f, w, h / 2 + 1, h, 0), 220, 6);  // bottom: red
}

// A response in one of the fetchers' layouts over caller-owned pixels.
struct FakeResp : ABResp {
  // Owns the memory that `pixels` points to. Copying the struct or resizing this vector would
  // leave `pixels` pointing at the old storage, so the tests pass these objects by address.
  std::vector<uint8_t> bytes;
  // Rows are packed without padding: 37 pixels of 64 bits make 296 bytes a row.
  FakeResp(int bits, int bpp, int w, int h, int channels) : bytes(static_cast<size_t>(bpp / 8) * w * h) {
    bitsPerComponent = bits;
    bitsPerPixel = bpp;
    bytesPerRow = bpp / 8 * w;
    this->channels = channels;
    pixels = bytes.data();
  }
};

TEST(QTReader, BothSixteenBitOrdersConvertAlike) {
  const int w = 37, h = 3;
  // Both have 64 bits a pixel, so the component value tells them apart: 16 means little-endian R,
  // G, B, A and 17 means big-endian A, R, G, B.
  FakeResp le(16, 64, w, h, 4), be(17, 64, w, h, 4);
  for (int i = 0; i < w * h; ++i) {
    // Red wraps past 65535 from i = 66, where 66001 becomes 465; the cast here and in the check
    // below wrap alike. Alpha reaches 32930 at the last pixel, i = 110, and never wraps.
    uint16_t v[4] = {static_cast<uint16_t>(i * 1000 + 1), static_cast<uint16_t>(60000 - i * 7),
                     static_cast<uint16_t>(i * 333), static_cast<uint16_t>(0x1234 + i * 0x101)};
    for (int k = 0; k < 4; ++k) {  // little-endian R, G, B, A
      le.bytes[8 * i + 2 * k] = v[k] & 0xFF;
      le.bytes[8 * i + 2 * k + 1] = v[k] >> 8;
    }
    // Entry k names the channel stored in slot k, so slot 0 takes v[3], the alpha, and slot 1
    // takes v[0], the red.
    const int order[4] = {3, 0, 1, 2};  // big-endian A, R, G, B
    for (int k = 0; k < 4; ++k) {
      be.bytes[8 * i + 2 * k] = v[order[k]] >> 8;
      be.bytes[8 * i + 2 * k + 1] = v[order[k]] & 0xFF;
    }
  }
  std::unique_ptr<ImgBuffer> a(new Generic48(w, h, nullptr, 0)), b(new Generic48(w, h, nullptr, 0));
  a->AllocAlpha(kAlphaPlane);
  b->AllocAlpha(kAlphaPlane);
  ASSERT_EQ(QTReader::ConvertFrame(&le, a.get(), true), 1);
  ASSERT_EQ(QTReader::ConvertFrame(&be, b.get(), true), 1);
  // GetRow16 fills four values a pixel with red first, whereas GetRow8 gives three bytes with blue
  // first.
  std::vector<uint16_t> ra(4 * w), rb(4 * w);
  std::vector<uint8_t> aa(w), ab(w);
  for (int y = 0; y < h; ++y) {
    a->GetRow16(0, y, w, ra.data());
    b->GetRow16(0, y, w, rb.data());
    a->GetAlphaRow(0, y, w, aa.data());
    b->GetAlphaRow(0, y, w, ab.data());
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(ra[4 * x + k], rb[4 * x + k]);
      // Comparing the two buffers alone would pass if both were wrong in the same way, so red is
      // also held to the source value.
      EXPECT_EQ(ra[4 * x], static_cast<uint16_t>(i * 1000 + 1));
      EXPECT_EQ(aa[x], ab[x]);
      // The alpha plane has 8 bits and keeps the high byte: 0x1234 of pixel 0 becomes 0x12.
      EXPECT_EQ(aa[x], (0x1234 + i * 0x101) >> 8);
    }
  }
  FakeResp odd(12, 48, w, h, 3);
  // A layout of 12 bits a component is unknown to ConvertFrame, which reports 0.
  EXPECT_EQ(QTReader::ConvertFrame(&odd, a.get(), false), 0);
}

// 8-bit frames land as the per-pixel reorder gives them, byte for byte:
// lengths around the vector step and the 256-pixel blocks (1000: the last
// block holds 232 at 768), into a bitmap buffer (written directly) and a
// 16-bit one (through its rows).
TEST(QTReader, EightBitFramesLandByteForByte) {
  // The fixed seed makes a failing pixel come back on the next run.
  std::mt19937 rng(4);
  for (int w : {1, 5, 6, 7, 1000, 1921}) {
    const int h = 3;
    FakeResp argb(8, 32, w, h, 0), rgb(8, 24, w, h, 0);
    for (uint8_t& v : argb.bytes) v = static_cast<uint8_t>(rng());
    // The 24-bit frame is the 32-bit one without its leading alpha byte, hence the + 1. Both must
    // therefore land as the same picture, and one reference serves for both.
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k) rgb.bytes[3 * i + k] = argb.bytes[4 * i + 1 + k];
    for (FakeResp* resp : {&argb, &rgb})
      for (bool wide : {false, true}) {
        SCOPED_TRACE(std::to_string(w) + (resp == &argb ? " argb" : " rgb") + (wide ? " 16-bit" : " 8-bit"));
        // The two buffer classes are different pointer types, so one arm is cast to the base to
        // give the conditional a common type.
        std::unique_ptr<ImgBuffer> buf(wide ? static_cast<ImgBuffer*>(new Generic48(w, h, nullptr, 0))
                                            : new Generic24(w, h, nullptr, 0));
        ASSERT_EQ(QTReader::ConvertFrame(resp, buf.get(), false), 1);
        std::vector<uint8_t> row(3 * w);
        for (int y = 0; y < h; ++y) {
          buf->GetRow8(0, y, w, row.data());
          for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(row[3 * x + 2 - k], argb.bytes[4 * (y * w + x) + 1 + k]) << x;
        }
      }
  }
}

// The source is encoded without loss (-qp 0) and without chroma subsampling, so the reader and
// ffmpeg should differ by little more than the rounding of the colour conversion. 0.4 seconds at
// 25 frames a second make the 10 frames.
TEST(QTReader, ReadsAMovieAsFfmpegDecodesIt) {
  QM_NEED_FFMPEG();
  std::string path = Movie("qtr_h264.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -c:v libx264 "
                                           "-pix_fmt yuv444p -qp 0");
  ASSERT_FALSE(path.empty());
  // The capture has to be in place before Open, which sends the record.
  UsageCapture usage;
  QTReader r;
  r.SetWriteIndex(0);
  Str p(path.c_str());
  ASSERT_EQ(r.Open(&p), 1);
  // One record of the open, its fields in order.
  const auto opens = usage.Named("QTReaderOpen");
  ASSERT_EQ(opens.size(), 1u);
  const AnalyticsFields& f = opens[0].fields;
  // These eight values follow from the movie, such as 64/48 written as 1.333. The last two fields
  // depend on the machine and are checked separately below.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"Width", "64"}, {"Height", "48"}, {"Length", "10"}, {"Aspect", "1.333"}, {"Rate", "25.000"},
      {"Depth", "8"},  {"IsProRes", "no"}, {"HasAlpha", "no"}};
  ASSERT_EQ(f.Count(), 10);
  for (size_t i = 0; i < known.size(); ++i) EXPECT_EQ(f.fields[i], known[i]) << i;
  EXPECT_STREQ(f.Key(8), "HardwareDecode");
  EXPECT_TRUE(std::string(f.Value(8)) == "yes" || std::string(f.Value(8)) == "no") << f.Value(8);
  EXPECT_STREQ(f.Key(9), "DecodeModes");
  EXPECT_EQ(std::string(f.Value(9)), std::to_string(MovieDecodeModes()));
  EXPECT_TRUE(usage.Named("QTReaderEvent").empty());
  EXPECT_EQ(r.Width(), 64);
  EXPECT_EQ(r.Height(), 48);
  EXPECT_EQ(r.FrameCount(), 10);
  EXPECT_NEAR(r.FrameRate(), 25, 1e-9);
  EXPECT_EQ(r.TypeCode(), 'q');
  ReadOptions o;
  o.alphaRequest = 1;
  // Valid frames are 0 to 9; one below and one past the end both give null.
  EXPECT_EQ(r.ReadFrame(-1, &o), nullptr);
  EXPECT_EQ(r.ReadFrame(10, &o), nullptr);
  std::unique_ptr<ImgBuffer> b(r.ReadFrame(0, &o));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetAlphaFormat(), kAlphaRemoved);  // an 8-bit movie has no alpha
  EXPECT_STREQ(b->MetaFind("timestamp"), "0.000000");
  std::unique_ptr<ImgBuffer> b3(r.ReadFrame(3, &o));
  ASSERT_NE(b3, nullptr);
  // Frame 3 at 25 frames a second starts at 3/25, which is 0.12 seconds.
  EXPECT_STREQ(b3->MetaFind("timestamp"), "0.120000");
  std::vector<uint8_t> want = DecodeFrame(path, 3, "rgb24");
  ASSERT_EQ(want.size(), 64u * 48 * 3);
  std::vector<uint8_t> row(3 * 64);
  int worst = 0;
  for (int y = 0; y < 48; ++y) {
    b3->GetRow8(0, y, 64, row.data());
    // The buffer's row is blue first and ffmpeg's rgb24 is red first, so channel k is found at 2 -
    // k.
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(row[3 * x + 2 - k] - want[3 * (64 * y + x) + k]));
  }
  EXPECT_LE(worst, 3);
}

TEST(QTReader, FallsBackToTheImageGenerator) {
  QM_NEED_FFMPEG();
  std::string path = Movie("qtr_h264.ts", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 -c:v libx264 "
                                          "-pix_fmt yuv420p -f mpegts");
  ASSERT_FALSE(path.empty());
  // The fallback is told in the error log.
  std::string logPath = TestFolder() + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, logPath.c_str(), false);
  ErrorLog* saved = TheErrorLog;
  // The global now points to a local object. It is put back before the first ASSERT that follows,
  // since a failing ASSERT returns at once and would leave it dangling.
  TheErrorLog = &log;
  UsageCapture usage;
  QTReader r;
  r.SetWriteIndex(0);
  Str p(path.c_str());
  const int opened = r.Open(&p);
  // Flushed before the file is read back, so that the line being looked for has reached the disk.
  ErrorLog::Flush(&log);
  TheErrorLog = saved;
  ASSERT_EQ(opened, 1);
  // Open succeeds either way for the caller; the type of the fetcher is what shows that the
  // fallback did the work.
  EXPECT_NE(dynamic_cast<AVfetch*>(r.Fetcher()), nullptr);
  EXPECT_NE(ReadTextFile(logPath).find("QTfetch used AVfetch"), std::string::npos);
  // The fallback's event instead of the open's record.
  EXPECT_TRUE(usage.Named("QTReaderOpen").empty());
  const auto events = usage.Named("QTReaderEvent");
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].fields.Count(), 1);
  EXPECT_STREQ(events[0].fields.Key(0), "Message");
  EXPECT_STREQ(events[0].fields.Value(0), "Successful AVfetch open");
  ReadOptions o;
  std::unique_ptr<ImgBuffer> b(r.ReadFrame(1, &o));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Wid(), 64);
  QTReader missing;
  Str none("/nonexistent/movie.mov");
  // With no file at all the fallback can't help either, and Open reports 0.
  EXPECT_EQ(missing.Open(&none), 0);
}

}  // namespace
