// Window geometry, visibility and enabling.
#include "platform/geometry.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "platform/view_pvt.h"
#include "testing/testutil.h"

namespace {

class Geometry : public WindowTest {};

TEST_F(Geometry, AnUnchangedSetWindowPosSendsNothing) {
  HWND top = Top();
  HWND c = Child(top, 10, 10, 40, 30);
  Log().clear();
  EXPECT_TRUE(SetWindowPos(c, nullptr, 10, 10, 40, 30, SWP_NOZORDER));
  EXPECT_EQ(CountMessages(WM_WINDOWPOSCHANGING), 0);
  EXPECT_EQ(CountMessages(WM_WINDOWPOSCHANGED), 0);
  EXPECT_TRUE(MoveWindow(c, 10, 10, 40, 30, TRUE));
  EXPECT_EQ(CountMessages(WM_NCCALCSIZE), 0);
}

// A sibling as insertAfter: the window comes just after it in the child
// order (which Tab walks) and is drawn behind it; itself, a window of
// another parent, or SWP_NOZORDER leave the order.
TEST_F(Geometry, InsertAfterASiblingPlacesTheWindowJustAfterIt) {
  HWND top = Top();
  HWND o = Child(top, 200, 100, 40, 30);
  HWND stranger = Child(o, 0, 0, 10, 10);
  HWND a = Child(top, 10, 10, 40, 30), b = Child(top, 60, 10, 40, 30), c = Child(top, 110, 10, 40, 30);
  HWND d = Child(top, 30, 20, 40, 30);  // over a's lower right
  const std::pair<HWND, char> names[] = {{o, 'o'}, {a, 'a'}, {b, 'b'}, {c, 'c'}, {d, 'd'}};
  auto order = [&] {
    std::string s;
    for (HWND w = GetWindow(top, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      for (const auto& n : names)
        if (n.first == w) s += n.second;
    return s;
  };
  ASSERT_EQ(order(), "oabcd");
  // d, made last, is drawn over a; just after a it is drawn behind it.
  AllocateViewNow(a->nsView);
  AllocateViewNow(d->nsView);
  EXPECT_EQ(ViewWindow(HitTestView(top->nsView, 35, 25)), d);
  EXPECT_TRUE(SetWindowPos(d, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(ViewWindow(HitTestView(top->nsView, 35, 25)), a);
  const struct {
    HWND w, after;
    UINT flags;
    const char* order;
  } cases[] = {
      {d, a, 0, "oadbc"}, {a, c, 0, "odbca"}, {b, b, 0, "odbca"}, {c, stranger, 0, "odbca"},
      {b, d, SWP_NOZORDER, "odbca"}, {a, o, 0, "oadbc"}, {d, a, 0, "oadbc"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.order);
    EXPECT_TRUE(SetWindowPos(k.w, k.after, 0, 0, 0, 0, k.flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(order(), k.order);
  }
}

static const MsgRecord kMoveChild[] = {{WM_WINDOWPOSCHANGING, kSent}, {WM_NCCALCSIZE, kSent},
                                       {WM_WINDOWPOSCHANGED, kSent}, {WM_MOVE, kSent},
                                       {WM_SIZE, kSent}, {}};

TEST_F(Geometry, MoveWindowSendsTheWindowPosMessages) {
  HWND top = Top();
  HWND c = Child(top, 10, 10, 40, 30);
  Log().clear();
  EXPECT_TRUE(MoveWindow(c, 20, 25, 50, 35, TRUE));
  ExpectSequence(kMoveChild, "MoveWindow:child");
  RECT r;
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 35);
  RECT w, tw;
  GetWindowRect(c, &w);
  GetWindowRect(top, &tw);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // A child has no frame: its window rectangle is its client rectangle on screen.
  EXPECT_EQ(w.left, origin.x + 20);
  EXPECT_EQ(w.top, origin.y + 25);
  EXPECT_EQ(w.right - w.left, 50);
}

TEST_F(Geometry, TheWindowPosChangingHandlerCanChangeTheMove) {
  HWND top = Top();
  HWND c = Child(top, 10, 10, 40, 30);
  Override() = [](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lp)->x = 3;
    return false;
  };
  MoveWindow(c, 20, 20, 40, 30, TRUE);
  POINT pt{0, 0};
  MapWindowPoints(c, top, &pt, 1);
  EXPECT_EQ(pt.x, 3);
  EXPECT_EQ(pt.y, 20);
}

// A window the user cannot resize, whose last size the window manager
// answers only past the request's lifetime and with an older size (a
// loaded machine), asks for its own size again and ends at it; the older
// size never reaches its procedure.
TEST_F(Geometry, AFixedSizeWindowGivenAnOlderSizeLateAsksForItsOwnAgain) {
  HWND top = Top(100, 100, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, "fixed");
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->nsWindow) != FALSE; }, 3000));
  Pump(20);
  RECT older;
  ASSERT_TRUE(RunUntil(
      [&] {
        ReadContentRect(top);
        older = top->clientRect;
        return older.right - older.left > 0;
      },
      3000));
  // The program's own request, taken at once as a request is, that the
  // window manager has not answered yet.
  const RECT asked{older.left, older.top, older.left + (older.right - older.left) + 120,
                   older.top + (older.bottom - older.top) + 90};
  top->clientRect = asked;
  NoteRequestedFrame(top, asked);
  const gint64 past = g_get_monotonic_time() + 600 * 1000;
  ASSERT_TRUE(RunUntil([&] { return g_get_monotonic_time() > past; }, 3000));
  Log().clear();
  // Its answer: the window as it still is, the older size.
  WindowFrameChanged(top);
  auto size = [](const RECT& r) { return std::make_pair(r.right - r.left, r.bottom - r.top); };
  auto shown = [&] {
    GdkWindow* gw = gtk_widget_get_window(top->nsWindow);
    return std::make_pair(gdk_window_get_width(gw), gdk_window_get_height(gw));
  };
  EXPECT_TRUE(RunUntil(
      [&] { return shown() == size(asked) && size(top->clientRect) == size(asked); }, 3000))
      << "the window shows " << shown().first << "x" << shown().second << " and holds "
      << size(top->clientRect).first << "x" << size(top->clientRect).second << ", not "
      << size(asked).first << "x" << size(asked).second;
  for (const Recorded& r : Log()) {
    if (r.hwnd == top && r.msg == WM_SIZE) {
      EXPECT_NE(std::make_pair(int(LOWORD(r.lParam)), int(HIWORD(r.lParam))), size(older))
          << "the older size was taken";
    }
  }
}

TEST_F(Geometry, HidingAHiddenWindowSendsNothing) {
  HWND top = Top();
  Log().clear();
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
  EXPECT_TRUE(Log().empty());
}

TEST_F(Geometry, AMaximisedChildFillsItsParentAndRestores) {
  HWND top = Top(100, 100, 300, 200);
  HWND c = Child(top, 10, 20, 40, 30);
  ShowWindow(c, SW_SHOWMAXIMIZED);
  RECT r, parent;
  GetClientRect(c, &r);
  GetClientRect(top, &parent);
  EXPECT_EQ(r.right, parent.right);
  EXPECT_EQ(r.bottom, parent.bottom);
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_MAXIMIZE);
  ShowWindow(c, SW_RESTORE);
  POINT pt{0, 0};
  MapWindowPoints(c, top, &pt, 1);
  GetClientRect(c, &r);
  EXPECT_EQ(pt.x, 10);
  EXPECT_EQ(pt.y, 20);
  EXPECT_EQ(r.right, 40);
  EXPECT_FALSE(GetWindowLong(c, GWL_STYLE) & WS_MAXIMIZE);
}

