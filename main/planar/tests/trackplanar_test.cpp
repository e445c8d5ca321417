// Tracking planar trackers into frames: what each outcome writes (done,
// disabled, keyed, tracked, automatic keys, lost), the usage record, the
// accuracy of the 2-D fit on moving pictures, the penalty of candidates
// that cannot be scored, and results that do not depend on the pool.
#include "planar/planartrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "planar/planarfitcore.h"
#include "planar/tests/planartrackscene.h"
#include "planar/tests/zpools.h"
#include "planar/zsampler.h"
#include "tracker/trackframe.h"
#include "tracker/tracktrackers.h"
#include "tracker/vidudaplanar.h"

namespace {

// The picture moves by (0.7, -0.4) pixels a frame.
constexpr double kDx = 0.7, kDy = -0.4;
double Moving(int f, double x, double y) { return PlanarBlobs(x - kDx * f, y - kDy * f); }

class TrackPlanar : public PlanarTrackScene {
 protected:
  void SetUp() override {
    PlanarTrackScene::SetUp();
    ThePlanarTrackStats.Clear();
    shot.grey = Moving;
    savedPool = ThePool;
  }
  void TearDown() override {
    ThePool = savedPool;
    PlanarTrackScene::TearDown();
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> k;
    for (int i = 0; i < ThePlanarTrackStats.Count(); ++i) k.push_back(ThePlanarTrackStats.Key(i));
    return k;
  }
  // The image corners at f, eight doubles.
  std::vector<double> Corners(int t, int f) {
    std::vector<double> uv(8);
    scene.GetPlanarCorners(t, f, nullptr, nullptr, uv.data());
    return uv;
  }
  // The largest corner error at f in pixels against the key at `key` moved
  // with the picture.
  double ErrorPx(int t, int key, int f) {
    const std::vector<double> want = Corners(t, key), got = Corners(t, f);
    double worst = 0;
    for (int c = 0; c < 4; ++c) {
      const double ex = (got[2 * c] - want[2 * c]) * shot.width / 2 - kDx * (f - key);
      const double ey = (got[2 * c + 1] - want[2 * c + 1]) * shot.height / 2 - kDy * (f - key);
      worst = std::max(worst, std::hypot(ex, ey));
    }
    return worst;
  }
  // The flags as written into the record (reading adds the enable state).
  int Written(int t, int f) {
    TrackerHist e{0, 0, 0, 0};
    scene.Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
    return e.flags;
  }
  ParallelPool* savedPool = nullptr;
};

TEST_F(TrackPlanar, DoneTrackerAnswersItsStoredFlags) {
  const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
  scene.SetPos2D(t, 11, 3, 0.25, 0.5, true, 0.1);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  EXPECT_EQ(TrackPlanarFrame(&scene, t, 11, nullptr), 3);
  double u, v;
  scene.GetPos2D(t, 11, &u, &v);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(shot.reads, 0);
  EXPECT_EQ(ThePlanarTrackStats.Count(), 0);
}

TEST_F(TrackPlanar, DisabledFrameIsWrittenEmptyWithoutARecord) {
  const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
  scene.SetPos2D(t, 11, 7, 0.25, 0.5, true, 0.1);
  scene.SetEnable(t, 11, false);
  EXPECT_EQ(TrackPlanarFrame(&scene, t, 11, nullptr), 1);
  double u, v;
  scene.GetPos2D(t, 11, &u, &v);
  EXPECT_EQ(Written(t, 11), 1);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ThePlanarTrackStats.Count(), 0);
}

