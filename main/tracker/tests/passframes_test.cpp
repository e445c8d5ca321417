// The pass's store of the frame tracked into, over a shot of image files:
// every fetch through it equals the shot's own, whatever the rectangle,
// the frame or the thread; a pass of a run reads the run's next frames
// ahead, as far as the shot's fetcher reads at once and no further.
#include "tracker/passframes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/tests/readerfixture.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "tracker/passahead.h"

namespace {

constexpr int kW = 37, kH = 41, kFrames = 12;

bool Black(int f, int x, int y) { return (x + y + f) % 9 == 0; }

// img.000f.bmp: 24-bit pixels varying with place and frame, some black
// (transparent, as the files have no alpha).
void WriteFrame(const std::string& path, int f) {
  const int row = (3 * kW + 3) & ~3;
  std::vector<uint8_t> b(54 + static_cast<size_t>(row) * kH, 0);
  b[0] = 'B';
  b[1] = 'M';
  readertest::Put32(b, 2, static_cast<uint32_t>(b.size()));
  readertest::Put32(b, 10, 54);
  readertest::Put32(b, 14, 40);
  readertest::Put32(b, 18, kW);
  readertest::Put32(b, 22, kH);
  b[26] = 1;
  b[28] = 24;
  readertest::Put32(b, 34, static_cast<uint32_t>(row * kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &b[54 + static_cast<size_t>(kH - 1 - y) * row + 3 * x];
      if (Black(f, x, y)) continue;
      p[0] = static_cast<uint8_t>(x * 7 + y * 3 + f * 11);
      p[1] = static_cast<uint8_t>(x * y + f + 1);
      p[2] = static_cast<uint8_t>(x + 5 * y + 1);
    }
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), out), b.size());
  ASSERT_EQ(std::fclose(out), 0);
}

void ExpectSame(const ImageRegion16* want, const ImageRegion16* got, const std::string& what) {
  ASSERT_NE(want, nullptr) << what;
  ASSERT_NE(got, nullptr) << what;
  ASSERT_EQ(got->x0, want->x0) << what;
  ASSERT_EQ(got->y0, want->y0) << what;
  ASSERT_EQ(got->x1, want->x1) << what;
  ASSERT_EQ(got->y1, want->y1) << what;
  EXPECT_EQ(got->fullWidth, want->fullWidth) << what;
  EXPECT_EQ(got->fullHeight, want->fullHeight) << what;
  for (int y = want->y0; y < want->y1; ++y)
    for (int x = want->x0; x < want->x1; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(got->At(x, y)[c], want->At(x, y)[c]) << what << " at " << x << "," << y << " sample " << c;
}

class PassFramesTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenShot(); }
  // The shot over the files; the fetcher it makes reads with the process's
  // fetch settings as they are.
  void OpenShot() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    scene.mondoDepth++;  // settings written without undo records
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    const std::string dir = TestFolder();
    char name[32];
    for (int f = 0; f < kFrames; ++f) {
      std::snprintf(name, sizeof name, "/img.%04d.bmp", f);
      WriteFrame(dir + name, f);
    }
    const std::string first = dir + "/img.0000.bmp";
    scene.SetString(first.c_str(), A_SHOT, 0, ShotF::Name);
    shot = scene.GetShotImages(0);
    ASSERT_NE(shot, nullptr);
    shot->Open(Str(first.c_str()), Str(""));
    int w = 0, h = 0;
    shot->GetSize(&w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
  }
  // The shot opened again over a fetcher of three workers reading one
  // frame at a time or three side by side; names the case for messages.
  std::string ReopenReading(int frame, int step, int readOneAtATime) {
    scene.CloseAllShots();
    TheFramePrefs.read1f = readOneAtATime;
    TheFramePrefs.framesInFlight = 3;
    PoolThreadCount = 4;
    OpenShot();
    return "frame " + std::to_string(frame) + " step " + std::to_string(step) +
           (readOneAtATime ? " one read at a time" : " parallel reads");
  }
  void TearDown() override {
    scene.CloseAllShots();
    scene.mondoDepth--;
  }
  // Whether the shot's fetcher has the frame queued, reading or cached,
  // asked in that order so that a read ending between the questions is
  // still seen.
  bool Requested(int frame) {
    FetchSpec spec;
    FetchSpec::Build(&spec, &scene, 0, frame, EARLY_STAGE);
    return shot->GetFetcher()->IsQueuedOrReading(spec) || shot->IsFrameCached(frame);
  }
  // The shot's own region and the store's, compared.
  void Check(const TrackImages& images, int frame, RECT r) {
    const std::string what = "frame " + std::to_string(frame) + " rect " + std::to_string(r.left) + "," +
                             std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom);
    ImageRegion16* want = shot->GetRegion16(frame, &r);
    ImageRegion16* got = images.source.fetch(images.source.context, frame, &r);
    ExpectSame(want, got, what);
    ReleaseImageRegion16(want);
    ReleaseImageRegion16(got);
    // The coarse stage's 8-bit region, as from the shot.
    ImageRegion8 want8, got8;
    ASSERT_TRUE(GetRegion8(ShotTrackImages(shot), frame, r, &want8)) << what;
    ASSERT_TRUE(GetRegion8(images, frame, r, &got8)) << what;
    for (int y = r.top; y < r.bottom; ++y)
      ASSERT_EQ(std::memcmp(got8.Row(y), want8.Row(y), 3 * static_cast<size_t>(want8.Width())), 0)
          << what << " 8-bit row " << y;
  }

  QilI scene{1};
  ShotImages* shot = nullptr;
};

