#include "prep/warprun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "prep/resampletab.h"
#include "prep/tests/vectorpaths.h"
#include "prep/warpmap.h"
#include "prep/warpsample_pvt.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class TablesEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
  }
};
const auto* const kTables = ::testing::AddGlobalTestEnvironment(new TablesEnv);

ImgBuffer* Image16(int w, int h, uint16_t (*value)(int x, int y, int c)) {
  ImgBuffer* img = NewGeneric48(w, h, nullptr, 1);
  std::vector<uint16_t> row(4 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) row[4 * x + c] = c < 3 ? value(x, y, c) : 0;
    img->PutRow16(0, y, w, row.data());
  }
  return img;
}

ImgBuffer* ImageFloat(int w, int h, float (*value)(int x, int y, int c)) {
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 1, 1.0f);
  std::vector<float> row(3 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = value(x, y, c);
    img->PutRowFloat(0, y, w, row.data());
  }
  return img;
}

// An 8-bit image of value(x, y, c) for R, G, B (c = 0, 1, 2).
ImgBuffer* Image8(int w, int h, uint8_t (*value)(int x, int y, int c)) {
  ImgBuffer* img = NewGeneric24(w, h, nullptr, 1);
  std::vector<uint8_t> row(3 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + 2 - c] = value(x, y, c);
    img->PutRow8(0, y, w, row.data());
  }
  return img;
}

// Levels with steep steps between neighbours (0 and 255 side by side),
// where a blend's rounding shows most.
uint8_t Steps8(int x, int y, int c) {
  static const uint8_t levels[] = {0, 255, 3, 250, 128, 0, 255, 1, 254, 77, 255, 0, 200};
  return levels[(x * 5 + y * 3 + c * 7) % 13];
}

uint16_t Ramp16(int x, int y, int c) {
  return static_cast<uint16_t>(1000 * x + 100 * y + 10 * c + 7);
}
float RampF(int x, int y, int c) { return 0.1f * float(x) + 0.01f * float(y) + 0.001f * float(c); }

// A buffer that fails the test on any read outside its pixels: it shows
// the reads the samplers make, which an ordinary buffer answers with
// whatever memory lies there.
class StrictImage : public SourceWrapper {
 public:
  explicit StrictImage(ImgBuffer* inner) : SourceWrapper(inner, inner->Wid(), inner->Hei()) {
    roi = {0, 0, inner->Wid(), inner->Hei()};
  }
  ImgBuffer* Clone() override { return nullptr; }
  void GetRow8(int x, int y, int n, uint8_t* row) override {
    Check(x, y, n);
    src->GetRow8(x, y, n, row);
  }
  void PutRow8(int, int, int, const uint8_t*) override {}
  void GetRow16(int x, int y, int n, uint16_t* row) override {
    Check(x, y, n);
    src->GetRow16(x, y, n, row);
  }
  void PutRow16(int, int, int, const uint16_t*) override {}
  void GetRowFloat(int x, int y, int n, float* row) override {
    Check(x, y, n);
    src->GetRowFloat(x, y, n, row);
  }
  void GetAlphaRow(int x, int y, int n, uint8_t* row) override {
    Check(x, y, n);
    src->GetAlphaRow(x, y, n, row);
  }
  int GetGrayRowFloat(int, int, int, float*) override { return 0; }

 private:
  void Check(int x, int y, int n) {
    ASSERT_TRUE(x >= 0 && n >= 0 && x + n <= Wid() && y >= 0 && y < Hei())
        << "read " << x << "," << y << " n " << n;
  }
};

ImgBuffer* WithAlpha(ImgBuffer* img) {
  img->AllocAlpha(kAlphaPlane);
  std::vector<uint8_t> a(img->Wid());
  for (int y = 0; y < img->Hei(); ++y) {
    for (int x = 0; x < img->Wid(); ++x) a[x] = static_cast<uint8_t>(x * 7 + y * 3);
    img->PutAlphaRow(0, y, img->Wid(), a.data());
  }
  return img;
}

const uint16_t kFill16[4] = {11, 22, 33, 44};
const float kFillF[3] = {-7, -8, -9};

struct Sampling {
  WarpMap map;
  ImgBuffer* img;
  WarpRun run;
  explicit Sampling(ImgBuffer* source) : img(source), run(map, source, 1) {
    std::memcpy(run.fill16, kFill16, sizeof(kFill16));
    std::memcpy(run.fillFloat, kFillF, sizeof(kFillF));
  }
  ~Sampling() { delete img; }
};

bool IsFill16(const uint16_t* p) { return std::memcmp(p, kFill16, sizeof(kFill16)) == 0; }

// ------------------------------------------------------------------ samplers

TEST(WarpSamplers, BilinearEdgesAndFill) {
  struct Case {
    double x, y;
    int col, row;  // -1: the fill
  };
  const int W = 5, H = 4;
  const Case cases[] = {
      {-0.5, 1, 0, 1},        {W - 0.5, 1, W - 1, 1}, {W, 1, -1, -1},
      {-1.0, 2, 0, 2},        {-1.001, 2, -1, -1},    {2, -0.5, 2, 0},
      {2, H - 0.5, 2, H - 1}, {2, H, -1, -1},         {W - 1, H - 1, W - 1, H - 1},
  };
  Sampling r16(Image16(W, H, Ramp16)), rf(ImageFloat(W, H, RampF));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
    uint16_t p[4];
    WarpRun::Sample16Bilinear(&r16.run, c.x, c.y, p);
    float f[3];
    uint8_t a = 99;
    WarpRun::SampleFloatBilinear(&rf.run, c.x, c.y, f, &a);
    EXPECT_EQ(a, 99) << "no alpha: the byte is not written";
    if (c.col < 0) {
      EXPECT_TRUE(IsFill16(p));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(f[k], kFillF[k]);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p[k], Ramp16(c.col, c.row, k)) << k;
      EXPECT_FLOAT_EQ(f[k], RampF(c.col, c.row, k)) << k;
    }
    EXPECT_EQ(p[3], 65535);
  }
}

