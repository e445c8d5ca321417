// Dialogs from templates run modally and driven by the dialog hooks, the
// DIALOG class, dialog units and the message box.
#include "platform/dialog.h"
#include "platform/view.h"

#include <gtest/gtest-spi.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/controls_pvt.h"
#include "platform/dc.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/resource.h"
#include "platform/tests/modaldrive.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"

namespace {
#include "dialog_test_rc.inc"

struct TestTables {
  TestTables() { AddResourceTable(kTestResources, sizeof kTestResources / sizeof kTestResources[0]); }
} gTestTables;

constexpr UINT kWorkerAsk = WM_USER + 40;

// The procedure of the test dialogs answers through a per-test function.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>& Proc() {
  static std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> f;
  return f;
}
INT_PTR TestDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) { return Proc() ? Proc()(d, m, w, l) : 0; }

std::function<void(HWND, int)>& Driver() {
  static std::function<void(HWND, int)> f;
  return f;
}
void DriveHook(HWND dialog, int templateId) {
  if (Driver()) Driver()(dialog, templateId);
}

// Ends every dialog a test leaves running, so a failure never hangs.
gboolean Watchdog(gpointer) {
  ADD_FAILURE() << "watchdog: a modal loop was still running";
  for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling) {
    if (w->dialogProc) EndDialog(w, -2);
  }
  PressMessageBoxButton(IDOK);
  PressMessageBoxButton(IDCANCEL);
  PressMessageBoxButton(IDYES);
  return G_SOURCE_REMOVE;
}

class Dialogs : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogBaseUnits(8, 15);
    SetDialogDriveHook(DriveHook);
    watchdog_ = g_timeout_add(10000, Watchdog, nullptr);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    SetDialogDriveHook(nullptr);
    SetDialogAnswerHook(nullptr);
    Proc() = nullptr;
    Driver() = nullptr;
    WindowTest::TearDown();
  }
  guint watchdog_ = 0;
};

TEST_F(Dialogs, ModalDialogFromTemplateIsDrivenByTheHookAndAnswersItsResult) {
  std::string typed;
  Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      EXPECT_EQ(l, 77);
      SetDlgItemText(d, 101, "start");
      return 1;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
      char buf[64];
      GetDlgItemText(d, 101, buf, sizeof buf);
      typed = buf;
      EndDialog(d, 42);
      return 1;
    }
    return 0;
  };
  bool driven = false;
  Driver() = [&](HWND d, int id) {
    driven = true;
    EXPECT_EQ(id, 900);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_TRUE(IsModalRunning());
    char title[64];
    GetWindowText(d, title, sizeof title);
    EXPECT_STREQ(title, "Test dialog");
    SetDlgItemText(d, 101, "typed text");
    SendDlgItemMessage(d, IDOK, BM_CLICK, 0, 0);
  };
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  INT_PTR answer = DialogBoxParam(nullptr, 900, owner, TestDlgProc, 77);
  EXPECT_TRUE(driven);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(typed, "typed text");
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsModalRunning());
}

// The time spent in dialogs and alerts, which a timed operation leaves out
// of its figure: counted while one is open, once for nested ones, and not
// at all outside them.
TEST(ModalWait, CountsOpenDialogsOnceAndNothingOutside) {
  // Spins until the clock has moved on by at least `ticks`; bounded.
  auto spin = [](uint64_t ticks) {
    const uint64_t from = MonotonicTicks();
    for (long i = 0; i < 2000000000L && MonotonicTicks() - from < ticks; ++i) {
    }
  };
  const uint64_t ms = static_cast<uint64_t>(0.001 / SecondsPerTick()) + 1;
  const uint64_t before = ModalWaitTicks();
  spin(ms);
  EXPECT_EQ(ModalWaitTicks(), before) << "no dialog open";
  const uint64_t outerFrom = MonotonicTicks();
  EnterModal();
  EnterModal();  // an alert over the dialog
  spin(3 * ms);
  EXPECT_GT(ModalWaitTicks(), before) << "the open dialog's time so far";
  LeaveModal();
  spin(ms);
  LeaveModal();
  const uint64_t outer = MonotonicTicks() - outerFrom, waited = ModalWaitTicks() - before;
  EXPECT_GE(waited, 4 * ms);
  EXPECT_LE(waited, outer) << "nested waits counted once";
  spin(ms);
  EXPECT_EQ(ModalWaitTicks() - before, waited) << "nothing counted after the last one closed";
}

TEST_F(Dialogs, AModalDialogServesSendsFromAWorker) {
  std::thread worker;
  std::atomic<LRESULT> workerAnswer{-1};
  Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == kWorkerAsk) {
      EndDialog(d, static_cast<INT_PTR>(w));
      SetWindowLongPtr(d, GWLP_USERDATA, 5);
      return 1;
    }
    return 0;
  };
  Driver() = [&](HWND d, int) {
    worker = std::thread([&, d] { workerAnswer = SendMessage(d, kWorkerAsk, 9, 0); });
  };
  INT_PTR answer = DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0);
  worker.join();
  EXPECT_EQ(answer, 9);
  EXPECT_EQ(workerAnswer, 1);
}

TEST_F(Dialogs, TheAnswerHookAnswersWithoutShowing) {
  SetDialogAnswerHook([](int id, const char*, const char*) { return id == 900 ? 6 : kNoAnswer; });
  bool driven = false;
  Driver() = [&](HWND, int) { driven = true; };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), 6);
  EXPECT_FALSE(driven);
}

TEST_F(Dialogs, AMissingTemplateAnswersMinusOneAndShowsNothing) {
  bool driven = false;
  Driver() = [&](HWND, int) { driven = true; };
  EXPECT_EQ(DialogBoxParam(nullptr, 12345, nullptr, TestDlgProc, 0), -1);
  EXPECT_EQ(CreateDialogParam(nullptr, 12345, nullptr, TestDlgProc, 0), nullptr);
  EXPECT_FALSE(driven);
}

TEST_F(Dialogs, EndDialogDuringInitDialogReturnsAtOnce) {
  Proc() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) EndDialog(d, 3);
    return 0;
  };
  bool driven = false;
  Driver() = [&](HWND, int) { driven = true; };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), 3);
  EXPECT_FALSE(driven);
}

TEST_F(Dialogs, DialogUnitsMapWithTheBaseUnits) {
  RECT r{10, 10, 20, 20};
  MapDialogRect(nullptr, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 37);
  EXPECT_EQ(GetDialogBaseUnits(), (15 << 16) | 8);
}

TEST_F(Dialogs, ControlsComeFromTheTemplate) {
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  ASSERT_NE(d, nullptr);
  HWND open = GetDlgItem(d, IDOK);
  ASSERT_NE(open, nullptr);
  char text[32];
  GetWindowText(open, text, sizeof text);
  EXPECT_STREQ(text, "Open");  // the mnemonic marker is dropped
  EXPECT_EQ(GetDlgCtrlID(open), IDOK);
  RECT r;
  GetWindowRect(open, &r);
  EXPECT_EQ(r.right - r.left, DialogUnitsToPixelsX(50));
  EXPECT_EQ(r.bottom - r.top, DialogUnitsToPixelsY(14));
  EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), (0x534B << 16) | IDOK);
  EXPECT_EQ(SendMessage(d, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
}

TEST_F(Dialogs, TabOrderWrapsAndSkipsDisabledStops) {
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  ShowWindow(d, SW_SHOW);
  HWND e1 = GetDlgItem(d, 101), e2 = GetDlgItem(d, 102), ok = GetDlgItem(d, 1), cancel = GetDlgItem(d, 2);
  EXPECT_EQ(GetNextDlgTabItem(d, e1, FALSE), e2);
  EXPECT_EQ(GetNextDlgTabItem(d, ok, FALSE), cancel);
  EXPECT_EQ(GetNextDlgTabItem(d, cancel, FALSE), e1);
  EXPECT_EQ(GetNextDlgTabItem(d, e1, TRUE), cancel);
  EXPECT_EQ(GetNextDlgTabItem(d, nullptr, FALSE), e1);

  HWND disabled = Make(CreateDialogParam(nullptr, 901, nullptr, TestDlgProc, 0));
  ShowWindow(disabled, SW_SHOW);
  EXPECT_EQ(GetNextDlgTabItem(disabled, nullptr, FALSE), nullptr);
  EXPECT_EQ(GetNextDlgTabItem(disabled, GetDlgItem(disabled, 3), FALSE), nullptr);
}

TEST_F(Dialogs, InitDialogAnsweringZeroKeepsTheFocusItSet) {
  Proc() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) SetFocus(GetDlgItem(d, 102));
    return 0;
  };
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 102));
}

