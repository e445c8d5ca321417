// "Frame On Selected" on a window-less view: a locked view's 2-D zoom and
// offset make the selection span 1.7 across, centred, its selected meshes
// before its trackers; a free view ends level, centred, its largest corner
// at 0.85; a box straight below the free camera keeps its first axis;
// nothing selected changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "mesh/data/meshrow.h"
#include "persp/tests/viewfixture.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
std::set<int> gSelected;

class PerspFrameTest : public PerspViewTest {
 protected:
  void SetUp() override {
    // At (3, -20, 4) looking along +y, tilted a little down.
    const double a = 0.1;
    const double loc[12] = {1, 0, 0, 0, std::sin(a), std::cos(a), 0, -std::cos(a), std::sin(a), 3, -20, 4};
    MakeView(loc, kPi / 3, 160, 100);
    gSelected.clear();
    ThePerspMeshSelection.isSelected = [](QilI*, int m) { return gSelected.count(m) > 0; };
    scene.Begin(QM_BEGIN_TAG);
  }
  // A box mesh from lo to hi (its eight corners as vertices) at an offset.
  int BoxMesh(Vector lo, Vector hi, Vector at) {
    const int m = CreateMesh(&scene);
    for (int k = 0; k < 8; ++k) {
      const Vector v{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
      scene.Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, k);
    }
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    SetMeshWorldTransform(&scene, m, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, at.x, at.y, at.z}});
    return m;
  }
  // The screen extent (after the 2-D zoom and offset) of the corners of the
  // world box around the selected meshes' vertices, through the view's own
  // projection.
  void Extent(double* umin, double* umax, double* vmin, double* vmax) {
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (int m : gSelected)
      for (int k = 0; k < 8; ++k) {
        Vector p;
        scene.Get(DT_VECTOR, &p, sizeof p, A_MESH, m, MeshF::Vertices, k);
        Transform w;
        GetMeshWorldTransform(&scene, m, 0, &w);
        for (int j = 0; j < 3; ++j) {
          const double q = p.x * w.m[j] + p.y * w.m[3 + j] + p.z * w.m[6 + j] + w.m[9 + j];
          lo[j] = std::min(lo[j], q), hi[j] = std::max(hi[j], q);
        }
      }
    *umin = *vmin = 1e30, *umax = *vmax = -1e30;
    for (int k = 0; k < 8; ++k) {
      const double q[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
      double u, v;
      ASSERT_NO_FATAL_FAILURE(Screen(q, &u, &v));
      *umin = std::min(*umin, u), *umax = std::max(*umax, u), *vmin = std::min(*vmin, v), *vmax = std::max(*vmax, v);
    }
  }
  // A world point's screen position through the view's own projection.
  void Screen(const double q[3], double* u, double* v) {
    Transform view3, diag;
    view->ViewProjection(0, &view3, &diag);
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = q[0] * view3.m[j] + q[1] * view3.m[3 + j] + q[2] * view3.m[6 + j] + view3.m[9 + j];
    const double d = -c[2];
    ASSERT_GT(d, 0);
    *u = view->zoom2D * (c[0] * diag.m[0] / d - view->offset2D[0]);
    *v = view->zoom2D * (c[1] * diag.m[4] / d + view->offset2D[1]);
  }
  // Locks the view to the scene's camera at (-2, -30, 1), looking along +y.
  void LockToCamera() {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 0, 1, 0, -1, 0, -2, -30, 1}};
    key.state = 2;
    scene.SetObjPose(cam, 0, &key, kPathSeed);
    view->lockObject = cam.row;
  }
};

TEST_F(PerspFrameTest, ALockedViewFramesTwoMeshesToSpanOnePointSeven) {
  LockToCamera();
  gSelected = {BoxMesh({-1, -1, -1}, {1, 1, 1}, {4, 0, 0}), BoxMesh({0, 0, 0}, {2, 1, 3}, {-3, 5, 2})};
  view->FrameOnSelected();
  double umin, umax, vmin, vmax;
  Extent(&umin, &umax, &vmin, &vmax);
  EXPECT_NEAR(std::max(umax - umin, vmax - vmin), 1.7, 1e-9);
  EXPECT_NEAR(umin + umax, 0, 1e-9) << "centred";
  EXPECT_NEAR(vmin + vmax, 0, 1e-9) << "centred";
  const double home[3] = {3, -20, 4};
  for (int j = 0; j < 3; ++j) EXPECT_EQ(view->viewLocation[9 + j], home[j]);
}

