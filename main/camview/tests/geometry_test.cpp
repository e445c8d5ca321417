// The camera view's geometry: fitting, the pixel aspect in the two scales,
// the visible pixel range, zoom about a point with its limits, the zoom
// read-out, resizing about the centre and the fall-back to the active object.
#include "camview/tests/camtest.h"

namespace {

class GeometryTest : public CamTest {};

TEST_F(GeometryTest, ZoomOneFitsOneClientDimension) {
  struct Case {
    int w, h, cw, ch;
    double aspect, sx, sy;
  };
  const Case cases[] = {
      {1920, 1080, 960, 540, 16.0 / 9.0, 0.5, 0.5},   // exact fit
      {1920, 1080, 960, 1000, 16.0 / 9.0, 0.5, 0.5},  // narrower client: width decides
      {1920, 1080, 2000, 540, 16.0 / 9.0, 0.5, 0.5},  // wider client: height decides
      {1000, 1000, 500, 1000, 2.0, 0.5, 0.25},        // pixels twice as wide as tall
  };
  for (const Case& c : cases) {
    SetAspect(c.aspect);
    MakeView(c.w, c.h, c.cw, c.ch);
    EXPECT_DOUBLE_EQ(view->scaleX, c.sx) << c.cw << "x" << c.ch;
    EXPECT_DOUBLE_EQ(view->scaleY, c.sy) << c.cw << "x" << c.ch;
  }
}

TEST_F(GeometryTest, VisibleRangeIsClippedToImageAndClient) {
  SetAspect(1.0);
  MakeView(100, 100, 100, 100);
  view->panX = -10.5;  // 10.5 client pixels of the image hang off the left
  view->panY = 20;
  view->UpdateImageGeometry(100, 100);
  EXPECT_EQ(view->visX0, 11);
  EXPECT_EQ(view->visX1, 100);
  EXPECT_EQ(view->visY0, 0);
  EXPECT_EQ(view->visY1, 80);
  EXPECT_EQ(view->visRect[0], 1);  // -10.5 + 11, rounded
  EXPECT_EQ(view->visRect[3], 100);
}

TEST_F(GeometryTest, WheelNotchIsRootTwoAboutTheCursorAndStopsAtTheLimits) {
  SetAspect(16.0 / 9.0);
  MakeView(1920, 1080, 960, 540);
  const int cx = 300, cy = 200;
  double before[2], after[2];
  view->ClientToNDC(cx, cy, before);
  view->ZoomAt(120, cx, cy);
  EXPECT_NEAR(view->zoom, std::sqrt(2.0), 1e-12);
  view->ClientToNDC(cx, cy, after);
  EXPECT_NEAR(after[0], before[0], 1e-12);
  EXPECT_NEAR(after[1], before[1], 1e-12);
  for (int k = 0; k < 40; ++k) view->ZoomAt(120, cx, cy);
  EXPECT_DOUBLE_EQ(view->zoom, 64);
  for (int k = 0; k < 80; ++k) view->ZoomAt(-120, cx, cy);
  EXPECT_DOUBLE_EQ(view->zoom, 0.05);
}

TEST_F(GeometryTest, ZoomReadOutUsesTwoScalesOnlyForNonSquarePixels) {
  struct Case {
    double aspect;
    const char* text;
  };
  const Case cases[] = {
      {16.0 / 9.0, "Zoom: 50.0%"},
      {2.0, "X Zoom: 50.0%   Y Zoom: 44.4%"},  // wider pixels: the width fits, y shrinks
  };
  for (const Case& c : cases) {
    SetAspect(c.aspect);
    MakeView(1920, 1080, 960, 540);
    Str text;
    view->ZoomStatusText(&text);
    EXPECT_STREQ(text.Text(), c.text);
  }
}

TEST_F(GeometryTest, ResizeKeepsTheCentreImagePoint) {
  SetAspect(16.0 / 9.0);
  struct Case {
    int cw, ch;
  };
  const Case cases[] = {{1300, 800}, {400, 700}, {961, 541}};
  for (const Case& c : cases) {
    MakeView(1920, 1080, 960, 540);
    view->ZoomAt(240, 100, 100);  // an off-centre zoom moves the image under the centre
    double before[2], after[2];
    view->ClientToNDC(view->clientW / 2.0, view->clientH / 2.0, before);
    view->OnResize(c.cw, c.ch);
    view->ClientToNDC(view->clientW / 2.0, view->clientH / 2.0, after);
    EXPECT_NEAR(after[0], before[0], 1e-12) << c.cw << "x" << c.ch;
    EXPECT_NEAR(after[1], before[1], 1e-12) << c.cw << "x" << c.ch;
  }
}

TEST_F(GeometryTest, NdcAndClientRoundTrip) {
  SetAspect(2.0);
  MakeView(1000, 1000, 700, 300);
  view->panX = 12.25;
  view->panY = -7.5;
  view->UpdateImageGeometry(1000, 1000);
  const double pts[][2] = {{-1, -1}, {1, 1}, {0.3, -0.7}};
  for (const auto& p : pts) {
    double x, y, back[2];
    view->NDCToClient(p, &x, &y);
    view->ClientToNDC(x, y, back);
    EXPECT_NEAR(back[0], p[0], 1e-12);
    EXPECT_NEAR(back[1], p[1], 1e-12);
  }
  double x, y;
  const double left[2] = {-1, -1};
  view->NDCToClient(left, &x, &y);
  EXPECT_DOUBLE_EQ(x, 12.25);  // the image's left edge is at panX
  EXPECT_DOUBLE_EQ(y, -7.5);
}

TEST_F(GeometryTest, DeletedObjectFallsBackToTheActiveObjectAtZoomOne) {
  ObjRef moving = scene.NewObject(1);
  MakeView(1920, 1080, 960, 540);
  int row = moving.row;
  view->SetObject(&row);
  view->zoom = 8;
  view->objRuid = 0x7fffffffffffll;  // a unique id no row holds any more
  view->UpdateShotInfo();
  EXPECT_EQ(view->objRow, scene.activeObject.row);
  EXPECT_EQ(view->zoom, 1);
}

TEST_F(GeometryTest, MakeShotActiveKeepsThePlayRangeOnlyForTheSameShot) {
  ObjRef moving = scene.NewObject(1);  // on the camera's shot
  ObjRef other = scene.NewCamera();    // with a shot of its own
  struct Case {
    ObjRef shown;
    bool keeps;
  };
  const Case cases[] = {{moving, true}, {other, false}};
  for (const Case& c : cases) {
    SetActiveObject(&scene, &cam, 0);
    scene.playStart = 17;
    scene.playStop = 23;
    MakeView(100, 100, 100, 100);
    int row = c.shown.row;
    view->SetObject(&row);
    view->MakeShotActive();
    EXPECT_EQ(scene.activeObject.row, c.shown.row);
    EXPECT_EQ(scene.playStart == 17 && scene.playStop == 23, c.keeps) << c.shown.row;
  }
}

}  // namespace

