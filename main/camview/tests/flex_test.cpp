// Lights, flexes and 2-D curves in the camera view: the light ring's pick
// band, rays of unsolved trackers, solved flexes without control squares,
// curves disabled at the frame, the order in which a click finds a flex
// among the other items, and flexes carried by a moving object.
#include <memory>
#include <vector>

#include "camview/camflex.h"
#include "camview/camlayers.h"
#include "camview/map3d.h"
#include "camview/tests/camtest.h"
#include "curves/access/flexthing.h"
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
  // What a click at (x, y) picks: its kind, row and part; kind 0 for none.
  struct Picked {
    int kind = 0, row = -1, part = 0;
  };
  Picked PickAt(int x, int y) {
    std::unique_ptr<Thing> item{view->PickThing(0, POINT{x, y})};
    if (!item) return Picked{};
    const int kind = item->GetKind();
    return kind == KIND_TRACKER ? Picked{kind, item->GetTracker(), 0}
                                : Picked{kind, item->GetIndex(), item->GetPart()};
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

// An unselected flex: its curve and its shown end handle.
TEST_F(FlexTest, FlexCurveAndItsShownEndHandle) {
  scene.viewFlags = 1u << 13;
  const Vector p0{-1, 0, -10}, p1{0, 1, -10}, p2{1, 0, -10};
  const int f = AddFlex({p0, p1, p2});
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

// A flex along client row 100 from x 50 to 150, its middle control point at
// (100, 100), its start handle shown at (50, 150), a tracker on it at
// (140, 100) and a 2-D curve along row 140: a click finds the flex only
// where nothing else lies, a selected unsolved flex by its control points
// too, and never while flexes are hidden.
TEST_F(FlexTest, AClickFindsAFlexAfterTrackersAndCurves) {
  scene.viewFlags = (1u << 5) | (1u << 13) | (1u << 14);
  const int f = AddFlex({{-1, 0, -2}, {0, 0, -2}, {1, 0, -2}});
  scene.SetInt(1, A_FLEX, f, FlexF::ShowStart);
  const Vector start{-1, -1, -2};
  scene.Set(DT_VECTOR, &start, sizeof start, A_FLEX, f, FlexF::StartHandle);
  const int curve = AddCurve({{-0.5f, 0.4f}, {0.5f, 0.4f}}, 0, 50);  // along row 140
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  scene.SetKey(t, 0, 0.4, 0, false);  // client (140, 100)
  scene.TrackFrame(t, 0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  struct Case {
    const char* what;
    unsigned flags;
    bool selected;
    int x, y;
    Picked want;
  } cases[] = {
      {"the flex's body", scene.viewFlags, false, 75, 100, {KIND_FLEX, f, kFlexWhole}},
      {"its start handle", scene.viewFlags, false, 50, 150, {KIND_FLEX, f, kFlexStart}},
      {"a control point, unselected", scene.viewFlags, false, 100, 96, {KIND_FLEX, f, kFlexWhole}},
      {"a control point, selected", scene.viewFlags, true, 100, 96, {KIND_FLEX, f, 1}},
      {"the tracker over it", scene.viewFlags, false, 140, 100, {KIND_TRACKER, t, 0}},
      {"the curve", scene.viewFlags, false, 75, 140, {KIND_CURVE, curve, kFlexWhole}},
      {"flexes hidden", scene.viewFlags & ~(1u << 13), false, 75, 100, {}},
      {"beside it", scene.viewFlags, false, 75, 120, {}},
  };
  for (const Case& c : cases) {
    scene.viewFlags = c.flags;
    FlexThing whole(&scene, FlexThingCode(f));
    SelectThing(&scene, c.selected ? &whole : nullptr);
    const Picked got = PickAt(c.x, c.y);
    EXPECT_EQ(got.kind, c.want.kind) << c.what;
    EXPECT_EQ(got.row, c.want.row) << c.what;
    EXPECT_EQ(got.part, c.want.part) << c.what;
    scene.viewFlags = (1u << 5) | (1u << 13) | (1u << 14);
  }
}

// A flex on a moving object is drawn and picked where its host carries it:
// its points and its end handle move with the object's pose.
TEST_F(FlexTest, AHostedFlexIsPickedWhereItsHostCarriesIt) {
  scene.viewFlags = 1u << 13;
  const ObjRef moving = scene.NewObject(1);
  OldTransformKey up{};
  up.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0}};  // half a unit up
  up.state = 2;
  scene.SetObjPose(moving, 0, &up, kPathSolved);
  const int f = AddFlex({{-1, 0, -2}, {0, 0, -2}, {1, 0, -2}}, moving.row);
  scene.SetInt(1, A_FLEX, f, FlexF::ShowEnd);
  const Vector end{1, -1, -2};
  scene.Set(DT_VECTOR, &end, sizeof end, A_FLEX, f, FlexF::EndHandle);
  CamCurveHit hit;
  EXPECT_FALSE(PickFlexInView(&scene, POINT{75, 100}, 0, map.get(), &hit)) << "where it lies unhosted";
  ASSERT_TRUE(PickFlexInView(&scene, POINT{75, 75}, 0, map.get(), &hit));
  EXPECT_EQ(hit.part, kCamCurveWhole);
  ASSERT_TRUE(PickFlexInView(&scene, POINT{150, 125}, 0, map.get(), &hit));
  EXPECT_EQ(hit.part, kFlexEnd);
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
