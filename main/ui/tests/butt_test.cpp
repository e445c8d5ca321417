// Buttons driven by real window messages; auto-repeat runs on a clock of
// the test's own.
#include "ui/panels/butt.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/tests/shot.h"
#include "platform/timer.h"
#include "ui/buttimage.h"
#include "ui/panels/iconsheet.h"
#include "ui/tests/ctltest.h"

namespace {

// Timers of a virtual clock: Advance delivers WM_TIMER at the due times.
struct FakeClock {
  // One armed timer. The due time is absolute on this clock, not a delay left to run.
  struct Timer {
    UINT period;
    long due;
  };
  long now = 0;
  // The key is the window and the id together, so setting the same pair again replaces the entry
  // and starts its period afresh, as SetTimer does.
  std::map<std::pair<HWND, UINT>, Timer> timers;
  std::vector<long> ticks;  // times of delivered repeat ticks

  // Delivers what falls due up to and including now + ms, earliest first. The map is searched anew
  // on each pass because a handler may set or kill timers while its message runs, which would
  // spoil a kept iterator. Periods must be above 0: a timer of period 0 stays due and holds the
  // loop until a handler kills it or sets it anew.
  void Advance(long ms) {
    const long end = now + ms;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due))
          next = it;
      }
      if (next == timers.end()) break;
      now = next->second.due;
      // The next due time is written before the message goes out, so a handler that sets or kills
      // this timer has the last word. Written afterwards, it could go through an erased entry. The
      // window and the id are copied first for the same reason.
      next->second.due = now + next->second.period;
      HWND hwnd = next->first.first;
      UINT id = next->first.second;
      // Id 1 is the auto-repeat; the hover check runs as id 2 and is left out of the list.
      if (id == 1) ticks.push_back(now);
      SendMessage(hwnd, WM_TIMER, id, 0);
    }
    // Time moves on to the end even when the last tick came earlier or nothing was due.
    now = end;
  }
};
// The timer service is a pair of plain functions that carry no state, so they reach the running
// test's clock through this pointer. It is set from SetUp to TearDown only.
FakeClock* clock_ = nullptr;
UINT FakeSet(HWND hwnd, UINT id, UINT ms) {
  clock_->timers[{hwnd, id}] = {ms, clock_->now + static_cast<long>(ms)};
  return id;
}
// Tells whether there was such a timer, as KillTimer does.
BOOL FakeKill(HWND hwnd, UINT id) { return clock_->timers.erase({hwnd, id}) > 0; }
const ButtTimerService kFake{FakeSet, FakeKill};

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class ButtTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterButt();
  }
  // The clock is in place before the service that dereferences it without a check; TearDown undoes
  // the two in the opposite order.
  void SetUp() override {
    ControlTest::SetUp();
    clock_ = &clock;
    SetButtTimerService(&kFake);
  }
  void TearDown() override {
    SetButtTimerService(nullptr);
    clock_ = nullptr;
    ControlTest::TearDown();
  }
  // The button is 80 by 24, so the point (5, 5) used by Press lies inside it and an x of 200 well
  // outside.
  HWND Button(const char* text = "Go", int id = 42, DWORD style = BS_PUSHBUTTON) {
    return Control("Butt", text, style, id, 20, 20, 80, 24);
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (const Note& n : Notes()) out.push_back(n.code);
    return out;
  }
  void Press(HWND b) { SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5)); }
  void Release(HWND b, int x = 5, int y = 5) { SendMessage(b, WM_LBUTTONUP, 0, At(x, y)); }
  FakeClock clock;
};

TEST_F(ButtTest, AClickIsAPressAndAReleaseOverTheButton) {
  HWND b = Button();
  Log().clear();
  Press(b);
  // A press alone notifies nobody unless notifiesPress is set; the click belongs to the release.
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(ButtOf(b)->pressed, 1);
  Release(b);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].id, 42);
  EXPECT_EQ(Notes()[0].code, kButtClick);
  EXPECT_EQ(Notes()[0].from, b);
  EXPECT_EQ(ButtOf(b)->capture, 0);
}

