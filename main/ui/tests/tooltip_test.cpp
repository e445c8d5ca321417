// Tooltips on an injected clock and cursor: placement and size, the
// movement tolerance, hiding by buttons and keys, the English text under
// Shift, the pause after a hide, focused edits, callbacks, dialog tables
// with their shortcut suffixes, and the view and OpenGL variants.
#include "ui/panels/tooltip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "testing/keymaptest.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/guiarea.h"
#include "ui/prefcolors.h"

namespace {

// Time and cursor come from these two variables instead of the system: SetUp installs TestClock
// and TestCursor as the hooks the tooltip code reads. A test passes the three-second pause by
// adding to gNow and moves the mouse by setting gCursor, so nothing sleeps and the real pointer
// has no say.
double gNow = 100.0;
POINT gCursor{0, 0};
double TestClock() { return gNow; }
BOOL TestCursor(POINT* pt) {
  *pt = gCursor;
  return TRUE;
}

TEST(PlaceTip, QuadrantsAndTheTopFallback) {
  const RECT display{0, 0, 1000, 800};
  // The sizes are those of the text; the pop-up is 8 wider and 7 higher, as the wrapping test
  // below checks. So the right half gives x = 900 - 8 - (50 + 8) = 834 and the lower half y = 700
  // - 4 - (20 + 7) = 669. On the display 50 high, 24 + 4 + 27 = 55 passes the bottom, and above
  // the anchor 24 - 4 - 27 = -7 is raised to 1.
  struct Case {
    POINT anchor;
    SIZE size;
    RECT display;
    POINT at;
  } cases[] = {
      {{100, 100}, {50, 20}, display, {108, 104}},   // upper left: right of and below
      {{500, 100}, {50, 20}, display, {508, 104}},   // the centre counts as the left half
      {{900, 100}, {50, 20}, display, {834, 104}},   // right half: to the left
      {{100, 700}, {50, 20}, display, {108, 669}},   // lower half: above
      {{100, 500}, {50, 600}, display, {108, 1}},    // taller than the room above
      {{10, 24}, {50, 20}, RECT{0, 0, 300, 50}, {18, 1}},  // would run off the bottom
      {{1100, 100}, {50, 20}, RECT{1000, 0, 2000, 800}, {1108, 104}},  // a second display
  };
  for (const Case& c : cases) {
    const POINT at = PlaceTip(c.anchor, c.size, c.display);
    EXPECT_EQ(at.x, c.at.x) << c.anchor.x << "," << c.anchor.y;
    EXPECT_EQ(at.y, c.at.y) << c.anchor.x << "," << c.anchor.y;
  }
}

// The tests follow a tip through its state: 0 is idle, 1 is armed and waiting for a timer tick, 2
// is shown with a pop-up window. Messages go straight to the window with SendMessage, so each step
// has taken effect by the time the next line checks it.
class Tooltips : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // The window classes stay registered for the whole process, so the static flag keeps a
    // repeated suite set-up from registering them again.
    static bool registered = false;
    if (!registered) {
      registered = true;
      RegisterToolTipClass();
      RegisterButt();
      RegisterChekr();
      RegisterBoxer();
    }
  }
  // The clock starts at 100 in each test, but gCursor keeps the value of the test before. A test
  // therefore has to place the cursor with Move or Hover before it ticks.
  void SetUp() override {
    WindowTest::SetUp();
    TheTipClock = TestClock;
    TheTipCursor = TestCursor;
    gNow = 100.0;
    top = Top(100, 100, 400, 300);
    control = Child(top, 10, 10, 200, 100, WS_CHILD | WS_VISIBLE, "QmTest", 77);
  }
  void TearDown() override {
    WindowTest::TearDown();
  }
  // The mouse at a client point of `w`: the move message, and the cursor.
  void Move(HWND w, int x, int y, WPARAM keys = 0) {
    // The cursor is set before the message goes out, because the tip compares the two: a tick that
    // finds the cursor away from the armed point drops the tip.
    Hover(w, x, y);
    SendMessage(w, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  }
  // Sets the cursor alone, in screen coordinates, without telling the window. Used by itself it
  // plays a mouse that has moved on before the window hears of it.
  void Hover(HWND w, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(w, &pt);
    gCursor = pt;
  }
  // Delivers the timer message by hand, so a tip's delay has passed whenever a test says so.
  void Tick(HWND w, UINT id = kTipTimer) { SendMessage(w, WM_TIMER, id, 0); }
  // Gives "(none)" for a window without a tooltip, for a tip that is idle or merely armed, and for
  // a missing pop-up, so one string comparison covers both the state and the text. The text is
  // read from the pop-up itself, not from the record.
  std::string Shown(HWND w) {
    MyToolTipInfo* info = ToolTipInfoOf(w);
    if (!info || info->state != 2 || !info->tipWindow) return "(none)";
    Str text;
    GetDlgItemStr(info->tipWindow, 0, &text);
    return text.Text();
  }
  HWND top = nullptr, control = nullptr;
};

