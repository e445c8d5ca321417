// "Add many more trackers" on a synthetic solved camera: noise-free trails
// triangulate exactly (perspective and 360-degree shots), the harvest's
// candidates (single blips, the last frame, skip frames, claimed trails,
// other objects), the solved cloud, the selection's overlap, kinds and
// spreading over the lasso, and the command's undo steps.
#include "tracker/fruitful.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/undo.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "tracker/blipaxs.h"
#include "tracker/tests/harvestscene.h"

namespace {

using HarvestTest = HarvestSceneTestOn<>;

TEST_F(HarvestTest, NoiseFreeTrailsTriangulateExactly) {
  const double points[][3] = {{0.3, -0.2, -5}, {-1.5, 0.7, -12}, {2.0, 1.0, -3}};
  // The mode is set before Prepare and Trail, since both the harvester and the fixture's
  // projection take it from the scene. Each triangulation therefore gets image positions of its
  // own kind.
  for (int vr : {0, 1}) {
    scene.SetInt(vr, A_SHOT, 0, ShotF::VrMode);
    Harvester h;
    Prepare(&h);
    for (const auto& X : points) {
      SCOPED_TRACE(testing::Message() << "vr " << vr << " z " << X[2]);
      std::vector<HarvestResult> out;
      const BlipTrail trail = Trail(X, 2, 15);
      if (vr)
        h.Triangulate360(trail, &out);
      else
        h.TriangulatePerspective(trail, &out);
      ASSERT_EQ(out.size(), 1u);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[0].point[k], X[k], 1e-6);
      EXPECT_LT(out[0].rms, 1e-7);
      EXPECT_LT(out[0].peak, 1e-7);
      EXPECT_EQ(out[0].firstFrame, 2);
      EXPECT_EQ(out[0].lastFrame, 15);
      EXPECT_EQ(out[0].length, 14);
      EXPECT_EQ(out[0].inside, 1);  // no lasso
      // With no lasso there are no spreading cells, and -1 stands for no cell.
      EXPECT_EQ(out[0].bin, -1);
    }
  }
}

// Trails seen through a distorting lens (the engine's own forward map)
// triangulate through that lens: the points land where they are, and much
// nearer the truth than the same trails taken as undistorted.
TEST_F(HarvestTest, DistortedTrailsTriangulateThroughTheCamerasLens) {
  // Seen inside the image at every frame, where the lens is invertible.
  const double points[][3] = {{1.9, 0.5, -12}, {1.5, -0.5, -8}, {2.0, 0.9, -10}};
  // The camera passes these points sideways, so they stay near the middle of the image: the first
  // runs from x = 2 x 1.9 / 12 = 0.32 at frame 0 to -0.32 at frame 19.
  constexpr double kQuadratic = -0.15;
  scene.SetInt(1, A_OBJ, cam, ObjF::AdvLensType);
  scene.SetDouble(kQuadratic, A_OBJ, cam, ObjF::Distortion);
  LensParams lens;
  // The engine is built once, while the scene still holds the distortion. It keeps bending the
  // trails of later points although the loop below leaves the scene's value at 0.
  scene.GetObjLens(ObjRef{cam}, 0, &lens);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, lens, kAspect);
  // With an identity engine the trails would not be bent, and the comparison below would prove
  // nothing.
  ASSERT_FALSE(engine.identity);
  for (const auto& X : points) {
    SCOPED_TRACE(testing::Message() << "z " << X[2]);
    BlipTrail trail = Trail(X, 0, 19);
    for (TrailPoint& p : trail.points) {
      // Both coordinates are inputs to the distortion, so the result goes to a separate array
      // before either is overwritten.
      double image[2];
      engine.Distort(nullptr, p.x, p.y, kFocal, image);
      p.x = image[0], p.y = image[1];
    }
    double miss[2] = {0, 0};
    // The same bent trail is solved twice, first with the lens and then without, and the flag
    // doubles as the index into miss.
    for (int withLens : {1, 0}) {
      scene.SetDouble(withLens ? kQuadratic : 0.0, A_OBJ, cam, ObjF::Distortion);
      Harvester h;
      Prepare(&h);
      EXPECT_EQ(h.lenses.size(), withLens ? 1u : 0u) << "one engine for a lens that does not change";
      std::vector<HarvestResult> out;
      h.TriangulatePerspective(trail, &out);
      ASSERT_EQ(out.size(), 1u) << "with lens " << withLens;
      miss[withLens] = std::sqrt(std::pow(out[0].point[0] - X[0], 2) + std::pow(out[0].point[1] - X[1], 2) +
                                 std::pow(out[0].point[2] - X[2], 2));
      if (withLens) {
        EXPECT_LT(out[0].rms, 1e-6) << "measured against the distorted blips";
      }
    }
    EXPECT_LT(miss[1], 1e-5);
    // The added 1e-3 keeps the bound meaningful when the error with the lens is almost zero, where
    // a factor of 100 alone would ask for next to nothing.
    EXPECT_GT(miss[0], 100 * miss[1] + 1e-3) << "the identity misplaces the point";
  }
}