TEST(WarpSamplers, BilinearOnOnePixelWideAndOneRowSourcesReadsOnlyTheirPixels) {
  struct Case {
    int w, h;
    double x, y;
  };
  const Case cases[] = {{1, 3, 0, 1},   {1, 3, 0.4, 0.5}, {1, 3, -0.5, 2}, {4, 1, 2.5, 0},
                        {4, 1, 1, 0.3}, {1, 1, 0, 0},     {1, 1, 0.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
    Sampling r16(new StrictImage(Image16(c.w, c.h, Ramp16))),
        rf(new StrictImage(ImageFloat(c.w, c.h, RampF)));
    uint16_t p[4];
    float f[3];
    uint8_t a;
    WarpRun::Sample16Bilinear(&r16.run, c.x, c.y, p);
    WarpRun::SampleFloatBilinear(&rf.run, c.x, c.y, f, &a);
    EXPECT_FALSE(IsFill16(p));
    EXPECT_TRUE(std::isfinite(f[0]));
  }
}

// The exact bilinear blend of one channel of an 8-bit source in double,
// with the edge rule; false for the fill. `px` reads a clamped pixel.
template <typename Px>
bool ExactBilinear(double x, double y, int W, int H, Px px, double* v) {
  if (!(x >= -1 && x < W && y >= -1 && y < H)) return false;
  int c[2], r[2];
  double f[2];
  const double p[2] = {x, y};
  const int size[2] = {W, H};
  for (int k = 0; k < 2; ++k) {
    const int i = int(std::floor(p[k]));
    f[k] = p[k] - i;
    int a = i, b = i + 1;
    if (i == -1) a = b = 0, f[k] = 0;
    if (i == size[k] - 1) a = i - 1, b = i, f[k] = 1;
    (k ? r : c)[0] = std::max(a, 0);
    (k ? r : c)[1] = std::min(b, size[k] - 1);
  }
  *v = (px(c[0], r[0]) * (1 - f[0]) + px(c[1], r[0]) * f[0]) * (1 - f[1]) +
       (px(c[0], r[1]) * (1 - f[0]) + px(c[1], r[1]) * f[0]) * f[1];
  return true;
}

// 8-bit bilinear blends in fixed point: every sample, from the single
// sampler and from rows over the staged plane (with alpha) or the frame's
// own pixels (without) on both vector paths, is within one level of the
// exact blend, and the errors do not lean one way (a truncating rounding
// darkens by half a level on average). Widths 11 and 12: rows with and
// without the frame's padding bytes after them.
TEST(WarpSamplers, EightBitBilinearIsWithinOneLevelOfTheExactBlend) {
  for (const bool withAlpha : {true, false})
    for (const int W : {11, 12}) {
      SCOPED_TRACE(testing::Message() << "alpha " << withAlpha << " width " << W);
      const int H = 7;
      const auto make = [&] {
        return withAlpha ? WithAlpha(Image8(W, H, Steps8)) : Image8(W, H, Steps8);
      };
      Sampling staged(make()), direct(make());
      for (Sampling* r : {&staged, &direct}) {
        WarpRun::MakeDestination(&r->run);
        delete r->run.dest;
        r->run.dest = nullptr;
      }
      WarpRun::Stage(&staged.run, 0);
      ASSERT_EQ(staged.run.staged8 != nullptr, withAlpha);
      ASSERT_EQ(staged.run.frame24 != nullptr, !withAlpha);
      std::vector<double> pos;
      const double sub[] = {
          0,           1.0 / 512,   1.0 / 256 - 1e-7,         1.0 / 256,      0.25, 0.5, 0.75,
          127.0 / 256, 255.0 / 256, std::nextafter(1.0, 0.0), 1 - 1.0 / 70000};
      const double xs[] = {-1.0,      -0.5,        std::nextafter(W - 1.0, 0.0), W - 1.0, W - 0.5,
                           double(W), std::nan("")};
      const double ys[] = {-1.0, -0.75, H - 1.0, H - 0.5, H};
      for (int i = 0; i < W - 1; ++i)
        for (double fx : sub)
          for (double fy : sub) pos.insert(pos.end(), {i + fx, (i % (H - 1)) + fy});
      for (double x : xs)
        for (double y : ys)
          pos.insert(pos.end(), {x, y}), pos.insert(pos.end(), {x, 2.5}),
              pos.insert(pos.end(), {4.25, y});
      std::mt19937 rng(11);
      std::uniform_real_distribution<double> ux(-1.2, W + 0.2), uy(-1.2, H + 0.2);
      for (int i = 0; i < 3000; ++i) pos.insert(pos.end(), {ux(rng), uy(rng)});
      const int n = int(pos.size() / 2);

      ImgBuffer* img = direct.img;
      std::vector<uint8_t> alphas(W * H, 255);
      if (withAlpha)
        for (int y = 0; y < H; ++y) img->GetAlphaRow(0, y, W, &alphas[W * y]);
      BothPaths([&] {
        std::vector<uint8_t> row(4 * size_t(n));
        WarpRun::SampleRow8(&staged.run, pos.data(), n, row.data());
        double sum = 0;
        int blends = 0, fills = 0;
        for (int i = 0; i < n; ++i) {
          const double x = pos[2 * i], y = pos[2 * i + 1];
          SCOPED_TRACE(testing::Message() << x << "," << y);
          uint16_t one[4];
          WarpRun::Sample16Bilinear(&direct.run, x, y, one);
          for (int ch = 0; ch < 4; ++ch) {
            // Row bytes are B, G, R, A; the single sampler's words R, G, B, A,
            // the bytes x 257 as 8-bit rows widen, or the 16-bit fill, whose
            // high byte an 8-bit destination keeps.
            const int got = row[4 * i + (ch < 3 ? 2 - ch : 3)];
            double want;
            const bool inside = ExactBilinear(
                x, y, W, H,
                [&](int px, int py) {
                  return double(ch < 3 ? Steps8(px, py, ch) : alphas[W * py + px]);
                },
                &want);
            if (!inside) {
              ASSERT_EQ(one[ch], kFill16[ch]);
              ASSERT_EQ(got, kFill16[ch] >> 8);
              ++fills;
              continue;
            }
            ASSERT_EQ(one[ch], got * 257) << "channel " << ch;
            const double err = one[ch] / 257 - want;
            ASSERT_LE(std::fabs(err), 1.0) << "channel " << ch << " exact " << want;
            sum += err;
            ++blends;
          }
        }
        EXPECT_GT(fills, 20);
        EXPECT_LT(std::fabs(sum / blends), 0.1) << "mean error over " << blends;
      });
    }
}

// The 8-bit plane's row conversions: the AVX2 forms give the plain forms'
// bytes for every length around their eight-pixel steps, and write nothing
// past the row (the bytes after it keep their marks).
TEST(WarpSamplers, EightBitRowConversionsMatchTheirTwinsAndStayInTheRow) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(7);
  for (int n = 0; n <= 27; ++n)
    for (bool withAlpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " pixels, alpha " << withAlpha);
      std::vector<uint8_t> bgr(3 * n), alphas(n);
      for (auto& b : bgr) b = uint8_t(rng());
      for (auto& a : alphas) a = uint8_t(rng());
      const uint8_t* a = withAlpha ? alphas.data() : nullptr;
      std::vector<uint8_t> plain(4 * n + 16, 0xA5), avx(4 * n + 16, 0xA5);
      warpsample::Bgr8ToBgra8(bgr.data(), a, n, plain.data());
      warpsample::Bgr8ToBgra8Avx2(bgr.data(), a, n, avx.data());
      ASSERT_TRUE(plain == avx);
      for (int i = 0; i < n; ++i) ASSERT_EQ(plain[4 * i + 3], withAlpha ? alphas[i] : 255);
      std::vector<uint8_t> back(3 * n + 16, 0x5A), backAvx(3 * n + 16, 0x5A);
      std::vector<uint8_t> al(n + 16, 0x5A), alAvx(n + 16, 0x5A);
      warpsample::Bgra8ToBgr8(plain.data(), n, back.data(), withAlpha ? al.data() : nullptr);
      warpsample::Bgra8ToBgr8Avx2(plain.data(), n, backAvx.data(),
                                  withAlpha ? alAvx.data() : nullptr);
      ASSERT_TRUE(back == backAvx);
      ASSERT_TRUE(al == alAvx);
      ASSERT_TRUE(std::equal(bgr.begin(), bgr.end(), back.begin()));
      for (int i = 3 * n; i < 3 * n + 16; ++i)
        ASSERT_EQ(backAvx[i], 0x5A) << "past the row at " << i;
      for (int i = n; i < n + 16; ++i) ASSERT_EQ(alAvx[i], 0x5A) << "past the alphas at " << i;
      if (withAlpha) {
        ASSERT_TRUE(std::equal(alphas.begin(), alphas.end(), al.begin()));
      }
    }
}

// The kernel filters' 16-bit plane of an 8- or 16-bit frame, row by row:
// what the source's own rows give, fourth words zero (alpha x 257 with
// alpha), bottom-up 24-bit memory read the right way up. Alpha cases come
// first so that a kept plane holds their alpha words when a plain case of
// the same size takes it.
TEST(WarpSamplers, SixteenBitPlaneHoldsTheSourceRows) {
  struct Source {
    const char* name;
    ImgBuffer* (*make)(int w);
  };
  const Source sources[] = {
      {"8-bit with alpha", [](int w) { return WithAlpha(Image8(w, 4, Steps8)); }},
      {"8-bit", [](int w) { return Image8(w, 4, Steps8); }},
      {"16-bit with alpha", [](int w) { return WithAlpha(Image16(w, 4, Ramp16)); }},
      {"16-bit", [](int w) { return Image16(w, 4, Ramp16); }},
  };
  BothPaths([&] {
    for (int w : {1, 5, 6, 7, 13})
      for (const Source& s : sources) {
        SCOPED_TRACE(testing::Message() << s.name << " width " << w);
        Sampling r(s.make(w));
        r.run.interpolation = 1;
        WarpRun::MakeDestination(&r.run);
        delete r.run.dest;
        r.run.dest = nullptr;
        WarpRun::Stage(&r.run, 0);
        if (!r.run.staged16 && (r.run.frame48 || r.run.frame24)) {
          // With AVX2 the kernel rows read a frame without alpha where it lies.
          EXPECT_TRUE(!r.run.alpha && (ProcessorFeatures() & PF_AVX2));
          continue;
        }
        ASSERT_NE(r.run.staged16, nullptr);
        std::vector<uint16_t> want(4 * size_t(w));
        std::vector<uint8_t> a(w);
        for (int y = 0; y < 4; ++y) {
          std::fill(want.begin(), want.end(), 0);
          r.img->GetRow16(0, y, w, want.data());
          if (r.run.alpha) {
            r.img->GetAlphaRow(0, y, w, a.data());
            for (int x = 0; x < w; ++x) want[4 * x + 3] = uint16_t(a[x] * 257);
          }
          ASSERT_EQ(std::memcmp(r.run.staged16 + 4 * size_t(w) * y, want.data(), 8 * size_t(w)), 0)
              << "row " << y;
        }
      }
  });
}

