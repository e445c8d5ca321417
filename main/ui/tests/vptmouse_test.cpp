// The viewport's mouse: the drag threshold, clicks, the lasso with its
// modifiers, scale and rotate drags, cancelling, the right-button zoom and
// the pan.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "camview/camhooks.h"
#include "core/base/crashtrail.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "ui/appcursor.h"
#include "platform/keys.h"
#include "scene/lightplace.h"
#include "scene/lights.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "tracker/access/linepick.h"
#include "ui/tests/vpttest.h"
#include "ui/mouselog.h"

namespace {

// Drives a top-view viewport pane with synthetic mouse messages and checks the drag state, the
// scene data and the name of the newest undo step. In the usual 400 by 500 pane a world point (x,
// y) lies at client (200 + x * zoom, 250 - y * zoom), which is how the press points are derived.
// The helpers open the pane, set selections and play whole gestures such as a lasso or a box's
// first stage. A test opens the pane before sending the mouse anything, and sets tool and mode
// fields before the press they affect. Hooks and other globals a test replaces are put back at its
// end, since they outlive the fixture.
class VptMouseTest : public ViewportTest {
protected:
  void SetUp() override {
    // The base set-up has to run first: it provides the scene that HideObjects edits. With the
    // scene's own objects hidden, a press on a supposedly empty spot cannot hit one of them.
    ViewportTest::SetUp();
    gLineHitTolerance = 4;
    HideObjects();
  }
  // Open destroys the previous top-level window if it still exists, so a loop may call this once
  // per case. The pointer belongs to the newest pane; one from an earlier call must not be used
  // afterwards.
  Viewport* OpenAtZoom(double zoom, int w = 400, int h = 500) {
    Viewport* v = Open(kVptTop, w, h);
    v->zoom = zoom;
    return v;
  }
  bool Selected(int t) { return scene->GetInt(A_TRACKER, t, TrkF::Selected) != 0; }
  void Select(int t, int on) {
    // Begin and Accept bracket the change as an undo step called "select". The gestures under test
    // use other names, so a later LastUndoName check shows that the gesture itself added a step.
    scene->Begin(QM_BEGIN_TAG);
    scene->SetSelected(t, on);
    scene->Accept("select");
  }
  // A lasso around client (x, y): press beside it, then a square about it.
  void LassoAround(int x, int y, uint32_t mods) {
    // The lasso reads its modifiers from the event flags here, not from the key bits of the
    // messages, so they stay set from the press through the release and are cleared for whatever
    // follows.
    SetEventModifierFlags(mods);
    Mouse(WM_LBUTTONDOWN, x - 20, y - 20);
    // The first point lies 5 pixels above the press, enough to pass the drag threshold. The last
    // one comes back beside the press, so the outline encloses the 40-pixel square around (x, y).
    const POINT ring[] = {{x - 20, y - 25}, {x + 20, y - 20}, {x + 20, y + 20}, {x - 20, y + 20}, {x - 21, y - 19}};
    for (POINT p : ring) Mouse(WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x - 21, y - 19);
    SetEventModifierFlags(0);
  }
  // A box's first stage in create mode: its rectangle dragged from (10, 20)
  // to (30, 40) and released. Answers the mesh count before.
  int BoxRectangle() {
    // Both fields must be set before the press, which is where the view chooses between creating
    // and selecting. The count is also taken before it: the new mesh is appended, so the returned
    // count is that mesh's row.
    scene->ui.createMshMode = 1;
    scene->ui.createType = 0;
    const int meshes = scene->GetCount(A_MESH);
    Mouse(WM_LBUTTONDOWN, 10, 20);
    Mouse(WM_MOUSEMOVE, 30, 40, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 30, 40);
    return meshes;
  }
  Vector HelperPos(int h) {
    Vector v{};
    scene->Get(DT_VECTOR, &v, sizeof v, A_HELPER, h, HelpF::Pos);
    return v;
  }
};

// The threshold applies to each axis separately, not to the distance: (3, 3) is about 4.2 pixels
// away and still no drag, while (4, 0) and (2, 5) start one because one axis reaches 4.
TEST_F(VptMouseTest, ADragStartsAtFourPixels) {
  Viewport* v = OpenAtZoom(1);
  const struct {
    int dx, dy;
    bool starts;
  } cases[] = {{3, 3, false}, {-3, 0, false}, {4, 0, true}, {0, -4, true}, {2, 5, true}};
  for (const auto& c : cases) {
    Mouse(WM_LBUTTONDOWN, 100, 100);
    // The press alone enters the select state; whether it becomes a drag is told by `moved`, which
    // the first move past the threshold sets.
    ASSERT_EQ(v->dragState, kVptSelect);
    Mouse(WM_MOUSEMOVE, 100 + c.dx, 100 + c.dy, MK_LBUTTON);
    EXPECT_EQ(v->moved != 0, c.starts) << c.dx << "," << c.dy;
    Mouse(WM_LBUTTONUP, 100 + c.dx, 100 + c.dy);
    EXPECT_EQ(v->dragState, kVptIdle);
  }
}

TEST_F(VptMouseTest, AClickSelectsWhatIsUnderItAndEmptySpaceDeselects) {
  OpenAtZoom(1);
  const int t = Tracker3D(0, 0, 0);  // client (200, 250)
  Mouse(WM_LBUTTONDOWN, 202, 251);
  // One pixel of travel stays under the threshold, so the release still counts as a click.
  Mouse(WM_MOUSEMOVE, 203, 252, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 203, 252);
  EXPECT_TRUE(Selected(t));
  EXPECT_EQ(LastUndoName(), "Select tracker");
  Mouse(WM_LBUTTONDOWN, 202, 251);
  // Shift arrives in the release's key bits while the press had none, so the choice between select
  // and toggle falls at the release. The tracker was selected by the click before, hence the
  // toggle turns it off.
  Mouse(WM_LBUTTONUP, 202, 251, MK_SHIFT);
  EXPECT_FALSE(Selected(t));
  EXPECT_EQ(LastUndoName(), "Toggle tracker selection");
  // Selected again so that the click on empty space has something to deselect; the toggle above
  // left nothing selected.
  Select(t, 1);
  Mouse(WM_LBUTTONDOWN, 50, 50);
  Mouse(WM_LBUTTONUP, 50, 50);
  EXPECT_FALSE(Selected(t));
  EXPECT_EQ(LastUndoName(), "Deselect in viewport");
}

TEST_F(VptMouseTest, TheLassoClearsAddsWithShiftAndRemovesWithControl) {
  OpenAtZoom(1);
  const int a = Tracker3D(-100, 0, 0);  // client (100, 250)
  const int b = Tracker3D(100, 0, 0);   // client (300, 250)
  // Each row starts from its own selection. With no modifier the lasso replaces: a was selected, b
  // is circled, b alone remains. Shift keeps a and adds b. Control circles a and takes it out of
  // the pair. The trackers are 200 pixels apart, so a 20-pixel reach cannot touch both.
  const struct {
    uint32_t mods;
    int around;  // 0 a, 1 b
    bool aBefore, bBefore, aAfter, bAfter;
  } cases[] = {
      {0, 1, true, false, false, true},
      {kModShift, 1, true, false, true, true},
      {kModControl, 0, true, true, false, true},
  };
  for (const auto& c : cases) {
    Select(a, c.aBefore);
    Select(b, c.bBefore);
    LassoAround(c.around ? 300 : 100, 250, c.mods);
    EXPECT_EQ(Selected(a), c.aAfter) << c.mods;
    EXPECT_EQ(Selected(b), c.bAfter) << c.mods;
    EXPECT_EQ(LastUndoName(), "Lasso Selection");
  }
}

TEST_F(VptMouseTest, ARectangleLassoSpansTheDragsCorners) {
  OpenAtZoom(1);
  const int corner = Tracker3D(25, -25, 0);  // client (225, 275): far off the drag's diagonal
  const int outside = Tracker3D(45, 0, 0);   // client (245, 250): beyond the rectangle
  // The same drag runs in both modes. Its rectangle covers x 170 to 230 and y 220 to 280, which
  // holds (225, 275) but not (245, 250). As a freehand lasso the points all lie on one straight
  // diagonal, about 35 pixels from the corner tracker, so nothing is enclosed.
  for (int rect : {1, 0}) {
    scene->ui.rectangularLasso = rect;
    Select(corner, false);
    Select(outside, false);
    Mouse(WM_LBUTTONDOWN, 170, 280);
    for (int k = 1; k <= 6; ++k) Mouse(WM_MOUSEMOVE, 170 + 10 * k, 280 - 10 * k, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 230, 220);
    EXPECT_EQ(Selected(corner), rect == 1) << rect;
    EXPECT_FALSE(Selected(outside)) << rect;
  }
  // Back to the freehand lasso.
  scene->ui.rectangularLasso = 0;
}

TEST_F(VptMouseTest, AOnePointLassoClearsTheSelection) {
  Viewport* v = OpenAtZoom(1);
  const int t = Tracker3D(0, 0, 0);
  Select(t, 1);
  Mouse(WM_LBUTTONDOWN, 40, 40);
  // Exactly 4 pixels: enough to turn the press into a lasso, but with this single move there is no
  // area to enclose. The release then clears the selection under an undo name of its own and
  // empties the stored points.
  Mouse(WM_MOUSEMOVE, 44, 40, MK_LBUTTON);
  EXPECT_EQ(v->dragState, kVptLasso);
  Mouse(WM_LBUTTONUP, 44, 40);
  EXPECT_EQ(LastUndoName(), "Clear Selection");
  EXPECT_FALSE(Selected(t));
  EXPECT_TRUE(v->lasso.empty());
}

TEST_F(VptMouseTest, FourHundredPixelsUpScalesByTenAndDownByATenth) {
  // The factor is exponential in the vertical travel, 10 to the power of pixels up / 400. Up 400
  // gives 10, down 400 gives 0.1, so equal distances in opposite directions undo each other.
  const struct {
    int dy;
    double factor;
  } cases[] = {{-400, 10}, {400, 0.1}};
  for (const auto& c : cases) {
    OpenAtZoom(10, 400, 500);
    const int m = Mesh(Vector{-1, -1, -1}, Vector{1, 1, 1});
    scene->ui.toolType = 2;
    // Press on the mesh's outline (client (200, 250) ± 10); the factor
    // depends on the distance from the press only.
    Mouse(WM_LBUTTONDOWN, 205, 240);
    // A small first move crosses the threshold before the long one. The long moves end at y -160
    // and y 640, both outside the 500-pixel pane, and still count because the drag is under way.
    Mouse(WM_MOUSEMOVE, 205, 235, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 205, 240 + c.dy, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 205, 240 + c.dy);
    Vector scale{};
    scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
    // The tolerance is scaled by the expected factor, so 10 and 0.1 are checked to the same
    // relative precision.
    EXPECT_NEAR(scale.x, c.factor, c.factor * 1e-9) << c.dy;
    EXPECT_NEAR(scale.z, c.factor, c.factor * 1e-9) << c.dy;
    EXPECT_EQ(LastUndoName(), "3D Scale");
    // Each case makes its mesh at the same place, so the old one is removed to keep the next press
    // from finding two outlines.
    scene->Begin(QM_BEGIN_TAG);
    scene->Delete(1, A_MESH, m);
    scene->Accept("drop");
  }
}

// Moving the selected meshes while pivots are edited moves only their
// frames: the vertices stay where they are in the world.
TEST_F(VptMouseTest, MovingSelectedMeshesWhilePivotsAreEditedLeavesTheirVertices) {
  // The drag covers 40 pixels at zoom 10, that is 4 units. Vertex 0 is the box's low corner at x
  // -1: an ordinary move carries it to 3, while with pivots edited it stays at -1. The frame's x,
  // `world.m[9]`, becomes 4 both ways.
  const struct {
    bool pivots;
    POINT press;  // on the outline, or on the pivot box while pivots are edited
    double vertexX;
  } cases[] = {{false, {205, 240}, 3}, {true, {200, 250}, -1}};
  for (const auto& c : cases) {
    OpenAtZoom(10, 400, 500);
    const int m = Mesh(Vector{-1, -1, -1}, Vector{1, 1, 1});
    scene->Begin(QM_BEGIN_TAG);
    SetMeshSelectedState(scene.get(), m, true);
    scene->Accept("select");
    scene->ui.editPivots = c.pivots ? 1 : 0;
    Mouse(WM_LBUTTONDOWN, c.press.x, c.press.y);
    Mouse(WM_MOUSEMOVE, c.press.x + 20, c.press.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, c.press.x + 40, c.press.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, c.press.x + 40, c.press.y);
    EXPECT_EQ(LastUndoName(), "3D Move") << c.pivots;
    Transform world;
    GetMeshWorldTransform(scene.get(), m, 0, &world);
    EXPECT_NEAR(world.m[9], 4, 1e-9) << c.pivots;
    EXPECT_NEAR(GetMeshVertexWorldPos(scene.get(), m, 0, 0).x, c.vertexX, 1e-9) << c.pivots;
    scene->ui.editPivots = 0;
    scene->Begin(QM_BEGIN_TAG);
    scene->Delete(1, A_MESH, m);
    scene->Accept("drop");
  }
}

TEST_F(VptMouseTest, EscapeCancelsAMoveDragAndPutsEverythingBack) {
  OpenAtZoom(1);
  scene->Begin(QM_BEGIN_TAG);
  const int h = scene->NewHelper();
  scene->SetHelperPos(h, Vector{0, 0, 0});
  scene->SetInt(1, A_HELPER, h, HelpF::Show);
  scene->Accept("helper");
  Mouse(WM_LBUTTONDOWN, 200, 250);
  Mouse(WM_MOUSEMOVE, 230, 250, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 260, 230, MK_LBUTTON);
  // Checked in mid-drag to show that the scene is changed live: from (200, 250) to (260, 230) is
  // 60 right and 20 up at zoom 1. Without this, a drag that did nothing would also pass the checks
  // after Escape.
  Vector moved = HelperPos(h);
  EXPECT_DOUBLE_EQ(moved.x, 60);
  EXPECT_DOUBLE_EQ(moved.y, 20);
  ASSERT_EQ(GetCapture(), pane);
  SendMessage(pane, WM_KEYDOWN, VK_ESCAPE, 0);
  Viewport* v = GetViewport(pane);
  EXPECT_EQ(v->dragState, kVptIdle);
  const Vector back = HelperPos(h);
  // Compared exactly, since cancelling has to bring back the old value rather than something close
  // to it. The drag must also leave no "3D Move" step and no open hold on the scene.
  EXPECT_EQ(back.x, 0);
  EXPECT_EQ(back.y, 0);
  EXPECT_NE(LastUndoName(), "3D Move");
  EXPECT_EQ(scene->holding, 0);
}

TEST_F(VptMouseTest, ControlInTheMiddleOfARotateContinuesFromTheAngleReached) {
  OpenAtZoom(1);
  scene->Begin(QM_BEGIN_TAG);
  const int h = scene->NewHelper();
  scene->SetHelperPos(h, Vector{50, 0, 0});  // client (250, 250)
  scene->SetInt(1, A_HELPER, h, HelpF::Show);
  scene->Accept("helper");
  // The drag grabs the helper, which turns about its own position.
  scene->ui.toolType = 1;
  Mouse(WM_LBUTTONDOWN, 250, 250);
  Mouse(WM_MOUSEMOVE, 250, 240, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 250, 160, MK_LBUTTON);  // 90 pixels up: 30 degrees
  // The constant is radians per pixel and equals a third of a degree, so 90 pixels make 30
  // degrees.
  const double coarse = 90 * 0.005817764173314432;
  // The angle reached is the travel from the press times the rate, plus TheVptBase. The sum
  // matches the travel alone, so the base is still zero at this point.
  EXPECT_NEAR((250 - 160) * 0.005817764173314432 + TheVptBase, coarse, 1e-12);
  // The pointer stays where it is and only the key bit changes. The angle reached so far moves
  // into TheVptBase, so turning on the fine rate causes no jump; without that, the earlier 90
  // pixels would be measured again at the new rate.
  Mouse(WM_MOUSEMOVE, 250, 160, MK_LBUTTON | MK_CONTROL);  // fine on: re-based here
  EXPECT_NEAR(TheVptBase, coarse, 1e-12);
  EXPECT_EQ(TheVptFine, 8);
  Mouse(WM_MOUSEMOVE, 250, 52, MK_LBUTTON | MK_CONTROL);  // 108 more pixels: half a degree
  Mouse(WM_LBUTTONUP, 250, 52);
  EXPECT_EQ(LastUndoName(), "3D Rotate");
  const Vector p = HelperPos(h);
  EXPECT_NEAR(p.x, 50, 1e-9);  // turned about itself
  EXPECT_NEAR(p.y, 0, 1e-9);
}

TEST_F(VptMouseTest, RightDragZoomsVerticallyOnlyAndMiddleDragPans) {
  Viewport* v = OpenAtZoom(2);
  Mouse(WM_RBUTTONDOWN, 100, 100);
  EXPECT_EQ(v->dragState, kVptZoomDrag);
  // The 60 pixels sideways would start an ordinary drag, but here just the vertical travel is
  // weighed, and 2 pixels is below the threshold. Both zoom and `moved` must stay untouched.
  Mouse(WM_MOUSEMOVE, 160, 102, MK_RBUTTON);  // sideways and 2 pixels: nothing
  EXPECT_EQ(v->zoom, 2);
  EXPECT_EQ(v->moved, 0);
  Mouse(WM_MOUSEMOVE, 160, -20, MK_RBUTTON);  // 120 pixels up: √2
  // Zoom also grows exponentially, doubling every 240 pixels: 120 pixels up from the press
  // multiply 2 by the square root of 2.
  EXPECT_NEAR(v->zoom, 2 * std::sqrt(2.0), 1e-6);
  EXPECT_EQ(v->moved, 1);
  Mouse(WM_RBUTTONUP, 160, -20);  // zoomed: no menu
  EXPECT_EQ(v->dragState, kVptIdle);
  const double zoom = v->zoom, cu = v->centre[0], cv = v->centre[1];
  Mouse(WM_MBUTTONDOWN, 100, 100);
  EXPECT_EQ(v->dragState, kVptPan);
  Mouse(WM_MOUSEMOVE, 130, 90, MK_MBUTTON);
  // The centre moves against the pointer so that the picture follows it. The travel is divided by
  // the zoom: 30 pixels right at about 2.83 pixels per unit shift the centre some 10.6 units left,
  // and 10 pixels up shift it down by about 3.5.
  EXPECT_NEAR(v->centre[0], cu - 30 / zoom, 1e-12);
  EXPECT_NEAR(v->centre[1], cv - 10 / zoom, 1e-12);
  Mouse(WM_RBUTTONDOWN, 130, 90);  // a right press cancels the pan
  EXPECT_EQ(v->dragState, kVptIdle);
  // Exact equality again: the cancelled pan restores the saved centre instead of subtracting the
  // travel.
  EXPECT_EQ(v->centre[0], cu);
  EXPECT_EQ(v->centre[1], cv);
}

// A box in the top view at one pixel per unit: the rectangle from (10, 20)
// to (30, 40), then the height from the release point 30 pixels up; the
// capture holds across the first release and ends with the second.
TEST_F(VptMouseTest, CreateModeMakesABoxOverItsTwoStages) {
  OpenAtZoom(1);
  const int meshes = BoxRectangle();
  EXPECT_EQ(GetViewport(pane)->dragState, kVptCreate);
  // No second press is sent. The box is already waiting for its height, so this move sets it, 40 -
  // 10 = 30 units, and the release that follows finishes the box.
  Mouse(WM_MOUSEMOVE, 30, 10, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 30, 10);
  EXPECT_EQ(GetViewport(pane)->dragState, kVptIdle);
  // Asserted because the next lines read row `meshes`, which exists only if the box was made.
  ASSERT_EQ(scene->GetCount(A_MESH), meshes + 1);
  Vector scale{};
  scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, meshes, MeshF::Scale);
  EXPECT_NEAR(scale.x, 20, 1e-9);
  EXPECT_NEAR(scale.y, 20, 1e-9);
  EXPECT_NEAR(scale.z, 30, 1e-9);
  Str undo;
  ASSERT_TRUE(scene->DescribeUndo(&undo, 0));
  EXPECT_STREQ(undo.Text(), "Created mesh object");
  // The box keeps one hold on the scene across both stages; it must be closed once the undo step
  // is in place.
  EXPECT_FALSE(scene->holding);
}

