// The program's own message box (dialog 176) driven through the dialog
// hook, and the "Tabber" tab strip driven with plain messages.
#include "core/dialogs/mymessage.h"
#include "core/dialogs/tabber.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "platform/text.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"

namespace {

// The dialog hook is a plain function with no room for captured state, so each test stores its
// lambda here and DriveHook looks it up when a dialog runs.
std::function<void(HWND)>& Driver() {
  static std::function<void(HWND)> f;
  return f;
}
void DriveHook(HWND dialog, int) {
  if (Driver()) Driver()(dialog);
}

// Runs from the main loop when a test leaves a dialog open. Ending every top-level window that has
// a dialog procedure lets the blocked DialogBoxParam return, with -2 as an answer no test expects,
// so the run fails instead of hanging.
gboolean Watchdog(gpointer) {
  ADD_FAILURE() << "watchdog: a modal loop was still running";
  for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling) {
    if (w->dialogProc) EndDialog(w, -2);
  }
  return G_SOURCE_REMOVE;
}

class CoreUi : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterTabber();
  }
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogDriveHook(DriveHook);
    // The remembered position outlives a test. Going back to 0, 0 makes the next box centre itself
    // again, whatever place an earlier test dragged one to.
    SetMyMessagePosition(0, 0);
    // Ten seconds for the whole test, however many boxes it opens.
    watchdog_ = g_timeout_add(10000, Watchdog, nullptr);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    SetDialogDriveHook(nullptr);
    // The stored lambdas capture locals of the test body by reference, and those are gone by now.
    Driver() = nullptr;
    WindowTest::TearDown();
  }
  guint watchdog_ = 0;
};

struct Button {
  int x;
  std::string title;
  int id;
};