// A tooltip subclasses its window; the drop-down list under it is still
// found, so its owner can read the choice and set its swatches.
TEST_F(Tooltips, ADropDownListKeepsItsRecordUnderATip) {
  HWND box = Child(top, 10, 120, 120, 20, WS_CHILD | WS_VISIBLE, "Boxer", 78);
  SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
  SendMessage(box, CB_SETCURSEL, 0, 0);
  Boxer* before = BoxerOf(box);
  ASSERT_NE(before, nullptr);
  SetWindowToolTip(box, "Translated", "English");
  EXPECT_EQ(BoxerOf(box), before);
  Str text;
  if (Boxer* b = BoxerOf(box)) Boxer::GetSelText(b, &text);
  EXPECT_STREQ(text, "first");
  // Two null texts take the tooltip off again, which undoes the subclassing; the record must be
  // found after that as well.
  SetWindowToolTip(box, nullptr, nullptr);
  EXPECT_EQ(BoxerOf(box), before);
  EXPECT_EQ(BoxerOf(control), nullptr) << "another class";
}

TEST_F(Tooltips, ToleranceButtonsAndKeys) {
  SetWindowToolTip(control, "Translated", "English");
  Move(control, 50, 50);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 1);
  Tick(control);
  EXPECT_EQ(Shown(control), "Translated");

  // The tolerance is measured from the armed point (50, 50) on each axis: (54, 46) is 4 away on
  // both and keeps the tip, while (55, 50) is 5 away on one and hides it.
  Move(control, 54, 46);
  Tick(control);
  EXPECT_EQ(Shown(control), "Translated") << "4 pixels keep the tip";
  Move(control, 55, 50);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 1) << "5 pixels hide it and arm anew";
  EXPECT_EQ(ToolTipInfoOf(control)->anchor.x, 55);
  Tick(control);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 1) << "a shown tip was hidden: the pause";
  // The tip was hidden at 100.0, so 103.1 is just past the three seconds. The armed tip needs no
  // new mouse move, just another tick.
  gNow += 3.1;
  Tick(control);
  EXPECT_EQ(Shown(control), "Translated");

  SendMessage(control, WM_KEYDOWN, VK_SHIFT, 0);  // Shift reaches the window: it hides
  EXPECT_EQ(Shown(control), "(none)");
  // The text is chosen by the key flags of the move that arms the tip, not by the state of the
  // keyboard when it appears.
  Move(control, 80, 50, MK_SHIFT);
  gNow += 5;
  Tick(control);
  EXPECT_EQ(Shown(control), "English") << "armed with Shift held: the English text";

  const int before = KeyPressCount;
  // A key typed into another window sends this one no message. The tick notices it by the changed
  // count, and the count is put back below because it is shared with the rest of the program.
  KeyPressCount = before + 1;  // a key typed elsewhere
  Tick(control);
  EXPECT_EQ(Shown(control), "(none)");
  KeyPressCount = before;

  Move(control, 120, 50);
  // The cursor goes 40 pixels away without a move message, so the tick must find this out by
  // asking for the cursor.
  Hover(control, 160, 50);
  Tick(control);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 0) << "the cursor moved before the delay";
  Move(control, 20, 20, MK_LBUTTON);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 0) << "no arming with a button down";
}