TEST_F(HarvestTest, PerspectiveTrailsBehindTheCameraOrBeyondTheCloudAreDropped) {
  // The world size is 10, so the reach is 30. The last point is 25 deep, but its distance from the
  // origin is sqrt(40² + 25²), about 47, so it is dropped. The second differs from the first only
  // in the sign of z.
  struct Case {
    double X[3];
    size_t results;
  } cases[] = {
      {{0.3, -0.2, -5}, 1},
      {{0.3, -0.2, 5}, 0},     // behind
      {{40.0, 0.0, -25}, 0},   // beyond 3 x the world size from the origin
  };
  Harvester h;
  Prepare(&h);
  for (const Case& c : cases) {
    std::vector<HarvestResult> out;
    // The linear solve finds the point behind the camera too; the in-front
    // test drops it.
    h.TriangulatePerspective(Trail(c.X, 0, 9), &out);
    EXPECT_EQ(out.size(), c.results) << c.X[0] << " " << c.X[2];
  }
}

TEST_F(HarvestTest, HarvestTakesOnlyUnclaimedTrailsOfTheObject) {
  const double X[3] = {0.3, -0.2, -5};
  // Frame 9 becomes a skip frame. Among the chains below, only the first and the one crossing this
  // frame should survive. A lone blip gives a single ray and so no depth.
  Skip(9);
  const int good = Chain(X, Range(0, 5), cam);
  Chain(X, {7}, cam);                        // a single blip
  Chain(X, {19}, cam);                       // starts at the last frame
  Chain(X, {8, 10, 11}, cam);                // crosses the skip frame
  Chain(X, Range(12, 15), cam, /*trk=*/77);  // claimed
  Chain(X, Range(12, 16), cam + 1);          // another object's
  Harvester h;
  Prepare(&h);
  h.Harvest();
  ASSERT_EQ(h.results.size(), 2u);
  // Sorted by first frame so the checks don't depend on the order in which the harvest delivers
  // its results.
  std::sort(h.results.begin(), h.results.end(),
            [](const HarvestResult& a, const HarvestResult& b) { return a.firstFrame < b.firstFrame; });
  EXPECT_EQ(h.results[0].head, good);
  EXPECT_EQ(h.results[0].length, 6);
  EXPECT_EQ(h.results[0].amplitude, 5000);
  EXPECT_EQ(h.results[1].firstFrame, 8);
  EXPECT_EQ(h.results[1].lastFrame, 11);
  EXPECT_EQ(h.results[1].length, 3);  // no point at the skip frame
  // Harvest empties the trails once they have been turned into results.
  EXPECT_TRUE(h.trails.empty());
}