// The 16-bit plane's row conversions write every word of their pixels and
// nothing past them, the AVX2 forms as the plain ones.
TEST(WarpSamplers, SixteenBitPlaneConversionsMatchTheirTwinsAndStayInTheRow) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(11);
  for (int n = 0; n <= 27; ++n) {
    SCOPED_TRACE(testing::Message() << n << " pixels");
    std::vector<uint8_t> bytes(3 * n);
    std::vector<uint16_t> words(3 * n);
    for (auto& b : bytes) b = uint8_t(rng());
    for (auto& v : words) v = uint16_t(rng());
    std::vector<uint16_t> want8(4 * n), want16(4 * n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        want8[4 * i + c] = uint16_t(bytes[3 * i + 2 - c] * 257);
        want16[4 * i + c] = words[3 * i + 2 - c];
      }
    using Conv8 = void (*)(const uint8_t*, int, uint16_t*);
    using Conv16 = void (*)(const uint16_t*, int, uint16_t*);
    for (Conv8 f : {Conv8(warpsample::Bgr8ToRgbx16), Conv8(warpsample::Bgr8ToRgbx16Avx2)}) {
      std::vector<uint16_t> out(4 * n + 16, 0xA5A5);
      f(bytes.data(), n, out.data());
      ASSERT_TRUE(std::equal(want8.begin(), want8.end(), out.begin()));
      for (int i = 4 * n; i < 4 * n + 16; ++i) ASSERT_EQ(out[i], 0xA5A5) << "past the row at " << i;
    }
    for (Conv16 f : {Conv16(warpsample::Bgr16ToRgbx16), Conv16(warpsample::Bgr16ToRgbx16Avx2)}) {
      std::vector<uint16_t> out(4 * n + 16, 0xA5A5);
      f(words.data(), n, out.data());
      ASSERT_TRUE(std::equal(want16.begin(), want16.end(), out.begin()));
      for (int i = 4 * n; i < 4 * n + 16; ++i) ASSERT_EQ(out[i], 0xA5A5) << "past the row at " << i;
    }
  }
}

// The streamed way back from the plane's words into a 48-bit frame: the
// plain form's words at every alignment of the row, nothing outside it.
TEST(WarpSamplers, StreamedFrameRowsMatchTheirTwinAndStayInTheRow) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(5);
  constexpr int kGuard = 16;
  for (int n = 0; n <= 41; ++n)
    for (int shift = 0; shift < 8; ++shift) {
      SCOPED_TRACE(testing::Message() << n << " pixels from word " << shift);
      std::vector<uint16_t> rgbx(4 * size_t(n));
      for (auto& v : rgbx) v = uint16_t(rng());
      std::vector<uint16_t> want(3 * size_t(n));
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) want[3 * i + c] = rgbx[4 * i + 2 - c];
      using Conv = void (*)(const uint16_t*, int, uint16_t*);
      for (Conv f : {Conv(warpsample::Rgbx16ToBgr16), Conv(warpsample::Rgbx16ToBgr16StreamAvx2)}) {
        // 16-byte aligned storage, the row starting `shift` words in.
        alignas(16) uint16_t out[2 * kGuard + 3 * 41 + 8];
        std::fill(std::begin(out), std::end(out), uint16_t(0xA5A5));
        uint16_t* row = out + kGuard + shift;
        f(rgbx.data(), n, row);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), row));
        for (uint16_t* p = out; p < row; ++p) ASSERT_EQ(*p, 0xA5A5) << "before the row";
        for (uint16_t* p = row + 3 * n; p < std::end(out); ++p) ASSERT_EQ(*p, 0xA5A5) << "past the row";
      }
    }
}

// Bytes ending exactly where a protected page begins, so that a read past
// them faults instead of going unseen.
class PageEndBytes {
 public:
  explicit PageEndBytes(size_t n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    span_ = (n + page - 1) / page * page + page;
    base_ = static_cast<char*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) base_ = nullptr;
    if (base_) mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ ? base_ + span_ - page - n : nullptr;
  }
  ~PageEndBytes() {
    if (base_) munmap(base_, span_);
  }
  PageEndBytes(const PageEndBytes&) = delete;
  PageEndBytes& operator=(const PageEndBytes&) = delete;
  char* data() const { return data_; }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t span_ = 0;
};

// The AVX2 row conversions read nothing past a row that ends at the end of
// its memory, whatever its width.
TEST(WarpSamplers, SixteenBitPlaneConversionsReadNothingPastTheRow) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  for (int n = 1; n <= 27; ++n) {
    SCOPED_TRACE(testing::Message() << n << " pixels");
    PageEndBytes bytes(3 * n), words(6 * n);
    ASSERT_TRUE(bytes.data() && words.data());
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());
    auto* w = reinterpret_cast<uint16_t*>(words.data());
    for (int i = 0; i < 3 * n; ++i) b[i] = uint8_t(i * 7), w[i] = uint16_t(i * 611);
    std::vector<uint16_t> want(4 * n), got(4 * n);
    warpsample::Bgr8ToRgbx16(b, n, want.data());
    warpsample::Bgr8ToRgbx16Avx2(b, n, got.data());
    EXPECT_EQ(got, want);
    warpsample::Bgr16ToRgbx16(w, n, want.data());
    warpsample::Bgr16ToRgbx16Avx2(w, n, got.data());
    EXPECT_EQ(got, want);
  }
}

// Bilinear runs reading a 24-bit or 48-bit frame where it lies read nothing
// past the frame's memory: a copy of the frame whose last row in memory
// ends at a protected page (rows packed, so odd widths give strides that
// are not multiples of 4; bottom-up 24-bit rows put the top row last)
// samples as the frame does, at every width and on 1-row frames.
TEST(WarpSamplers, BilinearOverAFrameReadsNothingPastItsMemory) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  struct Case {
    const char* name;
    bool deep, bottomUp;
  };
  const Case cases[] = {{"24-bit top-down", false, false},
                        {"24-bit bottom-up", false, true},
                        {"48-bit top-down", true, false}};
  for (const Case& c : cases)
    for (int H : {1, 2, 5})
      for (int W = 1; W <= 13; ++W) {
        SCOPED_TRACE(testing::Message() << c.name << " " << W << " x " << H);
        Sampling s(c.deep ? Image16(W, H, Ramp16) : Image8(W, H, Steps8));
        WarpRun::MakeDestination(&s.run);
        delete s.run.dest;
        s.run.dest = nullptr;
        WarpRun::Stage(&s.run, 0);
        const char* frame = reinterpret_cast<const char*>(c.deep ? (const void*)s.run.frame48
                                                                 : (const void*)s.run.frame24);
        ASSERT_NE(frame, nullptr);
        const ptrdiff_t from = c.deep ? s.run.frame48Row : s.run.frame24Row;
        const size_t rowBytes = size_t(W) * (c.deep ? 6 : 3);
        PageEndBytes copy(rowBytes * H);
        ASSERT_NE(copy.data(), nullptr);
        for (int y = 0; y < H; ++y) {
          const size_t at = rowBytes * size_t(c.bottomUp ? H - 1 - y : y);
          std::memcpy(copy.data() + at, frame + from * y, rowBytes);
        }
        std::vector<double> pos;
        for (double y = -1.25; y <= H + 0.25; y += 0.25)
          for (double x = -1.25; x <= W + 0.25; x += 0.125) pos.insert(pos.end(), {x, y});
        const int n = int(pos.size() / 2);
        std::vector<uint8_t> want8(4 * size_t(n)), got8(4 * size_t(n));
        std::vector<uint16_t> want16(4 * size_t(n)), got16(4 * size_t(n));
        if (c.deep) {
          WarpRun::SampleRow16(&s.run, pos.data(), n, want16.data());
          s.run.frame48 = reinterpret_cast<const uint16_t*>(copy.data());
          s.run.frame48Row = ptrdiff_t(rowBytes);
          WarpRun::SampleRow16(&s.run, pos.data(), n, got16.data());
          s.run.frame48 = reinterpret_cast<const uint16_t*>(frame);
          s.run.frame48Row = from;
          EXPECT_EQ(got16, want16);
        } else {
          WarpRun::SampleRow8(&s.run, pos.data(), n, want8.data());
          const ptrdiff_t down = c.bottomUp ? -ptrdiff_t(rowBytes) : ptrdiff_t(rowBytes);
          s.run.frame24 = reinterpret_cast<const uint8_t*>(copy.data()) +
                          (c.bottomUp ? rowBytes * size_t(H - 1) : 0);
          s.run.frame24Row = down;
          WarpRun::SampleRow8(&s.run, pos.data(), n, got8.data());
          s.run.frame24 = reinterpret_cast<const uint8_t*>(frame);
          s.run.frame24Row = from;
          EXPECT_EQ(got8, want8);
        }
      }
}

