// Lights, flexes and 2-D curves in the camera view: the light ring's pick
// band, rays of unsolved trackers, solved flexes without control squares
// and curves disabled at the frame.
#include <vector>

#include "camview/camflex.h"
#include "camview/camlayers.h"
#include "camview/map3d.h"
#include "camview/tests/camtest.h"
#include "scene/types/datatypes.h"
#include "scene/selection.h"
#include "scene/things.h"

namespace {

class CountingSink : public CamLayerSink {
 public:
  void Polyline(const POINT*, int n, COLORREF, double, bool) override { lines.push_back(n); }
  void FillBox(int, int, int, int, COLORREF) override { ++boxes; }
  SIZE MeasureText(const char*, bool) override { return SIZE{0, 0}; }
  void TextAt(int, int, const char*, COLORREF, bool) override {}
  void TextInBox(const RECT&, const char*, COLORREF, bool) override {}
  std::vector<int> lines;
  int boxes = 0;
};

class FlexTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    SquareView(200);
    map = MakeMap(0);
    scene.currentFrame = 0;
  }
  // A shown light straight ahead of the camera: client (100, 100).
  int Light() {
    const int l = scene.GetSafeCount(A_LIGHT);
    scene.NewNodeTab(A_LIGHT, l);
    scene.SetInt(1, A_LIGHT, l, LightF::Show);
    scene.SetInt(2, A_LIGHT, l, LightF::TimeMode);
    const Vector at{0, 0, -10};
    scene.Set(DT_VECTOR, &at, sizeof at, A_LIGHT, l, LightF::FixedPos);
    return l;
  }
  std::unique_ptr<Map3DCamView> map;
};

TEST_F(FlexTest, LightRingIsPickedOnItsBandOnly) {
  const int l = Light();
  const int w = PrefInt(363);
  struct Case {
    int dx;
    bool hit;
  };
  const Case cases[] = {{0, false}, {8, true}, {8 + w, true}, {8 + w + 1, false}};
  for (const Case& k : cases) {
    int ray = 99;
    EXPECT_EQ(PickLightInView(&scene, POINT{100 + k.dx, 100}, l, 0, map.get(), &ray), k.hit ? 1 : 0) << k.dx;
    if (k.hit) { EXPECT_EQ(ray, -1); }
  }
  scene.SetInt(0, A_LIGHT, l, LightF::Show);
  int ray = 0;
  EXPECT_EQ(PickLightInView(&scene, POINT{108, 100}, l, 0, map.get(), &ray), 0);
}

TEST_F(FlexTest, RayWithAnUnsolvedTrackerIsNeitherDrawnNorPicked) {
  const int l = Light();
  const int a = scene.CreateTracker(cam.row), b = scene.CreateTracker(cam.row);
  scene.SetSolvedPos3D(a, Vector{-2, 0, -10}, 1);
  scene.SetSolvedPos3D(b, Vector{2, 0, -10}, 1);
  const int none = -1;
  scene.NewList(DT_INT, &none, 4, A_LIGHT, l, LightF::Trackers);
  scene.NewList(DT_INT, &none, 4, A_LIGHT, l, LightF::Trackers2);
  scene.Set(DT_INT, &a, 4, A_LIGHT, l, LightF::Trackers, 0);
  scene.Set(DT_INT, &b, 4, A_LIGHT, l, LightF::Trackers2, 0);
  for (int solved = 1; solved >= 0; --solved) {
    scene.SetInt(solved, A_TRACKER, b, TrkF::SolveState);
    CountingSink sink;
    DrawLightInView(&scene, l, 0, &sink, map.get());
    EXPECT_EQ(sink.lines.size(), solved ? 3u : 1u);  // ring, shaft and head
    int ray = 99;
    // On the shaft, well away from the ring.
    EXPECT_EQ(PickLightInView(&scene, POINT{75, 100}, l, 0, map.get(), &ray), solved) << solved;
    if (solved) { EXPECT_EQ(ray, 0); }
  }
}

// The selection cannot name a flex yet, so the selected flex's control
// squares are out of reach here; its curve and shown end handles are not.
TEST_F(FlexTest, FlexCurveAndItsShownEndHandle) {
  scene.viewFlags = 1u << 13;
  const int f = scene.GetSafeCount(A_FLEX);
  scene.NewNodeTab(A_FLEX, f);
  scene.SetInt(1, A_FLEX, f, FlexF::Shown);
  const Vector p0{-1, 0, -10}, p1{0, 1, -10}, p2{1, 0, -10};
  scene.NewList(DT_VECTOR, &p0, sizeof p0, A_FLEX, f, FlexF::SeedPoints);
  scene.Set(DT_VECTOR, &p0, sizeof p0, A_FLEX, f, FlexF::SeedPoints, 0);
  scene.Set(DT_VECTOR, &p1, sizeof p1, A_FLEX, f, FlexF::SeedPoints, 1);
  scene.Set(DT_VECTOR, &p2, sizeof p2, A_FLEX, f, FlexF::SeedPoints, 2);
  scene.SetInt(1, A_FLEX, f, FlexF::ShowStart);
  scene.Set(DT_VECTOR, &p0, sizeof p0, A_FLEX, f, FlexF::StartHandle);
  CountingSink unsolved;
  DrawFlexesInView(&scene, &unsolved, 0, map.get());
  ASSERT_EQ(unsolved.lines.size(), 1u);
  EXPECT_EQ(unsolved.lines[0], 24 * 3 + 1);
  EXPECT_EQ(unsolved.boxes, 1);
  scene.NewList(DT_VECTOR, &p0, sizeof p0, A_FLEX, f, FlexF::SolvedPoints);
  scene.Set(DT_VECTOR, &p0, sizeof p0, A_FLEX, f, FlexF::SolvedPoints, 0);
  scene.Set(DT_VECTOR, &p2, sizeof p2, A_FLEX, f, FlexF::SolvedPoints, 1);
  CountingSink solved;
  DrawFlexesInView(&scene, &solved, 0, map.get());
  ASSERT_EQ(solved.lines.size(), 1u);
  EXPECT_EQ(solved.lines[0], 24 * 2 + 1);  // through the solved points
  EXPECT_EQ(solved.boxes, 1);
  scene.viewFlags = 0;
  CountingSink hidden;
  DrawFlexesInView(&scene, &hidden, 0, map.get());
  EXPECT_TRUE(hidden.lines.empty());
}

TEST_F(FlexTest, CurveDisabledAtTheFrameCannotBePicked) {
  scene.viewFlags = 1u << 14;
  const int c = AddCurve({{-0.5f, 0}, {0, 0}, {0.5f, 0}}, 0, 5);
  CamCurveHit hit;
  ASSERT_TRUE(PickCurveInView(view.get(), POINT{75, 100}, 0, 3, &hit));
  EXPECT_EQ(hit.row, c);
  EXPECT_EQ(hit.part, 0xFFFF);
  EXPECT_FALSE(PickCurveInView(view.get(), POINT{75, 100}, 0, 6, &hit));
  EXPECT_FALSE(PickCurveInView(view.get(), POINT{75, 150}, 0, 3, &hit));
}

}  // namespace
