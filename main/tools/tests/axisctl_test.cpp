// The Constrained Points View window: its opening and toggle, the column
// boundaries and their drag, the row keys, the wheel, commands arriving by
// shortcut, and the view state.
#include "tools/axisctl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/globals.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/shots/shotimages.h"
#include "tools/axiscmds.h"
#include "tools/axisrows.h"
#include "tools/tests/axisfixture.h"
#include "ui/vucache.h"

namespace {

// Sends a real window the messages that user actions would cause, then reads the outcome from the
// AxisCtl behind it, from the scene and from the name of the next undo step. SendMessage returns
// after the handler has run, so a result can be checked on the very next line. A test usually adds
// its rows, calls Open, which keeps the window handle and returns the view, and then sends
// messages. The scene belongs to one test, while the preferences, TheVuCache and
// AxisWheelRemainder are globals outside the fixture.
LPARAM At(int x, int y) { return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xffff) << 16) | (x & 0xffff)); }

class AxisCtlTest : public WindowTest {
 protected:
  AxisCtlTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // TheWFPrefs is global and may be left from an earlier test, so the store is created only when
    // there is none.
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene).row;
    RegisterAxisCtl();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The value comes first and the preference number second: this writes 1 to preference 299,
    // inside the step that Begin and Accept bracket.
    TheWFPrefs->SetInt(1, 299);  // only one floating view of a kind
    TheWFPStore->Accept("Test setting");
  }
  void TearDown() override {
    // A test may have closed the window itself and left the old handle here, so IsWindow is asked
    // as well. Closing here also means the window goes while the scene it was opened on still
    // exists.
    if (window && IsWindow(window)) DestroyWindow(window);
    WindowTest::TearDown();
  }
  // Replaces the stored handle, so a test that opens twice closes the first window and clears the
  // handle before the second call.
  AxisCtl* Open() {
    window = OpenConstrainedPointsView(&scene);
    return AxisCtlOf(window);
  }
  int Add(const char* name, int locks) { return AddAxisTracker(&scene, cam, AxisTrackerSpec{name, locks}); }
  std::vector<int> Selected() { return SelectedTrackers(&scene); }
  std::string LastStep() { return NextUndoName(&scene); }

  QilI scene;
  int cam = 0;
  HWND window = nullptr;
};

// The boundaries are running sums from a left edge of 2. The widths 40, 60, 180, 70, 180 and 70
// give 2, 42, 102 and so on up to 602, so six columns have seven boundaries.
TEST_F(AxisCtlTest, DefaultBoundariesComeFromTheDefaultWidths) {
  int b[kAxisColumns + 1];
  AxisBoundariesFrom(AxisDefaultWidths, b);
  EXPECT_EQ(std::vector<int>(b, b + 7), (std::vector<int>{2, 42, 102, 282, 352, 532, 602}));
}

TEST_F(AxisCtlTest, OpensAt800By600AndTheMenuToggles) {
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(view->floating, 1);
  RECT c;
  GetClientRect(window, &c);
  // Wider than the defaults: the columns grew with the window, by at most 2.
  EXPECT_GT(view->bounds[6], 602);
  EXPECT_LE(view->bounds[6], 2 * 602);
  // The client area is at most 800 wide, which caps the last boundary at 787, so at this size the
  // window limits the growth before the doubling does.
  EXPECT_LE(view->bounds[6], c.right - 14 + 1);
  // Called directly and not through Open, so that window keeps the old handle for the IsWindow
  // check below.
  EXPECT_EQ(OpenConstrainedPointsView(&scene), nullptr) << "a second choice closes it";
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(AxisCtlTest, BoundaryDragStopsAtTheDefaultWidthAndRightClickRestores) {
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  // All seven boundaries are kept, because the cancelled drag must restore the ones to the right
  // as well as the dragged one.
  const std::vector<int> before(view->bounds, view->bounds + 7);
  const int x = view->bounds[2];
  // One pixel beside the boundary still grabs it.
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x + 1, 100));
  // Mode 10 is the boundary drag and 0 is idle. This is an ASSERT because the moves below mean
  // nothing unless the drag has begun.
  ASSERT_EQ(view->mode, 10);
  // Far enough left to go negative: a boundary at 102 would give -398, which At packs as 0xfe72
  // and which reads back as a negative 16-bit coordinate.
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, At(x - 500, 100));
  EXPECT_EQ(view->bounds[2] - view->bounds[1], 60) << "the Tracker column's default width";
  EXPECT_EQ(view->bounds[1], before[1]);
  EXPECT_EQ(view->bounds[6] - view->bounds[2], before[6] - before[2]) << "the columns to its right move with it";
  SendMessage(window, WM_RBUTTONDOWN, MK_RBUTTON, At(x - 500, 100));
  EXPECT_EQ(view->mode, 0);
  EXPECT_EQ(std::vector<int>(view->bounds, view->bounds + 7), before);
  // A drag that widens is kept on release.
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, 100));
  // The press was exactly on the boundary, so a move of 30 must widen the column by exactly 30,
  // with no grab offset to allow for.
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, At(x + 30, 100));
  SendMessage(window, WM_LBUTTONUP, 0, At(x + 30, 100));
  EXPECT_EQ(view->mode, 0);
  EXPECT_EQ(view->bounds[2], before[2] + 30);
}