// The float kernel filters' four-at-a-time sums read nothing past the
// plane: a copy of a float frame's plane ending at a protected page samples
// as the plane does, blocks on the last row and column included.
TEST(WarpSamplers, FloatKernelsOverAPlaneReadNothingPastItsMemory) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  for (int interpolation : {1, 2, 3})
    for (int W = 6; W <= 13; ++W) {
      const int H = 7;
      SCOPED_TRACE(testing::Message() << "filter " << interpolation << " width " << W);
      Sampling s(ImageFloat(W, H, RampF));
      s.run.interpolation = interpolation;
      WarpRun::MakeDestination(&s.run);
      delete s.run.dest;
      s.run.dest = nullptr;
      WarpRun::Stage(&s.run, 0);
      float* plane = s.run.stagedFloat;
      ASSERT_NE(plane, nullptr);
      const size_t bytes = 12 * size_t(W) * H;
      PageEndBytes copy(bytes);
      ASSERT_NE(copy.data(), nullptr);
      std::memcpy(copy.data(), plane, bytes);
      std::vector<double> pos;
      for (double y = 1.5; y <= H - 1; y += 0.25)
        for (double x = 1.5; x <= W - 1; x += 0.25) pos.insert(pos.end(), {x, y});
      // Rows of blocks one pixel apart, up to the plane's last pixel.
      for (double y = 1.5; y <= H - 1; y += 0.25)
        for (double x = 1.25; x <= W - 1; x += 1) pos.insert(pos.end(), {x, y});
      // Eight blocks in two such runs, the first on the row above, the
      // second ending at the plane's last pixel, broken at every place.
      const int half = interpolation == 2 ? 3 : 2;
      const double lastX = W - half - 1 + 0.25, lastY = H - half - 1 + 0.25;
      for (int m = 1; m < 8; ++m)
        for (int i = 0; i < 8; ++i) pos.insert(pos.end(), {lastX - (7 - i), lastY - (i < m)});
      const int n = int(pos.size() / 2);
      std::vector<float> want(3 * size_t(n)), got(3 * size_t(n));
      std::vector<uint8_t> alphas(static_cast<size_t>(n));
      WarpRun::SampleRowFloat(&s.run, pos.data(), n, want.data(), alphas.data());
      s.run.stagedFloat = reinterpret_cast<float*>(copy.data());
      WarpRun::SampleRowFloat(&s.run, pos.data(), n, got.data(), alphas.data());
      s.run.stagedFloat = plane;
      EXPECT_EQ(got, want);
    }
}

using Sampler16 = void (*)(const WarpRun*, double, double, uint16_t*);
using SamplerF = void (*)(const WarpRun*, double, double, float*, uint8_t*);
struct Filter {
  const char* name;
  Sampler16 s16;
  SamplerF sf;
  int half;  // taps each side: 2 for 4 x 4, 3 for 6 x 6
  int interpolation;  // the run's code for it
};
const Filter kFilters[] = {
    {"2-Lanczos", WarpRun::Sample16Lanczos2, WarpRun::SampleFloatLanczos2, 2, 1},
    {"3-Lanczos", WarpRun::Sample16Lanczos3, WarpRun::SampleFloatLanczos3, 3, 2},
    {"2-Mitchell", WarpRun::Sample16Mitchell2, WarpRun::SampleFloatMitchell2, 2, 3},
};

// Extremes side by side (0 next to 65535), where the kernels overshoot and
// clamp, and mid levels.
uint16_t Extremes16(int x, int y, int c) {
  static const uint16_t levels[] = {0, 65535, 65535, 0, 32768, 1, 65534, 0, 12345, 65535, 7};
  return levels[(x * 3 + y * 5 + c * 2) % 11];
}

// Every edge of a run's bounds and frame for filter k, the last positions a
// block fits in, and positions scattered over and around the frame, as
// x, y pairs.
std::vector<double> KernelPositions(const Filter& k, const WarpRun& run) {
  const RECT b = run.srcBounds;
  const double W = run.srcWidth, H = run.srcHeight;
  std::vector<double> pos;
  // The first and last positions with a tap on the frame and their
  // neighbours that fill.
  const double first = -k.half, last = k.half - 2 + 63.0 / 64;
  const double xs[] = {first, first - 1.0 / 64, W + last, W + last + 1.0 / 64, -1.5, -0.5, 0,
                       double(b.left), b.left + 0.25,
                       b.left + k.half - 1.0, b.left + k.half - 1 - 1.0 / 128,
                       b.right - k.half + 0.49, b.right - k.half + 0.5, b.right - 1.0,
                       W - 0.5, W, W + k.half - 1.5, std::nan("")};
  const double ys[] = {first, first - 1.0 / 64, H + last, H + last + 1.0 / 64, -0.5,
                       double(b.top), b.top + k.half - 1.0,
                       b.top + k.half - 1 - 1.0 / 128, b.bottom - k.half + 0.49,
                       b.bottom - k.half + 0.5, b.bottom - 0.75, H - 0.5, H + k.half - 1.5};
  for (double y : ys)
    for (double x : xs) pos.insert(pos.end(), {x, y});
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> ux(-k.half, W + k.half), uy(-k.half, H + k.half);
  for (int i = 0; i < 300; ++i) pos.insert(pos.end(), {ux(rng), uy(rng)});
  return pos;
}

struct RowSource {
  const char* name;
  ImgBuffer* (*make)();
};

// For each source and kernel filter on both vector paths: a run read
// through the source's rows, a staged run, and rows of KernelPositions and
// of interior runs (summed four at a time) from offsets 0, 1 and 3, handed
// to check(filter, direct, staged, positions, count).
template <size_t S, class Check>
void KernelRowCases(const RowSource (&sources)[S], Check check) {
  for (const RowSource& s : sources)
    for (const Filter& k : kFilters) {
      SCOPED_TRACE(testing::Message() << s.name << ", " << k.name);
      Sampling direct(s.make());
      WarpRun::MakeDestination(&direct.run);  // takes the alpha flag from the source
      delete direct.run.dest;
      direct.run.dest = nullptr;
      std::vector<double> pos = KernelPositions(k, direct.run);
      for (double y = k.half - 1; y < direct.run.srcHeight - k.half; y += 0.7)
        for (double x = k.half - 1; x < direct.run.srcWidth - k.half; x += 0.3)
          pos.insert(pos.end(), {x, y});
      // Rows of blocks one pixel apart (a shift's), with a phase that drifts
      // and, in the second, a step to the next row part-way.
      for (double step : {1.0, 0.99, 1.01})
        for (double y = k.half - 1 + 0.3; y < direct.run.srcHeight - k.half; y += 1.9)
          for (double x = k.half - 1 + 0.2; x < direct.run.srcWidth - k.half; x += step)
            pos.insert(pos.end(), {x, y + (step < 1 ? 0.03 * x : 0.0)});
      BothPaths([&] {
        Sampling staged(s.make());
        staged.run.interpolation = k.interpolation;
        WarpRun::MakeDestination(&staged.run);
        delete staged.run.dest;
        staged.run.dest = nullptr;
        WarpRun::Stage(&staged.run, 0);
        for (size_t first : {size_t(0), size_t(1), size_t(3)})
          check(k, direct.run, staged.run, pos.data() + 2 * first, int(pos.size() / 2 - first));
      });
    }
}

// Rows of positions through the 16-bit kernel filters, which sum the taps
// where they lie in a staged plane or a 48-bit frame, give exactly the
// single samples read through the source's rows: at every edge of the
// bounds and the frame, on capsules, with and without alpha, from 8-bit and
// 16-bit sources, on both vector paths and for rows of any length.
TEST(WarpSamplers, SixteenBitKernelRowsGiveTheSingleSamples) {
  const RowSource sources[] = {
      {"16-bit", [] { return Image16(13, 9, Ramp16); }},
      {"16-bit extremes", [] { return Image16(14, 10, Extremes16); }},
      {"16-bit with alpha", [] { return WithAlpha(Image16(13, 9, Extremes16)); }},
      {"16-bit capsule with alpha",
       [] { return static_cast<ImgBuffer*>(new ImgCapsule(WithAlpha(Image16(9, 7, Ramp16)), 20, 12, 7, 3)); }},
      {"16-bit capsule",
       [] { return static_cast<ImgBuffer*>(new ImgCapsule(Image16(10, 8, Extremes16), 21, 13, 6, 2)); }},
      {"8-bit", [] { return Image8(13, 9, Steps8); }},
  };
  KernelRowCases(sources, [](const Filter& k, const WarpRun& direct, const WarpRun& staged,
                             const double* pos, int n) {
    ASSERT_TRUE(staged.staged16 || staged.frame48 || staged.frame24);
    std::vector<uint16_t> row(4 * size_t(n));
    WarpRun::SampleRow16(&staged, pos, n, row.data());
    for (int i = 0; i < n; ++i) {
      const double x = pos[2 * i], y = pos[2 * i + 1];
      uint16_t want[4];
      k.s16(&direct, x, y, want);
      ASSERT_EQ(std::memcmp(want, &row[4 * i], sizeof want), 0)
          << x << "," << y << ": " << want[0] << " " << want[1] << " " << want[2] << " "
          << want[3] << " against " << row[4 * i] << " " << row[4 * i + 1] << " "
          << row[4 * i + 2] << " " << row[4 * i + 3];
    }
  });
}

