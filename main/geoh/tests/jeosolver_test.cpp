// The solver of one GeoH group at one frame: grouping by the affect-parent
// tracks, tracker-driven solves in 3-D and 2-D, the frames it refuses to
// track, reference and auto-key frames, the error value and the statistics
// record.
#include "geoh/jeosolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "geoh/tests/geohfixture.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/trackeraxs.h"
#include "ui/analytics.h"

namespace {

// Object-space points of the trackers (not coplanar).
const Vector kPoints[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, -1}, {-1, 0.5, 0.3}};

class JeoSolverTest : public GeoHTest {
 protected:
  void SetUp() override {
    GeoHTest::SetUp();
    scene.SetInt(200, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(199, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(1.0, A_OBJ, cam.row, ObjF::WorldSize);
    TheGeoHTrackRepeat.current.clear();
    scene.ResyncShots();
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f < 200; ++f) {
      scene.SetObjFOV(cam, f, 1, M_PI / 2);
      SetPose(cam, f, Xf(0, 0, 0, 0, 0, 0));
    }
  }
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
  }
  ObjRef FreeGeoH(ObjRef parent, int keyFrame) {
    ObjRef o = NewGeoH(parent, keyFrame);
    for (int c = 0; c < 6; ++c) scene.SetGeoHLocked(o, c, 0, 0);
    return o;
  }
  // Trackers on o at kPoints: 3-D observations (mocap) or 2-D positions.
  std::vector<int> Trackers(ObjRef o, bool mocap) {
    return AttachTrackers(o, std::vector<Vector>(std::begin(kPoints), std::end(kPoints)), mocap);
  }
  static Vector ToWorld(const Vector& p, const Transform& world) {
    const double* m = world.m;
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
  }
  // Observations of the trackers of o when o sits at `world` in the frame.
  void Observe(const std::vector<int>& trackers, bool mocap, int frame, const Transform& world) {
    for (size_t i = 0; i < trackers.size(); ++i) {
      const Vector w = ToWorld(kPoints[i], world);
      const double wx = w.x, wy = w.y, wz = w.z;
      if (mocap) {
        const IndividKey rec{1, static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
        scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, trackers[i], TrkF::PerFramePos, frame);
      } else {
        double u, v;
        Project(frame, wx, wy, wz, &u, &v);
        const TrackerHist e{kTrkValid, static_cast<float>(u), static_cast<float>(v), 0};
        scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, trackers[i], TrkF::Track, frame);
      }
    }
  }
  // The camera sits at the origin looking down -z with a 90 degree field
  // of view on the 1920 x 1080 shot: (x, y, z) shows at (x / d, -A y / d),
  // d = -z.
  void Project(int, double x, double y, double z, double* u, double* v) {
    *u = x / -z;
    *v = -(16.0 / 9) * y / -z;
  }
  int Solve(ObjRef o, int frame, int step = 1) {
    JeoNode root(&scene, o.row, nullptr);
    JeoSolver solver(&root, frame, step, 0);
    return solver.Solve();
  }
  float FrameError(ObjRef o, int frame) {
    float e = -2;
    scene.Get(DT_FLOAT, &e, 4, A_OBJ, o.row, ObjF::GeoHFrameError, frame);
    return e;
  }
  // In front of the camera, turned a little.
  static Transform Truth(double k) { return Xf(0.02 * k, -0.03 * k, 0.01 * k, 0.1 * k, -0.05 * k, -5 + 0.08 * k); }
};

