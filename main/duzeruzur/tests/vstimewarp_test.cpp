/*
 * Builds time warps on a small scene and checks which source frame they return for an output
 * frame. The fixture supplies one camera that is both view and source, and the tests adjust
 * settings, shots and camera paths before Make builds the warp for a mode. Modes -1 to 3 compute
 * the frame directly, while the others tested, 4 to 7, are search based. The last test checks the
 * outline overlap functions of the mode 6 warp.
 */
#include "duzeruzur/vstimewarp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "duzeruzur/vsdisjoint.h"
#include "mesh/tests/meshfixture.h"

namespace {

class TimeWarpTest : public MeshTest {
protected:
  // The base SetUp has to run first, because the lines after it use the scene and cam. Tests that
  // need a second shot replace sourceId before they call Make.
  void SetUp() override {
    MeshTest::SetUp();
    SetShotRange(0, 0, 100);
    settings.viewId = settings.sourceId = IdOf(cam);
  }
  // The warp was built with the scene's address, so it goes before the base class tears down.
  // Deleting is also right when no warp was made, as the pointer is then null.
  void TearDown() override {
    delete warp;
    MeshTest::TearDown();
  }
  // SetInt takes the value first, then the table, row and field. The count is last + 1 because
  // frames are numbered from 0, even when the range starts later.
  void SetShotRange(int shot, int first, int last) {
    scene.SetInt(last + 1, A_SHOT, shot, ShotF::FrameCount);
    scene.SetInt(first, A_SHOT, shot, ShotF::Start);
    scene.SetInt(last, A_SHOT, shot, ShotF::Stop);
  }
  int64_t IdOf(ObjRef o) {
    int64_t id = 0;
    scene.Get(DT_LONG, &id, sizeof id, A_OBJ, o.row, ObjF::UniqueId);
    return id;
  }
  // Poses the camera at x = f * step for frame f (seed path).
  void MoveAlongX(ObjRef o, double step, int frames) {
    // Frames 0 to frames - 1 get a key, so a shot ending at 100 needs 101. The first nine numbers
    // are an unturned rotation, the last three the position.
    for (int f = 0; f < frames; ++f) {
      OldTransformKey k{};
      k.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, f * step, 0, 0}};
      k.state = 2;
      scene.SetObjPose(o, f, &k, kPathSeed);
    }
  }
  // The warp gets the address of settings, not a copy made here. The distance test relies on this
  // when it changes settings.distance after Make.
  bool Make(int mode) {
    settings.timeMode = mode;
    return MakeTimeWarp(&warp, &scene, &settings);
  }
  DuzeRuzurSettings settings;
  VSTimeWarp* warp = nullptr;
};

// Scaled, with source 0-50 over output 0-100, gives 3 * 50 / 100 = 1.5, and halves round to the
// even frame, 2. An output range of one frame has no length to divide by and gives the source
// start. Relative adds the control, 12 + 2 = 14; 1:1 counts from both starts, 10 + (7 - 5) = 12.
// Results are then held to the source range.
TEST_F(TimeWarpTest, FrameMappingsOfTheSimpleModes) {
  struct Case {
    const char* name;
    int mode;
    // With limit 0 the start and stop are ignored: absolute 3.5 gives 4 although both are 0.
    int limit, start, stop;  // source limits
    int first, last;         // output range
    double control;
    int d, want;
  } cases[] = {
      {"scaled 1", 1, 1, 0, 50, 0, 100, 0, 1, 0},     // 0.5 to the even neighbour
      {"scaled 3", 1, 1, 0, 50, 0, 100, 0, 3, 2},     // 1.5 likewise
      {"scaled 100", 1, 1, 0, 50, 0, 100, 0, 100, 50},
      {"scaled one frame", 1, 1, 10, 50, 7, 7, 0, 7, 10},
      {"absolute 2.5", 2, 0, 0, 0, 0, 100, 2.5, 40, 2},
      {"absolute 3.5", 2, 0, 0, 0, 0, 100, 3.5, 40, 4},
      {"absolute beyond", 2, 1, 10, 20, 0, 100, 35, 40, 20},
      {"absolute below", 2, 1, 10, 20, 0, 100, -3, 40, 10},
      {"relative", 3, 1, 10, 20, 0, 100, 2, 12, 14},
      {"relative clamps high", 3, 1, 10, 20, 0, 100, 2, 30, 20},
      {"relative clamps low", 3, 1, 10, 20, 0, 100, -5, 12, 10},
      {"1:1", 0, 1, 10, 20, 5, 100, 0, 7, 12},
      {"1:1 clamps", 0, 1, 10, 20, 5, 100, 0, 50, 20},
      {"same before the range", -1, 1, 10, 20, 0, 100, 0, 3, 10},
      {"same inside", -1, 1, 10, 20, 0, 100, 0, 15, 15},
      {"collapsed source range", -1, 1, 30, 20, 0, 100, 0, 90, 30},
  };
  for (const Case& c : cases) {
    settings.limitSource = c.limit, settings.sourceStart = c.start, settings.sourceStop = c.stop;
    settings.firstFrame = c.first, settings.lastFrame = c.last;
    settings.frameControl = c.control;
    ASSERT_TRUE(Make(c.mode)) << c.name;
    EXPECT_FALSE(warp->IsSearchBased()) << c.name;
    EXPECT_EQ(warp->SourceFrame(c.d), c.want) << c.name;
  }
}

