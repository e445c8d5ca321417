// In-plane mask editing through the planar overlay and the Planar Options
// panel. A 200 x 200 image fills a 200 x 200 client area and the selected
// tracker's quad spans pixels 50 to 150, so plane (s, t) is pixel
// (50 + 100 s, 50 + 100 t). The Options panel is the real template 218.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "core/base/globals.h"
#include "panels/planarmaskedit.h"
#include "panels/planaroptions.h"
#include "ui/panels/iconsheet.h"
#include "panels/planaroverlay.h"
#include "panels/planarpanel.h"
#include "panels/spinner.h"
#include "planar/planartrack.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "tracker/access/linepick.h"
#include "tracker/access/trackeraxs.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/lister.h"
#include "ui/viewrefresh.h"

namespace {

// Masking both halves to 16 bits keeps a negative x from running into the y half of the packed
// position.
LPARAM Pack(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

// One mask vertex in plane coordinates. The flag bits add up: 1 is a sharp corner (clear means
// smooth), 2 marks the first vertex of a mask, 4 makes the vertex minus. So 7 is the sharp first
// vertex of a minus mask and 0 a smooth later vertex of a plus mask.
struct Vtx {
  double s, t;
  int flags;
};

// Fixture with one selected planar tracker and a live Options panel. Mouse messages go straight to
// the overlay's handler, and results are read back from the scene and its undo list. Edits that
// only prepare a test are wrapped in mondoDepth++ and mondoDepth--, which must stay balanced, or
// the step counts the tests compare no longer hold.
class PlanarMaskTest : public CamTest {
 protected:
  static void SetUpTestSuite() {
    CamTest::SetUpTestSuite();
    // The static flag keeps the window classes from being registered again if the suite is set up
    // twice in one process. They must be registered before SetUp creates a dialog that uses them.
    static bool started = false;
    if (!started) {
      started = true;
      InitApplication(0);
      RegisterButt();
      RegisterBoxer();
      RegisterLister();
      RegisterSpinner();
      RegisterGroupAndTextControls();
    }
  }
  void SetUp() override {
    CamTest::SetUp();
    ASSERT_TRUE(HaveDisplay()) << "window tests run under a private X server";
    ActiveSquareView(200);
    gLineHitTolerance = 4;
    InstallPlanarTracking();
    InstallPlanarViewHooks();
    // The hook's last two arguments are dropped, as TrackPlanarFrame takes no such parameters.
    // TheTrackerSearch outlives the fixture, so TearDown clears the hook again.
    TheTrackerSearch.trackFrame = [](QilI* s, int tr, int f, int* keys, TrackFrameInfo*, int) {
      return TrackPlanarFrame(s, tr, f, keys);
    };
    t = NewPlanar();
    // The order matters: the flag is written first, then the selection list is rebuilt from it,
    // then the view's map for the selected tracker.
    scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
    scene.RefreshSelection();
    scene.currentPanel = 12;
    view->BuildSelectionMap();
    // The scene travels as the dialog's init parameter, so the panel can reach it while it is
    // being created.
    options = CreateDialogParam(AppInstance, kPlanarOptionsTemplate, nullptr, PlanarOptionsPanelProc,
                                reinterpret_cast<LPARAM>(&scene));
    ASSERT_NE(options, nullptr);
    scene.mondoDepth--;  // holds record steps from here on
  }
  void TearDown() override {
    // Gives back the level SetUp took off, so CamTest::TearDown finds the depth CamTest::SetUp
    // left.
    scene.mondoDepth++;
    // A test may have destroyed the panel already, so the handle is checked before use.
    if (options && IsWindow(options)) DestroyWindow(options);
    SetToolCamOverlay(&scene, nullptr);
    SetHardwareModifierFlags(0);
    TheTrackerSearch.trackFrame = nullptr;
    // The drag state lives outside the scene. Without this reset, a drag left open by one test
    // would carry into the next.
    ThePlanarDrag() = PlanarDragState();
    CamTest::TearDown();
  }
  // Adds a planar tracker over the standard quad without recording steps and returns its row.
  // Trackers made earlier stay in the scene at the same place, so a caller that wants the new one
  // alone must Select it.
  int NewPlanar() {
    scene.mondoDepth++;
    const int n = scene.CreateTracker(cam.row);
    scene.SetEnable(n, 0, true);
    scene.SetType(n, 4);
    scene.SetInt(1, A_TRACKER, n, TrkF::Show);
    // Corners run row by row, not around the outline: the two at v = -0.5, then the two at v =
    // 0.5. A value of -0.5 lands on pixel 50 and 0.5 on pixel 150.
    const double q[8] = {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, n, 0, Point{q[2 * c], q[2 * c + 1]});
    // Only frame 0 is keyed and tracked. A test that moves to another frame finds the quad
    // untracked there.
    scene.TrackFrame(n, 0);
    // No grid lines: the quad's inside is free for mask clicks.
    scene.SetInt(0, A_TRACKER, n, TrkF::PlanarGridX);
    scene.SetInt(0, A_TRACKER, n, TrkF::PlanarGridY);
    scene.mondoDepth--;
    return n;
  }
  // A mask is named by the index of its first vertex in the tracker's vertex list, not by its
  // ordinal. With a triangle at 0 to 2, the square after it is mask 3. Passing -1 for both leaves
  // no mask selected.
  void SelectMask(int tracker, int first) {
    scene.mondoDepth++;
    scene.SelectMask(tracker, first);
    scene.mondoDepth--;
  }
  // Returns the overlay's own answer: 1 when it consumed the message, 0 when it left it for
  // others. Positions are client pixels, and wp carries the MK_ button and key flags.
  int Send(UINT msg, int x, int y, WPARAM wp = 0) {
    return PlanarOverlayMouse(&scene, nullptr, view.get(), msg, wp, Pack(x, y));
  }
  Butt* Button(int id) { return ButtOf(GetDlgItem(options, id)); }
  // Sets the button's state directly and sends no command, so the tests rely on the overlay
  // reading that state when a click arrives.
  void PressCreate() { Button(kPlanarMaskCreate)->checked = 1; }
  // A mask appended as one step-free edit, from plane points.
  void AddMask(int tracker, const std::vector<Vtx>& v) {
    scene.mondoDepth++;
    // Starting at the current count appends after existing masks. All masks of a tracker share one
    // flat list, and only bit 2 on a vertex shows where the next mask starts.
    int n = scene.GetCount(A_TRACKER, tracker, TrkF::PlanarMaskVerts);
    for (const Vtx& p : v) {
      scene.SetMaskVertex(tracker, n, Point{p.s, p.t});
      scene.SetMaskVertexFlags(tracker, n++, p.flags);
    }
    scene.mondoDepth--;
  }
  // Returns the vertices of all the tracker's masks in list order. Flags are stored as a single
  // char, so they are fetched with size 1 and widened for comparison.
  std::vector<Vtx> Masks(int tracker) {
    std::vector<Vtx> out;
    for (int i = 0, n = scene.GetCount(A_TRACKER, tracker, TrkF::PlanarMaskVerts); i < n; ++i) {
      Point p{};
      char f = 0;
      scene.Get(DT_POINT, &p, sizeof p, A_TRACKER, tracker, TrkF::PlanarMaskVerts, i);
      scene.Get(DT_CHAR, &f, 1, A_TRACKER, tracker, TrkF::PlanarMaskFlags, i);
      out.push_back(Vtx{p.x, p.y, f});
    }
    return out;
  }
  // Replaces the tracker selection without a step, then brings the selection list, the view's map
  // and the panel up to date. Call it after adding masks when the test goes on to click on them or
  // check the panel. The selected mask is expected to survive it.
  void Select(std::vector<int> ts) {
    scene.mondoDepth++;
    scene.DeselectAll();
    for (int k : ts) scene.SetSelected(k, 1);
    scene.mondoDepth--;
    scene.RefreshSelection();
    view->BuildSelectionMap();
    RefreshPlanarOptionsPanel(&scene, options);
  }
  // Tests compare this count before and after an action, so an edit that records nothing or
  // records twice shows up.
  int Steps() { return scene.undoable.Count(); }
  // Index 0 is the newest undo entry. An empty undo list gives an empty string.
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? std::string(name.Text()) : std::string();
  }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(options, id)) != FALSE; }

  int t = -1;
  HWND options = nullptr;
};