TEST_F(ButtTest, ReleasedOutsideAfterADragSendsNothingAndThePressedLookFollows) {
  HWND b = Button();
  Log().clear();
  Press(b);
  // The pointer leaves, comes back and leaves again with the button held. Only the look follows
  // it, and the release outside must still give up the capture.
  SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, At(200, 5));
  EXPECT_EQ(ButtOf(b)->pressed, 0);
  SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, At(6, 6));
  EXPECT_EQ(ButtOf(b)->pressed, 1);
  SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, At(200, 5));
  Release(b, 200, 5);
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(ButtOf(b)->capture, 0);
}

TEST_F(ButtTest, TogglesChoicesAndTheirNotifications) {
  HWND t = Button("Toggle", 1);
  ButtOf(t)->toggles = 1;
  HWND c = Button("Cycle", 2);
  for (const char* s : {"one", "two", "three"}) Butt::AddTextChoice(ButtOf(c), s);
  std::vector<int> checked, choices;
  for (int i = 0; i < 2; ++i) {
    Press(t);
    Release(t);
    checked.push_back(ButtOf(t)->checked);
  }
  for (int i = 0; i < 3; ++i) {
    // The middle round uses BM_CLICK, which does a press and a release in one message, so no
    // release follows it. With three choices the index runs 0 to 1, 2 and back to 0.
    SendMessage(c, i == 1 ? BM_CLICK : WM_LBUTTONDOWN, 0, At(5, 5));
    if (i != 1) Release(c);
    choices.push_back(ButtOf(c)->choice);
  }
  EXPECT_EQ(checked, (std::vector<int>{1, 0}));
  EXPECT_EQ(choices, (std::vector<int>{1, 2, 0}));
  // Two toggles and three cycle steps. The parentheses matter: they make five equal elements,
  // where braces would make a list of two numbers.
  EXPECT_EQ(Codes(), (std::vector<int>(5, kButtClick)));
}

TEST_F(ButtTest, RightClicksDoubleClicksAndPressNotifications) {
  HWND b = Button();
  Log().clear();
  SendMessage(b, WM_RBUTTONDOWN, 0, At(5, 5));
  SendMessage(b, WM_RBUTTONUP, 0, At(5, 5));
  Press(b);
  Release(b);
  SendMessage(b, WM_LBUTTONDBLCLK, 0, At(5, 5));
  Release(b);  // the second release of a double click sends nothing
  EXPECT_EQ(Codes(), (std::vector<int>{kButtRightClick, kButtClick, kButtDoubleClick}));
  // With press notices, the owner may swallow the release.
  ButtOf(b)->notifiesPress = 1;
  // The owner's answer to the press notice sets the flag while the press is still being handled,
  // before the release arrives.
  Override() = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (hwnd == parent && msg == WM_COMMAND && HIWORD(wParam) == kButtPress)
      ButtOf(b)->swallowRelease = 1;
    return false;
  };
  Log().clear();
  Press(b);
  Release(b);
  EXPECT_EQ(Codes(), (std::vector<int>{kButtPress}));
  // The flag holds for one release and is cleared by it, so the next click notifies again.
  EXPECT_EQ(ButtOf(b)->swallowRelease, 0);
}

TEST_F(ButtTest, AutoRepeatTicksAfterASecondThenEvery166Milliseconds) {
  HWND b = Button("Repeat", 5);
  ButtOf(b)->repeats = 1;
  Log().clear();
  Press(b);
  clock.Advance(1400);
  Release(b);
  // The first tick comes at 1000, where the button sets timer 1 anew with the shorter period: 1000
  // + 166 = 1166, then 1332. The next would be 1498, past the 1400 advanced.
  EXPECT_EQ(clock.ticks, (std::vector<long>{1000, 1166, 1332}));
  EXPECT_EQ(Codes(), (std::vector<int>(4, kButtClick))) << "three ticks and the release";
  EXPECT_EQ(clock.timers.count({b, 1}), 0u) << "the release stops the repeat";
}