TEST_F(TrackPlanar, KeyedFrameTakesItsKeysWithoutReadingAnImage) {
  struct Case {
    const char* what;
    int motion;
    double quad[8];
    bool perspective;  // the records are the pose's, w not all 1
  };
  const Case cases[] = {
      {"2-D", 0, {-0.5, -0.4, 0.3, -0.45, -0.4, 0.3, 0.35, 0.4}, false},
      {"3-D with a pose", 1, {-0.5, -0.4, 0.3, -0.45, -0.4, 0.3, 0.35, 0.4}, true},
      {"3-D, keys without a pose", 1, {-0.5, -0.4, -0.5, -0.4, -0.4, 0.3, 0.35, 0.4}, false},
  };
  for (const Case& c : cases) {
    const int t = Planar(c.motion);
    for (int k = 0; k < 4; ++k) scene.SetPlanarCornerKey(k, t, 12, Point{c.quad[2 * k], c.quad[2 * k + 1]});
    int keys = 0;
    EXPECT_EQ(TrackPlanarFrame(&scene, t, 12, &keys), 15) << c.what;
    EXPECT_EQ(keys, 0) << c.what;
    Vector rec[4];
    double uv[8];
    scene.GetPlanarCorners(t, 12, rec, nullptr, uv);
    bool allOne = true;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(uv[2 * k], c.quad[2 * k], 1e-9) << c.what << k;
      EXPECT_NEAR(uv[2 * k + 1], c.quad[2 * k + 1], 1e-9) << c.what << k;
      allOne = allOne && rec[k].z == 1;
    }
    EXPECT_EQ(allOne, !c.perspective) << c.what;
    double merit = -1;
    EXPECT_EQ(scene.GetPos2D(t, 12, nullptr, nullptr, &merit, true), 15) << c.what;
    EXPECT_EQ(merit, 0) << c.what;
  }
  EXPECT_EQ(shot.reads, 0);
  EXPECT_EQ(ThePlanarTrackStats.Count(), 0);
}

TEST_F(TrackPlanar, TwoDMotionTypesFollowThePicture) {
  for (int motion : {0, 2, 4, 6, 14}) {
    const int t = Rect2D(motion, 10, 60, 40, 260, 140, 10);
    scene.SetDouble(0.02, A_TRACKER, t, TrkF::PlanarRotTolerance);
    scene.SetDouble(0.01, A_TRACKER, t, TrkF::PlanarScaleTolerance);
    scene.SetDouble(0.01, A_TRACKER, t, TrkF::PlanarAspectTolerance);
    for (int f = 11; f <= 13; ++f) {
      EXPECT_EQ(TrackPlanarFrame(&scene, t, f, nullptr), 7) << motion << " " << f;
      EXPECT_LT(ErrorPx(t, 10, f), 0.05) << motion << " " << f;
      double merit = -1;
      scene.GetPos2D(t, f, nullptr, nullptr, &merit, true);
      EXPECT_TRUE(std::isfinite(merit) && merit >= 0) << motion << " " << f;
    }
  }
}

TEST_F(TrackPlanar, UsageRecordOfEveryAttempt) {
  const int t = Rect2D(6, 10, 60, 40, 260, 140, 10);
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarLighting);
  scene.SetInt(2, A_TRACKER, t, TrkF::PlanarDetail);
  ASSERT_EQ(TrackPlanarFrame(&scene, t, 11, nullptr), 7);
  const std::vector<std::string> keys = {"TrackerNo", "MotionType", "Is3D",        "Channel",
                                         "Lighting",  "Detail",     "HasAutoMask", "NumSplines"};
  EXPECT_EQ(Keys(), keys);
  const std::vector<std::string> values = {std::to_string(t), "2D TRS", "no", "Green", "uniform", "High", "no", "0"};
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(ThePlanarTrackStats.Value((int)i), values[i]) << keys[i];
  // A failed fit (no frame to read) still adds its record.
  shot.grey = nullptr;
  EXPECT_EQ(TrackPlanarFrame(&scene, t, 12, nullptr), 1);
  EXPECT_EQ(ThePlanarTrackStats.Count(), 16);
  EXPECT_EQ(std::string(ThePlanarTrackStats.Key(8)), "TrackerNo");
}

