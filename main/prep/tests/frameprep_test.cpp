#include "prep/frameprep.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "image/capsule.h"
#include "image/colormap.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/imgbuffer.h"
#include "prep/resampletab.h"
#include "prep/tests/benchstages.h"
#include "prep/tests/vectorpaths.h"
#include "prep/warpmap.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// An 8-bit frame whose pixel (x, y) is (x, y, x + y) mod 256 as R, G, B.
ImgBuffer* Frame8(int w, int h) {
  ImgBuffer* img = NewGeneric24(w, h, nullptr, 0);
  std::vector<uint8_t> row(3 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(x + y);
      row[3 * x + 1] = uint8_t(y);
      row[3 * x + 2] = uint8_t(x);
    }
    img->PutRow8(0, y, w, row.data());
  }
  return img;
}

std::vector<uint8_t> Row8(ImgBuffer* img, int y) {
  std::vector<uint8_t> row(3 * size_t(img->Wid()));
  img->GetRow8(0, y, img->Wid(), row.data());
  return row;
}

// The spec of a w x h shot with every setting at its default, as the
// shot's row gives it.
void SetShot(FetchSpec* spec, int w, int h) { spec->paddedAspect = spec->outAspect = double(w) / h; }

ImgBuffer* Prepare(const FetchSpec& spec, ImgBuffer* img, int* borrowed, int flags = 0) {
  return PrepareFrameForSpec(spec, 0, img, borrowed, flags);
}

TEST(PrepareFrame, DefaultsReturnTheInputItself) {
  for (int keep : {0, 1}) {
    FetchSpec spec;
    SetShot(&spec, 40, 30);
    ImgBuffer* img = Frame8(40, 30);
    int borrowed = keep;
    ImgBuffer* out = Prepare(spec, img, &borrowed);
    EXPECT_EQ(out, img) << keep;
    ImgBuffer* fresh = Frame8(40, 30);
    EXPECT_EQ(Row8(out, 7), Row8(fresh, 7));
    delete fresh;
    delete out;
  }
  // Another storage format gives a converted copy.
  FetchSpec spec;
  SetShot(&spec, 40, 30);
  spec.storeFormat = 1;
  ImgBuffer* img = Frame8(40, 30);
  int borrowed = 1;
  ImgBuffer* out = Prepare(spec, img, &borrowed);
  ASSERT_NE(out, img);
  EXPECT_TRUE(out->Is16Bit());
  EXPECT_EQ(Row8(out, 7), Row8(img, 7));
  delete out;
  delete img;
}

TEST(PrepareFrame, DownRezHalvesPerFactor) {
  struct Case {
    int subsample, w, h, wantW, wantH;
  } cases[] = {{4, 1920, 1080, 480, 270}, {2, 41, 30, 20, 15}, {1, 41, 30, 41, 30}};
  for (const Case& c : cases) {
    FetchSpec spec;
    SetShot(&spec, c.w, c.h);
    spec.subsample = c.subsample;
    int borrowed = 0;
    ImgBuffer* out = Prepare(spec, Frame8(c.w, c.h), &borrowed);
    EXPECT_EQ(out->Wid(), c.wantW) << c.subsample;
    EXPECT_EQ(out->Hei(), c.wantH) << c.subsample;
    delete out;
  }
  // Under bypass the down-rez is left out, the luma blur is not.
  FetchSpec spec;
  SetShot(&spec, 41, 30);
  spec.subsample = 2;
  spec.lumaBlur = 2;
  ImgBuffer* img = Frame8(41, 30);
  const uint8_t white[3] = {255, 255, 255};
  img->PutRow8(20, 10, 1, white);
  int borrowed = 1;
  ImgBuffer* out = Prepare(spec, img, &borrowed, PREP_BYPASS);
  EXPECT_EQ(out->Wid(), 41);
  EXPECT_NE(Row8(out, 10), Row8(img, 10));
  delete out;
  delete img;
}

// A region of interest wholly off the frame leaves nothing to compute: an
// empty frame of the output size (remove) or the base size (apply).
TEST(PrepareFrame, EmptyRegionsGiveAnEmptyFrame) {
  for (int apply : {0, 1}) {
    FetchSpec spec;
    SetShot(&spec, 40, 30);
    spec.apply = apply;
    spec.ROIcenter[0] = 5;
    int borrowed = 0;
    ImgBuffer* out = Prepare(spec, Frame8(40, 30), &borrowed);
    EXPECT_EQ(out->Wid(), 40) << apply;
    EXPECT_EQ(out->Hei(), 30) << apply;
    EXPECT_EQ(out->GetSource(), nullptr) << apply;
    delete out;
  }
}