TEST_F(HarvestTest, SolvedCloud) {
  Harvester h;
  Prepare(&h);
  EXPECT_DOUBLE_EQ(h.cloudReach, 30.0);  // no solved trackers: 3 x the world size
  for (int k = 0; k < 3; ++k) EXPECT_EQ(h.cloudCentre[k], 0.0);
  // The first two trackers have their middle at (1.5, 2, 0) and lie 5 apart, and the expected
  // reach of 15 is three times that. If the third were counted, it would drag both centre and
  // reach far away.
  const Vector at[] = {{0, 0, 0}, {3, 4, 0}, {1e11, 0, 0}};
  for (const Vector& p : at) {
    const int t = scene.CreateTracker(cam);
    scene.SetSolvedPos3D(t, p, 1);
  }
  // The per-object lists are rebuilt after the trackers are created, so that the measurement finds
  // them.
  scene.RebuildObjectTrackerLists();
  h.MeasureSolvedCloud();
  EXPECT_DOUBLE_EQ(h.cloudReach, 15.0);  // the far one is left out
  EXPECT_DOUBLE_EQ(h.cloudCentre[0], 1.5);
  EXPECT_DOUBLE_EQ(h.cloudCentre[1], 2.0);
}

// Builds a result without any triangulation, so selection can be tested alone. Fields not set here
// are zero, and the length counts both end frames.
HarvestResult Result(int first, int last, float rms = 0, int kind = 1, int bin = -1) {
  HarvestResult r{};
  r.firstFrame = first, r.lastFrame = last, r.length = last - first + 1;
  r.amplitude = 5000, r.kind = kind, r.inside = 1, r.bin = bin, r.rms = rms;
  return r;
}

// The range of interest is 15 to 30, both ends included. Frames 10 to 20 share 15 to 20, which is
// 6, and 20 to 40 share 20 to 30, which is 11. A trail wholly outside gives 0, not a negative
// count.
TEST_F(HarvestTest, OverlapCountsSharedFrames) {
  struct Case {
    int first, last, overlap;
  } cases[] = {{10, 20, 6}, {0, 5, 0}, {20, 40, 11}, {15, 15, 1}, {31, 35, 0}};
  Harvester h;
  Prepare(&h);
  h.settings.interestStart = 15, h.settings.interestStop = 30;
  // Zero minimums keep short or barely overlapping trails from being refused on those grounds.
  h.settings.minoverlap = 0, h.settings.minlen = 0;
  for (const Case& c : cases) h.results.push_back(Result(c.first, c.last));
  h.Select();
  for (size_t i = 0; i < h.results.size(); ++i) {
    EXPECT_EQ(h.results[i].overlap, cases[i].overlap) << i;
    EXPECT_EQ(h.results[i].index, static_cast<int>(i));
  }
}

// Results 1 and 2 overlap by 20 frames and result 0 by only 11, so result 0 comes last despite
// having no error. Result 3 is refused for its error under each setting, and a kind setting that
// matches nothing selects nothing.
TEST_F(HarvestTest, SelectionByKindErrorAndOrder) {
  struct Case {
    int bliptype;
    std::vector<int> chosen;
  } cases[] = {
      {kHarvestEitherKind, {1, 2, 0}},  // longer overlap first, then smaller error
      {kHarvestSpots, {1, 0}},
      {kHarvestCorners, {2}},
      {9999, {}},
  };
  for (const Case& c : cases) {
    Harvester h;
    Prepare(&h);
    h.results = {Result(0, 10, 0.0f), Result(0, 19, 0.0005f), Result(0, 19, 0.001f, kBlipCorner),
                 Result(0, 19, 1.0f)};  // far beyond 2 px
    h.settings.bliptype_id = c.bliptype;
    EXPECT_EQ(h.Select(), static_cast<int>(c.chosen.size())) << c.bliptype;
    EXPECT_EQ(h.chosen, c.chosen) << c.bliptype;
  }
}