TEST_F(ButtTest, CaptionsAndTheUndeterminedMark) {
  HWND b = Button("");
  const std::string t24(24, 'z');
  SetWindowText(b, t24.c_str());
  EXPECT_TRUE(ButtOf(b)->caption.OnHeap());
  char buffer[5];
  // The result is the length of the whole caption, 24, although the buffer of 5 takes four
  // characters and the terminator.
  EXPECT_EQ(SendMessage(b, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 24);
  EXPECT_STREQ(buffer, "zzzz");
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
  HWND d = Button("OK", IDOK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessage(d, WM_GETDLGCODE, VK_RETURN, 0),
            DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_WANTALLKEYS);
}

TEST_F(ButtTest, AFlyoutNeedsTwoChoicesAndTakesTheRowReleasedOver) {
  HWND one = Button("One", 8);
  ButtOf(one)->opensFlyout = 1;
  // A single choice leaves nothing to pick, so the press opens no flyout.
  Butt::AddIconChoice(ButtOf(one), 0);
  Press(one);
  EXPECT_EQ(ButtOf(one)->flyout, nullptr);

  HWND b = Button("Fly", 9);
  Butt* rec = ButtOf(b);
  rec->opensFlyout = 1;
  for (int i = 0; i < 3; ++i) Butt::AddIconChoice(rec, i);
  Log().clear();
  Press(b);
  ASSERT_TRUE(rec->flyout);
  // The handle is kept because the release clears rec->flyout, and the test still has to ask
  // whether that window is gone.
  HWND fly = rec->flyout;
  // Row 2 of the flyout, in its client coordinates: margin 5, rows of 24.
  SendMessage(fly, WM_LBUTTONUP, 0, At(20, 5 + 2 * 24 + 3));
  EXPECT_EQ(rec->choice, 2);
  EXPECT_EQ(rec->flyout, nullptr);
  EXPECT_FALSE(IsWindow(fly));
  EXPECT_EQ(Codes(), (std::vector<int>{kButtClick}));
}

TEST_F(ButtTest, TheFlyoutWheelMovesTheHoverInWholeSteps) {
  HWND b = Button("Fly", 9);
  Butt* rec = ButtOf(b);
  rec->opensFlyout = 1;
  for (int i = 0; i < 4; ++i) Butt::AddIconChoice(rec, i);
  Press(b);
  ASSERT_TRUE(rec->flyout);
  SendMessage(b, WM_MOUSEWHEEL, MAKEWPARAM(0, -60), 0);
  EXPECT_EQ(rec->flyoutHover, 0) << "half a step";
  // Two halves of -60 add up to one step of 120, so the remainder has to be kept between messages.
  SendMessage(b, WM_MOUSEWHEEL, MAKEWPARAM(0, -60), 0);
  EXPECT_EQ(rec->flyoutHover, 1);
  // Three steps down from row 1 would be row 4. The excess is dropped at row 3, so the two steps
  // up that follow land on row 1.
  SendMessage(b, WM_MOUSEWHEEL, MAKEWPARAM(0, -360), 0);
  EXPECT_EQ(rec->flyoutHover, 3) << "clamped to the last row";
  SendMessage(b, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(rec->flyoutHover, 1);
  SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(rec->flyout, nullptr);
  // Escape closes the flyout without taking the hovered row.
  EXPECT_EQ(rec->choice, 0);
}

}  // namespace

namespace {

TEST_F(ButtTest, ImageSetsWithoutHoverOrPressedLooksKeepTheOnesBefore) {
  HWND b = Button("", 11);
  Butt* rec = ButtOf(b);
  ButtBitmap normal, hover, other;
  ButtImageSet full;
  full.normal = &normal;
  full.hover = &hover;
  full.cellWidth = full.cellHeight = 16;
  full.checkedCell = 4;
  Butt::SetImages(rec, full, 1);
  EXPECT_EQ(rec->body, 0);
  ButtImageSet plain;
  plain.normal = &other;
  plain.cellWidth = plain.cellHeight = 20;
  // This set names no hover image and no checked cell, so both stay from the first set, while the
  // normal image, the cell size and the default cell are replaced.
  Butt::SetImages(rec, plain, 2);
  EXPECT_EQ(rec->normalImage, &other);
  EXPECT_EQ(rec->hoverImage, &hover);
  EXPECT_EQ(rec->checkedCell, 4);
  EXPECT_EQ(rec->cellWidth, 20);
  EXPECT_EQ(rec->defaultCell, 2);
}

TEST_F(ButtTest, ADestroyingOwnerDoesNotLeaveTheButtonTouchingItsRecord) {
  HWND b = Button("Close", 12);
  Override() = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (hwnd == parent && msg == WM_COMMAND && LOWORD(wParam) == 12) DestroyWindow(b);
    return false;
  };
  Press(b);
  Release(b);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetCapture(), nullptr);
}

