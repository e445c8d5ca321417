// The movie fetchers against movies made by ffmpeg, with ffmpeg's own
// decode as the pixel oracle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/globals.h"
#include "image/abfetch.h"
#include "image/avfetch.h"
#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlrows.h"
#include "image/bvfetch.h"
#include "image/frametimes.h"
#include "image/tests/movietool.h"

namespace {

using movietool::Movie;

// 30 frames of a moving test picture, small enough to keep the suite quick.
const std::string kSrc = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1.2";
std::string SrcAt(const char* rate, const char* duration = "1.2") {
  return std::string("-f lavfi -i testsrc2=size=64x48:rate=") + rate + ":duration=" + duration;
}
// Colour tags go on the frames: the encoders take them from there.
std::string Tags(const char* primaries, const char* transfer, const char* matrix) {
  return std::string(" -vf setparams=color_primaries=") + primaries + ":color_trc=" + transfer +
         ":colorspace=" + matrix;
}
// The same with an alpha ramp from left to right.
std::string AlphaSrc(const char* rate) {
  return SrcAt(rate) + " -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*X/W'\"";
}

std::unique_ptr<BVfetch> OpenBV(const std::string& path) {
  auto f = std::make_unique<BVfetch>();
  if (!f->Open(path.c_str())) return nullptr;
  return f;
}

std::string Meta(ABfetch* f, const char* key) {
  for (int i = 0; i < f->MetaCount(); ++i)
    if (!std::strcmp(f->MetaKey(i), key)) return f->MetaValue(i);
  return "";
}

// The largest difference of any sample between our frame and ffmpeg's, at
// 8 bits (codec rounding differs below that). 8-bit frames are A, R, G, B
// bytes like ffmpeg's argb; 16-bit ones (A, R, G, B big-endian, or R, G,
// B, A little-endian) compare against ffmpeg's rgba64le.
int MaxDiff(const ABResp* r, int width, int height, const std::vector<uint8_t>& ref) {
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row =
        static_cast<const uint8_t*>(r->pixels) + static_cast<size_t>(y) * r->bytesPerRow;
    for (int x = 0; x < width; ++x) {
      size_t px = static_cast<size_t>(y) * width + x;
      for (int c = 0; c < 4; ++c) {
        int ours, theirs;
        if (r->bitsPerComponent == 8) {
          ours = row[4 * x + c];
          theirs = ref[px * 4 + c];
        } else {
          const uint8_t* p = row + 8 * x;
          if (r->bitsPerComponent == 17) {
            int k = (c + 1) % 4;  // R, G, B, A of ffmpeg's in A, R, G, B
            ours = p[2 * k];
          } else {
            ours = p[2 * c + 1];
          }
          theirs = ref[px * 8 + 2 * c + 1];
        }
        worst = std::max(worst, std::abs(ours - theirs));
      }
    }
  }
  return worst;
}

// The ProRes row conversion's AVX2 twin gives the plain loop's bytes, for
// 4:2:2 and 4:4:4, with and without alpha, over every length of the last
// vector and samples past the legal ranges.
TEST(MovieRows, VectorTwinGivesThePlainBytes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(5);
  const int coefficients[4] = {117489, 138438, 13975, 34925};
  for (bool full : {false, true})
    for (int shift : {0, 1})
      for (bool alpha : {false, true})
        for (int n : {1, 7, 16, 33, 300, 517}) {
          std::vector<uint16_t> y(n), cb(n), cr(n), a(n);
          for (int x = 0; x < n; ++x) y[x] = rng() % 1024, cb[x] = rng() % 1024, cr[x] = rng() % 1024, a[x] = rng() % 1024;
          AvlYuvRow row{y.data(), cb.data(), cr.data(), alpha ? a.data() : nullptr, shift};
          const AvlYuvMatrix m = AvlMatrixOf10Bit(coefficients, full);
          std::vector<uint8_t> plain(8 * n + 8, 0xAB), vector(8 * n + 8, 0xAB);
          avlplain::Yuv10ToArgb64BE(row, n, m, plain.data());
          avlavx2::Yuv10ToArgb64BE(row, n, m, vector.data());
          EXPECT_EQ(plain, vector) << full << shift << alpha << n;
          EXPECT_EQ(plain[8 * n], 0xAB);  // nothing past the row
        }
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override { DecodeModesOverride = -1; }
};

// ---- pure rules -------------------------------------------------------------------

TEST(FrameRules, RateSnapping) {
  struct Case {
    double in, out;
  } cases[] = {{29.9701, 29.97},   {24.003, 24},      {23.9762, 23.976}, {12.5, 12.5},
               {59.9405, 59.94},   {119.883, 119.88}, {239.757, 239.76}, {25.004, 25},
               {23.9766, 23.9766}, {30.006, 30.006}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SnapFrameRate(c.in), c.out) << c.in;
}