// [1, 2; 3, 4] halves to 2 in bytes, 16-bit words round down, floats to 2.5.
TEST(HalveImage, AveragesTwoByTwoByKind) {
  struct Case {
    int depth;  // 0 8-bit, 1 16-bit, 3 float
    float want;
  } cases[] = {{0, 2.0f / 255}, {1, 2.0f / 65535}, {3, 2.5f / 255}};
  for (const Case& c : cases) {
    ImgBuffer* img = NewImgBuffer(2, 2, c.depth, 0);
    const float scale = c.depth == 1 ? 65535 : 255;
    const float v[4] = {1, 2, 3, 4};
    for (int y = 0; y < 2; ++y) {
      std::vector<float> row;
      for (int x = 0; x < 2; ++x) row.insert(row.end(), 3, v[2 * y + x] / scale);
      img->PutRowFloat(0, y, 2, row.data());
    }
    RECT work{0, 0, 2, 2};
    int borrowed = 0;
    ImgBuffer* out = HalveImage(img, &borrowed, &work);
    ASSERT_EQ(out->Wid(), 1);
    float p[3];
    out->GetRowFloat(0, 0, 1, p);
    EXPECT_NEAR(p[0], c.want, 1e-7) << c.depth;
    EXPECT_EQ((std::vector<LONG>{work.left, work.top, work.right, work.bottom}), (std::vector<LONG>{0, 0, 1, 1}));
    delete out;
  }
  // A rectangle that halves to nothing gives an empty frame of half the size.
  RECT thin{2, 0, 3, 6};
  int borrowed = 0;
  ImgBuffer* out = HalveImage(Frame8(8, 6), &borrowed, &thin);
  EXPECT_EQ(out->Wid(), 4);
  EXPECT_EQ(out->Hei(), 3);
  EXPECT_EQ(out->GetSource(), nullptr);
  delete out;
}

// Both fields go through the stages and come back in their own rows; a
// first-field shot shows its processed rows doubled.
TEST(PrepareFrame, InterlacedFieldsSplitAndMerge) {
  FetchSpec spec;
  SetShot(&spec, 64, 1080);
  spec.interlace = 1;
  ImgBuffer* img = Frame8(64, 1080);
  int borrowed = 1;
  ImgBuffer* out = Prepare(spec, img, &borrowed);
  ASSERT_NE(out, img);
  EXPECT_EQ(out->Hei(), 1080);
  for (int y : {0, 1, 538, 1079}) EXPECT_EQ(Row8(out, y), Row8(img, y)) << y;
  delete out;

  spec.interlace = 3;
  borrowed = 1;
  out = Prepare(spec, img, &borrowed);
  ASSERT_NE(out, img);
  EXPECT_EQ(out->Hei(), 1080);
  ASSERT_NE(out->GetSource(), nullptr);
  EXPECT_EQ(out->GetSource()->Hei(), 540);
  EXPECT_EQ(Row8(out, 1), Row8(img, 0));
  EXPECT_EQ(Row8(out, 5), Row8(img, 4));
  delete out;
  delete img;
}

std::vector<float> GreyRow(ImgBuffer* img, int y) {
  std::vector<float> row(img->Wid());
  img->GetGrayRowFloat(0, y, img->Wid(), row.data());
  return row;
}

