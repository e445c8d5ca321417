// Camera-view wireframe picks: the widened box rectangle, edges of drawn
// faces, vertices alone when shown, and the strict vertex tolerance.
#include "camview/camwirehit.h"

#include <gtest/gtest.h>

#include "camview/camviewmeshes.h"
#include "camview/map3d.h"
#include "camview/tests/meshtest.h"
#include "platform/tests/canvas.h"
#include "prefs/wfprefs.h"
#include "tracker/access/linepick.h"

namespace {

class CamWireHitTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SquareView(100);
    SetTolerance(4);
  }
  void TearDown() override {
    SetTolerance(4);
    MeshTest::TearDown();
  }
  void SetTolerance(int px) { SetLineHitTolerance(px); }
  int Hit(int mesh, int x, int y) {
    Map3DCamView map(view.get());
    return HitTestCamMeshWire(&scene, &mesh, 0, POINT{x, y}, &map);
  }
  // View (40, 60), (60, 60), (50, 40); counter-clockwise (a front face)
  // unless `clockwise`.
  int Triangle(bool clockwise = false) {
    return AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, {{7, {0, clockwise ? 2 : 1, clockwise ? 1 : 2}}});
  }
};

TEST_F(CamWireHitTest, TheBoxRectangleIsWidenedBySixPixels) {
  // Shown vertices and a tolerance of 8 make every click below within 7
  // pixels of a vertex a hit, so only the rectangle can refuse it.
  const int mesh = Triangle();
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  SetTolerance(8);
  struct Click {
    int x, y, want;
  };
  const Click clicks[] = {
      {40 - 5, 60, 1}, {40 - 6, 60, 1}, {40 - 7, 60, 0},  // left of min x 40
      {60 + 5, 60, 1}, {60 + 6, 60, 0},                   // right of max x 60
      {50, 40 - 6, 1}, {50, 40 - 7, 0},                   // above min y 40
      {40, 60 + 5, 1}, {40, 60 + 6, 0},                   // below max y 60
  };
  for (const Click& c : clicks) EXPECT_EQ(Hit(mesh, c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST_F(CamWireHitTest, EdgesOfDrawnFacesOrVerticesAlone) {
  struct HitCase {
    const char* what;
    bool clockwise;
    int showVertices, flags;
    int x, y, want;
  };
  const HitCase cases[] = {
      {"on edge A-B", false, 0, 7, 50, 61, 1},
      {"inside, away from the edges", false, 0, 7, 50, 53, 0},
      {"edge not shown", false, 0, 6, 50, 60, 0},
      {"edge of a back face", true, 0, 7, 50, 60, 0},
      {"shown vertices: the edge's middle misses", false, 1, 7, 50, 60, 0},
      {"shown vertices: within tol - 1 of one", false, 1, 7, 43, 57, 1},
      {"shown vertices: a back face's vertex", true, 1, 7, 57, 63, 1},
      {"shown vertices: tol away misses", false, 1, 7, 44, 60, 0},
  };
  for (const HitCase& c : cases) {
    const int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}},
                             {{c.flags, {0, c.clockwise ? 2 : 1, c.clockwise ? 1 : 2}}});
    SetMeshInt(mesh, MeshF::ShowVertices, c.showVertices);
    EXPECT_EQ(Hit(mesh, c.x, c.y), c.want) << c.what;
  }
}

TEST_F(CamWireHitTest, ToleranceZeroHitsNoVertex) {
  const int mesh = Triangle();
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  EXPECT_EQ(Hit(mesh, 40, 60), 1);
  SetTolerance(0);
  EXPECT_EQ(Hit(mesh, 40, 60), 0);
  EXPECT_EQ(gLineHitTolerance, 0);  // the segment test follows the preference
}