TEST_F(Tooltips, AHiddenTipWaitsThreeSecondsUnlessTheMouseLeft) {
  SetWindowToolTip(control, "Tip", nullptr);
  Move(control, 50, 50);
  Tick(control);
  ASSERT_EQ(Shown(control), "Tip");
  SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  EXPECT_EQ(Shown(control), "(none)");
  Move(control, 70, 50);
  // The button hid the tip at 100.0. At 102.9 the tick leaves the new tip armed, and at 103.1 the
  // next one shows it.
  gNow += 2.9;
  Tick(control);
  EXPECT_EQ(ToolTipInfoOf(control)->state, 1) << "within the pause: waiting";
  gNow += 0.2;
  Tick(control);
  EXPECT_EQ(Shown(control), "Tip");

  SendMessage(control, WM_RBUTTONUP, 0, MAKELPARAM(70, 50));
  // Sent directly, since a negative x is what tells the window that the mouse has left. The clock
  // stands still from here to the next check, so the tip can show only because the pause was
  // dropped.
  SendMessage(control, WM_MOUSEMOVE, 0, MAKELPARAM(-5, 50));  // left the client area
  Move(control, 30, 30);
  Tick(control);
  EXPECT_EQ(Shown(control), "Tip") << "leaving the window forgets the pause";

  // Hiding an armed tip that never showed starts no pause.
  SendMessage(control, WM_KEYDOWN, 'A', 0);
  // Lets the pause started by the key run out first. The middle button then hits a tip that is
  // merely armed, and the tip after it shows without the clock moving again.
  gNow += 3.1;
  Move(control, 60, 60);
  SendMessage(control, WM_MBUTTONDOWN, 0, MAKELPARAM(60, 60));
  Move(control, 90, 60);
  Tick(control);
  EXPECT_EQ(Shown(control), "Tip");
}

TEST_F(Tooltips, AFocusedEditShowsNoTip) {
  HWND edit = Child(top, 10, 150, 200, 20, WS_CHILD | WS_VISIBLE, "EDIT", 78);
  SetWindowToolTip(edit, "Type here", nullptr);
  SetFocus(edit);
  Move(edit, 5, 5);
  Tick(edit);
  // Focus holds the tip back without disarming it, so once the focus moves away the next tick
  // shows it with no further mouse move.
  EXPECT_EQ(ToolTipInfoOf(edit)->state, 1);
  SetFocus(top);
  Tick(edit);
  EXPECT_EQ(Shown(edit), "Type here");
}

TEST_F(Tooltips, ThePopUpIsTheWrappedTextPlusItsMargins) {
  const std::string longText =
      "A text that is a good deal longer than the widest tooltip may be, so that it has to be broken "
      "into several lines between its words before it is shown beside the mouse.";
  SetWindowToolTip(control, longText.c_str(), nullptr);
  Move(control, 20, 20);
  Tick(control);
  HWND tip = ToolTipInfoOf(control)->tipWindow;
  ASSERT_NE(tip, nullptr);
  // MeasureTip gives the size of the text without the margins. The single letter measures the
  // height of one line, so the wrapping check does not depend on the font.
  const SIZE size = MeasureTip(control, longText.c_str());
  const SIZE oneLine = MeasureTip(control, "A");
  EXPECT_LE(size.cx, 400);
  EXPECT_GE(size.cy, 2 * oneLine.cy) << "wrapped";
  RECT rc;
  GetWindowRect(tip, &rc);
  EXPECT_EQ(rc.right - rc.left, size.cx + 8);
  EXPECT_EQ(rc.bottom - rc.top, size.cy + 7);
  // The tip stands 8 right of and 4 below the mouse, which is the upper left case of PlaceTip. It
  // holds because the test window sits near the display's upper left corner.
  POINT anchor{20, 20};
  ClientToScreen(control, &anchor);
  EXPECT_EQ(rc.left, anchor.x + 8);
  EXPECT_EQ(rc.top, anchor.y + 4);
  DestroyWindow(control);
  EXPECT_FALSE(IsWindow(tip)) << "the tip goes with its window";
}

// A parent that answers tooltip requests with heap strings.
bool AnswerRequests(HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  // Returning false leaves a message to its normal handling; only the tooltip request is answered
  // here.
  if (msg != WM_NOTIFY) return false;
  auto* di = reinterpret_cast<NMTTDISPINFO*>(lParam);
  if (di->hdr.code != kTipGetDispInfo) return false;
  EXPECT_EQ(di->uFlags, kTipIdIsWindow);
  // The text pointer arrives aimed at the request's own buffer, so a parent may fill that buffer
  // or, as here, point to a string of its own. The English text goes into a second buffer whose
  // address comes in lParam.
  EXPECT_EQ(di->lpszText, di->szText);
  di->lpszText = strdup("Asked");
  std::strcpy(reinterpret_cast<char*>(di->lParam), "Asked in English");
  *result = 0;
  return true;
}

