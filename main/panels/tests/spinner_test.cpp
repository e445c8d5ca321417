// The spinner, driven with the messages a user's mouse and keys produce: the
// drag thresholds and steps, arrow clicks, right clicks, typed values of
// every kind, the edit field's ends and Tab on from a typed value.
#include "panels/spinner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <gtk/gtk.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/tests/accessvalue.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/qili.h"

namespace {

int gAlerts = 0;

class SpinnerTest : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterSpinner();
  }
  void SetUp() override {
    WindowTest::SetUp();
    parent = Top(100, 100, 400, 200);
    ShowWindow(parent, SW_SHOW);
    window = Add(7, 10);
    s = SpinnerOf(window);
    ASSERT_NE(s, nullptr);
    gAlerts = 0;
    TheSpinnerAlert = [] { ++gAlerts; };
    Log().clear();
  }
  HWND Add(int id, int y, int width = 100) {
    return Child(parent, 10, y, width, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "Spinner", id);
  }
  // The flags of every notification the parent got, control id removed.
  std::vector<WPARAM> Notes() {
    std::vector<WPARAM> out;
    for (const Recorded& r : Log())
      if (r.hwnd == parent && r.msg == WMU_SPINNERNOTIFY) out.push_back(r.wParam & ~WPARAM{0xFFFF});
    return out;
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  HWND Editor(HWND spinner) { return GetDlgItem(spinner, GetDlgCtrlID(spinner) + 4000); }
  // Opens the edit field, types the text and ends with the key.
  void Type(HWND spinner, const char* text, WPARAM key = VK_RETURN) {
    SendMessage(spinner, WMU_SPINNEREDIT, 0, 0);
    HWND edit = Editor(spinner);
    ASSERT_NE(edit, nullptr);
    SetWindowText(edit, text);
    SendMessage(edit, WM_KEYDOWN, key, 0);
  }
  HWND parent = nullptr, window = nullptr;
  Spinner* s = nullptr;
};

TEST_F(SpinnerTest, DragsStartAtFivePixelsAndStepEveryFour) {
  struct Case {
    int dx, dy;
    std::vector<WPARAM> notes;
    double value;
  };
  const Case cases[] = {
      {4, 0, {}, 10},                                      // under the threshold: no drag
      {5, 0, {SPN_DRAGBEGIN, SPN_CHANGED}, 11},             // -5 / 4 = -1: one step up
      {8, 0, {SPN_DRAGBEGIN, SPN_CHANGED}, 12},
      {0, 8, {SPN_DRAGBEGIN, SPN_CHANGED}, 8},              // down: two steps back
      {5, 5, {SPN_DRAGBEGIN}, 10},                          // diagonal: a drag, no change
      {0, -9, {SPN_DRAGBEGIN, SPN_CHANGED}, 12},            // up raises it too
  };
  for (const Case& c : cases) {
    s->value = 10;
    Log().clear();
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 10));
    SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, At(50 + c.dx, 10 + c.dy));
    EXPECT_EQ(Notes(), c.notes) << c.dx << "," << c.dy;
    EXPECT_EQ(s->value, c.value) << c.dx << "," << c.dy;
    SendMessage(window, WM_LBUTTONUP, 0, At(50 + c.dx, 10 + c.dy));
    EXPECT_EQ(s->part, kSpinnerIdle);
  }
}

TEST_F(SpinnerTest, ModifiersScaleTheDragAndSwitchingThemDoesNotJump) {
  s->value = 100;
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 10));
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(58, 10));  // u = -2, ten steps each
  EXPECT_EQ(s->value, 120);
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(62, 10));  // u = -3: one more twentieth
  EXPECT_DOUBLE_EQ(s->value, 120.05);
  SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, At(66, 10));  // u = -4: one more whole step
  EXPECT_DOUBLE_EQ(s->value, 121.05);
  Log().clear();
  SendMessage(window, WM_LBUTTONUP, 0, At(66, 10));
  EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_DRAGEND});
}

TEST_F(SpinnerTest, AbandonedDragsCancelAndKeepTheValueReached) {
  for (UINT abandon : {UINT{WM_RBUTTONDOWN}, UINT{WM_CAPTURECHANGED}}) {
    s->value = 0;
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 10));
    SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, At(62, 10));
    Log().clear();
    SendMessage(window, abandon, 0, At(62, 10));
    EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_DRAGCANCEL}) << abandon;
    EXPECT_EQ(s->value, 3);  // the parent undoes its hold; the spinner keeps what it showed
    EXPECT_EQ(s->part, kSpinnerIdle);
  }
}