TEST_F(CamWireHitTest, AMeshBehindTheCameraIsMissed) {
  const int mesh = AddMesh({{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, {{7, {0, 1, 2}}});
  SetMeshInt(mesh, MeshF::BackFace, 1);
  for (int x = 0; x < 100; x += 5) ASSERT_EQ(Hit(mesh, x, 50), 0) << x;
  const int empty = AddMesh({}, {});
  EXPECT_EQ(Hit(empty, 50, 50), 0);
}

TEST_F(CamWireHitTest, TheViewPicksSelectedWiresFirst) {
  scene.viewFlags = 1;  // meshes shown as plain wireframes
  const int first = Triangle(), second = Triangle();
  EXPECT_EQ(PickCamViewMesh(view.get(), 0, POINT{50, 60}), first);
  Select(second);
  EXPECT_EQ(PickCamViewMesh(view.get(), 0, POINT{50, 60}), second);
  EXPECT_EQ(PickCamViewMesh(view.get(), 0, POINT{50, 53}), -1);  // inside, off the edges
  scene.viewFlags = 0;  // meshes hidden
  EXPECT_EQ(PickCamViewMesh(view.get(), 0, POINT{50, 60}), -1);
}

// Two triangles on the same place, red in row 0 and green in row 1. Drawn
// in the camera view (on the device context with pens, or in fragments
// with "Use software mesh render"), the selected one lies on top and is
// picked first; unselected, the later row lies on top and the earlier row
// is picked; a mesh shown only in the viewports is neither drawn nor picked.
TEST_F(CamWireHitTest, TheViewDrawsSelectedWiresLastAndPicksThemFirst) {
  constexpr COLORREF kGreen = 0x00FF00;  // as the canvas reads it: 0xRRGGBB
  const int keep = PrefInt(PrefId::SwRender);
  const struct {
    const char* what;
    int software;
    int selected;   // -1 none
    int greenShow;  // the green row's show value
    int picked;
    bool greenOnTop;
  } cases[] = {
      {"pens, none selected", 0, -1, 1, 0, true},
      {"pens, the red row selected", 0, 0, 1, 0, false},
      {"pens, the green row selected", 0, 1, 1, 1, false},
      {"pens, green in the viewports only", 0, -1, 2, 0, false},
      {"fragments, none selected", 1, -1, 1, 0, true},
      {"fragments, the red row selected", 1, 0, 1, 0, false},
      {"fragments, the green row selected", 1, 1, 1, 1, false},
      {"fragments, green in the viewports only", 1, -1, 2, 0, false},
  };  // picked: 0 the red row, 1 the green
  for (const auto& c : cases) {
    // The rows of earlier cases are hidden, the selection emptied.
    for (int row = 0; row < scene.GetCount(A_MESH); ++row) SetMeshInt(row, MeshF::Show, 0);
    if (scene.GetSafeType(A_SCENE, ScnF::MultiSelection) == DT_LIS)
      scene.Delete(scene.GetSafeCount(A_SCENE, ScnF::MultiSelection), A_SCENE, ScnF::MultiSelection, 0);
    const int red = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}}, 0x0000FF);
    const int green = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}}, 0x00FF00);
    SetMeshInt(green, MeshF::Show, c.greenShow);
    if (c.selected >= 0) Select(c.selected == 0 ? red : green);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.software, PrefId::SwRender);
    TheWFPStore->Accept("Use software mesh render");
    scene.swRender = c.software;
    scene.viewFlags = 1;  // plain wireframes
    Canvas canvas(100, 100);
    DrawCamViewMeshes(&scene, 0, canvas.dc, view.get(), nullptr);
    const COLORREF on = canvas.ColourAt(50, 60);
    EXPECT_NE(on, 0u) << c.what;
    EXPECT_EQ(on == kGreen, c.greenOnTop) << c.what << " " << std::hex << on;
    EXPECT_EQ(PickCamViewMesh(view.get(), 0, POINT{50, 60}), c.picked == 0 ? red : green) << c.what;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(keep, PrefId::SwRender);
  TheWFPStore->Accept("Use software mesh render");
}

}  // namespace