TEST_F(PassFramesTest, FetchesEqualTheShotsOwn) {
  PassFrames pass(1);
  const TrackImages images = pass.ImagesOf(shot);
  // Rows and columns across the frame, its edges, single pixels, the
  // whole frame, in no order.
  const RECT rects[] = {{5, 15, 9, 17}, {10, 16, 30, 32}, {36, 40, 37, 41}, {0, 0, 1, 1},
                        {0, 31, 37, 33},  {0, 0, kW, kH}, {20, 33, 21, 41}, {3, 2, 34, 39}};
  for (const RECT& r : rects) Check(images, 1, r);
  // Another frame than the pass's comes from the shot as it is.
  for (const RECT& r : rects) Check(images, 2, r);
  for (const RECT& r : rects) Check(images, 0, r);
  // Rectangles reaching past an edge are the shot's to pad.
  const RECT across[] = {{-3, 5, 4, 9}, {30, -2, 35, 3}, {33, 38, kW + 2, 40}, {2, 39, 6, kH + 3},
                         {-1, -1, kW + 1, kH + 1}};
  for (const RECT& r : across) Check(images, 1, r);
  // Size and valid area are the shot's.
  int w = 0, h = 0;
  images.Size(&w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  double want[4], got[4];
  shot->GetValidRect(1, want);
  images.ValidRect(1, got);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]) << i;
  // Asking again for the same shot reads the same store.
  const TrackImages again = pass.ImagesOf(shot);
  EXPECT_EQ(again.source.context, images.source.context);
}

TEST_F(PassFramesTest, ThreadsFetchingAtOnceReadTheShotsPixels) {
  std::vector<RECT> rects;
  uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 64; ++i) {
    const int l = next(kW), t = next(kH);
    rects.push_back({l, t, l + 1 + next(kW - l), t + 1 + next(kH - t)});
  }
  std::vector<ImageRegion16*> want;
  for (RECT& r : rects) want.push_back(shot->GetRegion16(1, &r));
  PassFrames pass(1);
  const TrackImages images = pass.ImagesOf(shot);
  std::vector<std::vector<ImageRegion16*>> got(8);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (size_t i = 0; i < rects.size(); ++i) {
        const size_t at = (i + 8 * k) % rects.size();  // each thread its own order
        got[k].push_back(images.source.fetch(images.source.context, 1, &rects[at]));
      }
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 8; ++k)
    for (size_t i = 0; i < rects.size(); ++i) {
      const size_t at = (i + 8 * k) % rects.size();
      ExpectSame(want[at], got[k][i], "thread " + std::to_string(k) + " rect " + std::to_string(at));
      ReleaseImageRegion16(got[k][i]);
    }
  for (ImageRegion16* r : want) ReleaseImageRegion16(r);
}