void ExpectMask(const std::vector<Vtx>& got, const std::vector<Vtx>& want, const char* what) {
  // The size check guards the indexing below. A fatal failure here leaves only this helper, so the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].s, want[i].s, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(got[i].t, want[i].t, 1e-9) << what << " vertex " << i;
    EXPECT_EQ(got[i].flags, want[i].flags) << what << " vertex " << i;
  }
}

// Clicks with the pointer moving between them; the right click ends the
// mask and drops the vertex under the pointer.
TEST_F(PlanarMaskTest, ClicksDrawAMaskOfTheCommittedVertices) {
  struct Case {
    const char* name;
    // Number of left clicks. The right click then falls on the next point of the path, at[clicks],
    // which must therefore exist.
    int clicks;
    WPARAM keys;
    bool minus;
    std::vector<Vtx> want;
  };
  const Case cases[] = {
      {"three sharp", 3, 0, false, {{0.1, 0.2, 3}, {0.5, 0.2, 1}, {0.5, 0.6, 1}}},
      {"Control: smooth", 3, MK_CONTROL, false, {{0.1, 0.2, 2}, {0.5, 0.2, 0}, {0.5, 0.6, 0}}},
      {"minus state: every vertex minus", 3, 0, true, {{0.1, 0.2, 7}, {0.5, 0.2, 5}, {0.5, 0.6, 5}}},
      {"two clicks: none", 2, 0, false, {}},
  };
  // These are plane points (0.1, 0.2), (0.5, 0.2), (0.5, 0.6) and (0.8, 0.9). With three clicks
  // the last is only where the right click falls, so it is absent from the wanted masks.
  const POINT at[] = {{60, 70}, {100, 70}, {100, 110}, {130, 140}};
  for (const Case& c : cases) {
    // A fresh tracker per case starts with an empty vertex list, so the wanted mask is the whole
    // list.
    const int tr = NewPlanar();
    Select({tr});
    PressCreate();
    Button(kPlanarMaskPolarity)->choice = c.minus ? 1 : 0;
    const int steps = Steps();
    ASSERT_EQ(Send(WM_LBUTTONDOWN, at[0].x, at[0].y, MK_LBUTTON | c.keys), 1) << c.name;
    EXPECT_EQ(ThePlanarDrag().mode, kPlanarMaskDraw) << c.name;
    // A move on the pressed pixel itself must not add a vertex: the three-click cases still end
    // with exactly three.
    Send(WM_MOUSEMOVE, at[0].x, at[0].y, MK_LBUTTON | c.keys);
    Send(WM_LBUTTONUP, at[0].x, at[0].y, c.keys);
    for (int k = 1; k <= c.clicks; ++k) {
      // The detour, (97, 72) before (100, 70) for the second point, shows that a vertex takes the
      // pointer's place at the click and not an earlier one.
      Send(WM_MOUSEMOVE, at[k].x - 3, at[k].y + 2, c.keys);  // wandering first
      Send(WM_MOUSEMOVE, at[k].x, at[k].y, c.keys);
      // The last point gets moves but no left click, so a vertex is still following the pointer
      // when the right click comes.
      if (k == c.clicks) break;
      Send(WM_LBUTTONDOWN, at[k].x, at[k].y, MK_LBUTTON | c.keys);
      Send(WM_LBUTTONUP, at[k].x, at[k].y, c.keys);
    }
    EXPECT_EQ(Send(WM_RBUTTONDOWN, at[c.clicks].x, at[c.clicks].y), 1) << c.name;
    EXPECT_EQ(ThePlanarDrag().mode, 0) << c.name;
    ExpectMask(Masks(tr), c.want, c.name);
    // Two committed vertices are too few for a mask, and giving up the drawing must leave no undo
    // step behind.
    EXPECT_EQ(Steps(), steps + (c.want.empty() ? 0 : 1)) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(LastStep(), "Create in-plane mask") << c.name;
      EXPECT_EQ(Button(kPlanarMaskCreate)->checked, 0) << c.name << ": Create released";
    }
  }
}

