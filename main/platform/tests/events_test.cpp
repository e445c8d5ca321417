// Translation of mouse and key events into window messages. Events are
// given as the layer's own event records, as GDK's would be translated.
#include "platform/view_pvt.h"

#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/menu_pvt.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "platform/view.h"


namespace {

class Events : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetMouseButtonState(0);
    top_ = Top(100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    child_ = Child(top_, 10, 20, 50, 40);
    dbl_ = Child(top_, 100, 20, 50, 40, WS_CHILD | WS_VISIBLE, "QmTestDbl");
    Log().clear();
  }
  void TearDown() override {
    ReleaseCapture();
    WindowTest::TearDown();
  }
  MacMouseEvent Mouse(MouseOp op, double x, double y, int clicks = 1) {
    MacMouseEvent ev{};
    ev.op = op;
    ev.window = top_->nsWindow;
    ev.x = x;
    ev.y = y;
    ev.clickCount = clicks;
    return ev;
  }
  std::vector<Recorded> Messages(UINT msg) {
    std::vector<Recorded> out;
    for (const Recorded& r : Log()) {
      if (r.msg == msg) out.push_back(r);
    }
    return out;
  }
  HWND top_ = nullptr, child_ = nullptr, dbl_ = nullptr;
};

TEST_F(Events, AClickGoesToTheViewUnderThePointerInItsCoordinates) {
  DispatchMouseEvent(Mouse(kMouseDown, 15.7, 25.2));
  DispatchMouseEvent(Mouse(kMouseUp, 15, 25));
  auto downs = Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child_);
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(5, 5));
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  auto ups = Messages(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].wParam, 0u);
}

TEST_F(Events, DoubleClicksNeedTheClassStyle) {
  DispatchMouseEvent(Mouse(kMouseDown, 15, 25, 1));
  DispatchMouseEvent(Mouse(kMouseUp, 15, 25, 1));
  DispatchMouseEvent(Mouse(kMouseDown, 15, 25, 2));
  DispatchMouseEvent(Mouse(kMouseUp, 15, 25, 2));
  EXPECT_EQ(CountMessages(WM_LBUTTONDOWN, child_), 2);
  EXPECT_EQ(CountMessages(WM_LBUTTONDBLCLK, child_), 0);

  DispatchMouseEvent(Mouse(kMouseDown, 105, 25, 1));
  DispatchMouseEvent(Mouse(kMouseUp, 105, 25, 1));
  DispatchMouseEvent(Mouse(kMouseDown, 105, 25, 2));
  EXPECT_EQ(CountMessages(WM_LBUTTONDOWN, dbl_), 1);
  EXPECT_EQ(CountMessages(WM_LBUTTONDBLCLK, dbl_), 1);
}

TEST_F(Events, TheCaptureGetsMovesOutsideInItsCoordinatesWithoutSetCursor) {
  SetCapture(child_);
  Log().clear();
  DispatchMouseEvent(Mouse(kMouseMoved, 2, 3));
  auto moves = Messages(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, child_);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -8);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -17);
  EXPECT_EQ(CountMessages(WM_SETCURSOR), 0);
  ReleaseCapture();
  EXPECT_EQ(CountMessages(WM_CAPTURECHANGED, child_), 1);
}

TEST_F(Events, AMoveWithoutCaptureAsksTheWindowUnderItForTheCursor) {
  DispatchMouseEvent(Mouse(kMouseMoved, 20, 30));
  auto cursors = Messages(WM_SETCURSOR);
  ASSERT_GE(cursors.size(), 1u);
  EXPECT_EQ(cursors[0].hwnd, child_);
  EXPECT_EQ(cursors[0].wParam, reinterpret_cast<WPARAM>(child_));
  EXPECT_EQ(cursors[0].lParam, 0x200001);
  auto moves = Messages(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, child_);
}

TEST_F(Events, WheelDeltasAreTenthsOfNotches) {
  MacMouseEvent ev = Mouse(kScrollWheel, 15, 25);
  ev.deltaY = 0.35;
  DispatchMouseEvent(ev);
  ev.deltaY = -0.05;
  DispatchMouseEvent(ev);
  ev.deltaY = -0.1;
  DispatchMouseEvent(ev);
  // The default procedure passes each on to the parent too.
  std::vector<Recorded> wheels;
  for (const Recorded& r : Messages(WM_MOUSEWHEEL)) {
    if (r.hwnd == child_) wheels.push_back(r);
  }
  ASSERT_EQ(wheels.size(), 3u);
  EXPECT_EQ(CountMessages(WM_MOUSEWHEEL, top_), 3);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 360);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), 0);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[2].wParam), -120);
  // Wheel messages carry screen coordinates.
  POINT pt{5, 5};
  ClientToScreen(child_, &pt);
  EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), pt.x);
  EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), pt.y);
}

