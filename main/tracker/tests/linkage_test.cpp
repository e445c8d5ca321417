// Blip linkage on synthetic blip fields: a dot field moving slowly and
// fast with and without areal-map prediction, the ambiguity margin, the
// trimmed motion, skip frames, objects, the stereo pass, the in-place and
// undoable writes, and the same links on any number of pool threads.
#include "tracker/linkage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/message.h"
#include "testing/testutil.h"
#include "tracker/arealdot.h"
#include "tracker/blipaxs.h"
#include "tracker/tests/blipscene.h"

namespace {

constexpr int kW = 1920, kH = 1080;

float U(double x) { return static_cast<float>((x + 0.5) * 2 / kW - 1); }
float V(double y) { return static_cast<float>((y + 0.5) * 2 / kH - 1); }

class LinkageTest : public BlipSceneTest {
public:
  void PutFrame(int frame, const std::vector<Blip>& blips) { Put(frame, blips); }
  QilI& Scene() { return scene; }
  void Unskip() {
    const char zero = 0;
    if (scene.GetSafeType(A_SHOT, 0, ShotF::FrameBytes) == DT_LIS)
      for (int f = 0; f < 12; ++f) scene.Set(DT_CHAR, &zero, 1, A_SHOT, 0, ShotF::FrameBytes, f);
  }

protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    scene.SetDouble(double(kW) / kH, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override {
    ThePool = nullptr;
    BlipSceneTest::TearDown();
  }
  static void Mode(int mest) {
    ConfigTable::Clear();
    Value("mest", mest);
  }
  // 120 dots 128 px apart, moved by (sx, sy) px per frame from frame 0.
  void DotField(int frames, double sx, double sy, int16_t obj = -1) {
    for (int f = 0; f < frames; ++f) {
      std::vector<Blip> blips;
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 15; ++i) {
          Blip b = kDefaultBlip;
          b.u = U(64 + 128 * i + sx * f);
          b.v = V(64 + 128 * j + sy * f);
          b.type = 1;
          b.obj = obj;
          blips.push_back(b);
        }
      Put(f, blips);
    }
  }
  // Areal maps from f - 1 to f carrying (sx, sy) px in every cell; the
  // default 10 x 5 cells or any other count (the same cell width).
  void Maps(int frames, double sx, double sy, int cols = 10, int rows = 5) {
    for (int f = 1; f < frames; ++f) {
      ArealGrid g = DefaultArealGrid();
      g.refFrame = f - 1;
      g.cols = cols, g.rows = rows;
      g.u0 = -0.9f, g.v0 = -0.8f, g.cellW = 0.2f, g.cellH = 0.4f, g.invW = 5, g.invH = 2.5f;
      for (auto& d : g.d) d[0] = static_cast<float>(2 * sx / kW), d[1] = static_cast<float>(2 * sy / kH);
      const ArealMap map = ToArealMap(g);
      scene.Set(DT_AREALMAP, &map, sizeof map, A_SHOT, 0, ShotF::ArealMaps, f);
    }
  }
  int Linked(int frame) {
    int n = 0;
    for (int i = 0; i < BlipCount(&scene, 0, frame); ++i) {
      const Blip b = ReadBlip(&scene, 0, frame, i);
      if (b.previous < 0) continue;
      ++n;
      EXPECT_EQ(ReadBlip(&scene, 0, frame - 1, b.previous).following, i) << "not mutual at " << frame;
    }
    return n;
  }
  Point Motion(int frame) {
    Point p;
    scene.Get(DT_POINT, &p, sizeof p, A_SHOT, 0, ShotF::Points, frame);
    return p;
  }
};

TEST_F(LinkageTest, DotFieldMovingSlowlyLinksEveryDotAndStoresItsMotion) {
  Mode(2);
  DotField(5, 0.37, -0.21);
  Maps(5, 0.37, -0.21);
  EXPECT_EQ(LinkBlipsForShot(&scene, 0, 0, 4), 1);
  for (int f = 1; f <= 4; ++f) {
    EXPECT_EQ(Linked(f), 120) << f;
    EXPECT_NEAR(Motion(f).x * kW / 2, 0.37, 0.05) << f;
    EXPECT_NEAR(Motion(f).y * kH / 2, -0.21, 0.05) << f;
    for (int i = 0; i < 120; ++i) EXPECT_EQ(ReadBlip(&scene, 0, f, i).previous, i);
  }
}

TEST_F(LinkageTest, FastMotionNeedsThePrediction) {
  struct Case {
    int mode, linked, cols = 10, rows = 5;
  } cases[] = {{0, 0}, {2, 120}, {3, 120},
               {2, 120, 16, kArealMax / 16},  // a grid exactly at the limit
               {2, 0, kArealMax + 1, 1}};     // one cell more: not a map
  for (const Case& c : cases) {
    Mode(c.mode);
    DotField(2, 40, 0);
    Maps(2, 40, 0, c.cols, c.rows);
    LinkFrameRange(&scene, 0, 0, 1, 1);
    EXPECT_EQ(Linked(1), c.linked) << c.mode << " " << c.cols << " x " << c.rows;
    if (c.linked) { EXPECT_NEAR(Motion(1).x * kW / 2, 40, 0.05); }
  }
}

TEST_F(LinkageTest, CoarseModelsFromATrackerCarryTheBlips) {
  const double du = 0.04, dv = -0.02;  // 38.4 and 10.8 px: beyond the search radius
  for (int mode : {0, 1}) {
    Mode(mode);
    DotField(2, du * kW / 2, dv * kH / 2, static_cast<int16_t>(cam));
    if (scene.TrackerCount() == 0) Tracker(0, 0.1, 0.1, 1, 0.1 + du, 0.1 + dv);
    LinkFrameRange(&scene, 0, 0, 1, 1);
    EXPECT_EQ(Linked(1), mode == 1 ? 120 : 0) << mode;
  }
  CoarseCoef stored;
  scene.Get(DT_COARSECOEF, &stored, sizeof stored, A_OBJ, cam, ObjF::CoarseCoefs, 1);
  EXPECT_EQ(stored.head, 1);
  EXPECT_NEAR(stored.coef[0], du, 1e-6);
}

TEST_F(LinkageTest, MarginExactlyIsAcceptedBelowItIsAmbiguous) {
  scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(0.25, A_SHOT, 0, ShotF::Detector, DetF::SmallBlipScale);
  scene.SetDouble(0.125, A_SHOT, 0, ShotF::Detector, DetF::SmallBlipFine);
  struct Case {
    float second;
    bool linked;
  } cases[] = {{-0.25f, true}, {-0.2f, false}, {0.5f, true}};
  for (const Case& c : cases) {
    Blip s = kDefaultBlip, t1 = kDefaultBlip, t2 = kDefaultBlip;
    s.type = t1.type = t2.type = 1;
    s.u = 0, t1.u = 0.125f, t2.u = c.second;
    Put(0, {s});
    Put(1, {t1, t2});
    LinkFrameRange(&scene, 0, 0, 1, 1);
    EXPECT_EQ(ReadBlip(&scene, 0, 0, 0).following, c.linked ? 0 : -1) << c.second;
  }
}

TEST(LinkMotion, TrimmedMeanFromEightLinksOn) {
  double mu, mv;
  TrimmedMotion({1, 2, 3, 4, 5, 6, 100}, {0, 0, 0, 0, 0, 0, 7}, &mu, &mv);
  EXPECT_DOUBLE_EQ(mu, 121.0 / 7);
  EXPECT_DOUBLE_EQ(mv, 1.0);
  TrimmedMotion({100, 1, 2, 3, 4, 5, 6, -50}, {0, 0, 0, 1, 1, 0, 0, 9}, &mu, &mv);
  EXPECT_DOUBLE_EQ(mu, (2 + 3 + 4 + 5) / 4.0);
  EXPECT_DOUBLE_EQ(mv, 0.25);  // sorted 0 0 | 0 0 0 1 | 1 9
  TrimmedMotion({}, {}, &mu, &mv);
  EXPECT_EQ(mu, 0);
  EXPECT_EQ(mv, 0);
}

// The trimmed sum runs in sorted order, so the sort must give exactly the
// order a comparison sort gives: sets of many values, mixed signs and
// exponents, both zeros, repeats, values that share leading bytes, and a
// NaN (which a comparison sort leaves where its comparisons put it).
TEST(LinkMotion, TrimmedMeanOfLargeSetsIsTheSortedSum) {
  auto reference = [](std::vector<float> v) {
    std::sort(v.begin(), v.end());
    const int n = static_cast<int>(v.size()), t = n >= 8 ? n / 4 : 0;
    double sum = 0;
    for (int i = t; i < n - t; ++i) sum += v[i];
    return sum / (n - 2 * t);
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> small(-0.01f, 0.01f), wide(-3.0f, 3.0f);
  std::vector<std::vector<float>> sets;
  for (int n : {64, 65, 300, 1777}) {
    std::vector<float> a(n), b(n), c(n), d(n);
    for (int i = 0; i < n; ++i) {
      a[i] = small(rng);
      b[i] = wide(rng) * std::pow(10.0f, static_cast<float>(i % 9) - 6);
      c[i] = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? -0.0f : small(rng));
      d[i] = 1.0f + static_cast<float>(i % 5) * 1e-7f;  // the high bytes all alike
    }
    sets.insert(sets.end(), {a, b, c, d});
  }
  // NaNs of both signs among them (a broken position's): the comparison
  // sort's order, whatever it makes of them, is the order summed.
  for (int n : {64, 300}) {
    std::vector<float> e(n);
    for (int i = 0; i < n; ++i) e[i] = i % 7 == 3 ? std::copysign(std::nanf(""), i % 2 ? 1.0f : -1.0f) : wide(rng);
    sets.push_back(e);
  }
  // A single NaN in a set of 100, early, in the middle and late.
  for (int at : {10, 63, 99}) {
    std::vector<float> e(100);
    for (int i = 0; i < 100; ++i) e[i] = static_cast<float>(i * 37 % 100) - 50;
    e[at] = std::numeric_limits<float>::quiet_NaN();
    sets.push_back(e);
  }
  const auto same = [](double x, double y) { return std::isnan(y) ? std::isnan(x) : x == y; };
  for (const std::vector<float>& v : sets) {
    std::vector<float> other(v.rbegin(), v.rend());
    double mu, mv;
    TrimmedMotion(v, other, &mu, &mv);
    EXPECT_TRUE(same(mu, reference(v))) << mu << ", " << v.size();
    EXPECT_TRUE(same(mv, reference(other))) << mv << ", " << v.size();
  }
}

TEST_F(LinkageTest, SkipFramesAreJumpedAndObjectsKeptApart) {
  Mode(0);
  DotField(4, 1, 1);
  Skip(2);
  LinkFrameRange(&scene, 0, 0, 0, 3);
  EXPECT_EQ(Linked(1), 120);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(ReadBlip(&scene, 0, 3, i).previous, i);   // from frame 1, over the skip frame
    EXPECT_EQ(ReadBlip(&scene, 0, 1, i).following, i);
  }
  // Blips of another object on top of each other never link.
  Blip a = kDefaultBlip, b = kDefaultBlip;
  a.type = b.type = 1;
  a.obj = 0;
  b.obj = 1;
  Put(5, {a});
  Put(6, {b});
  LinkFrameRange(&scene, 0, 0, 6, 6);
  EXPECT_EQ(ReadBlip(&scene, 0, 6, 0).previous, -1);
}