TEST_F(TrackPlanar, AutomaticKeys) {
  const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
  scene.SetInt(5, A_TRACKER, t, TrkF::AutoKey);
  int keys = 0;
  std::vector<int> flags;
  for (int f = 11; f <= 17; ++f) flags.push_back(TrackPlanarFrame(&scene, t, f, &keys));
  EXPECT_EQ(flags, (std::vector<int>{7, 7, 7, 7, 15, 7, 7}));
  EXPECT_EQ(keys, 1);
  double merit = -1;
  scene.GetPos2D(t, 15, nullptr, nullptr, &merit, true);
  EXPECT_EQ(merit, 0);
  EXPECT_TRUE(scene.IsPlanarCornerKeyed(3, t, 15));
  EXPECT_EQ(scene.FindPlanarKeyFrame(t, 16), 15) << "later frames match the new key";
  EXPECT_LT(ErrorPx(t, 10, 17), 0.05);
  // With autokey 0 no key is ever set.
  const int u = Rect2D(0, 10, 60, 40, 260, 140, 10);
  for (int f = 11; f <= 17; ++f) EXPECT_EQ(TrackPlanarFrame(&scene, u, f, &keys), 7);
  EXPECT_EQ(keys, 1);
}

TEST_F(TrackPlanar, LostFrames) {
  struct Case {
    const char* what;
    std::function<int()> make;
  };
  const Case cases[] = {
      {"no reference key", [this] { return Planar(0); }},
      {"a plane under two pixels",
       [this] { return Rect2D(0, 10, 100, 100, 100.4, 100.3, 10); }},
      {"nothing scores (alpha 0 over the target)",
       [this] {
         shot.alpha = [](int f, int, int) { return f == 10 ? 255 : 0; };
         const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
         scene.SetInt(1, A_TRACKER, t, TrkF::PlanarAlpha);
         return t;
       }},
      {"keyed search corners that cannot hold the pattern",
       [this] {
         const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
         const Point q[4] = {{-0.1, -0.1}, {0.1, -0.1}, {-0.1, 0.1}, {0.1, 0.1}};
         for (int c = 0; c < 4; ++c) scene.SetPlanarSearchKey(c, t, 11, q[c]);
         return t;
       }},
  };
  for (const Case& c : cases) {
    shot.alpha = nullptr;
    const int t = c.make();
    Vector before[4];
    scene.GetPlanarCorners(t, 11, before, nullptr, nullptr);
    EXPECT_EQ(TrackPlanarFrame(&scene, t, 11, nullptr), 1) << c.what;
    double u = 1, v = 1;
    scene.GetPos2D(t, 11, &u, &v);
    EXPECT_EQ(Written(t, 11), 1) << c.what;
    EXPECT_EQ(u, 0) << c.what;
    Vector after[4];
    scene.GetPlanarCorners(t, 11, after, nullptr, nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k].x, before[k].x) << c.what << " corners left as they were";
  }
}

// What start-up installs: frame tracking reaches the planar step (with its
// key counter), the tile view shows the rectified pattern and its mask, and
// a planar tracker measures its colour over that pattern.
TEST_F(TrackPlanar, InstalledIntoTheFloorsBelow) {
  InstallPlanarTracking();
  shot.grey = [](int f, double x, double y) { return x < 160 ? 60.0 : 120.0; };
  const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
  scene.SetInt(1, A_TRACKER, t, TrkF::AutoKey);
  int keys = 0;
  TrackFrameArgs args;
  args.keyCounter = &keys;
  EXPECT_EQ(TrackFrame(&scene, t, 11, args), 15);
  EXPECT_EQ(keys, 1);
  PlanarTilePicture picture;
  ASSERT_TRUE(ThePlanarTileHooks().image(&scene, t, 10, 20, 10, &picture));
  EXPECT_EQ(picture.planes, 3);
  EXPECT_EQ(picture.values.size(), 3u * 20 * 10);
  EXPECT_NEAR(picture.values[0] / picture.scale, 60.0, 1e-3);
  EXPECT_NEAR(picture.values[19] / picture.scale, 120.0, 1e-3);
  std::vector<float> mask;
  ASSERT_TRUE(ThePlanarTileHooks().mask(&scene, t, 10, 20, 10, &mask));
  EXPECT_EQ(mask.size(), 200u);
  EXPECT_EQ(mask[105], 1.0f);
  double r = 0, g = 0, b = 0;
  ASSERT_EQ(scene.AverageImageColor(t, 10, &r, &g, &b, 0), 1);
  EXPECT_NEAR(g, 90.0, 1.0) << "half at 60, half at 120";
  ThePlanarTrackFrame = nullptr;
  ThePlanarMeanColor = nullptr;
  InstallPlanarTileHooks({});
}