// The visible buttons from left to right.
std::vector<Button> VisibleButtons(HWND dlg) {
  std::vector<Button> out;
  for (HWND c = dlg->firstChild; c; c = c->nextSibling) {
    // 1612 is the message text; any other visible child counts as a button.
    if (GetDlgCtrlID(c) == 1612 || !IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    char title[32];
    GetWindowText(c, title, sizeof title);
    out.push_back({r.left, title, GetDlgCtrlID(c)});
  }
  // Children are chained in window order, which need not be their order on screen, so the left
  // edges decide. back() is then the rightmost button.
  std::sort(out.begin(), out.end(), [](const Button& a, const Button& b) { return a.x < b.x; });
  return out;
}

// Hidden buttons are passed over, so a test can't press one the user wouldn't see. It returns
// straight after the click, because the click may have ended the dialog and the sibling chain with
// it.
void ClickVisible(HWND dlg, int id) {
  for (HWND c = dlg->firstChild; c; c = c->nextSibling) {
    if (GetDlgCtrlID(c) == id && IsWindowVisible(c)) {
      SendMessage(c, BM_CLICK, 0, 0);
      return;
    }
  }
  ADD_FAILURE() << "no visible button " << id;
}

// A button code the box does not know is a programming error, reported
// under the box's own source name.
TEST_F(CoreUi, AnUnknownButtonCodeFailsAnAssertionNamingTheBox) {
  // The death test's statement runs in a child process, so the answer hook set there never reaches
  // later tests and needs no reset. The hook answers dialog 145 with 7 and leaves other dialogs
  // alone; the pattern is matched against what the child wrote to stderr.
  MyMessageParams p{"Quillmere", "Which?", MB_ABORTRETRYIGNORE};
  EXPECT_DEATH(
      {
        SetDialogAnswerHook(
            [](int id, const char*, const char*) { return id == 145 ? 7 : kNoAnswer; });
        DialogBoxParam(nullptr, kMyMessageDialog, nullptr, MsgBoxDlgProc,
                       reinterpret_cast<LPARAM>(&p));
      },
      "File Main/mymessage Line");
}

TEST_F(CoreUi, MessageBoxButtonsStandWithTheAffirmativeOnTheRightAndAnswerTheirIds) {
  // The ids stand in the same order as the titles: "Cancel No Yes" goes with 2, 7, 6. Each id is
  // pressed in a box of its own, so the four rows open 3 + 2 + 2 + 1 = 8 boxes.
  static const struct {
    int type;
    const char* layout;  // titles left to right
    std::vector<int> ids;
  } kBoxes[] = {
      {MB_YESNOCANCEL | MB_ICONQUESTION, "Cancel No Yes", {2, 7, 6}},
      {MB_YESNO, "No Yes", {7, 6}},
      {MB_OKCANCEL, "Cancel OK", {2, 1}},
      {MB_OK, "OK", {1}},
  };
  for (const auto& box : kBoxes) {
    for (int press : box.ids) {
      MyMessageParams p{"Quillmere", "Is this the desired solution? (0.42 hpix, 3 more)", box.type};
      std::string layout, text;
      std::vector<int> ids;
      // Runs while DialogBoxParam is still in its loop, so layout, ids and text are filled by the
      // time that call returns. They must be read before the click, which ends the box.
      Driver() = [&](HWND dlg) {
        for (const Button& b : VisibleButtons(dlg)) {
          layout += (layout.empty() ? "" : " ") + b.title;
          ids.push_back(b.id);
        }
        char buffer[128];
        GetDlgItemText(dlg, 1612, buffer, sizeof buffer);
        text = buffer;
        ClickVisible(dlg, press);
      };
      INT_PTR answer = DialogBoxParam(nullptr, kMyMessageDialog, nullptr, MsgBoxDlgProc,
                                      reinterpret_cast<LPARAM>(&p));
      EXPECT_EQ(answer, press) << box.layout;
      EXPECT_EQ(layout, box.layout);
      EXPECT_EQ(ids, box.ids) << box.layout;
      EXPECT_EQ(text, p.text);
    }
  }
}

TEST_F(CoreUi, TheCloseControlEndsBoxesWithCancelOnly) {
  // A box with a Cancel button ends at WM_CLOSE. The others must ignore it and stay open for the
  // click: had the close ended the MB_YESNO box, the answer would not be the IDYES of its
  // rightmost button.
  static const struct {
    int type;
    INT_PTR answer;  // after WM_CLOSE and then a click on the rightmost button
  } kBoxes[] = {{MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDYES}, {MB_OK, IDOK}};
  for (const auto& box : kBoxes) {
    MyMessageParams p{"Quillmere", "text", box.type};
    Driver() = [&](HWND dlg) {
      SendMessage(dlg, WM_CLOSE, 0, 0);
      Pump(10);  // nothing queued may end it either
      if (IsWindow(dlg) && IsWindowVisible(dlg)) ClickVisible(dlg, VisibleButtons(dlg).back().id);
    };
    EXPECT_EQ(DialogBoxParam(nullptr, kMyMessageDialog, nullptr, MsgBoxDlgProc, reinterpret_cast<LPARAM>(&p)),
              box.answer)
        << box.type;
  }
}

TEST_F(CoreUi, TheSecondMessageBoxOpensWhereTheFirstWasLeft) {
  MyMessageParams p{"Quillmere", "first", MB_OK};
  Driver() = [&](HWND dlg) {
    // SWP_NOSIZE makes the two zero sizes count for nothing, so the box just moves. The place is
    // remembered from where the window stands when it ends, not from where it opened.
    SetWindowPos(dlg, nullptr, 150, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ClickVisible(dlg, IDOK);
  };
  DialogBoxParam(nullptr, kMyMessageDialog, nullptr, MsgBoxDlgProc, reinterpret_cast<LPARAM>(&p));
  int left = 0, top = 0;
  GetMyMessagePosition(&left, &top);
  EXPECT_EQ(left, 150);
  EXPECT_EQ(top, 130);
  RECT second{};
  Driver() = [&](HWND dlg) {
    GetWindowRect(dlg, &second);
    ClickVisible(dlg, IDOK);
  };
  DialogBoxParam(nullptr, kMyMessageDialog, nullptr, MsgBoxDlgProc, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(second.left, 150);
  EXPECT_EQ(second.top, 130);
}

// Relies on SetUp having cleared the remembered position, which would otherwise win over centring.
TEST_F(CoreUi, TheFirstMessageBoxIsCentredOnItsParent) {
  HWND owner = Top(200, 150, 600, 400);
  ShowWindow(owner, SW_SHOW);
  MyMessageParams p{"Quillmere", "centred", MB_OK};
  RECT box{}, parent{};
  Driver() = [&](HWND dlg) {
    GetWindowRect(dlg, &box);
    GetWindowRect(owner, &parent);
    ClickVisible(dlg, IDOK);
  };
  DialogBoxParam(nullptr, kMyMessageDialog, owner, MsgBoxDlgProc, reinterpret_cast<LPARAM>(&p));
  // Both halves are cut to whole pixels separately: a parent from 200 to 800 and a box 301 wide
  // give 500 - 150 = 350.
  EXPECT_EQ(box.left, (parent.left + parent.right) / 2 - (box.right - box.left) / 2);
  EXPECT_EQ(box.top, (parent.top + parent.bottom) / 2 - (box.bottom - box.top) / 2);
}

// ---- the tab strip ----

struct Note {
  // The fields are copied out of the NMHDR, since the sender's structure need not outlive the
  // notification.
  HWND from;
  uintptr_t id;
  int code;
  WPARAM wParam;
};

// A strip with three tabs and the control id 1515, in a parent whose WM_NOTIFY messages are
// recorded in order. SetUp does not paint the strip, so a test that clicks tabs must call
// UpdateWindow first.
class Tabs : public CoreUi {
protected:
  void SetUp() override {
    CoreUi::SetUp();
    parent_ = Top(100, 100, 400, 100);
    ShowWindow(parent_, SW_SHOW);
    // Returning false hands other windows and messages on to their usual handling; true means *r
    // is the result.
    Override() = [this](HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
      if (hwnd != parent_ || msg != WM_NOTIFY) return false;
      const NMHDR* h = reinterpret_cast<const NMHDR*>(l);
      notes_.push_back({h->hwndFrom, h->idFrom, static_cast<int>(h->code), w});
      *r = 0;
      return true;
    };
    tabs_ = Make(CreateWindowEx(0, "Tabber", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 20, parent_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(1515)), nullptr, nullptr));
    ASSERT_NE(tabs_, nullptr);
    for (const char* label : {"Alpha", "Beta", "Gamma"}) Add(label);
  }
  void Add(const char* label) {
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(label);
    // Index 99 lies past the end, so the tab is appended. Middle depends on the tabs standing in
    // the order they were added.
    SendMessage(tabs_, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&item));
  }
  // The middle of tab i, measured the way the strip measures.
  int Middle(int i) {
    // Must list the labels in the order the tests add them.
    static const char* kLabels[] = {"Alpha", "Beta", "Gamma", "Delta"};
    HDC dc = GetDC(tabs_);
    HGDIOBJ old = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
    int left = 0, width = 0;
    for (int k = 0; k <= i; ++k) {
      RECT r{0, 0, 0, 0};
      DrawText(dc, kLabels[k], -1, &r, DT_CALCRECT | DT_NOPREFIX);
      left += width;
      // Each tab is its text plus 20 pixels. With texts 30 and 24 wide, tab 0 covers 0 to 50 and
      // tab 1 covers 50 to 94, so Middle(1) is 50 + 22 = 72.
      width = r.right - r.left + 20;
    }
    SelectObject(dc, old);
    ReleaseDC(tabs_, dc);
    return left + width / 2;
  }
  // Moves carry no button flag, so the strip has to remember the press itself to know that a drag
  // is going on.
  void Press(UINT msg, int x) { SendMessage(tabs_, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, 5)); }
  int Current() { return static_cast<int>(SendMessage(tabs_, TCM_GETCURSEL, 0, 0)); }
  HWND parent_ = nullptr, tabs_ = nullptr;
  std::vector<Note> notes_;
};

