// The modal script dialog window: one row per item on the dialog template,
// values written into the controls when it opens and read back on OK.
#include <cstdio>

#include "core/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "script/dialogthing.h"
#include "script/tamsel.h"
#include "ui/dlgowner.h"

namespace {

constexpr int kScriptDialog = 151;
constexpr int kDefaultsId = 6, kLoadPresetId = 2566, kSavePresetId = 2567;

DialogObjectThing* DialogOf(HWND w) { return reinterpret_cast<DialogObjectThing*>(GetWindowLongPtr(w, GWLP_USERDATA)); }

// The class, style and text of one placed control.
void ControlKind(const DialogItem& it, int part, const char** cls, DWORD* style, const char** text) {
  *style = WS_CHILD | WS_VISIBLE;
  if (part == 0) {
    *cls = "Textr", *style |= SS_RIGHT, *text = it.label;
    return;
  }
  if (part == 2) {
    *cls = "Butt", *style |= WS_TABSTOP, *text = "Browse";
    return;
  }
  *text = it.defaultText;
  switch (it.kind) {
    case kDlgCheck:
      *cls = "Chekr", *style |= WS_TABSTOP | BS_AUTOCHECKBOX, *text = it.paired ? it.label.Text() : "";
      break;
    case kDlgRadio:
      *cls = "Chekr", *style |= WS_TABSTOP | BS_RADIOBUTTON, *text = it.label;
      break;
    case kDlgButton:
      *cls = "Butt", *style |= WS_TABSTOP;
      break;
    case kDlgInfo:
      *cls = "Textr";
      break;
    case kDlgChoice:
      *cls = "Boxer", *style |= WS_TABSTOP | CBS_DROPDOWNLIST;
      break;
    case kDlgEditableChoice:
      *cls = "Boxer", *style |= WS_TABSTOP | CBS_DROPDOWN;
      break;
    default:  // file fields, String, Int, Float
      *cls = "EDIT", *style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
      break;
  }
}

void RefreshControls(DialogObjectThing* d) {
  ++d->refreshDepth;
  for (int i = 0; i < d->items.Count(); ++i) {
    const DialogItem& it = *d->items[i];
    HWND c = it.control;
    if (!c) continue;
    char num[64];
    switch (it.kind) {
      case kDlgInt:
        std::snprintf(num, sizeof num, "%.0lf", it.value);
        SetWindowText(c, num);
        break;
      case kDlgFloat:
        std::snprintf(num, sizeof num, "%lg", it.value);
        SetWindowText(c, num);
        break;
      case kDlgCheck:
      case kDlgRadio:
        SendMessage(c, BM_SETCHECK, it.value != 0 ? 1 : 0, 0);
        break;
      case kDlgChoice:
      case kDlgEditableChoice: {
        SendMessage(c, CB_RESETCONTENT, 0, 0);
        int chosen = -1;
        for (int k = 0; k < it.displayTexts.Count(); ++k) {
          SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it.displayTexts[k]->Text()));
          if (*it.choiceValues[k] == it.valueText.Text()) chosen = k;
        }
        SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        break;
      }
      case kDlgButton:
        break;
      default:
        SetWindowText(c, it.valueText);
        break;
    }
  }
  --d->refreshDepth;
}

