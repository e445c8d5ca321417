// The camera mappings: projection through the view, the shot and the
// normalised form; depth 0 and points behind; the anamorphic division;
// 360-VR shots; nearest with ties to even; the near clip.
#include "camview/map3d.h"

#include "camview/tests/camtest.h"
#include "scene/lens/lenseng.h"

namespace {

class Map3DTest : public CamTest {};

TEST_F(Map3DTest, PointAheadLandsOnTheImageCentre) {
  MakeView(1920, 1080, 1920, 1080);
  view->panX = view->panY = 0;
  view->scaleX = view->scaleY = 1;
  Map3DCamView map(view.get());
  ObjRef camera{-1};
  map.Setup(nullptr, kMap3DCurrentFrame, &camera);
  EXPECT_EQ(camera.row, cam.row);  // the default camera is written back
  const double p[3] = {0, 0, -1};
  Map3DPixel px;
  int front = -1;
  EXPECT_EQ(map.ProjectPoint(p, &px, &front), 1);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(px.x, 960);
  EXPECT_EQ(px.y, 540);
  double ndc[2];
  EXPECT_EQ(map.WorldToNormalized(p, ndc), 1);
  EXPECT_NEAR(ndc[0], 0, 1e-12);  // the stored pose carries rounding
  EXPECT_NEAR(ndc[1], 0, 1e-12);
}

// A distorting lens: the normalised position (what the scripts' projections
// answer) is the lens engine's image of the pinhole position, and the shot
// view's pixel follows it.
TEST_F(Map3DTest, DistortingLensMovesThePointAsTheLensEngineDoes) {
  scene.SetDouble(0.1, A_OBJ, cam.row, ObjF::Distortion);
  scene.SetDouble(-0.02, A_OBJ, cam.row, ObjF::Cubic);
  const double p[3] = {0.6, -0.3, -2};
  Map3DUV map(&scene);
  ObjRef camera = cam;
  map.Setup(nullptr, 0, &camera);
  double ndc[2];
  ASSERT_EQ(map.WorldToNormalized(p, ndc), 1);
  const double aspect = 16.0 / 9.0, f = 1;  // 90 degrees
  LensParams lens;
  scene.GetObjLens(cam, 0, &lens);
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, aspect);
  double seen[2];
  eng.Distort(nullptr, f * p[0] / -p[2], -aspect * f * p[1] / -p[2], f, seen);
  // A hundredth of a pixel of a 1920-pixel-wide image.
  EXPECT_NEAR(ndc[0], seen[0], 0.01 / 960);
  EXPECT_NEAR(ndc[1], seen[1], 0.01 / 960);
  EXPECT_GT(std::fabs(ndc[0] - f * p[0] / -p[2]), 0.005);  // the lens moved it
}

TEST_F(Map3DTest, ShotViewRoundsTiesToEven) {
  scene.shotImages.SetCount(1);
  scene.shotImages[0] = nullptr;
  Map3DShotView map(&scene, cam.row, 2);
  map.vrWidth = 1920;
  map.vrHeight = 1080;
  ObjRef camera = cam;
  map.Setup(nullptr, 0, &camera);
  const double p[3] = {0, 0, -1};
  Map3DPixel px;
  EXPECT_EQ(map.ProjectPoint(p, &px, nullptr), 1);
  EXPECT_EQ(px.x, 960);  // nearest(959.5)
  EXPECT_EQ(px.y, 540);  // nearest(539.5)
  EXPECT_EQ(map.GetScaleX(), 2);
  EXPECT_EQ(map.GetCamera(), cam.row);
  scene.shotImages.SetCount(0);
}

TEST_F(Map3DTest, DepthZeroAndBehindAreNotVisible) {
  MakeView(1920, 1080, 1920, 1080);
  Map3DCamView map(view.get());
  map.Setup(nullptr, 0, nullptr);
  struct Case {
    double p[3];
    int front;
    double ndcX;  // before distortion
  };
  const Case cases[] = {
      {{0.5, 0, 0}, 0, 0.0},   // on the image plane: (0, 0)
      {{0.5, 0, 1}, 0, -0.5},  // behind: divided coordinates
      {{0.5, 0, -1}, 1, 0.5},  // ahead
  };
  for (const Case& c : cases) {
    Map3DPixel px;
    int front = -1;
    EXPECT_EQ(map.ProjectPoint(c.p, &px, &front), c.front) << c.p[2];
    EXPECT_EQ(front, c.front) << c.p[2];
    double ndc[2];
    map.WorldToNormalized(c.p, ndc);
    EXPECT_DOUBLE_EQ(ndc[0], c.ndcX) << c.p[2];
  }
}