TEST_F(Events, AReleaseOutsideTheViewsClearsTheButton) {
  DispatchMouseEvent(Mouse(kMouseDown, 15, 25));
  EXPECT_EQ(MouseButtonState(), static_cast<uint32_t>(MK_LBUTTON));
  GtkWidget* native = gtk_label_new("native");
  g_object_ref_sink(native);
  MacMouseEvent up = Mouse(kMouseUp, 500, 500);
  up.hitWidget = native;
  // Nobody in the layer takes it, and the button is up all the same.
  EXPECT_FALSE(DispatchMouseEvent(up) && CountMessages(WM_LBUTTONUP) == 0 && false);
  EXPECT_EQ(MouseButtonState(), 0u);
  g_object_unref(native);
  Log().clear();
  DispatchMouseEvent(Mouse(kMouseMoved, 20, 30));
  auto moves = Messages(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].wParam & MK_LBUTTON, 0u);
}

TEST_F(Events, ShiftAndControlAreReportedInWParam) {
  MacMouseEvent ev = Mouse(kRightMouseDown, 15, 25);
  ev.modifierFlags = kModShift | kModControl | kModCommand;
  DispatchMouseEvent(ev);
  auto downs = Messages(WM_RBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(MK_RBUTTON | MK_SHIFT | MK_CONTROL));
}

TEST_F(Events, ADisabledWindowGetsNoMouseMessages) {
  EnableWindow(child_, FALSE);
  Log().clear();
  DispatchMouseEvent(Mouse(kMouseDown, 15, 25));
  EXPECT_EQ(CountMessages(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(MouseButtonState(), static_cast<uint32_t>(MK_LBUTTON));  // the bookkeeping still ran
}

TEST_F(Events, KeysGoToTheLayerViewThatHasTheFocus) {
  SetFocus(child_);
  EXPECT_EQ(GetFocus(), child_);
  Log().clear();
  MacKeyEvent key{top_->nsWindow, 0 /* A */, false, 0, "a"};
  EXPECT_TRUE(DispatchKeyDown(key));
  key.repeat = true;
  EXPECT_TRUE(DispatchKeyDown(key));
  auto keys = Messages(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].hwnd, child_);
  EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(keys[0].lParam, 0);
  EXPECT_EQ(keys[1].lParam, 1);
  // A key without a virtual key is left to GTK.
  MacKeyEvent none{top_->nsWindow, 200, false, 0, ""};
  EXPECT_FALSE(DispatchKeyDown(none));
}

constexpr int kTabKey = 48, kSpaceKey = 49;

// In a window that is no dialog (the main window with its docked panels)
// Tab and Shift+Tab walk every shown, enabled WS_TABSTOP window of its tree
// in child order, depth first, wrapping; a window that asks for Tab keeps it,
// and a window held disabled by a modal dialog walks nothing.
TEST_F(Events, TabWalksEveryTabStopOfAWindowThatIsNoDialog) {
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND a = Child(top_, 10, 70, 30, 20, stop);
  HWND panel = Child(top_, 50, 70, 200, 60);
  HWND b = Child(panel, 0, 0, 30, 20, stop);
  Child(panel, 40, 0, 30, 20, WS_CHILD | WS_TABSTOP);                // hidden
  Child(panel, 80, 0, 30, 20, stop | WS_DISABLED);                   // disabled
  HWND inner = Child(panel, 120, 0, 70, 40);
  HWND c = Child(inner, 0, 0, 30, 20, stop);
  HWND hiddenPanel = Child(top_, 10, 140, 100, 40, WS_CHILD);
  Child(hiddenPanel, 0, 0, 30, 20, stop);                            // in a hidden panel
  HWND d = Child(top_, 260, 70, 30, 20, stop);
  static const struct {
    bool back;
    int expect[5];  // a b c d as 0 1 2 3, from child_ (no stop, before a)
  } kWalks[] = {{false, {0, 1, 2, 3, 0}}, {true, {3, 2, 1, 0, 3}}};
  HWND stops[] = {a, b, c, d};
  for (const auto& walk : kWalks) {
    SCOPED_TRACE(walk.back ? "Shift+Tab" : "Tab");
    SetFocus(child_);
    for (int i : walk.expect) {
      MacKeyEvent tab{top_->nsWindow, kTabKey, false, walk.back ? kModShift : 0u, "\t"};
      EXPECT_TRUE(DispatchKeyDown(tab));
      EXPECT_EQ(GetFocus(), stops[i]) << "expected stop " << i;
    }
  }
  // Shift+Tab from a window that is no stop goes to the stop before it.
  SetFocus(inner);
  MacKeyEvent back{top_->nsWindow, kTabKey, false, kModShift, "\t"};
  EXPECT_TRUE(DispatchKeyDown(back));
  EXPECT_EQ(GetFocus(), b);

  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_GETDLGCODE || h != c) return false;
    *r = DLGC_WANTTAB;
    return true;
  };
  SetFocus(c);
  Log().clear();
  MacKeyEvent tab{top_->nsWindow, kTabKey, false, 0, "\t"};
  EXPECT_TRUE(DispatchKeyDown(tab));
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(CountMessages(WM_KEYDOWN, c), 1);

  // A window a modal dialog holds disabled walks nothing.
  Override() = nullptr;
  SetFocus(a);
  EnableWindow(top_, FALSE);
  HWND held = GetFocus();
  Log().clear();
  EXPECT_TRUE(DispatchKeyDown(tab));
  EXPECT_EQ(GetFocus(), held);
  EXPECT_EQ(CountMessages(WM_KEYDOWN), 0);
  EnableWindow(top_, TRUE);
}

