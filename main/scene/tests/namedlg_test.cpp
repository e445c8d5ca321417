// The name and description entry dialogs, driven through the dialog hook.
#include "scene/dialogs/namedlg.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/shot.h"
#include "platform/tests/modaldrive.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/uieventnotes.h"

namespace {

// Text longer than 255 characters would come back cut, since the buffer also holds the terminator.
// The strings these tests read back are far shorter.
std::string TextOf(HWND dlg, int id) {
  char buffer[256];
  GetDlgItemText(dlg, id, buffer, sizeof buffer);
  return buffer;
}

class EntryDialogs : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    // The global stands in for the program's main window. The tests pass it as the dialogs' owner,
    // and the centring test measures against its rectangle.
    MainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that nothing run there reaches this test's
    // window through the global.
    MainWindow = nullptr;
    ModalDialogTest::TearDown();
  }
};

TEST_F(EntryDialogs, NameDialogAnswersByButtonAndTouchesTheTextOnlyOnOk) {
  // Each row gives the text on opening, the text typed, the button pressed and what the caller's
  // string must hold afterwards. The third row shows that an empty entry accepted with OK is a
  // real answer and replaces the old text.
  static const struct {
    const char* initial;
    const char* typed;
    int button;
    const char* result;
  } kRuns[] = {
      {"Preset 1", "Renamed", IDOK, "Renamed"},
      {"Preset 1", "Renamed", IDCANCEL, "Preset 1"},
      {"Preset 1", "", IDOK, ""},
      {"", "New folder", IDOK, "New folder"},
  };
  for (const auto& run : kRuns) {
    Str text(run.initial);
    // The parameters hold a pointer to text, so both must live until DialogBoxParam returns.
    NameDlgParams p{"Set Name", &text};
    std::string title, shown;
    // The driver has to be set before DialogBoxParam, which does not return until the dialog ends.
    // It captures this round's locals by reference, and the next round replaces it.
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kNameDialog);
      char buffer[64];
      GetWindowText(dlg, buffer, sizeof buffer);
      title = buffer;
      shown = TextOf(dlg, kNameEdit);
      SetDlgItemText(dlg, kNameEdit, run.typed);
      // This click ends the dialog. A driver that returned without pressing a button would leave
      // the modal loop running.
      SendDlgItemMessage(dlg, run.button, BM_CLICK, 0, 0);
    };
    INT_PTR answer = DialogBoxParam(nullptr, kNameDialog, MainWindow, NameEntryDlgProc,
                                    reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(answer, run.button) << run.typed;
    EXPECT_EQ(title, "Set Name");
    EXPECT_EQ(shown, run.initial);
    EXPECT_STREQ(text.Text(), run.result) << run.typed;
  }
}

TEST_F(EntryDialogs, PresetNameDialogKeepsItsTemplatesTitleAndAtMost1023Characters) {
  // One character past the limit is cut, not refused: 1024 typed characters keep 1023, and so do
  // 3000.
  static const struct {
    size_t typed;
    size_t kept;
  } kRuns[] = {{0, 0}, {1023, 1023}, {1024, 1023}, {3000, 1023}};
  for (const auto& run : kRuns) {
    Str text("old");
    std::string title;
    const std::string typed(run.typed, 'p');
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kPresetNameDialog);
      char buffer[64];
      GetWindowText(dlg, buffer, sizeof buffer);
      title = buffer;
      SetDlgItemText(dlg, kNameEdit, typed.c_str());
      SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
    };
    // The answer is true for the empty entry and for the cut ones too, so it tells only that OK
    // was pressed.
    EXPECT_TRUE(RunPresetNameDialog(MainWindow, &text)) << run.typed;
    EXPECT_EQ(title, "Set Preset Name");
    EXPECT_EQ(std::string(text.Text()), std::string(run.kept, 'p')) << run.typed;
  }
}

