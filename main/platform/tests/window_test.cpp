// Window records, classes, creation and destruction order, window longs,
// text, the window tree and synchronous painting.
#include "platform/window.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/tests/wintest.h"

namespace {

// The tests read the messages their windows received from Log(), and answer messages in the
// window's place through Override(). Where a test checks what one call sends, it clears the log
// just before that call, so that earlier creation messages do not count.
class WindowRecords : public WindowTest {};

TEST_F(WindowRecords, UnknownClassMakesNothingAndSendsNothing) {
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST_F(WindowRecords, ClassNamesCompareWithoutCase) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "Button";
  RegisterClass(&wc);  // replaces the standard BUTTON class
  HWND top = Top();
  // Asked for in lower case, the class registered as "Button" must be found.
  HWND b = Child(top, 0, 0, 20, 20, WS_CHILD, "button");
  ASSERT_NE(b, nullptr);
  // A recorded WM_CREATE shows that the window runs RecordingProc and not the procedure of the
  // standard class.
  EXPECT_GT(CountMessages(WM_CREATE, b), 0);
  char name[16];
  GetClassName(b, name, sizeof name);
  // The name comes back as it was registered, not as the caller spelled it.
  EXPECT_STREQ(name, "Button");
}

TEST_F(WindowRecords, ChildOfTheDesktopBecomesTopLevel) {
  HWND w = Make(CreateWindowEx(0, "QmTest", "d", WS_CHILD | WS_CAPTION, 10, 10, 50, 50,
                               GetDesktopWindow(), nullptr, nullptr, nullptr));
  ASSERT_NE(w, nullptr);
  // WS_CHILD is taken out of the stored style, not just ignored, so later code that tests the
  // style treats this window as top level. For the same reason it has a native window, and its
  // parent reads as null instead of the desktop.
  EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_CHILD);
  EXPECT_NE(w->nsWindow, nullptr);
  EXPECT_EQ(GetParent(w), nullptr);
}

TEST_F(WindowRecords, CaptionedChildIsAFloatingPanelAmongTopLevels) {
  HWND owner = Top();
  HWND panel = Make(CreateWindowEx(0, "QmTest", "panel", WS_CHILD | WS_CAPTION, 10, 10, 80, 60,
                                   owner, nullptr, nullptr, nullptr));
  ASSERT_NE(panel, nullptr);
  // GetParent answers the owner, although the record hangs under the desktop and not under the
  // owner; the loop and the GW_CHILD check below show both sides. Code that walks a window's
  // children will therefore not meet its panels.
  EXPECT_EQ(GetParent(panel), owner);
  ASSERT_NE(panel->nsWindow, nullptr);
  EXPECT_EQ(WindowLevel(panel->nsWindow), kLevelFloating);
  bool listed = false;
  // GetTopWindow(nullptr) is the desktop record, whose children are the top-level windows.
  for (HWND t = GetTopWindow(nullptr)->firstChild; t; t = t->nextSibling) listed |= t == panel;
  EXPECT_TRUE(listed);
  EXPECT_EQ(GetWindow(owner, GW_CHILD), nullptr);
}

// A floating window goes back among the ordinary ones and floats again.
TEST_F(WindowRecords, AFloatingWindowSinksToTheNormalLevelAndFloatsAgain) {
  HWND w = Top();
  ASSERT_NE(w->nsWindow, nullptr);
  SetWindowLevelFloating(w);
  // SetWindowLevelFloating puts a window on the modal panel level, which is not the kLevelFloating
  // that a captioned child gets when it is made.
  EXPECT_EQ(WindowLevel(w->nsWindow), kLevelModalPanel);
  SetWindowLevelNormal(w);
  EXPECT_EQ(WindowLevel(w->nsWindow), kLevelNormal);
  SetWindowLevelFloating(w);
  EXPECT_EQ(WindowLevel(w->nsWindow), kLevelModalPanel);
  SetWindowLevelNormal(nullptr);  // nothing for no window
}

TEST_F(WindowRecords, DefaultPositionsCascadeBy28) {
  // CW_USEDEFAULT in x alone asks for a default position; the 0 given for y is not used as a
  // coordinate.
  HWND a = Make(CreateWindowEx(0, "QmTest", "a", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr));
  HWND b = Make(CreateWindowEx(0, "QmTest", "b", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr));
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  // The counter may have wrapped once at the work area's corner.
  bool apart = rb.left - ra.left == 28 && rb.top - ra.top == 28;
  RECT area;
  GetWorkAreaAtPoint(POINT{0, 0}, &area);
  bool wrapped = rb.left == area.left && rb.top == area.top;
  EXPECT_TRUE(apart || wrapped) << ra.left << "," << ra.top << " then " << rb.left << "," << rb.top;
}

