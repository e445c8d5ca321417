// "Place on mesh": meshes turned to the face normal (also upside down),
// the identity on a floor, moving only over a tracker, trackers made seeds,
// the Shift-click selection, and no step without a selection.
#include "persp/permodeplace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh/meshnormals.h"
#include "mesh/meshray.h"
#include "mesh/data/meshrow.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspsample.h"
#include "platform/message.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// What the pick finds: its kind and code, and the mesh face under the
// cursor the view reports with it.
int gHitKind = 0, gHitCode = 0, gHitFace = -1;
int gPicks = 0;
// Replaces the real pick: it ignores the pixel and returns a new Thing for the chosen hit, or null
// for empty space. The place on the mesh still depends on the pixel, because the mode works that
// out from the view.
Thing* PickTheHit(Perspect* view, int, int, int) {
  ++gPicks;
  // Only a mesh hit has a face; any other hit must clear it, or the mode could use the face of an
  // earlier pick.
  view->pickedFace = gHitKind == KIND_MESH ? gHitFace : -1;
  view->pickedVertex = -1;
  return gHitKind ? MakeCheckedThing(view->scene, gHitKind, gHitCode) : nullptr;
}

// Ten units above the origin looking straight down, 90 degrees across a
// 200 x 100 client: pixel (100 + 10 x, 50 - 10 y) sees ground point (x, y).
class PerspModePlaceTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    saved = PickPerspectThing;
    PickPerspectThing = PickTheHit;
    // gHitCode needs no reset, since kind 0 makes the pick return null before the code is looked
    // at.
    gHitKind = 0, gHitFace = -1, gPicks = 0;
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    // These are the real mesh functions; only the pick is faked, so the expected positions and
    // normals test the actual geometry.
    ThePerspPlaceMeshOps = {IntersectFacetPlane, GetHitDetails, GetMeshVertexNormal, SetMeshWorldTransform};
    view = new Perspect(nullptr, &scene, 13, nullptr);
    // Nine values of rotation, here the identity, then the position (0, 0, 10). Without rotation
    // the view looks along -z.
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    // At 90 degrees half the width, 100 pixels, spans 10 units at distance 10, which gives the 10
    // pixels per unit used in the tests.
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    // -1 leaves the view free, so the location and field of view set here count and not those of a
    // camera.
    view->lockObject = -1;
    mode = FindPerspectMode("Place on mesh", 0);
  }
  void TearDown() override {
    delete view;
    PickPerspectThing = saved;
    ThePerspMeshWorldTransform = nullptr;
    ThePerspPlaceMeshOps = {};
    MeshTest::TearDown();
  }
  void Select(int kind, int code) {
    Thing* t = MakeCheckedThing(&scene, kind, code);
    SelectThing(&scene, t);
    // The selection doesn't keep the object, so the caller deletes it.
    delete t;
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  Transform World(int m) {
    Transform w;
    GetMeshWorldTransform(&scene, m, 0, &w);
    return w;
  }
  // A drag from (x, y) released where it started.
  void PlaceAt(int x, int y) {
    // Closes what the test arranged, so the drag becomes a step of its own that one Undo can take
    // back.
    scene.Accept("setup");
    ASSERT_EQ(mode->ButtonDown(view, x, y, 0), 1);
    EXPECT_EQ(mode->ButtonUp(view, x, y, 0), 1);
  }

  Thing* (*saved)(Perspect*, int, int, int) = nullptr;
  Perspect* view = nullptr;
  PerspectMode* mode = nullptr;
};