TEST_F(VptMouseTest, CommandClickLinksOnlyWhileTheCoordinatePanelIsOpen) {
  OpenAtZoom(1);
  const int a = Tracker3D(-100, 0, 0);
  const int b = Tracker3D(0, 0, 0);  // client (200, 250)
  for (bool panelOpen : {false, true}) {
    // Reset in each pass, since the click with the panel closed leaves b selected. The link runs
    // from the selected tracker a to the clicked tracker b.
    Select(b, 0);
    Select(a, 1);
    // A plain window is enough here: what differs between the two passes is whether slot 2 of
    // `panelWindows` holds a handle.
    HWND panel = panelOpen ? Top(600, 0, 50, 50) : nullptr;
    scene->panelWindows[2] = panel;
    SetEventModifierFlags(kModCommand);
    Mouse(WM_LBUTTONDOWN, 201, 251);
    Mouse(WM_LBUTTONUP, 201, 251);
    SetEventModifierFlags(0);
    if (panelOpen) {
      EXPECT_EQ(LastUndoName(), "Set linked tracker");
      EXPECT_EQ(scene->GetInt(A_TRACKER, a, TrkF::Opposite), b);
      ASSERT_EQ(scene->flashTrackers.Count(), 1);
      EXPECT_EQ(scene->flashTrackers[0], b);
      EXPECT_EQ(scene->flashState, 0);
    } else {
      EXPECT_EQ(LastUndoName(), "Select tracker");  // a plain click
      EXPECT_TRUE(Selected(b));
    }
    scene->panelWindows[2] = nullptr;
  }
}

