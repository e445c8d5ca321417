// Sampling frames of every kind into planar images: clipping, channel
// choice, levels, row order, padding, the copy path of frames without
// direct pixels, and row tasks on a pool.
#include "planar/zimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "planar/tests/zpools.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/imgbuffer.h"

namespace {

constexpr int kW = 8, kH = 6;

// Colour of pixel (x, y) before the kind's scale; distinct everywhere.
float Red(int x, int y) { return float(x + 8 * y + 1); }
float Green(int x, int y) { return Red(x, y) + 100; }
float Blue(int x, int y) { return 200 - Red(x, y); }
float Luma(float r, float g, float b) { return (0.2126f * r + 0.7152f * g) + 0.0722f * b; }

enum Kind { k8, k16, kHalf, kFloat };

// A kW x kH frame of `kind` holding the colours above times `scale` (the
// grey classes keep green), and an alpha plane of 3x + y when asked.
ImgBuffer* MakeFrame(Kind kind, bool mono, bool alpha, float* scale) {
  ImgBuffer* b = nullptr;
  *scale = kind == k16 ? 257.0f : 1.0f;
  switch (kind) {
    case k8: b = mono ? NewMono24(kW, kH, nullptr, 1) : NewGeneric24(kW, kH, nullptr, 1); break;
    case k16: b = mono ? NewMono48(kW, kH, nullptr, 1) : NewGeneric48(kW, kH, nullptr, 1); break;
    case kHalf: b = mono ? NewMonoHalf(kW, kH, nullptr, 1, 1.0f) : NewGenericHalf(kW, kH, nullptr, 1, 1.0f); break;
    case kFloat: b = mono ? NewMonoFloat(kW, kH, nullptr, 1, 1.0f) : NewGenericFloat(kW, kH, nullptr, 1, 1.0f); break;
  }
  for (int y = 0; y < kH; ++y) {
    uint8_t r8[3 * kW];
    uint16_t r16[4 * kW];
    float rf[3 * kW];
    for (int x = 0; x < kW; ++x) {
      r8[3 * x] = (uint8_t)Blue(x, y), r8[3 * x + 1] = (uint8_t)Green(x, y), r8[3 * x + 2] = (uint8_t)Red(x, y);
      r16[4 * x] = (uint16_t)(257 * Red(x, y)), r16[4 * x + 1] = (uint16_t)(257 * Green(x, y));
      r16[4 * x + 2] = (uint16_t)(257 * Blue(x, y)), r16[4 * x + 3] = 0;
      rf[3 * x] = Red(x, y), rf[3 * x + 1] = Green(x, y), rf[3 * x + 2] = Blue(x, y);
    }
    if (kind == k8) b->PutRow8(0, y, kW, r8);
    else if (kind == k16) b->PutRow16(0, y, kW, r16);
    else b->PutRowFloat(0, y, kW, rf);
  }
  if (alpha) {
    b->AllocAlpha(kAlphaPlane);
    for (int y = 0; y < kH; ++y) {
      uint8_t a[kW];
      for (int x = 0; x < kW; ++x) a[x] = (uint8_t)(3 * x + y);
      b->PutAlphaRow(0, y, kW, a);
    }
  }
  return b;
}

// The value channel `ch` should give at frame pixel (x, y), and its plane.
float Expected(int ch, int plane, bool mono, float scale, int x, int y) {
  if (ch == kZChanAlpha) return float(3 * x + y);
  float r = scale * Red(x, y), g = scale * Green(x, y), b = scale * Blue(x, y);
  if (mono) return g;
  switch (ch) {
    case kZChanRGB: return plane == 0 ? r : plane == 1 ? g : b;
    case kZChanRed: return r;
    case kZChanGreen: return g;
    case kZChanBlue: return b;
    default: return Luma(r, g, b);
  }
}

void ExpectLayoutRules(const ZImage* img) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(img->data) % 64, 0u);
  EXPECT_EQ(img->cstride % 16, 0);
  EXPECT_GE(img->cstride, img->wid);
  EXPECT_LT(img->cstride - img->wid, 16);
  EXPECT_EQ(img->lstride, img->cstride * img->nchan);
  for (int y = 0; y < img->hei; ++y)
    for (int c = 0; c < img->nchan; ++c)
      for (int x = img->wid; x < img->cstride; ++x) ASSERT_EQ(img->Row(y, c)[x], 0.0f) << y << " " << c << " " << x;
}