TEST_F(Dialogs, InitDialogAnsweringOneFocusesTheFirstTabStop) {
  Proc() = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 101));
}

// The GTK window of the dialog, its X focus and the first pass of its
// events come after DialogBoxParam showed it; none of them may move the
// focus away from the control the dialog procedure chose.
struct ModalFocus {
  HWND duringRun = nullptr;
  HWND afterEvents = nullptr;
  HWND wanted = nullptr;
  HWND firstTabStop = nullptr;
  bool nativeHasIt = false;
};

ModalFocus RunFocusDialog(HWND owner, INT_PTR initAnswer, int focusId) {
  ModalFocus seen;
  Proc() = [&, initAnswer, focusId](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      if (focusId) SetFocus(GetDlgItem(d, focusId));
      return initAnswer;
    }
    return 0;
  };
  Driver() = [&](HWND d, int) {
    seen.wanted = GetDlgItem(d, focusId ? focusId : 101);
    seen.firstTabStop = GetDlgItem(d, 101);
    seen.duringRun = GetFocus();
    // The window system's own focus arrives later: wait until GTK reports
    // the dialog's window active (or give up after a while), then look again.
    GtkWindow* window = GTK_WINDOW(d->nsWindow);
    gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    while (!gtk_window_is_active(window) && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    Pump(50);
    seen.afterEvents = GetFocus();
    GtkWidget* responder = gtk_window_get_focus(window);
    GtkWidget* native = static_cast<GtkWidget*>(seen.wanted->userData2);
    seen.nativeHasIt = responder && native && (responder == native || gtk_widget_is_ancestor(responder, native));
    EndDialog(d, 1);
  };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, owner, TestDlgProc, 0), 1);
  return seen;
}

TEST_F(Dialogs, AModalDialogKeepsTheFocusItsInitDialogSet) {
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  SetFocus(owner);
  for (HWND parent : {owner, static_cast<HWND>(nullptr)}) {
    ModalFocus seen = RunFocusDialog(parent, 0, 102);
    ASSERT_NE(seen.wanted, nullptr);
    EXPECT_EQ(seen.duringRun, seen.wanted) << (parent ? "owned" : "without owner");
    EXPECT_EQ(seen.afterEvents, seen.wanted) << (parent ? "owned" : "without owner");
    EXPECT_TRUE(seen.nativeHasIt) << (parent ? "owned" : "without owner");
  }
}

TEST_F(Dialogs, AModalDialogWhoseInitDialogAnswersOneFocusesTheFirstTabStop) {
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  SetFocus(owner);
  for (HWND parent : {owner, static_cast<HWND>(nullptr)}) {
    ModalFocus seen = RunFocusDialog(parent, 1, 0);
    ASSERT_NE(seen.wanted, nullptr);
    EXPECT_EQ(seen.duringRun, seen.wanted) << (parent ? "owned" : "without owner");
    EXPECT_EQ(seen.afterEvents, seen.wanted) << (parent ? "owned" : "without owner");
    EXPECT_TRUE(seen.nativeHasIt) << (parent ? "owned" : "without owner");
  }
}

TEST_F(Dialogs, AModalDialogAnsweringOneOverridesTheFocusItSet) {
  // A non-zero answer hands the focus to the first tab stop even when the
  // procedure chose another control.
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  ModalFocus seen = RunFocusDialog(owner, 1, 102);
  ASSERT_NE(seen.firstTabStop, nullptr);
  EXPECT_EQ(seen.duringRun, seen.firstTabStop);
  EXPECT_EQ(seen.afterEvents, seen.firstTabStop);
}

TEST_F(Dialogs, DisablingTheOwnerLeavesTheFocusInItsOwnedWindow) {
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  HWND d = Make(CreateDialogParam(nullptr, 900, owner, TestDlgProc, 0));
  ASSERT_NE(d, nullptr);
  ShowWindow(d, SW_SHOW);
  HWND edit = GetDlgItem(d, 102);
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  EnableWindow(owner, FALSE);
  EXPECT_EQ(GetFocus(), edit);
  EnableWindow(owner, TRUE);
  // A child of the disabled window loses it.
  HWND child = Child(owner, 0, 0, 20, 20);
  SetFocus(child);
  ASSERT_EQ(GetFocus(), child);
  EnableWindow(owner, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EnableWindow(owner, TRUE);
}

TEST_F(Dialogs, CloseBoxPostsCancelWithTheCancelButton) {
  WPARAM gotW = 0;
  LPARAM gotL = 0;
  Proc() = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
      gotW = w;
      gotL = l;
      return 1;
    }
    return 0;
  };
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  EXPECT_EQ(SendMessage(d, WM_CLOSE, 0, 0), 1);
  EXPECT_EQ(gotW, 0u);  // posted, not sent
  RunUntil([&] { return gotW != 0; });
  EXPECT_EQ(gotW, static_cast<WPARAM>(IDCANCEL));
  EXPECT_EQ(gotL, reinterpret_cast<LPARAM>(GetDlgItem(d, IDCANCEL)));
}

TEST_F(Dialogs, WithoutDsCenterTheTemplatePositionIsNotUsed) {
  HWND d = Make(CreateDialogParam(nullptr, 900, nullptr, TestDlgProc, 0));
  RECT r;
  GetWindowRect(d, &r);
  // The template's x, y are 0, 0: the cascade puts it on the work area.
  RECT area;
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  GetWorkAreaAtPoint(centre, &area);
  EXPECT_GE(r.top, area.top);
  EXPECT_GE(r.left, area.left);
}

