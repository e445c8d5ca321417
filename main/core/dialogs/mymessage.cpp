// The program's own message box on dialog 176.
#include "core/dialogs/mymessage.h"

#include "core/base/assert.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kTextId = 1612;

int gLeft = 0, gTop = 0;

void SetButton(HWND button, const char* title, int id) {
  SetWindowText(button, title);
  SetWindowLong(button, GWL_ID, id);
}

void Hide(HWND button) { ShowWindow(button, SW_HIDE); }

void Place(HWND dlg) {
  RECT frame;
  GetWindowRect(dlg, &frame);
  if (gLeft != 0 && gTop != 0) {
    SetWindowPos(dlg, nullptr, gLeft, gTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  HWND parent = GetParent(dlg);
  RECT around;
  if (!parent || !GetWindowRect(parent, &around)) GetWindowRect(GetDesktopWindow(), &around);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  gLeft = (around.left + around.right) / 2 - width / 2;
  gTop = (around.top + around.bottom) / 2 - height / 2;
  SetWindowPos(dlg, nullptr, gLeft, gTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void End(HWND dlg, int noteId, int result) {
  UIEventNotes::Post(noteId, dlg, 1);
  EndDialog(dlg, result);
  UIEventNotes::Post(noteId, dlg, 2);
}

INT_PTR InitDialog(HWND dlg, const MyMessageParams* p) {
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(p));
  AdjustDialogOnOpen(dlg, kMyMessageDialog);
  SetWindowText(dlg, p && p->caption ? p->caption : "");
  SetDlgItemText(dlg, kTextId, p && p->text ? p->text : "");
  int type = p ? p->type : MB_OK;
  // All three first: the ids change below.
  HWND right = GetDlgItem(dlg, IDCANCEL), middle = GetDlgItem(dlg, IDNO), left = GetDlgItem(dlg, IDYES);
  switch (type & 15) {
    case MB_OK:
      SetButton(right, "OK", IDOK);
      Hide(middle);
      Hide(left);
      break;
    case MB_OKCANCEL:
      SetButton(right, "OK", IDOK);
      SetButton(middle, "Cancel", IDCANCEL);
      Hide(left);
      break;
    case MB_YESNOCANCEL:
      SetButton(right, "Yes", IDYES);
      SetButton(middle, "No", IDNO);
      SetButton(left, "Cancel", IDCANCEL);
      break;
    case MB_YESNO:
      SetButton(right, "Yes", IDYES);
      SetButton(middle, "No", IDNO);
      Hide(left);
      break;
    default:
      AssertFailAt("0", "Main/mymessage", __LINE__);
  }
  Place(dlg);
  if ((type & 15) == MB_OK || (type & 15) == MB_OKCANCEL) {
    // The renamed right button; the hidden ones keep their ids.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(c) == IDOK) {
        SetFocus(c);
        break;
      }
    }
  }
  UIEventNotes::Post(kMyMessageDialog, dlg, 4);
  if ((type & 0xD0) == 0x10) MessageBeep(MB_OK);
  return 0;
}

}  // namespace

void GetMyMessagePosition(int* left, int* top) {
  if (left) *left = gLeft;
  if (top) *top = gTop;
}

void SetMyMessagePosition(int left, int top) {
  gLeft = left;
  gTop = top;
}

INT_PTR MsgBoxDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return InitDialog(dlg, reinterpret_cast<const MyMessageParams*>(lParam));
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO) End(dlg, id, id);
      return 1;
    }
    case WM_CLOSE:
      // Without a Cancel button the close control does nothing; handled
      // either way, so the dialog class does not turn it into IDCANCEL.
      if (GetDlgItem(dlg, IDCANCEL)) End(dlg, static_cast<int>(wParam), IDCANCEL);
      return 1;
    case WM_DESTROY: {
      UIEventNotes::Post(kMyMessageDialog, dlg, 5);
      RECT frame;
      if (GetWindowRect(dlg, &frame)) {
        gLeft = frame.left;
        gTop = frame.top;
      }
      return 0;
    }
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      break;
    }
  }
  return 0;
}
