// Mouse handling of a camera-view toolbar: grip drags, turning, closing,
// clicks with their notification codes, hover and cancelled presses. The
// view window is on the test's display so that the commands reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "ui/tests/commandwindow.h"
#include "ui/oglmovable.h"

namespace {

class OGLMovableMouseTest : public ::testing::Test {
 protected:
  // The view has the bars' nominal size, so places need no conversion. The layout runs last
  // because the tests aim at the rectangles it computes.
  void SetUp() override {
    view_ = NewCommandWindow(400, 300);
    ASSERT_NE(view_, nullptr);
    bars_.window = view_;
    bars_.nomwid = 400;
    bars_.nomhei = 300;
    // Icon bar at (10, 20): grip 10-26, buttons 100-102 at 26, 58, 90, close 122-138.
    bar_ = bars_.NewBar("View", nullptr, nullptr, 32, "Cam");
    for (int id = 100; id <= 102; ++id) OGLMovableBar::AddButton(bar_, id, "", "b", "", "");
    bar_->txtonly = 0;
    bar_->location = POINT{10, 20};
    OGLMovableBar::Layout(bar_);
  }
  void TearDown() override {
    // SetUp may have failed before there was a window, so the handle is checked first.
    if (IsWindow(view_)) DestroyWindow(view_);
  }
  // Sends one message straight to the camera view's handler and returns whether the bar took it.
  // The result starts at -1, so the 0 expected below must have been written by the handler. The
  // mask on x keeps the sign bits of a negative value out of the half that holds y.
  int Send(UINT msg, int x, int y, WPARAM wParam = 0) {
    LRESULT result = -1;
    int handled = OGLMovableBar::HandleCamMouse(bar_, view_, msg, wParam, static_cast<LPARAM>(y) << 16 | (x & 0xFFFF),
                                                &result);
    EXPECT_EQ(result, 0);
    return handled;
  }

  HWND view_ = nullptr;
  OGLMovableBars bars_;
  OGLMovableBar* bar_ = nullptr;
};

// Rectangles include their left and top edges but not the right and bottom ones: x = 25 is still
// the grip and 26 the first button, while x = 138 and y = 52 are already outside and give -1.
TEST_F(OGLMovableMouseTest, HitTestsFindGripCloseAndButtons) {
  struct {
    int x, y, hit;
  } cases[] = {{10, 20, kToolbarGripId}, {25, 51, kToolbarGripId}, {26, 20, 100}, {89, 40, 101},
               {121, 51, 102},           {122, 20, kToolbarCloseId}, {138, 20, -1}, {10, 52, -1}};
  for (const auto& c : cases) EXPECT_EQ(OGLMovableBar::HitTest(bar_, POINT{c.x, c.y}), c.hit) << c.x << "," << c.y;
}

TEST_F(OGLMovableMouseTest, TheGripMovesTheBarPixelForPixelWithinTheView) {
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 15, 30), 1);
  EXPECT_EQ(bar_->moving, 1);
  EXPECT_EQ(Send(WM_MOUSEMOVE, 16, 30), 0);
  // The bar keeps its distance from the pointer. It was gripped 5 units from its left edge, so
  // with the pointer at 16 the edge lies at 11.
  EXPECT_EQ(bar_->location.x, 11);
  EXPECT_EQ(bar_->barRect.left, 11);
  Send(WM_MOUSEMOVE, 1000, -500);
  // A drag may take the bar right up to the edge, without the margin of 4 that a resize keeps. The
  // bar is 128 wide, which leaves 272 as the furthest place in a view of 400.
  EXPECT_EQ(bar_->location.x, 400 - 128);
  EXPECT_EQ(bar_->location.y, 0);
  EXPECT_EQ(Send(WM_LBUTTONUP, 1000, -500), 1);
  EXPECT_EQ(bar_->moving, 0);
  EXPECT_EQ(bar_->gripFlags, 0);
  EXPECT_EQ(bar_->location.x, 272);

  // A right press or a capture change while moving puts it back.
  for (UINT cancel : {WM_RBUTTONDOWN, WM_CAPTURECHANGED}) {
    // The bar now starts at (272, 0), so this press is on its grip again. Moving the pointer 80 to
    // the left gives 192, and cancelling must lead back to 272.
    Send(WM_LBUTTONDOWN, 280, 10);
    Send(WM_MOUSEMOVE, 200, 100);
    EXPECT_EQ(bar_->location.x, 192);
    Send(cancel, 200, 100);
    EXPECT_EQ(bar_->location.x, 272) << cancel;
    EXPECT_EQ(bar_->location.y, 0);
    EXPECT_EQ(bar_->moving, 0);
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(OGLMovableMouseTest, ClicksSendCommandsOnlyWhenReleasedOnTheButton) {
  Send(WM_LBUTTONDOWN, 30, 30);
  EXPECT_TRUE(OGLMovableBar::IsPressed(bar_, 100));
  // While a button is tracked, moves are taken by the bar even far outside it. The button only
  // stops looking pressed, and it does so again as soon as the pointer returns.
  EXPECT_EQ(Send(WM_MOUSEMOVE, 300, 200), 1);
  EXPECT_FALSE(OGLMovableBar::IsPressed(bar_, 100));
  Send(WM_MOUSEMOVE, 31, 31);
  EXPECT_TRUE(OGLMovableBar::IsPressed(bar_, 100));
  EXPECT_EQ(Send(WM_LBUTTONUP, 31, 31), 1);
  Send(WM_LBUTTONDOWN, 30, 30);
  Send(WM_MOUSEMOVE, 300, 200);
  // Released away from the button, the click is dropped without a command, so only three of the
  // four clicks in this test are counted.
  Send(WM_LBUTTONUP, 300, 200);
  EXPECT_EQ(bar_->pressedId, 0);
  Send(WM_RBUTTONDOWN, 60, 30);
  Send(WM_RBUTTONUP, 60, 30);
  // A double click sends its command at once, without waiting for a release, and leaves no
  // tracking behind.
  EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 95, 30), 1);
  ASSERT_EQ(Commands().size(), 3u);
  EXPECT_EQ(Commands()[0], 100u);
  // The low word is the button's id and the high word says how it was clicked: 0 for the left
  // button, 1 for the right and 0xAA for a double click.
  EXPECT_EQ(Commands()[1], (1u << 16) | 101u);
  EXPECT_EQ(Commands()[2], (0xAAu << 16) | 102u);
  EXPECT_EQ(bar_->tracking, 0);
}