TEST_F(LinkageTest, UndoablePathGivesTheSameLinksAsInPlace) {
  Mode(0);
  DotField(4, 3, -2);
  LinkFrameRange(&scene, 0, 0, 0, 3);
  std::vector<Blip> inPlace;
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 120; ++i) inPlace.push_back(ReadBlip(&scene, 0, f, i));
  for (int f = 0; f < 4; ++f) ClearFrameLinks(&scene, 0, f);
  EXPECT_EQ(Linked(2), 0);
  scene.mondoDepth = 0;
  scene.Begin(QM_BEGIN_TAG);
  LinkFrameRange(&scene, 0, 0, 0, 3);
  scene.Accept("Link frames");
  scene.mondoDepth = 1;
  for (int f = 0, k = 0; f < 4; ++f)
    for (int i = 0; i < 120; ++i, ++k) {
      EXPECT_EQ(ReadBlip(&scene, 0, f, i).previous, inPlace[k].previous);
      EXPECT_EQ(ReadBlip(&scene, 0, f, i).following, inPlace[k].following);
    }
}

// 12 frames of about 540 blips of two types scattered over the frame,
// drifting with some jitter, a tenth of them missing in each frame.
std::vector<std::vector<Blip>> JitteredFrames() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> pos(-0.98f, 0.98f);
  std::normal_distribution<float> jitter(0, 0.004f);
  std::vector<Blip> base(600);
  for (Blip& b : base) {
    b = kDefaultBlip;
    b.u = pos(rng);
    b.v = pos(rng);
    b.type = static_cast<uint16_t>(rng() % 2);
  }
  std::vector<std::vector<Blip>> frames(12);
  for (int f = 0; f < 12; ++f)
    for (const Blip& b : base)
      if (rng() % 10) {
        Blip m = b;
        m.u += 0.002f * f + jitter(rng);
        m.v -= 0.001f * f + jitter(rng);
        frames[f].push_back(m);
      }
  return frames;
}