// Creation in order: the text and the non-client messages come before WM_CREATE, the parent is
// told after it, and size and position arrive only once the child is being shown. The empty record
// ends the table.
static const MsgRecord kCreateVisibleChild[] = {
    {WM_SETTEXT, kSent},     {WM_NCCREATE, kSent}, {WM_NCCALCSIZE, kSent},
    {WM_CREATE, kSent},      {WM_PARENTNOTIFY, kSent}, {WM_SHOWWINDOW, kSent},
    {WM_WINDOWPOSCHANGING, kOptional}, {WM_WINDOWPOSCHANGED, kOptional},
    {WM_SIZE, kSent},        {WM_MOVE, kSent},     {}};

TEST_F(WindowRecords, VisibleChildWithTextGetsMessagesInOrder) {
  HWND top = Top();
  // Making the parent has already filled the log, and those messages are not part of the sequence.
  Log().clear();
  HWND c = Make(CreateWindowEx(0, "QmTest", "child", WS_CHILD | WS_VISIBLE, 5, 6, 40, 30, top,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr));
  ASSERT_NE(c, nullptr);
  ExpectSequence(kCreateVisibleChild, "CreateWindow:child");
  for (const Recorded& r : Log()) {
    if (r.msg == WM_PARENTNOTIFY) {
      EXPECT_EQ(r.hwnd, top);
      // The parent gets the child's id in the high word and the event in the low one: for id 7
      // that is 7 * 65536 + 1 = 458753. The id is the 7 passed in the menu argument above.
      EXPECT_EQ(r.wParam, 7u * 65536 + WM_CREATE);
      EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(c));
    } else {
      EXPECT_EQ(r.hwnd, c);
    }
    if (r.msg == WM_SIZE) {
      // This child has neither frame nor scroll bars, so its client size is the full 40 x 30.
      EXPECT_EQ(r.lParam, MAKELPARAM(40, 30));
    }
    if (r.msg == WM_MOVE) {
      EXPECT_EQ(r.lParam, MAKELPARAM(5, 6));
    }
  }
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE);
}

