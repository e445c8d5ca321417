// The blip search over a range: prepared lists and maps, skip frames, the
// stop flag, the stereo check and the hooks; the spot passes of one frame
// (one or two passes, corners).
#include "tracker/blipmax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/alphaseq.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/tests/sizedreader.h"
#include "platform/dlghook.h"
#include "testing/testutil.h"
#include "tracker/blipaxs.h"
#include "tracker/tests/blipcamera.h"
#include "tracker/linkage.h"
#include "tracker/tests/blipscene.h"
#include "tracker/tests/synthdots.h"

namespace {

std::string gAsked;
int AnswerOk(int, const char*, const char* text) {
  gAsked = text ? text : "";
  return IDOK;
}

class BlipSearchTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    Value("mest", 2);
    Value("schx", 0.1);
    Frames(0, 12);
    gAsked.clear();
  }
  void TearDown() override {
    scene.stopFlag = 0;
    SetDialogAnswerHook(nullptr);
    InstallBlipSearchHooks(BlipSearchHooks{});
    BlipSceneTest::TearDown();
  }
  int RefFrame(int frame) {
    ArealMap map;
    scene.Get(DT_AREALMAP, &map, sizeof map, A_SHOT, 0, ShotF::ArealMaps, frame);
    return FromArealMap(map).refFrame;
  }
};

TEST_F(BlipSearchTest, RangeWithASkipFrame) {
  Blip kept = kDefaultBlip;
  kept.type = 1;
  scene.AddBlip(0, 4, kept);
  Skip(4);
  ASSERT_TRUE(FindBlips(&scene, 0, 2, 6));
  for (int f = 2; f <= 6; ++f) EXPECT_EQ(scene.GetType(A_BLIP, 0, f), DT_LIS) << f;
  EXPECT_EQ(BlipCount(&scene, 0, 4), 1);  // the skip frame keeps its list
  EXPECT_EQ(BlipCount(&scene, 0, 3), 0);  // a flat frame has no spots
  EXPECT_EQ(RefFrame(2), -1);             // no earlier frame in the range
  EXPECT_EQ(RefFrame(3), 2);
  EXPECT_EQ(RefFrame(5), 3);              // over the skip frame
  EXPECT_EQ(RefFrame(6), 5);
}

TEST_F(BlipSearchTest, SameRunOnThePool) {
  ParallelPool* old = ThePool;
  ThePool = PoolOf(4);
  Skip(5);
  EXPECT_TRUE(FindBlips(&scene, 0, 0, 9));
  ThePool = old;
  EXPECT_EQ(RefFrame(0), -1);
  EXPECT_EQ(RefFrame(6), 4);
  EXPECT_EQ(RefFrame(9), 8);
  EXPECT_EQ(scene.progressFrameOffset.load(), scene.GetShotFrameUIOffset(0));
}

TEST_F(BlipSearchTest, StopBeforeTheRunStartsNoFrame) {
  scene.stopFlag = 1;
  EXPECT_TRUE(FindBlips(&scene, 0, 1, 5));
  for (int f = 1; f <= 5; ++f) EXPECT_EQ(scene.GetType(A_BLIP, 0, f), DT_LIS);  // prepared lists stay
  EXPECT_EQ(RefFrame(3), -1);
}

QilI* gStopScene = nullptr;

TEST_F(BlipSearchTest, StopDuringTheRunKeepsTheFramesDone) {
  Blip marker = kDefaultBlip;
  marker.type = 1;
  for (int f = 0; f <= 5; ++f) scene.AddBlip(0, f, marker);
  gStopScene = &scene;
  BlipSearchHooks hooks;
  // The user presses Stop while frame 2 is in work.
  hooks.assignMasks = [](QilI* s, int shot, int first, int last) {
    AssignBlipsToCamera(s, shot, first, last);
    if (first == 2) gStopScene->stopFlag = 1;
  };
  InstallBlipSearchHooks(hooks);
  EXPECT_TRUE(FindBlips(&scene, 0, 0, 5));
  for (int f = 0; f <= 2; ++f) EXPECT_EQ(BlipCount(&scene, 0, f), 0) << f;  // searched: a flat frame has none
  for (int f = 3; f <= 5; ++f) EXPECT_EQ(BlipCount(&scene, 0, f), 1) << f;  // never started
  gStopScene = nullptr;
}

TEST_F(BlipSearchTest, ReversedRangeIsRefused) { EXPECT_FALSE(FindBlips(&scene, 0, 5, 2)); }