TEST_F(OGLMovableMouseTest, CloseTurnDisabledAndHover) {
  bar_->buttons[0]->state = 0;
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 30, 30), 0);  // disabled: the view sees the press
  EXPECT_EQ(bar_->tracking, 0);

  // Hovering changes only the highlight. The answer 0 leaves the move to the view as well.
  EXPECT_EQ(Send(WM_MOUSEMOVE, 60, 30), 0);
  EXPECT_TRUE(OGLMovableBar::IsHot(bar_, 101));
  Send(WM_MOUSEMOVE, 125, 30);
  EXPECT_FALSE(OGLMovableBar::IsHot(bar_, 101));
  EXPECT_TRUE(OGLMovableBar::IsHot(bar_, kToolbarCloseId));
  // One id stands for the highlighted part, so entering the close box releases the button before
  // it. Leaving the bar sets it back to 0.
  EXPECT_EQ(bar_->hotId, kToolbarCloseId);
  Send(WM_MOUSEMOVE, 300, 200);
  EXPECT_EQ(bar_->hotId, 0);
  EXPECT_EQ(bar_->closeFlags, 0);

  EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 12, 30), 1);
  EXPECT_EQ(bar_->stacked, 1);
  EXPECT_EQ(bar_->barRect.right, 10 + 32);
  // The same point works in both directions: the stacked grip covers 10 to 42 across and 20 to 36
  // down, which still includes (12, 30).
  Send(WM_LBUTTONDBLCLK, 12, 30);
  EXPECT_EQ(bar_->stacked, 0);
  bar_->stacked = 2;  // any non-zero value from a file is stacked; a double click turns it
  OGLMovableBar::Layout(bar_);
  Send(WM_LBUTTONDBLCLK, 12, 30);
  EXPECT_EQ(bar_->stacked, 0);

  // The close box closes with either button.
  for (UINT down : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
    // The pass before has hidden the bar, so it is shown again first.
    bar_->visible = 1;
    Send(down, 125, 30);
    Send(down == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP, 125, 30);
    EXPECT_EQ(bar_->visible, 0);
  }
  EXPECT_TRUE(Commands().empty());
}

}  // namespace

