// The alpha painting modes: strokes made by dragging, loops kept closed,
// pen points one per click and the pens never continuing each other's
// strokes, the brush buttons' drags, texts and density commands, the
// stroke buttons, and the texture point under a pixel.
#include "persp/permodepaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/meshray.h"
#include "mesh/data/meshsel.h"
#include "mesh/meshstroke.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "scene/viewstate.h"
#include "ui/oglmovable.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kShiftKey = kModShift, kControlKey = kModControl;

int previews = 0, alphaUpdates = 0;

// Ten units above a 10 x 10 textured square on the ground, looking down,
// 90 degrees across a 200 x 100 client: pixel (100 + 10 x, 50 - 10 y) sees
// ground point (x + 0.05, y - 0.05), texture point ((x + 5.05) / 10,
// (y + 4.95) / 10).
class PaintModeTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetHardwareModifierFlags(0);
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    previews = alphaUpdates = 0;
    // The preview writes into the mesh row so that a test sees it reverted.
    ThePerspPaintOps = {IntersectRay,
                        SolveBarycentric,
                        AddStrokePoint,
                        [](QilI* s, int m) {
                          s->SetInt(++previews, A_MESH, m, MeshF::TexXRes);
                          return 1;
                        },
                        [](QilI*, int) { return ++alphaUpdates; },
                        DeleteStroke,
                        DeleteAllStrokes};
    brush = TheToolSettings;
    TheToolSettings.spnSize = 0.02, TheToolSettings.spnDensity = -0.7, TheToolSettings.spnSharp = 0.75;
    TheLastStrokeAdjustable = 0;
    view = new Perspect(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
    mesh = MeshWith({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {{5, {0, 1, 2}}, {3, {0, 2, 3}}});
    const Point uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, mesh, MeshF::TexCoords, i);
    scene.SetInt(7, A_MESH, mesh, MeshF::TexXRes);
    SetMeshSelectedState(&scene, mesh, true);
    scene.Accept("setup");
  }
  void TearDown() override {
    view->toolbars = nullptr;
    delete view;
    ThePerspPaintOps = {};
    ThePerspMeshWorldTransform = nullptr;
    TheToolSettings = brush;
    TheLastStrokeAdjustable = 0;
    MeshTest::TearDown();
  }
  PerspectMode* Mode(int command) { return PerspectModeAt(PerspectModeRowOfCommand(command)); }
  // The registry's brush buttons: rows 17 size, 18 density, 19 sharpness.
  PerspectMode* Param(int id) {
    for (int row : {17, 18, 19}) {
      auto* m = dynamic_cast<PaintParamPMode*>(PerspectModeAt(row));
      if (m && m->param == id) return m;
    }
    ADD_FAILURE() << "no brush button " << id;
    return PerspectModeAt(17);
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  int Strokes() { return scene.GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders); }
  StrokeHeader Last() { return GetStrokeHeader(&scene, mesh, Strokes() - 1); }
  std::vector<Point> Points() {
    std::vector<Point> out(scene.GetSafeCount(A_MESH, mesh, MeshF::StrokePoints));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_POINT, &out[i], sizeof(Point), A_MESH, mesh, MeshF::StrokePoints, int(i));
    return out;
  }
  // The texture point that pixel (100 + 10 x, 50 - 10 y) sees.
  static Point Seen(double x, double y) { return Point{(x + 5.05) / 10, (y + 4.95) / 10}; }
  static void ExpectPoints(const std::vector<Point>& got, const std::vector<Point>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
    }
  }
  // A stroke in mode `m` through the ground points, ending with a release.
  void Stroke(PerspectMode* m, const std::vector<std::pair<int, int>>& at) {
    ASSERT_NE(m->ButtonDown(view, 100 + 10 * at[0].first, 50 - 10 * at[0].second, 0), 0);
    for (size_t i = 1; i < at.size(); ++i) m->Drag(view, 100 + 10 * at[i].first, 50 - 10 * at[i].second, 0);
    m->ButtonUp(view, 0, 0, 0);
  }

  Perspect* view = nullptr;
  int mesh = -1;
  ToolSettings brush;
};

