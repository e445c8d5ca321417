// Lights solved from highlight rays: a tracker on a specular highlight puts
// the light on the camera's ray through it, reflected off the mesh it meets.
// Real meshes and the real ray cast, as start-up installs it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/meshray.h"
#include "mesh/tests/meshfixture.h"
#include "scene/lights.h"
#include "scene/lightsolve.h"
#include "scene/meshcast.h"

namespace {

constexpr double kTau = 0.5;  // tan(fov / 2)
constexpr double kAspect = 1.5;

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Unit(const Vector& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class LightHighlightTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    InstallSceneMeshCaster(CastRayAtMeshes);
    // The camera at the origin looking along -Z on frames 0 .. 9.
    OldTransformKey pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 2, DefaultPathKeyTypes};
    for (int f = 0; f < 10; ++f) {
      scene.SetObjPose(cam, f, &pose, kPathSeed);
      scene.SetObjSolvedFOV(cam, f, 1, 2 * std::atan(kTau));
    }
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    light = CreateLight(&scene);
  }
  void TearDown() override {
    InstallSceneMeshCaster(nullptr);
    MeshTest::TearDown();
  }
  // A square mirror of side 2 centred on p, facing n.
  void Mirror(const Vector& p, const Vector& n) {
    const Vector a = Unit(Cross(n, std::fabs(n.x) < 0.9 ? Vector{1, 0, 0} : Vector{0, 1, 0}));
    const Vector b = Cross(n, a);
    auto at = [&](double s, double t) { return Vector{p.x + s * a.x + t * b.x, p.y + s * a.y + t * b.y, p.z + s * a.z + t * b.z}; };
    MeshWith({at(-1, -1), at(1, -1), at(1, 1), at(-1, 1)}, {{5, {0, 1, 2}}, {3, {0, 2, 3}}});
  }
  // A tracker whose 2-D position at frame 0 is the image of world point p,
  // on a highlight ray of the light.
  int Highlight(const Vector& p, double distance = 0, int frame = 0) {
    const int t = scene.CreateTracker(cam.row);
    const uint32_t on = kEnableOn;
    scene.Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
    scene.SetPos2D(t, frame, kTrkValid, p.x / (kTau * -p.z), -kAspect * p.y / (kTau * -p.z), true, 0);
    const int i = LightRayCount(&scene, light);
    InsertLightRay(&scene, light, i);
    SetLightRay(&scene, light, i, t, t, distance);
    return t;
  }
  int light = -1;
};

// Mirrors at two points, each turned so that the camera's ray reflects
// towards the same light: the two reflected lines cross at it.
TEST_F(LightHighlightTest, TwoHighlightsOnTurnedMirrorsCrossAtTheLight) {
  const Vector lamp{3, 4, -2};
  for (const Vector& p : {Vector{-1, 0.5, -8}, Vector{1.5, -1, -12}}) {
    const Vector n = Unit(Sub(Unit(Sub(lamp, p)), Unit(p)));  // halfway between the view and the light
    Mirror(p, n);
    Highlight(p);
  }
  Vector x{-7, -7, -7};
  ASSERT_TRUE(SolveLightPosition(&scene, light, 0, &x));
  EXPECT_NEAR(x.x, lamp.x, 1e-4);  // float vertices in the drawing cache
  EXPECT_NEAR(x.y, lamp.y, 1e-4);
  EXPECT_NEAR(x.z, lamp.z, 1e-4);
}

// One highlight with a distance: the light lies that far along the
// reflected ray. A mirror tilted 45 degrees about x turns the view ray
// (0, 0, -1) into (0, -1, 0) at (0, 0, -10).
TEST_F(LightHighlightTest, AHighlightWithADistanceLiesThatFarAlongTheReflection) {
  const double c = std::sqrt(0.5);
  Mirror({0, 0, -10}, {0, -c, c});
  Highlight({0, 0, -10}, 5);
  Vector x;
  ASSERT_TRUE(SolveLightPosition(&scene, light, 0, &x));
  EXPECT_NEAR(x.x, 0, 1e-5);
  EXPECT_NEAR(x.y, -5, 1e-5);
  EXPECT_NEAR(x.z, -10, 1e-5);
  // Far away, the light lies along the reflection at the world size.
  scene.SetInt(1, A_LIGHT, light, LightF::AtInfinity);
  const double size = scene.GetDouble(A_OBJ, scene.activeObject.row, ObjF::WorldSize);
  ASSERT_TRUE(SolveLightPosition(&scene, light, 0, &x));
  EXPECT_NEAR(x.x, 0, 1e-5 * size);
  EXPECT_NEAR(x.y, -size, 1e-5 * size);
  EXPECT_NEAR(x.z, 0, 1e-5 * size);
}

// Each of these leaves the highlight without a reflected ray, so one ray
// with a distance (3 rows when it counts) solves nothing.
TEST_F(LightHighlightTest, HighlightsWithoutAMeshHitPoseOrPositionGiveNothing) {
  const double c = std::sqrt(0.5);
  Mirror({0, 0, -10}, {0, -c, c});
  struct Case {
    const char* what;
    Vector at;
    int frame2D, solveFrame;
    bool noCaster, noPose, noFov;
  } cases[] = {
      {"the ray misses every mesh", {5, 5, -10}, 0, 0, false, false, false},
      {"no 2-D position on the frame", {0, 0, -10}, 3, 0, false, false, false},
      {"a frame outside the shot", {0, 0, -10}, 12, 12, false, false, false},
      {"no ray cast installed", {0, 0, -10}, 0, 0, true, false, false},
      {"no camera pose", {0, 0, -10}, 0, 0, false, true, false},
      {"no field of view", {0, 0, -10}, 0, 0, false, false, true},
  };
  AcceptStep();  // each case's changes are cancelled after it
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Highlight(k.at, 5, k.frame2D);
    if (k.noCaster) InstallSceneMeshCaster(nullptr);
    if (k.noPose) {
      OldTransformKey none{};
      scene.SetObjPose(cam, 0, &none, kPathSeed);
    }
    if (k.noFov) scene.SetObjSolvedFOV(cam, 0, 0, 0.9);
    Vector x{-7, -7, -7};
    EXPECT_FALSE(SolveLightPosition(&scene, light, k.solveFrame, &x));
    EXPECT_EQ(x.x, -7);
    InstallSceneMeshCaster(CastRayAtMeshes);
    scene.Cancel();
    scene.Begin(QM_BEGIN_TAG);
  }
  // The same ray, cast, does solve.
  Highlight({0, 0, -10}, 5);
  Vector x;
  EXPECT_TRUE(SolveLightPosition(&scene, light, 0, &x));
}

}  // namespace