TEST_F(AxisCtlTest, UpAndDownWrapAroundTheRows) {
  const int a = Add("Tracker1", kAxisLockX);
  const int b = Add("Tracker2", kAxisLockX);
  const int c = Add("Tracker3", kAxisLockX);
  // Has no constraint and so gets no row. If it were listed, Up from the first row would land here
  // and not on Tracker3.
  Add("Free", 0);
  ASSERT_NE(Open(), nullptr);
  // The steps run in order, and each starts from the selection the one before it left.
  struct Step {
    WPARAM key;
    int selected;
    const char* step;
  } steps[] = {
      {VK_DOWN, a, "Next constrained point"},   // nothing selected: the first row
      {VK_UP, c, "Prior constrained point"},    // from the first row to the last
      {VK_DOWN, a, "Next constrained point"},   // from the last row to the first
      {VK_DOWN, b, "Next constrained point"},
  };
  for (const Step& s : steps) {
    SendMessage(window, WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(Selected(), (std::vector<int>{s.selected})) << s.step;
    EXPECT_EQ(LastStep(), s.step);
  }
  EXPECT_EQ(scene.flashTicks, 0);
}

TEST_F(AxisCtlTest, ShortcutWithoutContextRowRecordsOnlyClearSelection) {
  const int a = Add("Tracker1", kAxisLockAll);
  ASSERT_NE(Open(), nullptr);
  // Selecting in a step of its own leaves "Test rows" as the next undo name, so "Clear selection"
  // below can only come from the command.
  scene.Begin(QM_BEGIN_TAG);
  scene.SetSelected(a, 1);
  scene.Accept("Test rows");
  // No context menu was opened, so there is no context row for the command to act on. The selected
  // tracker does not take its place, and its locks stay.
  SendMessage(window, WM_COMMAND, IDM_AXC_CLEAR_LOCKS, 0);
  EXPECT_EQ(LastStep(), "Clear selection");
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), kAxisLockAll);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(AxisCtlTest, ClickAndDragSelectRowsAsOneStep) {
  const int a = Add("Tracker1", kAxisLockX);
  const int b = Add("Tracker2", kAxisLockX);
  const int c = Add("Tracker3", kAxisLockX);
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  // Rows are 16 pixels high below the header, and the 8 aims at the middle of one: row 2 is hit at
  // headerHeight + 40.
  auto rowY = [&](int r) { return view->headerHeight + 16 * r + 8; };
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(150, rowY(0)));
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(150, rowY(2)));
  EXPECT_EQ(Selected(), (std::vector<int>{a, b, c})) << "Shift extends from the anchor row";
  SendMessage(window, WM_LBUTTONUP, 0, At(150, rowY(2)));
  EXPECT_EQ(LastStep(), "Change selection");
  // A right press during a selection drag puts the selection back.
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(150, rowY(1)));
  EXPECT_EQ(Selected(), (std::vector<int>{b}));
  SendMessage(window, WM_RBUTTONDOWN, MK_RBUTTON, At(150, rowY(1)));
  // The press had already reduced the selection to b, so what returns is the selection from before
  // the press.
  EXPECT_EQ(Selected(), (std::vector<int>{a, b, c}));
  EXPECT_EQ(view->mode, 0);
  // A press below the rows does nothing.
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(150, rowY(10)));
  EXPECT_EQ(view->mode, 0);
}