TEST_F(PaintModeTest, PickGivesTheTexturePointAndMissesOffTheMesh) {
  Point uv;
  Vector hit, normal;
  ASSERT_TRUE(PickMeshTexturePoint(view, mesh, 130, 30, &uv, &hit, &normal));
  ExpectPoints({uv}, {Seen(3, 2)});
  EXPECT_NEAR(hit.x, 3.05, 1e-9);
  EXPECT_NEAR(hit.y, 1.95, 1e-9);
  EXPECT_NEAR(hit.z, 0, 1e-9);
  EXPECT_NEAR(std::fabs(normal.z), 1, 1e-12);
  // A scaled mesh: the texture follows the scaled corners.
  scene.Begin(QM_BEGIN_TAG);
  const Vector half{0.5, 0.5, 1};
  scene.Set(DT_VECTOR, &half, sizeof half, A_MESH, mesh, MeshF::Scale);
  ASSERT_TRUE(PickMeshTexturePoint(view, mesh, 120, 40, &uv, &hit, &normal));
  ExpectPoints({uv}, {Point{(2.05 + 2.5) / 5, (0.95 + 2.5) / 5}});
  EXPECT_FALSE(PickMeshTexturePoint(view, mesh, 140, 40, &uv, &hit, &normal));
  scene.Cancel();
  EXPECT_FALSE(PickMeshTexturePoint(view, mesh, 199, 50, &uv, &hit, &normal));  // x = 9.95: off the square
  // Corners without texture coordinates give no texture point.
  scene.Begin(QM_BEGIN_TAG);
  scene.Delete(2, A_MESH, mesh, MeshF::TexCoords, 2);
  EXPECT_FALSE(PickMeshTexturePoint(view, mesh, 130, 30, &uv, &hit, &normal));
  scene.Cancel();
}

TEST_F(PaintModeTest, PaintingNeedsExactlyOneSelectedMesh) {
  scene.Begin(QM_BEGIN_TAG);
  const int other = MeshWith({{0, 0, 0}});
  SetMeshSelectedState(&scene, other, true);
  scene.Accept("two");
  for (int command : {40380, 40387}) {
    EXPECT_EQ(Mode(command)->ButtonDown(view, 100, 50, 0), 0) << command;
    EXPECT_FALSE(scene.holding);
  }
  EXPECT_EQ(Strokes(), 0);
}

TEST_F(PaintModeTest, AClickWithoutMovementLeavesNoStroke) {
  PerspectMode* paint = Mode(40380);
  ASSERT_EQ(paint->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(Strokes(), 1);
  paint->Cancel(view);
  EXPECT_EQ(Strokes(), 0);
  EXPECT_FALSE(scene.holding);
}

TEST_F(PaintModeTest, AStrokeCopiesTheBrushAndIsOneStep) {
  PerspectMode* paint = Mode(40380);
  ASSERT_EQ(paint->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(paint->Drag(view, 110, 40, 0), 2);
  EXPECT_EQ(paint->Drag(view, 199, 40, 0), 0);  // off the mesh: nothing changes
  EXPECT_EQ(view->paintMarkShown, 1);
  EXPECT_NEAR(view->paintMarkPos[0], 1.05, 1e-9);
  EXPECT_EQ(paint->Drag(view, 120, 30, 0), 2);
  EXPECT_EQ(previews, 2);
  EXPECT_EQ(paint->ButtonUp(view, 120, 30, 0), 0);
  EXPECT_EQ(LastStep(), "Alpha paint stroke");
  EXPECT_EQ(alphaUpdates, 1);
  EXPECT_EQ(view->paintMarkShown, 0);
  // The preview went before the alpha was rebuilt.
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::TexXRes), 7);
  ASSERT_EQ(Strokes(), 1);
  const StrokeHeader h = Last();
  EXPECT_EQ(h.density, -0.7f);
  EXPECT_EQ(h.size, 0.02f);
  EXPECT_EQ(h.sharpness, 0.75f);
  EXPECT_EQ(h.firstKey, 0);
  EXPECT_EQ(h.keyType, 1);
  ExpectPoints(Points(), {Seen(1, 1), Seen(2, 2)});
  EXPECT_EQ(TheLastStrokeAdjustable, 1);
  scene.Undo(0);
  EXPECT_EQ(Strokes(), 0);
}

TEST_F(PaintModeTest, ALoopStaysClosedOnItsFirstPoint) {
  PerspectMode* loop = Mode(40386);
  ASSERT_EQ(loop->ButtonDown(view, 100, 50, 0), 1);
  loop->Drag(view, 110, 50, 0);
  loop->Drag(view, 120, 50, 0);
  loop->Drag(view, 130, 50, 0);
  ExpectPoints(Points(), {Seen(1, 0), Seen(3, 0), Seen(1, 0)});
  loop->Drag(view, 140, 50, 0);
  ExpectPoints(Points(), {Seen(1, 0), Seen(3, 0), Seen(4, 0), Seen(1, 0)});
  loop->ButtonUp(view, 0, 0, 0);
  EXPECT_EQ(Last().keyCount, 4);
}