// Every kind and channel, on colour and grey frames, direct and through a
// wrapper without pixels of its own (the copy path), on a rectangle inside.
TEST(ZSampleImage, EveryKindAndChannel) {
  struct Case {
    Kind kind;
    bool mono;
    float level;
  } cases[] = {{k8, false, 255}, {k16, false, 65535}, {kHalf, false, 1}, {kFloat, false, 1},
               {k8, true, 255}, {k16, true, 65535}, {kHalf, true, 1}, {kFloat, true, 1}};
  for (const Case& cs : cases) {
    for (bool wrapped : {false, true}) {
      if (wrapped && cs.mono) continue;  // the copy path makes colour frames
      float scale;
      ImgBuffer* frame = MakeFrame(cs.kind, cs.mono, true, &scale);
      ImgBuffer* view = wrapped ? new ImgCapsule(frame, kW, kH, 0, 0) : frame;
      for (int ch = 0; ch <= kZChanAlpha; ++ch) {
        SCOPED_TRACE(testing::Message() << "kind " << cs.kind << " mono " << cs.mono << " wrapped "
                                        << wrapped << " channel " << ch);
        ZRect r{2, 1, 7, 5};
        ZImage* img = ZSampleImage(view, ch, &r);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->wid, 5);
        EXPECT_EQ(img->hei, 4);
        EXPECT_EQ(img->nchan, ch == kZChanRGB && !cs.mono ? 3 : 1);
        EXPECT_EQ(img->xorg, 2);
        EXPECT_EQ(img->yorg, 1);
        EXPECT_EQ(img->srcwid, kW);
        EXPECT_EQ(img->srchei, kH);
        float maxval = ch == kZChanAlpha ? 255 : cs.level == 1 ? 1e10f : cs.level;
        EXPECT_EQ(img->maxval, maxval);
        EXPECT_EQ(img->white, ch == kZChanAlpha ? 255 : cs.level);
        for (int y = 0; y < img->hei; ++y)
          for (int c = 0; c < img->nchan; ++c)
            for (int x = 0; x < img->wid; ++x)
              ASSERT_EQ(img->Row(y, c)[x], Expected(ch, c, cs.mono, scale, x + 2, y + 1)) << x << "," << y;
        ExpectLayoutRules(img);
        ZImageFree(img);
      }
      delete view;  // a wrapper deletes its source
    }
  }
}

TEST(ZSampleImage, ClipsTheRectangleAndWritesItBack) {
  struct Case {
    ZRect in, out;
    bool image;
  } cases[] = {
      {{-3, -2, 4, 3}, {0, 0, 4, 3}, true},
      {{5, 4, 20, 30}, {5, 4, kW, kH}, true},
      {{-1, -1, kW + 1, kH + 1}, {0, 0, kW, kH}, true},
      {{kW, 0, kW + 4, 3}, {kW, 0, kW, 3}, false},
      {{-9, 2, -2, 4}, {0, 2, -2, 4}, false},
      {{3, 3, 3, 5}, {3, 3, 3, 5}, false},
  };
  float scale;
  ImgBuffer* frame = MakeFrame(k8, false, false, &scale);
  for (const Case& cs : cases) {
    ZRect r = cs.in;
    ZImage* img = ZSampleImage(frame, kZChanRed, &r);
    EXPECT_EQ(r.x0, cs.out.x0);
    EXPECT_EQ(r.y0, cs.out.y0);
    EXPECT_EQ(r.x1, cs.out.x1);
    EXPECT_EQ(r.y1, cs.out.y1);
    ASSERT_EQ(img != nullptr, cs.image) << cs.in.x0 << "," << cs.in.y0;
    if (!img) continue;
    EXPECT_EQ(img->wid, cs.out.x1 - cs.out.x0);
    EXPECT_EQ(img->hei, cs.out.y1 - cs.out.y0);
    EXPECT_EQ(img->Row(0, 0)[0], Red(cs.out.x0, cs.out.y0));
    EXPECT_EQ(img->Row(img->hei - 1, 0)[img->wid - 1], Red(cs.out.x1 - 1, cs.out.y1 - 1));
    ZImageFree(img);
  }
  ZRect r{0, 0, 4, 4};
  EXPECT_EQ(ZSampleImage(frame, 6, &r), nullptr);
  EXPECT_EQ(ZSampleImage(frame, -1, &r), nullptr);
  delete frame;
}