TEST_F(LinkageTest, SameLinksOnAnyNumberOfPoolThreads) {
  Mode(0);
  const std::vector<std::vector<Blip>> field = JitteredFrames();
  for (int f = 0; f < 12; ++f) Put(f, field[f]);
  std::vector<std::vector<int>> runs;
  std::vector<std::vector<double>> motions;
  // Under a hold (not a whole-scene change) the pool matches and the links
  // are stored in frame order with their undo records.
  for (auto [threads, whole] : {std::pair{0, true}, {1, true}, {15, true}, {15, false}}) {
    ThePool = threads ? PoolOf(threads) : nullptr;
    for (int f = 0; f < 12; ++f) ClearFrameLinks(&scene, 0, f);
    scene.ResetShotFramePoints(0, 0, 11);
    if (!whole) {
      scene.mondoDepth = 0;
      scene.Begin(QM_BEGIN_TAG);
    }
    LinkFrameRange(&scene, 0, 0, 0, 11);
    if (!whole) {
      scene.Accept("Link frames");
      scene.mondoDepth = 1;
    }
    std::vector<int> links;
    for (int f = 0; f < 12; ++f)
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
        links.push_back(ReadBlip(&scene, 0, f, i).previous);
        links.push_back(ReadBlip(&scene, 0, f, i).following);
      }
    runs.push_back(links);
    std::vector<double> motion;
    for (int f = 1; f < 12; ++f) {
      Point p{};
      scene.Get(DT_POINT, &p, sizeof p, A_SHOT, 0, ShotF::Points, f);
      motion.insert(motion.end(), {p.x, p.y});
    }
    motions.push_back(motion);
  }
  ThePool = nullptr;
  EXPECT_GT(std::count_if(runs[0].begin(), runs[0].end(), [](int l) { return l >= 0; }), 5000);
  EXPECT_NEAR(motions[0][0], 0.002, 0.001);
  for (size_t r = 1; r < runs.size(); ++r) {
    EXPECT_EQ(runs[r], runs[0]) << r;
    EXPECT_EQ(motions[r], motions[0]) << r;
  }
}