TEST_F(Dialogs, DsCenterCentresOnTheScreenWithoutParent) {
  HWND d = Make(CreateDialogParam(nullptr, 902, nullptr, TestDlgProc, 0));
  RECT r, area;
  GetWindowRect(d, &r);
  GetDisplaysBounds(&area, FALSE);
  POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  GetWorkAreaAtPoint(centre, &area);
  EXPECT_NEAR((r.left + r.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (area.top + area.bottom) / 2, 1);
}

// Escape and Return pressed on the keyboard, whichever control has the
// focus: Escape sends IDCANCEL (with the Cancel button, or null without
// one), Return clicks the default button.
// Waits for a driven dialog to be on screen and gives its item the focus;
// false when the dialog never showed or the item did not take the focus.
bool FocusOnceShown(HWND d, int id) {
  if (!RunUntil([&] { return gtk_widget_get_mapped(d->nsWindow); })) return false;
  SetFocus(GetDlgItem(d, id));
  Pump(20);
  return GetFocus() == GetDlgItem(d, id);
}

TEST_F(Dialogs, EscapeCancelsAndReturnPressesTheDefaultButton) {
  static const struct {
    int templateId;
    int focusId;
    guint key;
    int command;
    int commandItem;  // the command's LPARAM as a dialog item, 0 for null
  } kKeys[] = {
      {900, 101, GDK_KEY_Escape, IDCANCEL, IDCANCEL},
      {900, IDOK, GDK_KEY_Escape, IDCANCEL, IDCANCEL},
      {903, 201, GDK_KEY_Escape, IDCANCEL, 0},
      {904, 301, GDK_KEY_Escape, IDCANCEL, 0},
      {900, 101, GDK_KEY_Return, IDOK, IDOK},
      {900, 102, GDK_KEY_Return, IDOK, IDOK},
      {903, 201, GDK_KEY_Return, IDOK, IDOK},
  };
  for (const auto& c : kKeys) {
    SCOPED_TRACE(testing::Message()
                 << "dialog " << c.templateId << " focus " << c.focusId << " key " << c.key);
    HWND item = nullptr, expectedItem = nullptr;
    Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
      if (m != WM_COMMAND || (LOWORD(w) != IDOK && LOWORD(w) != IDCANCEL)) return 0;
      item = reinterpret_cast<HWND>(l);
      expectedItem = c.commandItem ? GetDlgItem(d, c.commandItem) : nullptr;
      EndDialog(d, LOWORD(w));
      return 1;
    };
    bool pressed = false;
    Driver() = [&](HWND d, int) {
      ASSERT_TRUE(FocusOnceShown(d, c.focusId));
      pressed = FakeKey(d, c.key);
    };
    INT_PTR answer = DialogBoxParam(nullptr, c.templateId, nullptr, TestDlgProc, 0);
    ASSERT_TRUE(pressed) << "no XTest";
    EXPECT_EQ(answer, c.command);
    EXPECT_EQ(item, expectedItem);
  }
}

// Tab in a single-line field moves to the next key view, wrapping; with
// Control held it does not move. Each key is followed by a plain Tab, whose
// arrival tells that the first key has been handled.
TEST_F(Dialogs, TabMovesBetweenFieldsAndControlTabStays) {
  static const struct {
    int focusId;
    bool control;
    int afterBothId;  // the focus after the key and the plain Tab
  } kKeys[] = {
      {101, false, IDOK},
      {102, false, IDCANCEL},
      {IDCANCEL, false, 102},
      {101, true, 102},
      {102, true, IDOK},
  };
  for (const auto& c : kKeys) {
    SCOPED_TRACE(testing::Message() << "focus " << c.focusId << (c.control ? " Control-Tab" : " Tab"));
    bool pressed = false;
    Driver() = [&](HWND d, int) {
      ASSERT_TRUE(FocusOnceShown(d, c.focusId));
      pressed = FakeKey(d, GDK_KEY_Tab, c.control) && FakeKey(d, GDK_KEY_Tab);
      EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(d, c.afterBothId); }, 2000));
      EndDialog(d, IDCANCEL);
    };
    DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0);
    ASSERT_TRUE(pressed) << "no XTest";
  }
}

// The foreground colour a label shows, or -1 for the theme's own.
long LabelForeground(HWND label) {
  GtkWidget* widget = static_cast<GtkWidget*>(label->userData2);
  PangoAttrList* attrs = widget ? gtk_label_get_attributes(GTK_LABEL(widget)) : nullptr;
  if (!attrs) return -1;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  long color = -1;
  if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))) {
    color = RGB(fg->color.red >> 8, fg->color.green >> 8, fg->color.blue >> 8);
  }
  pango_attr_iterator_destroy(it);
  return color;
}

// A procedure that learns its colours at WM_INITDIALOG, as the control
// panels do, still gets its labels in them: they are asked again when shown.
TEST_F(Dialogs, LabelsTakeTheColoursThatTheProcedureAnswersOnceInitialised) {
  constexpr COLORREF kUiText = RGB(232, 232, 232);
  bool initialised = false;
  Proc() = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) initialised = true;
    if (m != WM_CTLCOLORSTATIC || !initialised) return 0;
    SetTextColor(reinterpret_cast<HDC>(w), kUiText);
    return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
  };
  HWND d = Make(CreateDialogParam(nullptr, 901, nullptr, TestDlgProc, 0));
  ASSERT_NE(d, nullptr);
  HWND label = GetDlgItem(d, 3);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(LabelForeground(label), -1) << "nothing was answered at creation";
  ShowWindow(d, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(static_cast<GtkWidget*>(label->userData2)); }));
  EXPECT_EQ(LabelForeground(label), static_cast<long>(kUiText)) << "the label kept the theme's text colour";
}

// A dialog without a Cancel button whose procedure leaves only by its close
// box (WM_CLOSE) and does nothing with IDCANCEL: Escape closes it as the
// close box does.
TEST_F(Dialogs, EscapeClosesADialogThatOnlyItsCloseBoxEnds) {
  constexpr int kClosed = 77, kStillOpen = 78;
  bool closed = false;
  Proc() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_CLOSE) {
      closed = true;
      EndDialog(d, kClosed);
      return 1;
    }
    return m == WM_COMMAND;  // IDCANCEL included: ignored
  };
  bool pressed = false;
  Driver() = [&](HWND d, int) {
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(d->nsWindow); }));
    SetFocus(GetDlgItem(d, 201));
    Pump(20);
    pressed = FakeKey(d, GDK_KEY_Escape);
    // The watchdog: a dialog that ignores the key is ended here instead.
    gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    while (!closed && g_get_monotonic_time() < deadline) Pump(10);
    if (!closed) EndDialog(d, kStillOpen);
  };
  INT_PTR answer = DialogBoxParam(nullptr, 903, nullptr, TestDlgProc, 0);
  ASSERT_TRUE(pressed) << "no XTest";
  EXPECT_EQ(answer, kClosed) << "Escape left the dialog open";
}

// A multi-line field asks for Escape as a key message: a subclass of it
// takes the key before the dialog would close.
bool gEscapeSeen = false;
LRESULT KeepEscape(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    gEscapeSeen = true;
    return 0;
  }
  return CallWindowProc(reinterpret_cast<WNDPROC>(GetWindowLongPtr(edit, GWLP_USERDATA)), edit, msg,
                        wParam, lParam);
}

TEST_F(Dialogs, ASubclassOfAMultiLineFieldTakesEscapeBeforeTheDialog) {
  constexpr int kStillOpen = 78;
  bool cancelled = false;
  Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      HWND edit = GetDlgItem(d, 301);
      SetWindowLongPtr(
          edit, GWLP_USERDATA,
          SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<intptr_t>(KeepEscape)));
    }
    if (m == WM_CLOSE || (m == WM_COMMAND && LOWORD(w) == IDCANCEL)) cancelled = true;
    return 0;
  };
  bool pressed = false;
  gEscapeSeen = false;
  Driver() = [&](HWND d, int) {
    ASSERT_TRUE(FocusOnceShown(d, 301));
    pressed = FakeKey(d, GDK_KEY_Escape);
    RunUntil([&] { return gEscapeSeen || cancelled; });
    Pump(100);  // a close would have come by now
    EndDialog(d, kStillOpen);
  };
  INT_PTR answer = DialogBoxParam(nullptr, 904, nullptr, TestDlgProc, 0);
  ASSERT_TRUE(pressed) << "no XTest";
  EXPECT_TRUE(gEscapeSeen);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(answer, kStillOpen);
}