TEST(RotationAlongNormal, ZFollowsTheNormal) {
  const double r = 1 / std::sqrt(2.0);
  // Straight up and straight down are the special ones: every level X is at right angles to them,
  // so the normal alone doesn't settle the turn.
  const Vector normals[] = {{0, 0, 1}, {0, 0, -1}, {r, 0, r}, {0, -r, -r}, {1, 0, 0}, {0.6, 0, -0.8}};
  for (const Vector& n : normals) {
    Transform t{};
    RotationAlongNormal(n, &t);
    // The rows are the axes: 0 to 2 is X, 3 to 5 is Y and 6 to 8 is Z.
    const double* m = t.m;
    EXPECT_NEAR(m[6], n.x, 1e-15) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(m[7], n.y, 1e-15) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(m[8], n.z, 1e-15) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(m[2], 0, 1e-15) << "X stays level";
    // A rotation: orthonormal rows, X x Y = Z.
    const double cx = m[1] * m[5] - m[2] * m[4], cy = m[2] * m[3] - m[0] * m[5], cz = m[0] * m[4] - m[1] * m[3];
    EXPECT_NEAR(cx, m[6], 1e-15);
    EXPECT_NEAR(cy, m[7], 1e-15);
    EXPECT_NEAR(cz, m[8], 1e-15);
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1, 1e-15);
  }
  Transform up{};
  // The normal leans by a thousandth, yet the result must be exactly the identity, hence
  // EXPECT_EQ: m[6] is 0 and not 0.001. Nearly level floors don't tilt what is placed on them.
  RotationAlongNormal(Vector{0.001, 0, 0.9999995}, &up);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(up.m[i], id[i]) << "a floor gives the identity";
}

TEST_F(PerspModePlaceTest, MeshTurnsToTheFaceItIsDraggedOver) {
  // A slope rising along +x under the cursor (normal (-1, 0, 1) / sqrt 2),
  // a ceiling facing down, and a floor.
  const double r = 1 / std::sqrt(2.0);
  struct {
    std::vector<Vector> face;
    // It follows from the order of the corners. The ceiling lists them the other way round from
    // the floor, which turns its normal down.
    Vector normal;
    // The ray runs from (0, 0, 10) to (2, 0, 0), so x = 2 s and z = 10 - 10 s. On the slope z = x
    // gives s = 10 / 12 and x = 10 / 6; the ceiling at 3 gives s = 0.7 and x = 1.4; the floor at 1
    // gives s = 0.9 and x = 1.8.
    Vector hit;  // at pixel (120, 50): ground point (2, 0)
  } cases[] = {
      {{{0, 5, 0}, {0, -5, 0}, {5, 0, 5}}, {-r, 0, r}, {10.0 / 6, 0, 10.0 / 6}},
      {{{-5, -5, 3}, {5, 5, 3}, {5, -5, 3}}, {0, 0, -1}, {1.4, 0, 3}},
      {{{-5, -5, 1}, {5, -5, 1}, {5, 5, 1}}, {0, 0, 1}, {1.8, 0, 1}},
  };
  for (const auto& k : cases) {
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    const int placed = MeshWith({{0, 0, 0}});
    // A quarter turn at (7, 7, 7), so neither the rotation nor the position can be right by
    // chance.
    Transform tilted{{0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 7, 7}};
    SetMeshWorldTransform(&scene, placed, 0, tilted);
    const int target = MeshWith(k.face, {{7, {0, 1, 2}}});
    Select(KIND_MESH, placed);
    gHitKind = KIND_MESH, gHitCode = target, gHitFace = 0;
    PlaceAt(120, 50);
    EXPECT_EQ(LastStep(), "Place on mesh");
    const Transform w = World(placed);
    EXPECT_NEAR(w.m[6], k.normal.x, 1e-12) << k.normal.z;
    EXPECT_NEAR(w.m[7], k.normal.y, 1e-12) << k.normal.z;
    EXPECT_NEAR(w.m[8], k.normal.z, 1e-12) << k.normal.z;
    EXPECT_NEAR(w.m[9], k.hit.x, 1e-12) << k.normal.z;
    EXPECT_NEAR(w.m[10], k.hit.y, 1e-12) << k.normal.z;
    EXPECT_NEAR(w.m[11], k.hit.z, 1e-12) << k.normal.z;
    EXPECT_EQ(scene.GetInt(A_MESH, placed, MeshF::Show), 1) << "shown again";
    EXPECT_EQ(view->placeFlag, 0) << "the marker goes with the release";
    scene.Undo(0);
    EXPECT_NEAR(World(placed).m[9], 7, 1e-12) << "one step for the whole drag";
  }
}