TEST_F(LinkageTest, StereoPassWritesOnlyThePairingTables) {
  Mode(0);
  ObjRef right = scene.NewCamera();
  const int shot1 = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  Frames(shot1, 20);
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, shot1, ShotF::StereoType);
  DotField(2, 0, 0);
  std::vector<Blip> eye;
  for (int i = 0; i < 120; ++i) {
    Blip b = ReadBlip(&scene, 0, 1, i);
    b.u += 0.003f;
    eye.push_back(b);
  }
  for (int f = 0; f < 2; ++f) Put(f, eye, shot1);
  LinkFrameRange(&scene, 0, shot1, 0, 1);
  EXPECT_EQ(ReadBlip(&scene, 0, 1, 5).previous, -1);  // no time links from this pass
  ASSERT_EQ(scene.GetLen(A_SHOT, 0, ShotF::Table74, 1), 4 * 120);
  std::vector<int32_t> pairs(120), back(120);
  scene.Get(DT_INTARRAY, pairs.data(), 4 * 120, A_SHOT, 0, ShotF::Table74, 1);
  scene.Get(DT_INTARRAY, back.data(), 4 * 120, A_SHOT, shot1, ShotF::Table74, 1);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(pairs[i], i);
    EXPECT_EQ(back[i], i);
  }
}

TEST_F(LinkageTest, ReversedRangeIsRefused) { EXPECT_EQ(LinkFrameRange(&scene, 0, 0, 5, 2), 0); }