// Tab and Shift+Tab walk the WS_TABSTOP controls in child order, wrapping,
// whether the control is native (the field, the button) or drawn by the
// program (QmTest views); the control without WS_TABSTOP is passed over.
TEST_F(Dialogs, TabAndShiftTabWalkEveryTabStopInChildOrder) {
  static const struct {
    bool back;
    int order[4];  // the focus after each key, from control 501
  } kWalks[] = {
      {false, {502, 504, IDOK, 501}},
      {true, {IDOK, 504, 502, 501}},
  };
  for (const auto& walk : kWalks) {
    SCOPED_TRACE(walk.back ? "Shift+Tab" : "Tab");
    bool pressed = true;
    Driver() = [&](HWND d, int) {
      ASSERT_TRUE(FocusOnceShown(d, 501));
      if (walk.back) pressed = FakeKeyTransition(kKeysymShiftL, true);
      for (int id : walk.order) {
        pressed = pressed && FakeKey(d, GDK_KEY_Tab);
        EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(d, id); }, 2000))
            << "expected control " << id << ", focus on " << GetDlgCtrlID(GetFocus());
      }
      if (walk.back) FakeKeyTransition(kKeysymShiftL, false);
      EndDialog(d, IDCANCEL);
    };
    DialogBoxParam(nullptr, 905, nullptr, TestDlgProc, 0);
    ASSERT_TRUE(pressed) << "no XTest";
  }
}

// A quit asked for while dialogs run (the application menu's Quit, or the
// command connection's from its worker thread) ends every dialog first, as
// cancelled, and reaches the main window only once no modal loop runs.
// Dialogs the quit leaves running are ended with -3 a moment later.
gboolean EndLeftDialogs(gpointer data) {
  *static_cast<guint*>(data) = 0;
  for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling) {
    if (IsDialogRunning(w)) EndDialog(w, -3);
  }
  return G_SOURCE_REMOVE;
}

TEST_F(Dialogs, AQuitWhileDialogsRunEndsThemFirstAndThenArrives) {
  enum How { kMenuQuit, kWorkerQuit };
  static const struct {
    How how;
    int depth;  // dialogs open when the quit comes
  } kCases[] = {{kMenuQuit, 1}, {kMenuQuit, 2}, {kWorkerQuit, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.how == kMenuQuit ? "menu" : "worker") << " depth " << c.depth);
    HMENU menu = LoadMenu(nullptr, 101);
    HWND main = Make(CreateWindowEx(0, "QmTest", "main", WS_OVERLAPPEDWINDOW, 80, 80, 300, 200, nullptr, menu,
                                    nullptr, nullptr));
    ASSERT_TRUE(SetAboutAndQuitItems(556, "Quillmere"));
    int closes = 0;
    bool modalAtClose = false, returned = false;
    Override() = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (w != main || msg != WM_CLOSE) return false;
      ++closes;
      modalAtClose = IsModalRunning() || !returned;
      *r = 0;
      return true;
    };
    std::vector<INT_PTR> answers;
    Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
      if (m != WM_COMMAND || LOWORD(w) != IDCANCEL) return 0;
      EndDialog(d, IDCANCEL);
      return 1;
    };
    std::thread worker;
    int open = 0;
    guint bound = 0;
    Driver() = [&](HWND, int) {
      if (++open < c.depth) {
        answers.push_back(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0));
        return;
      }
      bound = g_timeout_add(1500, EndLeftDialogs, &bound);
      if (c.how == kMenuQuit) {
        EXPECT_TRUE(ChooseApplicationMenuItem("Quit Quillmere"));
      } else {
        worker = std::thread([main] { QuitAfterModals(main, WM_CLOSE, 0); });
      }
    };
    answers.push_back(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0));
    returned = true;
    if (bound) g_source_remove(bound);
    if (worker.joinable()) worker.join();
    EXPECT_TRUE(RunUntil([&] { return closes > 0; }, 2000)) << "the quit never came";
    Pump(60);  // a second delivery would come by now
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(modalAtClose) << "the quit came from inside a modal loop";
    EXPECT_EQ(answers, std::vector<INT_PTR>(static_cast<size_t>(c.depth), IDCANCEL));
    Override() = nullptr;
    DestroyWindow(main);
    DestroyMenu(menu);
  }
}

// A dialog that answers the quit's cancel with a question of its own: the
// question is cancelled too, and the quit comes after both.
TEST_F(Dialogs, AQuestionAskedOnTheWayOutOfAQuitIsCancelledToo) {
  HWND main = Top();
  int question = 0;
  CloseWatch watch;
  watch.Watch(main);
  Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m != WM_COMMAND || LOWORD(w) != IDCANCEL) return 0;
    question = MessageBox(d, "Keep the changes?", "Test dialog", MB_YESNO);
    EndDialog(d, IDCANCEL);
    return 1;
  };
  Driver() = [&](HWND, int id) {
    if (id == 900) QuitAfterModals(main, WM_CLOSE, 0);
  };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), IDCANCEL);
  EXPECT_EQ(question, IDCANCEL);
  EXPECT_TRUE(RunUntil([&] { return watch.closes > 0; }, 2000)) << "the quit never came";
  EXPECT_EQ(watch.closes, 1);
  EXPECT_FALSE(watch.modalAtClose);
}

// A step that asks on after the quit cancelled its question (File > New's
// questions, then its chooser) shows nothing more: each next question,
// dialog and chooser answers as dismissed, and the quit comes once.
TEST_F(Dialogs, AfterAQuitCancelledAQuestionTheStepsNextOnesDoNotShow) {
  HWND main = Top();
  CloseWatch watch;
  watch.Watch(main);
  Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m != WM_COMMAND || LOWORD(w) != IDCANCEL) return 0;
    EndDialog(d, IDCANCEL);
    return 1;
  };
  int shown = 0;
  Driver() = [&](HWND, int) {
    if (++shown == 1) QuitAfterModals(main, WM_CLOSE, 0);
  };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), IDCANCEL);
  const int asked = MessageBox(main, "Check for updates at start-up?", "Test dialog", MB_YESNO);
  const INT_PTR next = DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0);
  char path[256] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = main;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  const BOOL chosen = GetOpenFileName(&ofn);
  EXPECT_EQ(shown, 1) << "a question, dialog or chooser showed after the quit";
  EXPECT_EQ(asked, IDCANCEL);
  EXPECT_NE(next, IDOK);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(watch.closes, 0) << "the quit came inside the step";
  EXPECT_TRUE(RunUntil([&] { return watch.closes > 0; }, 2000)) << "the quit never came";
  EXPECT_EQ(watch.closes, 1);
  EXPECT_FALSE(watch.modalAtClose);
}

// A dialog destroyed while it runs (its owner closed from inside its loop)
// ends its run instead of leaving the loop waiting for ever.
gboolean EndTheProcess(gpointer) {
  ADD_FAILURE() << "the destroyed dialog's loop still runs";
  std::fflush(nullptr);
  std::_Exit(1);
}

TEST_F(Dialogs, ADialogDestroyedWhileItRunsEndsItsRun) {
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  const guint guard = g_timeout_add(5000, EndTheProcess, nullptr);
  Driver() = [&](HWND, int) { DestroyWindow(owner); };
  EXPECT_EQ(DialogBoxParam(nullptr, 900, owner, TestDlgProc, 0), -1);
  g_source_remove(guard);
  EXPECT_FALSE(IsModalRunning());
}

