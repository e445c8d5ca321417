// Helpers shared by the standard control files.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/controls.h"
#include "platform/macwindow.h"

// The heap record of BUTTON, progress and COMBOBOX windows (userData2).
struct ControlHolder {
  GtkWidget* native = nullptr;
  GtkWidget* partner = nullptr;  // hidden radio partner: GTK cannot clear a radio alone
  int value = 0;                 // combo: the height before shrinking or visible items
  int suppress = 0;              // > 0 while the layer changes the control itself
  int checkState = 0;            // button: the check state the program knows (BST_*)
  COLORREF bar = CLR_DEFAULT;    // progress: the bar's and the trough's colours
  COLORREF trough = CLR_DEFAULT;
};

inline ControlHolder* HolderOf(HWND hwnd) {
  return hwnd ? static_cast<ControlHolder*>(hwnd->userData2) : nullptr;
}

// WM_COMMAND to the parent: wParam code << 16 | id, lParam the control.
void NotifyParent(HWND control, int code);
// Asks the parent for the control's text colour (WM_CTLCOLOR*); true and the
// colour when the parent set one.
bool AskControlColor(HWND control, UINT msg, COLORREF* text, COLORREF* background, LPARAM lParam);
// The client area as a view frame {0, 0, width, height}.
RECT ClientFrame(HWND hwnd);
// Adds the native widget over the client area of the window's view.
void AttachNative(HWND hwnd, GtkWidget* native);
// Every "&" removed.
std::string StripAmpersands(const char* text);
// Copies at most size - 1 bytes and the terminator; answers the bytes copied.
int CopyOut(const char* text, char* buffer, int size);
// Pango colour attributes over a label's whole text.
void SetLabelColor(GtkWidget* label, const COLORREF* color);
// A UTF-8-valid copy for GTK.
std::string ValidUtf8(const char* text);
// The text of a creation record's window name (null for an ordinal).
const char* CreationText(LPARAM lParam);
void RegisterControlClass(const char* name, UINT style, WNDPROC proc, HBRUSH background);
// The BS_ style of a BUTTON-class window (or a subclass), -1 for others.
int ButtonStyleOf(HWND hwnd);
