// Shadows in the perspective view, read back from an offscreen context: the
// built-in light's shadow of a box on a ground mesh at the caster's level,
// no self-shadow, no planar shadows without a scene light, the map buffers
// rebuilt once for a new resolution, and the nearby light's aim.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "persp/perspshadow.h"
#include "persp/tests/perspmeshgl.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/lights.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

constexpr int kWhite = 0xFFFFFF, kGreen = 0x00FF00, kShadowRed = 0x0000FF;

// Looking straight down from z = 30 on a white ground square of 12 x 12 at
// z = 0 and a green box 1 x 1 x 1 at z 1.5 .. 2.5. The built-in light comes
// from (-0.445, 0.089, 0.891): the box's shadow falls towards +x, x 0.25 .. 1.75.
class PerspShadowTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 30};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = 2 * std::atan(4.0 / 30);  // x -4 .. 4 across on the ground
    scene.SetDouble(0.1, A_SCENE, ScnF::PerspNear);
    scene.SetDouble(1000, A_SCENE, ScnF::PerspFar);
    scene.SetInt(kShadowRed, A_SCENE, ScnF::ShadowColor);
    ground = Box(-6, -6, 0, 6, 6, 0, kWhite);
    box = Box(-0.5, -0.5, 1.5, 0.5, 0.5, 2.5, kGreen);
    scene.SetInt(kMeshReceivesShadows, A_MESH, ground, MeshF::Shadow);
    scene.SetInt(kMeshCastsShadows, A_MESH, box, MeshF::Shadow);
    scene.SetDouble(0.5, A_MESH, box, MeshF::ShadowLevel);
  }
  void TearDown() override {
    SetShadowRes(1024);
    EndShadowOGL(view.get());
    PerspMeshGLTest::TearDown();
  }
  static void SetShadowRes(int size) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(size, kPrefShadowRes);
    TheWFPStore->Accept("Shadow test preference");
  }
  // An axis-aligned box (flat when z0 = z1: its top square only), two-sided.
  int Box(double x0, double y0, double z0, double x1, double y1, double z1, int colour) {
    const int m = CreateMesh(&scene);
    std::vector<Vector> v;
    for (int c = 0; c < 8; ++c) v.push_back({c & 1 ? x1 : x0, c & 2 ? y1 : y0, c & 4 ? z1 : z0});
    const int quads[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const int count = z0 == z1 ? 1 : 6;
    for (int i = 0; i < 8; ++i) scene.Set(DT_VECTOR, &v[size_t(i)], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    for (int q = 0; q < count; ++q) {
      const Face a = {7, {quads[q][0], quads[q][1], quads[q][2]}}, b = {7, {quads[q][0], quads[q][2], quads[q][3]}};
      scene.Set(DT_FACE, &a, sizeof a, A_MESH, m, MeshF::Faces, 2 * q);
      scene.Set(DT_FACE, &b, sizeof b, A_MESH, m, MeshF::Faces, 2 * q + 1);
    }
    scene.Set(DT_VECTOR, &v[0], sizeof(Vector), A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &v[7], sizeof(Vector), A_MESH, m, MeshF::BoxHigh);
    scene.SetInt(colour, A_MESH, m, MeshF::Color);
    scene.SetInt(1, A_MESH, m, MeshF::BackFace);
    return m;
  }
  std::vector<unsigned char> Render() {
    BeginLit();
    DrawSceneMeshes(view.get(), 0);
    DrawShadows(view.get(), 0);
    return ReadBack();
  }
  uint32_t At(const std::vector<unsigned char>& px, double x, double y, double z) {
    const double f = (w_ / 2.0) / (4.0 * (30 - z) / 30);
    return Rgb(px, int(std::lround(w_ / 2.0 + f * x)), int(std::lround(h_ / 2.0 - f * y)));
  }
  // A white light of the scene at a fixed place (a direction when far).
  int NewLight(double x, double y, double z, bool far, bool show, bool casts) {
    const int row = scene.GetSafeCount(A_LIGHT);
    scene.NewNodeTab(A_LIGHT, row);
    scene.SetInt(show, A_LIGHT, row, LightF::Show);
    scene.SetInt(0xFFFFFF, A_LIGHT, row, LightF::Color);
    scene.SetInt(2, A_LIGHT, row, LightF::TimeMode);
    scene.SetInt(far, A_LIGHT, row, LightF::AtInfinity);
    scene.SetInt(casts, A_LIGHT, row, LightF::CastShadow);
    const Vector p{x, y, z};
    scene.Set(DT_VECTOR, &p, sizeof p, A_LIGHT, row, LightF::FixedPos);
    return row;
  }
  // The green channel, which the red shadow colour halves at level 0.5.
  static int Green(uint32_t rgb) { return int(rgb >> 8 & 0xFF); }
  int ground = -1, box = -1;
};

TEST_F(PerspShadowTest, WithoutLightsTheBuiltInLightShadowsTheGroundByTheCastersLevel) {
  const std::vector<unsigned char> px = Render();
  const uint32_t shadow = At(px, 1.2, -0.1, 0), lit = At(px, -2, 0, 0), top = At(px, 0, 0, 2.5);
  EXPECT_EQ(lit, 0xFFFFFFu);
  // Half way from white to the shadow colour (red): (255, 128, 128) within 2.
  EXPECT_EQ(int(shadow >> 16), 255) << std::hex << shadow;
  EXPECT_NEAR(int(shadow >> 8 & 0xFF), 128, 2) << std::hex << shadow;
  EXPECT_NEAR(int(shadow & 0xFF), 128, 2) << std::hex << shadow;
  EXPECT_EQ(top, 0x00FF00u);
  EXPECT_EQ(At(px, 2.2, -0.1, 0), 0xFFFFFFu) << "past the shadow's far edge";
}

TEST_F(PerspShadowTest, AOneSidedCardFacingTheLightCastsItsShadow) {
  // The built-in light's frame is mirrored: a caster drawn with its faces
  // culled as for a right-handed frame would leave out the side facing it.
  scene.SetInt(0, A_MESH, box, MeshF::Shadow);
  const int card = Box(-0.5, -0.5, 2, 0.5, 0.5, 2, kGreen);  // faces +z, towards the light
  scene.SetInt(0, A_MESH, card, MeshF::BackFace);
  scene.SetInt(kMeshCastsShadows, A_MESH, card, MeshF::Shadow);
  scene.SetDouble(0.5, A_MESH, card, MeshF::ShadowLevel);
  const std::vector<unsigned char> px = Render();
  EXPECT_NEAR(int(At(px, 1.0, -0.2, 0) >> 8 & 0xFF), 128, 2) << std::hex << At(px, 1.0, -0.2, 0);
  EXPECT_EQ(At(px, -2, 0, 0), 0xFFFFFFu);
}

TEST_F(PerspShadowTest, AMeshThatReceivesAndCastsDoesNotShadowItself) {
  scene.SetInt(kMeshReceivesShadows | kMeshCastsShadows, A_MESH, box, MeshF::Shadow);
  const std::vector<unsigned char> px = Render();
  EXPECT_EQ(At(px, 0, 0, 2.5), 0x00FF00u);  // the box's top, nearest the light
  EXPECT_NEAR(int(At(px, 1.2, -0.1, 0) >> 8 & 0xFF), 128, 2) << "still shadows the ground";
}

TEST_F(PerspShadowTest, NoReceiverAndNoSceneLightDrawNoShadows) {
  scene.SetInt(0, A_MESH, ground, MeshF::Shadow);
  const std::vector<unsigned char> px = Render();
  EXPECT_EQ(At(px, 1.2, -0.1, 0), 0xFFFFFFu);
  EXPECT_EQ(view->shadowFbo, 0u);
}

// Among several lights only those shown and casting make shadows: a far
// light from +x throws the box's shadow towards -x (x -3 .. -1), while a
// hidden one from -x and a non-casting one from -y would darken x 1 .. 3
// and y 1 .. 3.
TEST_F(PerspShadowTest, OnlyShownCastingLightsAmongSeveralCastShadows) {
  NewLight(-1, 0, 1, true, /*show=*/false, /*casts=*/true);
  // Alone and hidden, it leaves the built-in light to cast.
  EXPECT_NEAR(Green(At(Render(), 1.2, -0.1, 0)), 128, 2) << "the built-in light's shadow";
  NewLight(0, -1, 1, true, /*show=*/true, /*casts=*/false);
  NewLight(1, 0, 1, true, /*show=*/true, /*casts=*/true);
  const std::vector<unsigned char> px = Render();
  const int lit = Green(At(px, 3, -3, 0));
  ASSERT_GT(lit, 200) << std::hex << At(px, 3, -3, 0);
  EXPECT_NEAR(Green(At(px, -2, 0, 0)), lit / 2, 3) << "the casting light's shadow";
  EXPECT_EQ(Green(At(px, 2, 0, 0)), lit) << "the hidden light's";
  EXPECT_EQ(Green(At(px, 0, 2, 0)), lit) << "the non-casting light's";
}

// A caster beyond the receiver, seen from the light, leaves it lit: the
// receiver stands nearer the light in the map. Below the ground, the box's
// shadow would fall round (-1, 0.2).
TEST_F(PerspShadowTest, ACasterBehindTheReceiverCastsNothingOnIt) {
  scene.SetInt(0, A_MESH, box, MeshF::Shadow);
  const int below = Box(-0.5, -0.5, -2.5, 0.5, 0.5, -1.5, kGreen);
  scene.SetInt(kMeshCastsShadows, A_MESH, below, MeshF::Shadow);
  scene.SetDouble(0.5, A_MESH, below, MeshF::ShadowLevel);
  const std::vector<unsigned char> px = Render();
  const double kWhereItWouldFall[][2] = {{-1.0, 0.2}, {-0.6, 0.1}};
  for (const auto& p : kWhereItWouldFall) EXPECT_EQ(At(px, p[0], p[1], 0), 0xFFFFFFu) << p[0] << ", " << p[1];
}

// Without a receiver the shadows fall on the ground plane along the far
// lights' directions; one lying in the plane throws none (it would divide
// by its height, zero) while a tilted one beside it still does.
TEST_F(PerspShadowTest, AHorizontalFarLightThrowsNoPlanarShadow) {
  scene.SetInt(0, A_MESH, ground, MeshF::Shadow);
  NewLight(1, 0, 0, true, true, true);
  std::vector<unsigned char> px = Render();
  for (double x : {-3.0, -2.0, -1.2, 1.2, 2.0, 3.0}) EXPECT_EQ(At(px, x, 0, 0), 0xFFFFFFu) << x;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  NewLight(1, 0, 1, true, true, true);
  px = Render();
  // Each of the box's faces that lands there darkens it by its level again.
  EXPECT_LE(Green(At(px, -2, 0, 0)), Green(At(px, 3, -3, 0)) / 2 + 2) << "the tilted light's shadow";
}

TEST_F(PerspShadowTest, ANewMapResolutionRebuildsTheBuffersOnce) {
  SetShadowRes(1024);
  Render();
  ASSERT_NE(view->shadowFbo, 0u);
  EXPECT_EQ(view->shadowMapSize, 1024);
  const uint8_t* pixels = view->shadowMap.data();
  const uint32_t fbo = view->shadowFbo;
  Render();
  EXPECT_EQ(view->shadowMap.data(), pixels);
  EXPECT_EQ(view->shadowFbo, fbo);
  SetShadowRes(2048);
  Render();
  EXPECT_EQ(view->shadowMapSize, 2048);
  EXPECT_EQ(view->shadowMap.size(), 2048u * 2048u);
  GLint width = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, view->shadowDepthRb);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  EXPECT_EQ(width, 2048);
  pixels = view->shadowMap.data();
  const uint32_t fbo2 = view->shadowFbo, colour2 = view->shadowColorRb;
  const std::vector<unsigned char> px = Render();
  EXPECT_EQ(view->shadowMap.data(), pixels);
  EXPECT_EQ(view->shadowFbo, fbo2);
  EXPECT_EQ(view->shadowColorRb, colour2);
  EXPECT_NEAR(int(At(px, 1.2, -0.1, 0) >> 8 & 0xFF), 128, 2);
}