// Message boxes: the buttons of each type, in order default, alternate,
// other, and their answers.
struct BoxCase {
  UINT type;
  const char* titles[3];
  int answers[3];
};
const BoxCase kBoxCases[] = {
    {MB_OK, {"OK", nullptr, nullptr}, {IDOK, 0, 0}},
    {MB_OKCANCEL, {"OK", "Cancel", nullptr}, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {"Retry", "Abort", "Ignore"}, {IDRETRY, IDABORT, IDIGNORE}},
    {MB_YESNOCANCEL, {"Yes", "Cancel", "No"}, {IDYES, IDCANCEL, IDNO}},
    {MB_YESNO, {"Yes", "No", nullptr}, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {"Retry", "Cancel", nullptr}, {IDRETRY, IDCANCEL, 0}},
    {6, {"Save", "Cancel", "No"}, {IDYES, IDCANCEL, IDNO}},
};

TEST_F(Dialogs, MessageBoxButtonOrdersAndAnswers) {
  for (const BoxCase& c : kBoxCases) {
    MessageBoxButtons b = MessageBoxButtonsOf(c.type | MB_ICONQUESTION | MB_DEFBUTTON2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_STREQ(b.title[i], c.titles[i]) << "type " << c.type << " button " << i;
      EXPECT_EQ(b.answer[i], c.answers[i]) << "type " << c.type << " button " << i;
    }
  }
}

TEST_F(Dialogs, MessageBoxAnswersTheButtonPressed) {
  Driver() = [](HWND d, int id) {
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(PressMessageBoxButton(IDOK));  // not a button of this type
    EXPECT_TRUE(PressMessageBoxButton(IDNO));
  };
  EXPECT_EQ(MessageBox(nullptr, "Keep it?", "Question", MB_YESNOCANCEL), IDNO);
  EXPECT_FALSE(PressMessageBoxButton(IDNO));  // closed
}

TEST_F(Dialogs, MessageBoxFromAWorkerRunsOnTheMainThread) {
  pthread_t mainThread = pthread_self();
  bool onMain = false;
  Driver() = [&](HWND, int) {
    onMain = pthread_equal(pthread_self(), mainThread);
    PressMessageBoxButton(IDRETRY);
  };
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBox(nullptr, "Again?", "Worker", MB_RETRYCANCEL); });
  RunUntil([&] { return answer != 0; });
  worker.join();
  EXPECT_EQ(answer, IDRETRY);
  EXPECT_TRUE(onMain);
}

// Without a display the answer is the button the shown alert has as its
// default, for every type.
TEST_F(Dialogs, DefaultAnswersWithoutAPersonAreTheShownAlertsDefault) {
  for (const BoxCase& c : kBoxCases) {
    EXPECT_EQ(DefaultMessageBoxAnswer(c.type | MB_ICONQUESTION), c.answers[0]) << "type " << c.type;
  }
}

// The alert stands over its owner's window, or the main window's when it
// has no owner: without a window manager it would open at (0, 0).
TEST_F(Dialogs, TheAlertIsTransientForItsOwnersWindowAndStandsOverIt) {
  HWND owner = Top(600, 400, 400, 300);
  ShowWindow(owner, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(owner->nsWindow); }));
  HWND savedMain = MainWindow;
  for (bool viaMain : {false, true}) {
    SCOPED_TRACE(viaMain ? "main window" : "owner");
    MainWindow = viaMain ? owner : nullptr;
    GtkWindow* parent = nullptr;
    RECT alertRect{};
    Driver() = [&](HWND, int) {
      for (GList *l = gtk_window_list_toplevels(), *all = l; l || (g_list_free(all), false);
           l = l->next) {
        if (!GTK_IS_MESSAGE_DIALOG(l->data)) continue;
        GtkWindow* alert = GTK_WINDOW(l->data);
        RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(alert)); });
        parent = gtk_window_get_transient_for(alert);
        int x, y, w, h;
        gtk_window_get_position(alert, &x, &y);
        gtk_window_get_size(alert, &w, &h);
        alertRect = {x, y, x + w, y + h};
      }
      PressMessageBoxButton(IDOK);
    };
    EXPECT_EQ(MessageBox(viaMain ? nullptr : owner, "Over the owner", "Where", MB_OK), IDOK);
    EXPECT_EQ(parent, GTK_WINDOW(owner->nsWindow));
    RECT frame;
    GetWindowRect(owner, &frame);
    POINT centre{(alertRect.left + alertRect.right) / 2, (alertRect.top + alertRect.bottom) / 2};
    EXPECT_TRUE(PtInRect(&frame, centre)) << "alert centre " << centre.x << ", " << centre.y;
  }
  MainWindow = savedMain;
}

// A reader names an alert by its title, whatever its kind: GTK's own name
// for an information alert is "Information".
// Every rename of an alert's accessible a reader would be told of: a reader
// mirroring the bus hears the alert made with its title, never renamed.
std::vector<std::string>& AlertNames() {
  static std::vector<std::string> names;
  return names;
}
gboolean RecordAlertName(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = G_OBJECT(g_value_get_object(&values[0]));
  if (ATK_IS_OBJECT(object) && atk_object_get_role(ATK_OBJECT(object)) == ATK_ROLE_ALERT) {
    const char* name = ATK_OBJECT(object)->name;
    AlertNames().push_back(name ? name : "");
  }
  return TRUE;
}

TEST_F(Dialogs, AReaderNamesTheAlertByItsTitle) {
  const gulong hook = g_signal_add_emission_hook(g_signal_lookup("property-change", ATK_TYPE_OBJECT),
                                                 g_quark_from_static_string("accessible-name"), RecordAlertName,
                                                 nullptr, nullptr);
  for (UINT icon : {UINT{MB_ICONINFORMATION}, UINT{MB_ICONEXCLAMATION}, UINT{MB_ICONHAND}, 0u}) {
    SCOPED_TRACE(testing::Message() << "icon " << icon);
    AlertNames().clear();
    std::string name;
    Driver() = [&](HWND, int) {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data)) name = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(l->data)));
      }
      g_list_free(all);
      PressMessageBoxButton(IDOK);
    };
    EXPECT_EQ(MessageBox(nullptr, "No preference matches the search.", "Preferences", MB_OK | icon), IDOK);
    EXPECT_EQ(name, "Preferences");
    EXPECT_EQ(AlertNames(), std::vector<std::string>{}) << "the alert was renamed";
  }
  g_signal_remove_emission_hook(g_signal_lookup("property-change", ATK_TYPE_OBJECT), hook);
}

// A control without a name of its own is named by the label before it (its
// colon dropped) when it stands to its left or above it, or else, drawn by
// the program, by its own text: the field and the drop-down list (and the
// button inside it a reader meets), a drawn control; a field with neither,
// or after a label elsewhere (the next row's), stays unnamed, never named by
// its contents.
TEST_F(Dialogs, ControlsWithoutNamesAreNamedByTheirLabels) {
  std::vector<std::pair<int, std::string>> names;
  Driver() = [&](HWND d, int) {
    SetDlgItemText(d, 605, "holds 35");
    NameControlsByLabels(d);
    for (int id : {601, 602, 603, 604, 605, 606}) {
      HWND c = GetDlgItem(d, id);
      GtkWidget* target = c->nsView;
      GList* children = gtk_container_get_children(GTK_CONTAINER(c->nsView));
      for (GList* l = children; l; l = l->next) {
        if (GTK_IS_ENTRY(l->data) || GTK_IS_COMBO_BOX(l->data)) target = GTK_WIDGET(l->data);
      }
      g_list_free(children);
      const char* name = atk_object_get_name(gtk_widget_get_accessible(target));
      names.emplace_back(id, name ? name : "");
      if (GTK_IS_COMBO_BOX(target)) {
        struct Parts {
          static void Visit(GtkWidget* part, gpointer data) {
            if (GTK_IS_TOGGLE_BUTTON(part)) {
              const char* n = atk_object_get_name(gtk_widget_get_accessible(part));
              static_cast<std::vector<std::pair<int, std::string>>*>(data)->emplace_back(0, n ? n : "");
            }
            if (GTK_IS_CONTAINER(part)) gtk_container_forall(GTK_CONTAINER(part), Visit, data);
          }
        };
        gtk_container_forall(GTK_CONTAINER(target), Parts::Visit, &names);
      }
    }
    EndDialog(d, IDOK);
  };
  DialogBoxParam(nullptr, 906, nullptr, TestDlgProc, 0);
  const std::vector<std::pair<int, std::string>> expected{
      {601, "Sensor width"}, {602, "Units"}, {0, "Units"}, {603, "Near Clip"}, {604, "Shadow colour"}, {605, ""},
      {606, ""}};
  EXPECT_EQ(names, expected);
}