// One pass of a run takes its frame and queues the frames after it in the
// run's direction: only the next while frames are read one at a time, as
// many as the fetcher reads at once otherwise, never past the shot's ends
// nor for a pass outside a run. The reads made are waited for (the last
// one read), and nothing else was asked of the fetcher.
TEST_F(PassFramesTest, APassOfARunReadsItsNextFramesAhead) {
  struct Case {
    int frame, step, readOneAtATime;
    std::vector<int> ahead;
  } cases[] = {
      {4, 1, 1, {5}},          {4, -1, 1, {3}},       {4, 1, 0, {5, 6, 7}}, {9, 1, 0, {10, 11}},
      {2, -1, 0, {1, 0}},      {kFrames - 1, 1, 0, {}}, {0, -1, 1, {}},      {4, 0, 0, {}},
  };
  const int savedRead1f = TheFramePrefs.read1f, savedInFlight = TheFramePrefs.framesInFlight;
  const int savedPool = PoolThreadCount;
  for (const Case& c : cases) {
    const std::string what = ReopenReading(c.frame, c.step, c.readOneAtATime);
    ASSERT_EQ(shot->GetFetcher()->ParallelReads(), c.readOneAtATime ? 1 : 3) << what;
    {
      PassFrames pass(c.frame, c.step);
      const TrackImages images = pass.ImagesOf(shot);
      const RECT r = {3, 4, 9, 8};
      ReleaseImageRegion16(images.source.fetch(images.source.context, c.frame, &r));
    }
    if (!c.ahead.empty())
      if (ImgBuffer* last = shot->GetFrame(c.ahead.back(), 0)) last->Release();
    for (int f = 0; f < kFrames; ++f) {
      // Opening the shot read frame 0 for its size.
      const bool wanted = f == 0 || f == c.frame || std::count(c.ahead.begin(), c.ahead.end(), f) > 0;
      EXPECT_EQ(Requested(f), wanted) << what << ": frame " << f;
    }
  }
  TheFramePrefs.read1f = savedRead1f;
  TheFramePrefs.framesInFlight = savedInFlight;
  PoolThreadCount = savedPool;
}

// Before a pass of a run asks for anything, its own frame and the frames
// after it are queued when the fetcher reads several at once (as many
// after it as it reads at once, inside the shot), and nothing is queued
// while frames are read one at a time or for a frame outside the shot.
TEST_F(PassFramesTest, APassOfARunQueuesItsOwnFrameFirstWhenReadsRunSideBySide) {
  struct Case {
    int frame, step, readOneAtATime;
    std::vector<int> queued;
  } cases[] = {
      {4, 1, 0, {4, 5, 6, 7}}, {2, -1, 0, {2, 1, 0}}, {kFrames - 1, 1, 0, {kFrames - 1}},
      {4, 1, 1, {}},           {kFrames, 1, 0, {}},   {-1, 1, 0, {}},
  };
  const int savedRead1f = TheFramePrefs.read1f, savedInFlight = TheFramePrefs.framesInFlight;
  const int savedPool = PoolThreadCount;
  for (const Case& c : cases) {
    const std::string what = ReopenReading(c.frame, c.step, c.readOneAtATime);
    EXPECT_EQ(QueuePassFrames(shot, c.frame, c.step), static_cast<int>(c.queued.size())) << what;
    if (!c.queued.empty())
      if (ImgBuffer* last = shot->GetFrame(c.queued.back(), 0)) last->Release();
    for (int f = 0; f < kFrames; ++f) {
      // Opening the shot read frame 0 for its size.
      const bool wanted = f == 0 || std::count(c.queued.begin(), c.queued.end(), f) > 0;
      EXPECT_EQ(Requested(f), wanted) << what << ": frame " << f;
    }
  }
  EXPECT_EQ(QueuePassFrames(nullptr, 4, 1), 0);
  TheFramePrefs.read1f = savedRead1f;
  TheFramePrefs.framesInFlight = savedInFlight;
  PoolThreadCount = savedPool;
}

// A run's reads ahead that nobody waits for end with the shot: closing it
// at once returns, and the frames asked for last read again.
TEST_F(PassFramesTest, ClosingTheShotDropsTheReadsAhead) {
  const int savedRead1f = TheFramePrefs.read1f, savedPool = PoolThreadCount;
  TheFramePrefs.read1f = 0;
  PoolThreadCount = 4;
  scene.CloseAllShots();
  OpenShot();
  for (int f = 0; f < kFrames; ++f) {
    PassFrames pass(f, 1);
    const TrackImages images = pass.ImagesOf(shot);
    const RECT r = {0, 0, 5, 5};
    ReleaseImageRegion16(images.source.fetch(images.source.context, f, &r));
  }
  scene.CloseAllShots();
  OpenShot();
  const RECT r = {1, 2, 30, 40};
  ImageRegion16* again = shot->GetRegion16(kFrames - 1, &r);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->x0, 1);
  ReleaseImageRegion16(again);
  TheFramePrefs.read1f = savedRead1f;
  PoolThreadCount = savedPool;
}

// The direction of a tracking step's pass: forwards, backwards, else the
// play's.
TEST(PassStep, FollowsTheStepsDirectionElseThePlays) {
  QilI scene(1);
  struct Case {
    int direction;
    double rate;
    int step;
  } cases[] = {{0, -1, 1}, {1, 1, -1}, {2, -1, -1}, {2, 1, 1}, {2, 0, 1}};
  for (const Case& c : cases) {
    scene.ui.pbRate = c.rate;
    EXPECT_EQ(PassStep(&scene, c.direction), c.step) << c.direction << " " << c.rate;
  }
}

}  // namespace