TEST(PerspShadowAim, ANearbyLightLooksAtTheBoxEvenStraightAboveIt) {
  const struct { double light[3]; } cases[] = {{{0, 0, 10}}, {{5, -3, 8}}, {{0.5, 0.5, -6}}};
  double corners[8][3];
  for (int c = 0; c < 8; ++c)
    corners[c][0] = c & 1 ? 1 : -1, corners[c][1] = c & 2 ? 1 : -1, corners[c][2] = c & 4 ? 0.5 : -0.5;
  for (const auto& c : cases) {
    Transform L;
    AimNearbyLight(c.light, corners, &L);
    const double* r = L.m;
    for (int row = 0; row < 3; ++row)
      EXPECT_NEAR(r[3 * row] * r[3 * row] + r[3 * row + 1] * r[3 * row + 1] + r[3 * row + 2] * r[3 * row + 2], 1, 1e-9)
          << c.light[2] << " row " << row;
    // The box's corners sit symmetrically about the light's -z axis.
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const auto& corner : corners) {
      double q[3];
      for (int k = 0; k < 3; ++k)
        q[k] = (corner[0] - c.light[0]) * r[3 * k] + (corner[1] - c.light[1]) * r[3 * k + 1] +
               (corner[2] - c.light[2]) * r[3 * k + 2];
      for (int a = 0; a < 2; ++a) {
        const double angle = std::atan2(-q[a], -q[2]);
        lo[a] = std::min(lo[a], angle), hi[a] = std::max(hi[a], angle);
      }
    }
    EXPECT_NEAR(lo[0] + hi[0], 0, 1e-4) << c.light[2];
    EXPECT_NEAR(lo[1] + hi[1], 0, 1e-4) << c.light[2];
    const double* p = c.light;
    EXPECT_EQ(L.m[9], p[0]);
  }
}

}  // namespace