// Globals, because the hooks that fill them have no captures. -2 means the flex hook was not
// called, -1 that it was called without a tracker.
int gFlexPicks = 0, gFlexPickedTracker = -2;
std::vector<int> gCoordPicks;
bool FlexPick(QilI*, Thing* item) {
  ++gFlexPicks;
  gFlexPickedTracker = item && item->GetKind() == KIND_TRACKER ? item->GetTracker() : -1;
  return true;
}

// A click while a panel waits for one goes to that panel: no drag starts
// and the selection stays; a click on empty space goes nowhere.
TEST_F(VptMouseTest, AWaitingPanelTakesTheClick) {
  OpenAtZoom(1);
  const int b = Tracker3D(0, 0, 0);  // client (200, 250)
  scene->Begin(QM_BEGIN_TAG);
  const int light = CreateLight(scene.get());
  InsertLightRay(scene.get(), light, 0);
  scene->Accept("light");
  // A copy of the current hooks is kept and only `coordPanelPick` is replaced, so the other hooks
  // go on working and the whole set can be put back at the end.
  const CamViewHooks saved = TheCamViewHooks();
  CamViewHooks hooks = saved;
  hooks.coordPanelPick = [](QilI*, int t) { gCoordPicks.push_back(t); };
  InstallCamViewHooks(hooks);
  // One row for each kind of waiting panel, with exactly one switched on. Of the three, the light
  // ray is the one whose click adds an undo step.
  const struct Case {
    const char* label;
    bool flex;
    int coord, light;
    const char* step;  // the undo step the click on b adds, null none
    std::vector<int> coordPicks;
    int flexPicks;
  } cases[] = {
      {"flex end", true, 0, 0, nullptr, {}, 1},
      {"coordinate set-up", false, 1, 0, nullptr, {b}, 0},
      {"light ray", false, 0, 1, "Set ray to tracker", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gFlexPicks = 0;
    gFlexPickedTracker = -2;
    gCoordPicks.clear();
    TheViewportFlexEndPick = c.flex ? FlexPick : nullptr;
    scene->camDrag.coordPickMode = c.coord;
    scene->camDrag.lightRayMode = c.light;
    Select(b, 0);
    scene->Begin(QM_BEGIN_TAG);
    SelectLight(scene.get(), light, 0);
    scene->Accept("select ray");
    // Read after the case's own set-up steps, so an unchanged name means that the click added no
    // step.
    const std::string before = LastUndoName();
    Mouse(WM_LBUTTONDOWN, 201, 251);
    // Checked between press and release: the press itself is taken, so no select state is entered
    // that a move could turn into a lasso.
    EXPECT_EQ(GetViewport(pane)->dragState, kVptIdle);
    Mouse(WM_LBUTTONUP, 201, 251);
    EXPECT_EQ(LastUndoName(), c.step ? c.step : before);
    EXPECT_EQ(LightRaySource(scene.get(), light, 0), c.light ? b : -1);
    EXPECT_FALSE(Selected(b));
    EXPECT_EQ(gCoordPicks, c.coordPicks);
    EXPECT_EQ(gFlexPicks, c.flexPicks);
    if (c.flex) {
      EXPECT_EQ(gFlexPickedTracker, b);
    }
    Mouse(WM_LBUTTONDOWN, 30, 30);  // nothing there
    EXPECT_EQ(GetViewport(pane)->dragState, kVptIdle);
    Mouse(WM_LBUTTONUP, 30, 30);
    // The flex hook is called for empty space too, which makes its second call, but it gets no
    // tracker and records -1. In the other cases it is not installed and the -2 set above remains.
    EXPECT_EQ(gFlexPicks, c.flex ? 2 : 0);
    EXPECT_EQ(gFlexPickedTracker, c.flex ? -1 : -2);
  }
  // Left in place, these would take the clicks of later tests.
  TheViewportFlexEndPick = nullptr;
  scene->camDrag.coordPickMode = scene->camDrag.lightRayMode = 0;
  InstallCamViewHooks(saved);
}

// A function-level static, so the breadcrumb hook can reach it without capturing anything.
std::vector<std::string>& Trail() {
  static std::vector<std::string> trail;
  return trail;
}

TEST_F(VptMouseTest, EveryMouseMessageLeavesOneBreadcrumbAndRepeatedMovesOne) {
  OpenAtZoom(1);
  CrashTrailHook hook;
  hook.breadcrumb = [](const char* text, int) {
    // `rfind` with position 0 tests for a prefix. Breadcrumbs from other parts of the program are
    // skipped, as they would upset the count and the indices below.
    if (std::string(text).rfind("WM_", 0) == 0) Trail().push_back(text);
  };
  InstallCrashTrail(hook);
  ResetMouseLog();
  Trail().clear();
  Mouse(WM_MOUSEMOVE, 10, 10);
  Mouse(WM_MOUSEMOVE, 11, 10);
  Mouse(WM_LBUTTONDOWN, 12, 10);
  Mouse(WM_MOUSEMOVE, 13, 10, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 14, 10, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 14, 10);
  // Removed before the first assertion, so a failure that ends the test early does not leave the
  // hook installed.
  InstallCrashTrail(CrashTrailHook{});
  // The release of the capture at the end is logged too.
  ASSERT_EQ(Trail().size(), 5u);
  char want[160];
  // The press is logged with the state from before it is handled, hence dragging 0; the move after
  // it shows 3.
  std::snprintf(want, sizeof want, "WM_LBUTTONDOWN HWND 0x%p (Viewport: 0) dragging 0 status: Idle",
                static_cast<void*>(pane));
  EXPECT_EQ(Trail()[1], want);
  std::snprintf(want, sizeof want, "WM_MOUSEMOVE HWND 0x%p (Viewport: 0) dragging 3 status: Idle",
                static_cast<void*>(pane));
  EXPECT_EQ(Trail()[2], want);
  EXPECT_EQ(Trail()[3].rfind("WM_LBUTTONUP", 0), 0u);
  EXPECT_EQ(Trail()[4].rfind("WM_CAPTURECHANGED", 0), 0u);
}

// Between a box's stages the button is up and the view keeps the capture:
// a pointer outside the view (the time bar under it, a panel) neither
// raises the box nor finishes it; the next click in the view does, with
// the height of the last move over the view.
TEST_F(VptMouseTest, ABoxTakesItsHeightOnlyFromTheView) {
  OpenAtZoom(1);  // 400 x 500
  const int meshes = BoxRectangle();
  Mouse(WM_MOUSEMOVE, 30, 10);
  // Below, left and right of the view. Taking the first would turn the height into 40 - 717; the
  // other two share y 10 with the valid move, so they mainly show that a click outside does not
  // finish the box.
  const POINT outside[] = {{30, 717}, {-40, 10}, {420, 10}};
  for (POINT p : outside) {
    Mouse(WM_MOUSEMOVE, p.x, p.y);
    Mouse(WM_LBUTTONDOWN, p.x, p.y);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(GetViewport(pane)->dragState, kVptCreate) << p.x << "," << p.y << ": still waiting for the height";
    EXPECT_TRUE(scene->holding);
  }
  // The press and release at the point of the last valid move complete the box, so the height
  // stays 40 - 10 = 30.
  Mouse(WM_LBUTTONDOWN, 30, 10);
  Mouse(WM_LBUTTONUP, 30, 10);
  EXPECT_EQ(GetViewport(pane)->dragState, kVptIdle);
  ASSERT_EQ(scene->GetCount(A_MESH), meshes + 1);
  Vector scale{};
  scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, meshes, MeshF::Scale);
  EXPECT_NEAR(scale.z, 30, 1e-9) << "the height of the move over the view";
  Str undo;
  ASSERT_TRUE(scene->DescribeUndo(&undo, 0));
  EXPECT_STREQ(undo.Text(), "Created mesh object");
}