TEST(FrameRules, TimecodeTexts) {
  struct Case {
    int32_t v, q, flags;
    const char* text;
  } cases[] = {
      {1800, 30, 1, "0:01:00;02"},    {17982, 30, 1, "0:10:00;00"}, {86399, 24, 0, "0:59:59:23"},
      {-1, 24, 2, "23:00:00:01"},     {-1, 24, 6, "-0:00:00:01"},   {-25, 25, 0, "-0:00:01:00"},
      {2073600, 24, 2, "0:00:00:00"}, {90000, 25, 0, "1:00:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimecode(c.v, c.q, c.flags), c.text) << c.v << " " << c.flags;
  EXPECT_EQ(FormatTimecode(5, 0, 0), "");  // no quanta: no text
}

TEST(FrameRules, TimecodeCountsOnAfterTheTrack) {
  std::vector<int32_t> one = {90000};
  EXPECT_EQ(TimecodeOfFrame(one, 0), 90000);
  EXPECT_EQ(TimecodeOfFrame(one, 5), 90005);
  std::vector<int32_t> three = {10, 20, 30};
  EXPECT_EQ(TimecodeOfFrame(three, 1), 20);
  EXPECT_EQ(TimecodeOfFrame(three, 4), 32);
}

TEST(FrameRules, TableKeepsSortedDistinctTimesAcrossChunks) {
  std::vector<int64_t> values;
  for (int i = 0; i < 700; ++i) values.push_back(i * 3);
  std::vector<int64_t> shuffled = values;
  shuffled.insert(shuffled.end(), values.begin(), values.begin() + 200);  // duplicates
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  FrameTimeTable table;
  for (int64_t v : shuffled) table.Insert(AvlTime::Make(v, 600));
  // The same time in another timescale is the same time.
  table.Insert(AvlTime::Make(6 * 100, 1200));
  ASSERT_EQ(table.Count(), 700);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(table.At(i).value, values[i]) << i;
  EXPECT_FALSE(table.At(700).IsValid());
  EXPECT_FALSE(table.At(-1).IsValid());
}

TEST(FrameRules, EditRuleUsesTheSampleMiddle) {
  // Media 10..20 s is shown at 100..110 s.
  AvlTimeMapping m{{AvlTime::Make(10, 1), AvlTime::Make(10, 1)},
                   {AvlTime::Make(100, 1), AvlTime::Make(10, 1)}};
  std::vector<AvlTimeMapping> segs = {m};
  struct Case {
    int64_t ptsMs, durMs;
    bool visible;
    int64_t mappedMs;
  } cases[] = {
      {9000, 4000, true, 99000},    // starts before the segment, middle inside
      {8000, 2000, false, 0},       // middle at 9 s: outside
      {15000, 1000, true, 105000},  //
      {19000, 4000, false, 0},      // middle at 21 s: outside
      {19500, -1, true, 109500},    // no duration: the start itself decides
  };
  for (const Case& c : cases) {
    AvlTime out;
    AvlTime dur = c.durMs < 0 ? AvlTime::Invalid() : AvlTime::Make(c.durMs, 1000);
    bool vis = MapSampleTime(segs, AvlTime::Make(c.ptsMs, 1000), dur, true, &out);
    EXPECT_EQ(vis, c.visible) << c.ptsMs;
    if (vis) {
      EXPECT_EQ(AvlTimeCompare(out, AvlTime::Make(c.mappedMs, 1000)), 0)
          << c.ptsMs << " " << out.value;
    }
  }
  AvlTime kept;
  EXPECT_TRUE(MapSampleTime({}, AvlTime::Make(3, 1), AvlTime::Invalid(), true, &kept));
  EXPECT_EQ(kept.value, 3);
  // Unmapped, a visible sample keeps its own time.
  EXPECT_TRUE(MapSampleTime(segs, AvlTime::Make(15, 1), AvlTime::Invalid(), false, &kept));
  EXPECT_EQ(kept.value, 15);
}

TEST(FrameRules, TimingFileNames) {
  EXPECT_EQ(TimingFilePath("/a/b.mov", ".bvtimes"), "/a/b.bvtimes");
  EXPECT_EQ(TimingFilePath("/a.b/c", ".avtimes"), "/a.b/c.avtimes");
  EXPECT_EQ(TimingFilePath("/a/b.c.mp4", ".bvtimes"), "/a/b.c.bvtimes");
}

// ---- opening movies ------------------------------------------------------------

struct OpenCase {
  const char* name;
  std::string args;
  int frames;
  double rate;
  int depth, alpha, proResKind;
  const char* compression;
  const char* colorimetry;
};

TEST_F(MovieTest, OpensEachCodecWithItsProperties) {
  QM_NEED_FFMPEG();
  const OpenCase cases[] = {
      {"h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2", 30, 25, 0, 0, 0, "", ""},
      {"hevc.mov",
       SrcAt("30000/1001") + " -c:v libx265 -x265-params log-level=none -pix_fmt yuv420p", 36,
       29.97, 0, 0, 0, "", ""},
      {"prores422.mov",
       SrcAt("24000/1001") + " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le" +
           Tags("bt709", "bt709", "bt709"),
       29, 23.976, 2, 0, 1, "Apple ProRes 422", "R.709"},
      {"prores4444a.mov", AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 29,
       24, 2, 1, 2, "Apple ProRes 4444", ""},
      {"prores2020.mov",
       SrcAt("24") + " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le" +
           Tags("bt2020", "bt709", "smpte170m"),
       29, 24, 2, 0, 1, "Apple ProRes 422 HQ", ""},
      {"mjpeg.mov", SrcAt("25/2", "2.4") + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 30, 12.5, 0, 0,
       0, "", ""},
      {"h264.mkv", SrcAt("24") + " -c:v libx264 -pix_fmt yuv420p -bf 2", 29, 24, 0, 0, 0, "", ""},
      {"mpeg2.mxf", kSrc + " -c:v mpeg2video -g 6 -bf 2", 30, 25, 0, 0, 0, "", ""},
      {"mjpeg.avi", kSrc + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 30, 25, 0, 0, 0, "", ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Movie(c.name, c.args);
    ASSERT_FALSE(path.empty());
    auto f = OpenBV(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Width(), 64);
    EXPECT_EQ(f->Height(), 48);
    EXPECT_DOUBLE_EQ(f->Aspect(), 64.0 / 48.0);
    EXPECT_EQ(f->FrameCount(), c.frames);
    EXPECT_EQ(std::to_string(f->FrameCount()),
              movietool::Probe(path, "stream", "nb_read_frames -count_frames"));
    // Matroska's millisecond times measure a rate that is not snapped.
    EXPECT_NEAR(f->FrameRate(), c.rate, std::strstr(c.name, ".mkv") ? 0.02 : 1e-12);
    EXPECT_EQ(f->DepthCode(), c.depth);
    EXPECT_EQ(f->HasAlpha(), c.alpha);
    EXPECT_EQ(f->ProResKind(), c.proResKind);
    EXPECT_EQ(f->HardwareDecode(), 0);
    EXPECT_EQ(Meta(f.get(), "compression"), c.compression);
    EXPECT_EQ(Meta(f.get(), "colorimetry"), c.colorimetry);
    if (!c.proResKind) {
      EXPECT_EQ(f->MetaCount(), 0);  // only ProRes movies carry metadata
    }
    f->Cancel();
  }
}

TEST_F(MovieTest, ProResColourTextsAndMovieMetadata) {
  QM_NEED_FFMPEG();
  std::string path =
      Movie("prores709meta.mov", SrcAt("24", "0.4") +
                                     " -c:v prores_ks -profile:v 2 -metadata title=Harbour" +
                                     Tags("bt709", "bt709", "bt709"));
  auto f = OpenBV(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(Meta(f.get(), "ColorPrimaries"), "ITU_R_709_2");
  EXPECT_EQ(Meta(f.get(), "TransferFunction"), "ITU_R_709_2");
  EXPECT_EQ(Meta(f.get(), "YCbCrMatrix"), "ITU_R_709_2");
  EXPECT_EQ(Meta(f.get(), "title"), "Harbour");
  EXPECT_EQ(f->MetaKey(f->MetaCount()), nullptr);
  EXPECT_EQ(f->MetaValue(-1), nullptr);
}

TEST_F(MovieTest, DecodeModesChooseTheProResDepth) {
  QM_NEED_FFMPEG();
  std::string path = Movie("prores4444a.mov",
                           AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le");
  struct Case {
    int mode, depth;
  } cases[] = {{23, 2}, {32, 1}, {21, 0}, {0, 0}, {12, 1}, {10, 0}, {99, 0}};
  for (const Case& c : cases) {
    DecodeModesOverride = c.mode;
    auto f = OpenBV(path);
    ASSERT_TRUE(f) << c.mode;
    EXPECT_EQ(f->DepthCode(), c.depth) << c.mode;
  }
  // An H.264 movie always gets the 8-bit session.
  DecodeModesOverride = 23;
  auto h = OpenBV(Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->DepthCode(), 0);
}

// ---- pixels ----------------------------------------------------------------------

struct PixelCase {
  const char* name;
  std::string args;
  int tolerance;  // 8-bit levels; codec rounding where our scaler and ffmpeg's differ
};

TEST_F(MovieTest, FramesDecodeToFfmpegsPixels) {
  QM_NEED_FFMPEG();
  const PixelCase cases[] = {
      {"h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2", 2},
      {"hevc.mov",
       SrcAt("30000/1001") + " -c:v libx265 -x265-params log-level=none -pix_fmt yuv420p", 2},
      {"mjpeg.mov", SrcAt("25/2", "2.4") + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 2},
      {"prores4444a.mov", AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 2},
      {"h264.mkv", SrcAt("24") + " -c:v libx264 -pix_fmt yuv420p -bf 2", 2},
      {"mpeg2.mxf", kSrc + " -c:v mpeg2video -g 6 -bf 2", 2},
      {"mjpeg.avi", kSrc + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 2},
  };
  // Forward, a jump ahead, then backwards across a key frame.
  const int order[] = {0, 1, 2, 7, 8, 20, 3, 28, 27, 5};
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Movie(c.name, c.args);
    auto f = OpenBV(path);
    ASSERT_TRUE(f);
    std::vector<uint8_t> frames;  // every frame by one run of ffmpeg, once its format is known
    for (int n : order) {
      SCOPED_TRACE(n);
      ABResp* r = nullptr;
      ASSERT_EQ(f->FetchFrame(n, 1, &r), 1);
      std::unique_ptr<ABResp> keep(r);
      bool wide = r->bitsPerComponent != 8;
      const size_t size = 64u * 48u * (wide ? 8 : 4);
      if (frames.empty()) frames = movietool::DecodeFrames(path, wide ? "rgba64le" : "argb");
      ASSERT_GE(frames.size(), (n + 1) * size);
      const std::vector<uint8_t> ref(frames.begin() + n * size, frames.begin() + (n + 1) * size);
      EXPECT_LE(MaxDiff(r, 64, 48, ref), c.tolerance);
      EXPECT_NEAR(r->seconds, n / f->FrameRate(), 1e-3);  // Matroska counts milliseconds
    }
  }
}

TEST_F(MovieTest, AlphaTravelsInTheFourthChannel) {
  QM_NEED_FFMPEG();
  auto f = OpenBV(Movie("prores4444a.mov",
                        AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le"));
  ASSERT_TRUE(f);
  ABResp* r = nullptr;
  ASSERT_EQ(f->FetchFrame(4, 1, &r), 1);
  std::unique_ptr<ABResp> keep(r);
  EXPECT_EQ(r->bitsPerComponent, 17);
  EXPECT_EQ(r->bitsPerPixel, 64);
  EXPECT_EQ(r->channels, 4);
  // Alpha ramps up from the left edge; samples are big-endian, alpha first.
  const uint8_t* row = static_cast<const uint8_t*>(r->pixels) + 10 * r->bytesPerRow;
  int left = row[0] << 8 | row[1], right = row[8 * 63] << 8 | row[8 * 63 + 1];
  EXPECT_LT(left, 2000);
  EXPECT_GT(right, 60000);
}

// ---- pixels made on the asking threads -------------------------------------------

// A frame's rows as the response holds them, without the rows' padding.
std::vector<uint8_t> RowsOf(const ABResp* r, int width, int height) {
  const size_t used = static_cast<size_t>(width) * r->bitsPerPixel / 8;
  std::vector<uint8_t> rows(used * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(rows.data() + used * y,
                static_cast<const uint8_t*>(r->pixels) + size_t(r->bytesPerRow) * y, used);
  return rows;
}

// Frames fetched in two halves (the decoder's turn one caller at a time,
// the pixels made on four threads at once, each frame asked for twice in a
// row so that two threads may make one frame's pixels together) equal the
// frames fetched whole one by one, byte for byte. So do responses whose
// pixels are made after their fetcher is gone; one never made is only
// deleted. 8-bit H.264 with B-frames, ProRes 4444 with alpha in both
// 16-bit layouts (the own converter and the scaler).
TEST_F(MovieTest, PixelsMadeOnSeveralThreadsEqualFramesFetchedInTurn) {
  QM_NEED_FFMPEG();
  struct Case {
    const char* name;
    std::string args;
    int modes, depth;
  };
  const std::string alpha = AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le";
  const Case cases[] = {{"h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2", 23, 0},
                        {"prores4444a.mov", alpha, 23, 2},
                        {"prores4444a.mov", alpha, 32, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.modes);
    DecodeModesOverride = c.modes;
    const std::string path = Movie(c.name, c.args);
    auto inTurn = OpenBV(path), split = OpenBV(path);
    ASSERT_TRUE(inTurn && split);
    ASSERT_EQ(split->DepthCode(), c.depth);
    const int n = inTurn->FrameCount(), w = inTurn->Width(), h = inTurn->Height();
    std::vector<std::vector<uint8_t>> want(n);
    for (int f = 0; f < n; ++f) {
      ABResp* r = nullptr;
      ASSERT_EQ(inTurn->FetchFrame(f, 1, &r), 1);
      want[f] = RowsOf(r, w, h);
      delete r;
    }
    std::mutex turn;
    std::atomic<int> nextAsk{0}, wrong{0}, missing{0};
    BVfetch* fp = split.get();
    auto worker = [&] {
      for (int k; (k = nextAsk++) < 2 * n;) {
        const int f = k / 2;
        ABResp* r = nullptr;
        {
          std::lock_guard<std::mutex> lock(turn);
          fp->FetchDecoded(f, 1, &r);
        }
        std::unique_ptr<ABResp> keep(r);
        if (!r || !r->MakePixels())
          ++missing;
        else if (RowsOf(r, w, h) != want[f])
          ++wrong;
      }
    };
    EXPECT_TRUE(movietool::Within(60, [&] {
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
      for (std::thread& t : threads) t.join();
    }));
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    ABResp *late = nullptr, *abandoned = nullptr;
    ASSERT_EQ(split->FetchDecoded(n - 1, 1, &late), 1);
    ASSERT_EQ(split->FetchDecoded(n - 2, 1, &abandoned), 1);
    std::unique_ptr<ABResp> keepLate(late);
    delete abandoned;
    split.reset();
    ASSERT_TRUE(late->MakePixels());
    EXPECT_EQ(RowsOf(late, w, h), want[n - 1]);
  }
}

TEST_F(MovieTest, SequentialReadingDecodesOneSampleAFrame) {
  QM_NEED_FFMPEG();
  auto f = OpenBV(Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"));
  ASSERT_TRUE(f);
  for (int n = 0; n < 10; ++n) {
    ABResp* r = nullptr;
    ASSERT_EQ(f->FetchFrame(n, 0, &r), 1);
    delete r;
  }
  long before = f->SamplesDecoded();
  for (int n = 10; n < 13; ++n) {
    ABResp* r = nullptr;
    ASSERT_EQ(f->FetchFrame(n, 0, &r), 1);
    delete r;
  }
  EXPECT_EQ(f->SamplesDecoded() - before, 3);
  // Again the same frame: no decoding at all.
  ABResp* r = nullptr;
  ASSERT_EQ(f->FetchFrame(12, 0, &r), 1);
  delete r;
  EXPECT_EQ(f->SamplesDecoded() - before, 3);
  // On to the end: the frames the decoder still holds there (as many as its
  // threads) come out as they are asked for, so none is dropped and decoded
  // again; every sample is decoded once.
  for (int n = 13; n < f->FrameCount(); ++n) {
    ASSERT_EQ(f->FetchFrame(n, 0, &r), 1) << n;
    delete r;
  }
  EXPECT_EQ(f->SamplesDecoded(), f->FrameCount());
}

TEST_F(MovieTest, OutOfRangeFramesGiveNothing) {
  QM_NEED_FFMPEG();
  auto f = OpenBV(Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"));
  ASSERT_TRUE(f);
  for (int n : {-1, f->FrameCount()}) {
    ABResp* r = reinterpret_cast<ABResp*>(1);
    EXPECT_EQ(f->FetchFrame(n, 0, &r), 0);
    EXPECT_EQ(r, nullptr);
  }
}

TEST_F(MovieTest, StreamsWithoutAnIndexAreLeftToTheGenerator) {
  QM_NEED_FFMPEG();
  std::string path = Movie("h264.ts", kSrc + " -c:v libx264 -pix_fmt yuv420p -f mpegts");
  BVfetch f;
  EXPECT_EQ(f.Open(path.c_str()), 0);
  EXPECT_EQ(f.Open((TestFolder() + "/missing.mov").c_str()), 0);
}

// ---- the sample table -----------------------------------------------------------

// The packets ffprobe reads of a movie's stream (`select`, as -select_streams
// takes it), as the open's pass over the packets took them: a time the
// packet lacks is its decode time.
std::vector<AvlSampleInfo> ProbedPackets(const std::string& path, const std::string& select) {
  const std::string out = movietool::Capture(
      movietool::Ffprobe() + " -v error -select_streams " + select +
      " -show_entries packet=pts,dts,duration,pos,flags -of compact=p=0 '" + path + "'");
  std::vector<AvlSampleInfo> packets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> field;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');)
      if (const size_t eq = part.find('='); eq != std::string::npos)
        field[part.substr(0, eq)] = part.substr(eq + 1);
    auto number = [&](const char* key) {
      const std::string& v = field[key];
      return v.empty() || v == "N/A" ? AvlSampleInfo::kNoTime
                                     : std::strtoll(v.c_str(), nullptr, 10);
    };
    AvlSampleInfo s;
    s.dts = number("dts");
    s.pts = number("pts") == AvlSampleInfo::kNoTime ? s.dts : number("pts");
    s.duration = number("duration") == AvlSampleInfo::kNoTime ? 0 : number("duration");
    s.pos = number("pos") == AvlSampleInfo::kNoTime ? -1 : number("pos");
    s.sync = field["flags"].find('K') != std::string::npos;
    s.discard = field["flags"].find('D') != std::string::npos;
    packets.push_back(s);
  }
  return packets;
}

// An open builds its frame table from the container's sample tables where
// it has them, and from a pass over the packets elsewhere: either way every
// sample's times, duration, place and flags are those of the packets
// ffprobe reads, on the shots the tests use (B-frames with an edit list,
// intra-only codecs, variable frame rates, a timecode track, a movie with
// its index first, sound beside, fragments, a composition offsets box
// claiming more entries than it holds, other containers). A plain MP4 or
// MOV of some megabytes is opened reading at most 5 % of it (it read all of
// it).
TEST_F(MovieTest, OpensWithTheFrameTableOfThePackets) {
  QM_NEED_FFMPEG();
  // A noisy picture, so the frames hold megabytes as a shot's do.
  const std::string noisy =
      "-f lavfi -i testsrc2=size=640x360:rate=24:duration=6 -vf noise=alls=60:allf=t";
  struct Case {
    const char* name;
    std::string args;
    const char* timecode;  // -select_streams of a timecode track, or null
    bool plain;            // read at most 5 % of it
    bool offsetsClaimMore = false;  // its composition offsets box claims 2^24 entries
  } const cases[] = {
      {"h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2", nullptr, false},
      {"hevc.mov",
       SrcAt("30000/1001") + " -c:v libx265 -x265-params log-level=none -pix_fmt yuv420p", nullptr,
       false},
      {"prores4444a.mov", AlphaSrc("24") + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le",
       nullptr, false},
      {"mjpeg.mov", SrcAt("25/2", "2.4") + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", nullptr, false},
      {"faststart.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -bf 3 -movflags +faststart", nullptr,
       false},
      {"vfr.mp4",
       kSrc + " -vf \"setpts='N*N*40/TB/1000'\" -fps_mode passthrough -c:v libx264 -bf 2", nullptr,
       false},
      {"tc24.mov", SrcAt("24") + " -c:v mjpeg -timecode 01:00:00:00", "d:0", false},
      {"claims.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2", nullptr, false, true},
      {"audio.mp4", kSrc + " -f lavfi -i sine=duration=1.2 -c:v libx264 -bf 2 -c:a aac", nullptr,
       false},
      {"fragments.mp4", kSrc + " -c:v libx264 -bf 2 -g 6 -movflags frag_keyframe+empty_moov",
       nullptr, false},
      {"h264.mkv", SrcAt("24") + " -c:v libx264 -pix_fmt yuv420p -bf 2", nullptr, false},
      {"mpeg2.mxf", kSrc + " -c:v mpeg2video -g 6 -bf 2", nullptr, false},
      {"mjpeg.avi", kSrc + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", nullptr, false},
      {"noisy-h264.mp4", noisy + " -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -bf 2",
       nullptr, true},
      {"noisy-prores.mov", noisy + " -c:v prores_ks -profile:v 2", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Movie(c.name, c.args);
    ASSERT_FALSE(path.empty());
    if (c.offsetsClaimMore) {
      std::string bytes = ReadTextFile(path);
      const size_t at = bytes.find("ctts");
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at + 8, 4, std::string("\x00\xff\xff\xff", 4));
      WriteTextFile(path, bytes);
    }
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    ASSERT_TRUE(asset);
    std::vector<std::pair<const AvlTrack*, std::string>> tracks = {
        {asset->TracksWithKind(AvlMediaKind::kVisual).at(0), "v:0"}};
    if (c.timecode)
      tracks.push_back({asset->TracksWithKind(AvlMediaKind::kTimecode).at(0), c.timecode});
    for (const auto& [track, select] : tracks) {
      SCOPED_TRACE(select);
      const std::vector<AvlSampleInfo> probed = ProbedPackets(path, select);
      const std::vector<AvlSampleInfo>& ours = track->Samples();
      ASSERT_EQ(ours.size(), probed.size());
      ASSERT_GT(ours.size(), 0u);
      for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].pts, probed[i].pts);
        EXPECT_EQ(ours[i].dts, probed[i].dts);
        EXPECT_EQ(ours[i].duration, probed[i].duration);
        EXPECT_EQ(ours[i].pos, probed[i].pos);
        EXPECT_EQ(ours[i].sync, probed[i].sync);
        EXPECT_EQ(ours[i].discard, probed[i].discard);
      }
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (c.plain) {
      EXPECT_GT(st.st_size, 4 << 20);  // large enough for the bound to mean something
      EXPECT_LE(asset->BytesReadAtOpen(), st.st_size / 20);
    }
    EXPECT_GT(asset->BytesReadAtOpen(), 0);
  }
}

TEST_F(MovieTest, TwoVideoTracksOpenTheFirst) {
  QM_NEED_FFMPEG();
  std::string path = Movie("twotracks.mov", kSrc + " " + SrcAt("25", "0.4") +
                                                " -map 0 -map 1 -c:v mjpeg -pix_fmt yuvj420p");
  testing::internal::CaptureStderr();
  auto f = OpenBV(path);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameCount(), 30);
  EXPECT_NE(err.find("Found 2 tracks in one movie, using first"), std::string::npos);
}

// ---- timecodes -------------------------------------------------------------------

TEST_F(MovieTest, TimecodeTrackNumbersEveryFrame) {
  QM_NEED_FFMPEG();
  struct Case {
    const char* name;
    std::string args;
    int frame;
    const char* text;
  } cases[] = {
      {"tc24.mov", SrcAt("24") + " -c:v mjpeg -timecode 01:00:00:00", 0, "1:00:00:00"},
      {"tc24.mov", SrcAt("24") + " -c:v mjpeg -timecode 01:00:00:00", 5, "1:00:00:05"},
      {"tcdf.mov", SrcAt("30000/1001") + " -c:v mjpeg -timecode '00:00:59;28'", 2, "0:01:00;02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = OpenBV(Movie(c.name, c.args));
    ASSERT_TRUE(f);
    ABResp* r = nullptr;
    ASSERT_EQ(f->FetchFrame(c.frame, 0, &r), 1);
    std::unique_ptr<ABResp> keep(r);
    ASSERT_NE(r->timecode, nullptr);
    EXPECT_STREQ(r->timecode, c.text);
  }
  // Without a timecode track: none.
  auto plain = OpenBV(Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"));
  ABResp* r = nullptr;
  ASSERT_EQ(plain->FetchFrame(0, 0, &r), 1);
  EXPECT_EQ(r->timecode, nullptr);
  delete r;
}

// ---- timing side files -------------------------------------------------------------

class TimingFileTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    if (movietool::Ffmpeg().empty()) GTEST_SKIP() << "ffmpeg missing";
    movie = Movie("side.mov", SrcAt("25", "0.4") + " -c:v mjpeg");
    side = TimingFilePath(movie, ".bvtimes");
  }
  std::string movie, side;
};

TEST_F(TimingFileTest, WrittenOnceAndTrustedAfter) {
  ASSERT_TRUE(OpenBV(movie));
  std::string bytes = ReadTextFile(side);
  ASSERT_EQ(bytes.size(), 12u + 12u * 10u);
  // Frame times 0, 1/25, ...: a second open reads the file, not the movie.
  // A file with a shifted time proves it is read.
  std::string edited = bytes;
  edited[12 + 12 * 9] = static_cast<char>(edited[12 + 12 * 9] + 1);
  WriteTextFile(side, edited);
  auto f = OpenBV(movie);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameCount(), 10);
  EXPECT_EQ(ReadTextFile(side), edited);
}

TEST_F(TimingFileTest, StaleOrShortFilesAreRebuilt) {
  ASSERT_TRUE(OpenBV(movie));
  std::string good = ReadTextFile(side);
  // Fewer records than counted.
  WriteTextFile(side, good.substr(0, good.size() - 12));
  auto f = OpenBV(movie);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameCount(), 10);
  EXPECT_EQ(ReadTextFile(side), good);
  // Made for an older version of the movie.
  struct utimbuf times = {1000000000, 1000000000};
  ASSERT_EQ(utime(movie.c_str(), &times), 0);
  ASSERT_TRUE(OpenBV(movie));
  std::string rewritten = ReadTextFile(side);
  ASSERT_EQ(rewritten.size(), good.size());
  EXPECT_NE(rewritten.substr(0, 8), good.substr(0, 8));
  EXPECT_EQ(rewritten.substr(8), good.substr(8));
}

TEST_F(TimingFileTest, NotWrittenWhenTheReaderSaysNo) {
  BVfetch f;
  f.SetWriteTimingFile(0);
  ASSERT_EQ(f.Open(movie.c_str()), 1);
  EXPECT_FALSE(PathExists(side));
}

// ---- the image-generator fetcher -----------------------------------------------

const std::string kTsArgs =
    SrcAt("25", "2.56") + " -c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -f mpegts";

std::unique_ptr<AVfetch> OpenAV(const std::string& path) {
  auto f = std::make_unique<AVfetch>();
  if (!f->Open(path.c_str())) return nullptr;
  return f;
}

TEST_F(MovieTest, GeneratorOpensStreamsWithoutAnIndex) {
  QM_NEED_FFMPEG();
  std::string path = Movie("long.ts", kTsArgs);
  auto f = OpenAV(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameCount(), 64);
  EXPECT_DOUBLE_EQ(f->FrameRate(), 25);
  EXPECT_EQ(f->Width(), 64);
  EXPECT_EQ(f->Height(), 48);
  EXPECT_EQ(f->DepthCode(), 0);
  EXPECT_EQ(f->HasAlpha(), 0);
  EXPECT_EQ(f->MetaCount(), 0);
  EXPECT_TRUE(PathExists(TimingFilePath(path, ".avtimes")));
  double last = -1;
  for (int n : {0, 1, 2, 30, 31, 5, 63, 62}) {
    SCOPED_TRACE(n);
    ABResp* r = nullptr;
    ASSERT_EQ(f->FetchFrame(n, 0, &r), 1);
    std::unique_ptr<ABResp> keep(r);
    EXPECT_EQ(r->bitsPerComponent, 8);
    EXPECT_EQ(r->bitsPerPixel, 32);
    EXPECT_EQ(r->channels, 0);
    auto ref = movietool::DecodeFrame(path, n, "argb");
    ASSERT_EQ(ref.size(), 64u * 48u * 4u);
    EXPECT_LE(MaxDiff(r, 64, 48, ref), 2);
    if (n == 1) {
      EXPECT_NEAR(r->seconds - last, 0.04, 1e-6);
    }
    last = r->seconds;
  }
  ABResp* r = reinterpret_cast<ABResp*>(1);
  EXPECT_EQ(f->FetchFrame(64, 0, &r), 0);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(f->FetchFrame(-1, 0, &r), 0);
  f->Cancel();
  // The second open reads the side file and gives the same table.
  auto again = OpenAV(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->FrameCount(), 64);
}

// AVI keeps decode times only: frames that a codec reorders cannot be
// placed before they are decoded, so such a file is refused with its
// reason rather than opened as frames at the wrong times.
TEST_F(MovieTest, AviWithReorderedFramesIsRefusedWithItsReason) {
  QM_NEED_FFMPEG();
  std::string path = Movie("h264.avi", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2");
  EXPECT_FALSE(OpenBV(path));
  AVfetch f;
  EXPECT_EQ(f.Open(path.c_str()), 0);
  ASSERT_TRUE(f.Refusal());
  EXPECT_NE(std::string(f.Refusal()).find("B-frames"), std::string::npos);
  // Without B-frames the same codec reads through the sample index.
  std::string plain = Movie("h264i.avi", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 0");
  auto bv = OpenBV(plain);
  ASSERT_TRUE(bv);
  EXPECT_EQ(bv->FrameCount(), 30);
  for (int n : {0, 13, 29, 2}) {
    ABResp* r = nullptr;
    ASSERT_EQ(bv->FetchFrame(n, 0, &r), 1);
    std::unique_ptr<ABResp> keep(r);
    EXPECT_LE(MaxDiff(r, 64, 48, movietool::DecodeFrame(plain, n, "argb")), 2) << n;
  }
  bv->Cancel();
}

// A movie cut short (an interrupted copy): its index still lists every
// sample, the file holds fewer, and the last one is cut through. The frames
// are those ffmpeg decodes, and the last ones come out of the decoder at
// the cut.
TEST_F(MovieTest, TruncatedMoviesGiveTheFramesFfmpegDecodes) {
  QM_NEED_FFMPEG();
  const struct {
    const char* name;
    std::string args;
    int tolerance;
  } cases[] = {
      {"cut-h264.mp4", SrcAt("25", "4") + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2 -movflags +faststart", 2},
      {"cut-prores.mov", SrcAt("25", "4") + " -c:v prores_ks -profile:v 3 -movflags +faststart", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole = Movie(std::string("whole-") + c.name, c.args);
    ASSERT_FALSE(whole.empty());
    std::string bytes = ReadTextFile(whole), path = TestFolder() + "/" + c.name;
    WriteTextFile(path, bytes.substr(0, bytes.size() * 2 / 3));
    auto f = OpenBV(path);
    ASSERT_TRUE(f);
    const int n = f->FrameCount();
    EXPECT_EQ(std::to_string(n), movietool::Probe(path, "stream", "nb_read_frames -count_frames"));
    for (int k : {n - 4, n - 3, n - 2, n - 1, 0, n - 1}) {
      SCOPED_TRACE(k);
      ABResp* r = nullptr;
      ASSERT_EQ(f->FetchFrame(k, 0, &r), 1);
      std::unique_ptr<ABResp> keep(r);
      const bool wide = r->bitsPerComponent != 8;
      auto ref = movietool::DecodeFrame(path, k, wide ? "rgba64le" : "argb");
      ASSERT_EQ(ref.size(), 64u * 48u * (wide ? 8 : 4));
      EXPECT_LE(MaxDiff(r, 64, 48, ref), c.tolerance);
    }
    f->Cancel();
  }
}

TEST_F(MovieTest, GeneratorLooksAheadAndStepsBackOneFrame) {
  QM_NEED_FFMPEG();
  auto f = OpenAV(Movie("long.ts", kTsArgs));
  ASSERT_TRUE(f);
  auto fetch = [&](int n) {
    ABResp* r = nullptr;
    int ok = f->FetchFrame(n, 0, &r);
    delete r;
    return ok;
  };
  // A jump to 50 asks for the rest of the movie (at most 16 frames).
  long jumps = f->Jumps();
  ASSERT_EQ(fetch(50), 1);
  EXPECT_EQ(f->Jumps(), jumps + 1);
  EXPECT_EQ(f->LastJumpSize(), 14);
  // The next frame was asked for already: no jump.
  ASSERT_EQ(fetch(51), 1);
  EXPECT_EQ(f->Jumps(), jumps + 1);
  // Back to 10, before everything asked for: the look-ahead is cancelled
  // and 10 asked for alone; its answer starts the look-ahead again.
  ASSERT_EQ(fetch(10), 1);
  EXPECT_EQ(f->Jumps(), jumps + 2);
  EXPECT_EQ(f->LastJumpSize(), 1);
  ASSERT_EQ(fetch(11), 1);
  ASSERT_EQ(fetch(12), 1);
  EXPECT_EQ(f->Jumps(), jumps + 2);
}

TEST_F(MovieTest, GeneratorOpensIndexedMoviesToo) {
  QM_NEED_FFMPEG();
  std::string path = Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2");
  auto f = OpenAV(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameCount(), 30);
  ABResp* r = nullptr;
  ASSERT_EQ(f->FetchFrame(17, 0, &r), 1);
  std::unique_ptr<ABResp> keep(r);
  EXPECT_LE(MaxDiff(r, 64, 48, movietool::DecodeFrame(path, 17, "argb")), 2);
}

TEST_F(MovieTest, FrameOfAnotherSizeIsRefusedAndFreed) {
  QM_NEED_FFMPEG();
  std::string a =
      Movie("part_a.ts", SrcAt("25", "0.4") + " -c:v libx264 -pix_fmt yuv420p -f mpegts");
  std::string b = Movie("part_b.ts",
                        "-f lavfi -i testsrc2=size=32x24:rate=25:duration=0.4 -c:v libx264 "
                        "-pix_fmt yuv420p -output_ts_offset 0.4 -f mpegts");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  std::string joined = TestFolder() + "/joined.ts";
  WriteTextFile(joined, ReadTextFile(a) + ReadTextFile(b));
  auto f = OpenAV(joined);
  ASSERT_TRUE(f);
  // The decoder may lose a frame or two where the parts meet.
  ASSERT_GE(f->FrameCount(), 16);
  ABResp* r = nullptr;
  ASSERT_EQ(f->FetchFrame(3, 0, &r), 1);
  delete r;
  r = reinterpret_cast<ABResp*>(1);
  EXPECT_EQ(f->FetchFrame(f->FrameCount() - 1, 0, &r), 0);
  EXPECT_EQ(r, nullptr);  // nothing left in the caller's hands
  // The fetcher stays usable.
  ASSERT_EQ(f->FetchFrame(4, 0, &r), 1);
  delete r;
}

// ---- cancelling while another thread reads ----------------------------------------

// Readers on one thread, Cancel on another, for both fetchers: nothing
// hangs (every wait here has a time-out) and the fetcher stays usable.
TEST_F(MovieTest, CancelDuringReadsNeverHangs) {
  QM_NEED_FFMPEG();
  std::unique_ptr<ABfetch> fetchers[2];
  fetchers[0] = OpenBV(Movie("h264.mp4", kSrc + " -c:v libx264 -pix_fmt yuv420p -g 12 -bf 2"));
  fetchers[1] = OpenAV(Movie("long.ts", kTsArgs));
  for (auto& f : fetchers) {
    ASSERT_TRUE(f);
    int count = f->FrameCount();
    ABfetch* fp = f.get();
    // Both run for a while side by side; each must end in time.
    auto readDone = std::make_shared<std::promise<void>>();
    std::future<void> reading = readDone->get_future();
    std::thread([fp, count, readDone] {
      for (int k = 0; k < 200; ++k) {
        ABResp* r = nullptr;
        fp->FetchFrame((k * 7) % count, 0, &r);
        delete r;
      }
      readDone->set_value();
    }).detach();
    EXPECT_TRUE(movietool::Within(60, [fp] {
      for (int k = 0; k < 50; ++k) {
        fp->Cancel();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    }));
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "reader hangs";
    ABResp* r = nullptr;
    ASSERT_EQ(f->FetchFrame(3, 0, &r), 1);
    delete r;
    f->Cancel();
  }
}

}  // namespace