// Ten trails crowd cell 0, while cells 5 and 77 hold one each. Taking the three best by error
// alone would choose 0, 1 and 2, all from the crowded cell. Spreading gives 0, 10 and 11 instead.
TEST_F(HarvestTest, SpreadingTakesOneTrailPerCellPerPass) {
  const std::vector<double> square = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
  Harvester h;
  Prepare(&h, square, 3);
  // Four corners plus the first one repeated make five points, or ten numbers.
  ASSERT_EQ(h.lasso.size(), 10u);  // closed
  h.settings.use_lasso = 1;
  for (int k = 0; k < 10; ++k) h.results.push_back(Result(0, 19, 0.0001f * k, 1, 0));
  h.results.push_back(Result(0, 19, 0.0009f, 1, 5));
  h.results.push_back(Result(0, 19, 0.0009f, 1, 77));
  HarvestResult outside = Result(0, 19, 0, 1, 6);
  outside.inside = 0;
  h.results.push_back(outside);
  h.settings.npnt = 3;
  // Select returns how many trails qualify, here 10 + 1 + 1, and not how many it chose. The trail
  // outside the lasso is left out.
  EXPECT_EQ(h.Select(), 12);
  // Compared as a set, since the order among cells is not part of this test.
  std::set<int> chosen(h.chosen.begin(), h.chosen.end());
  EXPECT_EQ(chosen, (std::set<int>{0, 10, 11}));
  h.settings.npnt = 5;  // a second pass takes from the crowded cell only
  h.Select();
  chosen = std::set<int>(h.chosen.begin(), h.chosen.end());
  EXPECT_EQ(chosen, (std::set<int>{0, 1, 2, 10, 11}));
}

TEST_F(HarvestTest, LassoEdgeCases) {
  struct Case {
    std::vector<double> lasso;
    int frame;
    bool kept;  // the lasso stays (else taken as none)
  } cases[] = {
      {{-0.5, -0.5, 0.5, -0.5, 0.5, 0.5}, 3, true},
      {{-0.5, -0.5, 0.5, -0.5, 0.5, 0.5}, 25, false},  // drawn outside the shot's frames
      {{}, 3, false},
  };
  for (const Case& c : cases) {
    Harvester h;
    Prepare(&h, c.lasso, c.frame);
    EXPECT_EQ(!h.lasso.empty(), c.kept) << c.frame;
  }
  // A lasso of no height does no spreading: the best come first.
  Harvester h;
  Prepare(&h, {-0.5, 0.1, 0.5, 0.1}, 3);
  h.settings.use_lasso = 1;
  h.settings.npnt = 2;
  // The error falls as k rises, from 0.0004 down to 0.0001, so the best two are 3 and then 2. All
  // four still count as qualifying.
  for (int k = 0; k < 4; ++k) h.results.push_back(Result(0, 19, 0.0001f * (4 - k), 1, -1));
  EXPECT_EQ(h.Select(), 4);
  EXPECT_EQ(h.chosen, (std::vector<int>{3, 2}));
}

TEST(LassoWinding, Table) {
  const std::vector<double> ccw = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  std::vector<double> cw;
  // Walks back two numbers at a time, reversing the order of the points while keeping each x
  // before its y.
  for (size_t k = ccw.size(); k >= 2; k -= 2) cw.insert(cw.end(), {ccw[k - 2], ccw[k - 1]});
  struct Case {
    // Reversing the outline flips the sign. Points exactly on an edge follow a half-open rule: x =
    // 0 on the left edge counts as inside, x = 1 on the right edge as outside.
    double x, y;
    int ccw, cw;
  } cases[] = {{0.5, 0.5, 1, -1}, {1.5, 0.5, 0, 0}, {0.5, -0.1, 0, 0}, {0.0, 0.5, 1, -1}, {1.0, 0.5, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LassoWinding(ccw, c.x, c.y), c.ccw) << c.x << " " << c.y;
    EXPECT_EQ(LassoWinding(cw, c.x, c.y), c.cw) << c.x << " " << c.y;
  }
}