TEST(ZSampleImage, AlphaWithoutAPlaneIsZero) {
  for (Kind kind : {k8, kFloat}) {
    float scale;
    ImgBuffer* frame = MakeFrame(kind, false, false, &scale);
    ZRect r{0, 0, kW, kH};
    ZImage* img = ZSampleImage(frame, kZChanAlpha, &r);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->maxval, 255.0f);
    EXPECT_EQ(img->white, 255.0f);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < img->cstride; ++x) ASSERT_EQ(img->Row(y, 0)[x], 0.0f);
    ZImageFree(img);
    delete frame;
  }
}

typedef std::function<uint8_t(int, int)> ByteAt;

// Each row of img holds byteAt(x0 + x, y) in column x, then zeros to the
// channel stride.
testing::AssertionResult HoldsBytes(ZImage* img, int x0, const ByteAt& byteAt) {
  for (int y = 0; y < img->hei; ++y)
    for (int x = 0; x < img->cstride; ++x) {
      const float want = x >= img->wid ? 0.0f : float(byteAt(x0 + x, y));
      if (img->Row(y, 0)[x] != want)
        return testing::AssertionFailure() << img->Row(y, 0)[x] << " at column " << x << " of row " << y << ", not " << want;
    }
  return testing::AssertionSuccess();
}

// Grey bytes and alpha bytes, eight at a time and one at a time: every
// start column and width of a row of 41 gives each byte as its float.
TEST(ZSampleImage, GreyAndAlphaBytesOfEveryStartAndWidth) {
  constexpr int w = 41, h = 3;
  auto grey = [](int x, int y) { return uint8_t(x * 37 + y * 11 + 200); };
  auto alpha = [](int x, int y) { return uint8_t(x * 5 + y * 3 + 250); };
  ImgBuffer* frame = NewMono24(w, h, nullptr, 1);
  frame->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < h; ++y) {
    uint8_t bgr[3 * w], a[w];
    for (int x = 0; x < w; ++x) bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = grey(x, y), a[x] = alpha(x, y);
    frame->PutRow8(0, y, w, bgr);
    frame->PutAlphaRow(0, y, w, a);
  }
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  const uint16_t features = ProcessorFeatures();
  // The AVX2 form where the machine has it, and the plain form.
  for (uint16_t f : {features, uint16_t(features & ~PF_AVX2)}) {
    ProcessorFeatures() = f;
    for (int x0 = 0; x0 < 9; ++x0)
      for (int x1 = x0 + 1; x1 <= w; ++x1)
        for (int ch : {kZChanLuma, kZChanAlpha}) {
          ZRect r{x0, 0, x1, h};
          ZImage* img = ZSampleImage(frame, ch, &r);
          ASSERT_NE(img, nullptr);
          const testing::AssertionResult held =
              HoldsBytes(img, x0, ch == kZChanAlpha ? ByteAt(alpha) : ByteAt(grey));
          ZImageFree(img);
          if (!held) ProcessorFeatures() = features, ThePool = saved;
          ASSERT_TRUE(held) << "columns " << x0 << ".." << x1 << " channel " << ch
                            << (f & PF_AVX2 ? " (AVX2)" : " (plain)");
        }
  }
  ProcessorFeatures() = features;
  ThePool = saved;
  delete frame;
}

// Bytes that end where an unreadable page begins.
class GuardedBytes {
public:
  explicit GuardedBytes(size_t n) : page_(size_t(sysconf(_SC_PAGESIZE))) {
    span_ = (n + page_ - 1) / page_ * page_ + page_;
    void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    if (base_ && mprotect(base_ + span_ - page_, page_, PROT_NONE) != 0) Unmap();
    if (base_) bytes_ = base_ + span_ - page_ - n;
  }
  ~GuardedBytes() { Unmap(); }
  uint8_t* get() const { return bytes_; }

private:
  void Unmap() {
    if (base_) munmap(base_, span_);
    base_ = bytes_ = nullptr;
  }
  size_t page_, span_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* bytes_ = nullptr;
};