// A grey interlaced frame splits into fields like a colour one: both
// fields merge back into the frame's own rows, and a one-field shot shows
// its field's rows doubled.
TEST(PrepareFrame, GreyInterlacedFramesSplitIntoFields) {
  const int w = 6, h = 10;
  struct Case {
    int store;  // also the depth of the frame
    ImgBuffer* (*make)();
  } cases[] = {{0, [] { return NewMono24(w, h, nullptr, 0); }},
               {1, [] { return NewMono48(w, h, nullptr, 0); }},
               {2, [] { return NewMonoHalf(w, h, nullptr, 0, 1.0f); }},
               {3, [] { return NewMonoFloat(w, h, nullptr, 0, 1.0f); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    ImgBuffer* img = c.make();
    ASSERT_TRUE(img->IsMono());
    for (int y = 0; y < h; ++y) {
      std::vector<float> row(w);
      for (int x = 0; x < w; ++x) row[x] = float((3 * x + 11 * y) % 200) / 255;
      img->PutGrayRowFloat(0, y, w, row.data());
    }
    FetchSpec spec;
    SetShot(&spec, w, h);
    spec.storeFormat = c.store;
    spec.interlace = 1;
    int borrowed = 1;
    ImgBuffer* out = Prepare(spec, img, &borrowed);
    ASSERT_NE(out, img);
    ASSERT_EQ(out->Hei(), h);
    EXPECT_TRUE(out->IsMono());
    for (int y = 0; y < h; ++y) EXPECT_EQ(GreyRow(out, y), GreyRow(img, y)) << y;
    delete out;

    struct Shown {
      int mode, row, frameRow;
    } shown[] = {{3, 0, 0}, {3, 5, 4}, {3, 9, 8}, {4, 0, 1}, {4, 5, 5}, {4, 8, 7}};
    for (const Shown& s : shown) {
      spec.interlace = s.mode;
      borrowed = 1;
      out = Prepare(spec, img, &borrowed);
      ASSERT_EQ(out->Hei(), h);
      ASSERT_NE(out->GetSource(), nullptr);
      EXPECT_EQ(out->GetSource()->Hei(), h / 2);
      EXPECT_EQ(GreyRow(out, s.row), GreyRow(img, s.frameRow)) << s.mode << " row " << s.row;
      delete out;
    }
    delete img;
  }
}

// Without the denoiser's work memory the stage is left out: the frame goes
// on unchanged (here, with nothing else to do, as the input itself). Run
// in a child held to its address space now plus less than the work images.
TEST(PrepareFrame, DenoiseWithoutWorkMemoryIsLeftOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than the limit";
#endif
  const int w = 1000, h = 700;  // three work images of about 8.5 MB each
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  std::vector<float> row(3 * size_t(w), 0.25f);
  for (int y = 0; y < h; ++y) img->PutRowFloat(0, y, w, row.data());
  row[7] = 0.75f;
  img->PutRowFloat(0, 300, w, row.data());
  FetchSpec spec;
  SetShot(&spec, w, h);
  spec.storeFormat = 3;
  spec.denoise = 2;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    HoldAddressSpace(size_t{12} << 20);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    int borrowed = 1;
    ImgBuffer* out = Prepare(spec, img, &borrowed);
    float p[3] = {};
    if (out) out->GetRowFloat(2, 300, 1, p);
    _exit(out == img && p[1] == 0.75f ? 0 : 3);
  }
  int status = 0;
  for (int waited = 0; waited < 1200 && waitpid(child, &status, WNOHANG) == 0; waited++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child ran past a minute";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // With the memory it does denoise: the spike is flattened.
  int borrowed = 1;
  ImgBuffer* out = Prepare(spec, img, &borrowed);
  ASSERT_NE(out, img);
  float p[3];
  out->GetRowFloat(2, 300, 1, p);
  EXPECT_LT(p[1], 0.7f);
  delete out;
  delete img;
}

// The curve histograms see the image after the colour pass: no curves,
// invert or storage format yet.
TEST(PrepareFrame, BeforeCurvesStopsAfterTheColourPass) {
  FetchSpec spec;
  SetShot(&spec, 16, 8);
  spec.exposure = 2;
  spec.invert = 1;
  spec.storeFormat = 3;
  spec.curveMask = 1 << 1;
  ImgBuffer* img = Frame8(16, 8);
  int borrowed = 1;
  ImgBuffer* before = Prepare(spec, img, &borrowed, PREP_BEFORE_CURVES);
  borrowed = 1;
  ImgBuffer* full = Prepare(spec, img, &borrowed);
  EXPECT_EQ(before->FloatKind(), 0);
  EXPECT_EQ(full->FloatKind(), 2);
  const std::vector<uint8_t> lit = Row8(before, 3);
  EXPECT_GT(lit[3 * 5 + 2], 5);  // red 5 brightened
  float inv[3];
  full->GetRowFloat(5, 3, 1, inv);
  EXPECT_NEAR(inv[0], 1.0f, 1e-6);  // red curve without samples gives 0; inverted 1
  delete before;
  delete full;
  delete img;
}

}  // namespace

namespace {

// A lens distortion or a zoom resamples the frame: the run gets its
// destination (it had none and the frame fetch crashed), of the frame's
// size, with the centre pixel kept where the lens leaves it.
TEST(PrepareFrame, DistortionAndZoomResampleIntoANewFrame) {
  struct Case {
    double distort, scale;
  } cases[] = {{-0.05, 1.0}, {0.0, 0.9}, {0.03, 1.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distort << " " << c.scale);
    FetchSpec spec;
    SetShot(&spec, 40, 30);
    spec.distort = c.distort;
    spec.scale = c.scale;
    spec.needsWarp = 1;  // as the shot's row sets it for these settings
    ImgBuffer* img = Frame8(40, 30);
    int borrowed = 1;
    ImgBuffer* out = Prepare(spec, img, &borrowed);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out, img);
    EXPECT_EQ(out->Wid(), 40);
    EXPECT_EQ(out->Hei(), 30);
    delete out;
    delete img;
  }
}

}  // namespace