// Float levels where the kernels undershoot below zero (cut) and overshoot
// (kept), with a denormal, a negative zero and one NaN pixel.
float ExtremesF(int x, int y, int c) {
  static const float levels[] = {0, 1, 1, -0.0f, 0.5f, 1e-40f, 4, 0, 0.25f, 1, 0.001f};
  if (x == 6 && y == 4 && c == 1) return std::nanf("");
  return levels[(x * 3 + y * 5 + c * 2) % 11];
}

// Rows of positions through the float kernel filters, which sum four
// samples at once where their blocks lie in the plane, give exactly the
// single samples read through the source's rows, alphas included.
TEST(WarpSamplers, FloatKernelRowsGiveTheSingleSamples) {
  const RowSource sources[] = {
      {"float", [] { return ImageFloat(13, 9, RampF); }},
      {"float extremes", [] { return ImageFloat(14, 10, ExtremesF); }},
      {"float extremes with alpha", [] { return WithAlpha(ImageFloat(13, 9, ExtremesF)); }},
      {"wide float", [] { return ImageFloat(29, 8, RampF); }},
      {"float capsule with alpha",
       [] { return static_cast<ImgBuffer*>(new ImgCapsule(WithAlpha(ImageFloat(9, 7, RampF)), 20, 12, 7, 3)); }},
  };
  KernelRowCases(sources, [](const Filter& k, const WarpRun& direct, const WarpRun& staged,
                             const double* pos, int n) {
    ASSERT_NE(staged.stagedFloat, nullptr);
    std::vector<float> row(3 * size_t(n));
    std::vector<uint8_t> alphas(size_t(n), 0);
    WarpRun::SampleRowFloat(&staged, pos, n, row.data(), alphas.data());
    for (int i = 0; i < n; ++i) {
      const double x = pos[2 * i], y = pos[2 * i + 1];
      float want[3];
      uint8_t a = 0;
      k.sf(&direct, x, y, want, &a);
      ASSERT_EQ(std::memcmp(want, &row[3 * i], sizeof want), 0)
          << x << "," << y << ": " << want[0] << " " << want[1] << " " << want[2] << " against "
          << row[3 * i] << " " << row[3 * i + 1] << " " << row[3 * i + 2];
      if (direct.alpha) {
        ASSERT_EQ(alphas[i], a) << x << "," << y;
      }
    }
  });
}

// Float levels at the range's ends: infinities, the largest finite, a
// denormal and the smallest normal.
float HugeF(int x, int y, int c) {
  static const float levels[] = {INFINITY, 1, 3.4e38f, -3.4e38f, 1e-45f, 0, -INFINITY, 1.2e-38f, 2};
  return levels[(x * 2 + y * 7 + c) % 9];
}

// Groups of eight one pixel apart on frames as narrow as a pixel, each
// group broken at every place by a hostile position (NaN, infinities,
// huge, denormal, the far limit, ties of rint(64 x) at the fill's edges),
// give exactly the single samples, 16-bit and float (infinite and huge
// levels too), with and without alpha, on both vector paths.
TEST(WarpSamplers, KernelRowsBrokenAtEveryPlaceByHostilePositionsGiveTheSingleSamples) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 2}, {7, 4}, {9, 9}, {12, 6}};
  for (const auto& wh : sizes)
    for (int kind = 0; kind < 6; ++kind)
      for (const Filter& k : kFilters) {
        const int W = wh[0], H = wh[1];
        const bool deep = kind < 2, alpha = kind % 2 == 1;
        SCOPED_TRACE(testing::Message() << W << "x" << H << " kind " << kind << " " << k.name);
        auto make = [&] {
          ImgBuffer* img = deep ? Image16(W, H, Extremes16)
                                : ImageFloat(W, H, kind < 4 ? ExtremesF : HugeF);
          return alpha ? WithAlpha(img) : img;
        };
        Sampling direct(make());
        WarpRun::MakeDestination(&direct.run);
        delete direct.run.dest;
        direct.run.dest = nullptr;
        const double lo = -k.half, hi = W + k.half - 2 + 63.0 / 64;
        const double hostile[] = {std::nan(""), INFINITY, -INFINITY, 1e30, -1e30, 5e-324,
                                  -5e-324, double(1 << 24), -double(1 << 24),
                                  double(1 << 24) - 1.0 / 64, lo - 0.5 / 64, lo - 1.5 / 64,
                                  hi + 0.5 / 64, hi + 1.0 / 64, W - 1.0 / 128, -0.5 / 64};
        std::vector<double> pos;
        for (double y : {k.half - 1 + 0.3, H - 0.5, H + k.half - 2 + 63.5 / 64, lo - 0.5 / 64})
          for (double x0 : {lo, k.half - 1 + 0.25, W - 9.0, -0.5})
            for (int p = 0; p <= 8; ++p)
              for (double h : hostile)
                for (int i = 0; i < 8; ++i) {
                  // The break in x at even places, in y at odd ones.
                  const bool bad = i == p;
                  pos.insert(pos.end(), {bad && p % 2 == 0 ? h : x0 + i, bad && p % 2 ? h : y});
                }
        const int n = int(pos.size() / 2);
        BothPaths([&] {
          Sampling staged(make());
          staged.run.interpolation = k.interpolation;
          WarpRun::MakeDestination(&staged.run);
          delete staged.run.dest;
          staged.run.dest = nullptr;
          WarpRun::Stage(&staged.run, 0);
          for (int first : {0, 1, 5}) {
            const double* ps = pos.data() + 2 * first;
            const int m = n - first;
            if (deep) {
              std::vector<uint16_t> row(4 * size_t(m));
              WarpRun::SampleRow16(&staged.run, ps, m, row.data());
              for (int i = 0; i < m; ++i) {
                uint16_t want[4];
                k.s16(&direct.run, ps[2 * i], ps[2 * i + 1], want);
                ASSERT_EQ(std::memcmp(want, &row[4 * i], sizeof want), 0)
                    << ps[2 * i] << "," << ps[2 * i + 1] << " at " << i;
              }
            } else {
              std::vector<float> row(3 * size_t(m));
              std::vector<uint8_t> alphas(size_t(m), 0);
              WarpRun::SampleRowFloat(&staged.run, ps, m, row.data(), alphas.data());
              for (int i = 0; i < m; ++i) {
                float want[3];
                uint8_t a = 0;
                k.sf(&direct.run, ps[2 * i], ps[2 * i + 1], want, &a);
                ASSERT_EQ(std::memcmp(want, &row[3 * i], sizeof want), 0)
                    << ps[2 * i] << "," << ps[2 * i + 1] << " at " << i;
                if (alpha) {
                  ASSERT_EQ(alphas[i], a) << ps[2 * i] << "," << ps[2 * i + 1];
                }
              }
            }
          }
        });
      }
}

// The 16-bit kernel rows read nothing past a 48-bit or 24-bit frame's
// memory: a copy of the frame whose last row in memory ends at a protected
// page (rows packed, odd widths included; a bottom-up 24-bit frame puts its
// top row last) samples as the frame does, blocks on its last row and
// column included.
TEST(WarpSamplers, SixteenBitKernelsOverAFrameReadNothingPastItsMemory) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  for (bool deep : {true, false})
    for (const Filter& k : kFilters)
      for (int W = 6; W <= 13; ++W) {
        const int H = 7;
        SCOPED_TRACE(testing::Message() << (deep ? "48-bit " : "24-bit ") << k.name << " width " << W);
        Sampling s(deep ? Image16(W, H, Extremes16) : Image8(W, H, Steps8));
        s.run.interpolation = k.interpolation;
        WarpRun::MakeDestination(&s.run);
        delete s.run.dest;
        s.run.dest = nullptr;
        WarpRun::Stage(&s.run, 0);
        const char* frame = deep ? reinterpret_cast<const char*>(s.run.frame48)
                                 : reinterpret_cast<const char*>(s.run.frame24);
        ASSERT_NE(frame, nullptr);
        const ptrdiff_t from = deep ? s.run.frame48Row : s.run.frame24Row;
        const size_t rowBytes = size_t(W) * (deep ? 6 : 3);
        PageEndBytes copy(rowBytes * H);
        ASSERT_NE(copy.data(), nullptr);
        for (int y = 0; y < H; ++y)
          std::memcpy(copy.data() + rowBytes * size_t(deep ? y : H - 1 - y), frame + from * y,
                      rowBytes);
        std::vector<double> pos;
        for (double y = -1; y <= H; y += 0.25)
          for (double x = -1; x <= W; x += 0.125) pos.insert(pos.end(), {x, y});
        const int n = int(pos.size() / 2);
        std::vector<uint16_t> want(4 * size_t(n)), got(4 * size_t(n));
        WarpRun::SampleRow16(&s.run, pos.data(), n, want.data());
        if (deep) {
          s.run.frame48 = reinterpret_cast<const uint16_t*>(copy.data());
          s.run.frame48Row = ptrdiff_t(rowBytes);
        } else {
          s.run.frame24 = reinterpret_cast<const uint8_t*>(copy.data()) + rowBytes * size_t(H - 1);
          s.run.frame24Row = -ptrdiff_t(rowBytes);
        }
        WarpRun::SampleRow16(&s.run, pos.data(), n, got.data());
        s.run.frame48 = reinterpret_cast<const uint16_t*>(deep ? frame : nullptr);
        s.run.frame24 = reinterpret_cast<const uint8_t*>(deep ? nullptr : frame);
        EXPECT_EQ(got, want);
      }
}