// Puts each frame's blips as a blip search would, one frame taking long,
// and counts what it was asked. With parts, a frame's blips are put when
// it ends whole; its first part is the slow one, its last the one that
// throws, and its first raises the stop.
class SlowFrameFinder : public FrameBlipFinder {
public:
  SlowFrameFinder(LinkageTest* test, const std::vector<std::vector<Blip>>& field, int slow, int stopAt,
                  int throwAt = -1, int parts = 0)
      : test(test), field(field), slow(slow), stopAt(stopAt), throwAt(throwAt), parts(parts), asked(field.size()),
        begun(field.size()), partsRun(field.size()), ended(field.size()), freed(16) {}
  void FindFrame(int frame, int threadIndex) override {
    ++asked[frame];
    Work(frame);
    test->PutFrame(frame, field[frame]);
    if (frame == stopAt) test->Scene().stopFlag = 1;
  }
  int Parts() const override { return parts; }
  void BeginFrame(int frame, int) override { ++begun[frame]; }
  void FindPart(int frame, int part, int) override {
    ++partsRun[frame];
    if (part == 0) Hold(frame);
    if (part == 0 && frame == slow) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (part == parts - 1 && frame == throwAt) throw std::runtime_error("search failed");
    if (part == 0 && frame == stopAt) test->Scene().stopFlag = 1;
  }
  void EndFrame(int frame, int, bool complete) override {
    ++ended[frame];
    if (!complete) return;
    ++asked[frame];
    test->PutFrame(frame, field[frame]);
  }
  void FreeThread(int threadIndex) override { ++freed[threadIndex]; }
  LinkageTest* test;
  const std::vector<std::vector<Blip>>& field;
  int slow, stopAt, throwAt, parts;
  bool holdForStop = false;
  std::vector<std::atomic<int>> asked, begun, partsRun, ended, freed;

private:
  // Held frames wait (up to 10 s) for the stop, so no thread finishes a
  // frame before it comes.
  void Hold(int frame) {
    if (holdForStop && frame != stopAt)
      for (int i = 0; i < 10000 && !test->Scene().stopFlag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Work(int frame) {
    Hold(frame);
    if (frame == slow) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (frame == throwAt) throw std::runtime_error("search failed");
  }
};

// Every frame's links and the stored motions of [1, 11].
std::pair<std::vector<int>, std::vector<double>> LinksOf(QilI* scene) {
  std::vector<int> links;
  std::vector<double> motion;
  for (int f = 0; f < 12; ++f) {
    for (int i = 0; i < BlipCount(scene, 0, f); ++i) {
      links.push_back(ReadBlip(scene, 0, f, i).previous);
      links.push_back(ReadBlip(scene, 0, f, i).following);
    }
    Point p{};
    if (f > 0) scene->Get(DT_POINT, &p, sizeof p, A_SHOT, 0, ShotF::Points, f);
    motion.insert(motion.end(), {p.x, p.y});
  }
  return {links, motion};
}

// Matching a pair as soon as its frames are found gives the links of
// finding every frame and then linking, whichever frame is found last:
// with a skip frame between, with the range's first frame linked to one
// found before the range, and for a range of one frame.
TEST_F(LinkageTest, LinkingAsFramesAreFoundEqualsLinkingAfterTheSearch) {
  Mode(0);
  const std::vector<std::vector<Blip>> field = JitteredFrames();
  // nested: the round is started from inside a pool task, so it runs on
  // that task's thread alone.
  struct Case {
    int threads, first, skip, slow;
    bool nested;
  } cases[] = {{4, 0, -1, 5, false},  {15, 0, -1, 1, false}, {15, 0, 6, 7, false},  {4, 3, -1, 3, false},
               {4, 0, -1, 11, false}, {1, 0, 6, 2, false},   {0, 0, -1, 4, false},  {2, 0, -1, 0, false},
               {2, 10, -1, 11, false}, {15, 9, 9, 10, false}, {4, 0, 11, 10, false}, {4, 0, -1, 5, true},
               {15, 0, 6, 0, true},   {4, 11, -1, 11, false}};
  for (int parts : {0, 3})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, from " << c.first << ", skip " << c.skip << ", slow "
                                    << c.slow << (c.nested ? ", nested" : "") << ", parts " << parts);
    scene.ClearBlips(0, -1);
    Unskip();
    if (c.skip >= 0) Skip(c.skip);
    for (int f = 0; f < 12; ++f) Put(f, field[f]);
    ThePool = nullptr;
    scene.ResetShotFramePoints(0, 0, 11);
    LinkFrameRange(&scene, 0, 0, c.first, 11);
    const auto wanted = LinksOf(&scene);
    // Frames before the range keep their blips; the range's are searched.
    for (int f = 0; f < 12; ++f) ClearFrameLinks(&scene, 0, f);
    for (int f = c.first; f < 12; ++f) Put(f, {});
    scene.ResetShotFramePoints(0, 0, 11);
    ThePool = c.threads ? PoolOf(c.threads) : nullptr;
    SlowFrameFinder finder(this, field, c.slow, -1, -1, parts);
    const auto round = [&] { EXPECT_EQ(FindAndLinkFrames(&scene, 0, c.first, 11, &finder), 1); };
    Within(
        60,
        [&] {
          if (!c.nested) return round();
          ParallelChunks(ThePool, 0, c.threads, 1, [&](int f, int, int) {
            if (f == c.threads - 1) round();
          });
        },
        "the shared round");
    EXPECT_EQ(LinksOf(&scene), wanted);
    for (int f = 0; f < 12; ++f) EXPECT_EQ(finder.asked[f], f >= c.first ? 1 : 0) << "frame " << f;
    for (int t = 0; t < 16; ++t) EXPECT_EQ(finder.freed[t], t < std::max(1, c.threads) ? 1 : 0) << "slot " << t;
    // A round of more than one thread takes each frame in its parts (one
    // after another when started inside another round); one thread, or a
    // range of one frame, takes it whole.
    const bool inParts = parts && c.threads > 1 && c.first < 11;
    for (int f = c.first; f < 12; ++f) {
      EXPECT_EQ(finder.begun[f], inParts ? 1 : 0) << "frame " << f;
      EXPECT_EQ(finder.partsRun[f], inParts ? parts : 0) << "frame " << f;
      EXPECT_EQ(finder.ended[f], inParts ? 1 : 0) << "frame " << f;
    }
  }
  ThePool = nullptr;
}