// Frames of every width to 40 whose last grey and alpha byte is the last
// readable one: crops from every start column to the right edge read no
// byte past their rows; a crop of no columns is refused.
TEST(ZSampleImage, ByteRowsEndingAtAPageEndAreNotReadPast) {
  constexpr int h = 2;
  auto grey = [](int x, int y) { return uint8_t(x * 29 + y * 7 + 3); };
  auto alpha = [](int x, int y) { return uint8_t(255 - x * 3 - y); };
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  for (int w = 1; w <= 40; ++w) {
    const int stride = (w + 3) & ~3;
    // The grey rows end with the last row's last pixel, its padding unmapped.
    GuardedBytes greyMem(size_t(stride) * (h - 1) + w), alphaMem(size_t(w) * h);
    ASSERT_TRUE(greyMem.get() && alphaMem.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) greyMem.get()[y * stride + x] = grey(x, y), alphaMem.get()[y * w + x] = alpha(x, y);
    ImgBuffer* frame = NewMono24(w, h, greyMem.get(), 0);
    frame->AttachAlpha(alphaMem.get(), 0);
    ImgLayout lay{};
    ASSERT_TRUE(frame->GetLayout(&lay, nullptr, nullptr));
    ASSERT_EQ(lay.rowBytes, stride);
    for (int x0 = 0; x0 <= w; ++x0)
      for (int ch : {kZChanLuma, kZChanAlpha}) {
        ZRect r{x0, 0, w, h};
        ZImage* img = ZSampleImage(frame, ch, &r);
        if (x0 == w) {
          EXPECT_EQ(img, nullptr) << "width " << w;
          continue;
        }
        ASSERT_NE(img, nullptr);
        ASSERT_TRUE(HoldsBytes(img, x0, ch == kZChanAlpha ? ByteAt(alpha) : ByteAt(grey)))
            << "width " << w << " from " << x0 << " channel " << ch;
        ZImageFree(img);
      }
    delete frame;
  }
  ThePool = saved;
}

// Row tasks on pools of several sizes give the same image as the caller alone.
TEST(ZSampleImage, PoolSizesAgree) {
  ImgBuffer* frame = NewGenericFloat(300, 97, nullptr, 1, 1.0f);
  std::vector<float> row(3 * 300);
  for (int y = 0; y < 97; ++y) {
    for (int i = 0; i < 3 * 300; ++i) row[i] = float((i * 7 + y * 13) % 101) / 7.0f;
    frame->PutRowFloat(0, y, 300, row.data());
  }
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  ZRect r{3, 2, 290, 95};
  ZImage* alone = ZSampleImage(frame, kZChanRGB, &r);
  ASSERT_NE(alone, nullptr);
  for (ParallelPool* pool : {TestPool(1), TestPool(15)}) {
    ThePool = pool;
    ZRect r2{3, 2, 290, 95};
    ZImage* pooled = ZSampleImage(frame, kZChanRGB, &r2);
    ThePool = saved;
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(std::memcmp(alone->data, pooled->data, sizeof(float) * alone->lstride * alone->hei), 0)
        << pool->threads;
    ZImageFree(pooled);
  }
  ThePool = saved;
  ZImageFree(alone);
  delete frame;
}

