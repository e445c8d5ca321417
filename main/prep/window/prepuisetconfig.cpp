// The prep-set configuration dialog. OK refuses an empty name and one that
// another set of the same shot already has, and stays open for a new try.
#include "prep/window/prepuisetconfig.h"

#include <string>

#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"

namespace {

// Group k has its check box at id kFirstGroup + k and its flag in bit k of the groups mask, so box
// 2303 goes with bit 3, value 8. The loops that set and read the boxes need the six ids to stay
// consecutive and in this order.
constexpr int kName = 1426, kDescription = 2384, kFirstGroup = 2300, kGroups = 6;
constexpr int kClearAll = 2349, kSetAll = 2348;
constexpr int kAllGroups = (1 << kGroups) - 1;

const ToolTipRow kTips[] = {
    {kName, "The main visible name of the prepset."},
    {kDescription,
     "Your description of the prepset, so you can tell them apart. Appears here and as a popup tooltip when you "
     "hover over the prepset name in the PrepSet Manager."},
    {2300, "Controls on the Rez tab. These affect resulting image resolution--but other tabs can also!"},
    {2301, "Controls on the Color tab: color map file, high/mid/low (gamma) levels, hue, saturation, exposure."},
    {2302, "Controls on the Filtering tab: blur, hipass, luma and chroma blur, denoising."},
    {2303, "Controls on the Lens, Adv.Lens, and Cropping tabs. Can affect resulting image resolution."},
    {2304, "Controls on the Stabilize, Adjust, and Output tabs. Can affect resulting image resolution."},
    {2305, "Controls on the ROI tab."},
    {kClearAll,
     "Clear all the checkboxes about affected subsystems, the prepset affects nothing --- helpful if it only "
     "affects one or two subsystems."},
    {kSetAll, "Turn on all the checkboxes, the prepset affects everything."},
    {0, nullptr},
};
ToolTipTable gConfigTips("psaff_ttips", kTips);

// Null until OnInit has stored the pointer, since a window's user data starts at zero and some
// messages arrive before WM_INITDIALOG.
PrepConfigParams* ParamsOf(HWND dlg) { return reinterpret_cast<PrepConfigParams*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

void Warn(HWND dlg, const char* text) { MessageBox(dlg, text, "Quillmere", MB_ICONEXCLAMATION); }

// Writes all six boxes, so those whose bit is absent are cleared: mask 5 checks 2300 and 2302
// only. Higher bits are ignored, and the default of -1 checks everything.
void CheckGroups(HWND dlg, int groups) {
  for (int k = 0; k < kGroups; ++k)
    SendDlgItemMessage(dlg, kFirstGroup + k, BM_SETCHECK, (groups >> k) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Names and descriptions longer than this are cut.
Str ItemText(HWND dlg, int id) {
  // The size passed on counts the terminator, so at most 4095 characters come through. Building
  // the result from c_str() drops the unused zeros behind the text.
  std::string text(4096, '\0');
  GetDlgItemText(dlg, id, text.data(), static_cast<int>(text.size()));
  return Str(text.c_str());
}

// Both rectangles are read before either button moves; otherwise the second move would use a
// position already changed. Only positions are exchanged, so each button keeps its size and its
// place in the tab order.
void SwapOkAndCancel(HWND dlg) {
  HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  if (!ok || !cancel) return;
  RECT a, b;
  GetWindowRect(ok, &a);
  GetWindowRect(cancel, &b);
  // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its parent's
  // client coordinates. The RECT is converted as two points.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&a), 2);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&b), 2);
  SetWindowPos(ok, nullptr, b.left, b.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(cancel, nullptr, a.left, a.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void OnInit(HWND dlg, PrepConfigParams* p) {
  // Stored before the controls are filled, because setting their text can send WM_COMMAND back
  // into the dialog procedure, which looks the parameters up here.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(p));
  AdjustDialogOnOpen(dlg, kPrepSetConfigDialog);
  SwapOkAndCancel(dlg);
  SetDlgItemText(dlg, kName, p->name.Text());
  SetDlgItemText(dlg, kDescription, p->description.Text());
  CheckGroups(dlg, p->groups);
  p->tooltips = CreateDialogToolTips(p->scene, kTips, dlg, 0);
  if (HWND name = GetDlgItem(dlg, kName)) {
    RECT r;
    GetWindowRect(name, &r);
    // Both calls work in screen coordinates, so the corner needs no conversion.
    SetCursorPos(r.right, r.bottom);
    SetFocus(name);
  }
  UIEventNotes::Post(kPrepSetConfigDialog, dlg, 4);
}

// Both checks come before the first write, so a refused OK leaves the caller's parameters as they
// were.
void OnOk(HWND dlg, PrepConfigParams* p) {
  Str name = ItemText(dlg, kName);
  if (!name.Text() || !*name.Text()) {
    Warn(dlg, "Please enter a prepset name.");
    return;
  }
  // The edited row goes along so that a set keeping its own name is not taken for a duplicate of
  // itself.
  if (p->scene->FindPrepSetByName(p->shot, name.Text(), p->row) >= 0) {
    Warn(dlg, "Name already exists, please enter a unique prepset name.");
    return;
  }
  p->name = name;
  p->description = ItemText(dlg, kDescription);
  p->description.ToCRLF();
  // Bits outside the six groups are carried over. Starting from -1 with only the first box
  // checked, the result is -64 | 1 = -63, not 1.
  int groups = p->groups & ~kAllGroups;
  for (int k = 0; k < kGroups; ++k)
    if (SendDlgItemMessage(dlg, kFirstGroup + k, BM_GETCHECK, 0, 0) == BST_CHECKED) groups |= 1 << k;
  p->groups = groups;
  EndDialog(dlg, 1);
}

}  // namespace

INT_PTR PrepSetConfigProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  PrepConfigParams* p = ParamsOf(dlg);
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dlg, reinterpret_cast<PrepConfigParams*>(lParam));
      // FALSE keeps the dialog manager from moving the focus away from the name box, where OnInit
      // put it.
      return FALSE;
    case WM_COMMAND: {
      if (!p) return FALSE;
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      switch (id) {
        case IDOK: OnOk(dlg, p); break;
        case IDCANCEL: EndDialog(dlg, 2); break;
        case kSetAll: CheckGroups(dlg, kAllGroups); break;
        case kClearAll: CheckGroups(dlg, 0); break;
        default: break;
      }
      // EndDialog only marks the dialog for closing, so dlg is still a valid window here after OK
      // or Cancel.
      UIEventNotes::Post(id, dlg, 2);
      return TRUE;
    }
    case WM_DESTROY:
      UIEventNotes::Post(kPrepSetConfigDialog, dlg, 5);
      if (p && p->tooltips) DestroyWindow(p->tooltips);
      // The parameters outlive the dialog, so the handle is cleared rather than left naming a
      // destroyed window.
      if (p) p->tooltips = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