// A box made ends the create mode: the next press in the view selects,
// and Create pressed again (the mode back on) makes a second box.
TEST_F(VptMouseTest, EachBoxIsAskedForWithCreate) {
  OpenAtZoom(1);  // 400 x 500
  scene->ui.createType = 0;
  const int meshes = scene->GetCount(A_MESH);
  for (int box = 1; box <= 2; ++box) {
    SCOPED_TRACE(box);
    // Set again for every box because finishing one clears it. The second box starts at the first
    // one's corner, and the mode takes precedence over whatever lies under the press.
    scene->ui.createMshMode = 1;
    Mouse(WM_LBUTTONDOWN, 10, 20);
    Mouse(WM_MOUSEMOVE, 30, 40, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 30, 40);
    Mouse(WM_MOUSEMOVE, 30, 10);
    Mouse(WM_LBUTTONDOWN, 30, 10);
    Mouse(WM_LBUTTONUP, 30, 10);
    ASSERT_EQ(scene->GetCount(A_MESH), meshes + box);
    EXPECT_EQ(scene->ui.createMshMode, 0);
    Mouse(WM_LBUTTONDOWN, 300, 400);
    EXPECT_EQ(GetViewport(pane)->dragState, kVptSelect) << "a press after the box selects";
    Mouse(WM_LBUTTONUP, 300, 400);
  }
}

