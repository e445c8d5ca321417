// The Hierarchy View window: its size without a stored placement and the
// menu's toggle, the scroll bar's strip, the wheel, and the left-button
// commands with their undo steps.
#include "tracker/hierview.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/tests/accessvalue.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/appcursor.h"

namespace {

// Opens the hierarchy window on a one-camera scene, sends it mouse, wheel and paint messages, and
// checks the scene, the view's state and the undo list. Rows are 16 pixels high, so a click point
// follows from a row number, while the columns are measured from the right edge. Test rows are
// written in undo steps of their own, and tests that check the history count the steps before the
// command to see what it adds. Hooks stand in for the name dialog and count refits, toolbar
// rebuilds and mesh redraws.
int gNameAsks = 0;
// Accepts at once with a fixed name; the counter tells whether the view asked at all.
bool FakeNameDialog(HWND, const char*, Str* text) {
  ++gNameAsks;
  text->Set("Renamed");
  return true;
}

// Packs y into the upper and x into the lower 16 bits, as mouse messages carry them: At(40, 24) is
// 24 * 65536 + 40 = 1572904. The masks keep the sign bits of a negative coordinate out of the
// other half.
LPARAM At(int x, int y) { return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xffff) << 16) | (x & 0xffff)); }

class HierViewTest : public WindowTest {
 protected:
  HierViewTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store is global, so it is created once and then shared by the tests that
    // follow.
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene).row;
    RegisterHierViewClass();
    gNameAsks = 0;
    InstallHierViewHooks(HierViewHooks{nullptr, FakeNameDialog, nullptr});
    SetOnlyOne(1);
  }
  void TearDown() override {
    // A test may have closed the window itself, as the toggle test does, so the handle is checked
    // first.
    if (window && IsWindow(window)) DestroyWindow(window);
    // The hooks are global too and would otherwise reach into later tests.
    InstallHierViewHooks(HierViewHooks{});
    WindowTest::TearDown();
  }
  // The preference goes through the store's own Begin and Accept, so it adds no step to the
  // scene's undo list.
  void SetOnlyOne(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, 299);
    TheWFPStore->Accept("Test setting");
  }
  // Rows are written in one step of their own, so the tests count the steps
  // the commands add.
  int AddTracker(const char* name, int owner) {
    scene.Begin(QM_BEGIN_TAG);
    int t = scene.CreateTracker(owner);
    scene.SetString(name, A_TRACKER, t, TrkF::Name);
    scene.Accept("Test rows");
    return t;
  }
  int AddObject(const char* name) {
    scene.Begin(QM_BEGIN_TAG);
    int o = scene.NewObject(0).row;
    scene.SetInt(cam, A_OBJ, o, ObjF::Host);
    scene.SetString(name, A_OBJ, o, ObjF::Name);
    scene.Accept("Test rows");
    return o;
  }
  // Call this once per test: opening works as a toggle and a second call would close the window.
  // It also sets the handle that the click helpers and TearDown use.
  HierView* Open() {
    window = OpenHierarchyView(&scene);
    return HierViewOf(window);
  }
  // A press and release on the name of row i.
  void Click(HierView* view, int i, WPARAM keys = 0) {
    // The pan is zero or negative, so adding it follows the scrolling; the 8 aims at the middle of
    // the row. Row 3 of an unscrolled view is clicked at y = 56.
    LPARAM p = At(40, view->pan.y + 16 * i + 8);
    SendMessage(window, WM_LBUTTONDOWN, keys, p);
    SendMessage(window, WM_LBUTTONUP, keys, p);
  }
  // An empty string means that there is nothing to undo.
  std::string NextUndo() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? std::string(s.Text()) : std::string();
  }

  QilI scene;
  int cam = 0;
  HWND window = nullptr;
};