// Releases without a move between them (a double click) commit one
// vertex: two vertices and a right click make no mask.
TEST_F(PlanarMaskTest, ADoubleClickCommitsOneVertex) {
  // The double click at (60, 70) and the doubled release at (100, 70) each stand for one vertex.
  // If either counted twice, there would be three vertices and the right click would create a
  // mask.
  PressCreate();
  const int steps = Steps();
  Send(WM_LBUTTONDOWN, 60, 70, MK_LBUTTON);
  Send(WM_LBUTTONUP, 60, 70);
  EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 60, 70, MK_LBUTTON), 1) << "consumed while drawing";
  Send(WM_LBUTTONUP, 60, 70);
  Send(WM_MOUSEMOVE, 100, 70);
  Send(WM_LBUTTONDOWN, 100, 70, MK_LBUTTON);
  Send(WM_LBUTTONUP, 100, 70);
  Send(WM_LBUTTONUP, 100, 70);
  Send(WM_RBUTTONDOWN, 100, 70);
  EXPECT_TRUE(Masks(t).empty());
  EXPECT_EQ(Steps(), steps);
}

TEST_F(PlanarMaskTest, NoMaskIsStartedWithoutCreateOrOnADoneTracker) {
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 60, 70, MK_LBUTTON), 0) << "Create not pressed";
  // With Create pressed, only the done flag is left to refuse the second click.
  PressCreate();
  scene.mondoDepth++;
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene.mondoDepth--;
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 60, 70, MK_LBUTTON), 0) << "done tracker";
  EXPECT_TRUE(Masks(t).empty());
  // A refused press must not leave a hold open, or later edits would fall into it.
  EXPECT_EQ(scene.holding, 0);
}

