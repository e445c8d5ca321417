// The name and description entry dialogs, driven through the dialog hook.
#include "scene/namedlg.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "core/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "ui/ui_standin.h"
#include "ui/undoui_standin.h"

namespace {

std::function<void(HWND, int)>& Driver() {
  static std::function<void(HWND, int)> f;
  return f;
}
void DriveHook(HWND dialog, int id) {
  if (Driver()) Driver()(dialog, id);
}

gboolean Watchdog(gpointer) {
  ADD_FAILURE() << "watchdog: a modal loop was still running";
  for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling) {
    if (w->dialogProc) EndDialog(w, -2);
  }
  return G_SOURCE_REMOVE;
}

std::string TextOf(HWND dlg, int id) {
  char buffer[256];
  GetDlgItemText(dlg, id, buffer, sizeof buffer);
  return buffer;
}

class EntryDialogs : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
  }
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogDriveHook(DriveHook);
    watchdog_ = g_timeout_add(10000, Watchdog, nullptr);
    MainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    SetDialogDriveHook(nullptr);
    Driver() = nullptr;
    MainWindow = nullptr;
    WindowTest::TearDown();
  }
  guint watchdog_ = 0;
};

TEST_F(EntryDialogs, NameDialogAnswersByButtonAndTouchesTheTextOnlyOnOk) {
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
    NameDlgParams p{"Set Name", &text};
    std::string title, shown;
    Driver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kNameDialog);
      char buffer[64];
      GetWindowText(dlg, buffer, sizeof buffer);
      title = buffer;
      shown = TextOf(dlg, kNameEdit);
      SetDlgItemText(dlg, kNameEdit, run.typed);
      SendDlgItemMessage(dlg, run.button, BM_CLICK, 0, 0);
    };
    INT_PTR answer = DialogBoxParam(nullptr, kNameDialog, MainWindow, NameDlgProc, reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(answer, run.button) << run.typed;
    EXPECT_EQ(title, "Set Name");
    EXPECT_EQ(shown, run.initial);
    EXPECT_STREQ(text.Text(), run.result) << run.typed;
  }
}

// What the dialog itself does at WM_INITDIALOG, seen right after it.
DWORD gInitSelection = 0;
bool gInitFocused = false;
INT_PTR ObservedNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = NameDlgProc(dlg, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    HWND edit = GetDlgItem(dlg, kNameEdit);
    // The native field's own selection: EM_GETSEL answers only while the
    // field is being edited on screen.
    GtkWidget* field = static_cast<GtkWidget*>(edit->userData2);
    int start = -1, end = -1;
    if (field && GTK_IS_EDITABLE(field)) gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end);
    gInitSelection = static_cast<DWORD>(MAKELONG(start, end));
    gInitFocused = GetFocus() == edit;
  }
  return answer;
}

TEST_F(EntryDialogs, NameDialogOpensCentredWithTheWholeTextSelectedInTheFocusedField) {
  Str text("Selected name");
  NameDlgParams p{"Set Name", &text};
  RECT box{}, main{};
  Driver() = [&](HWND dlg, int) {
    GetWindowRect(dlg, &box);
    GetWindowRect(MainWindow, &main);
    SendDlgItemMessage(dlg, IDCANCEL, BM_CLICK, 0, 0);
  };
  int notesBefore = UIEventNotes::posted;
  DialogBoxParam(nullptr, kNameDialog, MainWindow, ObservedNameDlgProc, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(LOWORD(gInitSelection), 0);
  EXPECT_EQ(HIWORD(gInitSelection), 13);
  EXPECT_TRUE(gInitFocused);
  EXPECT_EQ(box.left, main.left + ((main.right - main.left) - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, main.top + ((main.bottom - main.top) - (box.bottom - box.top)) / 2);
  EXPECT_EQ(UIEventNotes::lastKind, 5);  // dialog closed
  EXPECT_GE(UIEventNotes::posted - notesBefore, 4);  // opened, command start and done, closed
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
    Driver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kDescriptionDialog);
      shown = TextOf(dlg, kDescriptionEdit);
      SetDlgItemText(dlg, kDescriptionEdit, run.typed);
      SendDlgItemMessage(dlg, run.button, BM_CLICK, 0, 0);
    };
    INT_PTR answer = DialogBoxParam(nullptr, kDescriptionDialog, MainWindow, DescriptionDlgProc,
                                    reinterpret_cast<LPARAM>(&text));
    EXPECT_EQ(answer, run.button);
    EXPECT_EQ(shown, "old description");
    EXPECT_STREQ(text.Text(), run.result);
  }
}

}  // namespace
