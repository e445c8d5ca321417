// Lasso selection: the rectangle form, trackers inside the lasso with the
// press's selection kept, shrinking, Control, spline points and meshes.
#include <cmath>
#include <vector>

#include "camview/camlasso.h"
#include "camview/splineoutline.h"
#include "camview/map3d.h"
#include "camview/tests/camtest.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "tracker/access/trackeraxs.h"

namespace {

class LassoTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    SquareView(200);
    scene.currentFrame = 1;
    scene.currentPanel = -1;
    scene.activeObject = cam;
    scene.camDrag.lassoPts.Clear();
  }
  void TearDown() override {
    scene.camDrag.lassoPts.Clear();
    CamTest::TearDown();
  }
  int Tracker(double u, double v) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 1, true);
    scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid | kTrkKey, u, v, false, 1.0);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    return t;
  }
  // The press at `from`, then moves through `path`, as the mouse handling
  // does: the lasso starts with the press point and the selection of the
  // press is the sub-start every step goes back to.
  int Drag(POINT from, const std::vector<POINT>& path, WPARAM keys = 0) {
    Tab<Point>& lasso = scene.camDrag.lassoPts;
    double ndc[2];
    view->ClientToNDC(from.x, from.y, ndc);
    lasso.Add(Point{ndc[0], ndc[1]});
    const int mondo = scene.mondoDepth;
    scene.mondoDepth = 0;  // record, so each step can go back to the press
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSubStart();
    int mode = kLassoMode;
    for (const POINT& p : path) CamLassoStep(view.get(), p, &mode, keys);
    scene.Accept("Lasso");
    scene.mondoDepth = mondo;
    lasso.Clear();
    return mode;
  }
  bool Selected(int t) { return scene.GetInt(A_TRACKER, t, TrkF::Selected) != 0; }
  // The selected spline: points at x 0, 0.1, 0, 0.5, -0.9 on y 0.
  int Spline() {
    const int sp = scene.GetSafeCount(A_SPLINE);
    scene.NewNodeTab(A_SPLINE, sp);
    scene.NewNodeTab(A_SPLINEVTX, sp);
    scene.SetInt(0, A_SPLINE, sp, SplF::Shot);
    scene.SetInt(sp, A_SCENE, ScnF::SelectedSpline);
    // The centre, the handle (1, 0): outline vertices as stored.
    const float xs[] = {0.0f, 1.0f, 0.0f, 0.5f, -0.9f};
    for (int i = 0; i < 5; ++i) {
      const RotoKey key{1, xs[i], 0};
      scene.NewList(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i);
      scene.Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i, 1);
    }
    return sp;
  }
  // Selects every point of the spline.
  void SelectAll(int sp) {
    const int one = 1;
    scene.NewList(DT_INT, &one, 4, A_SPLINE, sp, SplF::SelectedPoints);
    for (int i = 0; i < 5; ++i) scene.Set(DT_INT, &one, 4, A_SPLINE, sp, SplF::SelectedPoints, i);
  }
  int SelectedPoint(int sp, int i) {
    return i < scene.GetSafeCount(A_SPLINE, sp, SplF::SelectedPoints) ? scene.GetInt(A_SPLINE, sp, SplF::SelectedPoints, i) : 0;
  }
};

TEST_F(LassoTest, LassoToRectMakesTheCornersOfTwoOrFivePoints) {
  scene.ui.rectangularLasso = 1;
  struct Case {
    int count, expected;
  };
  const Case cases[] = {{1, 1}, {2, 4}, {3, 3}, {4, 4}, {5, 4}};
  for (const Case& k : cases) {
    Tab<Point> pts;
    for (int i = 0; i < k.count; ++i) pts.Add(Point{0.1 * i, -0.1 * i});
    LassoToRect(&scene, &pts, -1);
    ASSERT_EQ(pts.Count(), k.expected) << k.count;
    if (k.count == 2 || k.count == 5) {
      const double x1 = 0.1 * (k.count - 1), y1 = -0.1 * (k.count - 1);
      EXPECT_EQ(pts[1].x, 0);
      EXPECT_DOUBLE_EQ(pts[1].y, y1);
      EXPECT_DOUBLE_EQ(pts[2].x, x1);
      EXPECT_DOUBLE_EQ(pts[3].y, 0);
    }
  }
  Tab<Point> two;
  two.Add(Point{0, 0});
  two.Add(Point{1, 1});
  LassoToRect(&scene, &two, 0);  // freehand asked for: untouched
  EXPECT_EQ(two.Count(), 2);
}

