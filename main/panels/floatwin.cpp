/*
 * Gives tool dialogs a shared life cycle, with the differences supplied by a FloatingWindowKind:
 * template, scene slot and callbacks. ToggleFloatingWindow creates the dialog or asks it to close.
 * WM_INITDIALOG goes to Open, and later messages take the scene from the window's user data. Open
 * sets the scene's slot and CloseFloatingWindow clears it, so the slot tells whether the window
 * exists.
 */
#include "panels/floatwin.h"

#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

void ToggleFloatingWindow(QilI* s, HWND slot, int templateId, DLGPROC proc) {
  if (slot) {
    // In FloatingWindowProc this leads through DestroyWindow to CloseFloatingWindow, which empties
    // the slot.
    SendMessage(slot, WM_CLOSE, 0, 0);
    return;
  }
  CreateDialogParam(AppInstance, templateId, s->mainWindow, proc, reinterpret_cast<LPARAM>(s));
}

void OpenFloatingWindowState(HWND window, int menuId) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, menuId, 0, 1, window);
  RECT placed{};
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Accepts whatever opening the state recorded in the preset store.
  state.End();
}

void SaveFloatingWindowState(HWND window) {
  VuState state;
  if (VuCache::SaveWindowState(&TheVuCache, &state, window)) state.End();
}

void CloseFloatingWindow(QilI* s, HWND window, int templateId, HWND* slot) {
  VuCache::CloseWindowState(&TheVuCache, window);
  UIEventNotes::Post(templateId, window, 5);
  RemoveViewWindow(s, window);
  // A slot that already names another window is left alone.
  if (*slot == window) *slot = nullptr;
  SetWindowLongPtr(window, GWLP_USERDATA, 0);
}

namespace {

void Open(const FloatingWindowKind& kind, QilI* s, HWND hwnd) {
  // User data and slot come first, since setUp and later steps can send messages that need the
  // scene.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kind.templateId);
  s->*kind.slot = hwnd;
  kind.setUp(s, hwnd);
  // Moved before it is shown, so the window does not jump on screen.
  OpenFloatingWindowState(hwnd, kind.menuId);
  ShowWindow(hwnd, SW_SHOW);
  CreateDialogToolTips(s, kind.tips, hwnd, 1);
  AddViewWindow(s, hwnd);
  kind.refresh(s, hwnd);
  UIEventNotes::Post(kind.templateId, hwnd, 4);
}

}  // namespace

INT_PTR FloatingWindowProc(const FloatingWindowKind& kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Open(kind, reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!s) return 0;
  INT_PTR painted = 0;
  // Colour messages are answered before the switch, so the kind's callbacks do not see them.
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      kind.command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 1;
    case WMU_SPINNERNOTIFY:
      kind.spinner(s, hwnd, wParam);
      return 1;
    case WMU_PANELREFRESH:
    case WMU_VIEWREFRESH:
      kind.refresh(s, hwnd);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveFloatingWindowState(hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 1;
    case WM_DESTROY:
      CloseFloatingWindow(s, hwnd, kind.templateId, &(s->*kind.slot));
      return 0;
    default:
      return 0;
  }
}