// Every path that notifies survives the owner destroying the button from
// the notification without touching the freed record.
TEST_F(ButtTest, EveryNotificationMayDestroyTheButton) {
  static const struct {
    const char* path;
    WORD code;
  } kPaths[] = {{"press", kButtPress},
                {"right", kButtRightClick},
                {"double", kButtDoubleClick},
                {"return", kButtClick},
                {"repeat", kButtClick}};
  for (const auto& row : kPaths) {
    SCOPED_TRACE(row.path);
    HWND b = Button("Close", 12);
    const std::string path = row.path;
    if (path == "press") ButtOf(b)->notifiesPress = 1;
    if (path == "repeat") ButtOf(b)->repeats = 1;
    Override() = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
      if (hwnd == parent && msg == WM_COMMAND && LOWORD(wParam) == 12 && HIWORD(wParam) == row.code)
        DestroyWindow(b);
      return false;
    };
    if (path == "right") {
      SendMessage(b, WM_RBUTTONDOWN, 0, At(5, 5));
      SendMessage(b, WM_RBUTTONUP, 0, At(5, 5));
    } else if (path == "double") {
      SendMessage(b, WM_LBUTTONDBLCLK, 0, At(5, 5));
    } else if (path == "return") {
      SendMessage(b, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      Press(b);
      if (path == "repeat") clock.Advance(1500);
      // In the press and repeat rows the button is already destroyed here, so the release goes to
      // a handle whose window no longer exists.
      Release(b);
    }
    // The hook refers to this round's b and row, so it must not outlive the round.
    Override() = nullptr;
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(GetCapture(), nullptr);
    clock.timers.clear();  // the window layer kills a destroyed window's timers
  }
}

}  // namespace

namespace {

TEST_F(ButtTest, TheHoverEndsAtTheFirstCheckWithThePointerOutside) {
  HWND b = Button("Hover", 13);
  SetCursorPos(5, 5);  // far from the button
  // The message claims a pointer inside the button while the real one is elsewhere. The hover
  // starts from the message, but the timer's check goes by the real pointer and ends it.
  SendMessage(b, WM_MOUSEMOVE, 0, At(5, 5));
  EXPECT_EQ(ButtOf(b)->hover, 1);
  ASSERT_EQ(clock.timers.count({b, 2}), 1u);
  EXPECT_EQ((clock.timers[{b, 2}].period), 100u);
  POINT pt;
  GetCursorPos(&pt);
  RECT r;
  GetWindowRect(b, &r);
  if (PtInRect(&r, pt)) GTEST_SKIP() << "the pointer could not be moved away";
  clock.Advance(100);
  EXPECT_EQ(ButtOf(b)->hover, 0);
  EXPECT_EQ(clock.timers.count({b, 2}), 0u);
}

// An icon button shows a mixed state (a two-state button whose selection
// disagrees, or a choice of none) in the icon's dimmed look, as a caption
// shows "?".
TEST_F(ButtTest, AMixedIconButtonShowsItsIconDimmed) {
  ShowWindow(parent, SW_SHOW);
  HWND hwnd = Button("Enable");
  // 42 is the id that Button gives by default, which ties the icon to this button.
  GivePanelIcon(parent, 42, kIconOn);
  Butt* b = ButtOf(hwnd);
  b->body = 0;
  b->toggles = 1;
  // The highest green value in the whole button, read from the screen. The redraw and the pumping
  // come first so that the shot shows the state just set.
  const auto brightest = [&] {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(20);
    Shot shot(hwnd, 80, 24);
    int most = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) most = std::max(most, shot.At(x, y).g);
    return most;
  };
  // A value of -1 in either field makes the state mixed; a plain checked state of 1 keeps the icon
  // bright.
  const struct {
    int checked, choice;
    bool dim;
  } kCases[] = {{0, 0, false}, {1, 0, false}, {-1, 0, true}, {0, -1, true}};
  for (const auto& c : kCases) {
    b->checked = c.checked;
    b->choice = c.choice;
    const int g = brightest();
    EXPECT_EQ(g < 150, c.dim) << "checked " << c.checked << ", choice " << c.choice << ": brightest " << g;
  }
}

}  // namespace