// The pose that explains the trackers' 3-D observations or their 2-D
// positions is found from the previous frame's pose.
TEST_F(JeoSolverTest, TrackersDriveThePose) {
  const struct {
    bool mocap;
    double tolerance, pixels;
    const char* type;
  } cases[] = {{true, 1e-5, 0.01, "HybridMocap"}, {false, 5e-3, 0.25, "Hybrid2D"}};
  for (const auto& c : cases) {
    ObjRef o = FreeGeoH(ObjRef{-1}, 0);
    const std::vector<int> trackers = Trackers(o, c.mocap);
    SetPose(o, 4, Truth(0));
    Observe(trackers, c.mocap, 5, Truth(1));
    EXPECT_EQ(Solve(o, 5), 1) << c.type;
    ExpectNear(Pose(o, 5), Truth(1), c.tolerance, c.type);
    EXPECT_LT(FrameError(o, 5), c.pixels) << c.type;
    ASSERT_FALSE(TheGeoHTrackRepeat.current.empty());
    const AnalyticsFields& f = TheGeoHTrackRepeat.current.back();
    ASSERT_GE(f.Count(), 6);
    EXPECT_STREQ(f.Key(4), "Type");
    EXPECT_STREQ(f.Value(4), c.type);
    EXPECT_STREQ(f.Key(5), c.mocap ? "Count3DTrk" : "Count2DTrk");
    EXPECT_STREQ(f.Value(5), "5");
  }
}

// A tracker cost is in squared shot widths, a pixel costing about 1e-6:
// exact positions are followed down to a small fraction of a pixel, not
// left where the cost first looks small against 1.
TEST_F(JeoSolverTest, TrackerSolveSettlesBelowAPixelsCost) {
  ObjRef o = FreeGeoH(ObjRef{-1}, 0);
  const std::vector<int> trackers = Trackers(o, false);
  SetPose(o, 4, Truth(0));
  Observe(trackers, false, 5, Truth(1));
  EXPECT_EQ(Solve(o, 5), 1);
  ExpectNear(Pose(o, 5), Truth(1), 1e-5, "2-D trackers");
  EXPECT_LT(FrameError(o, 5), 1e-3);
}