// The fits' objective for a quad that covers nothing, or whose corners are
// not finite, lies above any score the pattern's levels allow.
TEST(PlanarPenalty, AboveEveryRealScore) {
  struct Case {
    float white, maxval;
  };
  for (Case c : {Case{255, 255}, Case{65535, 65535}, Case{1, 1e10f}}) {
    ZImage* pattern = ZImageNew(16, 8, 2);
    ZImage* source = ZImageNew(16, 8, 1);
    pattern->white = source->white = c.white;
    pattern->maxval = source->maxval = c.maxval;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) pattern->Row(y, 0)[x] = 1, pattern->Row(y, 1)[x] = c.white;
    source->srcwid = 16, source->srchei = 8;
    ZSampler* s = ZMakeSampler(source);
    ZPickSampler(s);
    ZImage* warp = PlanarScratch(16, 15, 1);
    const double inside[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
    const double outside[12] = {5, 5, 1, 6, 5, 1, 5, 6, 1, 6, 6, 1};
    const double broken[12] = {NAN, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    const ZRect rect = {0, 0, 15, 7};
    const double real = PlanarScorePooled(0, pattern, warp, s, inside, 0, rect);
    EXPECT_NEAR(real, c.white, c.white * 1e-6) << "a black picture against a white pattern";
    for (const double* quad : {outside, broken}) {
      const double p = PlanarScorePooled(0, pattern, warp, s, quad, 0, rect);
      EXPECT_TRUE(std::isfinite(p)) << c.white;
      EXPECT_GT(p, 2 * std::min<double>(c.maxval, 1e6 * c.white)) << c.white;
      EXPECT_FALSE(std::isfinite(PlanarScoreSerial(0, pattern, nullptr, warp, 0, s, quad, 0, rect))) << c.white;
    }
    std::free(s);
    ZImageFree(warp);
    ZImageFree(pattern);
    ZImageFree(source);
  }
}

// Which thread scored a grid point depends on the pool's timing; the best
// over the threads does not.
TEST(PlanarGridBest, TiesGoToTheLowerGridIndex) {
  struct Case {
    const char* what;
    double score[3];
    int64_t index[3];
    int64_t want;
  };
  const Case cases[] = {
      {"tie, later thread lower index", {1, 1, 2}, {5, 2, 0}, 2},
      {"tie, first thread lower index", {1, 1, 1}, {1, 2, 3}, 1},
      {"lower score wins over lower index", {1, 0.5, 0.5}, {0, 9, 7}, 7},
      {"threads that scored nothing", {1e10, 3, 1e10}, {-1, 4, -1}, 4},
  };
  for (const Case& c : cases) {
    PlanarRun run;
    run.lighting = 1;  // no shared rows needed
    PlanarGridRecords records(run, 1, 1, 1);
    records.best.resize(3);
    for (int k = 0; k < 3; ++k) {
      ZImageFree(records.best[k].warp);
      records.best[k].warp = nullptr;
      records.best[k].score = c.score[k], records.best[k].index = c.index[k];
    }
    EXPECT_EQ(records.Best().index, c.want) << c.what;
  }
}

// Grid ties go to the lower grid index and every score adds in row order,
// so a 1-thread and a 15-thread pool write the same records bit for bit.
TEST_F(TrackPlanar, SameRecordsOnOneAndFifteenThreads) {
  std::vector<double> results[2];
  for (int p = 0; p < 2; ++p) {
    ThePool = TestPool(p == 0 ? 1 : 15);
    // A flat picture makes every grid point tie.
    shot.grey = [](int f, double x, double y) { return x < 150 ? Moving(f, x, y) : 80.0; };
    const int t = Rect2D(6, 10, 160, 40, 300, 140, 10);
    scene.SetDouble(0.02, A_TRACKER, t, TrkF::PlanarRotTolerance);
    scene.SetDouble(0.02, A_TRACKER, t, TrkF::PlanarScaleTolerance);
    const int u = Rect2D(1, 10, 60, 40, 260, 140, 10);
    for (int f = 11; f <= 12; ++f)
      for (int k : {t, u}) {
        TrackPlanarFrame(&scene, k, f, nullptr);
        const std::vector<double> c = Corners(k, f);
        results[p].insert(results[p].end(), c.begin(), c.end());
        double merit;
        scene.GetPos2D(k, f, nullptr, nullptr, &merit, true);
        results[p].push_back(merit);
      }
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t i = 0; i < results[0].size(); ++i) EXPECT_EQ(results[0][i], results[1][i]) << i;
}

// A shift of a fixed quad: the fits' objective with two parameters.
class ShiftFit : public PlanarVarMet {
 public:
  double ParamLow(int) override { return -0.2; }
  double ParamHigh(int) override { return 0.2; }
  void Corners(const double* p, double corners[12]) const override {
    const double quad[12] = {-0.5, -0.45, 1, 0.55, -0.5, 1, -0.45, 0.5, 1, 0.5, 0.55, 1};
    for (int k = 0; k < 4; ++k) corners[3 * k] = quad[3 * k] + p[0], corners[3 * k + 1] = quad[3 * k + 1] + p[1], corners[3 * k + 2] = 1;
  }
};

// A 48 x 32 frame of smooth blobs shifted by dx, and its pattern.
struct ShiftScene {
  explicit ShiftScene(double dx) {
    frame = ZImageNew(48, 32, 1);
    frame->srcwid = 48, frame->srchei = 32, frame->maxval = frame->white = 255;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) frame->Row(y, 0)[x] = (float)(100 + 60 * std::sin(0.31 * (x - dx)) * std::cos(0.23 * y));
    sampler = PlanarSampler(frame);
    pattern = ZImageNew(24, 16, 2);
    pattern->maxval = pattern->white = 255;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x)
        pattern->Row(y, 0)[x] = 1, pattern->Row(y, 1)[x] = (float)(100 + 60 * std::sin(0.31 * (x + 12)) * std::cos(0.23 * (y + 8)));
    warp = PlanarScratch(24, 15, 1);
  }
  ~ShiftScene() {
    std::free(sampler);
    ZImageFree(frame);
    ZImageFree(pattern);
    ZImageFree(warp);
  }
  void Use(ShiftFit* fit) const { fit->Use(0, 0, sampler, pattern, warp, ZRect{0, 0, 23, 15}); }
  ZImage *frame, *pattern, *warp;
  ZSampler* sampler;
};