TEST_F(HierViewTest, OpensAt280By600AndTheMenuToggles) {
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 280);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(view->floating, 1);
  // The menu command closes an open window and returns null.
  EXPECT_EQ(OpenHierarchyView(&scene), nullptr) << "a second choice closes it";
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(HierViewTest, RightmostStripOfATallTreeIsTheScrollBar) {
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  AddTracker("Only", cam);
  RECT rc;
  GetClientRect(window, &rc);
  const int y = 16 + 8;  // the tracker's row
  int parts = 0;
  view->HitTest(POINT{rc.right - 4, y}, &parts);
  // With two or three rows the whole width belongs to the columns, and the lock is the rightmost
  // one.
  EXPECT_EQ(parts, kHierPartLock) << "a short tree has no scroll bar";
  // Whether the bar takes a press there (a press on it pages the tree).
  auto claims = [&](int x) {
    const bool took = view->HandleMouse(window, WM_LBUTTONDOWN, 0, At(x, y)) != 0;
    // The release ends whatever the press began, and the reset below lets each probe start from an
    // unscrolled tree.
    view->HandleMouse(window, WM_LBUTTONUP, 0, At(x, y));
    view->SetScrollPosition(0);
    return took;
  };
  EXPECT_FALSE(claims(rc.right - 4));
  // That makes 63 rows of 16 pixels, 1008 in all, more than the 600 pixel window can show.
  for (int i = 0; i < 60; ++i) AddTracker(("T" + std::to_string(i)).c_str(), cam);
  view->BuildTree();
  EXPECT_TRUE(claims(rc.right - 4));
  EXPECT_TRUE(claims(rc.right - 12));
  // The bar is 12 pixels wide: 12 from the edge still hits it, 13 no longer does.
  EXPECT_FALSE(claims(rc.right - 13));
  view->HitTest(POINT{rc.right - 12 - 4, y}, &parts);
  EXPECT_EQ(parts, kHierPartLock) << "the columns move left of the bar";
  // A press on the bar does not touch the tracker's lock.
  SendMessage(window, WM_LBUTTONDOWN, 0, At(rc.right - 4, y));
  SendMessage(window, WM_LBUTTONUP, 0, At(rc.right - 4, y));
  EXPECT_FALSE(scene.IsDone(0));
}

TEST_F(HierViewTest, WheelScrollsWholeRows) {
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  struct Case {
    int startPan;
    std::vector<int> deltas;
    int pan;
  };
  // One row takes 120 units. Two turns of 40 leave the pan alone and the third completes a row,
  // from -32 to -16. Turning up at the top stays at 0, and -240 moves two rows.
  const Case cases[] = {
      {-32, {40, 40}, -32}, {-32, {40, 40, 40}, -16}, {0, {120}, 0}, {0, {-120}, -16}, {-16, {-240}, -48},
  };
  for (const Case& c : cases) {
    // The remainder is a global that outlives a message, so a part turn from the previous case
    // would count in this one.
    HierWheelRemainder = 0;
    view->pan.y = c.startPan;
    // The delta travels in the upper 16 bits. The cast to 16 bits first turns -120 into 65416 and
    // keeps its sign from filling the rest of the value.
    for (int d : c.deltas) SendMessage(window, kHierWheelMessage, static_cast<WPARAM>(static_cast<uint16_t>(d)) << 16, 0);
    EXPECT_EQ(view->pan.y, c.pan) << c.startPan << " +" << c.deltas.size() << " steps";
  }
  HierWheelRemainder = 0;
}

TEST_F(HierViewTest, TrackerOfAnInactiveObjectIsOneSwitchAndSelectStep) {
  int obj = AddObject("Walker");
  int t = AddTracker("Far", obj);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  // Rows: Cam, Walker, Trackers, Far.
  const int steps = scene.undoable.Count();
  Click(view, 3);
  // The tracker belongs to Walker, so the click has to make Walker active as well as select; both
  // must end up in a single undo step.
  EXPECT_EQ(scene.activeObject.row, obj);
  EXPECT_TRUE(scene.GetInt(A_TRACKER, t, TrkF::Selected));
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_EQ(NextUndo(), "Switch and Select");
}