TEST_F(Tabs, ClicksBeforeTheFirstPaintAreIgnoredThenSelectAndNotify) {
  EXPECT_EQ(Current(), -1);
  // x = 2 is inside the first tab, but without a paint the strip has no tab widths to test it
  // against.
  Press(WM_LBUTTONDOWN, 2);
  EXPECT_EQ(Current(), -1);
  EXPECT_TRUE(notes_.empty());
  UpdateWindow(tabs_);
  Press(WM_LBUTTONDOWN, Middle(1));
  Press(WM_LBUTTONUP, Middle(1));
  EXPECT_EQ(Current(), 1);
  // Press and release together make one notification.
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].from, tabs_);
  EXPECT_EQ(notes_[0].id, 1515u);
  EXPECT_EQ(notes_[0].wParam, 1515u);
  EXPECT_EQ(notes_[0].code, TCN_SELCHANGE);
  // The selected tab again notifies again; beyond the last tab nothing.
  Press(WM_LBUTTONDOWN, Middle(1));
  Press(WM_LBUTTONUP, Middle(1));
  EXPECT_EQ(notes_.size(), 2u);
  Press(WM_LBUTTONDOWN, 3000);
  EXPECT_EQ(notes_.size(), 2u);
  EXPECT_EQ(Current(), 1);
}