// A crop that makes one chunk of at least 32,768 samples is converted on
// the caller and starts no range on the pool (a worker still spinning from
// the last range could take that chunk and the caller would wait for it);
// one that makes more is split over the pool. Either way it holds what a
// conversion without a pool gives.
TEST(ZSampleImage, CropsOfOneChunkStayOnTheCaller) {
  struct Frame {
    int w, h;
    bool mono;
  } frames[] = {{256, 300, true}, {128, 200, false}, {1, 32768, true}, {1, 12000, false}, {32768, 2, false}};
  const struct {
    int frame, w, h, channel;
    bool pool;
  } cases[] = {
      {0, 256, 127, kZChanLuma, false},   // under the floor
      {0, 256, 128, kZChanLuma, false},   // at it
      {0, 256, 129, kZChanLuma, true},    // a row past it
      {0, 256, 128, kZChanAlpha, false},  // the alpha of a grey frame
      {0, 256, 129, kZChanAlpha, true},
      {1, 128, 85, kZChanRGB, false},     // three samples a pixel
      {1, 128, 86, kZChanRGB, false},     // past the floor, yet one chunk
      {1, 128, 87, kZChanRGB, true},
      {1, 128, 200, kZChanGreen, false},  // one sample a pixel of a colour frame
      {2, 1, 32767, kZChanLuma, false},   // one sample a row
      {2, 1, 32768, kZChanLuma, false},
      {3, 1, 10923, kZChanRGB, false},
      {3, 1, 10924, kZChanRGB, true},
      {4, 32768, 1, kZChanRGB, false},    // a row can't be split
      {4, 32768, 2, kZChanRGB, true},
  };
  std::vector<ImgBuffer*> made;
  for (const Frame& f : frames) {
    ImgBuffer* b = f.mono ? NewMono24(f.w, f.h, nullptr, 1) : NewGenericFloat(f.w, f.h, nullptr, 1, 1.0f);
    if (f.mono) b->AllocAlpha(kAlphaPlane);
    std::vector<uint8_t> r8(3 * f.w), a(f.w);
    std::vector<float> rf(3 * f.w);
    for (int y = 0; y < f.h; ++y) {
      for (int i = 0; i < 3 * f.w; ++i) r8[i] = uint8_t(i * 7 + y * 13), rf[i] = float((i * 7 + y * 13) % 101);
      for (int x = 0; x < f.w; ++x) a[x] = uint8_t(x + 3 * y);
      if (f.mono) b->PutRow8(0, y, f.w, r8.data()), b->PutAlphaRow(0, y, f.w, a.data());
      else b->PutRowFloat(0, y, f.w, rf.data());
    }
    made.push_back(b);
  }
  ParallelPool* saved = ThePool;
  ParallelPool* pool = TestPool(15);
  for (const auto& c : cases) {
    ImgBuffer* frame = made[c.frame];
    ThePool = nullptr;
    ZRect r{0, 0, c.w, c.h};
    ZImage* alone = ZSampleImage(frame, c.channel, &r);
    ThePool = pool;
    const uint32_t before = pool->generation.load();
    ZRect r2{0, 0, c.w, c.h};
    ZImage* pooled = ZSampleImage(frame, c.channel, &r2);
    const uint32_t ranges = pool->generation.load() - before;
    ThePool = saved;
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(ranges, c.pool ? 1u : 0u) << c.w << " x " << c.h << ", channel " << c.channel;
    EXPECT_EQ(std::memcmp(alone->data, pooled->data, sizeof(float) * alone->lstride * alone->hei), 0)
        << c.w << " x " << c.h << ", channel " << c.channel;
    ZImageFree(alone);
    ZImageFree(pooled);
  }
  ThePool = saved;
  for (ImgBuffer* b : made) delete b;
}

TEST(ZImageNew, RefusesShapesWithoutPixels) {
  const int shapes[][3] = {{0, 4, 1}, {4, 0, 1}, {4, 4, 0}, {4, 4, 5}, {-2, 4, 1}};
  for (const auto& s : shapes) EXPECT_EQ(ZImageNew(s[0], s[1], s[2]), nullptr) << s[0] << s[1] << s[2];
  ZImage* img = ZImageNew(17, 3, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->cstride, 32);
  EXPECT_EQ(img->lstride, 128);
  EXPECT_EQ(img->maxval, 1.0f);
  EXPECT_EQ(img->white, 1.0f);
  ExpectLayoutRules(img);
  ZImageFree(img);
  ZImageFree(nullptr);
}

// Rows per chunk: two chunks a thread, never under the caller's least.
TEST(ZRowQuantum, TwoChunksAThreadAndNoFewerRowsThanAsked) {
  ParallelPool* saved = ThePool;
  struct Case {
    ParallelPool* pool;
    int rows, least, want;
  };
  const Case cases[] = {{nullptr, 100, 1, 50}, {nullptr, 1, 1, 1},   {TestPool(15), 300, 1, 10},
                        {TestPool(15), 29, 1, 1}, {TestPool(15), 29, 4, 4}, {TestPool(15), 0, 2, 2},
                        {TestPool(1), 7, 1, 3}};
  for (const Case& c : cases) {
    ThePool = c.pool;
    EXPECT_EQ(ZRowQuantum(c.rows, c.least), c.want) << c.rows << " " << c.least;
  }
  ThePool = saved;
}

}  // namespace