TEST_F(PaintModeTest, APenClickAddsOnePointAndTheReleaseKeepsTheLastPosition) {
  PerspectMode* pen = Mode(40387);
  NotePaintModeCommand(40387);
  EXPECT_EQ(pen->ButtonDown(view, 110, 50, 0), 2);
  EXPECT_EQ(pen->ButtonUp(view, 110, 50, 0), 2);
  EXPECT_EQ(LastStep(), "Alpha pen stroke");
  ExpectPoints(Points(), {Seen(1, 0)});
  // The next click continues the stroke; its point follows the drag.
  EXPECT_EQ(pen->ButtonDown(view, 120, 50, 0), 2);
  EXPECT_EQ(pen->Drag(view, 130, 40, 0), 2);
  EXPECT_EQ(pen->Drag(view, 140, 30, 0), 2);
  pen->ButtonUp(view, 140, 30, 0);
  ASSERT_EQ(Strokes(), 1);
  ExpectPoints(Points(), {Seen(1, 0), Seen(4, 2)});
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::TexXRes), 7);
  scene.Undo(0);
  ExpectPoints(Points(), {Seen(1, 0)});
  // A press that misses the mesh is not taken.
  EXPECT_EQ(pen->ButtonDown(view, 199, 50, 0), 0);
  EXPECT_FALSE(scene.holding);
}

TEST_F(PaintModeTest, APenStartsANewStrokeAfterALastStrokeWhosePointsDoNotEndTheList) {
  PerspectMode* pen = Mode(40387);
  NotePaintModeCommand(40387);
  Stroke(pen, {{1, 0}});
  // A scene whose last stroke claims far more points than the list holds.
  StrokeHeader bad = Last();
  bad.keyCount = 1 << 30;
  scene.Begin(QM_BEGIN_TAG);
  SetStrokeHeader(&scene, mesh, 0, bad);
  scene.Accept("hostile");
  EXPECT_EQ(pen->ButtonDown(view, 120, 50, 0), 2);
  pen->ButtonUp(view, 120, 50, 0);
  ASSERT_EQ(Strokes(), 2);
  EXPECT_EQ(Last().firstKey, 1);
  EXPECT_EQ(Last().keyCount, 1);
  EXPECT_EQ(int(Points().size()), 2);
}

TEST_F(PaintModeTest, ThePensNeverContinueEachOthersStrokes) {
  PerspectMode *penZ = Mode(40387), *penS = Mode(40388);
  NotePaintModeCommand(40387);
  Stroke(penZ, {{1, 0}});
  Stroke(penZ, {{2, 0}});
  Stroke(penS, {{3, 0}});
  Stroke(penZ, {{4, 0}});
  struct Want {
    int first, count, keyt;
  } want[] = {{0, 2, 1}, {2, 1, 0}, {3, 1, 1}};
  ASSERT_EQ(Strokes(), 3);
  for (int i = 0; i < 3; ++i) {
    const StrokeHeader h = GetStrokeHeader(&scene, mesh, i);
    EXPECT_EQ(h.firstKey, want[i].first) << i;
    EXPECT_EQ(h.keyCount, want[i].count) << i;
    EXPECT_EQ(h.keyType, want[i].keyt) << i;
  }
  // Choosing the pen by its command starts a new stroke. A paint stroke in
  // between ends the pen's stroke: the straight pen, of the paint strokes'
  // kind, goes on from the paint stroke's point.
  NotePaintModeCommand(40387);
  Stroke(penZ, {{1, 1}});
  EXPECT_EQ(Strokes(), 4);
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  Stroke(penZ, {{1, 2}});
  ASSERT_EQ(Strokes(), 5);
  EXPECT_EQ(GetStrokeHeader(&scene, mesh, 3).keyCount, 1);
  EXPECT_EQ(Last().keyCount, 2);
  Stroke(penS, {{1, 3}});
  EXPECT_EQ(Strokes(), 6);
}

