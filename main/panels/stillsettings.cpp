/*
 * Runs two modal settings dialogs through one dialog procedure. Each entry point builds a Choice
 * on its own stack, holding pointers to the caller's values, and Run passes it as the dialog's
 * init parameter. Open keeps that pointer in the window's user data and fills the controls; Accept
 * copies the controls back on OK, so Cancel and closing leave the caller's values alone. A
 * non-null quality pointer selects the JPEG branch in both places, otherwise the EXR pointers are
 * used.
 */
#include "panels/stillsettings.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "image/exr.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "ui/uieventnotes.h"

namespace {

// What a dialog edits: the quality, or the compression and level.
struct Choice {
  int templateId;
  int* quality;
  int* compression;
  double* level;
};

Choice* ChoiceOf(HWND dlg) { return reinterpret_cast<Choice*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

void SetUpSpinner(HWND dlg, int id, int kind, double maximum, double defaultValue, double value) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  if (!s) return;
  s->kind = kind;
  // Kind 1, the quality, takes whole numbers; kind 0, the level, keeps three decimals.
  s->decimals = kind == 1 ? 0 : 3;
  s->minimum = 0;
  s->maximum = maximum;
  s->step = 1;
  s->defaultValue = defaultValue;
  // A stored value outside the range is pulled in before it is shown: a quality of 120 starts at
  // 100, a level of -2 at 0.
  SpinnerSetValue(s, std::clamp(value, 0.0, maximum));
}

double SpinnerValue(HWND dlg, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  return s ? s->value : 0;
}

void Open(HWND dlg, Choice* c) {
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(c));
  AdjustDialogOnOpen(dlg, c->templateId);
  if (c->quality) {
    SetUpSpinner(dlg, kJPEGQualitySpinner, 1, 100, 85, *c->quality);
  } else {
    for (int i = 0; i < kEXRCompressions; ++i)
      SendDlgItemMessage(dlg, kEXRCompressionList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EXRCompressionName(i)));
    // An index outside the list falls back to row 0, so the list opens with a row selected.
    int selected = *c->compression >= 0 && *c->compression < kEXRCompressions ? *c->compression : 0;
    SendDlgItemMessage(dlg, kEXRCompressionList, CB_SETCURSEL, selected, 0);
    SetUpSpinner(dlg, kEXRLevelSpinner, 0, 500, 45, *c->level);
  }
  UIEventNotes::Post(c->templateId, dlg, 4);
}

void Accept(HWND dlg) {
  Choice* c = ChoiceOf(dlg);
  if (c->quality) {
    *c->quality = static_cast<int>(std::lround(SpinnerValue(dlg, kJPEGQualitySpinner)));
    return;
  }
  int sel = static_cast<int>(SendDlgItemMessage(dlg, kEXRCompressionList, CB_GETCURSEL, 0, 0));
  // With no row selected the list answers -1, and the caller's compression stays as it was.
  if (sel >= 0) *c->compression = sel;
  *c->level = SpinnerValue(dlg, kEXRLevelSpinner);
}

INT_PTR SettingsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Open(dlg, reinterpret_cast<Choice*>(lParam));
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      if (id == IDOK) {
        Accept(dlg);
        EndDialog(dlg, 1);
      } else if (id == IDCANCEL) {
        EndDialog(dlg, 2);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WMU_SPINNERNOTIFY:
      return 1;  // read when the dialog is confirmed
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return 1;
    case WM_DESTROY:
      // The pointer is null until WM_INITDIALOG has run. Afterwards it stays valid here, because
      // the entry point that owns the Choice is still waiting in Run.
      if (Choice* c = ChoiceOf(dlg)) UIEventNotes::Post(c->templateId, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
    }
  }
}

int Run(HWND owner, Choice* c) {
  return static_cast<int>(DialogBoxParam(AppInstance, c->templateId, owner, SettingsProc, reinterpret_cast<LPARAM>(c)));
}

}  // namespace

int JPEGQualityDialog(HWND owner, int* quality) {
  if (!quality) return 2;
  Choice c{kJPEGQualityDialog, quality, nullptr, nullptr};
  return Run(owner, &c);
}

int EXROutputDialog(HWND owner, int* compression, double* level) {
  if (!compression || !level) return 2;
  Choice c{kEXRSettingsDialog, nullptr, compression, level};
  return Run(owner, &c);
}