// In pixels the corners are (70, 70), (130, 70), (130, 130) and (70, 130), which is where the
// tests below press.
const std::vector<Vtx> kSquare = {{0.2, 0.2, 3}, {0.8, 0.2, 1}, {0.8, 0.8, 1}, {0.2, 0.8, 1}};

// Pixel (100, 70) lies on the square's top edge, from vertex 0 to 1;
// pixel (70, 70) is vertex 0.
TEST_F(PlanarMaskTest, DragsMoveAVertexTheWholeMaskOrAnInsertedVertex) {
  struct Case {
    const char* name;
    POINT press;
    WPARAM keys;
    // When set, a right click ends the drag in place of the button release, and no step may
    // remain.
    bool cancel;
    std::vector<Vtx> want;
    const char* label;
  };
  const Case cases[] = {
      {"vertex", {70, 70}, 0, false, {{0.1, 0.1, 3}, {0.8, 0.2, 1}, {0.8, 0.8, 1}, {0.2, 0.8, 1}},
       "Move in-plane mask point"},
      {"whole mask", {100, 70}, 0, false, {{0.1, 0.1, 3}, {0.7, 0.1, 1}, {0.7, 0.7, 1}, {0.1, 0.7, 1}},
       "Move entire in-plane mask"},
      {"Shift inserts after the piece's vertex", {100, 70}, MK_SHIFT, false,
       {{0.2, 0.2, 3}, {0.4, 0.1, 1}, {0.8, 0.2, 1}, {0.8, 0.8, 1}, {0.2, 0.8, 1}}, "Add in-plane mask point"},
      {"Shift and Control insert a smooth vertex", {100, 70}, MK_SHIFT | MK_CONTROL, false,
       {{0.2, 0.2, 3}, {0.4, 0.1, 0}, {0.8, 0.2, 1}, {0.8, 0.8, 1}, {0.2, 0.8, 1}}, "Add in-plane mask point"},
      {"a right click takes the insertion back", {100, 70}, MK_SHIFT, true, kSquare, nullptr},
  };
  for (const Case& c : cases) {
    const int tr = NewPlanar();
    AddMask(tr, kSquare);
    SelectMask(tr, 0);
    // Select comes last because it rebuilds the view's map, which must include the mask just added
    // and selected.
    Select({tr});
    const int steps = Steps();
    ASSERT_EQ(Send(WM_LBUTTONDOWN, c.press.x, c.press.y, MK_LBUTTON | c.keys), 1) << c.name;
    // The stop halfway shows that offsets are measured from the press. Adding up the moves would
    // give 15 pixels, or 0.15, where 10 pixels, or 0.1, is wanted: the inserted vertex goes from
    // (0.5, 0.2) to (0.4, 0.1).
    Send(WM_MOUSEMOVE, c.press.x - 5, c.press.y - 5, MK_LBUTTON | c.keys);
    Send(WM_MOUSEMOVE, c.press.x - 10, c.press.y - 10, MK_LBUTTON | c.keys);
    if (c.cancel) {
      EXPECT_EQ(Send(WM_RBUTTONDOWN, c.press.x - 10, c.press.y - 10), 1) << c.name;
    } else {
      // Unlike the press, the release is not reported as consumed, though it ends the drag and
      // closes the step.
      EXPECT_EQ(Send(WM_LBUTTONUP, c.press.x - 10, c.press.y - 10), 0) << c.name;
      EXPECT_EQ(LastStep(), c.label) << c.name;
    }
    EXPECT_EQ(ThePlanarDrag().mode, 0) << c.name;
    EXPECT_EQ(Steps(), steps + (c.cancel ? 0 : 1)) << c.name;
    ExpectMask(Masks(tr), c.want, c.name);
  }
}

