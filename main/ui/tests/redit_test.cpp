// The text entry driven by window messages and its field's notifications.
#include "ui/panels/redit.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/base/crashtrail.h"

#include "platform/tests/xinput.h"
#include "ui/tests/ctltest.h"

namespace {

class REditTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterREdit();
  }
  HWND Field(int id = 70) { return Control("REdit", "", ES_LEFT, id, 10, 10, 160, 22); }
  int Changes() { return CountMessages(kREditChanged, parent); }
  // What typing does to the field: its text changes and it says so.
  void Type(HWND field, const char* text) {
    HWND edit = REditOf(field)->edit;
    SetWindowText(edit, text);
    SendMessage(field, WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  }
};

// A procedure put over the editor after the field made it, as a tooltip
// does: it counts the WM_DESTROY it hears and passes everything on.
WNDPROC gUnderSubclass = nullptr;
int gDestroysHeard = 0;
LRESULT CountingSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) ++gDestroysHeard;
  return CallWindowProc(gUnderSubclass, hwnd, msg, wParam, lParam);
}

TEST_F(REditTest, TheEditorTakesTheFieldsBorder) {
  for (const DWORD border : {DWORD{0}, DWORD{WS_BORDER}}) {
    HWND field = Control("REdit", "", ES_LEFT | border, 71 + (border ? 1 : 0), 10, 10, 160, 22);
    ASSERT_TRUE(REditOf(field) && REditOf(field)->edit);
    EXPECT_EQ(GetWindowLong(REditOf(field)->edit, GWL_STYLE) & WS_BORDER, static_cast<LONG>(border));
  }
}

TEST_F(REditTest, ALaterSubclassOfTheEditorHearsTheFieldGo) {
  HWND f = Field();
  HWND edit = REditOf(f)->edit;
  gDestroysHeard = 0;
  gUnderSubclass = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<intptr_t>(CountingSubclass)));
  DestroyWindow(f);
  EXPECT_EQ(gDestroysHeard, 1);
  EXPECT_FALSE(IsWindow(edit));
}

// A subclass over the field that asks for its text once the field's own
// record is gone, as a late tooltip might.
WNDPROC gUnderField = nullptr;
char gLateText[8];
LRESULT AskingLateSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = CallWindowProc(gUnderField, hwnd, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    std::strcpy(gLateText, "stale");
    SendMessage(hwnd, WM_GETTEXT, sizeof gLateText, reinterpret_cast<LPARAM>(gLateText));
  }
  return r;
}
std::vector<std::string> gCrumbs;
void KeepCrumb(const char* text, int) { gCrumbs.emplace_back(text); }

TEST_F(REditTest, GetTextAfterTheRecordIsGoneAnswersEmptyAndLeavesACrumb) {
  HWND f = Field(71);
  SetWindowText(f, "kept");
  gUnderField = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(f, GWLP_WNDPROC, reinterpret_cast<intptr_t>(AskingLateSubclass)));
  gCrumbs.clear();
  CrashTrailHook hook;
  hook.breadcrumb = KeepCrumb;
  InstallCrashTrail(hook);
  DestroyWindow(f);
  InstallCrashTrail(CrashTrailHook{});
  EXPECT_STREQ(gLateText, "");
  EXPECT_EQ(gCrumbs, std::vector<std::string>{"GETTEXT to dead editor, wID 71\n"});
}

TEST_F(REditTest, EveryChangedKeystrokeCommitsAndNotifies) {
  HWND f = Field();
  ASSERT_TRUE(REditOf(f) && REditOf(f)->edit);
  Log().clear();
  Type(f, "a");
  Type(f, "ab");
  Type(f, "ab");  // no change
  EXPECT_EQ(Changes(), 2);
  char buffer[8];
  GetWindowText(f, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");
  for (const Recorded& r : Log()) {
    if (r.msg == kREditChanged) {
      EXPECT_EQ(r.wParam, 70u);
      EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), f);
    }
  }
}

TEST_F(REditTest, SettingTheTextNotifiesOnlyThroughTheNotifyingMessage) {
  HWND f = Field();
  Log().clear();
  SetWindowText(f, "quiet");
  REdit::SetText(REditOf(f), "also quiet");
  EXPECT_EQ(Changes(), 0);
  SendMessage(f, kREditSetNotify, 0, reinterpret_cast<LPARAM>("loud"));
  EXPECT_EQ(Changes(), 1);
  char inner[16];
  GetWindowText(REditOf(f)->edit, inner, sizeof inner);
  EXPECT_STREQ(inner, "loud");
}