namespace {

// Reads the item at a position, not by its id, since the fixed items in the test share one id.
// Text, id and state come from a single call; the text is copied out of the local buffer on
// return.
std::string ItemName(HMENU menu, int position, UINT* id, UINT* state) {
  char buf[64] = {};
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
  info.dwTypeData = buf;
  info.cch = sizeof buf;
  GetMenuItemInfo(menu, position, TRUE, &info);
  *id = info.wID;
  *state = info.fState;
  return buf;
}

void AppendItem(HMENU menu, const char* text, UINT id, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  // The submenu field is announced in the mask only when there is one, so a plain item does not
  // turn into an empty submenu.
  info.fMask = MIIM_TYPE | MIIM_ID | (sub ? MIIM_SUBMENU : 0);
  info.dwTypeData = const_cast<char*>(text);
  info.wID = id;
  info.hSubMenu = sub;
  // Inserting at the position equal to the item count puts the item at the end.
  InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
}

TEST_F(OGLMovableMouseTest, TheToolbarsMenuListsTheBarsBeforeTheFixedItems) {
  OGLMovableBar* second = bars_.NewBar("Roto", nullptr, nullptr, 32, "Cam");
  second->visible = 0;
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendItem(menu, "View", 1);
  AppendItem(menu, "Toolbars", 2, sub);
  // These play the part of bar entries from an earlier fill. Both must be gone afterwards,
  // otherwise the list would grow each time the menu opens.
  for (const char* old : {"Old A", "Old B"}) AppendItem(sub, old, 51300);
  for (const char* fixed : {"Show all", "Hide all", "Save as defaults", "Factory toolbars"}) AppendItem(sub, fixed, 7);
  OGLMovableBars::FillToolbarsMenu(&bars_, menu);
  // Two bars and the four fixed items remain; the old entries have been replaced.
  ASSERT_EQ(GetMenuItemCount(sub), 6);
  UINT id, state;
  EXPECT_EQ(ItemName(sub, 0, &id, &state), "View");
  EXPECT_EQ(id, 51300u);
  EXPECT_TRUE(state & MFS_CHECKED);
  EXPECT_EQ(ItemName(sub, 1, &id, &state), "Roto");
  // The id counts up from 51300 with the position of the bar, so the second bar gets 51301. The
  // check mark shows whether a bar is visible.
  EXPECT_EQ(id, 51301u);
  EXPECT_FALSE(state & MFS_CHECKED);
  EXPECT_EQ(ItemName(sub, 2, &id, &state), "Show all");
  EXPECT_EQ(ItemName(sub, 5, &id, &state), "Factory toolbars");
  DestroyMenu(sub);  // the menu holds its own reference
  DestroyMenu(menu);
}

TEST_F(OGLMovableMouseTest, TipsOfGripCloseAndButtons) {
  bar_->buttons[1]->tip = "Gamma";
  struct {
    int x, y;
    const char* tip;
  } cases[] = {{12, 30, "Drag to move bar, double-click to change orientation horizontal/vertical."},
               {125, 30, "Click to close bar. Reopen from the right-click menu"},
               {60, 30, "Gamma"},
               {300, 200, nullptr}};
  for (const auto& c : cases) {
    // The text is a new object that the caller deletes. Where there is nothing to tell, the
    // pointer is null.
    Str* tip = OGLMovableBars::GetTipText(&bars_, c.x, c.y);
    if (!c.tip) {
      EXPECT_EQ(tip, nullptr);
      continue;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_STREQ(tip->Text(), c.tip);
    delete tip;
  }
  bar_->visible = 0;
  // The point lies on the button that gave "Gamma" above, but a hidden bar gives no tips.
  EXPECT_EQ(OGLMovableBars::GetTipText(&bars_, 60, 30), nullptr);
}

// A drag mode that records its calls and answers as told.
class FakeMode : public OGLToolbarDragMode {
public:
  // The comma operator records the call first and then yields the answer that the test has set.
  // Release and Move work in the same way.
  int Press(int x, int y, WPARAM keys) override { return Note("press", x, y, keys), takes; }
  int Release(int x, int y, WPARAM keys) override { return Note("release", x, y, keys), release; }
  int Move(int x, int y, WPARAM keys) override { return Note("move", x, y, keys), move; }
  void Cancel() override { calls.push_back("cancel"); }
  int HidesPointer() override { return 1; }
  void Note(const char* what, int x, int y, WPARAM keys) {
    calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(keys));
  }
  // The defaults accept the press and let the release end the drag. A release of -1 keeps it
  // going, while 0 and 1 both end it in the tests below.
  int takes = 1, release = 0, move = 1;
  std::vector<std::string> calls;
};

TEST_F(OGLMovableMouseTest, AModeButtonDragsUntilTheModeSaysDone) {
  FakeMode mode;
  OGLMovableButton* gamma = bar_->buttons[1];
  gamma->cameraMode = &mode;
  gamma->checked = 1;
  OGLMovableBar* front = bars_.NewBar("Front", nullptr, nullptr, 32, "Cam");
  // Puts another bar in front, so that the press has something to change when it raises the
  // pressed bar.
  OGLMovableBars::MoveToFront(&bars_, front);
  int refreshes = 0;
  // view is handed back to the callback as it is, so a plain counter can take its place here.
  bars_.view = &refreshes;
  bars_.refreshToolbar = [](void* view) { ++*static_cast<int*>(view); };

  EXPECT_EQ(Send(WM_LBUTTONDOWN, 60, 30, MK_LBUTTON), 1);
  EXPECT_EQ(bar_->tracking, 1);
  // The checked state from before the drag is kept for the case that the drag is cancelled.
  EXPECT_EQ(bar_->savedChecked, 1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(bars_.bars[0], bar_);
  // The view holds the mouse capture during the drag, so moves and the release arrive even when
  // the pointer has left it.
  EXPECT_EQ(GetCapture(), view_);
  gamma->checked = 0;  // the mode may change the command's state
  EXPECT_EQ(Send(WM_MOUSEMOVE, 200, 100, MK_LBUTTON), 1);
  EXPECT_FALSE(OGLMovableBar::IsPressed(bar_, 101));
  mode.release = -1;
  EXPECT_EQ(Send(WM_LBUTTONUP, 200, 100), 1);  // swallowed: the drag goes on
  EXPECT_EQ(bar_->tracking, 1);
  mode.release = 1;
  // The pointer returns to the button before the final release, which is why a command follows;
  // the drag went to the mode in any case.
  Send(WM_MOUSEMOVE, 61, 31, MK_LBUTTON);
  EXPECT_EQ(Send(WM_LBUTTONUP, 61, 31), 1);
  EXPECT_EQ(bar_->tracking, 0);
  POINT back{60, 30}, now{};
  // The press was given in the view's coordinates and GetCursorPos answers in those of the screen.
  // The pointer is put back because the mode says that it hides it during the drag.
  ClientToScreen(view_, &back);
  GetCursorPos(&now);
  EXPECT_EQ(now.x, back.x);  // the pointer went back to the press
  EXPECT_EQ(now.y, back.y);
  // The last number is the key state passed along: 1 is MK_LBUTTON, and the releases were sent
  // with 0.
  const std::vector<std::string> expected = {"press 60,30 1",   "move 200,100 1", "release 200,100 0",
                                             "move 61,31 1",    "release 61,31 0"};
  EXPECT_EQ(mode.calls, expected);
  ASSERT_EQ(Commands().size(), 1u);  // released over the button: its command as well
  EXPECT_EQ(Commands()[0], 101u);
  // A drag that ends normally keeps what the mode made of the checked state; the saved value of 1
  // is not written back.
  EXPECT_EQ(gamma->checked, 0);
}

TEST_F(OGLMovableMouseTest, RefusedCancelledAndRightPressedModeButtons) {
  FakeMode mode;
  OGLMovableButton* gamma = bar_->buttons[1];
  gamma->cameraMode = &mode;
  mode.takes = 0;
  // The press counts as handled although the mode refused it, so the view does not act on it
  // either.
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 60, 30), 1);  // refused: the bar stays idle
  EXPECT_EQ(bar_->tracking, 0);
  EXPECT_EQ(bar_->pressedId, 0);
  EXPECT_FALSE(OGLMovableBar::IsPressed(bar_, 101));
  mode.takes = 1;

