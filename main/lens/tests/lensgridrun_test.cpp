// The lens grid run over a scene: trackers of a synthetic chart, tracked
// through frames drawn by a known lens, become one fused lens in the shot.
#include "lens/lensgridrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "core/progresswork.h"
#include "lens/calimap.h"
#include "lens/correctedrect.h"
#include "lens/lensfile.h"
#include "lens/tests/lensgridsynth.h"
#include "prep/prepshot.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "tracker/access/trackeraxs.h"

namespace {

class LensGridRun : public ::testing::Test {
 protected:
  LensGridRun() : scene(1) {}
  // The shot has images of its own (no reader: 1920 x 1080), so the warp
  // can carry the tracks.
  static void SetUpTestSuite() { InstallShotImages(kShotImagesOfShots); }
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    grid.frames = 5;
    scene.SetInt(grid.frames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(grid.frames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(grid.aspect, A_SHOT, 0, ShotF::ImageAspect);
    LensGridState truth;
    grid.Fill(&truth);
    // The chart's points as trackers, listed in a scrambled order.
    const size_t n = truth.slots.size();
    for (size_t k = 0; k < n; ++k) {
      const size_t j = (k * 37) % n;
      const int t = scene.CreateTracker(cam);
      trackers.push_back(t);
      chart.push_back({truth.slots[j].col, truth.slots[j].row});
      scene.SetInt(1, A_TRACKER, t, TrkF::Show);
      scene.SetEnable(t, 0, true);
      for (int f = 0; f < grid.frames; ++f) {
        const double* o = &truth.pos[2 * (f * n + j)];
        scene.SetPos2D(t, f, 7, o[0] / grid.aspect, o[1], true, 1);
      }
    }
    scene.RebuildObjectTrackerLists();
    opt.object = cam;
    opt.referenceFrame = 0;
    SetCorrectedRectHook(PrepCorrectedRect);  // as start-up installs them
    SetApplyPrepHook(ApplyPrepToTrackers);
  }
  void TearDown() override {
    scene.mondoDepth = 0;
    SetCorrectedRectHook(nullptr);
    SetApplyPrepHook(nullptr);
  }
  // The largest distance, in (u * aspect, v) units, of a grid row's trackers
  // at frame 0 from the straight line through its two ends.
  double RowBow(int row) {
    std::vector<std::pair<int, Point>> at;
    for (size_t k = 0; k < trackers.size(); ++k) {
      if (chart[k].second != row) continue;
      Point p{};
      scene.GetPos2DRaw(trackers[k], 0, &p.x, &p.y, false);
      at.push_back({chart[k].first, Point{p.x * grid.aspect, p.y}});
    }
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (at.size() < 3) return -1;
    const Point a = at.front().second, b = at.back().second;
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    double bow = 0;
    for (const auto& [col, p] : at) bow = std::max(bow, std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len);
    return bow;
  }
  std::string Name(int t) {
    Str s;
    scene.GetString(&s, A_TRACKER, t, TrkF::Name);
    return s.Text();
  }
  int Run(LensGridState* st, LensGridResult* r) {
    st->scene = &scene;
    st->opt = opt;
    return LensGridWorker(st, r);
  }
  QilI scene;
  int cam = 0;
  SynthGrid grid;
  std::vector<int> trackers;
  std::vector<std::pair<int, int>> chart;  // each tracker's column and row on the chart
  LensGridOptions opt;
};

TEST_F(LensGridRun, FusesTheLensNamesTheGridAndStoresKeysAndCheckLines) {
  LensGridState st;
  LensGridResult r;
  ASSERT_EQ(Run(&st, &r), 1) << st.message;
  EXPECT_TRUE(r.ok);
  EXPECT_LT(r.error, 0.01);
  EXPECT_NEAR(r.u, grid.lens.u0 / grid.aspect, 1e-4);
  EXPECT_NEAR(r.v, grid.lens.v0, 1e-4);
  EXPECT_EQ(st.frames.size(), 5u);
  EXPECT_EQ(st.slots.size(), trackers.size());
  // The centre point of the chart is Grid0x0 whatever its list place.
  int named = 0;
  for (int t : trackers) named += Name(t).rfind("Grid", 0) == 0;
  EXPECT_EQ(named, static_cast<int>(trackers.size()));
  // Lower order: the lens as keys, rescaled to the padded image.
  const double m = std::max(std::fabs(grid.lens.u0 / grid.aspect), std::fabs(grid.lens.v0));
  EXPECT_NEAR(scene.GetShotDistort(0, 0), grid.lens.k * (1 + m) * (1 + m), 1e-4);
  EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::PadLeft), (m - grid.lens.u0 / grid.aspect) / 2, 1e-4);
  // The whole chart is complete: four check lines along its border.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam, ObjF::CheckPoints), 8);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::CheckFrame), 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Interpolation), 1);
  EXPECT_TRUE(scene.GetInt(A_SHOT, 0, ShotF::StabilizeMode) & 0x80);
  // One-pass: zoomed until the corrected image just fills the frame (below).
  EXPECT_GT(std::fabs(scene.GetShotAdjustScale(0, 0) - 1), 1e-3);
}