TEST_F(Tooltips, CallbackTextsAreAskedOfTheParent) {
  Override() = AnswerRequests;
  SetWindowToolTip(control, LPSTR_TEXTCALLBACK, nullptr);
  Move(control, 50, 50);
  Tick(control);
  EXPECT_EQ(Shown(control), "Asked");
  // Control picks the English text just as Shift does. The 40 pixel move hides the shown tip, so
  // the clock must pass the pause before the next tick.
  Move(control, 90, 50, MK_CONTROL);
  gNow += 3.1;
  Tick(control);
  EXPECT_EQ(Shown(control), "Asked in English");
  SetWindowToolTip(control, nullptr, nullptr);
  EXPECT_EQ(ToolTipInfoOf(control), nullptr);
}

// "Lock Selection" (40170) has an action in the main context and one in
// the camera view's; "Cam/Delete selected" (40186) has none of its own key
// and shows that of its alias, the main "Delete".
const ToolTipRow kRows[] = {{40170, "Lock"},       {40009, "Redo"}, {79, "Check it"}, {80, LPSTR_TEXTCALLBACK},
                            {81, "Missing"},       {40186, "Delete them"}, {0, nullptr}};

TEST_F(Tooltips, DialogTablesWithTheKeyMapsKeys) {
  TestKeyMap keys({{'L' | kKeyControl, "Lock Selection"},
                   {'L', "Cam/Lock Selection"},
                   {'Z' | kKeyCommand | kKeyShift, "Redo"},
                   {'D', "Delete"}});
  TheKeyMgr.SetKeyBinding('Z' | kKeyCommand | kKeyShift, "NONE");  // the redo key taken off again
  // Rows find their controls by id, and for the buttons the id is also the action whose keys are
  // looked up. Row 81 has no control here and must be passed over without harm.
  HWND lock = Child(top, 10, 120, 60, 20, WS_CHILD | WS_VISIBLE, "Butt", 40170);
  HWND redo = Child(top, 80, 120, 60, 20, WS_CHILD | WS_VISIBLE, "Butt", 40009);
  HWND check = Child(top, 150, 120, 60, 20, WS_CHILD | WS_VISIBLE, "Chekr", 79);
  HWND ask = Child(top, 220, 120, 60, 20, WS_CHILD | WS_VISIBLE, "QmTest", 80);
  HWND del = Child(top, 290, 120, 60, 20, WS_CHILD | WS_VISIBLE, "Butt", 40186);
  EXPECT_EQ(CreateDialogToolTips(nullptr, kRows, top, 1), nullptr);
  // Each context with a key adds its own suffix, the main one first. A table row has a single
  // text, so the English text is the same string.
  EXPECT_STREQ(ToolTipInfoOf(lock)->text, "Lock  [Ctl+L]  [Cam: L]");
  EXPECT_STREQ(ToolTipInfoOf(lock)->extraText, "Lock  [Ctl+L]  [Cam: L]");
  EXPECT_STREQ(ToolTipInfoOf(redo)->text, "Redo") << "no key bound";
  EXPECT_STREQ(ToolTipInfoOf(check)->text, "Check it");
  EXPECT_EQ(ToolTipInfoOf(ask)->isCallback, 1);
  EXPECT_STREQ(ToolTipInfoOf(del)->text, "Delete them  [Cam: D]") << "the alias's key";

  // The old tip is taken off first, so the text checked next can come only from the second call.
  SetWindowToolTip(lock, nullptr, nullptr);
  CreateDialogToolTips(nullptr, kRows, top, 0);
  EXPECT_STREQ(ToolTipInfoOf(lock)->text, "Lock") << "without shortcuts no suffix";
}

TEST_F(Tooltips, PanelRowsGetTheirTooltips) {
  GUIArea area;
  AreaRow* row = new AreaRow;
  row->control = control;
  row->tooltip = "Row tip";
  AreaRow* bare = new AreaRow;
  bare->control = top;
  area.rows = {row, bare};
  CreateAreaToolTips(&area);
  EXPECT_STREQ(ToolTipInfoOf(control)->text, "Row tip");
  EXPECT_STREQ(ToolTipInfoOf(control)->extraText, "Row tip");
  EXPECT_EQ(ToolTipInfoOf(top), nullptr) << "a row without a tooltip";
  area.Release();
}

// Answers 0 right of x = 100, which means no tip there, and otherwise names the point, so both
// outcomes can be reached by moving the mouse.
struct View : TTipBase {
  int GetTipText(HWND, POINT pt, Str* out) override {
    if (pt.x > 100) return 0;
    out->Printf("at %d", static_cast<int>(pt.x));
    return 1;
  }
  int GetTipDelay() override { return 1000; }
};