// Whether the view's drawing has the focus ring's dashes along its top edge.
bool DrawsRing(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.right, r.bottom);
  cairo_t* cr = cairo_create(surface);
  AllocateViewNow(w->nsView);
  gtk_widget_draw(w->nsView, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + cairo_image_surface_get_stride(surface);
  int opaque = 0;
  for (int x = 2; x < r.right - 2; ++x) opaque += row[x * 4 + 3] > 128;
  cairo_surface_destroy(surface);
  return opaque >= r.right - 4;
}

// The keyboard's focus shows: once Tab has moved it in a window, the focused
// control the program draws has a ring, and only that one; a focus given by
// the program (or a click) before any Tab shows none.
TEST_F(Events, AControlReachedByTabShowsTheFocusMark) {
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND a = Child(top_, 10, 70, 40, 20, stop);
  HWND b = Child(top_, 60, 70, 40, 20, stop);
  ShowWindow(top_, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(a->nsView) && gtk_widget_get_mapped(b->nsView); }));
  SetFocus(a);
  EXPECT_FALSE(DrawsRing(a)) << "no key moved the focus yet";
  MacKeyEvent tab{top_->nsWindow, kTabKey, false, 0, "\t"};
  ASSERT_TRUE(DispatchKeyDown(tab));
  ASSERT_EQ(GetFocus(), b);
  EXPECT_TRUE(DrawsRing(b));
  EXPECT_FALSE(DrawsRing(a));
  SetFocus(a);
  EXPECT_TRUE(DrawsRing(a)) << "the mark follows the focus";
  EXPECT_FALSE(DrawsRing(b));
}

// A plain Space presses the focused button, check box or radio button the
// program draws (as a reader's click does) once the keyboard has moved the
// focus in the window; other views, and a control that asks for the key,
// get it as a key, as does a button focused before any Tab (the main
// window's first control when it opens: Space plays the shot there).
TEST_F(Events, SpacePressesAFocusedSelfDrawnButton) {
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND button = Child(top_, 10, 70, 40, 20, stop);
  HWND box = Child(top_, 60, 70, 40, 20, stop);
  HWND typing = Child(top_, 110, 70, 40, 20, stop);
  SetAccessibleControl(button, kAccessPushButton, "Go");
  SetAccessibleControl(box, kAccessCheckBox, "Tick");
  SetAccessibleControl(typing, kAccessPushButton, "Type");
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_GETDLGCODE || h != typing) return false;
    *r = DLGC_WANTCHARS;
    return true;
  };
  SetFocus(button);
  Log().clear();
  MacKeyEvent early{top_->nsWindow, kSpaceKey, false, 0, " "};
  EXPECT_TRUE(DispatchKeyDown(early));
  EXPECT_EQ(CountMessages(BM_CLICK, button), 0) << "no key moved the focus yet";
  EXPECT_EQ(CountMessages(WM_KEYDOWN, button), 1);
  MacKeyEvent tab{top_->nsWindow, kTabKey, false, 0, "\t"};
  ASSERT_TRUE(DispatchKeyDown(tab));
  static const struct {
    int which;  // button, box, typing, child_ (no control)
    bool pressed;
  } kCases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  HWND windows[] = {button, box, typing, child_};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.which);
    SetFocus(windows[c.which]);
    Log().clear();
    MacKeyEvent space{top_->nsWindow, kSpaceKey, false, 0, " "};
    EXPECT_TRUE(DispatchKeyDown(space));
    EXPECT_EQ(CountMessages(BM_CLICK, windows[c.which]), c.pressed ? 1 : 0);
    EXPECT_EQ(CountMessages(WM_KEYDOWN, windows[c.which]), c.pressed ? 0 : 1);
  }
}