TEST_F(TimeWarpTest, UnknownModesAndMissingObjectsMakeNoUsableWarp) {
  EXPECT_FALSE(Make(8));
  EXPECT_EQ(warp, nullptr);
  EXPECT_FALSE(Make(-2));
  EXPECT_EQ(warp, nullptr);
  // Here the mode is known but the source is not, so Make fails and still leaves an object behind.
  // The return value, not the pointer, tells whether a warp is usable, and TearDown frees this
  // one.
  settings.sourceId = 424242;
  EXPECT_FALSE(Make(4));
  EXPECT_NE(warp, nullptr);
}

TEST_F(TimeWarpTest, OutputRangeIsHeldToTheViewingShot) {
  settings.firstFrame = -20, settings.lastFrame = 500;
  ASSERT_TRUE(Make(0));
  EXPECT_EQ(warp->DestFirst(), 0);
  EXPECT_EQ(warp->DestLast(), 100);
  // A reversed range shrinks to its first frame, so last becomes 60.
  settings.firstFrame = 60, settings.lastFrame = 10;
  ASSERT_TRUE(Make(0));
  EXPECT_EQ(warp->DestFirst(), 60);
  EXPECT_EQ(warp->DestLast(), 60);
}

TEST_F(TimeWarpTest, DistanceInOneShotStartsAtTheFramesOwnSourceIndex) {
  // Source frames 50 .. 60 only, output 0 .. 100: an output frame outside
  // the source range starts from the nearest end of the source table.
  MoveAlongX(cam, 1, 101);
  settings.limitSource = 1, settings.sourceStart = 50, settings.sourceStop = 60;
  ASSERT_TRUE(Make(4));
  EXPECT_TRUE(warp->IsSearchBased());
  struct Case {
    int d;
    double distance;
    int want;
  } cases[] = {{0, 0, 50}, {55, 0, 55}, {56, 2.5, 59}, {57, -2.5, 54}, {58, 5, 52}, {90, 0, 60}};
  // Camera x equals the frame number, so distances are frame differences. From 56, frame 58 is
  // only 2 away and 59 is the first to reach 2.5; a negative distance looks backwards, from 57 to
  // 54. From 58 only 2 units remain before 60, so a distance of 5 is met behind it.
  for (const Case& c : cases) {
    settings.distance = c.distance;
    EXPECT_EQ(warp->SourceFrame(c.d), c.want) << c.d;
  }
}

TEST_F(TimeWarpTest, DistanceAcrossShotsFollowsTheNearestPosition) {
  const ObjRef other = scene.NewCamera();
  const int shot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  SetShotRange(shot, 0, 40);
  MoveAlongX(cam, 1, 101);      // the viewing camera: x = d
  MoveAlongX(other, 2, 41);     // the source camera: x = 2 k
  settings.sourceId = IdOf(other);
  ASSERT_TRUE(Make(4));
  // The view is at x = d and the source at x = 2k, so k = d / 2. Even values of d have an exact
  // match and avoid ties.
  for (int d : {0, 10, 20, 40, 60}) EXPECT_EQ(warp->SourceFrame(d), d / 2) << d;
}

TEST_F(TimeWarpTest, SameDirectionPrefersTheCameraLookingTheSameWay) {
  const ObjRef other = scene.NewCamera();
  const int shot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  SetShotRange(shot, 0, 40);
  // Equal aspects and fields of view leave the viewing direction as the only difference between
  // the cameras.
  scene.SetDouble(1.5, A_SHOT, shot, ShotF::ImageAspect);
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
  for (int f = 0; f <= 100; ++f) scene.SetObjFOV(cam, f, 1, 1.0);
  for (int f = 0; f <= 40; ++f) scene.SetObjFOV(other, f, 1, 1.0);
  MoveAlongX(cam, 0, 101);
  // The source pans: frame k turns by (k - 20) degrees about y.
  for (int f = 0; f <= 40; ++f) {
    const double a = (f - 20) * M_PI / 180, c = std::cos(a), s = std::sin(a);
    OldTransformKey k{};
    k.xform = Transform{{c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0}};
    k.state = 2;
    scene.SetObjPose(other, f, &k, kPathSeed);
  }
  settings.sourceId = IdOf(other);
  ASSERT_TRUE(Make(5));
  // The view never turns, and the source has turned by 0 degrees at frame 20, so that frame
  // matches. A lower score is better: frame 25 is 5 degrees off and must score higher.
  EXPECT_EQ(warp->SourceFrame(0), 20);
  auto* sd = static_cast<VSTimeWarpSameDirection*>(warp);
  EXPECT_LT(sd->Score(20, 0), sd->Score(25, 0));
}