  // A right press or Escape during the drag cancels it: the mode undoes its
  // change and the button gets its checked state back; nothing is sent.
  for (UINT cancel : {WM_RBUTTONDOWN, WM_KEYDOWN}) {
    mode.calls.clear();
    gamma->checked = 1;
    Send(WM_LBUTTONDOWN, 60, 30);
    gamma->checked = 0;
    // Escape arrives as a key message with the key in wParam, and the coordinates have no meaning
    // then.
    EXPECT_EQ(Send(cancel, 70, 30, cancel == WM_KEYDOWN ? VK_ESCAPE : 0), 1);
    EXPECT_EQ(mode.calls.back(), "cancel") << cancel;
    EXPECT_EQ(gamma->checked, 1);
    EXPECT_EQ(bar_->tracking, 0);
    EXPECT_EQ(bar_->pressedId, 0);
    // The drag is already over, so the release that follows belongs to the view.
    EXPECT_EQ(Send(WM_LBUTTONUP, 60, 30), 0);
  }
  // A capture change ends the tracking without telling the mode.
  mode.calls.clear();
  Send(WM_LBUTTONDOWN, 60, 30);
  EXPECT_EQ(Send(WM_CAPTURECHANGED, 0, 0), 0);
  EXPECT_EQ(bar_->tracking, 0);
  // Only the press is on record, neither a release nor a cancel.
  EXPECT_EQ(mode.calls.size(), 1u);
  // Escape without a drag is not the bar's.
  EXPECT_EQ(Send(WM_KEYDOWN, 0, 0, VK_ESCAPE), 0);
  EXPECT_TRUE(Commands().empty());