// A reader of the hierarchy hears each new selection: the list tells it,
// and the list's selection answers the rows selected now.
TEST_F(HierViewTest, AReaderHearsTheSelectionMoveAndReadsTheSelectedRows) {
  for (const char* name : {"#1", "#2", "#3"}) AddTracker(name, cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  AtkObject* acc = gtk_widget_get_accessible(window->nsView);
  ASSERT_TRUE(ATK_IS_SELECTION(acc));
  // Rows: Cam, Trackers, #1, #2, #3; read as a reader reads them.
  std::vector<std::string> rows;
  for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
    // The call hands over a reference, so the name is copied into the list before the reference is
    // given back.
    AtkObject* row = atk_object_ref_accessible_child(acc, i);
    rows.push_back(atk_object_get_name(row));
    g_object_unref(row);
  }
  int told = 0;
  const gulong handler =
      g_signal_connect(acc, "selection-changed",
                       G_CALLBACK(+[](AtkObject*, gpointer n) { ++*static_cast<int*>(n); }), &told);
  // Each name differs from the one before, so every click really changes the selection.
  for (const char* name : {"#1", "#3", "#2"}) {
    SCOPED_TRACE(name);
    // Matched by part of the name, as a row may be read out with more than its text.
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
      return r.find(name) != std::string::npos;
    });
    ASSERT_NE(at, rows.end());
    const int before = told;
    // The children are numbered like the rows of the tree, so the index also serves as the row to
    // click.
    Click(view, static_cast<int>(at - rows.begin()));
    // The signal may arrive only once the main loop has run, so the test waits up to three seconds
    // for it.
    EXPECT_TRUE(RunUntil([&] { return told > before; }, 3000)) << "the new selection was not told";
    EXPECT_EQ(ReadSelection(acc), *at);
  }
  // The handler writes to a local variable and must be gone before the test returns.
  g_signal_handler_disconnect(acc, handler);
}

int gRefits = 0;
void CountRefit(QilI*) { ++gRefits; }

// A click that switches to a tracker's object keeps the time bar's zoom for
// a shot of the same range and fits it to any other.
TEST_F(HierViewTest, SwitchingKeepsTheTimeBarZoomOnlyForAShotOfTheSameRange) {
  // The active shot runs from 0 to 9. A new camera with the same range and an object on the same
  // shot keep the zoom, while a shot ending at 40 is fitted again.
  struct Case {
    const char* tracker;
    int stop;  // of a new camera's shot; -1: a moving object on the active shot (0 to 9)
    bool kept;
  } cases[] = {{"same range", 9, true}, {"longer shot", 40, false}, {"same shot", -1, true}};
  InstallHierViewHooks(HierViewHooks{nullptr, FakeNameDialog, nullptr, CountRefit});
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(0, A_SHOT, scene.activeShot, ShotF::Start);
  scene.SetInt(9, A_SHOT, scene.activeShot, ShotF::Stop);
  scene.Accept("Test rows");
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  for (const Case& c : cases) {
    // Returning to the camera makes every case start with a click that has to switch objects.
    scene.Begin(QM_BEGIN_TAG);
    ObjRef first{cam};
    SetActiveObject(&scene, &first, 0);
    scene.Accept("Back to the camera");
    int other = -1;
    if (c.stop >= 0) {
      scene.Begin(QM_BEGIN_TAG);
      other = scene.NewCamera().row;
      const int otherShot = scene.GetInt(A_OBJ, other, ObjF::Shot);
      scene.SetInt(0, A_SHOT, otherShot, ShotF::Start);
      scene.SetInt(c.stop, A_SHOT, otherShot, ShotF::Stop);
      scene.Accept("Test rows");
    } else {
      other = AddObject("Walker");
    }
    const int t = AddTracker(c.tracker, other);
    // Set just before the click and read back after it, so any change to the zoom or the offset
    // shows.
    scene.tbarPixelsPerFrame = 7.5;
    scene.tbarOffset = -30;
    gRefits = 0;
    view->BuildTree();
    // Every case adds rows, so the tracker's position is looked up in the rebuilt tree instead of
    // being a fixed number.
    int row = -1;
    for (int i = 0; i < view->root.rows.Count(); ++i) {
      Str text;
      view->root.rows[i]->GetText(&text, false);
      if (std::string(text.Text()) == c.tracker) row = i;
    }
    ASSERT_GE(row, 0) << c.tracker;
    Click(view, row);
    EXPECT_EQ(scene.activeObject.row, other) << c.tracker;
    EXPECT_TRUE(scene.GetInt(A_TRACKER, t, TrkF::Selected)) << c.tracker;
    EXPECT_EQ(NextUndo(), "Switch and Select") << c.tracker;
    // Exactly one refit is expected when the range differs, and none when the zoom is kept.
    EXPECT_EQ(gRefits, c.kept ? 0 : 1) << c.tracker;
    if (!c.kept) continue;
    EXPECT_EQ(scene.tbarPixelsPerFrame, 7.5) << c.tracker;
    EXPECT_EQ(scene.tbarOffset, -30) << c.tracker;
  }
}