// Kernels fill only where every tap is past the frame: below rint(64 x) =
// -128 (4 x 4) or -192 (6 x 6), above a tap origin of W (4 x 4) or W + 1.
TEST(WarpSamplers, KernelsFillOnlyWhereEveryTapIsOutside) {
  const int W = 9, H = 8;
  BothPaths([&] {
    Sampling r16(new StrictImage(Image16(W, H, Ramp16))),
        rf(new StrictImage(ImageFloat(W, H, RampF)));
    for (const Filter& k : kFilters) {
      SCOPED_TRACE(k.name);
      const double first = -k.half, last = W + k.half - 2 + 63.0 / 64;
      const struct {
        double x, y;
        bool fill;
      } cases[] = {{first, 3, false},
                   {first - 1.0 / 64, 3, true},
                   {-1.5, 3, false},
                   {last, 3, false},
                   {last + 1.0 / 64, 3, true},
                   {4, first, false},
                   {4, first - 1.0 / 64, true},
                   {4, H + k.half - 2 + 63.0 / 64, false},
                   {4, double(H + k.half - 1), true},
                   {1e300, 3, true},
                   {NAN, 3, true}};
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint16_t p[4];
        float f[3];
        uint8_t a;
        k.s16(&r16.run, c.x, c.y, p);
        k.sf(&rf.run, c.x, c.y, f, &a);
        EXPECT_EQ(IsFill16(p), c.fill);
        EXPECT_EQ(f[0] == kFillF[0], c.fill);
      }
    }
  });
}

TEST(WarpSamplers, PixelCentresLanczosReproducesMitchellBlurs) {
  std::mt19937 rng(5);
  static std::vector<uint16_t> values(4 * 10 * 10);
  for (auto& v : values) v = static_cast<uint16_t>(rng());
  auto v16 = [](int x, int y, int c) { return values[(10 * y + x) * 4 + c]; };
  auto vf = [](int x, int y, int c) { return float(values[(10 * y + x) * 4 + c]) / 65535.0f; };
  BothPaths([&] {
    Sampling r16(Image16(10, 10, v16)), rf(ImageFloat(10, 10, vf));
    for (const Filter& k : kFilters) {
      const bool lanczos = k.s16 != WarpRun::Sample16Mitchell2;
      int same = 0;
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          uint16_t p[4];
          float f[3];
          uint8_t a;
          k.s16(&r16.run, x, y, p);
          k.sf(&rf.run, x, y, f, &a);
          same += p[0] == v16(x, y, 0) && f[0] == vf(x, y, 0);
        }
      EXPECT_EQ(same, lanczos ? 100 : 0) << k.name;
    }
  });
  // The Mitchell filter at a centre: a white impulse on black keeps 79%.
  Sampling impulse(
      Image16(5, 5, [](int x, int y, int) -> uint16_t { return x == 2 && y == 2 ? 65535 : 0; }));
  BothPaths([&] {
    uint16_t p[4];
    WarpRun::Sample16Mitchell2(&impulse.run, 2, 2, p);
    EXPECT_EQ(p[0], 51775);
    EXPECT_EQ(p[3], 65535);
  });
}

// Across a black-to-white step the Lanczos lobes overshoot: 16-bit results
// clamp to 0 and 65535; float ones are cut below black only.
TEST(WarpSamplers, OvershootClamps16BitAndOnlyUndershootInFloat) {
  Sampling r16(Image16(12, 6, [](int x, int, int) -> uint16_t { return x < 6 ? 0 : 65535; }));
  Sampling rf(ImageFloat(12, 6, [](int x, int, int) -> float { return x < 6 ? 0.0f : 1.0f; }));
  BothPaths([&] {
    for (const Filter& k : kFilters) {
      if (k.s16 == WarpRun::Sample16Mitchell2) continue;
      int lo16 = 0, hi16 = 0, loF = 0;
      float maxF = 0;
      for (int q = 0; q < 64 * 4; ++q) {
        const double x = 4 + q / 64.0;
        uint16_t p[4];
        float f[3];
        uint8_t a;
        k.s16(&r16.run, x, 3, p);
        k.sf(&rf.run, x, 3, f, &a);
        lo16 += p[0] == 0 && x > 4.5 && x < 5.5;
        hi16 += p[0] == 65535 && x > 6.1 && x < 7;
        loF += f[0] == 0.0f && x > 4.5 && x < 5.5;
        EXPECT_GE(f[0], 0.0f);
        maxF = std::max(maxF, f[0]);
      }
      EXPECT_GT(lo16, 0) << k.name;
      EXPECT_GT(hi16, 0) << k.name;
      EXPECT_GT(loF, 0) << k.name;
      EXPECT_GT(maxF, 1.01f) << k.name << ": overshoot above white stays";
    }
  });
}

// A source that is a capsule of the working rectangle: taps past the
// capsule's pixels repeat its edge, never its black canvas.
TEST(WarpSamplers, EdgeTapsClampToTheSourceBounds) {
  ImgBuffer* inner16 = Image16(6, 5, [](int, int, int) -> uint16_t { return 40000; });
  ImgBuffer* innerF = ImageFloat(6, 5, [](int, int, int) { return 0.75f; });
  Sampling r16(new ImgCapsule(inner16, 20, 12, 7, 3)), rf(new ImgCapsule(innerF, 20, 12, 7, 3));
  const double pts[][2] = {{7, 3}, {7.3, 5}, {12, 7}, {12.4, 7.6}, {9, 3.2}};
  BothPaths([&] {
    for (const auto& pt : pts) {
      SCOPED_TRACE(testing::Message() << pt[0] << "," << pt[1]);
      uint16_t p[4];
      float f[3];
      uint8_t a;
      WarpRun::Sample16Bilinear(&r16.run, pt[0], pt[1], p);
      EXPECT_EQ(p[0], 40000);
      WarpRun::SampleFloatBilinear(&rf.run, pt[0], pt[1], f, &a);
      EXPECT_FLOAT_EQ(f[0], 0.75f);
      for (const Filter& k : kFilters) {
        k.s16(&r16.run, pt[0], pt[1], p);
        EXPECT_NEAR(p[0], 40000, 1) << k.name;
        k.sf(&rf.run, pt[0], pt[1], f, &a);
        EXPECT_NEAR(f[0], 0.75f, 1e-6) << k.name;
      }
    }
  });
}