// Stop raised during the search ends the round: no pair is left waiting
// on a frame that is not searched, and every thread still frees its part.
// (Frames other threads took before the stop are still searched.)
TEST_F(LinkageTest, StopDuringTheSearchEndsTheRound) {
  Mode(0);
  const std::vector<std::vector<Blip>> field = JitteredFrames();
  // Under a hold the links are stored in frame order after the round, not
  // in place on the pool.
  for (int parts : {0, 3})
  for (int held : {0, 1})
  for (int threads : {1, 4, 15}) {
    SCOPED_TRACE(testing::Message() << threads << " threads, parts " << parts << (held ? ", held" : ""));
    scene.stopFlag = 0;
    // An earlier search's blips, unlinked: the frames not searched keep them.
    for (int f = 0; f < 12; ++f) Put(f, field[f]);
    for (int f = 0; f < 12; ++f) ClearFrameLinks(&scene, 0, f);
    ThePool = PoolOf(threads);
    SlowFrameFinder finder(this, field, -1, 0, -1, parts);
    finder.holdForStop = true;
    const bool inParts = parts && threads > 1;
    if (held) {
      scene.mondoDepth = 0;
      scene.Begin(QM_BEGIN_TAG);
    }
    Within(60, [&] { FindAndLinkFrames(&scene, 0, 0, 11, &finder); }, "a stopped round");
    if (held) {
      scene.Accept("Link frames");
      scene.mondoDepth = 1;
    }
    ThePool = nullptr;
    EXPECT_EQ(finder.asked[0], 1) << threads;
    // In parts a frame begun before the stop ends whole, and every frame
    // after it still ends, unsearched.
    for (int f = 0; f < 12 && inParts; ++f) {
      EXPECT_EQ(finder.ended[f], 1) << "frame " << f;
      EXPECT_EQ(finder.asked[f], finder.begun[f]) << "frame " << f;
      EXPECT_EQ(finder.partsRun[f], parts * finder.begun[f]) << "frame " << f;
    }
    // Frame 0 is handed out first and raises the stop while every other
    // frame handed out waits for it: each thread had at most one frame in
    // hand, and takes no more. (A beginning is not held: in parts a thread
    // may begin several frames before the stop.)
    if (!inParts) {
      EXPECT_LE(std::accumulate(finder.asked.begin(), finder.asked.end(), 0), threads) << threads;
    }
    if (threads == 1) {
      EXPECT_EQ(std::accumulate(finder.asked.begin(), finder.asked.end(), 0), 1);
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(finder.freed[t], 1) << threads << " threads, slot " << t;
    // No pair is matched after the stop: a frame not searched links none
    // of the blips it kept.
    for (int f = 0; f < 12; ++f)
      for (int i = 0; i < BlipCount(&scene, 0, f) && !finder.asked[f]; ++i) {
        EXPECT_EQ(ReadBlip(&scene, 0, f, i).previous, -1) << threads << " threads, frame " << f;
        EXPECT_EQ(ReadBlip(&scene, 0, f, i).following, -1) << threads << " threads, frame " << f;
      }
  }
  scene.stopFlag = 0;
}

// A frame whose search throws (slowly, so pairs are already waiting on
// it) ends the round: the exception reaches the caller, every thread slot
// is still freed once, and the pool takes the next round.
TEST_F(LinkageTest, FrameThatThrowsEndsTheRoundAndFreesEverySlot) {
  Mode(0);
  const std::vector<std::vector<Blip>> field = JitteredFrames();
  struct Case {
    int threads, first, thrown;
  } cases[] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 0}, {2, 10, 11}, {4, 0, 5}, {15, 0, 11}, {15, 9, 9}};
  for (int parts : {0, 3})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, from " << c.first << ", throws at " << c.thrown
                                    << ", parts " << parts);
    for (int f = 0; f < 12; ++f) Put(f, {});
    ThePool = c.threads ? PoolOf(c.threads) : nullptr;
    SlowFrameFinder finder(this, field, c.thrown, -1, c.thrown, parts);
    Within(60, [&] { EXPECT_THROW(FindAndLinkFrames(&scene, 0, c.first, 11, &finder), std::runtime_error); },
           "a round with a frame that throws");
    // In parts the frame's last part throws after the others were handed
    // out: the frame still ends, not whole.
    if (parts && c.threads > 1) {
      EXPECT_EQ(finder.partsRun[c.thrown], parts);
      EXPECT_EQ(finder.ended[c.thrown], 1);
      EXPECT_EQ(finder.asked[c.thrown], 0);
    } else {
      EXPECT_EQ(finder.asked[c.thrown], 1);
    }
    for (int t = 0; t < 16; ++t) EXPECT_EQ(finder.freed[t], t < std::max(1, c.threads) ? 1 : 0) << "slot " << t;
    SlowFrameFinder again(this, field, -1, -1);
    Within(60, [&] { EXPECT_EQ(FindAndLinkFrames(&scene, 0, c.first, 11, &again), 1); }, "the next round");
  }
  ThePool = nullptr;
}