TEST_F(VptMouseTest, TheStatusLineShowsTheWorldPointAndTheSelection) {
  StatusCapture status;
  OpenAtZoom(2);
  Mouse(WM_MOUSEMOVE, 210, 240);  // 5 right and 5 up of the centre
  ASSERT_FALSE(StatusCapture::Lines().empty());
  // At zoom 2, 10 pixels are 5 units. Client y grows downwards, so a pointer above the centre
  // gives a positive Y.
  EXPECT_EQ(StatusCapture::Lines().back(),
            "X:      5.000\tY:      5.000\tZ:      0.000\tSel: (none)");
  scene->ui.shouldLock = 1;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_SCENE, ScnF::AxisMode);  // Y up: the status shows Y for internal Z
  scene->Accept("axes");
  // The point is now internal (-5, -5, 0). With Y up, the Y column shows internal Z, 0, and the Z
  // column shows internal Y with its sign reversed, 5. The lock also turns the label "Sel" into
  // "Lock".
  Mouse(WM_MOUSEMOVE, 190, 260);
  EXPECT_EQ(StatusCapture::Lines().back(),
            "X:     -5.000\tY:      0.000\tZ:      5.000\tLock: (none)");
}

TEST_F(VptMouseTest, TheCursorShowsTheToolOverAnItemAndTheCreationCross) {
  OpenAtZoom(1);
  Tracker3D(0, 0, 0);  // client (200, 250)
  const struct {
    int tool, create, x, y;
    int64_t cursor;  // 0: the arrow
  } cases[] = {{0, 0, 200, 250, 100}, {1, 0, 200, 250, 101}, {2, 0, 201, 251, 102}, {3, 0, 200, 250, 105},
               {0, 0, 50, 50, 0},     {0, 1, 50, 50, 104}};
  for (const auto& c : cases) {
    scene->ui.toolType = c.tool;
    scene->ui.createMshMode = c.create;
    scene->ui.createType = 0;
    // WM_SETCURSOR carries no coordinates, so the view asks TheVptCursorPos, which the fixture
    // points at this value. The answer 1 says the message was handled and stops default processing
    // from replacing the cursor.
    TestCursor() = MAKELPARAM(c.x, c.y);
    EXPECT_EQ(SendMessage(pane, WM_SETCURSOR, reinterpret_cast<WPARAM>(pane), HTCLIENT), 1);
    EXPECT_EQ(GetCurrentCursor(), c.cursor ? GetAppCursor(c.cursor) : AppArrowCursor()) << c.tool << " " << c.x;
  }
}