// A resized window with a caption and border hears its client size, as
// its frame is not part of what it lays out.
TEST_F(WindowRecords, ResizingACaptionedWindowSendsItsClientSize) {
  HWND w = Make(CreateWindowEx(0, "QmTest", "framed", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 40,
                               40, 200, 150, nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(w, nullptr);
  Log().clear();
  MoveWindow(w, 40, 40, 260, 190, TRUE);
  RECT client;
  GetClientRect(w, &client);
  ASSERT_LT(client.bottom, 190);  // the caption takes part of the height
  int sizes = 0;
  for (const Recorded& r : Log()) {
    if (r.hwnd != w || r.msg != WM_SIZE) continue;
    ++sizes;
    // The message must agree with what GetClientRect answers, not with the 260 x 190 given to
    // MoveWindow.
    EXPECT_EQ(r.lParam, MAKELPARAM(client.right, client.bottom));
  }
  // Without this the loop would pass just as well if no WM_SIZE had come at all.
  EXPECT_GT(sizes, 0);
}

// A refused creation stops at WM_CREATE and goes straight to the two destruction messages, with no
// showing, sizing or moving between them.
static const MsgRecord kFailedCreate[] = {
    {WM_NCCREATE, kSent}, {WM_NCCALCSIZE, kSent}, {WM_CREATE, kSent},
    {WM_DESTROY, kSent},  {WM_NCDESTROY, kSent},  {}};

TEST_F(WindowRecords, CreateAnsweredMinusOneDestroysTheWindow) {
  // Returning true answers the message with the value stored in r; returning false leaves it to
  // the usual handling. So only WM_CREATE is refused here, and the window still goes through the
  // rest of its life.
  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  HWND w = CreateWindowEx(0, "QmTest", "x", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                          nullptr, nullptr);
  EXPECT_EQ(w, nullptr);
  ExpectSequence(kFailedCreate, "CreateWindow:fails");
}

// Built-in scroll bars take their width (15) from the client area, at
// creation and on every resize.
TEST_F(WindowRecords, ScrollBarsReduceTheClientArea) {
  // A vertical bar takes 15 from the width and a horizontal one 15 from the height: 100 - 15 = 85
  // and 80 - 15 = 65, then 120 - 15 = 105 and 90 - 15 = 75 after the resize.
  struct Case {
    DWORD style;
    int clientW, clientH;  // of a 100 x 80 child; then resized to 120 x 90
    int resizedW, resizedH;
  } cases[] = {
      {0, 100, 80, 120, 90},
      {WS_VSCROLL, 85, 80, 105, 90},
      {WS_HSCROLL, 100, 65, 120, 75},
      {WS_VSCROLL | WS_HSCROLL, 85, 65, 105, 75},
  };
  HWND top = Top();
  for (const Case& c : cases) {
    HWND w = Child(top, 0, 0, 100, 80, WS_CHILD | WS_VISIBLE | c.style);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right - r.left, c.clientW) << c.style;
    EXPECT_EQ(r.bottom - r.top, c.clientH) << c.style;
    // SWP_NOMOVE makes the two zeros meaningless, so only the size changes.
    SetWindowPos(w, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right - r.left, c.resizedW) << c.style;
    EXPECT_EQ(r.bottom - r.top, c.resizedH) << c.style;
    DestroyWindow(w);
  }
}

TEST_F(WindowRecords, OwnedWindowsDieBeforeChildren) {
  HWND main = Top();
  HWND child = Child(main, 0, 0, 10, 10, WS_CHILD);
  HWND grandChild = Child(child, 0, 0, 5, 5, WS_CHILD);
  // With WS_POPUP in place of WS_CHILD, main becomes the owner of this window and not its parent
  // in the tree.
  HWND owned = Make(CreateWindowEx(0, "QmTest", "owned", WS_POPUP | WS_CAPTION, 0, 0, 30, 30, main,
                                   nullptr, nullptr, nullptr));
  HWND ownedChild = Child(owned, 0, 0, 5, 5, WS_CHILD);
  Log().clear();
  EXPECT_TRUE(DestroyWindow(main));
  // WM_DESTROY goes down the tree, WM_NCDESTROY comes back up: a window
  // gets its last message only once everything below it is gone.
  std::vector<std::pair<UINT, HWND>> destroyed;
  for (const Recorded& r : Log()) {
    if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) destroyed.push_back({r.msg, r.hwnd});
  }
  const UINT D = WM_DESTROY, N = WM_NCDESTROY;
  // The owned window and everything in it are finished before the first child hears anything. Main
  // opens and closes the list, so a procedure handling its own WM_NCDESTROY can count on all the
  // others being gone.
  std::vector<std::pair<UINT, HWND>> expected{
      {D, main},  {D, owned},      {D, ownedChild}, {N, ownedChild}, {N, owned},
      {D, child}, {D, grandChild}, {N, grandChild}, {N, child},      {N, main}};
  EXPECT_EQ(destroyed, expected);
  for (HWND w : {main, owned, ownedChild, child, grandChild}) EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowRecords, DestroyFromItsOwnDestroyIsRefused) {
  HWND w = Top();
  // It starts as TRUE, so a FALSE at the end shows both that the nested call ran and that it was
  // refused.
  BOOL inner = TRUE;
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_DESTROY && h == w) inner = DestroyWindow(h);
    // The message is only watched, not answered, so the outer destruction goes on and still
    // succeeds.
    return false;
  };
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(inner);
}

TEST_F(WindowRecords, WindowLongs) {
  // Eight extra bytes hold two 32-bit values, at offsets 0 and 4.
  RegisterTestClass("QmExtra", 0, 8);
  HWND w = Make(CreateWindowEx(0, "QmExtra", "x", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                               nullptr, nullptr, nullptr));
  // The 32-bit calls do not reach the user data slot: the write answers 0 and the slot still reads
  // 0. It is the Ptr calls further down that carry values of pointer width.
  EXPECT_EQ(SetWindowLong(w, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLong(w, GWLP_USERDATA), 0);
  EXPECT_EQ(GetWindowLong(w, 4), 0);
  EXPECT_EQ(SetWindowLong(w, 4, 1234), 0);
  EXPECT_EQ(GetWindowLong(w, 4), 1234);
  // A write answers the value it replaces, here the 1234 from before.
  EXPECT_EQ(SetWindowLong(w, 4, 5), 1234);
  // Past the extra bytes nothing is read or written.
  EXPECT_EQ(SetWindowLong(w, 8, 77), 0);
  EXPECT_EQ(GetWindowLong(w, 8), 0);
  // The value needs 37 bits, so a slot or call that kept only 32 would lose its top digits.
  SetWindowLongPtr(w, GWLP_USERDATA2, 0x1234567890);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA2), 0x1234567890);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<intptr_t>(RecordingProc));
}

