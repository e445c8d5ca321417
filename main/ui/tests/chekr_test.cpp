// Check boxes and radio buttons driven by real window messages.
#include "ui/panels/chekr.h"

#include <gdk/gdkkeysyms.h>

#include <string>

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/xinput.h"
#include "platform/view.h"
#include "platform/window.h"
#include "ui/tests/ctltest.h"

namespace {

// Sends clicks, keys and state messages to check boxes and radio buttons, then compares the state
// read back by BM_GETCHECK with the notifications the parent window logged. Each test builds its
// controls through the shared fixture, which also holds the parent and the message log. Tests that
// count messages empty that log just before the step they measure. The keyboard tests run once on
// the drawn class and once on the native BUTTON, so both must behave alike; they need a shown
// parent and wait for focus to move, since real key events arrive through the display.
class ChekrTest : public ControlTest {
 protected:
  // Hides the base class's static function of the same name, and the test framework calls just
  // this one, so the base set-up has to be called by hand and comes first.
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterChekr();
  }
  int Check(HWND c) { return static_cast<int>(SendMessage(c, BM_GETCHECK, 0, 0)); }
};

// The table expects BS_CHECKBOX to flip on its own just as BS_AUTOCHECKBOX does, and a radio
// button to stay at 1 when clicked again. BS_AUTO3STATE goes from 0 through 1 and 2 back to 0.
TEST_F(ChekrTest, ClicksChangeTheStateByTheButtonStyleAndNotifyTheParent) {
  static const struct {
    DWORD style;
    int after[3];  // state after each of three clicks
  } kCases[] = {
      {BS_CHECKBOX, {1, 0, 1}},
      {BS_AUTOCHECKBOX, {1, 0, 1}},
      {BS_RADIOBUTTON, {1, 1, 1}},
      {BS_AUTORADIOBUTTON, {1, 1, 1}},
      {BS_AUTO3STATE, {1, 2, 0}},
      {BS_PUSHBOX, {0, 0, 0}},
      {12, {0, 0, 0}},
  };
  int id = 100;
  for (const auto& c : kCases) {
    HWND box = Control("Chekr", "Option", c.style, ++id);
    ASSERT_TRUE(box);
    EXPECT_EQ(Check(box), 0);
    // Drops whatever creating the control logged, so the count of three below covers the clicks
    // alone.
    Log().clear();
    for (int i = 0; i < 3; ++i) {
      // The second click is a BM_CLICK, the first and third a bare button release with no press
      // before it; both routes must change the state and notify alike.
      SendMessage(box, i == 1 ? BM_CLICK : WM_LBUTTONUP, 0, 0);
      EXPECT_EQ(Check(box), c.after[i]) << "style " << c.style << " click " << i;
    }
    auto notes = Notes();
    // The count holds for the last two styles as well: their state stays 0, yet each click still
    // reaches the parent.
    ASSERT_EQ(notes.size(), 3u) << "style " << c.style;
    for (const Note& n : notes) {
      EXPECT_EQ(n.id, id);
      EXPECT_EQ(n.code, BN_CLICKED);
      EXPECT_EQ(n.from, box);
    }
  }
}

// A style that no check box or radio button has used to stop the program;
// now the click changes nothing and tells nobody.
TEST_F(ChekrTest, AClickInAStyleWithoutAMeaningChangesNothing) {
  for (DWORD style : {0u, 1u, 5u, 7u, 8u, 11u}) {
    HWND box = Control("Chekr", "Odd", style, 7);
    // Starting from 1 rather than 0 makes a click that clears the state show up as well as one
    // that sets it.
    SendMessage(box, BM_SETCHECK, 1, 0);
    Log().clear();
    SendMessage(box, BM_CLICK, 0, 0);
    EXPECT_EQ(Check(box), 1) << style;
    EXPECT_TRUE(Notes().empty()) << style;
    DestroyWindow(box);
  }
}