// Mode 6 prefers the following frame and mode 7 the preceding one. At an end of the range they
// turn back, 90 to 89 and 10 to 11. An output frame outside the range takes the nearest end
// itself, which already differs from it.
TEST_F(TimeWarpTest, DisjointInOneShotWithoutRemovalMeshesTakesTheNeighbour) {
  settings.firstFrame = 0, settings.lastFrame = 100;
  settings.limitSource = 1, settings.sourceStart = 10, settings.sourceStop = 90;
  struct Case {
    int mode, d, want;
  } cases[] = {{6, 50, 51}, {7, 50, 49}, {6, 90, 89}, {7, 10, 11}, {6, 3, 10}, {7, 3, 10}, {7, 99, 90}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Make(c.mode));
    EXPECT_TRUE(warp->IsSearchBased());
    EXPECT_EQ(warp->SourceFrame(c.d), c.want) << c.mode << " " << c.d;
  }
}

TEST_F(TimeWarpTest, DisjointSetupFindsCamerasThatOnlyRotate) {
  settings.limitSource = 1, settings.sourceStart = 10, settings.sourceStop = 10;
  ASSERT_TRUE(Make(6));
  EXPECT_EQ(static_cast<VSTWDisjoint*>(warp)->rotationOnly, 1);  // one source frame
  settings.limitSource = 0;
  MoveAlongX(cam, 1, 101);
  ASSERT_TRUE(Make(6));
  EXPECT_EQ(static_cast<VSTWDisjoint*>(warp)->rotationOnly, 0);
  // The path still moves along x, so the solver mode alone must turn the flag back on.
  scene.SetInt(2, A_OBJ, cam.row, ObjF::SolverMode);  // tripod
  ASSERT_TRUE(Make(7));
  EXPECT_EQ(static_cast<VSTWDisjoint*>(warp)->rotationOnly, 1);
}

}  // namespace

namespace {

// A square of the image plane (x / z, y / z) at depth 2 in front of the
// source camera, as points of a mesh at the origin.
SurfaceOutline* SquareOnMesh(int mesh, double h) {
  // The camera looks along negative z, so x is negated to survive the division: x = 0.1 is stored
  // as -0.2, and -0.2 / -2 = 0.1. The first corner is repeated to close the square, and meshes
  // gets one entry per point. The caller owns the result.
  auto* so = new SurfaceOutline;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}) {
    so->points.Add(Vector{-2 * x, -2 * y, -2});
    so->meshes.Add(mesh);
  }
  return so;
}

Outline* SquareOutline(double h) {
  auto* o = new Outline;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}})
    o->points.Add(Point{x, y});
  return o;
}

TEST_F(TimeWarpTest, AnOutlineWhollyInsideIsFoundByWindingOnlyForSplines) {
  const int mesh = MeshWith({{0, 0, 0}});
  // Camera and mesh share the origin, so mesh points need no conversion and the half sizes compare
  // directly.
  PoseObject(cam, 0, {0, 0, 0});
  ASSERT_TRUE(Make(6));
  auto* tw = static_cast<VSTWDisjoint*>(warp);
  struct Case {
    double inner, outer;  // half sizes of the surface outline and the list's outline
    bool spline, removal;
  } cases[] = {
      {0.1, 0.5, true, false},   // wholly inside: winding only
      {0.5, 0.1, true, false},   // wholly around the list's outline
  };
  for (const Case& c : cases) {
    std::unique_ptr<SurfaceOutline> so(SquareOnMesh(mesh, c.inner));
    Tab<Outline*> list;
    list.Add(SquareOutline(c.outer));
    EXPECT_EQ(tw->SplineOutlineOverlaps(0, list, *so), c.spline) << c.inner;
    EXPECT_EQ(tw->RemovalOutlineOverlaps(0, list, *so), c.removal) << c.inner;
    FreeOutlines(&list);
  }
  // Crossing outlines overlap for both tests; far apart for neither.
  std::unique_ptr<SurfaceOutline> so(SquareOnMesh(mesh, 0.3));
  Tab<Outline*> list;
  Outline* crossing = SquareOutline(0.2);
  // The square now spans x from 0.1 to 0.5 and crosses the surface outline's edge at 0.3.
  for (int i = 0; i < crossing->points.Count(); ++i) crossing->points[i].x += 0.3;
  list.Add(crossing);
  EXPECT_TRUE(tw->SplineOutlineOverlaps(0, list, *so));
  EXPECT_TRUE(tw->RemovalOutlineOverlaps(0, list, *so));
  for (int i = 0; i < crossing->points.Count(); ++i) crossing->points[i].x += 5;
  // The earlier checks may have stored bounds for the old position, so they must be marked stale
  // once the points move.
  crossing->boundsValid = 0;
  EXPECT_FALSE(tw->SplineOutlineOverlaps(0, list, *so));
  EXPECT_FALSE(tw->RemovalOutlineOverlaps(0, list, *so));
  FreeOutlines(&list);
}

}  // namespace