// A dialog whose controls lie in a pane of their own (a DS_CONTROL child
// dialog made as it opens) gives the pane's first tab stop the keyboard, and
// Return there takes the pane's default button.
TEST_F(Dialogs, APanedDialogFocusesItsFirstTabStopAndReturnTakesThePanesDefault) {
  HWND pane = nullptr;
  int focusedId = -1;
  static HWND* paneSlot;
  paneSlot = &pane;
  Proc() = [](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG && GetDlgItem(d, 802) == nullptr && !*paneSlot) {
      *paneSlot = CreateDialogParam(nullptr, 908, d, TestDlgProc, 0);
      ShowWindow(*paneSlot, SW_SHOW);
      return TRUE;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
      EndDialog(GetParent(d) ? GetParent(d) : d, 41);
      return TRUE;
    }
    return FALSE;
  };
  bool pressed = false;
  Driver() = [&](HWND d, int) {
    ASSERT_TRUE(RunUntil([&] { return GetFocus() != nullptr; }, 3000));
    focusedId = GetDlgCtrlID(GetFocus());
    pressed = FakeKey(d, GDK_KEY_Return);
    RunUntil([&] { return !IsDialogRunning(d); }, 3000);
    if (IsDialogRunning(d)) EndDialog(d, IDCANCEL);
  };
  EXPECT_EQ(DialogBoxParam(nullptr, 907, nullptr, TestDlgProc, 0), 41);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(focusedId, 802);
  EXPECT_TRUE(pressed) << "no XTest";
  Proc() = nullptr;
}

// Escape in a dialog whose buttons lie in its pane presses the pane's
// Cancel, not the dialog's close box, which here keeps what was done (as
// the image preprocessor's does).
TEST_F(Dialogs, EscapeInAPanedDialogPressesThePanesCancel) {
  constexpr int kClosed = 43;
  static HWND pane;
  static bool byItsButton;
  pane = nullptr;
  byItsButton = false;
  Proc() = [](HWND d, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    if (m == WM_INITDIALOG && GetDlgItem(d, 802) == nullptr && !pane) {
      pane = CreateDialogParam(nullptr, 908, d, TestDlgProc, 0);
      ShowWindow(pane, SW_SHOW);
      return TRUE;
    }
    if (m == WM_CLOSE && d != pane) {
      EndDialog(d, kClosed);
      return TRUE;
    }
    if (m == WM_COMMAND && d == pane && LOWORD(w) == IDCANCEL) {
      byItsButton = reinterpret_cast<HWND>(l) == GetDlgItem(d, IDCANCEL);
      EndDialog(GetParent(d), IDCANCEL);
      return TRUE;
    }
    return FALSE;
  };
  bool pressed = false;
  Driver() = [&](HWND d, int) {
    ASSERT_TRUE(RunUntil(
        [&] { return GetFocus() != nullptr && gtk_widget_get_mapped(d->nsWindow); }, 3000));
    pressed = FakeKey(d, GDK_KEY_Escape);
    RunUntil([&] { return !IsDialogRunning(d); }, 3000);
    if (IsDialogRunning(d)) EndDialog(d, 0);
  };
  EXPECT_EQ(DialogBoxParam(nullptr, 907, nullptr, TestDlgProc, 0), IDCANCEL);
  EXPECT_TRUE(pressed) << "no XTest";
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(byItsButton);
  Proc() = nullptr;
}

// The dialog parameter is the procedure's data: the answer hook gets no text
// from it (reading it as one runs off into whatever it points at).
TEST_F(Dialogs, TheAnswerHookGetsNoTextForADialog) {
  static const char* seen;
  static bool called;
  called = false;
  SetDialogAnswerHook([](int, const char*, const char* text) {
    called = true;
    seen = text;
    return 3;
  });
  struct NotText {
    uint32_t bytes[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  } data;
  EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, reinterpret_cast<LPARAM>(&data)), 3);
  EXPECT_TRUE(called);
  EXPECT_EQ(seen, nullptr);
}

TEST_F(Dialogs, DefaultAnswersWithoutAPersonFollowTheDefaultButton) {
  EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNO), IDYES);
  EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(DefaultMessageBoxAnswer(MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

// The shared modal-dialog fixture watches each dialog for its own time:
// three rounds that together outlast one watchdog all answer, and a dialog
// left running is ended by its watchdog with a failure.
class WatchedDialogs : public ModalDialogTest {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    WatchdogMs() = 400;
  }
};

TEST_F(WatchedDialogs, EachDialogHasAWatchdogOfItsOwn) {
  ModalDriver() = [](HWND d, int) {
    Pump(250);
    EndDialog(d, 5);
  };
  for (int round = 0; round < 3; ++round) EXPECT_EQ(DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), 5) << round;
}

TEST_F(WatchedDialogs, ADialogLeftRunningIsEndedByItsWatchdog) {
  ModalDriver() = [](HWND, int) {};
  static INT_PTR answer;
  EXPECT_NONFATAL_FAILURE(answer = DialogBoxParam(nullptr, 900, nullptr, TestDlgProc, 0), "still running");
  EXPECT_EQ(answer, -2);
}

}  // namespace

