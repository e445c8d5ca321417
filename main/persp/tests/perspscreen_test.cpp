// The projection screen: which pass draws it (mode, lens, transparency,
// sphere), which cameras a redraw asks, the flat and spherical grids and
// their clamped counts, and a screen drawn through its camera covering the
// view with the shot image.
#include "persp/perspscreen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "persp/pertexture.h"
#include "persp/tests/perspmeshgl.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Starts from a view that shows the image and is locked to the fixture's camera, so a test changes
// just the one condition it is about.
class PerspScreenTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    view->showImage = 1;
    view->lockObject = cam.row;
    view->showSolid = 0;
  }
  // The image hook is a global, so a fetch function left in it would still answer in later tests;
  // it is emptied before the base fixture goes.
  void TearDown() override {
    ThePerspShotImage = PerspShotImageHook{};
    PerspMeshGLTest::TearDown();
  }
  void Shot(int field, int value) { scene.SetInt(value, A_SHOT, 0, field); }
  void Camera(int field, int value) { scene.SetInt(value, A_OBJ, cam.row, field); }
  // The plan of both passes: -1 draw, else the result.
  std::pair<int, int> Passes(int row) {
    // The last argument picks the pass, 0 opaque and 1 transparent. The passes get separate plans,
    // so nothing the first one fills in can reach the second.
    ScreenPlan a, b;
    return {PlanProjectionScreen(view.get(), 0, row, 0, &a), PlanProjectionScreen(view.get(), 0, row, 1, &b)};
  }
};

TEST_F(PerspScreenTest, ThePassFollowsModeLensAndTransparency) {
  // In want the opaque pass comes first: {-1, 0} is drawn there, {2, -1} is put off by it and
  // drawn in the transparent pass, {0, 0} is drawn in neither.
  struct Case {
    const char* what;
    int mode, keepAlpha, bgEnable, roto, vr;
    double distortion;
    std::pair<int, int> want;
  } cases[] = {
      {"never", 0, 1, 0, 0, 0, 0.1, {0, 0}},
      {"automatic, straight, opaque", 1, 0, 0, 0, 0, 0, {0, 0}},
      {"automatic, distorting", 1, 0, 0, 0, 0, 0.1, {-1, 0}},
      {"automatic, transparent", 1, 1, 0, 0, 0, 0, {2, -1}},
      {"locked, opaque", 2, 0, 0, 0, 0, 0, {-1, 0}},
      {"always, keyed", 3, 0, 1, 0, 0, 0, {2, -1}},
      {"roto matte shown, flat", 2, 0, 0, 1, 0, 0, {2, -1}},
      {"roto matte shown, sphere", 2, 0, 0, 1, 1, 0, {-1, 0}},
      {"automatic sphere acts as locked", 1, 0, 0, 0, 1, 0, {-1, 0}},
      {"sphere never", 0, 0, 0, 0, 1, 0, {0, 0}},
      {"sphere, own alpha", 1, 1, 0, 0, 1, 0, {2, -1}},
  };
  // The cases share one scene and view, so every column is written each time, zeros included;
  // otherwise a flag from the case before would carry over. The lens type stays 1 throughout,
  // which leaves the distortion value alone to tell a straight lens from a distorting one.
  for (const Case& c : cases) {
    Camera(ObjF::PscnMode, c.mode);
    Shot(ShotF::KeepAlpha, c.keepAlpha);
    Shot(ShotF::BgEnable, c.bgEnable);
    Shot(ShotF::VrMode, c.vr);
    view->showRotoMask = c.roto;
    scene.SetInt(1, A_OBJ, cam.row, ObjF::AdvLensType);
    scene.SetDouble(c.distortion, A_OBJ, cam.row, ObjF::Distortion);
    EXPECT_EQ(Passes(cam.row), c.want) << c.what;
  }
}