TEST_F(HierViewTest, PlainClicksUndoAsOneChangeOfSelection) {
  int a = AddTracker("A", cam), b = AddTracker("B", cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  // Rows: Cam, Trackers, A, B.
  const int steps = scene.undoable.Count();
  Click(view, 2);
  Click(view, 3);
  Click(view, 2);
  EXPECT_TRUE(scene.GetInt(A_TRACKER, a, TrkF::Selected));
  EXPECT_FALSE(scene.GetInt(A_TRACKER, b, TrkF::Selected));
  // Three clicks in a row fold into one step.
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_EQ(NextUndo(), "Change selection");
  // A single undo goes back to before the first click, not to the state between clicks in which B
  // was selected.
  scene.Undo(1);
  EXPECT_FALSE(scene.GetInt(A_TRACKER, a, TrkF::Selected));
}

TEST_F(HierViewTest, RightClickDuringADragRevertsThePress) {
  int a = AddTracker("A", cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  const int steps = scene.undoable.Count();
  // The press alone already selects the row; the right button then takes that back and leaves no
  // step in the history.
  SendMessage(window, WM_LBUTTONDOWN, 0, At(40, 16 * 2 + 8));
  EXPECT_EQ(view->mouseMode, 1);
  EXPECT_TRUE(scene.GetInt(A_TRACKER, a, TrkF::Selected));
  SendMessage(window, WM_RBUTTONUP, 0, At(40, 16 * 2 + 8));
  EXPECT_EQ(view->mouseMode, 0);
  EXPECT_FALSE(scene.GetInt(A_TRACKER, a, TrkF::Selected));
  EXPECT_EQ(scene.undoable.Count(), steps);
}

TEST_F(HierViewTest, RenamingAGroupDoesNothing) {
  int t = AddTracker("Tracker7", cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  // The group row has no name of its own to change, so the dialog must not open; the tracker row
  // below it is the counterexample.
  SendMessage(window, WM_LBUTTONDBLCLK, 0, At(40, 16 * 1 + 8));  // "Trackers"
  EXPECT_EQ(gNameAsks, 0);
  SendMessage(window, WM_LBUTTONDBLCLK, 0, At(40, 16 * 2 + 8));  // "#7"
  EXPECT_EQ(gNameAsks, 1);
  Str name;
  scene.GetString(&name, A_TRACKER, t, TrkF::Name);
  EXPECT_STREQ(name.Text(), "Renamed");
  EXPECT_EQ(NextUndo(), "Change name");
}

TEST_F(HierViewTest, CollapsingTheTrackersGroupIsNotUndoable) {
  AddTracker("A", cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  const int steps = scene.undoable.Count();
  // Each level is indented by 16 pixels, so the box of a row at depth 1 is hit at x = 16 + 4 = 20.
  SendMessage(window, WM_LBUTTONDOWN, 0, At(16 + 4, 16 + 8));  // the group's expand box
  // BuildTree returns the number of rows; only the camera and the group are left.
  EXPECT_EQ(view->BuildTree(), 2);
  EXPECT_EQ(scene.undoable.Count(), steps);
}

// Adds meshes and presses at a chosen x, so that the eye, the swatch and the expand box can be hit
// as well as the name. Press and Right find the view through the window, so Open has to come
// first.
class HierCommandTest : public HierViewTest {
 protected:
  int AddMesh(const char* name, int parent) {
    scene.Begin(QM_BEGIN_TAG);
    int m = scene.GetSafeCount(A_MESH);
    scene.NewNodeTab(A_MESH, m);
    scene.SetString(name, A_MESH, m, MeshF::Name);
    int64_t uid = 5000 + m;
    scene.Set(DT_LONG, &uid, 8, A_MESH, m, MeshF::UniqueId);
    // Starts the mesh off without a parent, so SetMeshParent has no earlier link to deal with.
    scene.SetInt(-1, A_MESH, m, MeshF::Parent);
    scene.SetInt(1, A_MESH, m, MeshF::Show);
    SetMeshParent(&scene, m, parent);
    scene.Accept("Test rows");
    return m;
  }
  void Press(int x, int row, WPARAM keys = 0) {
    HierView* view = HierViewOf(window);
    LPARAM p = At(x, view->pan.y + 16 * row + 8);
    SendMessage(window, WM_LBUTTONDOWN, keys, p);
    SendMessage(window, WM_LBUTTONUP, keys, p);
  }
  // The columns are measured from here: the eye is hit 60 pixels to the left and the swatch 40.
  int Right() { return HierViewOf(window)->RowRight(); }
};

TEST_F(HierCommandTest, EyeOfASelectedMeshShowsOrHidesTheWholeSelection) {
  int m[3] = {AddMesh("A", cam), AddMesh("B", cam), AddMesh("C", cam)};
  int lone = AddMesh("D", cam);
  ASSERT_NE(Open(), nullptr);
  scene.Begin(QM_BEGIN_TAG);
  for (int r : m) SetMeshSelectedState(&scene, r, true);
  scene.Accept("Test selection");
  // B is one of three selected meshes, so its eye acts on all three; D lies outside the selection
  // and keeps its state.
  Press(Right() - 60, 2);  // B's eye
  for (int r : m) EXPECT_EQ(scene.GetInt(A_MESH, r, MeshF::Show), 0) << r;
  EXPECT_EQ(scene.GetInt(A_MESH, lone, MeshF::Show), 1);
  EXPECT_EQ(NextUndo(), "Set visibility");
  Press(Right() - 60, 4);  // D's eye: not selected, only D
  EXPECT_EQ(scene.GetInt(A_MESH, lone, MeshF::Show), 0);
  EXPECT_EQ(scene.GetInt(A_MESH, m[0], MeshF::Show), 0);
}

TEST_F(HierCommandTest, EyeOfACollapsedGeoHRootHidesTheHierarchy) {
  int top = AddObject("Top"), mid = AddObject("Mid");
  scene.Begin(QM_BEGIN_TAG);
  for (int o : {top, mid}) scene.SetInt(10, A_OBJ, o, ObjF::SolverMode);
  scene.SetGeoHParent(ObjRef{mid}, ObjRef{top});
  scene.Accept("Test rows");
  ASSERT_NE(Open(), nullptr);
  // Rows: Cam, Top, Mid. Expanded, the eye hides Top alone.
  Press(Right() - 60, 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, top, ObjF::Show), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, mid, ObjF::Show), 1);
  // Shows Top again, so that the press after the collapse hides both objects from a visible start.
  Press(Right() - 60, 1);
  Press(16 + 4, 1);  // collapse Top
  EXPECT_EQ(HierViewOf(window)->BuildTree(), 2);
  // With Mid folded away, Top's eye stands for the whole hierarchy and hides Mid too.
  Press(Right() - 60, 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, top, ObjF::Show), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, mid, ObjF::Show), 0);
}

