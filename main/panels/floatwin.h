// What a panel's floating tool windows share: at most one of each, in a
// slot of the scene interface, toggled by a button or a menu command,
// owned by the main window, keeping where it was last left in its view
// state. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ToolTipRow;

// One kind of floating tool window: its template, its slot in the scene
// interface and what its dialog procedure does with the scene.
struct FloatingWindowKind {
  int templateId;
  int menuId;  // the view state's window kind
  HWND QilI::*slot;
  const ToolTipRow* tips;
  // The window's own controls, before it is placed and shown.
  void (*setUp)(QilI* scene, HWND window);
  void (*command)(QilI* scene, HWND window, int id, int code);
  void (*spinner)(QilI* scene, HWND window, WPARAM wParam);  // WMU_SPINNERNOTIFY
  void (*refresh)(QilI* scene, HWND window);  // WMU_PANELREFRESH, WMU_VIEWREFRESH
};

// The dialog procedure of such a window. WM_INITDIALOG (lParam the scene
// interface) stores the scene, adjusts the dialog, fills the slot, sets the
// controls up, moves the window to its saved place, shows it, gives it its
// tooltips, adds it to the scene's window list, refreshes it and posts the
// opening note. Commands are wrapped in the UI notes
// command start and done, the preference colours, the saved placement,
// WM_CLOSE destroying the window and WM_DESTROY as CloseFloatingWindow.
// 1 for what it handled, 0 for WM_DESTROY, WMU_SAVEVIEWSTATE and the rest.
INT_PTR FloatingWindowProc(const FloatingWindowKind& kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Closes the window in the slot when there is one, else creates it from the
// template (owner: the main window; parameter: the scene interface). The
// dialog procedure fills the slot.
void ToggleFloatingWindow(QilI* scene, HWND slot, int templateId, DLGPROC proc);
// Opens (creating when missing) the window's view state of that kind and
// moves the window to its saved top-left corner, keeping its size, when
// the saved placement is valid (left below right).
void OpenFloatingWindowState(HWND window, int menuId);
// On WMU_SAVEVIEWSTATE: records the window's placement.
void SaveFloatingWindowState(HWND window);
// On WM_DESTROY: the view state forgets the window, the closing note is
// posted for the template, the window leaves the scene's window list and
// its slot, and its record no longer names the scene.
void CloseFloatingWindow(QilI* scene, HWND window, int templateId, HWND* slot);
