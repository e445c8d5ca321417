/*
 * Lets the user pick one preset from a tree through a modal list dialog, either to load it or to
 * file a new preset under it. Each Run function collects the candidates into a Chooser on its own
 * stack and passes its address to DialogBoxParam. The dialog procedure keeps that address in the
 * window's user data, fills the list from it and writes the choice back before EndDialog. List
 * rows and collected presets correspond by index alone, so the list box must keep insertion order.
 */
#include "ui/presetdlg_standin.h"

#include <vector>

#include "core/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"

namespace {
// Borrows its presets from the store and lives only as long as the modal call. The choice dialog
// uses preselect, the save dialog uses name.
struct Chooser {
  std::vector<WFPreset*> presets;
  WFPreset* preselect = nullptr;
  Str* name = nullptr;
  WFPreset* chosen = nullptr;
};

// Depth first, a parent before its children; p itself is never added.
void Collect(WFPreset* p, const char* type, WFPreset* leaveOut, std::vector<WFPreset*>* out) {
  for (int i = 0; i < p->ChildCount(); ++i) {
    WFPreset* kid = p->Child(i);
    // Skips the whole subtree, since the recursion below is not reached either.
    if (kid == leaveOut) continue;
    if (type ? kid->type == type : !(kid->type == "CompletePreset")) out->push_back(kid);
    // Descends into children that did not match too, as a match may lie deeper.
    Collect(kid, type, leaveOut, out);
  }
}

void FillList(HWND dlg, int id, Chooser* c) {
  for (size_t i = 0; i < c->presets.size(); ++i) {
    Str full;
    c->presets[i]->GetFullName(&full);
    SendDlgItemMessage(dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(full.Text()));
    if (c->presets[i] == c->preselect) SendDlgItemMessage(dlg, id, LB_SETCURSEL, i, 0);
  }
}

WFPreset* Selected(HWND dlg, int id, Chooser* c) {
  // LB_GETCURSEL answers -1 when no row is selected, which becomes null.
  LRESULT i = SendDlgItemMessage(dlg, id, LB_GETCURSEL, 0, 0);
  return i >= 0 && i < static_cast<LRESULT>(c->presets.size()) ? c->presets[i] : nullptr;
}

INT_PTR ChoiceProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chooser* c = reinterpret_cast<Chooser*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    FillList(dlg, kPresetChoiceList, reinterpret_cast<Chooser*>(lParam));
    return 1;
  }
  // The user data is still null for messages that arrive before WM_INITDIALOG.
  if (msg != WM_COMMAND || !c) return 0;
  switch (LOWORD(wParam)) {
    case IDOK:
      c->chosen = Selected(dlg, kPresetChoiceList, c);
      if (!c->chosen) {
        MessageBox(dlg,
                   "Select an existing preset that should be loaded, click Skip to proceed "
                   "without loading a preset (using other defaults), or click Cancel.",
                   "Quillmere", MB_OK);
        return 1;
      }
      EndDialog(dlg, IDOK);
      return 1;
    case kPresetChoiceSkip:
      EndDialog(dlg, kPresetChoiceSkip);
      return 1;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return 1;
  }
  return 0;
}

INT_PTR SaveProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chooser* c = reinterpret_cast<Chooser*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    c = reinterpret_cast<Chooser*>(lParam);
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    FillList(dlg, kPresetSaveList, c);
    SetDlgItemText(dlg, kPresetSaveName, c->name->Text());
    return 1;
  }
  if (msg != WM_COMMAND || !c) return 0;
  if (LOWORD(wParam) == IDOK) {
    c->chosen = Selected(dlg, kPresetSaveList, c);
    // OK without a selection keeps the dialog open and leaves the name untouched.
    if (!c->chosen) return 1;
    char text[1024];
    // Takes at most 1023 characters plus the terminator; longer names are cut.
    GetDlgItemText(dlg, kPresetSaveName, text, sizeof text);
    c->name->Set(text);
    EndDialog(dlg, IDOK);
    return 1;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
    return 1;
  }
  return 0;
}
}  // namespace

WFPreset* RunPresetChoiceDialog(WFPStore* store, HWND owner, const char* type, WFPreset* leaveOut,
                                WFPreset* preselect, int flag) {
  Chooser c;
  c.preselect = preselect;
  Collect(&store->root, type, leaveOut, &c.presets);
  // No dialog appears without candidates, and the null looks the same to the caller as Cancel with
  // a nonzero flag.
  if (c.presets.empty()) return nullptr;
  INT_PTR r = DialogBoxParam(AppInstance, kPresetChoiceDialog, owner, ChoiceProc,
                             reinterpret_cast<LPARAM>(&c));
  if (r == IDOK) return c.chosen;
  // The -1 is a marker and not an object, so the caller must test for it before using the pointer.
  if (r == kPresetChoiceSkip || flag == 0) return reinterpret_cast<WFPreset*>(-1);
  return nullptr;
}

WFPreset* RunPresetSaveDialog(WFPStore* store, HWND owner, const char*, const char*,
                              WFPreset* current, WFPreset*, Str* name) {
  Chooser c;
  c.name = name;
  // Leaving out the current preset also keeps everything beneath it from being chosen as the
  // holder.
  Collect(&store->root, nullptr, current, &c.presets);
  INT_PTR r =
      DialogBoxParam(AppInstance, kPresetSaveDialog, owner, SaveProc, reinterpret_cast<LPARAM>(&c));
  return r == IDOK ? c.chosen : nullptr;
}
