// The name and description entry dialogs.
#include "scene/dialogs/namedlg.h"

#include <vector>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/uieventnotes.h"

namespace {


// Centred over the main window, size unchanged.
void CentreOverMainWindow(HWND dlg) {
  RECT main, frame;
  // If either rectangle can't be had, the dialog stays where its template put it.
  if (!MainWindow || !GetWindowRect(MainWindow, &main) || !GetWindowRect(dlg, &frame)) return;
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // A main window from 100 to 1100 and a dialog 300 wide give 100 + (1000 - 300) / 2 = 450.
  int left = main.left + ((main.right - main.left) - width) / 2;
  int top = main.top + ((main.bottom - main.top) - height) / 2;
  MoveWindow(dlg, left, top, width, height, TRUE);
}

// At most maxChars characters of the field (no limit when negative).
void ReadEdit(HWND dlg, int editId, int maxChars, Str* out) {
  HWND edit = GetDlgItem(dlg, editId);
  // A missing control counts as length 0, so the caller's text becomes empty.
  int length = edit ? static_cast<int>(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0)) : 0;
  if (maxChars >= 0 && length > maxChars) length = maxChars;
  // One extra byte holds the terminator, which GetWindowText counts in its limit. With 2000
  // characters typed and a maximum of 1023, the buffer is 1024 bytes and the first 1023 characters
  // are kept.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
  if (edit) GetWindowText(edit, buffer.data(), length + 1);
  out->Set(buffer.data());
}

// What the entry dialogs share; the template tells them apart. The name
// dialogs take a NameDlgParams, the description dialog the text itself.
INT_PTR EntryDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, int templateId) {
  const bool name = templateId != kDescriptionDialog;
  const int editId = name ? kNameEdit : kDescriptionEdit;
  const int maxChars = templateId == kPresetNameDialog ? kPresetNameMaxChars : -1;
  switch (msg) {
    case WM_INITDIALOG: {
      // WM_COMMAND finds the caller's text through this pointer. It may be null: the dialog then
      // opens empty and OK stores nothing.
      SetWindowLongPtr(dlg, GWLP_USERDATA, static_cast<intptr_t>(lParam));
      AdjustDialogOnOpen(dlg, templateId);
      CentreOverMainWindow(dlg);
      Str* text;
      if (name) {
        const NameDlgParams* p = reinterpret_cast<const NameDlgParams*>(lParam);
        // Only this template takes its title from the parameter.
        if (templateId == kNameDialog) SetWindowText(dlg, p && p->title ? p->title : "");
        text = p ? p->text : nullptr;
      } else {
        text = reinterpret_cast<Str*>(lParam);
      }
      HWND edit = GetDlgItem(dlg, editId);
      SetWindowText(edit, text ? text->Text() : "");
      SetFocus(edit);
      // Selects the whole name so that typing replaces it; a description is left unselected, so a
      // keystroke doesn't wipe it.
      if (name) SendMessage(edit, EM_SETSEL, 0, -1);
      UIEventNotes::Post(templateId, dlg, 4);
      return 0;  // the focus is set
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      intptr_t data = GetWindowLongPtr(dlg, GWLP_USERDATA);
      // Must decode the pointer by the same rule as WM_INITDIALOG, a parameter record for names
      // and the bare text for a description.
      Str* text = name ? (data ? reinterpret_cast<NameDlgParams*>(data)->text : nullptr)
                       : reinterpret_cast<Str*>(data);
      if (id == IDOK) {
        // Read before the dialog ends, while the edit control still exists. Cancel skips this, so
        // the caller's text stays as it was.
        if (text) ReadEdit(dlg, editId, maxChars, text);
        EndDialog(dlg, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WM_DESTROY:
      UIEventNotes::Post(templateId, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      break;
    }
  }
  return 0;
}

}  // namespace

INT_PTR NameEntryDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EntryDlgProc(dlg, msg, wParam, lParam, kNameDialog);
}

INT_PTR PresetNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EntryDlgProc(dlg, msg, wParam, lParam, kPresetNameDialog);
}

INT_PTR DescriptionDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EntryDlgProc(dlg, msg, wParam, lParam, kDescriptionDialog);
}

bool RunNameDialog(HWND owner, const char* title, Str* text) {
  NameDlgParams params{title, text};
  // The parameters can live on the stack because DialogBoxParam returns only after the dialog has
  // closed. A dialog that fails to open gives -1 and so counts as not confirmed.
  return DialogBoxParam(AppInstance, kNameDialog, owner, NameEntryDlgProc,
                        reinterpret_cast<LPARAM>(&params)) == IDOK;
}

bool RunPresetNameDialog(HWND owner, Str* text) {
  NameDlgParams params{nullptr, text};
  return DialogBoxParam(AppInstance, kPresetNameDialog, owner, PresetNameDlgProc,
                        reinterpret_cast<LPARAM>(&params)) == IDOK;
}