TEST_F(PaintModeTest, ACancelledPenPressDropsItsNewStrokeAndTheNextClickStartsAgain) {
  PerspectMode* pen = Mode(40387);
  NotePaintModeCommand(40387);
  Stroke(pen, {{1, 0}});
  NotePaintModeCommand(40387);
  ASSERT_EQ(pen->ButtonDown(view, 120, 50, 0), 2);
  EXPECT_EQ(Strokes(), 2);
  pen->Cancel(view);
  EXPECT_EQ(Strokes(), 1);
  Stroke(pen, {{3, 0}});
  EXPECT_EQ(Strokes(), 2);
}

TEST_F(PaintModeTest, SizeButtonDragsByTheStepOfItsModifier) {
  struct Case {
    uint32_t keys;
    int dx, dy;
    double start, want;
  } cases[] = {
      {0, 100, 0, 0.02, 0.03},
      {kShiftKey, 100, 0, 0.02, 0.07},
      {kControlKey, 100, 0, 0.02, 0.021},
      {0, 0, -100, 0.02, 0.03},      // up increases
      {0, 50, 50, 0.02, 0.02},       // right and down cancel
      {kShiftKey, 300, 0, 0.02, 0.1},  // stops at the top
      {0, -1000, 0, 0.02, 0.0001},     // and at the bottom
  };
  PerspectMode* size = Param(kPaintSizeButton);
  for (const Case& c : cases) {
    TheToolSettings.spnSize = c.start;
    SetHardwareModifierFlags(c.keys);
    ASSERT_EQ(size->ButtonDown(view, 50, 50, 0), 1);
    EXPECT_EQ(size->Drag(view, 50 + c.dx, 50 + c.dy, 0), 2);
    EXPECT_EQ(size->ButtonUp(view, 0, 0, 0), 1);
    EXPECT_NEAR(TheToolSettings.spnSize, c.want, 1e-12) << c.keys << " " << c.dx << " " << c.dy;
  }
  SetHardwareModifierFlags(0);
  EXPECT_FALSE(scene.holding);
}

TEST_F(PaintModeTest, DensityAndSharpnessKeepTheirRanges) {
  struct Case {
    int id;
    double* setting;
    int dx;
    double want;
  } cases[] = {
      {kPaintDensityButton, &TheToolSettings.spnDensity, 200, -0.5},
      {kPaintDensityButton, &TheToolSettings.spnDensity, -900, -1},
      {kPaintSharpButton, &TheToolSettings.spnSharp, 1000, 1},
      {kPaintSharpButton, &TheToolSettings.spnSharp, -1000, 0.01},
  };
  for (const Case& c : cases) {
    const double before = *c.setting;
    PerspectMode* m = Param(c.id);
    m->ButtonDown(view, 0, 0, 0);
    m->Drag(view, c.dx, 0, 0);
    EXPECT_NEAR(*c.setting, c.want, 1e-12) << c.id << " " << c.dx;
    m->Cancel(view);
    EXPECT_EQ(*c.setting, before);
  }
}

TEST_F(PaintModeTest, AfterAStrokeTheButtonsEditItsHeader) {
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  const int updates = alphaUpdates;
  PerspectMode* size = Param(kPaintSizeButton);
  ASSERT_EQ(size->ButtonDown(view, 0, 0, 0), 1);
  size->Drag(view, 50, 0, 0);
  size->Drag(view, 100, 0, 0);
  EXPECT_EQ(size->ButtonUp(view, 0, 0, 0), 1);
  EXPECT_EQ(LastStep(), "Brush size");
  EXPECT_NEAR(Last().size, 0.03, 1e-7);
  EXPECT_EQ(alphaUpdates, updates + 2);
  EXPECT_EQ(TheToolSettings.spnSize, 0.02);
  // A cancelled drag leaves the header as it was.
  PerspectMode* dens = Param(kPaintDensityButton);
  dens->ButtonDown(view, 0, 0, 0);
  dens->Drag(view, 300, 0, 0);
  EXPECT_NEAR(Last().density, -0.4, 1e-6);
  dens->Cancel(view);
  EXPECT_EQ(Last().density, -0.7f);
  EXPECT_FALSE(scene.holding);
}

TEST_F(PaintModeTest, OpaqueSetsTheLastStrokeUntilAPaintingModeIsChosen) {
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  SetBrushDensity(view, 1);
  EXPECT_EQ(LastStep(), "Set Density");
  EXPECT_EQ(Last().density, 1.0f);
  EXPECT_EQ(TheToolSettings.spnDensity, -0.7);
  NotePaintModeCommand(40380);
  SetBrushDensity(view, -1);
  EXPECT_EQ(Last().density, 1.0f);
  EXPECT_EQ(TheToolSettings.spnDensity, -1);
  EXPECT_EQ(LastStep(), "Set Density");  // no new step
}