TEST_F(HierCommandTest, ShiftClickSelectsTheRunFromTheSelectedTracker) {
  int t[4] = {AddTracker("A", cam), AddTracker("B", cam), AddTracker("C", cam), AddTracker("D", cam)};
  ASSERT_NE(Open(), nullptr);
  // Rows: Cam, Trackers, A, B, C, D.
  Press(40, 3);
  // B is selected in row 3 and D is clicked in row 5, so the run takes in B, C and D.
  Press(40, 5, MK_SHIFT);
  const bool want[4] = {false, true, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene.GetInt(A_TRACKER, t[i], TrkF::Selected) != 0, want[i]) << i;
  EXPECT_EQ(NextUndo(), "Multi-select");
  // With none selected above, the run goes down to the row before the
  // selected one below.
  Press(40, 8);  // below the rows: clears the selection
  Press(40, 5);
  // D is selected below the click on B, so the run covers B and C and meets D, which stays
  // selected.
  Press(40, 3, MK_SHIFT);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene.GetInt(A_TRACKER, t[i], TrkF::Selected) != 0, i > 0) << i;
}

TEST_F(HierCommandTest, ControlClickOnASwatchDeselectsThatColour) {
  int t[3] = {AddTracker("A", cam), AddTracker("B", cam), AddTracker("C", cam)};
  scene.Begin(QM_BEGIN_TAG);
  const int colours[3] = {0x0000ff, 0x0000ff, 0xff0000};
  for (int i = 0; i < 3; ++i) {
    scene.SetInt(colours[i], A_TRACKER, t[i], TrkF::Color);
    scene.TrackerAccess::SetSelected(t[i], 1);
  }
  scene.Accept("Test selection");
  ASSERT_NE(Open(), nullptr);
  // A and B share a colour and both lose their selection; C has another and keeps it.
  Press(Right() - 40, 2, MK_CONTROL);  // A's swatch
  const bool want[3] = {false, false, true};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.GetInt(A_TRACKER, t[i], TrkF::Selected) != 0, want[i]) << i;
  EXPECT_EQ(NextUndo(), "Select by color");
}