// The shift a whole minimisation from no shift reaches on the pool.
void MinimumOf(const ShiftScene& scene, ParallelPool* pool, bool slopes, double reached[2]) {
  ThePool = pool;
  ShiftFit m;
  m.slopes = slopes;
  scene.Use(&m);
  m.Setup(2);
  double u[2] = {0, 0};
  m.Minimize(u);
  reached[0] = m.params[0], reached[1] = m.params[1];
}

// The difference points scored side by side on 15 threads give the
// gradient of one after another, bit for bit, and so the same minimum as
// no pool; the kept score of a point is forgotten with the images.
TEST(PlanarVarMet, SideBySideGradientAndKeptScore) {
  ParallelPool* saved = ThePool;
  ShiftScene a(0), b(3);
  ThePool = TestPool(15);
  ShiftFit fit;
  fit.slopes = false;  // the differences' path, which weighted views take
  a.Use(&fit);
  fit.Setup(2);
  for (const double u0 : {0.0, 0.3, -0.7}) {
    const double u[2] = {u0, -u0 / 2};
    const double f = fit.Gradient(u);
    const double g[2] = {fit.grad[0], fit.grad[1]};
    EXPECT_GT(fit.evals, 0);
    const double fSerial = fit.VarMet::Gradient(u);
    EXPECT_EQ(f, fSerial) << u0;
    EXPECT_EQ(g[0], fit.grad[0]) << u0;
    EXPECT_EQ(g[1], fit.grad[1]) << u0;
    EXPECT_NE(g[0], 0) << u0;
  }
  // The kept score belongs to the images it was scored on.
  fit.params[0] = 0.05, fit.params[1] = -0.02;
  const double onA = fit.Evaluate();
  b.Use(&fit);
  const double onB = fit.Evaluate();
  ShiftFit fresh;
  b.Use(&fresh);
  fresh.Setup(2);
  fresh.params[0] = 0.05, fresh.params[1] = -0.02;
  EXPECT_EQ(onB, fresh.Evaluate());
  EXPECT_NE(onA, onB);
  // The whole minimisation on 15 threads and on none.
  double reached[2][2];
  MinimumOf(b, TestPool(15), false, reached[0]);
  MinimumOf(b, nullptr, false, reached[1]);
  ThePool = saved;
  EXPECT_EQ(reached[0][0], reached[1][0]);
  EXPECT_EQ(reached[0][1], reached[1][1]);
  EXPECT_GT(reached[0][0], 0.05) << "the frame moved right";
}