// Removing a vertex from a triangle would leave two, so the whole mask goes, yet the step keeps
// the name for a point. Removing the first of four hands bit 2 to the next vertex, whose flags go
// from 1 to 3.
TEST_F(PlanarMaskTest, ShiftRightClicksDeleteAVertexOrTheWholeMask) {
  const std::vector<Vtx> triangle = {{0.2, 0.2, 3}, {0.8, 0.2, 1}, {0.8, 0.8, 1}};
  struct Case {
    const char* name;
    std::vector<Vtx> mask;
    POINT at;
    std::vector<Vtx> want;
    const char* label;
  };
  const Case cases[] = {
      {"a vertex of four", kSquare, {130, 70}, {{0.2, 0.2, 3}, {0.8, 0.8, 1}, {0.2, 0.8, 1}},
       "Delete planar in-plane mask point"},
      {"the first vertex of four passes the mask on", kSquare, {70, 70}, {{0.8, 0.2, 3}, {0.8, 0.8, 1}, {0.2, 0.8, 1}},
       "Delete planar in-plane mask point"},
      {"a vertex of three: the mask", triangle, {130, 70}, {}, "Delete planar in-plane mask point"},
      {"an outline: the mask", kSquare, {100, 70}, {}, "Delete planar in-plane mask"},
  };
  for (const Case& c : cases) {
    const int tr = NewPlanar();
    AddMask(tr, c.mask);
    SelectMask(tr, 0);
    Select({tr});
    SetHardwareModifierFlags(0);
    // Without Shift the click is swallowed but must leave the mask as it was.
    EXPECT_EQ(Send(WM_RBUTTONDOWN, c.at.x, c.at.y), 1) << c.name << ": consumed without Shift";
    ExpectMask(Masks(tr), c.mask, c.name);
    // Shift is given both as the hardware state and in the message's key flags, so the two agree.
    // It is cleared afterwards so the next case starts without it.
    SetHardwareModifierFlags(kModShift);
    EXPECT_EQ(Send(WM_RBUTTONDOWN, c.at.x, c.at.y, MK_SHIFT), 1) << c.name;
    SetHardwareModifierFlags(0);
    ExpectMask(Masks(tr), c.want, c.name);
    EXPECT_EQ(LastStep(), c.label) << c.name;
    int owner = -1;
    // The surviving mask still starts at vertex 0, even when its old first vertex was the one
    // deleted. With the mask gone the selection is -1.
    EXPECT_EQ(scene.GetSelectedMask(&owner), c.want.empty() ? -1 : 0) << c.name;
  }
}

TEST_F(PlanarMaskTest, ADoubleClickOnAVertexSwitchesSharpAndSmooth) {
  AddMask(t, kSquare);
  SelectMask(t, 0);
  view->BuildSelectionMap();
  // Pixel (130, 70) is vertex 1 of the square. Its flags go from 1 to 0 and back to 1 with the
  // second double click.
  EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 130, 70), 1);
  EXPECT_EQ(Masks(t)[1].flags, 0);
  EXPECT_EQ(LastStep(), "Change in-plane mask handle type");
  Send(WM_LBUTTONDBLCLK, 130, 70);
  EXPECT_EQ(Masks(t)[1].flags, 1);
}