class AddManyCommandTest : public HarvestTest {
protected:
  void SetUp() override {
    HarvestTest::SetUp();
    // The command must run at depth 0 to record its own undo step. Direct scene edits in these
    // tests raise the depth to 1 around themselves, and TearDown does so before the base class
    // cleans up.
    scene.mondoDepth = 0;
  }
  void TearDown() override {
    scene.mondoDepth = 1;
    HarvestTest::TearDown();
  }
  // Gives -1 when the last undo unit is not an AcceptUnit or there is none, so a snapshot check
  // for exactly 1 record cannot pass by accident.
  int LastStepRecords() {
    auto* unit = dynamic_cast<AcceptUnit*>(scene.undoable.Last());
    return unit ? unit->records.Count() : -1;
  }
  std::string LastStep() {
    Str s;
    scene.DescribeUndo(&s, 0);
    return s.Text();
  }
  void Trails(int n) {
    scene.mondoDepth = 1;
    for (int k = 0; k < n; ++k) {
      // Each trail gets its own point, from z = -6 backwards in steps of 0.1.
      const double X[3] = {-1.0 + 0.1 * k, 0.02 * k - 0.3, -6.0 - 0.1 * k};
      Chain(X, Range(0, 19), cam);
    }
    scene.mondoDepth = 0;
  }
};

TEST_F(AddManyCommandTest, RefusesTripodAndUnsolvedObjectsSilentlyWithoutAParent) {
  // Counted before the command, so the check shows that a refusal adds no undo step. The settings
  // are not remembered either.
  const int steps = scene.undoable.Count();
  scene.mondoDepth = 1;
  scene.SetInt(2, A_OBJ, cam, ObjF::SolverMode);
  scene.mondoDepth = 0;
  AddManyMoreTrackers(&scene, cam, 0, {}, nullptr);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(RememberedHarvestSettings(), nullptr);
}

TEST_F(AddManyCommandTest, NoTrailsStillRecordsOneStepThatDeselects) {
  scene.mondoDepth = 1;
  // The selected tracker exists before the steps are counted, so the one new step is the command's
  // own.
  const int t = scene.CreateTracker(cam);
  scene.SetSelected(t, 1);
  scene.mondoDepth = 0;
  const int steps = scene.undoable.Count();
  AddManyMoreTrackers(&scene, cam, 0, {}, nullptr);
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Add many more trackers");
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 0);
  ASSERT_NE(RememberedHarvestSettings(), nullptr);
}

TEST_F(AddManyCommandTest, NineteenTrackersAreOrdinaryRecordsTwentyOneSnapshot) {
  struct Case {
    int trails;
    bool snapshot;
  } cases[] = {{19, false}, {20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trails);
    Trails(c.trails);
    const int before = scene.TrackerCount();
    AddManyMoreTrackers(&scene, cam, 0, {}, nullptr);
    ASSERT_EQ(scene.TrackerCount(), before + c.trails);
    EXPECT_EQ(LastStep(), "Add many more trackers");
    // At 19 new trackers the step holds many separate records, while at 20 it holds a single one.
    // The two cases sit on either side of that switch.
    if (c.snapshot)
      EXPECT_EQ(LastStepRecords(), 1);
    else
      EXPECT_GT(LastStepRecords(), 1);
    for (int t = before; t < scene.TrackerCount(); ++t) {
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::ZeroWeighted), 1);
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::SolveState), 1);
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 1);
      // A source of 0 or more ties the new tracker to a blip.
      EXPECT_GE(scene.GetInt(A_TRACKER, t, TrkF::BlipSource), 0);
    }
    Vector p;
    scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, before, TrkF::SolvedPos);
    EXPECT_LT(p.z, -5.9);  // one of the synthetic points
    // One undo must remove all the new trackers, whichever way the step was stored.
    scene.Undo(0);
    EXPECT_EQ(scene.TrackerCount(), before);
    scene.mondoDepth = 1;
    // Without this the second case would find the first case's 19 trails as well as its own 20,
    // since undoing has released them.
    scene.ClearBlips(0, -1);
    scene.mondoDepth = 0;
  }
}

}  // namespace