TEST_F(PerspScreenTest, NothingWithoutTheImageWhilePickingOrForABadRow) {
  Camera(ObjF::PscnMode, 3);
  // The baseline: this screen does draw, so the zeros further down come from the condition changed
  // there.
  EXPECT_EQ(Passes(cam.row), (std::pair<int, int>{-1, 0}));
  // An object hosted by the camera stands for the camera.
  const int child = scene.NewObject(1).row;
  scene.SetInt(cam.row, A_OBJ, child, ObjF::Host);
  EXPECT_EQ(Passes(child), (std::pair<int, int>{-1, 0}));
  ScreenPlan plan;
  PlanProjectionScreen(view.get(), 0, child, 0, &plan);
  // The plan names the host's row, not the child's row that was asked for.
  EXPECT_EQ(plan.camera, cam.row);
  // The two rows just outside the valid range 0 .. count - 1.
  for (int row : {-1, scene.GetSafeCount(A_OBJ)}) EXPECT_EQ(Passes(row), (std::pair<int, int>{0, 0})) << row;
  // A camera whose shot row is gone, or whose hosts run in a circle.
  Camera(ObjF::Shot, 7);
  EXPECT_EQ(Passes(cam.row), (std::pair<int, int>{0, 0}));
  // The shot is made valid again first, so that the next zero can come only from the hosts.
  Camera(ObjF::Shot, 0);
  // Camera and child now host each other; the search for the camera has to give up rather than
  // follow the links forever.
  Camera(ObjF::Host, child);
  scene.SetInt(cam.row, A_OBJ, child, ObjF::Host);
  EXPECT_EQ(Passes(child), (std::pair<int, int>{0, 0}));
  Camera(ObjF::Host, cam.row);
  view->picking = 1;
  EXPECT_EQ(Passes(cam.row), (std::pair<int, int>{0, 0}));
  view->picking = 0;
  view->showImage = 0;
  EXPECT_EQ(Passes(cam.row), (std::pair<int, int>{0, 0}));
}

// The locked row comes last whatever its mode, after the other cameras in mode 3 in the order they
// were made. It is not listed twice: the first camera is in mode 3 too, yet appears once while
// locked.
TEST_F(PerspScreenTest, OtherCamerasAreAskedOnlyInModeThree) {
  const int second = scene.NewCamera().row, third = scene.NewCamera().row;
  scene.SetInt(3, A_OBJ, second, ObjF::PscnMode);
  scene.SetInt(2, A_OBJ, third, ObjF::PscnMode);
  Camera(ObjF::PscnMode, 3);
  EXPECT_EQ(ProjectionScreenCalls(view.get()), (std::vector<int>{second, cam.row}));
  // Without a lock the final entry is still there as -1, a row for which the plan gives 0 in both
  // passes.
  view->lockObject = -1;
  EXPECT_EQ(ProjectionScreenCalls(view.get()), (std::vector<int>{cam.row, second, -1}));
  view->lockObject = third;
  EXPECT_EQ(ProjectionScreenCalls(view.get()), (std::vector<int>{cam.row, second, third}));
}

// The counts are multiplied by 6 across and 4 down: 4 x 6 = 24 and 3 x 4 = 12 cells. Nodes number
// one more each way, 25 x 13.
TEST(ProjectionScreenGrid, ASphereOfFourByThreeHasTwentyFourByTwelveCells) {
  ScreenGrid g;
  ASSERT_TRUE(BuildSphereScreen(4, 3, 10, &g));
  EXPECT_EQ(g.NodeCount(), 25 * 13);
  // 24 x 12 cells of two triangles, three indices each.
  EXPECT_EQ(g.indices.count, 1728);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g.positions.get()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g.indices.get()) % 64, 0u);
  // Row 6, column 12 looks straight ahead; row 0 straight up.
  const float* ahead = g.positions.get() + 3 * (6 * 25 + 12);
  EXPECT_NEAR(ahead[0], 0, 1e-5);
  EXPECT_NEAR(ahead[1], 0, 1e-5);
  EXPECT_NEAR(ahead[2], -10, 1e-5);
  EXPECT_NEAR(g.texCoords.get()[2 * (6 * 25 + 12)], 0.5, 1e-7);
  EXPECT_NEAR(g.texCoords.get()[2 * (6 * 25 + 12) + 1], 0.5, 1e-7);
  EXPECT_NEAR(g.positions.get()[1], 10, 1e-5);
  for (int64_t k = 0; k < g.indices.count; ++k) ASSERT_LT(g.indices.get()[k], 25u * 13u);
}