namespace {

// The centre of a window on the screen.
POINT CentreOnScreen(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  POINT p{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
  ClientToScreen(w, &p);
  return p;
}

GtkWidget* FindWidgetOfType(GtkWidget* root, GType type) {
  if (!root || G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* l = children; l && !found; l = l->next) found = FindWidgetOfType(GTK_WIDGET(l->data), type);
  g_list_free(children);
  return found;
}

bool PopupShown(GtkWidget* combo) {
  gboolean shown = FALSE;
  g_object_get(combo, "popup-shown", &shown, nullptr);
  return shown;
}

bool PressOverTheBus(GtkWidget* widget) {
  AtkObject* acc = widget ? gtk_widget_get_accessible(widget) : nullptr;
  return acc && ATK_IS_ACTION(acc) && atk_action_do_action(ATK_ACTION(acc), 0);
}

}  // namespace

// A floating window beside a modal loop (the program's own dialog, or an
// alert over it) takes nothing: its check box no click and no press over
// the accessibility bus, its self-drawn button no press. Once the loop
// has ended, the same input reaches both.
TEST_F(Dialogs, AFloatingWindowBehindAModalLoopTakesNoInput) {
  enum Loop { kDialog, kAlertOverDialog, kAlert };
  for (Loop loop : {kDialog, kAlertOverDialog, kAlert}) {
    SCOPED_TRACE(testing::Message() << "loop " << loop);
    HWND main = Top(40, 40, 300, 200, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(main, SW_SHOW);
    HWND floating = Make(CreateWindowEx(0, "QmTest", "floating", WS_OVERLAPPEDWINDOW, 700, 500, 240, 140, main,
                                        nullptr, nullptr, nullptr));
    HWND box = Child(floating, 10, 10, 160, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, "BUTTON", 300);
    SetWindowText(box, "Stationary");
    HWND list = Child(floating, 120, 60, 100, 120, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, "COMBOBOX", 302);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Stationary"));
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Moving"));
    HWND drawn = Child(floating, 10, 60, 80, 24);
    GtkWidget* combo = FindWidgetOfType(list->nsView, GTK_TYPE_COMBO_BOX);
    ASSERT_NE(combo, nullptr);
    SetAccessibleControl(drawn, kAccessPushButton, "Go");
    ShowWindow(floating, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(floating->nsWindow); }));
    Pump(50);
    int clicked = 0, pressed = 0;
    Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
      if (w == floating && msg == WM_COMMAND && LOWORD(wp) == 300) ++clicked;
      if (w == drawn && msg == BM_CLICK) ++pressed;
      return false;
    };
    GtkWidget* native = HolderOf(box) ? HolderOf(box)->native : nullptr;
    ASSERT_NE(native, nullptr);
    auto tryAll = [&] {
      const POINT at = CentreOnScreen(box);
      ASSERT_TRUE(FakeClickAt(at.x, at.y)) << "no XTest";
      Pump(100);
      PressOverTheBus(native);
      if (AtkObject* acc = gtk_widget_get_accessible(drawn->nsView)) atk_action_do_action(ATK_ACTION(acc), 0);
      Pump(100);
    };
    bool tried = false;
    Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
      if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(d, LOWORD(w));
      return m == WM_COMMAND;
    };
    auto inside = [&] {
      tryAll();
      tried = true;
      EXPECT_EQ(clicked, 0) << "the box was clicked behind the modal loop";
      EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the box was ticked behind the modal loop";
      EXPECT_EQ(pressed, 0) << "the self-drawn button was pressed behind the modal loop";
      const POINT listAt = CentreOnScreen(list);
      ASSERT_TRUE(FakeClickAt(listAt.x, listAt.y));
      Pump(200);
      EXPECT_FALSE(PopupShown(combo)) << "the drop-down list opened behind the modal loop";
      if (PopupShown(combo)) gtk_combo_box_popdown(GTK_COMBO_BOX(combo));
      // A window the dialog's loop brings up itself (a progress window of
      // the work the dialog started) takes input.
      if (loop != kDialog) return;
      HWND later = Make(CreateWindowEx(0, "QmTest", "later", WS_OVERLAPPEDWINDOW, 700, 200, 240, 120, main,
                                       nullptr, nullptr, nullptr));
      HWND laterBox = Child(later, 10, 10, 160, 24, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, "BUTTON", 301);
      ShowWindow(later, SW_SHOW);
      ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(later->nsWindow); }));
      Pump(50);
      const POINT at = CentreOnScreen(laterBox);
      ASSERT_TRUE(FakeClickAt(at.x, at.y));
      EXPECT_TRUE(RunUntil([&] { return SendMessage(laterBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 3000))
          << "a window the loop brought up takes no click";
      DestroyWindow(later);
    };
    Driver() = [&](HWND d, int) {
      if (d && loop == kAlertOverDialog) {
        MessageBox(d, "No match", "Preferences", MB_OK);
        EndDialog(d, IDOK);
        return;
      }
      inside();
      if (d) EndDialog(d, IDOK);
      else PressMessageBoxButton(IDOK);
    };
    if (loop == kAlert) MessageBox(main, "Scene changed, save file?", "Quillmere", MB_OK);
    else DialogBoxParam(nullptr, 900, main, TestDlgProc, 0);
    EXPECT_TRUE(tried);
    EXPECT_FALSE(IsModalRunning());
    tryAll();
    const POINT listAt = CentreOnScreen(list);
    ASSERT_TRUE(FakeClickAt(listAt.x, listAt.y));
    EXPECT_TRUE(RunUntil([&] { return PopupShown(combo); }, 3000)) << "the drop-down list takes no click at all";
    gtk_combo_box_popdown(GTK_COMBO_BOX(combo));
    EXPECT_GE(clicked, 1) << "the box takes no click at all";
    EXPECT_EQ(pressed, 1) << "the self-drawn button takes no press at all";
    Override() = nullptr;
    DestroyWindow(floating);
    DestroyWindow(main);
  }
}

// A reader's press is carried out after the bus has its answer: a press
// that opens a modal dialog and a second press made before either is
// carried out leave the second one's button unpressed behind that dialog,
// and a press of the dialog's own button as the dialog ends presses nothing.
TEST_F(Dialogs, AReaderPressCarriedOutBehindAModalLoopPressesNothing) {
  HWND main = Top(40, 40, 300, 200, WS_OVERLAPPEDWINDOW, "main");
  HWND opener = Child(main, 10, 10, 80, 24);
  HWND other = Child(main, 10, 60, 80, 24);
  SetAccessibleControl(opener, kAccessPushButton, "Open");
  SetAccessibleControl(other, kAccessPushButton, "Go");
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(main->nsWindow); }));
  auto press = [](HWND w) {
    AtkObject* acc = gtk_widget_get_accessible(w->nsView);
    return acc && ATK_IS_ACTION(acc) && atk_action_do_action(ATK_ACTION(acc), 0);
  };
  int pressed = 0, ran = 0;
  HWND inDialog = nullptr;
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != BM_CLICK) return false;
    if (w == other || (inDialog && w == inDialog)) ++pressed;
    if (w == opener) {
      ++ran;
      DialogBoxParam(nullptr, 900, main, TestDlgProc, 0);
    }
    return false;
  };
  Proc() = [&](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; };
  Driver() = [&](HWND d, int) {
    Pump(150);
    // The dialog's own button, pressed as the dialog ends.
    inDialog = Child(d, 10, 10, 60, 24);
    SetAccessibleControl(inDialog, kAccessPushButton, "Apply");
    Pump(50);
    EXPECT_TRUE(press(inDialog));
    EndDialog(d, IDOK);
  };
  ASSERT_TRUE(press(opener));
  ASSERT_TRUE(press(other));
  ASSERT_TRUE(RunUntil([&] { return ran == 1 && !IsModalRunning(); }, 5000));
  Pump(100);
  EXPECT_EQ(pressed, 0) << "pressed behind the modal dialog";
  // Once no loop runs the same press acts.
  ASSERT_TRUE(press(other));
  EXPECT_TRUE(RunUntil([&] { return pressed == 1; }, 3000));
  Override() = nullptr;
  Driver() = nullptr;
  DestroyWindow(main);
}

namespace {

AtkEditableText* EditableOf(GtkWidget* widget) {
  AtkObject* acc = widget ? gtk_widget_get_accessible(widget) : nullptr;
  return acc && ATK_IS_EDITABLE_TEXT(acc) ? ATK_EDITABLE_TEXT(acc) : nullptr;
}

// The first widget of the type at or inside `root`, internal parts (the
// button inside a drop-down list) included.
GtkWidget* FindPartOfType(GtkWidget* root, GType type) {
  if (!root || G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    GType type;
    GtkWidget* found = nullptr;
  } search{type};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = FindPartOfType(child, s->type);
      },
      &search);
  return search.found;
}

std::string WindowTextOf(HWND w) {
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

}  // namespace