  // A right press on a mode button sends its command at once.
  EXPECT_EQ(Send(WM_RBUTTONDOWN, 60, 30), 1);
  EXPECT_EQ(bar_->tracking, 0);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], (1u << 16) | 101u);
}

// The perspective view's side of a drag mode, recorded.
class FakePerspective : public OGLToolbarPerspective {
public:
  // Returns the mode that was in force, which the caller needs in order to put it back after the
  // drag. The record tells only whether that earlier mode or another one was set.
  OGLToolbarDragMode* SetMode(OGLToolbarDragMode* mode) override {
    calls.push_back(mode == previous ? "mode previous" : "mode new");
    OGLToolbarDragMode* was = current;
    current = mode;
    return was;
  }
  int Navigation() override { return navigation; }
  void SetNavigation(int modifier) override {
    navigation = modifier;
    calls.push_back("navigation " + std::to_string(modifier));
  }
  void SetInDrag(int on) override { calls.push_back("in drag " + std::to_string(on)); }
  OGLToolbarDragMode* previous = nullptr;
  OGLToolbarDragMode* current = nullptr;
  // The view's own modifier, chosen to differ from the button's 2 so that setting and restoring
  // can be told apart in the record.
  int navigation = 5;
  std::vector<std::string> calls;
};

class OGLMovablePerspMouseTest : public OGLMovableMouseTest {
 protected:
  // Does what Send does, but through the perspective view's handler, so a test can compare the two
  // views on the same bar.
  int SendP(UINT msg, int x, int y, WPARAM wParam = 0) {
    LRESULT result = -1;
    int handled = OGLMovableBar::HandlePerspMouse(bar_, view_, msg, wParam,
                                                  static_cast<LPARAM>(y) << 16 | (x & 0xFFFF), &result);
    EXPECT_EQ(result, 0);
    return handled;
  }
};

TEST_F(OGLMovablePerspMouseTest, TheMiddleButtonClicksTheAnswersAreZeroAndClosingNavigates) {
  EXPECT_EQ(Send(WM_MBUTTONDOWN, 30, 30), 0);  // the camera view leaves the middle button alone
  EXPECT_EQ(SendP(WM_MBUTTONDOWN, 30, 30), 1);
  EXPECT_EQ(SendP(WM_MOUSEMOVE, 31, 30), 0);  // tracked, yet 0 here
  EXPECT_EQ(SendP(WM_MBUTTONUP, 31, 30), 1);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], (2u << 16) | 100u);
  SendP(WM_LBUTTONDOWN, 12, 30);  // the grip
  SendP(WM_MOUSEMOVE, 13, 30);
  EXPECT_EQ(SendP(WM_LBUTTONDBLCLK, 13, 30), 0);
  EXPECT_EQ(SendP(WM_LBUTTONUP, 13, 30), 0);
  // The bar has followed the pointer by one unit and the double click during the drag did not
  // disturb it.
  EXPECT_EQ(bar_->location.x, 11);

  // Right-closing only hides the bar; closing with the left or middle button
  // also puts the view into navigation.
  struct {
    // commands is the running total. It starts at 1 from the middle click above, which stays the
    // last command after the right button has closed the bar; the other two add one navigation
    // command each.
    UINT down, up;
    size_t commands;
  } closes[] = {{WM_RBUTTONDOWN, WM_RBUTTONUP, 1}, {WM_LBUTTONDOWN, WM_LBUTTONUP, 2},
                {WM_MBUTTONDOWN, WM_MBUTTONUP, 3}};
  for (const auto& c : closes) {
    bar_->visible = 1;
    SendP(c.down, 125, 30);
    SendP(c.up, 125, 30);
    EXPECT_EQ(bar_->visible, 0);
    // Lets waiting messages through before the commands are counted.
    Pump();
    ASSERT_EQ(Commands().size(), c.commands) << c.down;
    EXPECT_EQ(Commands().back(), c.commands == 1 ? (2u << 16) | 100u : static_cast<WPARAM>(kPerspNavigateCommand));
  }
}