TEST_F(SpinnerTest, ArrowClicksStepByTheModifiersInOneShot) {
  struct Case {
    int x;
    WPARAM keys;
    double value;
  };
  // No paint yet: the number has width 0, so left of the middle is "<".
  const Case cases[] = {{2, 0, 9}, {98, 0, 11}, {98, MK_SHIFT, 20}, {2, MK_CONTROL, 9.95}};
  for (const Case& c : cases) {
    s->value = 10;
    Log().clear();
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON | c.keys, At(c.x, 10));
    SendMessage(window, WM_LBUTTONUP, c.keys, At(c.x, 10));
    EXPECT_DOUBLE_EQ(s->value, c.value) << c.x << " " << c.keys;
    EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_ONESHOT});
  }
}

TEST_F(SpinnerTest, RightClickResetsAsksTheParentAndLeavesKeysToIt) {
  s->value = 5;
  s->defaultValue = 2;
  SendMessage(window, WM_RBUTTONDOWN, 0, At(50, 10));
  EXPECT_EQ(s->value, 2);
  EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_ONESHOT});

  s->value = 5;
  s->keyIndicator = 1;
  Log().clear();
  SendMessage(window, WM_RBUTTONDOWN, 0, At(50, 10));
  EXPECT_EQ(s->value, 5);
  EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_KEYCLICK});

  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* answer) {
    if (msg != WMU_SPINNERRCLICK) return false;
    *answer = kSpinnerClickHandled;
    return true;
  };
  s->keyIndicator = 0;
  Log().clear();
  SendMessage(window, WM_RBUTTONDOWN, 0, At(50, 10));
  EXPECT_EQ(s->value, 5);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(SpinnerTest, KindsShowAndTypeInTheirOwnUnits) {
  QilI scene(0);
  TheSceneInterface = &scene;
  struct Case {
    int kind, offset;
    double value;
    const char* shown;
    const char* typed;
    double stored;
  };
  const Case cases[] = {
      {kSpinnerFrame, 1, 0, "1", "10", 9},
      {kSpinnerFrame, 1001, 5, "1006", "1010", 9},
      {kSpinnerAngle, 0, 3.141592653589793, "180.000", "45", 0.7853981633974483},
      {kSpinnerPercent, 0, 0.25, "25.000", "50", 0.5},
      {kSpinnerInteger, 0, 1, "1.000", "2*1.5", 3},
      {kSpinnerDecimal, 0, 2, "2.000", "@*1.5+(1)", 4},
      {3, 0, 2, "2.000", "7", 7},  // an unknown kind is a decimal
  };
  for (const Case& c : cases) {
    scene.frameUIOffset = c.offset;
    s->kind = c.kind;
    s->value = c.value;
    EXPECT_EQ(SpinnerFormat(s), c.shown) << c.typed;
    Type(window, c.typed);
    EXPECT_EQ(s->value, c.stored) << c.typed;
    EXPECT_EQ(Editor(window), nullptr) << "Return closes the field";
  }
  EXPECT_EQ(gAlerts, 0);
  TheSceneInterface = nullptr;
}

TEST_F(SpinnerTest, WrongTextAlertsAndKeepsTheValue) {
  struct Case {
    int kind;
    const char* typed;
    int alerts;
  };
  const Case cases[] = {
      {kSpinnerDecimal, "2/0", 1},
      {kSpinnerDecimal, "", 1},
      {kSpinnerDecimal, "3+", 1},
      {kSpinnerDecimal, "1e400-1e400", 1},  // not a number
      {kSpinnerAngle, "1e400", 1},
      // An overflowing product is no error of the arithmetic, but no value either.
      {kSpinnerDecimal, "1e308*10", 1},
      {kSpinnerPercent, "-1e308*10", 1},
      {kSpinnerFrame, "1e308*10", 0},
      {kSpinnerFrame, "x", 0},  // frame spinners stay silent
  };
  for (const Case& c : cases) {
    s->kind = c.kind;
    s->value = 4;
    gAlerts = 0;
    Log().clear();
    Type(window, c.typed);
    EXPECT_EQ(s->value, 4) << c.typed;
    EXPECT_EQ(gAlerts, c.alerts) << c.typed;
    EXPECT_TRUE(Notes().empty()) << c.typed;
  }
}