// Through the preprocessor's warp: the one-pass zoom makes the nearest edge
// of the corrected image land on the frame's border.
TEST_F(LensGridRun, TheCorrectedImageIsTracedThroughTheWarp) {
  LensGridState st;
  LensGridResult r;
  ASSERT_EQ(Run(&st, &r), 1) << st.message;
  double inner[4], box[4];
  GetCorrectedRect(st, 0, inner);
  GetCorrectedRect(st, 1, box);
  ASSERT_LE(inner[0], inner[2]);
  const double nearest = std::min({-inner[0], -inner[1], inner[2], inner[3]});
  EXPECT_NEAR(nearest, 1, 1e-3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_LE(box[i], inner[i]);
    EXPECT_GE(box[i + 2], inner[i + 2]);
  }
  EXPECT_GT(box[2] - box[0], inner[2] - inner[0]);  // a real lens: the two differ
  SetCorrectedRectHook(nullptr);  // no warp installed: the frame itself
  GetCorrectedRect(st, 0, inner);
  EXPECT_EQ(std::vector<double>(inner, inner + 4), std::vector<double>({-1, -1, 1, 1}));
}

// The tracks measured on the distorted frames go with the image into the
// corrected one: a row of the flat chart, bowed by the lens before, is
// straight after, and the check lines run through the trackers' new places.
TEST_F(LensGridRun, TheTracksFollowTheImageIntoTheCorrectedFrame) {
  const int top = -(grid.rows / 2);  // the chart's edge row, bowed most
  const double before = RowBow(top);
  ASSERT_GT(before, 1e-3) << "the lens bows the chart's edge row";
  LensGridState st;
  LensGridResult r;
  ASSERT_EQ(Run(&st, &r), 1) << st.message;
  EXPECT_LT(RowBow(top), before / 20);
  // Each check line's ends are trackers of the chart where they are now.
  const int n = scene.GetSafeCount(A_OBJ, cam, ObjF::CheckPoints);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    Point c{};
    scene.Get(DT_POINT, &c, sizeof c, A_OBJ, cam, ObjF::CheckPoints, i);
    double nearest = 1e9;
    for (int t : trackers) {
      Point p{};
      scene.GetPos2DRaw(t, 0, &p.x, &p.y, false);
      nearest = std::min(nearest, std::hypot(p.x - c.x, p.y - c.y));
    }
    EXPECT_LT(nearest, 1e-12) << "check point " << i;
  }
}

// A frame takes part with rint(0.8 x slots) of its slots tracked.
TEST_F(LensGridRun, FramesNeedFourFifthsOfTheSlots) {
  const int n = static_cast<int>(trackers.size()), need = static_cast<int>(std::rint(0.8 * n));
  struct Case {
    int lost;
    bool used;
  } cases[] = {{n - need, true}, {n - need + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lost);
    trackers.clear();
    SetUp();  // a fresh scene
    for (int i = 0; i < c.lost; ++i) scene.SetPos2D(trackers[i], 3, 0, 0, 0, true, 0);
    LensGridState st;
    LensGridResult r;
    Run(&st, &r);
    EXPECT_EQ(st.FrameIndex(3) >= 0, c.used);
  }
}

TEST_F(LensGridRun, FailuresReturnZero) {
  {
    LensGridState st;
    LensGridResult r;
    opt.referenceFrame = 99;  // nothing valid there
    EXPECT_EQ(Run(&st, &r), 0);
    EXPECT_EQ(st.message.rfind("No valid trackers on ", 0), 0u);
    opt.referenceFrame = 0;
  }
  {
    LensGridState st;
    LensGridResult r;
    st.cancel = 1;
    EXPECT_EQ(Run(&st, &r), 0);
    EXPECT_FALSE(r.ok);
  }
}

// A preset that cannot be written leaves the grid's results good: the run
// succeeds with the reason beside it, the output stops after the padding
// and the rescale, and no preset is named.
TEST_F(LensGridRun, AnUnwritablePresetStillSucceedsAndSaysWhy) {
  const std::string path = TestFolder() + "/no/such/folder/grid.lni";
  opt.writePreset = opt.higherOrder = 1;
  opt.presetPath = path;
  opt.presetName = "grid";
  for (const int workflow : {1, 2}) {
    SCOPED_TRACE(workflow);
    opt.workflow = workflow;
    LensGridState st;
    LensGridResult r;
    EXPECT_EQ(Run(&st, &r), 1) << st.message;
    EXPECT_TRUE(r.ok);
    EXPECT_LT(r.error, 0.01);
    EXPECT_NE(r.presetError.find(path), std::string::npos) << r.presetError;
    const double m = std::max(std::fabs(grid.lens.u0 / grid.aspect), std::fabs(grid.lens.v0));
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::PadLeft), (m - grid.lens.u0 / grid.aspect) / 2,
                1e-4);
    EXPECT_NEAR(st.trials[0].k, grid.lens.k * (1 + m) * (1 + m), 1e-4);
    Str name;
    if (scene.GetSafeType(A_SHOT, 0, ShotF::LensPresetName) == DT_STR)
      scene.GetString(&name, A_SHOT, 0, ShotF::LensPresetName);
    EXPECT_STRNE(name.Text(), "grid");
    EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam, ObjF::CheckPoints), 0);
    EXPECT_EQ(r.width, 1920);
  }
}