// Where the view allows, the gradient is the score's own slope: one pass,
// close to the differences' gradient, and the minimisation finds the shift
// with the same bits on 15 threads and none.
TEST(PlanarVarMet, SlopeGradientFollowsTheDifferences) {
  ParallelPool* saved = ThePool;
  ShiftScene b(3);
  ThePool = TestPool(15);
  for (const double u0 : {0.0, 0.3, -0.7}) {
    const double u[2] = {u0, -u0 / 2};
    ShiftFit slope, diff;
    diff.slopes = false;
    b.Use(&slope), b.Use(&diff);
    slope.Setup(2), diff.Setup(2);
    const double f = slope.Gradient(u);
    EXPECT_EQ(slope.evals, 2) << "a score and one slope pass";
    EXPECT_EQ(f, diff.Gradient(u));
    const double scale = std::max(std::fabs(diff.grad[0]), std::fabs(diff.grad[1]));
    ASSERT_GT(scale, 0) << u0;
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(slope.grad[i], diff.grad[i], 0.1 * scale) << u0 << " " << i;
  }
  // Slopes on 15 threads, on none, and the differences' minimum.
  double reached[3][2];
  MinimumOf(b, TestPool(15), true, reached[0]);
  MinimumOf(b, nullptr, true, reached[1]);
  MinimumOf(b, TestPool(15), false, reached[2]);
  ThePool = saved;
  EXPECT_EQ(reached[0][0], reached[1][0]);
  EXPECT_EQ(reached[0][1], reached[1][1]);
  EXPECT_NEAR(reached[0][0], reached[2][0], 0.004) << "a tenth of a column";
  EXPECT_NEAR(reached[0][1], reached[2][1], 0.006) << "a tenth of a row";
}

// The grid's first bound is the middle candidate's score on the whole
// pool, the very bits a thread's own scoring gives it; only lighting
// "None" and a scored quad offer one, and a lower offer wins.
TEST(PlanarGridRecords, SeedOffersTheCandidatesOwnScore) {
  ParallelPool* saved = ThePool;
  ShiftScene scene(3);
  ShiftFit fit;
  const ZRect rect = {0, 0, 23, 15};
  ThePool = TestPool(15);
  PlanarRun run;
  run.lighting = 0;
  const double near[2] = {0.1, -0.03}, far[2] = {0.4, 0.2}, off[2] = {-5, 5};
  double cNear[12], cFar[12], cOff[12];
  fit.Corners(near, cNear), fit.Corners(far, cFar), fit.Corners(off, cOff);
  double nan[12];
  std::copy(cNear, cNear + 12, nan);
  nan[4] = NAN;
  {
    PlanarGridRecords records(run, scene.sampler->nchin, 24, 16);
    records.Seed(0, scene.pattern, scene.sampler, cOff, 0, rect);
    records.Seed(0, scene.pattern, scene.sampler, nan, 0, rect);
    records.Seed(1, scene.pattern, scene.sampler, cNear, 0, rect);
    EXPECT_EQ(records.Lowest(1e10), 1e10) << "nothing scored offers nothing";
    records.Seed(0, scene.pattern, scene.sampler, cFar, 0, rect);
    const double far1 = records.Lowest(1e10);
    records.Seed(0, scene.pattern, scene.sampler, cNear, 0, rect);
    const double own = PlanarScoreSerial(0, scene.pattern, nullptr, scene.warp, 0, scene.sampler, cNear, 0, rect);
    EXPECT_EQ(records.Lowest(1e10), own);
    EXPECT_LT(own, far1);
    records.Seed(0, scene.pattern, scene.sampler, cFar, 0, rect);
    EXPECT_EQ(records.Lowest(1e10), own) << "a higher offer changes nothing";
    EXPECT_EQ(records.Lowest(own / 2), own / 2) << "the thread's own best when lower";
  }
  ThePool = saved;
}