TEST_F(VptMouseTest, TheMenuIsBroughtUpToDateBeforeItShows) {
  // Static so that the lambda below, which has no captures, can return it.
  static HMENU menu = nullptr;
  menu = CreatePopupMenu();
  MENUITEMINFO item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_ID | MIIM_TYPE;
  item.fType = MFT_STRING;
  item.wID = 40170;
  item.dwTypeData = const_cast<char*>("Lock Selection");
  InsertMenuItem(menu, 0, TRUE, &item);
  TheViewportPopupSource = [](QilI*) { return menu; };
  OpenAtZoom(1);
  scene->ui.shouldLock = 1;
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessage(pane, 3872, 0, 0)), menu);
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfo(menu, 40170, FALSE, &info);
  // The item was inserted without a check mark; the view adds it from `shouldLock` before
  // answering with the menu.
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  // The source is cleared and the window destroyed before the menu, so nothing can still ask for a
  // handle that is gone. The fixture's TearDown checks IsWindow, so destroying `top` early is
  // fine.
  TheViewportPopupSource = nullptr;
  DestroyWindow(top);
  DestroyMenu(menu);
}

TEST_F(VptMouseTest, ScalingALinkWhilePivotsAreEditedLengthensTheGrabbedChildsPivot) {
  OpenAtZoom(1);
  scene->Begin(QM_BEGIN_TAG);
  const ObjRef parent = scene->NewObject(1), child = scene->NewObject(1);
  ASSERT_TRUE(scene->SetGeoHParent(child, parent));
  scene->SetInt(10, A_OBJ, parent.row, ObjF::SolverMode);
  for (const auto& [o, x] : {std::pair<ObjRef, double>{parent, 0}, std::pair<ObjRef, double>{child, 100}}) {
    OldTransformKey pose{};
    pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0}};
    pose.state = 2;
    scene->SetObjPose(o, 0, &pose, kPathSeed);
  }
  // The first nine numbers are the rotation, here the identity, and the last three the offset (1,
  // 2, 3) that the drag should lengthen.
  const Transform pivot{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};
  scene->Set(DT_TRANSFORM, &pivot, sizeof pivot, A_OBJ, child.row, ObjF::GeoHPivot);
  scene->Accept("rig");
  scene->currentFrame = 0;
  scene->ui.editPivots = 1;
  scene->ui.toolType = 2;
  // The link icon runs from the parent (client (200, 250)) to the child
  // (300, 250); press on it away from both object icons.
  Mouse(WM_LBUTTONDOWN, 260, 250);
  Mouse(WM_MOUSEMOVE, 260, 245, MK_LBUTTON);
  // A press on the link stands for its child end, which is why the child's pivot changes and not
  // the parent's.
  EXPECT_EQ(GetViewport(pane)->linkChildAtPress, child.row);
  Mouse(WM_MOUSEMOVE, 260, -150, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 260, -150);
  Transform now{};
  scene->Get(DT_TRANSFORM, &now, sizeof now, A_OBJ, child.row, ObjF::GeoHPivot);
  // From y 250 to -150 is 400 pixels up, a factor of 10, so (1, 2, 3) becomes (10, 20, 30). The
  // rotation part must stay as it was, so the offset alone is scaled.
  EXPECT_NEAR(now.m[9], 10, 1e-9);
  EXPECT_NEAR(now.m[10], 20, 1e-9);
  EXPECT_NEAR(now.m[11], 30, 1e-9);
  EXPECT_EQ(now.m[0], 1);
  EXPECT_EQ(LastUndoName(), "3D Scale");
}