// Two masks: a triangle (vertices 0-2) below a square (vertices 3-6).
TEST_F(PlanarMaskTest, TheMaskButtonsActOnTheSelectedMask) {
  const std::vector<Vtx> triangle = {{0.1, 0.1, 3}, {0.3, 0.1, 1}, {0.3, 0.3, 1}};
  struct Case {
    const char* name;
    int id;
    // Both selection fields hold first-vertex indexes. Up moves a mask toward the end of the list
    // and Down toward its start: the triangle at 0 moved up follows the four-vertex square and so
    // starts at 4.
    int selected;
    int wantSelected;
    std::vector<int> wantFirstFlags;  // flags of each mask's first vertex, in list order
    const char* label;
  };
  const Case cases[] = {
      {"Move Up on the last keeps it and its selection", kPlanarMaskUp, 3, 3, {3, 3}, "Move in-plane mask up"},
      {"Move Down on the last moves it first", kPlanarMaskDown, 3, 0, {3, 3}, "Move in-plane mask down"},
      {"Move Up on the first", kPlanarMaskUp, 0, 4, {3, 3}, "Move in-plane mask up"},
      {"+/- flips the first vertex's minus bit", kPlanarMaskPolarity, 3, 3, {3, 7}, "Toggle in-plane mask polarity"},
      {"Delete", kPlanarMaskDelete, 0, -1, {3}, "Delete in-plane mask"},
  };
  for (const Case& c : cases) {
    const int tr = NewPlanar();
    AddMask(tr, triangle);
    AddMask(tr, kSquare);
    Select({tr});
    // The mask is selected after the tracker, as the commands act on the scene's selected mask.
    SelectMask(tr, c.selected);
    const int steps = Steps();
    EXPECT_TRUE(PlanarMaskCommand(&scene, c.id)) << c.name;
    // A step is recorded even for Move Up on the last mask, which changes no order.
    EXPECT_EQ(Steps(), steps + 1) << c.name;
    EXPECT_EQ(LastStep(), c.label) << c.name;
    EXPECT_EQ(scene.GetSelectedMask(nullptr), c.wantSelected) << c.name;
    std::vector<int> firsts;
    for (const Vtx& v : Masks(tr))
      if (v.flags & 2) firsts.push_back(v.flags);
    // Both masks begin with flags 3, so the two move cases look alike here. The selected index
    // checked above is what tells the orders apart.
    EXPECT_EQ(firsts, c.wantFirstFlags) << c.name;
  }
  // Without a selected mask the buttons record nothing.
  SelectMask(-1, -1);
  const int steps = Steps();
  for (int id : {kPlanarMaskUp, kPlanarMaskDown, kPlanarMaskPolarity, kPlanarMaskDelete}) PlanarMaskCommand(&scene, id);
  EXPECT_EQ(Steps(), steps);
}

TEST_F(PlanarMaskTest, CircleAppendsTwelveSmoothVerticesUnselected) {
  AddMask(t, kSquare);
  SelectMask(t, 0);
  ASSERT_TRUE(PlanarMaskCommand(&scene, kPlanarMaskCircle));
  const std::vector<Vtx> m = Masks(t);
  // The square's four vertices keep indexes 0 to 3, and the circle takes 4 to 15.
  ASSERT_EQ(m.size(), 16u);
  EXPECT_EQ(m[4].flags, 2);
  // The circle has centre (0.5, 0.5) and radius 0.475. Twelve vertices lie 30 degrees apart, so
  // the first is at (0.975, 0.5) and the one three further on, at 90 degrees, is at (0.5, 0.975).
  EXPECT_NEAR(m[4].s, 0.975, 1e-12);
  EXPECT_NEAR(m[4].t, 0.5, 1e-12);
  EXPECT_NEAR(m[4 + 3].s, 0.5, 1e-12);
  EXPECT_NEAR(m[4 + 3].t, 0.975, 1e-12);
  for (int k = 5; k < 16; ++k) EXPECT_EQ(m[k].flags, 0) << k;
  // The square stays the selected mask; the new circle does not take the selection over.
  EXPECT_EQ(scene.GetSelectedMask(nullptr), 0);
  EXPECT_EQ(LastStep(), "Create circular in-plane mask");
  // Not for two selected trackers.
  const int other = NewPlanar();
  Select({t, other});
  const int steps = Steps();
  PlanarMaskCommand(&scene, kPlanarMaskCircle);
  EXPECT_EQ(Steps(), steps);
}

// ---------------------------------------------------------------- panel