TEST_F(ChekrTest, SetCheckNeverNotifiesAndADisabledControlIgnoresClicks) {
  HWND box = Control("Chekr", "Quiet", BS_AUTOCHECKBOX, 3);
  Log().clear();
  SendMessage(box, BM_SETCHECK, 1, 0);
  SendMessage(box, BM_SETCHECK, 1, 0);
  EXPECT_EQ(Check(box), 1);
  EXPECT_EQ(CountMessages(WM_PAINT, box), 0) << "same state: no repaint";
  EXPECT_TRUE(Notes().empty());
  // From here both click routes are tried on the disabled box, and the 1 set above must survive
  // them.
  EnableWindow(box, FALSE);
  SendMessage(box, BM_CLICK, 0, 0);
  SendMessage(box, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(Check(box), 1);
  EXPECT_TRUE(Notes().empty());
}

// WS_GROUP starts a group that runs up to the next control carrying it, so a, b and c form one
// group, d and plain the other.
TEST_F(ChekrTest, AutomaticRadioButtonsClearTheirGroupOnly) {
  HWND a = Control("Chekr", "A", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10);
  HWND b = Control("Chekr", "B", BS_AUTORADIOBUTTON, 2, 10, 35);
  HWND c = Control("Chekr", "C", BS_AUTORADIOBUTTON, 3, 10, 60);
  HWND d = Control("Chekr", "D", BS_AUTORADIOBUTTON | WS_GROUP, 4, 10, 85);
  HWND plain = Control("Chekr", "E", BS_RADIOBUTTON, 5, 10, 110);
  // Checking plain after d leaves d at 1, as the checks below confirm: BM_SETCHECK clears no
  // sibling, a click does.
  for (HWND w : {a, c, d, plain}) SendMessage(w, BM_SETCHECK, 1, 0);
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_EQ(Check(a), 0);
  EXPECT_EQ(Check(b), 1);
  EXPECT_EQ(Check(c), 0);
  EXPECT_EQ(Check(d), 1) << "another group";
  EXPECT_EQ(Check(plain), 1);
  SendMessage(plain, BM_CLICK, 0, 0);
  EXPECT_EQ(Check(plain), 1);
  EXPECT_EQ(Check(d), 0) << "a plain radio button clears the automatic ones of its group";
}

// A radio group, drawn or native, is one Tab stop at its chosen radio; the
// arrows move the choice through the members that can take it, wrapping,
// each move a click the parent hears.
TEST_F(ChekrTest, ARadioGroupIsOneTabStopWhoseArrowsMoveTheChoice) {
  for (const char* cls : {"Chekr", "BUTTON"}) {
    SCOPED_TRACE(cls);
    HWND before = Control("BUTTON", "Before", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 10);
    HWND a = Control(cls, "A", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1, 10, 35);
    HWND b = Control(cls, "B", BS_AUTORADIOBUTTON | WS_TABSTOP, 2, 10, 60);
    HWND c = Control(cls, "C", BS_AUTORADIOBUTTON | WS_TABSTOP, 3, 10, 85);
    HWND d = Control(cls, "D", BS_AUTORADIOBUTTON | WS_TABSTOP, 4, 10, 110);
    HWND after = Control("BUTTON", "After", BS_PUSHBUTTON | WS_TABSTOP, 11, 10, 135);
    // With c disabled, Down from b has to skip it and land on d.
    EnableWindow(c, FALSE);
    // Checks the second member, so that a Tab into the group landing on the first one would fail.
    SendMessage(b, BM_SETCHECK, BST_CHECKED, 0);
    ShowWindow(parent, SW_SHOW);
    SetFocus(before);
    // Each step starts from the focus the previous one left, so their order matters. Right from d
    // wraps to a, and Up from a wraps back to d.
    const struct {
      const char* key;
      unsigned long keysym;
      bool shift;
      HWND focus;  // and, for an arrow, the only one checked
    } kSteps[] = {{"Tab", GDK_KEY_Tab, false, b},    {"Tab", GDK_KEY_Tab, false, after},
                  {"Shift+Tab", GDK_KEY_Tab, true, b}, {"Down", GDK_KEY_Down, false, d},
                  {"Right", GDK_KEY_Right, false, a}, {"Up", GDK_KEY_Up, false, d},
                  {"Left", GDK_KEY_Left, false, b},   {"Shift+Tab", GDK_KEY_Tab, true, before},
                  {"Tab", GDK_KEY_Tab, false, b}};
    for (const auto& k : kSteps) {
      SCOPED_TRACE(k.key);
      Log().clear();
      if (k.shift) ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true));
      const bool pressed = FakeKey(parent, k.keysym);
      // Releases Shift before the result is asserted, so a failed key press can't leave it held
      // down for later steps.
      if (k.shift) FakeKeyTransition(kKeysymShiftL, false);
      ASSERT_TRUE(pressed) << "no XTest";
      EXPECT_TRUE(RunUntil([&] { return GetFocus() == k.focus; }, 2000));
      if (k.keysym == GDK_KEY_Tab) continue;
      for (HWND r : {a, b, c, d}) EXPECT_EQ(Check(r), r == k.focus ? 1 : 0);
      const auto notes = Notes();
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].from, k.focus);
      EXPECT_EQ(notes[0].code, BN_CLICKED);
    }
    // The next pass reuses the same ids and positions, and leftover controls would also stay in
    // the Tab order.
    for (HWND w : {before, a, b, c, d, after}) DestroyWindow(w);
  }
}