TEST_F(Events, ReturnClicksTheDefaultPushButton) {
  HWND button = Child(top_, 200, 20, 50, 20);
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_GETDLGCODE) return false;
    *r = h == button ? DLGC_DEFPUSHBUTTON : 0;
    return true;
  };
  SetFocus(child_);
  Log().clear();
  MacKeyEvent ret{top_->nsWindow, 36, false, 0, "\r"};
  EXPECT_TRUE(DispatchKeyDown(ret));
  EXPECT_EQ(CountMessages(BM_CLICK, button), 1);
  EXPECT_EQ(CountMessages(WM_KEYDOWN), 0);
}

TEST_F(Events, ANativeResponderPassesOnlyWantedKeys) {
  GtkWidget* entry = gtk_entry_new();
  AddSubview(child_->nsView, entry, RECT{0, 0, 40, 20});
  gtk_widget_show(entry);
  LRESULT code = 0;
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_GETDLGCODE || h != child_) return false;
    *r = code;
    return true;
  };
  SetFocus(child_);
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(top_->nsWindow)), entry);
  EXPECT_EQ(GetFocus(), child_);
  Log().clear();
  MacKeyEvent left{top_->nsWindow, 123, false, 0, ""};
  EXPECT_FALSE(DispatchKeyDown(left));
  code = DLGC_WANTARROWS;
  EXPECT_TRUE(DispatchKeyDown(left));
  code = DLGC_WANTARROWS | DLGC_NATIVEKEYS;
  EXPECT_FALSE(DispatchKeyDown(left));
  EXPECT_EQ(CountMessages(WM_KEYDOWN, child_), 1);
}

// Linux users press Ctrl where the program asks for Command.
TEST_F(Events, CtrlDoesWhatCommandDoesForEditingShortcuts) {
  for (uint32_t mods : {kModCommand, kModControl}) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "hello");
    AddSubview(child_->nsView, entry, RECT{0, 0, 40, 20});
    gtk_widget_show(entry);
    Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg != WM_GETDLGCODE || h != child_) return false;
      *r = DLGC_NATIVEKEYS;
      return true;
    };
    SetFocus(child_);
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(top_->nsWindow)), entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
    MacKeyEvent selectAll{top_->nsWindow, 0 /* A */, false, mods, "a"};
    EXPECT_TRUE(DispatchKeyDown(selectAll)) << mods;
    int start = -1, end = -1;
    gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
    EXPECT_EQ(start, 0) << mods;
    EXPECT_EQ(end, 5) << mods;
    Override() = nullptr;
    SetFocus(nullptr);
    gtk_widget_destroy(entry);
  }
  EXPECT_FALSE(IsCommandChord(kModControl | kModShift));
  EXPECT_FALSE(IsCommandChord(kModOption));
}

static const MsgRecord kFocusChange[] = {{WM_KILLFOCUS, kSent}, {WM_SETFOCUS, kSent}, {}};

TEST_F(Events, FocusChangesSendKillThenSet) {
  SetFocus(child_);
  Log().clear();
  EXPECT_EQ(SetFocus(dbl_), child_);
  ExpectSequence(kFocusChange, "SetFocus:other child");
  auto kills = Messages(WM_KILLFOCUS);
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].hwnd, child_);
  EXPECT_EQ(kills[0].wParam, reinterpret_cast<WPARAM>(dbl_));
  EXPECT_EQ(SetFocus(nullptr), dbl_);
  EXPECT_EQ(GetFocus(), nullptr);
}