// A number typed is read as the user's locale writes it: the comma is the
// decimal mark only under de_DE and fr_FR, a digit group is never taken for
// a fraction, and a count or a frame takes a whole number only. Whatever is
// refused keeps the value and sounds the alert (frame spinners stay silent).
TEST_F(SpinnerTest, TypedNumbersAreReadAsTheLocaleWritesThem) {
  QilI scene(0);
  TheSceneInterface = &scene;
  scene.frameUIOffset = 0;
  const char* const previous = std::getenv("LC_ALL");
  const std::string kept = previous ? previous : "";
  const struct {
    const char* locale;
    int kind;
    const char* typed;
    double stored;
    int alerts;
  } cases[] = {
      {"de_DE.UTF-8", kSpinnerDecimal, "1,5", 1.5, 0},
      {"de_DE.UTF-8", kSpinnerDecimal, "@*0,5", 2, 0},
      {"fr_FR.UTF-8", kSpinnerDecimal, "(2,25)", 2.25, 0},
      {"de_DE.UTF-8", kSpinnerDecimal, "1.5", 1.5, 0},
      {"de_DE.UTF-8", kSpinnerDecimal, "1.500", 4, 1},  // fifteen hundred there
      {"de_DE.UTF-8", kSpinnerDecimal, "1,5,5", 4, 1},
      {"C", kSpinnerDecimal, "1,5", 4, 1},
      {"C", kSpinnerDecimal, "@*0,5", 4, 1},
      {"C", kSpinnerDecimal, "1.5", 1.5, 0},
      {"en_US.UTF-8", kSpinnerDecimal, "1,500", 4, 1},  // fifteen hundred there
      {"en_US.UTF-8", kSpinnerDecimal, "1.5", 1.5, 0},
      {"en_US.UTF-8", kSpinnerInteger, "12", 12, 0},
      {"en_US.UTF-8", kSpinnerInteger, "1.5", 4, 1},
      {"fr_FR.UTF-8", kSpinnerInteger, "1 500", 4, 1},
      {"C", kSpinnerFrame, "1.5", 4, 0},
      {"C", kSpinnerFrame, "7", 7, 0},
  };
  auto restore = [&] {
    if (previous)
      setenv("LC_ALL", kept.c_str(), 1);
    else
      unsetenv("LC_ALL");
  };
  for (const char* comma : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    setenv("LC_ALL", comma, 1);
    const bool installed = UserDecimalMark() == ',';
    restore();
    if (!installed) GTEST_SKIP() << comma << " is not installed";
  }
  setenv("LC_ALL", "en_US.UTF-8", 1);
  const bool english = UserNumberMarks().group == ',';
  restore();
  if (!english) GTEST_SKIP() << "en_US is not installed";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
    setenv("LC_ALL", c.locale, 1);
    s->kind = c.kind;
    s->minimum = -1e9;
    s->maximum = 1e9;
    s->value = 4;
    gAlerts = 0;
    Type(window, c.typed);
    EXPECT_EQ(s->value, c.stored);
    EXPECT_EQ(gAlerts, c.alerts);
  }
  restore();
  TheSceneInterface = nullptr;
}

TEST_F(SpinnerTest, SetValueClampsRoundsAndNeverStoresNaN) {
  struct Case {
    int kind;
    double minimum, maximum, v, value;
  };
  const Case cases[] = {
      {kSpinnerDecimal, 0, 10, 12, 10}, {kSpinnerDecimal, 0, 10, -1, 0},
      {kSpinnerDecimal, 5, 1, 3, 5},  // the minimum wins
      {kSpinnerInteger, 0, 10, 2.5, 2}, {kSpinnerFrame, 0, 10, 3.5, 4},
      {kSpinnerDecimal, 0, 10, NAN, 7},
  };
  for (const Case& c : cases) {
    s->kind = c.kind;
    s->minimum = c.minimum;
    s->maximum = c.maximum;
    s->value = 7;
    SpinnerSetValue(s, c.v);
    EXPECT_EQ(s->value, c.value) << c.v;
  }
}

TEST_F(SpinnerTest, ArrowKeysStepInTheOpenFieldAndEscapeKeepsTheValue) {
  s->value = 1;
  SendMessage(window, WMU_SPINNEREDIT, 0, 0);
  HWND edit = Editor(window);
  ASSERT_NE(edit, nullptr);
  SendMessage(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(s->value, 2);
  char text[32] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "2.000");
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(s->value, 0);
  ASSERT_EQ(Editor(window), edit) << "the field stays open";
  SetWindowText(edit, "99");
  SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Editor(window), nullptr);
  EXPECT_EQ(s->value, 0);
}