TEST_F(PerspModePlaceTest, OverATrackerAMeshOnlyMoves) {
  const int placed = MeshWith({{0, 0, 0}});
  Transform tilted{{0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 7, 7}};
  SetMeshWorldTransform(&scene, placed, 0, tilted);
  const int t = scene.CreateTracker(cam.row);
  // The centre pixel looks down on (0, 0), so ending at (1, 2, 3) shows that the tracker's solved
  // position is used and not a point on the ray.
  scene.SetSolvedPos3D(t, Vector{1, 2, 3}, 1);
  Select(KIND_MESH, placed);
  gHitKind = KIND_TRACKER, gHitCode = t;
  PlaceAt(100, 50);
  const Transform w = World(placed);
  // A tracker has no face to turn to, so the quarter turn must survive.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w.m[i], tilted.m[i], 1e-12) << i;
  EXPECT_NEAR(w.m[9], 1, 1e-12);
  EXPECT_NEAR(w.m[10], 2, 1e-12);
  EXPECT_NEAR(w.m[11], 3, 1e-12);
}

TEST_F(PerspModePlaceTest, TrackersBecomeLockedSeeds) {
  struct {
    // Only a tracker with neither a seed flag nor locks is changed: it becomes a seed with locks
    // 7. An existing seed keeps its locks of 0, and a tracker with locks 2 keeps them and isn't
    // made a seed.
    int seed, locks, wantLocks;
  } cases[] = {{0, 0, 7}, {1, 0, 0}, {0, 2, 2}};
  for (const auto& k : cases) {
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    const int floor = MeshWith({{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}}, {{7, {0, 1, 2}}});
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(k.seed, A_TRACKER, t, TrkF::IsSeed);
    scene.SetInt(k.locks, A_TRACKER, t, TrkF::AxisLocks);
    Select(KIND_TRACKER, t);
    gHitKind = KIND_MESH, gHitCode = floor, gHitFace = 0;
    // Pixel (130, 40) sees ground point (3, 1), and the floor lies at z = 0.
    PlaceAt(130, 40);
    double p[3];
    scene.GetWorldLockPos(t, 0, p);
    EXPECT_NEAR(p[0], 3, 1e-12);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(p[2], 0, 1e-12);
    // Gives 1, 1 and 0 for the three rows: the flag changes only where both the seed and the locks
    // were 0.
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsSeed), k.seed || k.locks ? k.seed : 1);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks) & 0xF, k.wantLocks);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Show), 1);
  }
}

TEST_F(PerspModePlaceTest, ShiftClickOnlySelects) {
  const int m = MeshWith({{0, 0, 0}});
  scene.Accept("setup");
  gHitKind = KIND_MESH, gHitCode = m, gHitFace = -1;
  // The 4 is the Shift flag. The return of 0 ends the click at once, so no release is sent.
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 4), 0) << "no drag follows";
  EXPECT_EQ(LastStep(), "Select some thing");
  // GetSelectionThing hands out an object that the caller has to free.
  std::unique_ptr<Thing> sel(GetSelectionThing(&scene));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->GetKind(), KIND_MESH);
  gHitKind = 0;
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 4), 0);
  sel.reset(GetSelectionThing(&scene));
  EXPECT_EQ(sel, nullptr) << "empty space clears the selection";
  EXPECT_FALSE(scene.holding);
}

TEST_F(PerspModePlaceTest, NothingSelectedOrNothingHitChangesNothing) {
  const int floor = MeshWith({{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}}, {{7, {0, 1, 2}}});
  SelectThing(&scene, nullptr);
  scene.Accept("setup");
  gHitKind = KIND_MESH, gHitCode = floor, gHitFace = 0;
  // The press is taken even with nothing selected, so the drag has to be ended with Cancel.
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(gPicks, 0) << "nothing to place: no pick";
  mode->Cancel(view);
  // The newest step is still the setup: the cancelled drag left none behind.
  EXPECT_EQ(LastStep(), "setup");
  // A selected mesh over empty space stays where it was.
  scene.Begin(QM_BEGIN_TAG);
  const int placed = MeshWith({{0, 0, 0}});
  Select(KIND_MESH, placed);
  gHitKind = 0;
  scene.Accept("setup 2");
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  // No hit, so no marker is shown.
  EXPECT_EQ(view->placeFlag, 0);
  EXPECT_EQ(scene.GetInt(A_MESH, placed, MeshF::Show), 1) << "not left hidden";
  mode->Cancel(view);
  // The mesh was made at the origin and must still be there after a drag that found nothing.
  EXPECT_EQ(World(placed).m[9], 0);
}

}  // namespace