TEST_F(HierCommandTest, PanStaysAtOrAboveItsOriginAndPaintReturnsToTheTop) {
  AddTracker("A", cam);
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  SendMessage(window, WM_MBUTTONDOWN, 0, At(50, 50));
  // Moving 40 right and 30 down would make the pan positive, so it is held at 0.
  SendMessage(window, WM_MOUSEMOVE, 0, At(90, 80));
  EXPECT_EQ(view->pan.x, 0);
  EXPECT_EQ(view->pan.y, 0);
  // The distance counts from the press at (50, 50), not from the last move: 40 - 50 = -10 and 30 -
  // 50 = -20.
  SendMessage(window, WM_MOUSEMOVE, 0, At(40, 30));
  EXPECT_EQ(view->pan.x, -10);
  EXPECT_EQ(view->pan.y, -20);
  SendMessage(window, WM_MBUTTONUP, 0, At(40, 30));
  EXPECT_EQ(view->mouseMode, 0);
  // Three rows fill only 48 pixels, so this pan puts the whole tree above the window; painting
  // brings it back.
  view->pan.y = -1000;
  SendMessage(window, WM_PAINT, 0, 0);
  EXPECT_EQ(view->pan.y, 0);
}

int gAdjustedTemplate = 0;
void RecordAdjust(HWND, int templateId) { gAdjustedTemplate = templateId; }