TEST(ProjectionScreenGrid, AStraightScreenCoversTheFieldOfViewAtItsDistance) {
  // Half the width is R tan(30 degrees), about 5.77, and half the height is that over the aspect,
  // about 3.85.
  const double R = 10, a = 1.5, fov = 60 * kPi / 180, t = std::tan(fov / 2);
  ScreenGrid g;
  ASSERT_TRUE(BuildFlatScreen(4, 2, a, fov, R, nullptr, &g));
  ASSERT_EQ(g.NodeCount(), 15);
  // Of the 5 x 3 nodes, 0 is the top left, 4 the top right, 7 the centre and 14 the bottom right;
  // v is 1 along the top row.
  struct Corner {
    int node;
    double x, y, u, v;
  } corners[] = {{0, -R * t, R * t / a, 0, 1}, {4, R * t, R * t / a, 1, 1}, {10, -R * t, -R * t / a, 0, 0},
                 {14, R * t, -R * t / a, 1, 0}, {7, 0, 0, 0.5, 0.5}};
  for (const Corner& c : corners) {
    const float* p = g.positions.get() + 3 * c.node;
    EXPECT_NEAR(p[0], c.x, 1e-5) << c.node;
    EXPECT_NEAR(p[1], c.y, 1e-5) << c.node;
    EXPECT_NEAR(p[2], -R, 1e-5) << c.node;
    EXPECT_NEAR(g.texCoords.get()[2 * c.node], c.u, 1e-7) << c.node;
    EXPECT_NEAR(g.texCoords.get()[2 * c.node + 1], c.v, 1e-7) << c.node;
  }
  // The first cell: (below, below right, here) and (below right, right, here).
  const std::vector<uint32_t> first(g.indices.get(), g.indices.get() + 6);
  // With five nodes to a row, node 5 lies below node 0. Both triangles run counter-clockwise as
  // seen from the origin.
  EXPECT_EQ(first, (std::vector<uint32_t>{5, 6, 0, 6, 1, 0}));
  EXPECT_EQ(g.indices.count, 6 * 4 * 2);
}

TEST(ProjectionScreenGrid, ADistortingLensBendsTheNodesByItsUndistortion) {
  LensParams lens;
  lens.quadratic = 0.2;
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, 1.5);
  // At 90 degrees tan(fov / 2) is 1, so the undistorted screen at distance 1 would reach x = -1
  // and 1.
  const double fov = kPi / 2, f = 1;
  ScreenGrid g;
  ASSERT_TRUE(BuildFlatScreen(2, 2, 1.5, fov, 1, &eng, &g));
  double ideal[2];
  eng.Undistort(nullptr, -1, -1, f, ideal);
  // Without this check a lens that does nothing would satisfy the comparisons below.
  EXPECT_GT(std::fabs(ideal[0] + 1), 1e-3);  // the lens does move the corner
  EXPECT_NEAR(g.positions.get()[0], ideal[0], 1e-6);
  // The lens works with y down the image and in units of half the width, so y changes sign and is
  // divided by the aspect.
  EXPECT_NEAR(g.positions.get()[1], -ideal[1] / 1.5, 1e-6);
  EXPECT_NEAR(g.positions.get()[3 * 4], 0, 1e-6);  // the centre stays
}