namespace {

// Every pixel of an image through float rows, row by row.
std::vector<float> AllFloat(ImgBuffer* img) {
  std::vector<float> all(3 * size_t(img->Wid()) * img->Hei());
  for (int y = 0; y < img->Hei(); ++y) img->GetRowFloat(0, y, img->Wid(), all.data() + 3 * size_t(img->Wid()) * y);
  return all;
}

// With raw caching on, the cache's early image run through the late fetch
// settings is the image the full settings make from the frame: the early stage's
// down-rez and blurs, then the late colour stages, in the order of one
// full pass. The luma/chroma blur makes float pixels, so its cases store
// float: the cache keeps images in the storage format.
TEST(PrepareFrame, RawCachingEarlyPlusLateEqualsTheFullPass) {
  struct Case {
    const char* name;
    int subsample, store;
    double blur, lumaBlur;
  } cases[] = {{"colour only", 1, 0, 0, 0},          {"down-rez", 2, 0, 0, 0},
               {"blurs deferred", 0, 3, 1.5, 0.8},   {"blur before a down-rez", 2, 0, 1.5, 0},
               {"blurs before a down-rez", 2, 3, 1.5, 0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QilI scene(1);
    NewScene(&scene);
    scene.mondoDepth++;
    TheFramePrefs.rawcache = 1;
    scene.SetDouble(40.0 / 30, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(40.0 / 30, A_SHOT, 0, ShotF::PaddedAspect);
    scene.SetInt(c.subsample, A_SHOT, 0, ShotF::Subsample);
    scene.SetInt(c.store, A_SHOT, 0, ShotF::StoreFormat);
    scene.SetInt(1, A_SHOT, 0, ShotF::Invert);
    auto key = [&](int field, double v) {
      GenKeyChan chan;
      chan.Attach(&scene, 1, A_SHOT, 0, field);
      chan.SetKey1(0, v);
    };
    key(ShotF::Exposure, 0.5);
    key(ShotF::Color, 0.7);
    if (c.blur != 0) key(ShotF::Blur, c.blur);
    if (c.lumaBlur != 0) key(ShotF::LumaBlur, c.lumaBlur);
    FetchSpec early, late, full;
    FetchSpec::Build(&early, &scene, 0, 0, EARLY_STAGE);
    FetchSpec::Build(&late, &scene, 0, 0, LATE_STAGE);
    FetchSpec::Build(&full, &scene, 0, 0, FULL_STAGE);
    TheFramePrefs.rawcache = 0;
    scene.mondoDepth--;

    ImgBuffer* img = Frame8(40, 30);
    int borrowed = 1;
    ImgBuffer* cached = Prepare(early, img, &borrowed);
    borrowed = cached == img ? 1 : 0;
    ImgBuffer* shown = Prepare(late, cached, &borrowed);
    borrowed = 1;
    ImgBuffer* whole = Prepare(full, img, &borrowed);
    ASSERT_NE(whole, img);
    EXPECT_EQ(shown->Wid(), whole->Wid());
    EXPECT_EQ(shown->Hei(), whole->Hei());
    EXPECT_EQ(AllFloat(shown), AllFloat(whole));
    if (shown != img) delete shown;
    delete whole;
    delete img;
  }
}

}  // namespace

namespace {

// A 2 x 2 x 2 table mapping every colour to itself, with one reference.
ColorMap* IdentityMap() {
  ColorMap* map = new ColorMap;
  map->nR = map->nG = map->nB = 2;
  map->AllocCube();
  for (int i = 0; i < 8; ++i) {
    const float p[3] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};  // red fastest, as files list them
    map->AddCubePoint(p);
  }
  map->AddRef();
  return map;
}

// The colour map runs on the working rectangle before the warp: an
// identity map leaves the warped frame as it is without one (its frame,
// bounds and pixels), on 16-bit and float frames, distortion removed or
// applied.
TEST(PrepareFrame, AnIdentityColourMapBeforeAWarpChangesNothing) {
  ColorMap* map = IdentityMap();
  for (int depth : {1, 3})
    for (int apply : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " apply " << apply);
      ImgBuffer* img = NewImgBuffer(40, 30, depth, depth);
      std::vector<float> row(3 * 40);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x)
          for (int c = 0; c < 3; ++c) row[3 * x + c] = float((x * (c + 3) + y * (7 - c)) % 97) / 96;
        img->PutRowFloat(0, y, 40, row.data());
      }
      FetchSpec spec;
      SetShot(&spec, 40, 30);
      spec.storeFormat = depth;
      spec.apply = apply;
      spec.distort = -0.05;
      spec.needsWarp = 1;
      int borrowed = 1;
      ImgBuffer* plain = Prepare(spec, img, &borrowed);
      spec.colorMap = map;  // borrowed: taken back below
      borrowed = 1;
      ImgBuffer* mapped = Prepare(spec, img, &borrowed);
      spec.colorMap = nullptr;
      ASSERT_NE(mapped, img);
      ASSERT_EQ(mapped->Wid(), plain->Wid());
      ASSERT_EQ(mapped->Hei(), plain->Hei());
      RECT a, b;
      plain->GetBounds(&a);
      mapped->GetBounds(&b);
      EXPECT_EQ((std::vector<LONG>{a.left, a.top, a.right, a.bottom}), (std::vector<LONG>{b.left, b.top, b.right, b.bottom}));
      // Float maps exactly; 16-bit cells interpolate truncating, a unit
      // lower, which the warp's rounding can make two.
      const std::vector<float> m = AllFloat(mapped), p = AllFloat(plain);
      const float unit = depth == 1 ? 2.0f / 65535 : 0.0f;
      float worst = 0;
      for (size_t i = 0; i < m.size(); ++i) worst = std::max(worst, std::fabs(m[i] - p[i]));
      EXPECT_LE(worst, unit * 1.01f);
      delete plain;
      delete mapped;
      delete img;
    }
  ColorMap::Release(map);
}