TEST_F(Tooltips, ViewsShowTheTipOfThePoint) {
  View view;
  // An arbitrary value that must survive to the end: the relay watches the messages but neither
  // consumes them nor sets a result, and the lambda checks the former on each call.
  LRESULT result = 12345;
  auto relay = [&](UINT msg, WPARAM wParam, LPARAM lParam) {
    EXPECT_FALSE(TTipBase::RelayToolTipMessage(&view, control, msg, wParam, lParam, &result));
  };
  Hover(control, 40, 40);
  relay(WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
  EXPECT_EQ(view.state, 1);
  relay(WM_TIMER, kTipTimer, 0);
  EXPECT_EQ(view.state, 2);
  ASSERT_NE(view.tipWindow, nullptr);
  relay(WM_TIMER, kTipTimer, 0);
  EXPECT_EQ(view.state, 2);
  ++KeyPressCount;
  relay(WM_TIMER, kTipTimer, 0);
  EXPECT_EQ(view.state, 0) << "a key typed elsewhere";
  EXPECT_EQ(view.tipWindow, nullptr);
  Hover(control, 150, 40);
  relay(WM_MOUSEMOVE, 0, MAKELPARAM(150, 40));
  EXPECT_EQ(view.state, 0) << "no tip at that point";
  // The message says 40 while the cursor is still at 150, so the tick finds the two apart and
  // drops the tip.
  relay(WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
  relay(WM_TIMER, kTipTimer, 0);
  EXPECT_EQ(view.state, 0) << "the cursor is not where the mouse rested";
  EXPECT_EQ(result, 12345);
}

// The camera view asks for colour -1 over an automatic tracker: the pop-up
// paints in the tip colour instead of handing -1 to the colour table.
TEST_F(Tooltips, ANegativeColourPaintsInTheTipColour) {
  struct Case {
    int index, filled;
  } cases[] = {{-1, kTipColour}, {-7, kTipColour}, {86, 86}, {kTipColour, kTipColour}};
  for (const Case& c : cases) {
    // Drops the cached brush first, so a brush found after the paint must have been made by that
    // paint, in the expected colour.
    ReleasePrefBrush(c.filled);
    HWND tip = ShowTipWindow(control, POINT{20, 20}, "Tracker", c.index);
    ASSERT_NE(tip, nullptr) << c.index;
    SendMessage(tip, WM_PAINT, 0, 0);
    const PrefColorEntry* entry = PrefColorCacheEntry(c.filled);
    ASSERT_NE(entry, nullptr) << c.index;
    EXPECT_NE(entry->brush, nullptr) << c.index << ": the brush of colour " << c.filled << " filled it";
    DestroyWindow(tip);
  }
}

struct GLView : OGLTip {
  char* GetTipText(HWND, POINT) override { return strdup("GL tip"); }
  void RedrawOwner() override {}
};

// This variant counts ticks: seven leave the tip armed and the eighth shows it. WM_CREATE comes
// before the first move and WM_DESTROY after the last tick, as in a real window's life.
TEST_F(Tooltips, OpenGLTipsShowOnTheEighthTick) {
  GLView gl;
  gl.HandleMessage(control, WM_CREATE, 0, 0);
  Hover(control, 30, 30);
  gl.HandleMessage(control, WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  for (int tick = 1; tick <= 7; ++tick) {
    gl.HandleMessage(control, WM_TIMER, kOGLTipTimer, 0);
    EXPECT_EQ(gl.state, 1) << tick;
  }
  gl.HandleMessage(control, WM_TIMER, kOGLTipTimer, 0);
  EXPECT_EQ(gl.state, 2);
  ASSERT_NE(gl.tipWindow, nullptr);
  EXPECT_STREQ(gl.text, "GL tip");
  gl.HandleMessage(control, WM_MOUSEMOVE, 0, MAKELPARAM(34, 26));
  EXPECT_EQ(gl.state, 2) << "within the tolerance";
  gl.HandleMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(34, 26));
  EXPECT_EQ(gl.state, 0);
  EXPECT_EQ(gl.tipWindow, nullptr);
  // The cursor still stands at (30, 30) while the message says (60, 60). Eight ticks would be
  // enough to show a tip that had stayed armed.
  gl.HandleMessage(control, WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
  for (int tick = 0; tick < 8; ++tick) gl.HandleMessage(control, WM_TIMER, kOGLTipTimer, 0);
  EXPECT_EQ(gl.state, 0) << "the cursor was elsewhere: not re-armed";
  gl.HandleMessage(control, WM_DESTROY, 0, 0);
}

}  // namespace