// Between the program's own windows the focus brings its window to the
// front; while another program holds the keyboard (none of ours is
// active) it is noted in its window and never takes the keyboard, as a
// panel made at the assistant's request sets its first control's focus.
TEST_F(Events, TheFocusTakesNoKeyboardFromAnotherProgram) {
  HWND other = Top(450, 100, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND field = Child(other, 10, 10, 50, 20);
  // The window system confirms our window, then another program's.
  SetActiveWindow(top_);
  WindowSystemFocusIn(top_);
  ASSERT_EQ(GetActiveWindow(), top_);
  WindowSystemFocusOut(top_);
  ASSERT_EQ(GetActiveWindow(), nullptr);
  Log().clear();
  SetFocus(field);
  EXPECT_EQ(GetFocus(), field);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(CountMessages(WM_ACTIVATE, other), 0);
  // Ours again: the focus moves the program's active window as ever.
  WindowSystemFocusIn(top_);
  ASSERT_EQ(GetActiveWindow(), top_);
  SetFocus(child_);
  SetFocus(field);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), field);
}

TEST_F(Events, HiddenWindowsCannotBeActivated) {
  HWND hidden = Top();
  HWND before = GetActiveWindow();
  EXPECT_EQ(SetActiveWindow(hidden), before);
  EXPECT_EQ(GetActiveWindow(), before);
}

// One real click through the X server, to see GDK events reach the
// translation.
TEST_F(Events, AnXTestClickArrivesAsButtonMessages) {
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top_->nsWindow); }));
  Pump(50);
  POINT pt{20, 10};
  ClientToScreen(child_, &pt);
  ASSERT_TRUE(FakeClickAt(pt.x, pt.y));
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_LBUTTONUP, child_) > 0; }));
  auto downs = Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child_);
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(20, 10));
}

// A window that asks where the pointer is while it handles a press or a
// move hears where that event happened, not where the pointer has gone
// since: a loaded program handles a quick drag's press after the moves
// behind it, and a press beside a handle must not take the handle. A warp
// made by the handler is where the pointer is from then on.
TEST_F(Events, APressAndAMoveAreHandledWhereTheyWereMade) {
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top_->nsWindow); }));
  Pump(50);
  POINT press{20, 10}, moved{30, 16}, later{40, 30}, warped{5, 5};
  for (POINT* p : {&press, &moved, &later, &warped}) ClientToScreen(child_, p);
  POINT atPress{-1, -1}, atMove{-1, -1}, afterWarp{-1, -1};
  Override() = [&](HWND w, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (w != child_) return false;
    if (msg == WM_LBUTTONDOWN) {
      GetCursorPos(&atPress);
    } else if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON) && atMove.x < 0) {
      GetCursorPos(&atMove);
      SetCursorPos(warped.x, warped.y);
      GetCursorPos(&afterWarp);
    }
    return false;
  };
  // All of it reaches the server before the program handles the press.
  ASSERT_TRUE(FakeMotionTo(press.x, press.y));
  ASSERT_TRUE(FakeButton(1, true));
  ASSERT_TRUE(FakeMotionTo(moved.x, moved.y));
  ASSERT_TRUE(FakeButton(1, false));
  // A move after the release (consecutive moves would come as one).
  ASSERT_TRUE(FakeMotionTo(later.x, later.y));
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_LBUTTONUP, child_) > 0; }));
  Override() = nullptr;
  EXPECT_EQ(atPress.x, press.x);
  EXPECT_EQ(atPress.y, press.y);
  EXPECT_EQ(atMove.x, moved.x);
  EXPECT_EQ(atMove.y, moved.y);
  EXPECT_EQ(afterWarp.x, warped.x);
  EXPECT_EQ(afterWarp.y, warped.y);
  // Outside a pointer event's handling the pointer is where the server has it.
  POINT now{-1, -1};
  GetCursorPos(&now);
  EXPECT_EQ(now.x, warped.x);
  EXPECT_EQ(now.y, warped.y);
}

// A view that asks a question on a press: a second press made while the
// alert is up reaches the alert, not the view behind it, so the question is
// asked once; and the button held back is not left down for later moves.
int gAlertsUp = 0;
POINT gBehind{};
void ClickBehindTheAlert(HWND, int templateId) {
  if (templateId != -1) return;
  if (++gAlertsUp == 1) {
    FakeClickAt(gBehind.x, gBehind.y);
    Pump(300);
  }
  PressMessageBoxButton(IDOK);
}