TEST_F(PlanarMaskTest, OptionsPanelEnablesByTheSelection) {
  // The second tracker gives the list two rows and lets the test move between a double and a
  // single selection.
  const int other = NewPlanar();
  AddMask(t, kSquare);
  SelectMask(t, 0);
  const int stack[] = {kPlanarOptStackUp, kPlanarOptStackDown};
  const int maskButtons[] = {kPlanarMaskCreate, kPlanarMaskCircle, kPlanarMaskDelete,
                             kPlanarMaskUp,     kPlanarMaskDown,   kPlanarMaskPolarity};

  Select({t, other});
  EXPECT_EQ(SendDlgItemMessage(options, kPlanarOptList, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(options, kPlanarOptList, LB_GETCURSEL, 0, 0), -1) << "two selected: no row";
  // Restacking needs exactly one selected tracker to act on.
  for (int id : stack) EXPECT_FALSE(Enabled(id)) << id;

  Select({t});
  for (int id : stack) EXPECT_TRUE(Enabled(id)) << id;
  for (int id : maskButtons) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_GE(SendDlgItemMessage(options, kPlanarOptList, LB_GETCURSEL, 0, 0), 0);

  scene.mondoDepth++;
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene.mondoDepth--;
  // Selecting the same tracker again refreshes the panel, which would otherwise still show the
  // state from before the done flag.
  Select({t});
  for (int id : stack) EXPECT_TRUE(Enabled(id)) << "done, still restacked: " << id;
  for (int id : maskButtons) EXPECT_FALSE(Enabled(id)) << "done: " << id;
}

TEST_F(PlanarMaskTest, AMaskUntrackedAtTheFrameDisablesItsButtons) {
  AddMask(t, kSquare);
  SelectMask(t, 0);
  Select({t});
  EXPECT_TRUE(Enabled(kPlanarMaskDelete));
  scene.mondoDepth++;
  // The mask stays selected; only the frame changes. Delete, Up, Down and polarity need the quad
  // tracked at the current frame, while Create stays available.
  scene.currentFrame = 5;  // never tracked there
  scene.mondoDepth--;
  RefreshPlanarOptionsPanel(&scene, options);
  for (int id : {kPlanarMaskDelete, kPlanarMaskUp, kPlanarMaskDown, kPlanarMaskPolarity})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(kPlanarMaskCreate));
}

TEST_F(PlanarMaskTest, ThePolarityButtonShowsTheSelectedMask) {
  // Flags 7 and 5 carry the minus bit, so the button must show choice 1, the same value the
  // drawing test sets to draw a minus mask.
  AddMask(t, {{0.2, 0.2, 7}, {0.8, 0.2, 5}, {0.8, 0.8, 5}});
  SelectMask(t, 0);
  Select({t});
  EXPECT_EQ(Button(kPlanarMaskPolarity)->choice, 1);
}

// The stacking and mask buttons show cells of the panels' icon sheet in
// place of their captions, which stay their names.
TEST_F(PlanarMaskTest, TheOptionsButtonsShowTheirIcons) {
  const ButtImageSet sheet = PanelIconSheet();
  ASSERT_NE(nullptr, sheet.normal);
  const struct {
    int id, cell;
  } kCases[] = {{kPlanarOptStackUp, kIconUp},   {kPlanarOptStackDown, kIconDown}, {kPlanarMaskCreate, kIconCreate},
                {kPlanarMaskCircle, kIconCircle}, {kPlanarMaskDelete, kIconDelete}, {kPlanarMaskUp, kIconUp},
                {kPlanarMaskDown, kIconDown}};
  for (const auto& c : kCases) {
    Butt* b = Button(c.id);
    ASSERT_NE(nullptr, b) << c.id;
    // The image handles must equal the sheet's own, so the buttons share one sheet and differ only
    // in the cell they show.
    EXPECT_EQ(sheet.normal, b->normalImage) << c.id;
    EXPECT_EQ(sheet.disabled, b->disabledImage) << c.id;
    EXPECT_EQ(c.cell, b->defaultCell) << c.id;
    EXPECT_NE(0, b->caption.length) << c.id;
  }
  Butt* polarity = Button(kPlanarMaskPolarity);
  // The count is asserted before the choices are indexed. Cell order must match polarity: choice 0
  // is plus and choice 1 is minus.
  ASSERT_EQ(2, polarity->choiceCount);
  EXPECT_EQ(kIconPlus, polarity->choices[0]);
  EXPECT_EQ(kIconMinus, polarity->choices[1]);
  EXPECT_EQ(sheet.normal, polarity->normalImage);
}