// Waits (with a time-out) until the window system has made the dialog's
// window the active one, so its focus events have all arrived.
void WaitUntilActive(HWND dlg) {
  GtkWindow* window = GTK_WINDOW(dlg->nsWindow);
  // The monotonic clock counts microseconds, so the limit is 3,000,000 of them, and a change of
  // the wall clock cannot stretch or shorten it.
  gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (!gtk_window_is_active(window) && g_get_monotonic_time() < deadline) {
    // FALSE keeps the iteration from blocking when no event is waiting, so the deadline is still
    // checked. The sleep of one millisecond stops the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  // An expectation rather than an assertion lets the driver carry on to its Cancel click, so that
  // the dialog still closes when activation fails.
  EXPECT_TRUE(gtk_window_is_active(window)) << "the dialog's window never became active";
  Pump(20);
}

TEST_F(EntryDialogs, NameDialogOpensCentredWithTheWholeTextSelectedInTheFocusedField) {
  Str text("Selected name");
  NameDlgParams p{"Set Name", &text};
  RECT box{}, main{};
  bool focusedAtOnce = false, focusedOnScreen = false;
  // No selection starts or ends at -1, so the values show whether EM_GETSEL filled them in.
  int32_t start = -1, end = -1;
  ModalDriver() = [&](HWND dlg, int) {
    HWND edit = GetDlgItem(dlg, kNameEdit);
    // Focus is read twice: once as the dialog opens, and again after the window system has
    // activated it, since the focus events arriving in between could move it.
    focusedAtOnce = GetFocus() == edit;
    WaitUntilActive(dlg);
    focusedOnScreen = GetFocus() == edit;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    GetWindowRect(dlg, &box);
    GetWindowRect(MainWindow, &main);
    SendDlgItemMessage(dlg, IDCANCEL, BM_CLICK, 0, 0);
  };
  // The counter is shared by the whole process and is not reset here, so only its growth is
  // compared.
  int notesBefore = UIEventNotes::posted;
  DialogBoxParam(nullptr, kNameDialog, MainWindow, NameEntryDlgProc, reinterpret_cast<LPARAM>(&p));
  EXPECT_TRUE(focusedAtOnce);
  EXPECT_TRUE(focusedOnScreen);
  EXPECT_EQ(start, 0);
  // "Selected name" has 13 characters, and the end of a selection is the position after its last
  // character.
  EXPECT_EQ(end, 13);
  // Half of the spare width goes to the left, in whole pixels. With an owner 640 wide and a dialog
  // 300 wide, the dialog starts 170 to the right of the owner's edge.
  EXPECT_EQ(box.left, main.left + ((main.right - main.left) - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, main.top + ((main.bottom - main.top) - (box.bottom - box.top)) / 2);
  EXPECT_EQ(UIEventNotes::lastKind, 5);  // dialog closed
  EXPECT_GE(UIEventNotes::posted - notesBefore, 4);  // opened, command start and done, closed
}

// The field has the preference colours; the text it opens with selected
// must show as selected on the screen.
TEST_F(EntryDialogs, TheNameDialogsSelectedTextShowsOnTheScreen) {
  Str text("Selected name");
  NameDlgParams p{"Set Name", &text};
  int coloured = -1;
  ModalDriver() = [&](HWND dlg, int) {
    HWND edit = GetDlgItem(dlg, kNameEdit);
    WaitUntilActive(dlg);
    RECT r;
    GetClientRect(edit, &r);
    // The shot is taken again until enough pixels are coloured, because painting may lag behind
    // activation. An invalid shot counts as -1 and so can't meet the condition.
    RunUntil([&] {
      Shot s(edit, r.right, r.bottom);
      coloured = s.Valid() ? ColouredPixels(s, r.right, r.bottom) : -1;
      return coloured > 400;
    });
    SendDlgItemMessage(dlg, IDCANCEL, BM_CLICK, 0, 0);
  };
  DialogBoxParam(nullptr, kNameDialog, MainWindow, NameEntryDlgProc, reinterpret_cast<LPARAM>(&p));
  EXPECT_GT(coloured, 400) << "the selection highlight";
}

TEST_F(EntryDialogs, DescriptionDialogEditsTheCallersTextItself) {
  static const struct {
    const char* typed;
    int button;
    const char* result;
  } kRuns[] = {{"A longer description", IDOK, "A longer description"},
               {"ignored", IDCANCEL, "old description"},
               {"", IDOK, ""}};
  for (const auto& run : kRuns) {
    Str text("old description");
    std::string shown;
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kDescriptionDialog);
      shown = TextOf(dlg, kDescriptionEdit);
      SetDlgItemText(dlg, kDescriptionEdit, run.typed);
      SendDlgItemMessage(dlg, run.button, BM_CLICK, 0, 0);
    };
    // The parameter is the string itself, not a NameDlgParams as for the name dialog. Passing the
    // wrong one would compile, because the cast hides the type.
    INT_PTR answer = DialogBoxParam(nullptr, kDescriptionDialog, MainWindow, DescriptionDlgProc,
                                    reinterpret_cast<LPARAM>(&text));
    EXPECT_EQ(answer, run.button);
    EXPECT_EQ(shown, "old description");
    EXPECT_STREQ(text.Text(), run.result);
  }
}

}  // namespace