TEST_F(BlipSearchTest, MismatchedStereoEyesAreRefused) {
  ObjRef right = scene.NewCamera();
  const int shot1 = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  ASSERT_EQ(shot1, 1);
  Frames(1, 12);
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
  ASSERT_TRUE(scene.IsShotStereo(0));
  SetDialogAnswerHook(AnswerOk);
  const double aspect = scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(aspect + 0.006, A_SHOT, 1, ShotF::ImageAspect);
  EXPECT_FALSE(FindBlips(&scene, 0, 0, 3));
  EXPECT_EQ(gAsked, "Stereo shots must have identical size and aspect");
  gAsked.clear();
  scene.SetDouble(aspect + 0.004, A_SHOT, 1, ShotF::ImageAspect);
  EXPECT_TRUE(FindBlips(&scene, 0, 0, 3));
  EXPECT_EQ(gAsked, "");
}

TEST_F(BlipSearchTest, NeuralHookTakesTheRange) {
  BlipSearchHooks hooks;
  hooks.neural = [](QilI*, int, int, int, bool* result, std::string*) {
    *result = false;
    return true;
  };
  InstallBlipSearchHooks(hooks);
  EXPECT_FALSE(FindBlips(&scene, 0, 0, 3));
  EXPECT_EQ(scene.GetSafeType(A_BLIP, 0, 1), DT_NUL);  // nothing searched
}

TEST_F(BlipSearchTest, CameraAssignmentGivesEveryBlipTheCamera) {
  scene.AddBlip(0, 2, kDefaultBlip);
  scene.AddBlip(0, 2, kDefaultBlip);
  AssignBlipsToCamera(&scene, 0, 0, 3);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 0).obj, cam);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 1).obj, cam);
}

BlipImage* Dots(int w, int h, int step, double sigma) {
  BlipImage* image = NewBlipImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x % step) - step / 2.0, dy = (y % step) - step / 2.0;
      image->Row(y)[x] = static_cast<uint16_t>(20000 + 25000 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
    }
  return image;
}

TEST_F(BlipSearchTest, PassesOfOneFrame) {
  struct Case {
    int big, small;
    double dBig, dSmall;
    int corners;
    bool wantBig, wantSmall;
  } cases[] = {
      {15, 3, 1e-3, 1e-4, 0, true, true},  // two passes: a few small blips replace big ones
      {5, 5, 1e-3, 1e-3, 0, false, true},  // equal sizes: the small pass alone
      {9, 3, 1e-3, 0, 0, true, false},     // only the big density
      {9, 3, 0, 0, 0, false, false},       // no spot search
  };
  // Broad dots on a coarse lattice, narrow ones between them.
  BlipImage* image = Dots(256, 192, 32, 4.0);
  BlipImage* narrow = Dots(256, 192, 32, 1.0);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const int nx = (x + 16) % 256, ny = (y + 16) % 192;
      image->Row(y)[x] = static_cast<uint16_t>(std::min(65535, image->Row(y)[x] + narrow->Row(ny)[nx] - 20000));
    }
  FreeBlipImage(narrow);
  for (const Case& c : cases) {
    scene.SetInt(c.big, A_SHOT, 0, ShotF::Detector, DetF::BigBlipSize);
    scene.SetInt(c.small, A_SHOT, 0, ShotF::Detector, DetF::SmallBlipSize);
    scene.SetDouble(c.dBig, A_SHOT, 0, ShotF::Detector, DetF::BigBlipDensity);
    scene.SetDouble(c.dSmall, A_SHOT, 0, ShotF::Detector, DetF::SmallBlipDensity);
    scene.SetInt(c.corners, A_SHOT, 0, ShotF::DoCorners);
    scene.ClearBlips(0, 1);
    // Without buffers every pass makes its own; buffers kept from frame to
    // frame, each pass holding a band of smoothed rows and no whole
    // filtered frame, must give the same blips, bit for bit, on the second
    // frame too.
    SearchFrameSpots(&scene, 0, 1, image, 0, nullptr);
    std::vector<Blip> fresh;
    for (int i = 0, n = BlipCount(&scene, 0, 1); i < n; ++i) fresh.push_back(ReadBlip(&scene, 0, 1, i));
    BlipThreadBuffers buffers;
    for (int round = 0; round < 2; ++round) {
      scene.ClearBlips(0, 1);
      SearchFrameSpots(&scene, 0, 1, image, 0, &buffers);
      ASSERT_EQ(BlipCount(&scene, 0, 1), static_cast<int>(fresh.size())) << c.big << " " << c.small << " round " << round;
      for (size_t i = 0; i < fresh.size(); ++i) {
        const Blip b = ReadBlip(&scene, 0, 1, static_cast<int>(i));
        EXPECT_EQ(std::memcmp(&b, &fresh[i], sizeof b), 0) << c.big << " " << c.small << " round " << round << " blip " << i;
      }
      if (c.wantBig && c.wantSmall) {
        EXPECT_EQ(buffers.small.out, nullptr) << "a second filtered image is kept";
      }
      EXPECT_EQ(buffers.big.out, nullptr) << "a whole filtered frame is kept";
    }
    FreeBlipThreadBuffers(&buffers);
    int big = 0, small = 0;
    const int n = BlipCount(&scene, 0, 1);
    for (int i = 0; i < n; ++i) (ReadBlip(&scene, 0, 1, i).type & kBlipBig ? big : small)++;
    EXPECT_EQ(big > 0, c.wantBig) << c.big << " " << c.small << " " << c.dSmall << " big " << big << " small " << small;
    EXPECT_EQ(small > 0, c.wantSmall) << c.big << " " << c.small;
    // Big blips first; none left within the suppression radius of a small one.
    const float r = 2.0f * (c.small | 1) / 256;
    for (int i = 0; i < big; ++i) {
      const Blip b = ReadBlip(&scene, 0, 1, i);
      EXPECT_TRUE(b.type & kBlipBig);
      for (int j = big; j < n && c.wantSmall && c.wantBig; ++j) {
        const Blip s = ReadBlip(&scene, 0, 1, j);
        const float du = s.u - b.u, dv = static_cast<float>((s.v - b.v) * 192 / 256);
        EXPECT_GT(du * du + dv * dv, r * r) << i << " " << j;
      }
    }
  }
  FreeBlipImage(image);
}