// The focused spinner takes the keys of a spin button: the arrows step its
// value as its arrow buttons do (Up and Right up), a digit, minus or point
// opens its field with that character typed, which Return then enters.
TEST_F(SpinnerTest, ArrowsStepAndNumberKeysTypeIntoTheClosedSpinner) {
  static const struct {
    WPARAM key;
    double value;
  } kSteps[] = {{VK_UP, 2}, {VK_RIGHT, 2}, {VK_DOWN, 0}, {VK_LEFT, 0}};
  for (const auto& k : kSteps) {
    SCOPED_TRACE(k.key);
    s->value = 1;
    Log().clear();
    SendMessage(window, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(s->value, k.value);
    EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_ONESHOT});
    EXPECT_EQ(Editor(window), nullptr);
  }
  static const struct {
    WPARAM key;
    const char* typed;
  } kTyped[] = {{'7', "7"}, {VK_NUMPAD0 + 4, "4"}, {189, "-"}, {VK_DECIMAL, "."}};
  for (const auto& k : kTyped) {
    SCOPED_TRACE(k.typed);
    SendMessage(window, WM_KEYDOWN, k.key, 0);
    HWND edit = Editor(window);
    ASSERT_NE(edit, nullptr);
    char text[32] = {};
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, k.typed);
    SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  SendMessage(window, WM_KEYDOWN, '3', 0);
  ASSERT_NE(Editor(window), nullptr);
  SendMessage(Editor(window), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(s->value, 3);
  EnableWindow(window, FALSE);
  SendMessage(window, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(s->value, 3) << "a disabled spinner keeps its value";
}

// The field typing opens reads, where the keyboard is, under the spinner's
// name, whether a digit or a click on the number opened it.
TEST_F(SpinnerTest, TheTypingFieldReadsAsTheSpinnerItTypesInto) {
  SetAccessibleName(window, "Focal Length");
  for (bool byDigit : {true, false}) {
    SCOPED_TRACE(byDigit ? "a digit" : "the number clicked");
    if (byDigit)
      SendMessage(window, WM_KEYDOWN, '3', 0);
    else
      SendMessage(window, WMU_SPINNEREDIT, 0, 0);
    HWND edit = Editor(window);
    ASSERT_NE(edit, nullptr);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(edit->nsView)));
    ASSERT_NE(focus, nullptr);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(focus)), "Focal Length");
    SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  }
}

// A reader hears a spinner as a spin button whose value is the number it
// shows, in its display units.
TEST_F(SpinnerTest, AReaderReadsASpinButtonWithItsValue) {
  s->value = 12.5;
  s->decimals = 2;
  SpinnerSetValue(s, 12.5);
  AtkObject* acc = gtk_widget_get_accessible(window->nsView);
  EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_SPIN_BUTTON);
  ASSERT_TRUE(ATK_IS_VALUE(acc));
  EXPECT_EQ(ReadAccessibleValue(acc).number, 12.5);
  EXPECT_EQ(ReadAccessibleValue(acc).text, "12.50");
  SendMessage(window, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(ReadAccessibleValue(acc).number, 13.5);
  // Numbers are shown and read in the C form in every locale, so a German
  // desktop's spinner shows and reads the same.
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    char shown[32] = {};
    GetWindowText(window, shown, sizeof shown);
    const double value = ReadAccessibleValue(acc).number;
    setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(shown, "13.50");
    EXPECT_EQ(value, 13.5);
  }
}