TEST_F(Tabs, DraggingAcrossTheStripSelectsAsItGoes) {
  UpdateWindow(tabs_);
  // notes is the running total. A move within the current tab adds nothing, 0 to 2 adds one
  // without passing 1, and leaving the tabs keeps tab 2 selected and the drag alive, so the move
  // to 1 still counts.
  static const struct {
    UINT msg;
    int tab;  // -1: beyond the tabs
    int current;
    size_t notes;
  } kSteps[] = {
      {WM_LBUTTONDOWN, 0, 0, 1}, {WM_MOUSEMOVE, 0, 0, 1}, {WM_MOUSEMOVE, 2, 2, 2},
      {WM_MOUSEMOVE, -1, 2, 2},  {WM_MOUSEMOVE, 1, 1, 3}, {WM_LBUTTONUP, 1, 1, 3},
      {WM_MOUSEMOVE, 0, 1, 3},  // released: moves change nothing
  };
  for (const auto& step : kSteps) {
    Press(step.msg, step.tab < 0 ? 3000 : Middle(step.tab));
    EXPECT_EQ(Current(), step.current) << step.msg << " " << step.tab;
    EXPECT_EQ(notes_.size(), step.notes) << step.msg << " " << step.tab;
  }
}

TEST_F(Tabs, SetCurSelNotifiesOnlyWhenAsked) {
  // wParam is the tab; a non-zero lParam asks for the notification.
  SendMessage(tabs_, TCM_SETCURSEL, 2, 0);
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(notes_.empty());
  SendMessage(tabs_, TCM_SETCURSEL, 1, 1);
  EXPECT_EQ(Current(), 1);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, TCN_SELCHANGE);
}

TEST_F(Tabs, ATabAddedAfterPaintingIsMeasuredAtTheNextPaint) {
  UpdateWindow(tabs_);
  Add("Delta");
  // Adding a tab drops the measurements of the old ones too: tab 0 was clickable before Delta came
  // and is not again until the next paint.
  Press(WM_LBUTTONDOWN, Middle(0));  // not measured: ignored
  EXPECT_EQ(Current(), -1);
  UpdateWindow(tabs_);
  Press(WM_LBUTTONDOWN, Middle(3));
  Press(WM_LBUTTONUP, Middle(3));
  EXPECT_EQ(Current(), 3);
}

}  // namespace