TEST_F(PlanarMaskTest, TheListSelectsARowsTrackerAndTheSpinnersShowItsValues) {
  const int other = NewPlanar();
  scene.mondoDepth++;
  // The two values differ, so swapped spinners would be noticed.
  scene.SetDouble(0.3, A_TRACKER, other, TrkF::PlanarAutoThreshold);
  scene.SetDouble(0.7, A_TRACKER, other, TrkF::PlanarAutoCoverage);
  scene.mondoDepth--;
  Select({t});
  Tab<TrackerAccess::PlanarLayerEntry> layers;
  // The tracker's row is looked up in the layer listing, so the test does not depend on the order
  // of the layers.
  scene.ListPlanarLayers(scene.activeObject.row, &layers);
  int row = -1;
  for (int i = 0; i < layers.Count(); ++i)
    if (layers[i].tracker == other) row = i;
  ASSERT_GE(row, 0);
  SendDlgItemMessage(options, kPlanarOptList, LB_SETCURSEL, row, 0);
  const int steps = Steps();
  // The command handler is called directly after the row is set, standing for the list's own
  // notification.
  PlanarPanelCommand(&scene, options, kPlanarOptList, 1);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Select planar tracker");
  // The command changes the selection flags; the list read by SelectedCount and GetSelected is
  // rebuilt here first.
  scene.RefreshSelection();
  ASSERT_EQ(scene.SelectedCount(), 1);
  EXPECT_EQ(scene.GetSelected(0), other);
  RefreshPlanarOptionsPanel(&scene, options);
  EXPECT_EQ(SendDlgItemMessage(options, kPlanarOptList, LB_GETCURSEL, 0, 0), row);
  EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(options, kPlanarAutoThresholdSpin))->value, 0.3);
  EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(options, kPlanarAutoCoverageSpin))->value, 0.7);

  // The list's Delete key deletes the current row's tracker.
  const int rows = scene.GetCount(A_TRACKER);
  PlanarPanelCommand(&scene, options, kPlanarOptList, 30);
  EXPECT_EQ(LastStep(), "Delete tracker");
  EXPECT_EQ(scene.GetCount(A_TRACKER), rows - 1);
  // A row past the list does nothing.
  SendDlgItemMessage(options, kPlanarOptList, LB_SETCURSEL, 99, 0);
  const int before = Steps();
  PlanarPanelCommand(&scene, options, kPlanarOptList, 1);
  EXPECT_EQ(Steps(), before);
}

TEST_F(PlanarMaskTest, ClosingTheOptionsPanelKeepsTheOverlayOnlyWithThePlanarPanel) {
  // The panel from SetUp is closed first, since each case creates its own under different
  // conditions.
  DestroyWindow(options);
  struct Case {
    const char* name;
    bool planarOpen;
    bool overlayKept;
  };
  for (const Case& c : {Case{"planar panel open", true, true}, Case{"alone", false, false}}) {
    // An ordinary button window fills the planar panel's slot; the test uses only its handle.
    HWND planar = c.planarOpen ? CreateWindowEx(0, "Butt", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)
                               : nullptr;
    // The slot must be filled before the dialog is created, because the Options panel installs the
    // overlay at creation only when the planar panel is open.
    scene.panelWindows[kPlanarPanelIndex] = planar;
    options = CreateDialogParam(AppInstance, kPlanarOptionsTemplate, nullptr, PlanarOptionsPanelProc,
                                reinterpret_cast<LPARAM>(&scene));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(scene.panelWindows[kPlanarOptionsIndex], options) << c.name;
    EXPECT_EQ(scene.toolOverlay != nullptr, c.planarOpen) << c.name << ": installed with the planar panel";
    // Alone, the panel installs no overlay, so one is put in by hand. Otherwise the check after
    // closing would pass with nothing to remove.
    if (!c.planarOpen) InstallPlanarOverlay(&scene, nullptr);
    DestroyWindow(options);
    // Cleared so that TearDown does not touch a destroyed window.
    options = nullptr;
    EXPECT_EQ(scene.toolOverlay != nullptr, c.overlayKept) << c.name;
    EXPECT_EQ(scene.panelWindows[kPlanarOptionsIndex], nullptr) << c.name;
    // The slot is emptied before its window is destroyed, so the scene holds no dead handle. The
    // overlay is then taken off so the next case starts without one.
    scene.panelWindows[kPlanarPanelIndex] = nullptr;
    if (planar) DestroyWindow(planar);
    SetToolCamOverlay(&scene, nullptr);
  }
}

}  // namespace