TEST_F(Geometry, MinimisingCallsNoSetWindowPos) {
  HWND top = Top();
  Log().clear();
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_EQ(CountMessages(WM_WINDOWPOSCHANGING), 0);
  EXPECT_EQ(CountMessages(WM_WINDOWPOSCHANGED), 0);
  EXPECT_TRUE(IsIconic(top));
}

TEST_F(Geometry, AnOwnedWindowOfAHiddenOwnerIsNotVisible) {
  HWND owner = Top();
  HWND dialog = Make(CreateWindowEx(0, "QmTest", "dlg", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50,
                                    50, owner, nullptr, nullptr, nullptr));
  EXPECT_TRUE(GetWindowLong(dialog, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(Geometry, DisablingADisabledWindowSendsNothing) {
  HWND top = Top();
  EXPECT_FALSE(EnableWindow(top, FALSE));
  Log().clear();
  EXPECT_TRUE(EnableWindow(top, FALSE));
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(EnableWindow(top, TRUE));
  EXPECT_EQ(CountMessages(WM_ENABLE), 1);
}

TEST_F(Geometry, WindowFromPointSkipsADisabledButton) {
  HWND top = Top(100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND button = Child(top, 10, 10, 40, 20);
  POINT pt{15, 15};
  ClientToScreen(top, &pt);
  EXPECT_EQ(WindowFromPoint(pt), button);
  EnableWindow(button, FALSE);
  EXPECT_EQ(WindowFromPoint(pt), top);
}

TEST_F(Geometry, AdjustWindowRectAddsTheTitleBar) {
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_LT(r.top, 0);
  RECT c{0, 0, 100, 100};
  AdjustWindowRectEx(&c, WS_CHILD | WS_CAPTION, FALSE, 0);
  EXPECT_EQ(c.top, 0);
  HWND top = Top(100, 100, 300, 200);
  RECT w;
  GetWindowRect(top, &w);
  EXPECT_EQ(w.left, 100);
  EXPECT_EQ(w.top, 100);
  EXPECT_EQ(w.bottom - w.top, 200);
}

// The dump goes to a private path here, so the test never touches the
// shared /tmp/hwndump.txt of another user or run.
class WindowDump : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder_ = MakeTempDir("dump");
    path_ = folder_ + "/hwndump.txt";
    SetWindowDumpPath(path_.c_str());
  }
  void TearDown() override {
    SetWindowDumpPath(nullptr);
    WindowTest::TearDown();
  }
  std::string folder_, path_;
};

TEST_F(WindowDump, TwoDumpsLandInOneFile) {
  Top(0, 0, 50, 50, WS_OVERLAPPEDWINDOW, "dumped");
  DumpWindows("first");
  DumpWindows("second");
  std::string text = ReadTextFile(path_);
  size_t first = text.find("Starting MasterDump --- first");
  size_t second = text.find("Starting MasterDump --- second");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(text.find("Title: dumped"), std::string::npos);
}

// The dump shows window titles: it is the user's alone, whatever the umask
// would let others read, and an older one of a wider mode is made anew.
TEST_F(WindowDump, TheFileIsTheUsersAlone) {
  WriteTextFile(path_, "older dump");
  chmod(path_.c_str(), 0644);
  mode_t old = umask(022);
  DumpWindowRecord(nullptr, nullptr, 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadTextFile(path_).find("END "), std::string::npos);
}

TEST_F(WindowDump, ASymbolicLinkAtThePathIsNotFollowed) {
  std::string victim = folder_ + "/victim.txt";
  WriteTextFile(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
  DumpWindows("through a link");
  DumpWindowRecord(nullptr, nullptr, 0);
  EXPECT_EQ(ReadTextFile(victim), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
}

TEST_F(WindowDump, ALinkToAMissingFileCreatesNothing) {
  std::string target = folder_ + "/made-through-link.txt";
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  DumpWindowRecord(nullptr, nullptr, 0);
  EXPECT_FALSE(PathExists(target));
}

TEST_F(WindowDump, AFifoAtThePathDoesNotBlock) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  DumpWindowRecord(nullptr, nullptr, 0);  // returns at once: no reader, no plain file
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(WindowDump, AnExistingFileIsReplaced) {
  WriteTextFile(path_, std::string(10000, 'x'));
  DumpWindowRecord(nullptr, nullptr, 0);
  std::string text = ReadTextFile(path_);
  EXPECT_EQ(text.find("xxxx"), std::string::npos) << "truncated, not overwritten in place";
  EXPECT_EQ(text.rfind("HWND ", 0), 0u);
}

}  // namespace

namespace {

// The placement rule alone: a 300 x 200 window with a 22-pixel title bar on
// a work area that starts below a 25-pixel strip.
TEST(TitleBarPlacement, TheTitleBarStaysOnTheWorkArea) {
  const RECT area{0, 25, 1920, 1080};
  const struct {
    const char* what;
    RECT window;
    RECT placed;
  } kCases[] = {
      {"inside: unchanged", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"under the strip: moved down to it", {100, 0, 400, 200}, {100, 25, 400, 225}},
      {"above the screen: moved down", {100, -500, 400, -300}, {100, 25, 400, 225}},
      {"title bar below the area: moved up", {100, 1070, 400, 1270}, {100, 1058, 400, 1258}},
      {"taller than the area, bottom kept off: top on the area", {100, 25, 400, 2025}, {100, 25, 400, 2025}},
      {"off to the left: a grip comes back", {-1000, 100, -700, 300}, {-252, 100, 48, 300}},
      {"off to the right: a grip comes back", {1900, 100, 2200, 300}, {1872, 100, 2172, 300}},
      {"partly off the left, grip on the area: unchanged", {-200, 100, 100, 300}, {-200, 100, 100, 300}},
  };
  for (const auto& c : kCases) {
    const RECT got = KeepTitleBarOnWorkArea(c.window, 22, area);
    EXPECT_EQ(got.left, c.placed.left) << c.what;
    EXPECT_EQ(got.top, c.placed.top) << c.what;
    EXPECT_EQ(got.right, c.placed.right) << c.what;
    EXPECT_EQ(got.bottom, c.placed.bottom) << c.what;
  }
  const RECT none{0, 0, 0, 0};
  const RECT w{100, -50, 400, 150};
  EXPECT_EQ(KeepTitleBarOnWorkArea(w, 22, none).top, -50) << "no work area: nothing moves";
}

}  // namespace