TEST_F(Map3DTest, AnamorphicDistanceDividesOnlyY) {
  SetAspect(1.0);
  scene.SetObjAnamorphicDistanceKey(cam, 0, 1.0);
  MakeView(1000, 1000, 1000, 1000);
  Map3DCamView map(view.get());
  map.Setup(nullptr, 0, nullptr);
  EXPECT_DOUBLE_EQ(map.anamorphic, 1.0);
  const double p[3] = {0.5, 0.5, -1};  // depth 1, depth + a = 2
  double ndc[2];
  EXPECT_EQ(map.WorldToNormalized(p, ndc), 1);
  EXPECT_DOUBLE_EQ(ndc[0], 0.5);
  EXPECT_DOUBLE_EQ(ndc[1], -0.25);  // camera +Y is image up
  scene.SetObjAnamorphicDistanceKey(cam, 0, -1.0);
  map.Setup(nullptr, 0, nullptr);
  Map3DPixel px;
  int front = -1;
  EXPECT_EQ(map.ProjectPoint(p, &px, &front), 0);  // depth + a = 0
  EXPECT_EQ(front, 0);
  EXPECT_EQ(map.WorldToNormalized(p, ndc), 0);
  EXPECT_EQ(ndc[0], 0);
  EXPECT_EQ(ndc[1], 0);
}

TEST_F(Map3DTest, Vr360MapsStraightAheadToTheCentreAndBehindStaysVisible) {
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  MakeView(2000, 1000, 2000, 1000);
  view->scaleX = view->scaleY = 1;
  view->panX = view->panY = 0;
  Map3DCamView map(view.get());
  map.Setup(nullptr, 0, nullptr);
  map.vrWidth = 2000;  // no shot images here: the size the images would give
  map.vrHeight = 1000;
  EXPECT_EQ(map.Is360VR(), 1);
  const double ahead[3] = {0, 0, -5}, behind[3] = {0, 0, 5};
  Map3DPixel px;
  int front = 7;
  EXPECT_EQ(map.ProjectPoint(ahead, &px, &front), 1);
  EXPECT_EQ(px.x, 1000);
  EXPECT_EQ(px.y, 500);
  EXPECT_EQ(front, 7);  // untouched
  EXPECT_EQ(map.ProjectPoint(behind, &px, nullptr), 1);
  double ndc[2];
  EXPECT_EQ(map.WorldToNormalized(ahead, ndc), 1);
  EXPECT_NEAR(ndc[0], 0, 1e-15);
  EXPECT_NEAR(ndc[1], 0, 1e-15);
}

TEST_F(Map3DTest, MovingObjectResolvesToItsHostCamera) {
  ObjRef moving = scene.NewObject(1);
  MakeView(100, 100, 100, 100);
  Map3DCamView map(view.get());
  ObjRef camera = moving;
  map.Setup(nullptr, 0, &camera);
  EXPECT_EQ(camera.row, cam.row);
}

TEST_F(Map3DTest, NearClipFromSceneElsePreferenceTimesWorldSize) {
  MakeView(100, 100, 100, 100);
  Map3DCamView map(view.get());
  map.Setup(nullptr, 0, nullptr);
  scene.SetDouble(0.0, A_SCENE, ScnF::PerspNear);
  scene.SetDouble(50.0, A_OBJ, cam.row, ObjF::WorldSize);
  TheWFPrefs->Begin("near clip");
  TheWFPrefs->SetDouble(397, 0.1);
  EXPECT_DOUBLE_EQ(map.GetNearClip(), 5.0);
  TheWFPrefs->Cancel();
  scene.SetDouble(2.5, A_SCENE, ScnF::PerspNear);
  EXPECT_DOUBLE_EQ(map.GetNearClip(), 2.5);
}

TEST(Map3DNearest, TiesToEvenAndOutOfRange) {
  struct Case {
    double t;
    int32_t want;
  };
  const Case cases[] = {{959.5, 960}, {960.5, 960},      {-0.5, 0},
                        {-1.5, -2},   {1e12, INT32_MIN}, {NAN, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(Map3DNearest(c.t), c.want) << c.t;
}

}  // namespace