TEST_F(WindowRecords, GetTextCopiesWhatFits) {
  HWND w = Top(0, 0, 50, 50, WS_OVERLAPPEDWINDOW, "abcdefgh");
  char buffer[5] = "zzzz";
  // The size counts the terminator: five bytes take four letters and the zero, and the answer is
  // the four letters. WM_GETTEXTLENGTH answers the full 8 whatever buffer was used before.
  EXPECT_EQ(SendMessage(w, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(SendMessage(w, WM_GETTEXTLENGTH, 0, 0), 8);
  EXPECT_TRUE(SetWindowText(w, "new"));
  EXPECT_EQ(GetWindowText(w, buffer, 5), 3);
  EXPECT_STREQ(buffer, "new");
}

TEST_F(WindowRecords, ClassNameCopiesWhatFits) {
  HWND top = Top();
  HWND combo = Child(top, 0, 0, 40, 20, WS_CHILD, "COMBOBOX");
  char name[4];
  // The same rule as for window text: four bytes hold three letters and the terminator, and the
  // answer is what was copied, not the length of the whole name.
  EXPECT_EQ(GetClassName(combo, name, 4), 3);
  EXPECT_STREQ(name, "COM");
}

TEST_F(WindowRecords, FreedHandlesAreNotHandedOutAgainAtOnce) {
  HWND a = Top();
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(DestroyWindow(a));
  HWND b = Top();
  // If the new window got the old handle straight away, a caller still holding a would reach b
  // without noticing.
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsWindow(b));
}

TEST_F(WindowRecords, TreeQueries) {
  HWND top = Top();
  HWND c1 = Child(top, 0, 0, 10, 10, WS_CHILD, "QmTest", 1);
  HWND c2 = Child(top, 0, 0, 10, 10, WS_CHILD, "QmTest", 2);
  HWND c3 = Child(c2, 0, 0, 10, 10, WS_CHILD, "QmTest", 3);
  // Children are kept in the order they were made, so the first child is the oldest one and the
  // next sibling is newer.
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDFIRST), c1);
  EXPECT_EQ(GetDlgItem(top, 2), c2);
  // GetDlgItem looks at direct children only; c3 has the id 3 but sits one level further down.
  // IsChild below does look through all levels, yet does not count a window as its own child.
  EXPECT_EQ(GetDlgItem(top, 3), nullptr);
  EXPECT_TRUE(IsChild(top, c3));
  EXPECT_FALSE(IsChild(c3, c3));
  EXPECT_FALSE(IsChild(c1, c3));
  EXPECT_EQ(GetTopWindow(nullptr), GetDesktopWindow());
}

TEST_F(WindowRecords, NullHandlesAnswerZero) {
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(DestroyWindow(nullptr));
  EXPECT_EQ(GetParent(nullptr), nullptr);
  EXPECT_EQ(GetWindowLong(nullptr, GWL_STYLE), 0);
  // The buffer starts with a letter in it, so the empty string below shows that a failed call
  // still ends the buffer.
  char buf[4] = "x";
  EXPECT_EQ(GetClassName(nullptr, buf, 4), 0);
  EXPECT_STREQ(buf, "");
  // The desktop record has no procedure: messages to it are dropped.
  EXPECT_EQ(SendMessage(GetDesktopWindow(), WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(WindowRecords, PropertiesCompareCaseSensitively) {
  HWND w = Top();
  int a = 1, b = 2;
  // Unlike class names, property keys that differ only in case are separate entries. Setting a key
  // again replaces its value, and removing it answers the value it held, or null if there was
  // none.
  SetProp(w, "Key", &a);
  SetProp(w, "key", &b);
  EXPECT_EQ(GetProp(w, "Key"), &a);
  EXPECT_EQ(GetProp(w, "key"), &b);
  SetProp(w, "Key", &b);
  EXPECT_EQ(RemoveProp(w, "Key"), &b);
  EXPECT_EQ(GetProp(w, "Key"), nullptr);
  EXPECT_EQ(RemoveProp(w, "Key"), nullptr);
}

// ---- UpdateWindow paints at once, whatever GTK's layout state ----

// GTK's warnings and criticals while a test runs.
class Painting : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Only messages of the "Gtk" log domain are caught. They go to complaints_, and each test ends
    // by checking that there were none.
    handler_ = g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                 Record, &complaints_);
    // WM_PAINT is answered here for each window of the test, and the handle is noted once the
    // painting is done. The order and number of entries in painted_ are thus those of the finished
    // paints.
    Override() = [this](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      painted_.push_back(hwnd);
      *result = 0;
      return true;
    };
  }
  void TearDown() override {
    // Taken out before the base class tears down, as the handler writes to a member of this
    // fixture and must not outlive it.
    g_log_remove_handler("Gtk", handler_);
    WindowTest::TearDown();
  }
  // Static because GLib calls a plain function; the list arrives through the data pointer given at
  // registration.
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message ? message : "");
  }
  int Paints(HWND hwnd) {
    int n = 0;
    for (HWND p : painted_) n += p == hwnd;
    return n;
  }
  // Joined into one string, so that a failed comparison prints what GTK said.
  std::string Complaints() {
    std::string all;
    for (const std::string& c : complaints_) all += c + "\n";
    return all;
  }
  guint handler_ = 0;
  std::vector<std::string> complaints_;
  std::vector<HWND> painted_;
};