// Taps past the source's bounds read the nearest pixel of the bounds: a
// kernel sample there equals the one, an integer shift away, on a copy of
// the bounds grown by their edge pixels, where every tap is a pixel of its
// own (the shift keeps the phase).
TEST(WarpSamplers, SixteenBitKernelEdgeTapsReadTheNearestBoundsPixel) {
  constexpr int kPad = 10;
  struct Case {
    const char* name;
    int frameW, frameH, left, top, w, h;
  };
  const Case cases[] = {{"frame", 7, 5, 0, 0, 7, 5}, {"capsule", 12, 9, 3, 2, 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgBuffer* inner = Image16(c.w, c.h, Ramp16);
    Sampling edge(c.frameW == c.w ? inner
                                  : new ImgCapsule(inner, c.frameW, c.frameH, c.left, c.top));
    const int pw = c.w + 2 * kPad, ph = c.h + 2 * kPad;
    ImgBuffer* grown = NewGeneric48(pw, ph, nullptr, 1);
    std::vector<uint16_t> row(4 * size_t(pw), 0);
    for (int y = 0; y < ph; ++y) {
      for (int x = 0; x < pw; ++x)
        for (int ch = 0; ch < 3; ++ch)
          row[4 * x + ch] = Ramp16(std::clamp(x - kPad, 0, c.w - 1), std::clamp(y - kPad, 0, c.h - 1), ch);
      grown->PutRow16(0, y, pw, row.data());
    }
    Sampling inside(grown);
    const double dx = kPad - c.left, dy = kPad - c.top;
    int compared = 0;
    BothPaths([&] {
      for (const Filter& k : kFilters)
        for (double y = -4; y < c.frameH + 3; y += 0.37)
          for (double x = -4; x < c.frameW + 3; x += 0.29) {
            uint16_t got[4], want[4];
            k.s16(&edge.run, x, y, got);
            if (IsFill16(got)) continue;
            k.s16(&inside.run, x + dx, y + dy, want);
            ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << k.name << " at " << x << ", " << y;
            ++compared;
          }
    });
    EXPECT_GT(compared, 1000);
  }
}

// Rows of positions through a staged plane (or a frame's own pixels), which
// take the samplers' short paths inside it, give exactly the single samples read through the
// source's rows: on capsules (bounds inside the frame), at every edge, on
// both vector paths and for rows of any length.
TEST(WarpSamplers, StagedBilinearRowsGiveTheSingleSamples) {
  struct Source {
    const char* name;
    ImgBuffer* (*make)();
  };
  const Source sources[] = {
      {"16-bit", [] { return Image16(13, 9, Ramp16); }},
      {"16-bit capsule with alpha",
       [] { return static_cast<ImgBuffer*>(new ImgCapsule(WithAlpha(Image16(9, 7, Ramp16)), 20, 12, 7, 3)); }},
      {"float with alpha", [] { return WithAlpha(ImageFloat(13, 9, RampF)); }},
      {"float capsule",
       [] { return static_cast<ImgBuffer*>(new ImgCapsule(ImageFloat(9, 7, RampF), 20, 12, 7, 3)); }},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    Sampling staged(s.make()), direct(s.make());
    for (Sampling* r : {&staged, &direct}) {
      WarpRun::MakeDestination(&r->run);  // takes the alpha flag from the source
      delete r->run.dest;
      r->run.dest = nullptr;
    }
    WarpRun::Stage(&staged.run, 0);
    // A 16-bit frame without alpha is read where it lies.
    ASSERT_TRUE(staged.run.staged16 || staged.run.stagedFloat || staged.run.frame48);
    const RECT b = staged.run.srcBounds;
    const double W = staged.run.srcWidth, H = staged.run.srcHeight;
    // Every edge of the bounds and of the frame, and positions scattered
    // over and around the frame.
    std::vector<double> pos;
    const double xs[] = {-1.5, std::nextafter(-1.0, -2.0), -1.0, -0.5, 0, double(b.left), b.left + 0.25,
                         b.right - 1.0, b.right - 0.5, W - 1.0, W - 0.5, std::nextafter(W, 0.0), W,
                         std::nan("")};
    const double ys[] = {std::nextafter(-1.0, -2.0), -1.0, -0.5, 0, double(b.top), b.top + 0.5, b.bottom - 1.0,
                         b.bottom - 0.75, H - 1.0, H - 0.5, std::nextafter(H, 0.0), H};
    for (double y : ys)
      for (double x : xs) pos.insert(pos.end(), {x, y});
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> ux(-1.5, W + 0.5), uy(-1.5, H + 0.5);
    for (int i = 0; i < 200; ++i) pos.insert(pos.end(), {ux(rng), uy(rng)});
    const bool isFloat = staged.run.stagedFloat != nullptr;
    BothPaths([&] {
      for (size_t first : {size_t(0), size_t(1), size_t(3)}) {
        const int n = int(pos.size() / 2 - first);
        std::vector<uint16_t> row16(4 * size_t(n));
        std::vector<float> rowF(3 * size_t(n));
        std::vector<uint8_t> alphas(n, 0);
        if (isFloat)
          WarpRun::SampleRowFloat(&staged.run, pos.data() + 2 * first, n, rowF.data(), alphas.data());
        else
          WarpRun::SampleRow16(&staged.run, pos.data() + 2 * first, n, row16.data());
        for (int i = 0; i < n; ++i) {
          const double x = pos[2 * (first + i)], y = pos[2 * (first + i) + 1];
          SCOPED_TRACE(testing::Message() << x << "," << y);
          if (isFloat) {
            float want[3];
            uint8_t a = 0;
            WarpRun::SampleFloatBilinear(&direct.run, x, y, want, &a);
            ASSERT_EQ(std::memcmp(want, &rowF[3 * i], sizeof want), 0);
            if (direct.run.alpha) {
              ASSERT_EQ(alphas[i], a);
            }
          } else {
            uint16_t want[4];
            WarpRun::Sample16Bilinear(&direct.run, x, y, want);
            ASSERT_EQ(std::memcmp(want, &row16[4 * i], sizeof want), 0);
          }
        }
      }
    });
  }
}

// ------------------------------------------------------------------ runs

// A remove-mode map of a w x h frame turned and zoomed by the stabiliser's
// adjustments, with an optional region of interest.
struct TurnedMap {
  FetchSpec spec;
  WarpMap map;
  TurnedMap(int w, int h, int interpolation, double roiHalf = 1) {
    spec.paddedAspect = spec.outAspect = double(w) / h;
    spec.interpolation = interpolation;
    spec.needsWarp = 1;
    spec.transformA.rotation = 2 * kPi / 180;
    spec.transformA.scale = 1.01;
    spec.transformA.motion[0] = 0.013;
    spec.ROIsize[0] = spec.ROIsize[1] = roiHalf;
    map.Setup(spec, 0, w, h, 0);
    map.PrepareRegions();
  }
};

std::vector<uint8_t> Pixels(ImgBuffer* img) {
  std::vector<uint8_t> out;
  const int w = img->Wid(), h = img->Hei();
  std::vector<float> row(3 * size_t(w));
  std::vector<uint16_t> row16(4 * size_t(w));
  std::vector<uint8_t> a(w);
  for (int y = 0; y < h; ++y) {
    uint8_t* p;
    size_t n;
    if (img->FloatKind()) {
      img->GetRowFloat(0, y, w, row.data());
      p = reinterpret_cast<uint8_t*>(row.data()), n = row.size() * 4;
    } else {
      img->GetRow16(0, y, w, row16.data());
      for (int x = 0; x < w; ++x) row16[4 * x + 3] = 0;
      p = reinterpret_cast<uint8_t*>(row16.data()), n = row16.size() * 2;
    }
    out.insert(out.end(), p, p + n);
    if (img->GetAlphaFormat() == kAlphaPlane) {
      img->GetAlphaRow(0, y, w, a.data());
      out.insert(out.end(), a.begin(), a.end());
    }
  }
  return out;
}

ImgBuffer* Warp(const WarpMap& map, ImgBuffer* src, int parallel) {
  WarpRun run(map, src, 1);
  WarpRun::MakeDestination(&run);
  return WarpRun::Execute(&run, parallel);
}

ParallelPool* Pool(int threads) {
  static ParallelPool* pools[16] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool();
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

// Staged or read row by row, on any number of threads and either vector
// path: the same image.
TEST(WarpRuns, ThreadCountsAndVectorPathsGiveIdenticalImages) {
  const int W = 67, H = 45;
  ImgBuffer* sources[] = {WithAlpha(Image16(W, H, Ramp16)), WithAlpha(ImageFloat(W, H, RampF)),
                          Image16(W, H, Ramp16), WithAlpha(Image8(W, H, Steps8)), Image8(W, H, Steps8),
                          new ImgCapsule(Image8(W - 20, H - 9, Steps8), W, H, 11, 4),
                          ImageFloat(W, H, RampF),
                          new ImgCapsule(ImageFloat(W - 20, H - 9, RampF), W, H, 11, 4)};
  ParallelPool* saved = ThePool;
  for (int interpolation = 0; interpolation < 4; ++interpolation) {
    TurnedMap m(W, H, interpolation);
    for (ImgBuffer* src : sources) {
      // Reference: the rows straight from the source's row calls, unstaged.
      WarpRun direct(m.map, src, 1);
      WarpRun::MakeDestination(&direct);
      int rect[4], frame[2];
      WarpRun::GetRect(&direct, rect, frame);
      const int w = rect[2] - rect[0];
      std::vector<uint16_t> r16(4 * size_t(w));
      std::vector<float> rf(3 * size_t(w));
      std::vector<uint8_t> ra(w);
      const bool isFloat = src->FloatKind() != 0;
      WarpRun::ProcessRows(&direct, 0, rect[3] - rect[1], rect, isFloat ? nullptr : r16.data(),
                           isFloat ? rf.data() : nullptr, ra.data());
      const std::vector<uint8_t> want = Pixels(direct.dest);
      delete direct.dest;
      BothPaths([&] {
        for (int threads : {0, 1, 15}) {
          SCOPED_TRACE(testing::Message()
                       << "interpolation " << interpolation << " threads " << threads);
          ThePool = threads ? Pool(threads) : nullptr;
          ImgBuffer* out = Warp(m.map, src, 1);
          std::vector<uint8_t> got = Pixels(out);
          delete out;
          EXPECT_TRUE(got == want);
        }
      });
    }
  }
  ThePool = saved;
  for (ImgBuffer* s : sources) delete s;
}

// A 16-bit destination large enough to be written by streaming stores,
// with and without alpha, on many threads: the image the 128-bit path
// gives through the destination's row calls.
TEST(WarpRuns, LargeSixteenBitDestinationsGetTheRowsTheRowCallsWrite) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  const int W = 1203, H = 1163;  // odd rows of 7218 bytes: every alignment
  ASSERT_GE(6 * size_t(W) * H, warpsample::kStreamedFrameBytes);
  ImgBuffer* sources[] = {Image16(W, H, Ramp16), WithAlpha(Image16(W, H, Ramp16))};
  ParallelPool* saved = ThePool;
  for (int interpolation : {0, 1}) {
    TurnedMap m(W, H, interpolation);
    for (ImgBuffer* src : sources) {
      SCOPED_TRACE(testing::Message() << "interpolation " << interpolation << " alpha "
                                      << (src->GetAlphaFormat() == kAlphaPlane));
      std::vector<uint8_t> want, got;
      ThePool = nullptr;
      const uint16_t features = ProcessorFeatures();
      ProcessorFeatures() = uint16_t(features & ~PF_AVX2);
      ImgBuffer* plain = Warp(m.map, src, 1);
      ProcessorFeatures() = features;
      want = Pixels(plain);
      delete plain;
      for (int threads : {0, 15}) {
        ThePool = threads ? Pool(threads) : nullptr;
        // A frame-sized block freed last is handed to the next frame of its
        // size: leave other pixels in it, so that a row not written shows.
        delete Image16(W, H, [](int, int, int c) { return uint16_t(4000 * c + 99); });
        ImgBuffer* out = Warp(m.map, src, 1);
        got = Pixels(out);
        delete out;
        EXPECT_TRUE(got == want) << threads << " threads";
      }
    }
  }
  ThePool = saved;
  for (ImgBuffer* s : sources) delete s;
}

TEST(WarpRuns, DestinationKindsAlphaAndCapsules) {
  struct Case {
    const char* name;
    ImgBuffer* (*make)();
    double roiHalf;
    bool isFloat, is16, alpha, capsule;
  };
  const Case cases[] = {
      {"16-bit", [] { return Image16(40, 30, Ramp16); }, 1, false, true, false, false},
      {"8-bit with alpha", [] { return WithAlpha(NewGeneric24(40, 30, nullptr, 1)); }, 1, false,
       false, true, false},
      {"half", [] { return NewImgBuffer(40, 30, 2, -1); }, 1, true, false, false, false},
      {"float, region of interest", [] { return WithAlpha(ImageFloat(40, 30, RampF)); }, 0.5, true,
       false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgBuffer* src = c.make();
    src->MetaSet("origin", "camera");
    TurnedMap m(40, 30, 1, c.roiHalf);
    ImgBuffer* out = Warp(m.map, src, 0);
    EXPECT_EQ(out->FloatKind() == 2, c.isFloat);
    EXPECT_EQ(out->Is16Bit(), c.is16);
    EXPECT_EQ(out->GetAlphaFormat() == kAlphaPlane, c.alpha);
    EXPECT_STREQ(out->MetaFind("origin"), "camera");
    EXPECT_EQ(out->Wid(), 40);
    EXPECT_EQ(out->Hei(), 30);
    RECT b;
    out->GetBounds(&b);
    EXPECT_EQ(out->GetSource() != nullptr, c.capsule);
    EXPECT_EQ(b.left, m.map.roiRect[0]);
    EXPECT_EQ(b.top, m.map.roiRect[1]);
    EXPECT_EQ(b.right, m.map.roiRect[2]);
    EXPECT_EQ(b.bottom, m.map.roiRect[3]);
    delete out;
    delete src;
  }
}

TEST(WarpRuns, InterpolationOutsideTheFourIsBilinearAndFillsAreWritten) {
  ImgBuffer* src = WithAlpha(Image16(30, 20, Ramp16));
  TurnedMap bilinear(30, 20, 0), seven(30, 20, 7);
  ImgBuffer* a = Warp(bilinear.map, src, 0);
  ImgBuffer* b = Warp(seven.map, src, 0);
  EXPECT_TRUE(Pixels(a) == Pixels(b));
  // Panned far to one side, part of each row has no source: the fill,
  // with its alpha's high byte in the plane.
  TurnedMap panned(30, 20, 0);
  panned.spec.transformA.motion[0] = 0.3;
  panned.map.Setup(panned.spec, 0, 30, 20, 0);
  panned.map.PrepareRegions();
  WarpRun run(panned.map, src, 1);
  const uint16_t fill[4] = {1000, 2000, 3000, 0x7F00};
  std::memcpy(run.fill16, fill, sizeof(fill));
  WarpRun::MakeDestination(&run);
  ImgBuffer* c = WarpRun::Execute(&run, 0);
  EXPECT_EQ(run.dest, nullptr);
  int fills = 0;
  for (int x = 0; x < 30; ++x) {
    double pos[2];
    if (panned.map.MapToSource(x, 10, pos) && pos[0] > -2 && pos[0] < 31) continue;
    uint16_t px[4];
    uint8_t alpha;
    c->GetRow16(x, 10, 1, px);
    c->GetAlphaRow(x, 10, 1, &alpha);
    EXPECT_EQ(px[0], 1000);
    EXPECT_EQ(px[2], 3000);
    EXPECT_EQ(alpha, 0x7F);
    ++fills;
  }
  EXPECT_GT(fills, 3);
  delete a;
  delete b;
  delete c;
  delete src;
}

// Without any turn, each mode's run is a copy of the source into its own
// rectangle: the region of interest (remove), the working rectangle of the
// base frame (apply), and the padded frame, whose pads have no source.
TEST(WarpRuns, EachModeRunsItsRectangleThroughItsMap) {
  struct Case {
    const char* name;
    int apply, flags;
    double padLeft;
    int frameW, shift;  // destination frame width; source column = x - shift
  };
  const int W = 40, H = 24;
  const Case cases[] = {{"remove", 0, 0, 0, W, 0},
                        {"apply", 1, 0, 0, W, 0},
                        {"padded plane", 0, PREP_PADDED, 0.25, 50, 10}};
  ImgBuffer* src = Image16(W, H, Ramp16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchSpec spec;
    spec.apply = c.apply;
    spec.padLeft = c.padLeft;
    spec.paddedAspect = double(W) / H;
    spec.outAspect = double(W) / H * (1 + c.padLeft);
    spec.interpolation = 0;
    WarpMap map;
    map.Setup(spec, 0, W, H, c.flags);
    ASSERT_TRUE(map.usable);
    map.PrepareRegions();
    ImgBuffer* out = Warp(map, src, 0);
    ASSERT_EQ(out->Wid(), c.frameW);
    ASSERT_EQ(out->Hei(), H);
    EXPECT_EQ(out->GetSource(), nullptr);
    std::vector<uint16_t> row(4 * size_t(c.frameW));
    for (int y = 0; y < H; ++y) {
      out->GetRow16(0, y, c.frameW, row.data());
      for (int x = 0; x < c.frameW; ++x) {
        const int sx = x - c.shift;
        const uint16_t want = sx >= 0 ? Ramp16(sx, y, 1) : sx == -1 ? Ramp16(0, y, 1) : 0;
        ASSERT_EQ(row[4 * x + 1], want) << x << "," << y;
      }
    }
    delete out;
  }
  delete src;
}

// A float frame is written where it lies: with a row stride longer than
// its pixels (41 pixels, 124 floats), an unmoved run on any number of
// threads gives each source row back in its own row (to rounding: the
// positions come through the map's arithmetic).
TEST(WarpRuns, UnmovedFloatRunsGiveEachRowBackInPlace) {
  const int W = 41, H = 23;
  ImgBuffer* src = ImageFloat(W, H, RampF);
  FetchSpec spec;
  spec.paddedAspect = spec.outAspect = double(W) / H;
  spec.interpolation = 0;
  WarpMap map;
  map.Setup(spec, 0, W, H, 0);
  ASSERT_TRUE(map.usable);
  map.PrepareRegions();
  ParallelPool* saved = ThePool;
  std::vector<float> want(3 * size_t(W)), got(3 * size_t(W));
  for (int threads : {0, 15}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    ThePool = threads ? Pool(threads) : nullptr;
    ImgBuffer* out = Warp(map, src, 1);
    ASSERT_EQ(out->GetSource(), nullptr);
    ImgLayout layout{};
    ASSERT_TRUE(out->GetLayout(&layout, nullptr, nullptr));
    ASSERT_GT(layout.rowBytes, 12 * W);
    for (int y = 0; y < H; ++y) {
      src->GetRowFloat(0, y, W, want.data());
      out->GetRowFloat(0, y, W, got.data());
      for (int i = 0; i < 3 * W; ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << "row " << y << " " << i;
    }
    delete out;
  }
  ThePool = saved;
  delete src;
}

TEST(WarpRuns, QuantaAreAboutFourPerThread) {
  const int cases[][3] = {{1080, 15, 18}, {1080, 1, 270}, {7, 15, 1}, {61, 15, 2}, {0, 15, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(WarpRunQuantum(c[0], c[1]), c[2]) << c[0] << " rows " << c[1];
}

}  // namespace