// Moving a GeoH object keys its joint at the frame and marks the frame as
// a GeoH key frame.
TEST_F(VptMouseTest, MovingAGeoHObjectKeysItsJointAtTheFrame) {
  OpenAtZoom(1);
  scene->Begin(QM_BEGIN_TAG);
  const ObjRef o = scene->NewObject(1);
  scene->InitGeoHFields(o, -1);
  scene->SetInt(10, A_OBJ, o.row, ObjF::SolverMode);
  OldTransformKey pose{};
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  pose.state = 2;
  scene->SetObjPose(o, 0, &pose, kPathSeed);
  scene->Accept("object");
  scene->currentFrame = 0;
  // With pivots off and rig adjustment on, the move goes into the joint.
  scene->ui.editPivots = 0;
  scene->ui.adjustRig = 1;
  scene->ui.toolType = 0;
  Mouse(WM_LBUTTONDOWN, 200, 250);
  Mouse(WM_MOUSEMOVE, 230, 250, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 260, 250, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 260, 250);
  EXPECT_EQ(scene->IsGeoHKeyFrame(o, 0), 1);
  // 60 pixels to the right at zoom 1 are 60 units, read back from the joint's value.
  EXPECT_NEAR(scene->EvalGeoHLock(o, 0, 0), 60, 1e-9);
}

}  // namespace