TEST_F(PaintModeTest, ButtonTextsShowTheBrushOrTheLastStroke) {
  OGLMovableBars bars;
  OGLMovableBar* hidden = bars.NewBar("Hidden", nullptr, nullptr, 32, "Persp");
  OGLMovableBar::AddButton(hidden, kPaintSizeButton, "40382", "Size", "", "");
  hidden->visible = 0;
  OGLMovableBar* bar = bars.NewBar("Paint", nullptr, nullptr, 32, "Persp");
  for (int id : {kPaintSizeButton, kPaintDensityButton, kPaintSharpButton})
    OGLMovableBar::AddButton(bar, id, "0", "x", "", "");
  view->toolbars = &bars;
  auto text = [&](int i) { return std::string(bar->buttons[i]->name.Text()); };
  UpdatePaintParamButtons(view);
  EXPECT_EQ(text(0), "Size: 20.000");
  EXPECT_EQ(text(1), "Density: -0.700");
  EXPECT_EQ(text(2), "Sharpness: 0.750");
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  SetBrushDensity(view, 1);
  TheToolSettings.spnSize = 0.005;
  UpdatePaintParamButtons(view);
  EXPECT_EQ(text(0), "Size: 20.000*");
  EXPECT_EQ(text(1), "Density: 1.000*");
  // Without a visible bar holding the size button nothing is touched.
  bar->visible = 0;
  NotePaintModeCommand(40386);
  UpdatePaintParamButtons(view);
  EXPECT_EQ(text(1), "Density: 1.000*");
}

TEST_F(PaintModeTest, StrokeButtonsDeleteTheLastOrAllStrokes) {
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  Stroke(Mode(40380), {{1, 2}, {2, 2}, {3, 2}});
  DeletePaintStrokes(view, false);
  EXPECT_EQ(LastStep(), "Delete all strokes");
  ASSERT_EQ(Strokes(), 1);
  EXPECT_EQ(Points().size(), 1u);  // the press adds no point, each move one
  EXPECT_EQ(TheLastStrokeAdjustable, 0);
  Stroke(Mode(40380), {{1, 2}, {2, 2}});
  DeletePaintStrokes(view, true);
  EXPECT_EQ(Strokes(), 0);
  EXPECT_TRUE(Points().empty());
  scene.Undo(0);
  EXPECT_EQ(Strokes(), 2);
}

// The view's commands reach the same: Opaque and Transparent, the stroke
// buttons, a brush button's shortcut (code 1) and double click (code 170),
// and the painting modes' items.
TEST_F(PaintModeTest, TheViewsCommandsDriveTheBrushAndTheStrokes) {
  Stroke(Mode(40380), {{1, 1}, {2, 1}});
  view->OnCommand(kPerspOpaqueCommand, 0);
  EXPECT_EQ(Last().density, 1.0f);
  view->OnCommand(kPaintDensityButton, 1);  // the shortcut lets go of the stroke
  view->OnCommand(kPerspTranspCommand, 0);
  EXPECT_EQ(Last().density, 1.0f);
  EXPECT_EQ(TheToolSettings.spnDensity, -1);
  view->OnCommand(kPaintDensityButton, 170);  // a double click takes it again
  view->OnCommand(kPerspTranspCommand, 0);
  EXPECT_EQ(Last().density, -1.0f);
  view->OnCommand(kPerspOpaqueCommand, 1);  // a shortcut: the brush
  EXPECT_EQ(Last().density, -1.0f);
  EXPECT_EQ(TheToolSettings.spnDensity, 1);
  // Choosing the loop lets go of the stroke and makes the loop the mode.
  TheLastStrokeAdjustable = 1;
  view->OnCommand(40386, 0);
  EXPECT_EQ(TheLastStrokeAdjustable, 0);
  EXPECT_EQ(view->activeMode, Mode(40386));
  Stroke(Mode(40380), {{1, 2}, {2, 2}});
  view->OnCommand(40384, 0);
  EXPECT_EQ(Strokes(), 1);
  view->OnCommand(40385, 0);
  EXPECT_EQ(Strokes(), 0);
  EXPECT_EQ(LastStep(), "Delete all strokes");
}

}  // namespace