TEST_F(AxisCtlTest, WheelScrollsWholeRowsAndStopsAtTheTop) {
  // Forty rows of 16 pixels need 640, more than the 600-pixel window can show, so there is
  // something to scroll.
  for (int i = 0; i < 40; ++i) Add(("Tracker" + std::to_string(i)).c_str(), kAxisLockX);
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  // The remainder is global and outlives the view. It is zeroed here and again at the end, so that
  // part of a notch does not carry over between tests.
  AxisWheelRemainder = 0;
  // The distance goes in the high word, as in WM_MOUSEWHEEL. The cast to uint16_t keeps a negative
  // distance's low bits, so -60 travels as 0xffc4.
  auto wheel = [&](int d) { SendMessage(window, WMU_AXC_WHEEL, static_cast<WPARAM>(static_cast<uint16_t>(d)) << 16, 0); };
  wheel(-60);
  EXPECT_EQ(view->panY, 0);
  wheel(-60);
  EXPECT_EQ(view->panY, -16) << "two halves make one row";
  // A notch is 120, so -250 is two rows with -10 left over: panY goes from -16 to -48 and the
  // remainder is kept.
  wheel(-250);
  EXPECT_EQ(view->panY, -48);
  EXPECT_EQ(AxisWheelRemainder, -10);
  // Eight full notches would move 128 pixels up, but only 48 are scrolled, so the view stops at 0.
  wheel(1000);
  EXPECT_EQ(view->panY, 0);
  AxisWheelRemainder = 0;
}

TEST_F(AxisCtlTest, SettingsLiveInTheViewState) {
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  SendMessage(window, WM_COMMAND, IDM_AXC_SORT_ERROR, 0);
  SendMessage(window, WM_COMMAND, IDM_AXC_SHOW_SEEDS, 0);
  EXPECT_EQ(view->sortMode, 1);
  EXPECT_EQ(view->showSeeds, 0);
  // Moving this boundary and all later ones by the same 25 widens a single column and leaves the
  // other widths as they were.
  view->bounds[3] += 25;
  for (int k = 4; k <= kAxisColumns; ++k) view->bounds[k] += 25;
  const std::vector<int> widened(view->bounds, view->bounds + 7);
  // Saving has to come before the window is destroyed, since the second view can know these
  // settings only from what was stored.
  SendMessage(window, WMU_SAVEVIEWSTATE, 0, 0);
  DestroyWindow(window);
  window = nullptr;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 299);
  TheWFPStore->Accept("Test setting");
  view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sortMode, 1);
  EXPECT_EQ(view->showSeeds, 0);
  EXPECT_EQ(std::vector<int>(view->bounds, view->bounds + 7), widened) << "stored widths, not a rescale";
}

}  // namespace

namespace {

// Returns the item's state bits, or 0xFFFF when the menu has no such id. That value equals none of
// MFS_ENABLED, MFS_UNCHECKED (both 0) and MFS_CHECKED, so a comparison of the whole state fails
// for an absent item.
UINT StateOf(HMENU menu, UINT id) {
  MENUITEMINFO info{};
  // GetMenuItemInfo needs cbSize to tell which form of the structure it was given.
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  return GetMenuItemInfo(menu, id, FALSE, &info) ? info.fState : 0xFFFF;
}

TEST_F(AxisCtlTest, ContextMenuGreysTargetCommandsWithoutARowAndTicksTargetStates) {
  scene.rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
  ASSERT_NE(scene.rightClickMenus, nullptr);
  const int seed = AddAxisTracker(&scene, cam, AxisTrackerSpec{"Tracker1", kAxisLockX, {0, 0, 0}, 1, {1, 1, 1}, 1});
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  auto menu = reinterpret_cast<HMENU>(SendMessage(window, WMU_AXC_GETCONTEXTMENU, 0, 0));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(view->contextRow, -1);
  const UINT targetIds[] = {IDM_AXC_CLEAR_LOCKS, IDM_AXC_CLEAR_TARGET, IDM_AXC_CLEAR_EXCEPT_SEED, IDM_AXC_CLEAR_SEED_TOO,
                            IDM_AXC_UNSOLVE,     IDM_AXC_SET_DISTANCE, IDM_AXC_SEED_STATUS,       IDM_AXC_SEED_FROM_SOLVED,
                            IDM_AXC_PEG_STATUS,  IDM_AXC_FAR_STATUS,   IDM_AXC_ZWT_STATUS};
  for (UINT id : targetIds) EXPECT_EQ(StateOf(menu, id) & MFS_GRAYED, MFS_GRAYED) << id;
  const UINT always[] = {IDM_AXC_CLEAR_ALL, IDM_AXC_LOCK_AT_SOLVED, IDM_AXC_SELECT_SEEDS, IDM_AXC_UPDATE_LOCKED};
  // Compared whole, not masked: these items must be neither greyed nor ticked.
  for (UINT id : always) EXPECT_EQ(StateOf(menu, id), MFS_ENABLED) << id;
  EXPECT_EQ(StateOf(menu, IDM_AXC_SORT_NAME), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SORT_ERROR), MFS_UNCHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SHOW_SEEDS), MFS_CHECKED);

  // The sort mode 1 and show-seeds 0 are passed in and differ from the open view's 0 and 1, so the
  // ticks below must follow the arguments. The row is a solved seed with an X lock, but with no
  // peg and no target.
  SetAxisMenuStates(&scene, menu, seed, 1, 0);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SEED_STATUS), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SEED_FROM_SOLVED), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_CLEAR_LOCKS), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_UNSOLVE), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_PEG_STATUS), MFS_UNCHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_CLEAR_TARGET), MFS_UNCHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SORT_ERROR), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, IDM_AXC_SHOW_SEEDS), MFS_UNCHECKED);
  DestroyWindow(window);
  window = nullptr;
  // A menu from LoadMenu that is attached to no window is not freed with one, so the test destroys
  // it, after its last use.
  DestroyMenu(scene.rightClickMenus);
  scene.rightClickMenus = nullptr;
}