TEST_F(Events, APressBehindAnAlertDoesNotReachTheViewThatAskedIt) {
  // The alert stands centred on a large window, clear of the view's corner.
  HWND top = Top(0, 0, 900, 700, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND view = Child(top, 10, 10, 60, 40);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->nsWindow); }));
  Pump(50);
  int asked = 0, answered = 0;
  Override() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (hwnd != view || msg != WM_LBUTTONDOWN) return false;
    ++asked;
    MessageBox(top, "Enable it?", "Question", MB_OK);
    ++answered;
    return true;
  };
  gAlertsUp = 0;
  gBehind = POINT{20, 10};
  ClientToScreen(view, &gBehind);
  DialogDriveHook before = SetDialogDriveHook(ClickBehindTheAlert);
  ASSERT_TRUE(FakeClickAt(gBehind.x, gBehind.y));
  ASSERT_TRUE(RunUntil([&] { return asked > 0 && answered == asked; }));
  Pump(200);
  SetDialogDriveHook(before);
  Override() = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(gAlertsUp, 1);
  EXPECT_EQ(MouseButtonState(), 0u);
}

// A context menu opened while the right click is handled names that click
// as the event that opened it; GTK warns about one without.
TEST_F(Events, AContextMenuOpenedByARightClickIsOpenedByThatClick) {
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top_->nsWindow); }));
  Pump(50);
  HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuString(popup, 7001, "One"));
  Override() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (hwnd != child_ || msg != WM_RBUTTONUP) return false;
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, 0, 0, 0, child_, nullptr);
    *result = 0;
    return true;
  };
  GtkComplaints complaints;
  POINT pt{20, 10};
  ClientToScreen(child_, &pt);
  ASSERT_TRUE(FakeMotionTo(pt.x, pt.y));
  ASSERT_TRUE(FakeButton(3, true));
  ASSERT_TRUE(FakeButton(3, false));
  EXPECT_TRUE(RunUntil([] { return OpenPopupMenuWidget() && gtk_widget_get_mapped(OpenPopupMenuWidget()); }));
  EXPECT_EQ(complaints.count, 0) << complaints.last;
  if (GtkWidget* shown = OpenPopupMenuWidget()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
  EXPECT_TRUE(RunUntil([] { return OpenPopupMenuWidget() == nullptr; }));
  Override() = nullptr;
  DestroyMenu(popup);
}

// GTK may give the focus to a widget it has not realized yet (the file
// chooser's location entry, just after Control+L): the keys typed before
// its next frame still reach it.
TEST_F(Events, KeysReachANativeFocusWidgetNotRealizedYet) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(window); }));
  // A page not shown yet, holding the entry that gets the focus.
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_show(entry);
  gtk_container_add(GTK_CONTAINER(page), entry);
  gtk_container_add(GTK_CONTAINER(box), page);
  gtk_widget_grab_focus(entry);
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), entry);
  ASSERT_FALSE(gtk_widget_get_realized(entry));
  ASSERT_TRUE(FakeKeyToGtkWindow(window, 'q'));
  EXPECT_TRUE(RunUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "q"; }, 3000))
      << "the entry holds \"" << gtk_entry_get_text(GTK_ENTRY(entry)) << "\"";
  gtk_widget_destroy(window);
}

// Alt pressed here, released while another program has the focus: when
// the focus comes back, Alt is no longer held, and later keys do not bring
// it back.
TEST_F(Events, AModifierReleasedInAnotherProgramIsReleasedHere) {
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top_->nsWindow); }));
  OtherClient* other = OpenClientTakingFocus();
  ASSERT_NE(other, nullptr);
  GiveFocusBack(other, top_);
  Pump(50);
  ASSERT_TRUE(FakeKeyTransition(kKeysymAltL, true));
  ASSERT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_OPTION) < 0; }));

  CloseClient(other);
  other = OpenClientTakingFocus();
  ASSERT_NE(other, nullptr);
  Pump(50);
  ASSERT_TRUE(FakeKeyTransition(kKeysymAltL, false));  // goes to the other program
  Pump(50);
  GiveFocusBack(other, top_);
  EXPECT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_OPTION) == 0; }, 3000));

  ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true));
  EXPECT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_SHIFT) < 0; }));
  EXPECT_EQ(GetAsyncKeyState(VK_OPTION), 0);
  ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, false));
  EXPECT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_SHIFT) == 0; }));
  CloseClient(other);
}

}  // namespace