// A reader's press of a native drop-down list (the list's own press, the
// button inside it, a choice selected) and its edits of a native field or
// text pane in a window behind a modal loop do nothing and report failure
// where the bus can say it; once the loop has ended each one acts.
TEST_F(Dialogs, AReaderCannotPressOrEditNativeControlsBehindAModalLoop) {
  HWND main = Top(40, 40, 300, 200, WS_OVERLAPPEDWINDOW, "main");
  ShowWindow(main, SW_SHOW);
  HWND floating = Make(CreateWindowEx(0, "QmTest", "floating", WS_OVERLAPPEDWINDOW, 700, 500, 300, 200, main,
                                      nullptr, nullptr, nullptr));
  HWND list = Child(floating, 10, 10, 120, 120, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, "COMBOBOX", 302);
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Stationary"));
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Moving"));
  SendMessage(list, CB_SETCURSEL, 0, 0);
  HWND field = Child(floating, 10, 50, 160, 24, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, "EDIT", 303);
  HWND pane = Child(floating, 10, 90, 200, 60, WS_CHILD | WS_VISIBLE | ES_MULTILINE, "EDIT", 304);
  ShowWindow(floating, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(floating->nsWindow); }));
  GtkWidget* combo = FindWidgetOfType(list->nsView, GTK_TYPE_COMBO_BOX);
  GtkWidget* comboButton = FindPartOfType(combo, GTK_TYPE_TOGGLE_BUTTON);
  GtkWidget* entry = FindPartOfType(field->nsView, GTK_TYPE_ENTRY);
  GtkWidget* textView = FindPartOfType(pane->nsView, GTK_TYPE_TEXT_VIEW);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(comboButton, nullptr);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(textView, nullptr);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Pasted", -1);

  const struct Case {
    const char* what;
    std::function<bool()> act;  // whether the reader was told it acted
    std::function<bool()> acted;
    std::function<void()> undo;
    bool answers = false;  // the bus's edits answer nothing, so success
  } cases[] = {
      {"the drop-down list pressed", [&] { return PressOverTheBus(combo); }, [&] { return PopupShown(combo); },
       [&] { gtk_combo_box_popdown(GTK_COMBO_BOX(combo)); }, true},
      {"the button inside the drop-down list pressed", [&] { return PressOverTheBus(comboButton); },
       [&] { return PopupShown(combo); }, [&] { gtk_combo_box_popdown(GTK_COMBO_BOX(combo)); }, true},
      {"a choice of the drop-down list selected",
       [&] {
         AtkObject* acc = gtk_widget_get_accessible(combo);
         return ATK_IS_SELECTION(acc) && atk_selection_add_selection(ATK_SELECTION(acc), 1);
       },
       [&] { return SendMessage(list, CB_GETCURSEL, 0, 0) == 1; }, [&] { SendMessage(list, CB_SETCURSEL, 0, 0); },
       true},
      {"the field's text set",
       [&] {
         atk_editable_text_set_text_contents(EditableOf(entry), "Set");
         return true;
       },
       [&] { return WindowTextOf(field) == "Set"; }, [&] { SetWindowText(field, ""); }},
      {"text inserted in the field",
       [&] {
         gint at = 0;
         atk_editable_text_insert_text(EditableOf(entry), "Typed", 5, &at);
         return true;
       },
       [&] { return WindowTextOf(field) == "Typed"; }, [&] { SetWindowText(field, ""); }},
      {"the field's text deleted",
       [&] {
         SetWindowText(field, "Kept");
         Pump(20);
         atk_editable_text_delete_text(EditableOf(entry), 0, 4);
         return true;
       },
       [&] { return WindowTextOf(field).empty(); }, [&] { SetWindowText(field, ""); }},
      {"the clipboard pasted in the field",
       [&] {
         atk_editable_text_paste_text(EditableOf(entry), 0);
         return true;
       },
       [&] { return WindowTextOf(field) == "Pasted"; }, [&] { SetWindowText(field, ""); }},
      {"the text pane's text set",
       [&] {
         atk_editable_text_set_text_contents(EditableOf(textView), "Set");
         return true;
       },
       [&] { return WindowTextOf(pane) == "Set"; }, [&] { SetWindowText(pane, ""); }},
  };
  enum Loop { kDialog, kAlert };
  for (Loop loop : {kDialog, kAlert}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", loop " << loop);
      bool tried = false;
      Proc() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(d, LOWORD(w));
        return m == WM_COMMAND;
      };
      Driver() = [&](HWND d, int) {
        tried = true;
        const bool told = c.act();
        Pump(150);
        EXPECT_FALSE(c.acted()) << "it acted behind the modal loop";
        if (c.acted()) c.undo();
        if (c.answers) {
          EXPECT_FALSE(told) << "the reader was told it acted";
        }
        if (d) EndDialog(d, IDOK);
        else PressMessageBoxButton(IDOK);
      };
      if (loop == kAlert) MessageBox(main, "Scene changed, save file?", "Quillmere", MB_OK);
      else DialogBoxParam(nullptr, 900, main, TestDlgProc, 0);
      ASSERT_TRUE(tried);
      ASSERT_FALSE(IsModalRunning());
      Driver() = nullptr;
      const bool told = c.act();
      EXPECT_TRUE(RunUntil([&] { return c.acted(); }, 3000)) << "it does not act at all";
      EXPECT_TRUE(told);
      c.undo();
      Pump(50);
    }
  }
  DestroyWindow(floating);
  DestroyWindow(main);
}

namespace {

// Whether GTK's focus of the window lies in the control's view: where the
// keys go and what a reader is told has the keyboard.
bool GtkHolds(HWND top, HWND control) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top->nsWindow));
  return focus && control->nsView && (focus == control->nsView || gtk_widget_is_ancestor(focus, control->nsView));
}

}  // namespace

// A closed window (a floating tool window, a modal dialog) leaves the
// keyboard to a control the window below shows: the one that had it, or,
// when that one has gone, the first of the Tab round; never the owner's
// panel or nothing.
TEST_F(Dialogs, AClosedWindowLeavesTheKeyboardToAShownControlBelow) {
  HWND top = Top(100, 100, 400, 300);
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND panel = Child(top, 10, 40, 300, 200);
  HWND first = Child(panel, 0, 0, 60, 20, stop, "BUTTON", 2);
  ShowWindow(top, SW_SHOW);
  Pump(20);
  enum Close { kTool, kModal };
  const struct {
    Close close;
    bool keyboardGone;  // the control that had the keyboard goes while the window is up
    const char* name;
  } kCases[] = {
      {kTool, false, "a tool window closed"},
      {kTool, true, "a tool window closed after its control went"},
      {kModal, false, "a modal dialog ended"},
      {kModal, true, "a modal dialog ended after its control went"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND had = Child(panel, 0, 30, 60, 20, stop, "BUTTON", 3);
    SetFocus(had);
    ASSERT_TRUE(GtkHolds(top, had));
    const HWND want = c.keyboardGone ? first : had;
    if (c.close == kTool) {
      HWND tool = CreateWindowEx(WS_EX_TOOLWINDOW, "QmTest", "Tool", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 500,
                                 100, 200, 100, panel, nullptr, nullptr, nullptr);
      HWND inTool = Child(tool, 10, 10, 60, 20, stop, "BUTTON", 4);
      SetFocus(inTool);
      ASSERT_EQ(GetFocus(), inTool);
      if (c.keyboardGone) DestroyWindow(had);
      DestroyWindow(tool);
    } else {
      Driver() = [&](HWND d, int) {
        if (c.keyboardGone) DestroyWindow(had);
        EndDialog(d, 1);
      };
      EXPECT_EQ(DialogBoxParam(nullptr, 900, top, TestDlgProc, 0), 1);
      Driver() = nullptr;
    }
    EXPECT_EQ(GetFocus(), want);
    EXPECT_TRUE(GtkHolds(top, want));
    if (IsWindow(had)) DestroyWindow(had);
  }
}