// The count is taken as 64 bits, so values beyond the range of int clamp to 512 instead of
// wrapping.
TEST(ProjectionScreenGrid, GridCountsAreClampedAndZeroDrawsNothing) {
  struct Case {
    int64_t in;
    int want;
  } cases[] = {{-5, 0}, {0, 0}, {7, 7}, {512, 512}, {513, 512}, {INT_MAX, 512}, {INT64_MAX, 512}};
  for (const Case& c : cases) EXPECT_EQ(ClampScreenGrid(c.in), c.want) << c.in;
  ScreenGrid g;
  ASSERT_TRUE(BuildFlatScreen(600, 1, 1, 1, 1, nullptr, &g));
  EXPECT_EQ(g.NodeCount(), 513 * 2);
  EXPECT_EQ(g.indices.count, 6 * 512);
  // A count past the clamp no longer asks for gigabytes: 3072 x 4 cells.
  ASSERT_TRUE(BuildSphereScreen(INT_MAX, 1, 1, &g));
  EXPECT_EQ(g.NodeCount(), 3073 * 5);
  // The grid still holds the large sphere here, so an empty result also shows that a build
  // discards the old contents. An empty grid counts as success.
  for (auto counts : {std::pair<int, int>{0, 3}, {3, 0}, {-4, 2}}) {
    ASSERT_TRUE(BuildFlatScreen(counts.first, counts.second, 1, 1, 1, nullptr, &g));
    EXPECT_EQ(g.NodeCount(), 0);
    EXPECT_EQ(g.indices.count, 0);
  }
}

TEST_F(PerspScreenTest, ThroughItsCameraTheScreenCoversTheViewWithTheShot) {
  // A red image with a transparent variant.
  static int alphaWanted;
  alphaWanted = 0;
  ThePerspShotImage.fetch = [](QilI*, int, int, int, int flags, std::vector<uint8_t>* rgba, int* W, int* H) {
    *W = 8, *H = 6;
    rgba->assign(8 * 6 * 4, 0);
    for (size_t i = 0; i < rgba->size(); i += 4) (*rgba)[i] = 255, (*rgba)[i + 3] = alphaWanted ? 128 : 255;
    return true;
  };
  // The image gets the view's own aspect; with another the screen would not match the view's
  // edges.
  scene.SetDouble(double(w_) / h_, A_SHOT, 0, ShotF::ImageAspect);
  Camera(ObjF::PscnMode, 2);
  Camera(ObjF::PscnHGrid, 4);
  Camera(ObjF::PscnVGrid, 3);
  BeginLit();
  glDisable(GL_LIGHTING);
  EXPECT_EQ(view->DrawProjectionScreen(0, cam.row, 0), 1);
  EXPECT_EQ(view->DrawProjectionScreen(0, cam.row, 1), 0);
  std::vector<unsigned char> px = ReadBack();
  // Half a texel in from the edges (the image is 8 x 6 texels).
  for (auto at : {std::pair<int, int>{w_ / 2, h_ / 2}, {w_ / 16 + 1, h_ / 12 + 1}, {w_ - w_ / 16 - 2, h_ - h_ / 12 - 2}})
    EXPECT_EQ(Rgb(px, at.first, at.second), 0xFF0000u) << at.first << "," << at.second << " of " << w_ << "x" << h_;
  // An Automatic screen of a straight lens with a transparent image: the
  // opaque pass leaves it to the transparent one.
  Camera(ObjF::PscnMode, 1);
  Shot(ShotF::KeepAlpha, 1);
  alphaWanted = 1;
  BeginLit();
  glDisable(GL_LIGHTING);
  EXPECT_EQ(view->DrawProjectionScreen(0, cam.row, 0), 2);
  // The centre is still black, so the pass that returned 2 drew nothing.
  EXPECT_EQ(Rgb(ReadBack(), w_ / 2, h_ / 2), 0u);
  EXPECT_EQ(view->DrawProjectionScreen(0, cam.row, 1), 1);
  const uint32_t blended = Rgb(ReadBack(), w_ / 2, h_ / 2);
  // Red 255 at alpha 128 over black gives 255 x 128 / 255 = 128.
  EXPECT_NEAR(int(blended >> 16), 128, 2);
  // Starts as true, so a query that wrote nothing would fail the test.
  GLboolean blending = GL_TRUE;
  glGetBooleanv(GL_BLEND, &blending);
  EXPECT_FALSE(blending);
  float texture[16];
  glGetFloatv(GL_TEXTURE_MATRIX, texture);
  // Elements 0, 5, 10 and 15 are the diagonal: the texture matrix must be the identity again, or
  // later textured drawing would be shifted or scaled.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(texture[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
}

}  // namespace