int ReadControls(DialogObjectThing* d) {
  int corrections = 0;
  int group = -1;
  for (int i = 0; i < d->items.Count(); ++i) {
    DialogItem& it = *d->items[i];
    if (it.kind == kDlgStartRadio) {
      group = i;
      it.valueText.Empty();
      continue;
    }
    HWND c = it.control;
    if (!c) continue;
    char text[2048] = {};
    switch (it.kind) {
      case kDlgInt:
      case kDlgFloat:
        GetWindowText(c, text, sizeof text);
        corrections += ReadNumericText(&it, text);
        break;
      case kDlgCheck:
      case kDlgRadio:
        it.value = SendMessage(c, BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
        if (it.kind == kDlgRadio && it.value && group >= 0) d->items[group]->valueText = it.name;
        break;
      case kDlgChoice: {
        const LRESULT k = SendMessage(c, CB_GETCURSEL, 0, 0);
        if (k >= 0 && k < it.choiceValues.Count())
          it.valueText = *it.choiceValues[static_cast<int>(k)];
        else
          it.valueText.Empty();
        break;
      }
      case kDlgButton:
        break;
      default:
        GetWindowText(c, text, sizeof text);
        it.valueText = text;
        break;
    }
  }
  return corrections;
}

void OpenWindow(HWND w, DialogObjectThing* d) {
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(d));
  d->window = w;
  Str caption(d->title);
  if (caption.IsEmpty() && d->interp) {
    caption = d->interp->scriptName;
    if (d->interp->scriptKind != 2) caption.Append(" Settings");
  }
  SetWindowText(w, caption);
  Tab<DialogControlPlace> places;
  const int next = LayOutDialog(*d, &places);
  for (int p = 0; p < places.Count(); ++p) {
    const DialogControlPlace& at = places[p];
    DialogItem& it = *d->items[at.item];
    const char* cls;
    const char* text;
    DWORD style;
    ControlKind(it, at.part, &cls, &style, &text);
    const int id = at.part == 0 ? -1 : (at.part == 2 ? 4000 : 1000) + at.item;
    HWND c = CreateWindowEx(0, cls, text, style, at.x, at.y, at.w, at.h, w,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), AppInstance, nullptr);
    if (at.part == 1) it.control = c;
  }
  const struct {
    int id, y;
  } kButtons[] = {{IDOK, 20}, {IDCANCEL, 54}, {kDefaultsId, 122}, {kLoadPresetId, 156}, {kSavePresetId, 190}};
  for (const auto& b : kButtons) {
    HWND button = GetDlgItem(w, b.id);
    if (!button) continue;
    SetWindowPos(button, nullptr, 526, b.y, 100, 28, SWP_NOZORDER);
    if (d->hidePresetButtons && b.id != IDOK && b.id != IDCANCEL) ShowWindow(button, SW_HIDE);
  }
  int width, height;
  DialogClientSize(next, 0, &width, &height);
  RECT frame{}, client{};
  GetWindowRect(w, &frame);
  GetClientRect(w, &client);
  SetWindowPos(w, nullptr, frame.left, frame.top, width + (frame.right - frame.left) - client.right,
               height + (frame.bottom - frame.top) - client.bottom, SWP_NOZORDER);
  RefreshControls(d);
}

void Finish(HWND w, DialogObjectThing* d, INT_PTR result) {
  d->window = nullptr;
  for (int i = 0; i < d->items.Count(); ++i) d->items[i]->control = nullptr;
  EndDialog(w, result);
}

INT_PTR ScriptDialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OpenWindow(w, reinterpret_cast<DialogObjectThing*>(lParam));
    return 1;
  }
  DialogObjectThing* d = DialogOf(w);
  if (!d) return 0;
  if (msg == WM_CLOSE) {
    Finish(w, d, 0);
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  switch (LOWORD(wParam)) {
    case IDOK: {
      const int n = ReadControls(d);
      if (n > 0) {
        RefreshControls(d);
        Str text;
        text.Printf("Error: %d values were out of range and have been corrected", n);
        MessageBox(w, text, d->interp ? d->interp->scriptName.Text() : "", MB_OK);
      }
      Finish(w, d, 1);
      return 1;
    }
    case IDCANCEL:
      Finish(w, d, 0);
      return 1;
    case kDefaultsId:
      d->ResetToDefaults(1);
      RefreshControls(d);
      return 1;
    default:
      return 0;
  }
}

int ShowModal(DialogObjectThing* d) {
  const INT_PTR r = DialogBoxParam(AppInstance, kScriptDialog, GetDialogOwner(), ScriptDialogProc,
                                   reinterpret_cast<LPARAM>(d));
  return r > 0 ? 1 : 0;
}

// No modeless window yet: "Detach" stops the tool as a failed window would.
int NoDetachedWindow(DialogObjectThing*) { return 0; }

}  // namespace

ScriptDialogWindowHooks TheScriptDialogWindowHooks = {ShowModal, NoDetachedWindow};