// The docked views of a stereo pair: 0 shows the active eye, 1 its
// partner, 2 the left eye and 3 the right one; without a pair every
// instance shows the active object.
TEST_F(GeometryTest, DockedInstancesChooseTheirEyeOfAStereoPair) {
  scene.Begin(QM_BEGIN_TAG);
  const ObjRef right = scene.NewCamera();
  const int rightShot = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  for (int shot : {0, rightShot}) {
    scene.SetInt(0, A_SHOT, shot, ShotF::Start);
    scene.SetInt(99, A_SHOT, shot, ShotF::Stop);
  }
  scene.Accept("Two cameras");
  auto shownBy = [&](int instance) {
    CamView v(&scene, nullptr, instance);
    v.AttachToActiveObject();
    return v.objRow;
  };
  scene.activeObject = cam;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shownBy(i), cam.row) << "no pair, instance " << i;
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
  ASSERT_EQ(scene.GetStereoPartnerObj(cam).row, right.row);
  struct Case {
    ObjRef active;
    int shown[4];
  };
  const Case cases[] = {{cam, {cam.row, right.row, cam.row, right.row}},
                        {right, {right.row, cam.row, cam.row, right.row}}};
  for (const Case& c : cases) {
    scene.activeObject = c.active;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shownBy(i), c.shown[i]) << "active " << c.active.row << ", instance " << i;
  }
}