// A reader reads a spinner's limits as it shows numbers and its least step
// as its last shown digit (a reader rounds what it says to the step: 24.893
// was said "25"), and hears each step as the spinner draws it.
TEST_F(SpinnerTest, AReaderReadsTheLimitsAndShownStepAndHearsAStep) {
  static const struct {
    int kind, decimals;
    double minimum, maximum, value;
    double lo, hi, step, read;
  } kCases[] = {
      {kSpinnerDecimal, 3, 0.1, 1000, 24.893, 0.1, 1000, 0.001, 24.893},
      {kSpinnerDecimal, 1, 0, 10, 1.2, 0, 10, 0.1, 1.2},
      {kSpinnerInteger, 0, 1, 500, 24, 1, 500, 1, 24},
      {kSpinnerAngle, 2, -M_PI, M_PI, M_PI / 2, -180, 180, 0.01, 90},
      {kSpinnerPercent, 0, 0, 1, 0.25, 0, 100, 1, 25},
  };
  AtkObject* acc = gtk_widget_get_accessible(window->nsView);
  ASSERT_TRUE(ATK_IS_VALUE(acc));
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
    s->kind = c.kind;
    s->decimals = c.decimals;
    s->minimum = c.minimum;
    s->maximum = c.maximum;
    SpinnerSetValue(s, c.value);
    AtkRange* range = atk_value_get_range(ATK_VALUE(acc));
    ASSERT_NE(range, nullptr);
    EXPECT_NEAR(atk_range_get_lower_limit(range), c.lo, 1e-9);
    EXPECT_NEAR(atk_range_get_upper_limit(range), c.hi, 1e-9);
    atk_range_free(range);
    EXPECT_NEAR(atk_value_get_increment(ATK_VALUE(acc)), c.step, 1e-12);
    EXPECT_NEAR(ReadAccessibleValue(acc).number, c.read, 1e-9);
  }
  s->kind = kSpinnerInteger;
  s->decimals = 0;
  s->minimum = 0;
  s->maximum = 100;
  s->step = 2;
  SpinnerSetValue(s, 24);
  int told = 0;
  const gulong handler = g_signal_connect(
      acc, "notify::accessible-value",
      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }), &told);
  // Drawn as read: nothing to tell yet.
  Pump(100);
  told = 0;
  SendMessage(window, WM_KEYDOWN, VK_UP, 0);
  EXPECT_TRUE(RunUntil([&] { return told > 0; }, 3000)) << "the step 24 -> 26 was not told";
  Pump(50);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReadAccessibleValue(acc).number, 26);
  g_signal_handler_disconnect(acc, handler);
}

TEST_F(SpinnerTest, FocusLossCommitsOnce) {
  SendMessage(window, WMU_SPINNEREDIT, 0, 0);
  HWND edit = Editor(window);
  ASSERT_NE(edit, nullptr);
  SetWindowText(edit, "6");
  Log().clear();
  SendMessage(edit, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(s->value, 6);
  EXPECT_EQ(Notes(), std::vector<WPARAM>{SPN_ONESHOT});
  EXPECT_FALSE(IsWindow(edit));
}

// Tab or Shift+Tab that ends typing enters the value and moves the keyboard
// on along the window's tab order, as it would from the closed spinner: to
// a control of any kind, past a disabled one, wrapping; never into another
// spinner's field nor back into its own.
TEST_F(SpinnerTest, TabEndingTypingMovesOnAlongTheTabOrder) {
  HWND button = Child(parent, 10, 40, 60, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "BUTTON", 8);
  HWND disabled = Add(9, 70);
  HWND last = Add(10, 100);
  EnableWindow(disabled, FALSE);
  const struct {
    HWND from;
    uint32_t mods;
    HWND to;
  } kCases[] = {{window, 0, button}, {last, 0, window}, {last, kModShift, button}, {window, kModShift, last}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(GetDlgCtrlID(c.from) * 10 + (c.mods != 0));
    SetFocus(c.from);
    SendMessage(c.from, WM_KEYDOWN, '4', 0);
    HWND edit = Editor(c.from);
    ASSERT_NE(edit, nullptr);
    SetEventModifierFlags(c.mods);
    SendMessage(edit, WM_KEYDOWN, VK_TAB, 0);
    SetEventModifierFlags(0);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(SpinnerOf(c.from)->value, 4);
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == c.to; })) << "focus on " << GetDlgCtrlID(GetFocus());
    for (HWND sp : {window, disabled, last}) EXPECT_EQ(Editor(sp), nullptr);
  }
}

// Escape closes the field without entering anything, even where the shown
// text is the value rounded to its decimals.
TEST_F(SpinnerTest, EscapeEntersNothingForARoundedValue) {
  SpinnerSetValue(s, 1.23456);
  SpinnerFormat(s);
  SendMessage(window, WM_KEYDOWN, '9', 0);
  HWND edit = Editor(window);
  ASSERT_NE(edit, nullptr);
  Log().clear();
  SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(s->value, 1.23456);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(SpinnerTest, TextMessagesAnswerTheFormattedNumber) {
  s->value = 12.5;
  s->decimals = 2;
  EXPECT_EQ(SendMessage(window, WM_GETTEXTLENGTH, 0, 0), 5);
  char small[4] = {};
  EXPECT_EQ(SendMessage(window, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 5);
  EXPECT_STREQ(small, "12.");
  double typed = 3.25;
  SendMessage(window, WMU_SPINNERENTER, reinterpret_cast<WPARAM>(&typed), 0);
  EXPECT_EQ(s->value, 3.25);
}

}  // namespace