TEST_F(AxisCtlTest, EveryCommandEndsTheContextRow) {
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  // The scene has no trackers, so 3 is no real row. It only has to differ from -1.
  view->contextRow = 3;
  SendMessage(window, WM_COMMAND, 40001, 0);  // not the view's: for the main window, none here
  EXPECT_EQ(view->contextRow, -1) << "every command ends the context row";
}

}  // namespace

namespace {

TEST_F(AxisCtlTest, HomeAndEndScrollTheEndsIntoView) {
  for (int i = 0; i < 60; ++i) Add(("Tracker" + std::to_string(i)).c_str(), kAxisLockX);
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  const int page = view->VisibleHeight();
  SendMessage(window, WM_COMMAND, IDM_AXC_END, 0);
  // Sixty rows are 960 pixels high, so with a page of 500 the view would stop at -460, with the
  // last row at the bottom edge.
  EXPECT_EQ(view->panY, -(60 * 16 - page));
  SendMessage(window, WM_COMMAND, IDM_AXC_HOME, 0);
  EXPECT_EQ(view->panY, 0);
}

TEST_F(AxisCtlTest, DamagedStoredWidthsFallBackToTheDefaults) {
  VuState state;
  // Writes to the stored state that Open reads, so it must be finished before the view is opened.
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_AXISCTL_VIEW, 1, 1, nullptr);
  state.SetInt("axc_sort_mode", 0);
  // NaN, 1e300 and -5 are no usable widths, and 10 is below its column's default of 70, so those
  // four fall back. 200.4 is rounded to 200, and 70 stands.
  const double stored[kAxisColumns] = {NAN, 1e300, -5, 10, 200.4, 70};
  for (int k = 0; k < kAxisColumns; ++k) state.SetDouble(("column" + std::to_string(k)).c_str(), stored[k]);
  state.End();
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  int widths[kAxisColumns];
  for (int k = 0; k < kAxisColumns; ++k) widths[k] = view->bounds[k + 1] - view->bounds[k];
  // The columns also do not grow to fill the window here, as they do when no widths are stored.
  EXPECT_EQ(std::vector<int>(widths, widths + kAxisColumns), (std::vector<int>{40, 60, 180, 70, 200, 70}));
}

}  // namespace

namespace {

TEST_F(AxisCtlTest, PaintingBringsBackContentScrolledOutOfReach) {
  Add("Tracker1", kAxisLockX);
  Add("Tracker2", kAxisLockX);
  AxisCtl* view = Open();
  ASSERT_NE(view, nullptr);
  // Two rows are 32 pixels high, so panY -32 is still accepted and -33 is not. Sideways, the limit
  // lies between 5 and 11 pixels past the last boundary. Each axis is put back on its own.
  struct Case {
    int panX, panY, wantX, wantY;
  } cases[] = {
      {-(view->bounds[6] + 5), -20, -(view->bounds[6] + 5), -20},  // the last column's edge is still near
      {-(view->bounds[6] + 11), -32, 0, -32},                      // no column left: back to 0
      {0, -33, 0, 0},                                              // every row above the top
  };
  for (const Case& c : cases) {
    // Set directly, because scrolling by message would stop before such values.
    view->panX = c.panX;
    view->panY = c.panY;
    // Sent, not left to the message loop, so the paint handler runs at once even if nothing is
    // marked for redrawing.
    SendMessage(window, WM_PAINT, 0, 0);
    EXPECT_EQ(view->panX, c.wantX) << c.panX;
    EXPECT_EQ(view->panY, c.wantY) << c.panY;
  }
}

}  // namespace