TEST_F(LassoTest, RectangleLassoSelectsExactlyTheRectangle) {
  scene.ui.rectangularLasso = 1;
  // Client (x, y) = ((u + 1) * 100, (v + 1) * 100).
  const int in = Tracker(-0.5, -0.5), outRight = Tracker(0.1, -0.5), outBelow = Tracker(-0.5, 0.1);
  // However the mouse wandered, the last point spans the rectangle.
  Drag(POINT{20, 20}, {POINT{190, 30}, POINT{30, 190}, POINT{90, 90}});
  EXPECT_TRUE(Selected(in));
  EXPECT_FALSE(Selected(outRight));
  EXPECT_FALSE(Selected(outBelow));
}

TEST_F(LassoTest, EachStepStartsFromThePressSelection) {
  scene.ui.rectangularLasso = 1;
  const int before = Tracker(0.8, 0.8), passed = Tracker(-0.5, -0.5);
  scene.SetSelected(before, 1);  // selected before the press (Shift keeps it)
  Drag(POINT{20, 20}, {POINT{90, 90}, POINT{40, 40}});  // grows over `passed`, then shrinks off it
  EXPECT_TRUE(Selected(before));
  EXPECT_FALSE(Selected(passed));
}

TEST_F(LassoTest, ControlSwitchesToMode88) {
  Tracker(0, 0);
  EXPECT_EQ(Drag(POINT{10, 10}, {POINT{190, 10}, POINT{190, 190}}, 0), kLassoMode);
  EXPECT_EQ(Drag(POINT{10, 10}, {POINT{190, 10}, POINT{190, 190}}, MK_CONTROL), kLassoCtrlMode);
}

// A lasso of fewer than three corners encloses nothing: a replacing lasso
// of none, one or two points (closed or not) deselects the point it lies on.
TEST_F(LassoTest, ALassoOfTwoPointsOrFewerEnclosesNothing) {
  const int sp = Spline();
  const std::vector<std::vector<Point>> lassos = {
      {}, {Point{0, 0}}, {Point{0, 0}, Point{0, 0}}, {Point{-0.2, 0}, Point{0.2, 0}},
      {Point{-0.2, 0}, Point{0.2, 0}, Point{-0.2, 0}}};
  for (const auto& points : lassos) {
    SelectAll(sp);
    Tab<Point> lasso;
    for (Point p : points) lasso.Add(p);
    LassoSplinePoints(&scene, lasso, 0);
    EXPECT_EQ(SelectedPoint(sp, 2), 0) << points.size() << " points";
  }
}

TEST_F(LassoTest, SplinePointsFromTheThirdOnFollowTheMode) {
  const int sp = Spline();  // 0 and 1 inside, 2 inside, 3 outside, 4 outside
  Tab<Point> lasso;
  for (Point p : {Point{-0.2, -0.2}, Point{0.2, -0.2}, Point{0.2, 0.2}, Point{-0.2, 0.2}, Point{-0.2, -0.2}}) lasso.Add(p);
  auto selected = [&](int i) { return SelectedPoint(sp, i); };
  const int one = 1;
  SelectAll(sp);
  LassoSplinePoints(&scene, lasso, 0);  // replace
  EXPECT_EQ(selected(0), 1);  // never changed
  EXPECT_EQ(selected(1), 1);
  EXPECT_EQ(selected(2), 1);
  EXPECT_EQ(selected(3), 0);
  scene.Set(DT_INT, &one, 4, A_SPLINE, sp, SplF::SelectedPoints, 4);
  LassoSplinePoints(&scene, lasso, 1);  // add keeps point 4
  EXPECT_EQ(selected(4), 1);
  LassoSplinePoints(&scene, lasso, 2);  // remove takes point 2 off
  EXPECT_EQ(selected(2), 0);
  EXPECT_EQ(selected(4), 1);
}