TEST_F(Painting, UpdateWindowOfAWindowJustShownPaintsAtOnce) {
  HWND top = Top(60, 60, 240, 160);
  HWND child = Child(top, 10, 10, 80, 40);
  ShowWindow(top, SW_SHOW);
  // The main loop has not run since the window was shown, so GTK has had no turn to lay it out or
  // draw it; the paint must happen inside this call.
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_EQ(Paints(top), 1);
  // Drawing a view draws its subviews.
  EXPECT_EQ(Paints(child), 1);
  // Updating goes down the tree and not up: the child is painted a second time while its parent
  // stays at one.
  EXPECT_TRUE(UpdateWindow(child));
  EXPECT_EQ(Paints(top), 1);
  EXPECT_EQ(Paints(child), 2);
  EXPECT_EQ(Complaints(), "");
}

TEST_F(Painting, UpdateWindowOfAChildMadeInAShownWindowPaintsAtOnce) {
  HWND top = Top(60, 60, 240, 160);
  ShowWindow(top, SW_SHOW);
  HWND child = Child(top, 10, 10, 80, 40);
  HWND inner = Child(child, 5, 5, 20, 20);
  // These two were made after the window was shown, again with no turn of the main loop in
  // between.
  EXPECT_TRUE(UpdateWindow(inner));
  EXPECT_EQ(Paints(inner), 1);
  EXPECT_EQ(Paints(child), 0);
  EXPECT_TRUE(UpdateWindow(child));
  EXPECT_EQ(Paints(child), 1);
  EXPECT_EQ(Paints(inner), 2);
  // Moved and resized, not laid out again yet.
  SetWindowPos(child, nullptr, 30, 20, 120, 60, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(UpdateWindow(child));
  EXPECT_EQ(Paints(child), 2);
  // The window itself resized: its content view is not laid out again yet.
  SetWindowPos(top, nullptr, 0, 0, 300, 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The counts start afresh, so the checks below see just the paints that follow the resize.
  painted_.clear();
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_EQ(Paints(top), 1);
  EXPECT_EQ(Paints(child), 1);
  EXPECT_EQ(Complaints(), "");
}

TEST_F(Painting, UpdateWindowAfterTheWindowIsOnScreenPaintsAtOnce) {
  HWND top = Top(60, 60, 240, 160);
  HWND child = Child(top, 10, 10, 80, 40);
  ShowWindow(top, SW_SHOW);
  // Here the loop does run, until the window is mapped and GTK has made its first paint. Those
  // paints are then cleared away, so that what is counted comes from UpdateWindow alone.
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->nsWindow) && !painted_.empty(); }));
  painted_.clear();
  EXPECT_TRUE(UpdateWindow(child));
  EXPECT_EQ(Paints(child), 1);
  EXPECT_EQ(Paints(top), 0);
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_EQ(Paints(top), 1);
  EXPECT_EQ(Complaints(), "");
}

TEST_F(Painting, UpdateWindowOfAHiddenWindowPaintsAtOnce) {
  HWND top = Top(60, 60, 240, 160);
  HWND child = Child(top, 10, 10, 80, 40);
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_TRUE(UpdateWindow(child));
  // The counts cover both calls. The child is painted once in all, whereas the same two calls on a
  // shown window paint it twice, once with its parent and once by itself.
  EXPECT_EQ(Paints(top), 1);
  EXPECT_EQ(Paints(child), 1);
  EXPECT_FALSE(UpdateWindow(nullptr));
  EXPECT_EQ(Complaints(), "");
}

}  // namespace