// The mask hook stands in for the frames' spots: a drifting field of 300
// blips a frame, frame 3's late.
QilI* gFieldScene = nullptr;
void PutDriftingField(QilI* s, int shot, int first, int last) {
  if (first == 3) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-0.95f, 0.95f);
  for (int i = 0; i < 300; ++i) {
    Blip b = kDefaultBlip;
    b.type = 1;
    b.obj = 0;
    b.u = pos(rng) + 0.003f * first;
    b.v = pos(rng) - 0.002f * first;
    s->AddBlip(shot, first, b);
  }
}

// Every frame's links, and the stored motion of each frame.
std::vector<double> LinksAndMotion(QilI* scene, int last) {
  std::vector<double> out;
  for (int f = 0; f <= last; ++f) {
    for (int i = 0; i < BlipCount(scene, 0, f); ++i) {
      const Blip b = ReadBlip(scene, 0, f, i);
      out.insert(out.end(), {double(b.previous), double(b.following), b.u, b.v});
    }
    Point p{};
    if (scene->GetSafeType(A_SHOT, 0, ShotF::Points) == DT_LIS) scene->Get(DT_POINT, &p, sizeof p, A_SHOT, 0, ShotF::Points, f);
    out.insert(out.end(), {p.x, p.y});
  }
  return out;
}

// Frames of soft dots of both polarities drifting over a noisy ramp, as a
// shot's reader decodes them (16-bit colour, grey).
class DotReader : public SizedReader {
public:
  DotReader(int w, int h, int frames) : SizedReader(w, h, frames) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(-10, w + 10), y(-10, h + 10), s(1.2, 3.0), a(9000, 20000);
    for (int i = 0; i < 160; ++i) dots.push_back({x(rng), y(rng), s(rng), (i % 2 ? 1 : -1) * a(rng)});
  }
  ImgBuffer* ReadFrame(int frame, const ReadOptions*) override {
    if (frame < 0 || frame >= frames) return nullptr;
    BlipImage* grey = RenderDots(width, height, dots, 1.3, -0.7, frame, SynthBackground{});
    ImgBuffer* img = NewImgBuffer(width, height, 1, 1);
    std::vector<uint16_t> row(4 * static_cast<size_t>(width));
    for (int yy = 0; yy < height; ++yy) {
      for (int xx = 0; xx < width; ++xx)
        for (int c = 0; c < 4; ++c) row[4 * xx + c] = c < 3 ? grey->Row(yy)[xx] : 65535;
      img->PutRow16(0, yy, width, row.data());
    }
    FreeBlipImage(grey);
    return img;
  }

private:
  std::vector<SynthDot> dots;
};

// Every field of every blip of frames 0 .. last, and the stored motions.
std::vector<double> AllBlips(QilI* scene, int last) {
  std::vector<double> out = LinksAndMotion(scene, last);
  for (int f = 0; f <= last; ++f)
    for (int i = 0; i < BlipCount(scene, 0, f); ++i) {
      const Blip b = ReadBlip(scene, 0, f, i);
      out.insert(out.end(), {double(b.type), double(b.size), double(b.amplitude), double(b.obj)});
    }
  return out;
}