// A grid candidate is given up only when its score must exceed the best so
// far: one that ties or wins keeps its score bit for bit, a poor one stops
// early; samplers with their own fractional weights and uniform lighting
// are never given up.
TEST(PlanarGridScore, GivesUpOnlyWhatCannotWin) {
  ShiftScene scene(0);
  ShiftFit fit;
  const ZRect rect = {0, 0, 23, 15};
  const double bound = PlanarWeightBound(scene.pattern, scene.sampler, rect);
  ASSERT_TRUE(std::isfinite(bound));
  struct Case {
    double dx, dy;
  };
  int gaveUp = 0;
  for (Case c : {Case{0, 0}, Case{0.04, -0.03}, Case{0.15, 0.1}, Case{-0.6, 0.2}}) {
    const double p[2] = {c.dx, c.dy};
    double corners[12];
    fit.Corners(p, corners);
    const double score = PlanarScoreSerial(0, scene.pattern, nullptr, scene.warp, 0, scene.sampler, corners, 0, rect);
    ASSERT_TRUE(std::isfinite(score)) << c.dx;
    for (double best : {score, std::nextafter(score, 0.0), 2 * score, 1e10}) {
      const double limit = PlanarPruneLimit(0, best, bound, scene.pattern);
      const double got = PlanarGridScore(0, scene.pattern, nullptr, scene.warp, 0, scene.sampler, corners, 0, rect, limit);
      if (best >= score) EXPECT_EQ(got, score) << c.dx << " best " << best;
      else EXPECT_TRUE(got == score || !std::isfinite(got)) << c.dx;
    }
    const double poor = PlanarGridScore(0, scene.pattern, nullptr, scene.warp, 0, scene.sampler, corners, 0, rect,
                                        PlanarPruneLimit(0, score / 100, bound, scene.pattern));
    if (!std::isfinite(poor)) ++gaveUp;
    EXPECT_EQ(PlanarPruneLimit(1, score / 100, bound, scene.pattern), HUGE_VAL);
  }
  EXPECT_GE(gaveUp, 3) << "quads a hundred times worse than the best stop early";
  ZImage* weighted = ZImageNew(48, 32, 2);
  ZSampler* own = PlanarSampler(weighted);
  EXPECT_EQ(PlanarWeightBound(scene.pattern, own, rect), HUGE_VAL);
  std::free(own);
  ZImageFree(weighted);
}

}  // namespace

// A dart-shaped search key whose bounding box centres the pattern on the
// picture, but whose inward corner cuts off that centred pose: the middle
// candidate lies outside the search area, and were it allowed to set the
// grid's bound it would prune every candidate inside.
TEST_F(TrackPlanar, SearchKeyedMiddleOutsideTheAreaSetsNoBound) {
  const int t = Rect2D(0, 10, 60, 40, 260, 140, 10);
  // TL, TR, BL, BR in pixels; the frame-11 picture sits at (+0.7, -0.4).
  const double q[4][2] = {{50, 29.6}, {271.4, 29.6}, {62, 136}, {271.4, 149.6}};
  for (int c = 0; c < 4; ++c) scene.SetPlanarSearchKey(c, t, 11, Point{U(q[c][0]), V(q[c][1])});
  EXPECT_EQ(TrackPlanarFrame(&scene, t, 11, nullptr), 7);
}