// An owner that asks before it takes a choice, and checks the old radio
// again when the question is cancelled: the keyboard goes back to the
// checked radio, so the next Tab leaves the group from what is current.
TEST_F(ChekrTest, ACancelledChoiceGivesTheKeyboardBackToTheCheckedRadio) {
  for (const char* cls : {"Chekr", "BUTTON"}) {
    SCOPED_TRACE(cls);
    HWND a = Control(cls, "A", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1, 10, 10);
    HWND b = Control(cls, "B", BS_AUTORADIOBUTTON, 2, 10, 35);
    HWND c = Control(cls, "C", BS_AUTORADIOBUTTON, 3, 10, 60);
    HWND after = Control("BUTTON", "After", BS_PUSHBUTTON | WS_TABSTOP, 11, 10, 85);
    SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
    ShowWindow(parent, SW_SHOW);
    SetFocus(a);
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == a; }, 2000));
    int asked = 0;
    Override() = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
      if (w != parent || msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
      HWND from = reinterpret_cast<HWND>(lParam);
      if (from == a) return false;
      ++asked;
      if (MessageBox(parent, "Take it?", "Question", MB_OKCANCEL) == IDCANCEL) {
        // Both messages are needed, since BM_SETCHECK on one radio leaves the others as they are.
        SendMessage(from, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
      }
      return true;
    };
    // Has to be in place before the key is sent, because the arrow's click opens a modal box that
    // waits for an answer.
    SetDialogDriveHook([](HWND, int) { PressMessageBoxButton(IDCANCEL); });
    ASSERT_TRUE(FakeKey(parent, GDK_KEY_Down)) << "no XTest";
    EXPECT_TRUE(RunUntil([&] { return asked == 1; }, 5000));
    Pump(50);
    SetDialogDriveHook(nullptr);
    // The handler captures this pass's locals by reference, so it must be gone before they are.
    Override() = nullptr;
    EXPECT_EQ(Check(a), 1);
    EXPECT_EQ(Check(b), 0);
    EXPECT_EQ(GetFocus(), a);
    ASSERT_TRUE(FakeKey(parent, GDK_KEY_Tab));
    EXPECT_TRUE(RunUntil([&] { return GetFocus() == after; }, 2000));
    for (HWND w : {a, b, c, after}) DestroyWindow(w);
  }
}

TEST_F(ChekrTest, CaptionsStayInlineBelow24BytesAndCopiesAreTruncated) {
  HWND box = Control("Chekr", "", BS_AUTOCHECKBOX, 9);
  auto* rec = ChekrOf(box);
  ASSERT_TRUE(rec);
  const std::string t23(23, 'x'), t24(24, 'y');
  SetWindowText(box, t23.c_str());
  EXPECT_FALSE(rec->caption.OnHeap());
  SetWindowText(box, t24.c_str());
  EXPECT_TRUE(rec->caption.OnHeap());
  char buffer[5];
  // Five bytes hold four characters and the terminator, yet the result is the full caption length,
  // 24, not the 4 copied.
  EXPECT_EQ(SendMessage(box, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 24);
  EXPECT_STREQ(buffer, "yyyy");
  EXPECT_EQ(SendMessage(box, WM_GETTEXTLENGTH, 0, 0), 24);
}

TEST_F(ChekrTest, PaintingPlacesTheGlyphByLeftText) {
  HWND left = Control("Chekr", "Left", BS_AUTOCHECKBOX, 1, 10, 10, 120, 20);
  HWND right = Control("Chekr", "Right", BS_AUTOCHECKBOX | BS_LEFTTEXT, 2, 10, 40, 120, 20);
  // Paints at once, so the rectangles read below are those of a finished paint.
  UpdateWindow(left);
  UpdateWindow(right);
  auto* l = ChekrOf(left);
  auto* r = ChekrOf(right);
  EXPECT_EQ(l->glyph.left, 0);
  EXPECT_EQ(l->glyph.right, 13);
  // The rectangles are relative to the control, not its parent. In a height of 20 the middle is
  // 10, so the 13-pixel glyph spans 3 to 16. Text starts 6 pixels past it, at 19; BS_LEFTTEXT
  // mirrors this in the width of 120, with the glyph from 107 and the text ending at 101.
  EXPECT_EQ(l->glyph.top, 10 - 7 + 0);
  EXPECT_EQ(l->glyph.bottom, 10 + 6);
  EXPECT_EQ(l->text.left, 19);
  EXPECT_EQ(r->glyph.left, 120 - 13);
  EXPECT_EQ(r->glyph.right, 120);
  EXPECT_EQ(r->text.right, 120 - 19);
}

}  // namespace