// On a shot whose frames have spots, the search and linking in one round,
// which on the pool takes each frame's rows in bands that threads share,
// give the blips, links and motions of each frame searched whole on one
// thread and then linked.
TEST_F(BlipSearchTest, FramesSharedInBandsEqualFramesSearchedWhole) {
  DotReader reader(320, 200, 12);
  Fetcher fetcher(&reader, 12, Str(""), AlphaSequenceLoader());
  ShotImages* images = scene.GetShotImages(0);
  images->fetcher = &fetcher;
  Skip(6);
  ParallelPool* old = ThePool;
  ThePool = nullptr;
  ASSERT_TRUE(FindBlips(&scene, 0, 0, 9));
  LinkBlipsForShot(&scene, 0, 0, 9);
  const std::vector<double> wanted = AllBlips(&scene, 9);
  int spots = 0;
  for (int f = 0; f <= 9; ++f) spots += BlipCount(&scene, 0, f);
  EXPECT_GT(spots, 9 * 40);
  for (int threads : {2, 15}) {
    ThePool = PoolOf(threads);
    scene.ClearBlips(0, -1);
    scene.ResetShotFramePoints(0, 0, 9);
    Within(60, [&] { FindAndLinkBlips(&scene, 0, 0, 9, nullptr); }, "the shared round");
    EXPECT_TRUE(AllBlips(&scene, 9) == wanted) << threads << " threads";
  }
  ThePool = old;
  images->fetcher = nullptr;
  fetcher.Shutdown();
}

// The search and linking in one round give the blips, links and motions
// of the search followed by linking; the search is reported ended once,
// with every frame's blips in and before any link is stored.
TEST_F(BlipSearchTest, SearchAndLinkingInOneRoundEqualSearchThenLinking) {
  BlipSearchHooks hooks;
  hooks.assignMasks = PutDriftingField;
  InstallBlipSearchHooks(hooks);
  gFieldScene = &scene;
  Skip(6);
  ParallelPool* old = ThePool;
  ThePool = PoolOf(4);
  ASSERT_TRUE(FindBlips(&scene, 0, 0, 9));
  LinkBlipsForShot(&scene, 0, 0, 9);
  const std::vector<double> wanted = LinksAndMotion(&scene, 9);
  for (int threads : {1, 4, 15}) {
    ThePool = PoolOf(threads);
    scene.ClearBlips(0, -1);
    scene.ResetShotFramePoints(0, 0, 9);
    int told = 0, linked = 0;
    bool allIn = true;
    Within(
        60,
        [&] {
          FindAndLinkBlips(&scene, 0, 0, 9, [&] {
            ++told;
            for (int f = 0; f <= 9; ++f) {
              allIn = allIn && (f == 6 || BlipCount(&scene, 0, f) == 300);
              for (int i = 0; i < BlipCount(&scene, 0, f); ++i) linked += ReadBlip(&scene, 0, f, i).previous >= 0;
            }
          });
        },
        "the shared round");
    EXPECT_EQ(told, 1) << threads;
    EXPECT_TRUE(allIn) << threads;
    EXPECT_EQ(linked, 0) << threads;
    EXPECT_EQ(LinksAndMotion(&scene, 9), wanted) << threads;
  }
  ThePool = old;
  EXPECT_GT(std::count_if(wanted.begin(), wanted.end(), [](double l) { return l >= 0 && l == std::floor(l); }), 1000);
}

// A stop raised in the shared round's search ends the run, and the search
// is still reported ended once: after the round, as no last frame came.
TEST_F(BlipSearchTest, StopInTheSharedRoundStillReportsTheSearchEndedOnce) {
  BlipSearchHooks hooks;
  hooks.assignMasks = [](QilI* s, int shot, int first, int last) {
    PutDriftingField(s, shot, first, last);
    if (first == 2) s->stopFlag = 1;
  };
  InstallBlipSearchHooks(hooks);
  ParallelPool* old = ThePool;
  for (int threads : {2, 4, 15}) {
    ThePool = PoolOf(threads);
    scene.stopFlag = 0;
    scene.ClearBlips(0, -1);
    int told = 0;
    Within(60, [&] { FindAndLinkBlips(&scene, 0, 0, 9, [&] { ++told; }); }, "a stopped shared round");
    EXPECT_EQ(told, 1) << threads;
    EXPECT_EQ(scene.stopFlag.load(), 1) << threads;
  }
  scene.stopFlag = 0;
  ThePool = old;
}

}  // namespace