TEST_F(REditTest, GetTextTruncatesToTheBufferAndAnswersTheFullLength) {
  HWND f = Field();
  SetWindowText(f, "abcdef");
  char buffer[4];
  EXPECT_EQ(SendMessage(f, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 6);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(SendMessage(f, WM_GETTEXTLENGTH, 0, 0), 6);
}

TEST_F(REditTest, ReturnOnACommittedFieldLeavesItAndOnAChangedOneCommits) {
  HWND f = Field();
  HWND edit = REditOf(f)->edit;
  SetFocus(edit);
  Type(f, "done");
  Log().clear();
  SendMessage(f, WM_COMMAND, MAKEWPARAM(0, EN_RETURN), reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(Changes(), 0);
  EXPECT_NE(GetFocus(), edit) << "Return on an unchanged field leaves it";
  SetWindowText(edit, "more");  // not yet reported
  SendMessage(f, kREditReturn, 0, 0);
  EXPECT_EQ(Changes(), 1);
}

// The field keeps Return for itself and the typing keys for its native
// editor, and leaves Tab to its window's walk and Escape to its dialog.
TEST_F(REditTest, TheFieldClaimsReturnButLeavesTabAndEscapeToItsWindow) {
  HWND edit = REditOf(Field())->edit;
  static const struct {
    WPARAM key;
    bool claimed;
  } kKeys[] = {{VK_TAB, false}, {VK_RETURN, true}, {VK_ESCAPE, false}, {'A', false}};
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.key);
    const LRESULT code = SendMessage(edit, WM_GETDLGCODE, k.key, 0);
    EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, k.claimed);
    EXPECT_NE(code & DLGC_NATIVEKEYS, 0) << "typing goes to the native editor";
  }
}

// The focus given to a field goes to its entry, which a reader reads; Tab
// and Shift+Tab there walk the window's stops as from any other, on into
// the next panel and back, not round the field's own panel.
TEST_F(REditTest, TheFocusGoesToTheEntryAndTabWalksTheWindowFromIt) {
  HWND first = Child(parent, 0, 0, 300, 100);
  HWND second = Child(parent, 0, 120, 300, 100);
  auto field = [&](HWND panel, int id, int y) {
    return Make(CreateWindowEx(0, "REdit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT, 10, y, 160, 22,
                               panel, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  };
  HWND top = field(first, 71, 10), middle = field(first, 72, 40), next = field(second, 73, 10);
  auto entry = [](HWND f) { return REditOf(f)->edit; };
  ShowWindow(parent, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(entry(next)) != FALSE; }, 3000));
  SetFocus(middle);
  EXPECT_EQ(GetFocus(), entry(middle)) << "the wrapper kept the focus";
  static const struct {
    bool back;
    HWND* to;
  } kTabs[] = {{false, &next}, {true, &middle}, {true, &top}};
  for (const auto& tab : kTabs) {
    SCOPED_TRACE(tab.back ? "Shift+Tab" : "Tab");
    if (tab.back) {
      ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true)) << "no XTest";
    }
    const bool pressed = FakeKey(parent, 0xff09 /* Tab */);
    if (tab.back) FakeKeyTransition(kKeysymShiftL, false);
    ASSERT_TRUE(pressed) << "no XTest";
    EXPECT_TRUE(RunUntil([&] { return GetFocus() == entry(*tab.to); }, 3000))
        << "the focus is not in field " << GetWindowLong(*tab.to, GWL_ID);
  }
}

TEST_F(REditTest, AMoveOverAViewKeepsTheFocusInAFieldAndAClickTakesIt) {
  HWND f = Field();
  HWND view = Child(parent, 10, 80, 100, 60);
  SetFocus(REditOf(f)->edit);
  GrabFocusOnMouse(view, WM_MOUSEMOVE);
  EXPECT_EQ(GetFocus(), REditOf(f)->edit);
  GrabFocusOnMouse(view, WM_LBUTTONDOWN);
  EXPECT_EQ(GetFocus(), view);
}

}  // namespace