// A frame searched on a worker calls the main thread (as an assertion
// report does) while the round's caller, the main thread, has run out of
// frames and waits on that one for its pair: the wait serves the call.
TEST_F(LinkageTest, FrameThatCallsTheMainThreadDoesNotStallTheRound) {
  Mode(0);
  const std::vector<std::vector<Blip>> field = JitteredFrames();
  for (int f = 0; f < 12; ++f) Put(f, {});
  struct Finder : FrameBlipFinder {
    Finder(LinkageTest* test, const std::vector<std::vector<Blip>>& field) : test(test), field(field) {}
    void FindFrame(int frame, int) override {
      // The main thread's frames are slow, so the worker takes one.
      if (IsMainThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else if (!sent.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        CallOnMainThread([](void* n) -> LRESULT { return ++*static_cast<std::atomic<int>*>(n); }, &served);
      }
      test->PutFrame(frame, field[frame]);
    }
    LinkageTest* test;
    const std::vector<std::vector<Blip>>& field;
    std::atomic<bool> sent{false};
    std::atomic<int> served{0};
  } finder(this, field);
  ThePool = PoolOf(2);
  Within(20, [&] { EXPECT_EQ(FindAndLinkFrames(&scene, 0, 0, 11, &finder), 1); }, "a round calling the main thread");
  ThePool = nullptr;
  EXPECT_EQ(finder.served, 1);
  for (int f = 1; f < 12; ++f) EXPECT_GT(Linked(f), 0) << "frame " << f;
}

}  // namespace