TEST_F(OGLMovablePerspMouseTest, AModeRunsAsTheViewsModeUnderTheButtonsNavigation) {
  FakeMode mode, camera;
  FakePerspective view;
  FakeMode before;
  view.previous = view.current = &before;
  bars_.perspective = &view;
  // The button carries a mode for each kind of view. The perspective view must use its own one, so
  // the camera mode has to end without a single call.
  OGLMovableButton* orbit = bar_->buttons[1];
  orbit->perspectiveMode = &mode;
  orbit->cameraMode = &camera;
  orbit->modeArgument = 2;

  // end is the message that finishes the drag; 0 means that none is sent, because a refused press
  // has to undo everything by itself.
  struct Case {
    const char* name;
    int takes;
    UINT end;
    WPARAM endKey;
    std::vector<std::string> calls;
  } cases[] = {
      {"released", 1, WM_LBUTTONUP, 0,
       {"in drag 1", "mode new", "navigation 2", "navigation 5", "mode previous", "in drag 0"}},
      {"refused", 0, 0, 0, {"in drag 1", "mode new", "navigation 2", "navigation 5", "mode previous", "in drag 0"}},
      {"cancelled", 1, WM_RBUTTONDOWN, 0,
       {"in drag 1", "mode new", "navigation 2", "navigation 5", "mode previous", "in drag 0"}},
      {"escaped", 1, WM_KEYDOWN, VK_ESCAPE,
       {"in drag 1", "mode new", "navigation 2", "navigation 5", "mode previous", "in drag 0"}},
  };
  for (const Case& c : cases) {
    view.calls.clear();
    mode.calls.clear();
    mode.takes = c.takes;
    EXPECT_EQ(SendP(WM_LBUTTONDOWN, 60, 30), 1) << c.name;
    // During an accepted drag the button's mode is the view's current one; after a refusal the
    // earlier mode must be back before the press returns.
    EXPECT_EQ(view.current, c.takes ? &mode : &before) << c.name;
    if (c.end) {
      EXPECT_EQ(SendP(c.end, 60, 30, c.endKey), 1) << c.name;
    }
    EXPECT_EQ(view.calls, c.calls) << c.name;
    EXPECT_EQ(view.current, &before) << c.name;
    EXPECT_EQ(view.navigation, 5) << c.name;
    EXPECT_EQ(bar_->tracking, 0) << c.name;
    EXPECT_TRUE(camera.calls.empty());
  }
  // A capture lost during the drag does not tell the mode, but the view
  // gets its own mode and navigation back and leaves the drag state.
  orbit->modeArgument = 2;
  mode.takes = 1;
  mode.calls.clear();
  view.calls.clear();
  SendP(WM_LBUTTONDOWN, 60, 30);
  EXPECT_EQ(SendP(WM_CAPTURECHANGED, 0, 0), 0);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"in drag 1", "mode new", "navigation 2", "navigation 5",
                                                  "mode previous", "in drag 0"}));
  EXPECT_EQ(mode.calls, std::vector<std::string>{"press 60,30 0"});
  EXPECT_EQ(bar_->tracking, 0);
  // Without a navigation modifier of its own the view's stays in force.
  orbit->modeArgument = -1;
  view.calls.clear();
  SendP(WM_LBUTTONDOWN, 60, 30);
  SendP(WM_LBUTTONUP, 60, 30);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"in drag 1", "mode new", "navigation 5", "mode previous",
                                                  "in drag 0"}));
  ASSERT_EQ(Commands().size(), 2u);  // the two releases over the button
  EXPECT_EQ(Commands()[0], 101u);
}

}  // namespace