TEST_F(LassoTest, MeshIsSelectedByItsBoxCentreOnly) {
  std::vector<int> picked;
  static std::vector<int>* sink = nullptr;
  sink = &picked;
  InstallCamMeshSelect([](QilI*, int mesh) { sink->push_back(mesh); });
  auto mesh = [&](Vector lo, Vector hi) {
    const int m = scene.GetSafeCount(A_MESH);
    scene.NewNodeTab(A_MESH, m);
    scene.SetInt(1, A_MESH, m, MeshF::Show);
    scene.SetInt(-1, A_MESH, m, MeshF::Parent);
    const Transform id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    scene.Set(DT_TRANSFORM, &id, sizeof id, A_MESH, m, MeshF::Xform);
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    return m;
  };
  const int centred = mesh(Vector{-1, -1, -11}, Vector{1, 1, -9});
  mesh(Vector{-1, -1, -11}, Vector{9, 1, -9});   // reaches in, centre outside
  mesh(Vector{1, 1, -9}, Vector{-1, -1, -11});   // an invalid box
  Tab<Point> lasso;
  for (Point p : {Point{-0.3, -0.3}, Point{0.3, -0.3}, Point{0.3, 0.3}, Point{-0.3, 0.3}, Point{-0.3, -0.3}}) lasso.Add(p);
  Map3DCamView map(view.get());
  ObjRef c = cam;
  map.Setup(nullptr, 1, &c);
  LassoMeshes(view.get(), &map, lasso);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], centred);
  InstallCamMeshSelect(nullptr);
}

// A far mesh follows its camera by position only: the lasso takes it where
// it is drawn, not where the camera's turn would carry it.
TEST_F(LassoTest, AFarMeshIsLassoedWhereItIsDrawn) {
  std::vector<int> picked;
  static std::vector<int>* sink = nullptr;
  sink = &picked;
  InstallCamMeshSelect([](QilI*, int mesh) { sink->push_back(mesh); });
  HexKey key{0.5, 0.2, 0, 0, 0.15, 0, 2, DefaultPathKeyTypes};
  scene.SetObjPathKey(cam, 1, &key, kPathSolved);
  OldTransformKey pose{};
  scene.GetObjPose(cam, 1, &pose, kPathSolvedElseSeed);
  const double* r = pose.xform.m;
  // The box centre 10 units straight ahead of the camera, as an offset.
  const Vector centre{-10 * r[6], -10 * r[7], -10 * r[8]};
  const int m = scene.GetSafeCount(A_MESH);
  scene.NewNodeTab(A_MESH, m);
  scene.SetInt(1, A_MESH, m, MeshF::Show);
  scene.SetInt(cam.row, A_MESH, m, MeshF::Parent);
  scene.SetInt(1, A_MESH, m, MeshF::IsFar);
  const Transform id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  scene.Set(DT_TRANSFORM, &id, sizeof id, A_MESH, m, MeshF::Xform);
  const Vector lo{centre.x - 1, centre.y - 1, centre.z - 1}, hi{centre.x + 1, centre.y + 1, centre.z + 1};
  scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
  scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
  const double drawn[3] = {centre.x + r[9], centre.y + r[10], centre.z + r[11]};
  const double turned[3] = {centre.x * r[0] + centre.y * r[3] + centre.z * r[6] + r[9],
                            centre.x * r[1] + centre.y * r[4] + centre.z * r[7] + r[10],
                            centre.x * r[2] + centre.y * r[5] + centre.z * r[8] + r[11]};
  Map3DCamView map(view.get());
  ObjRef c = cam;
  map.Setup(nullptr, 1, &c);
  double at[2], other[2];
  ASSERT_TRUE(map.WorldToNormalized(drawn, at));
  if (map.WorldToNormalized(turned, other)) {
    ASSERT_GT(std::hypot(at[0] - other[0], at[1] - other[1]), 0.3);
  }
  Tab<Point> lasso;
  for (Point p : {Point{at[0] - 0.1, at[1] - 0.1}, Point{at[0] + 0.1, at[1] - 0.1}, Point{at[0] + 0.1, at[1] + 0.1},
                  Point{at[0] - 0.1, at[1] + 0.1}, Point{at[0] - 0.1, at[1] - 0.1}})
    lasso.Add(p);
  LassoMeshes(view.get(), &map, lasso);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], m);
  InstallCamMeshSelect(nullptr);
}

}  // namespace