// Forward from the shot's first frame there is no previous frame: an image
// group cannot be tracked there (poses from the lock values, error 1.0,
// result 0) while a tracker group solves against the frame itself.
TEST_F(JeoSolverTest, AtTheShotStartOnlyTrackerGroupsSolve) {
  scene.SetInt(5, A_SHOT, 0, ShotF::Start);
  ObjRef mocap = FreeGeoH(ObjRef{-1}, 0);
  const std::vector<int> trackers = Trackers(mocap, true);
  Observe(trackers, true, 5, Truth(1));
  SetPose(mocap, 5, Truth(0));  // the start: the frame's own stored pose
  EXPECT_EQ(Solve(mocap, 5), 1);
  ExpectNear(Pose(mocap, 5), Truth(1), 1e-5, "tracker group");

  ObjRef image = FreeGeoH(ObjRef{-1}, 0);
  const int mesh = MeshWith({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  SetMeshParent(&scene, mesh, image.row);
  {
    JeoNode root(&scene, image.row, nullptr);
    JeoSolver solver(&root, 5, 1, 0);
    root.DecideImageBased();
    ASSERT_EQ(solver.paramCount, 6);
  }
  EXPECT_EQ(Solve(image, 5), 0);
  EXPECT_EQ(FrameError(image, 5), 1.0f);
}

// An image group whose reference frame gives no image (here: the shot has
// none) cannot be tracked: it must not pass as a solve of cost 0.
TEST_F(JeoSolverTest, ImageGroupWithoutAnImageFails) {
  for (int careful : {0, 1, 2}) {
    ObjRef o = FreeGeoH(ObjRef{-1}, 0);
    const int mesh = MeshWith({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    SetMeshParent(&scene, mesh, o.row);
    SetPose(o, 4, Truth(0));
    scene.SetInt(careful, A_OBJ, o.row, ObjF::GeoHCareful);
    scene.SetDouble(0.1, A_OBJ, o.row, ObjF::GeoHCareFilter);
    EXPECT_EQ(Solve(o, 5), 0) << "careful " << careful;
    EXPECT_EQ(FrameError(o, 5), 1.0f) << "careful " << careful;
  }
}

TEST_F(JeoSolverTest, CareRadiusStaysWithinOneToHundred) {
  const struct {
    double width;
    int radius;
  } cases[] = {{0.1, 1}, {0.16, 1}, {0.2, 1}, {1, 3}, {2, 6}, {32, 99}, {40, 100}, {1e300, 100},
               {0, 1},   {-3, 1},   {NAN, 1}, {INFINITY, 100}};
  for (const auto& c : cases) EXPECT_EQ(JeoCareRadius(c.width), c.radius) << "width " << c.width;
}

TEST(JeoFrameErrorValue, PixelsForTrackersPercentForImages) {
  const struct {
    double cost;
    int imageBased, channelMode, width;
    double error;
  } cases[] = {{1e-6, 0, 0, 2000, 1.0}, {4e-6, 0, 2, 1000, 1.0}, {0.003, 1, 0, 2000, 0.1}, {0.003, 1, 2, 2000, 0.3}};
  for (const auto& c : cases)
    EXPECT_NEAR(JeoFrameErrorValue(c.cost, c.imageBased, c.channelMode, c.width), c.error, 1e-12) << c.cost;
}

TEST_F(JeoSolverTest, ReferenceKeyFrameIsStrictlyBehind) {
  ObjRef o = FreeGeoH(ObjRef{-1}, 10);
  scene.SetGeoHKeyFrame(o, 20, 1);
  scene.SetGeoHKeyFrame(o, 30, 1);
  JeoNode root(&scene, o.row, nullptr);
  const struct {
    int frame, step, reference;
  } cases[] = {{21, 1, 20}, {20, 1, 10}, {10, 1, -1}, {99, 1, 30}, {20, -1, 30}, {29, -1, 30}, {30, -1, -1}, {0, -1, 10}};
  for (const auto& c : cases) {
    JeoSolver solver(&root, c.frame, c.step, 0);
    EXPECT_EQ(solver.ReferenceKeyFrame(o.row), c.reference) << c.frame << " step " << c.step;
  }
}

// With geoKeyEvery 10 from key frame 100, frames 101 to 110 are tracked
// without keys and 111 becomes a key frame with its solved values; an
// object without a key frame behind is never auto-keyed.
TEST_F(JeoSolverTest, AutoKeyEveryTenFrames) {
  ObjRef o = FreeGeoH(ObjRef{-1}, 100);
  scene.SetGeoHKeyEvery(o, 10, 0);
  const std::vector<int> trackers = Trackers(o, true);
  SetPose(o, 100, Truth(0));
  for (int f = 101; f <= 111; ++f) {
    Observe(trackers, true, f, Truth((f - 100) * 0.1));
    ASSERT_EQ(Solve(o, f), 1) << f;
    EXPECT_EQ(scene.IsGeoHKeyFrame(o, f) != 0, f == 111) << f;
  }
  double values[6];
  const Transform last = Truth(1.1);
  XformToGeoHChannels(&last, values);
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(scene.EvalGeoHLock(o, c, 111), values[c], 1e-5) << c;

  ObjRef ahead = FreeGeoH(ObjRef{-1}, 150);
  scene.SetGeoHKeyEvery(ahead, 1, 0);
  const std::vector<int> more = Trackers(ahead, true);
  Observe(more, true, 120, Truth(1));
  ASSERT_EQ(Solve(ahead, 120), 1);
  EXPECT_EQ(scene.IsGeoHKeyFrame(ahead, 120), 0);
}

// A child that moves with its parent is solved in the parent's group; one
// that does not gets a solve of its own after it.
TEST_F(JeoSolverTest, AffectParentFormsTheGroups) {
  for (int joined : {1, 0}) {
    TheGeoHTrackRepeat.current.clear();
    ObjRef r = FreeGeoH(ObjRef{-1}, 0), c = FreeGeoH(r, 0);
    scene.SetGeoHAffectParent(c, 0, joined);
    Observe(Trackers(r, true), true, 5, Truth(1));
    Observe(Trackers(c, true), true, 5, Mul(Xf(0, 0, 0.1, 1, 0, 0), Truth(1)));
    SetPose(r, 4, Truth(0));
    SetPose(c, 4, Mul(Xf(0, 0, 0, 1, 0, 0), Truth(0)));
    EXPECT_EQ(Solve(r, 5), 1);
    ExpectNear(Pose(c, 5), Mul(Xf(0, 0, 0.1, 1, 0, 0), Truth(1)), 1e-5, joined ? "joined" : "own group");
    ASSERT_EQ(TheGeoHTrackRepeat.current.size(), joined ? 1u : 2u);
    const AnalyticsFields& f = TheGeoHTrackRepeat.current.back();
    EXPECT_STREQ(f.Key(0), "NObjs");
    EXPECT_STREQ(f.Value(0), "2") << "the group, or the child behind its parent as context";
    EXPECT_STREQ(f.Key(1), "Objs");
    EXPECT_EQ(f.Value(1), "#" + std::to_string(r.row) + "(6v) #" + std::to_string(c.row) + "(6v)");
    EXPECT_STREQ(f.Key(2), "TotalVars");
    EXPECT_STREQ(f.Value(2), joined ? "12" : "6");
    EXPECT_STREQ(f.Key(f.Count() - 1), "GarbageSplines");
  }
}

}  // namespace

namespace {

int gTrackCalls = 0;

// Tracking a frame puts the tracker at the image centre.
int TrackToCentre(QilI* scene, int t, int f, int*, TrackFrameInfo*, int) {
  ++gTrackCalls;
  const TrackerHist e{kTrkValid, 0, 0, 0};
  scene->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  return 1;
}

// After a solve, each tracker tracked into the frame is keyed where its
// locked position projects with the final pose, less its active offset
// (taken off once), and tracked again; one with a position of its own
// (here done and observed) is left unkeyed.
TEST_F(JeoSolverTest, RekeyedTrackersLieWhereTheirLockedPositionsProject) {
  const struct {
    bool active;
    double du, dv;
  } cases[] = {{false, 0, 0}, {true, 0.1, -0.2}, {false, 0.1, -0.2}};
  const TrackerSearchHooks saved = TheTrackerSearch;
  TheTrackerSearch.trackFrame = TrackToCentre;
  const int frame = 5;
  for (const auto& c : cases) {
    ObjRef o = FreeGeoH(ObjRef{-1}, 0);
    const std::vector<int> trackers = Trackers(o, false);
    const int last = static_cast<int>(trackers.size()) - 1;
    for (int i = 0; i < last; ++i) {
      scene.SetInt(0, A_TRACKER, trackers[i], TrkF::IsDone);
      scene.SetEnable(trackers[i], 0, true);
      scene.SetOffsetActive(trackers[i], 0, c.active);
      scene.SetOffset(trackers[i], 0, c.du, c.dv);
    }
    Observe({trackers[last]}, false, frame, Truth(1));  // a position of its own
    SetPose(o, frame, Truth(1));
    JeoNode node(&scene, o.row, nullptr);
    node.LoadCamera(frame, 1);
    node.LoadPathPose(frame, 1);
    gTrackCalls = 0;
    node.GatherTargets(frame);
    ASSERT_EQ(node.freshTracked, last);
    node.RekeyTargets(frame);
    EXPECT_EQ(gTrackCalls, 2 * last) << "active " << c.active;
    for (int i = 0; i <= last; ++i) {
      const int t = trackers[i];
      if (i == last) {
        EXPECT_EQ(scene.GetSafeCount(A_TRACKER, t, TrkF::HandKeys), 0);
        continue;
      }
      ASSERT_EQ(scene.GetSafeCount(A_TRACKER, t, TrkF::HandKeys), 1) << "tracker " << i;
      TrackerKey key{};
      scene.Get(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, 0);
      const Vector w = ToWorld(kPoints[i], Truth(1));
      double u, v;
      Project(frame, w.x, w.y, w.z, &u, &v);
      EXPECT_EQ(key.frame, frame);
      EXPECT_NEAR(key.u, u - (c.active ? c.du : 0), 1e-5) << "tracker " << i << " active " << c.active;
      EXPECT_NEAR(key.v, v - (c.active ? c.dv : 0), 1e-5) << "tracker " << i << " active " << c.active;
    }
  }
  TheTrackerSearch = saved;
}

}  // namespace