// One selected tracker alone is centred at the zoom the view had; a
// selected mesh beside it is framed instead.
TEST_F(PerspFrameTest, ALockedViewFramesTheSelectedMeshRatherThanItsOneTracker) {
  LockToCamera();
  const int t = scene.CreateTracker(cam.row);
  const double at[3] = {6, 10, 3};
  scene.SetSolvedPos3D(t, Vector{at[0], at[1], at[2]}, 1);
  scene.SetSelected(t, 1);
  const int mesh = BoxMesh({-1, -1, -1}, {1, 1, 1}, {-4, 0, 0});
  for (bool withMesh : {false, true}) {
    gSelected.clear();
    if (withMesh) gSelected = {mesh};
    view->zoom2D = 1.5, view->offset2D[0] = view->offset2D[1] = 0;
    view->FrameOnSelected();
    if (withMesh) {
      double umin, umax, vmin, vmax;
      Extent(&umin, &umax, &vmin, &vmax);
      EXPECT_NEAR(std::max(umax - umin, vmax - vmin), 1.7, 1e-9) << "the mesh spans the view";
      EXPECT_NEAR(umin + umax, 0, 1e-9);
      EXPECT_NEAR(vmin + vmax, 0, 1e-9);
    } else {
      EXPECT_EQ(view->zoom2D, 1.5);
      double u, v;
      Screen(at, &u, &v);
      EXPECT_NEAR(u, 0, 1e-9) << "the tracker centred";
      EXPECT_NEAR(v, 0, 1e-9);
    }
  }
}

TEST_F(PerspFrameTest, ALockedViewWithNothingInFrontOfItsCameraChangesNothing) {
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};  // looking along +y from the origin
  key.state = 2;
  scene.SetObjPose(cam, 0, &key, kPathSeed);
  view->lockObject = cam.row;
  gSelected = {BoxMesh({-1, -1, -1}, {1, 1, 1}, {0, -10, 0})};  // behind it
  view->zoom2D = 1.5, view->offset2D[0] = 0.2, view->offset2D[1] = -0.1;
  view->FrameOnSelected();
  EXPECT_EQ(view->zoom2D, 1.5);
  EXPECT_EQ(view->offset2D[0], 0.2);
  EXPECT_EQ(view->offset2D[1], -0.1);
}

TEST_F(PerspFrameTest, AFreeViewEndsLevelWithTheBoxCentredAtEightyFivePercent) {
  gSelected = {BoxMesh({-1, -2, -1}, {1, 2, 1}, {8, 10, -3})};
  view->zoom2D = 2, view->offset2D[0] = 0.3;
  view->FrameOnSelected();
  EXPECT_EQ(view->zoom2D, 1);
  EXPECT_EQ(view->offset2D[0], 0);
  EXPECT_NEAR(view->viewLocation[2], 0, 1e-12) << "R0 horizontal";
  double umin, umax, vmin, vmax;
  Extent(&umin, &umax, &vmin, &vmax);
  EXPECT_NEAR((umin + umax) / 2, 0, 0.002);
  EXPECT_NEAR((vmin + vmax) / 2, 0, 0.002);
  EXPECT_NEAR(std::max({-umin, umax, -vmin, vmax}), 0.85, 0.002);
}

TEST_F(PerspFrameTest, ABoxStraightBelowTheFreeCameraKeepsItsFirstAxis) {
  const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 10};
  std::copy(loc, loc + 12, view->viewLocation);
  gSelected = {BoxMesh({-1, -1, -1}, {1, 1, 1}, {0, 0, 0})};
  view->FrameOnSelected();
  for (double v : view->viewLocation) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NEAR(view->viewLocation[0], 1, 1e-12);
  EXPECT_NEAR(view->viewLocation[8], 1, 1e-12) << "looking straight down";
  EXPECT_NEAR(view->viewLocation[9], 0, 1e-9);
  EXPECT_NEAR(view->viewLocation[10], 0, 1e-9);
  EXPECT_GT(view->viewLocation[11], 1) << "above the box";
}

TEST_F(PerspFrameTest, NothingSelectedChangesNothing) {
  double before[12];
  std::copy(view->viewLocation, view->viewLocation + 12, before);
  view->zoom2D = 2;
  view->FrameOnSelected();
  for (int j = 0; j < 12; ++j) EXPECT_EQ(view->viewLocation[j], before[j]);
  EXPECT_EQ(view->zoom2D, 2);
  view->lockObject = cam.row;
  view->FrameOnSelected();
  EXPECT_EQ(view->zoom2D, 2);
}

TEST_F(PerspFrameTest, ASolvedTrackerTurnsTheFreeCameraWithoutMovingIt) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetSolvedPos3D(t, Vector{10, 5, 4}, 1);
  // An unsolved tracker without a seed is left out.
  const int loose = scene.CreateTracker(cam.row);
  scene.SetSelected(t, 1);
  scene.SetSelected(loose, 1);
  view->FrameOnSelected();
  const double home[3] = {3, -20, 4};
  for (int j = 0; j < 3; ++j) EXPECT_EQ(view->viewLocation[9 + j], home[j]);
  const double dir[3] = {7, 25, 0};
  const double n = std::sqrt(49 + 625.0);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(-view->viewLocation[6 + j], dir[j] / n, 1e-12) << j;
}

}  // namespace