// Every stage of the 16-bit benchmark, and all of them at once, gives the
// plain paths' words on the vector paths, on a frame whose odd width
// leaves every loop a tail.
TEST(PrepareFrame, BenchmarkStagesKeepThePlainPathsWords) {
  constexpr int kW = 203, kH = 97;
  BuildLanczos2Tables();
  ImgBuffer* frame = BenchFrame16(kW, kH);
  ColorMap* grade = BenchGrade();
  const struct {
    int stage;
    const char* what;
  } stages[] = {{kBenchTurn, "turn"},   {kBenchLevels, "levels"}, {kBenchColourMap, "colour map"},
                {kBenchCurves, "curves"}, {kBenchAll, "all"}};
  for (const auto& st : stages) {
    std::vector<std::vector<uint16_t>> words;
    BothPaths([&] {
      FetchSpec spec;
      SetBenchStage(&spec, st.stage, kW, kH, grade);
      int borrowed = 1;
      ImgBuffer* out = PrepareFrameForSpec(spec, 0, frame, &borrowed, 0);
      ASSERT_NE(out, frame);
      std::vector<uint16_t> all(4 * size_t(kW) * kH);
      for (int y = 0; y < kH; ++y) out->GetRow16(0, y, kW, all.data() + 4 * size_t(kW) * y);
      words.push_back(all);
      spec.colorMap = nullptr;  // the test's reference stays
      delete out;
    });
    if (words.size() == 2) {
      EXPECT_TRUE(words[0] == words[1]) << st.what;
    }
  }
  ColorMap::Release(grade);
  delete frame;
}

}  // namespace