TEST_F(HierCommandTest, ThePanelShowsTheCompactForm) {
  // The scene pointer is global and is put back at the end, since this scene dies with the test.
  QilI* saved = TheSceneInterface;
  TheSceneInterface = &scene;
  HierViewHooks hooks{nullptr, FakeNameDialog, nullptr};
  hooks.adjustDialog = RecordAdjust;
  InstallHierViewHooks(hooks);
  gAdjustedTemplate = 0;
  HWND panel = CreateDialogParam(AppInstance, IDD_HIERVIEW_PANEL, nullptr, HierPanelDlgProc,
                                 reinterpret_cast<LPARAM>(&scene));
  ASSERT_NE(panel, nullptr);
  // The view belongs to a control inside the dialog, not to the dialog window.
  HierView* view = HierViewOf(GetDlgItem(panel, IDC_HIER_HIERVIEW));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->compact, 1);
  EXPECT_EQ(view->floating, 0);
  EXPECT_EQ(scene.panelWindows[15], panel);
  EXPECT_EQ(gAdjustedTemplate, IDD_HIERVIEW_PANEL) << "the panel's texts get the UI font and translation";
  DestroyWindow(panel);
  // Destroying the panel must clear its slot, or the scene would keep a dead window handle.
  EXPECT_EQ(scene.panelWindows[15], nullptr);
  TheSceneInterface = saved;
}

int gMeshFlushes = 0, gToolbarRebuilds = 0;
void CountMeshFlush(QilI*) { ++gMeshFlushes; }
// Only calls that ask for a rebuild are counted; other updates pass unnoticed.
void CountToolbar(QilI*, int rebuild) { gToolbarRebuilds += rebuild == 1; }

TEST_F(HierCommandTest, DraggingAMeshOntoAnObjectIsOneChangeOfOwnership) {
  int box = AddMesh("Box", cam);
  int to = AddObject("To");
  HierView* view = Open();
  ASSERT_NE(view, nullptr);
  RegisterAppCursors();
  HierViewHooks hooks{nullptr, FakeNameDialog, nullptr};
  hooks.updateToolbar = CountToolbar;
  InstallHierViewHooks(hooks);
  SetMeshViewsFlushHook(CountMeshFlush);
  gMeshFlushes = gToolbarRebuilds = 0;
  // Rows: Cam, Box, To.
  const int steps = scene.undoable.Count();
  SendMessage(window, WM_LBUTTONDOWN, 0, At(40, 16 + 8));
  EXPECT_TRUE(IsMeshSelected(&scene, box));
  // If both cursors were the same, the next check would prove nothing.
  ASSERT_NE(GetAppCursor(32645), GetAppCursor(32646));
  EXPECT_EQ(GetCurrentCursor(), GetAppCursor(32645)) << "rows move up and down";
  SendMessage(window, WM_MOUSEMOVE, 0, At(40, 32 + 8));
  EXPECT_EQ(view->dropTarget, 2) << "the object row is highlighted";
  // Hovering only marks the target; the meshes are redrawn after the release.
  EXPECT_EQ(gMeshFlushes, 0);
  SendMessage(window, WM_LBUTTONUP, 0, At(40, 32 + 8));
  // Removed before the checks, as the hook is global.
  SetMeshViewsFlushHook(nullptr);
  EXPECT_EQ(gMeshFlushes, 1) << "the views redraw the meshes from their new frames";
  EXPECT_EQ(gToolbarRebuilds, 1);
  EXPECT_EQ(view->mouseMode, 0);
  EXPECT_EQ(view->dropTarget, -1);
  EXPECT_EQ(scene.GetInt(A_MESH, box, MeshF::Parent), to);
  // The press selected the mesh and the release moved it, yet both share one step, so a single
  // undo takes back the two.
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_EQ(NextUndo(), "Change ownership");
  scene.Undo(1);
  EXPECT_EQ(scene.GetInt(A_MESH, box, MeshF::Parent), cam);
  EXPECT_FALSE(IsMeshSelected(&scene, box)) << "the press's selection undoes with the drop";
}

}  // namespace