TEST_F(LensGridRun, APresetIsWrittenAndNamed) {
  const std::string path = TestFolder() + "/grid.lni";
  opt.writePreset = opt.higherOrder = 1;
  opt.presetPath = path;
  opt.presetName = "grid";
  LensGridState st;
  LensGridResult r;
  ASSERT_EQ(Run(&st, &r), 1) << st.message;
  Str name;
  scene.GetString(&name, A_SHOT, 0, ShotF::LensPresetName);
  EXPECT_STREQ(name.Text(), "grid");
  EXPECT_TRUE(FileExists(path.c_str()));
  // Read back as a table map, the preset gives the fused radial factor, to
  // the six significant digits its samples are written with ("%lg": half a
  // unit of the sixth digit of rout = r F, divided by r).
  TabLensCali* map = ReadLensFileMap(path.c_str());
  ASSERT_NE(map, nullptr);
  for (double r : {0.1, 0.5, 1.0, 1.5, 2.0}) {
    const double f = GridRadialFactor(st.trials[0], r, r * r);
    EXPECT_NEAR(map->RadialFactor(r), f, 5e-6 * std::pow(10.0, std::floor(std::log10(r * f))) / r + 1e-12) << r;
  }
  delete map;  // made without references: Release would take it below zero
}

TEST(LensGridOutput, TwoPassWidthsAreMultiplesOf16) {
  struct Case {
    int w, h;
    double rect[4], pads[4];
  } cases[] = {{1920, 1080, {-1.05, -1.04, 1.06, 1.03}, {0.01, 0.0, 0.02, 0.01}},
               {1280, 720, {-1.2, -1.1, 1.15, 1.12}, {0.0, 0.0, 0.0, 0.0}},
               {2048, 858, {-1.01, -1.0, 1.0, 1.0}, {0.003, 0.002, 0.001, 0.0}}};
  for (const Case& c : cases) {
    double out[4];
    TwoPassPadding(c.w, c.h, c.rect, c.pads, out);
    const double width = c.w + std::rint(out[0] * c.w) + std::rint(out[2] * c.w);
    EXPECT_EQ(std::fmod(width, 16.0), 0.0) << c.w << " -> " << width;
    EXPECT_GT(width, c.w);
  }
}

}  // namespace

namespace {
// One tracked frame: no averaging, the stages and master passes still run
// on it, and the lens is stored.
TEST_F(LensGridRun, ASingleFrameIsEnough) {
  for (int t : trackers)
    for (int f = 1; f < grid.frames; ++f) scene.SetPos2D(t, f, 0, 0, 0, true, 0);
  LensGridState st;
  LensGridResult r;
  ASSERT_EQ(Run(&st, &r), 1) << st.message;
  EXPECT_EQ(st.frames.size(), 1u);
  EXPECT_LT(r.error, 0.05);
}
}  // namespace

namespace {
// The menu's entry: the fusion on its worker thread gives the same lens as
// the whole run on the caller.
TEST_F(LensGridRun, TheThreadedEntryMatchesTheWorker) {
  LensGridResult threaded;
  ASSERT_EQ(RunLensGridAnalysis(&scene, nullptr, opt, &threaded), 1);
  EXPECT_TRUE(threaded.ok);
  SetUp();
  LensGridState st;
  LensGridResult direct;
  ASSERT_EQ(Run(&st, &direct), 1);
  EXPECT_EQ(threaded.error, direct.error);
  EXPECT_EQ(threaded.u, direct.u);
  EXPECT_EQ(threaded.width, direct.width);
}
}  // namespace

namespace {
// Under the progress dialog: the fusion runs with the caption, the run's
// own percent and cancel flag; a Cancel ends the run with 0 and leaves the
// shot's lens and the check lines as they were.
std::string gCaption;
int CancelledAtOnce(QilI*, HWND, const ProgressWork& work) {
  gCaption = work.title ? work.title : "";
  work.cancel->store(1);
  return work.run(work.data);
}

TEST_F(LensGridRun, CancelUnderTheProgressDialogChangesNothing) {
  const double distort = scene.GetShotDistort(0, 0);
  InstallProgressRunner(CancelledAtOnce);
  LensGridResult r;
  EXPECT_EQ(RunLensGridAnalysis(&scene, nullptr, opt, &r), 0);
  InstallProgressRunner(nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(gCaption, "Lens Grid Analysis in progress...");
  EXPECT_EQ(scene.GetShotDistort(0, 0), distort);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam, ObjF::CheckPoints), 0);
}
}  // namespace
