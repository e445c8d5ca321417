// The "Keyboard Manager" dialog: picks a context, a key with its modifiers
// and the action it runs; works on the key map directly (no undo), and only
// Save writes the key file.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kKeyMgrDialog = 140;

// What the editor calls on the floors above, installed at start-up; null
// ones do nothing.
struct KeyMgrDialogHooks {
  // The dialog font and the translation of its texts, at WM_INITDIALOG.
  void (*adjustOnOpen)(HWND dialog, int templateId) = nullptr;
  // The tooltips of the main window's tool bar 0 or 1, with their keys.
  void (*updateBarTips)(QilI* scene, int bar) = nullptr;
};
void InstallKeyMgrDialogHooks(const KeyMgrDialogHooks& hooks);

// The main menu's "Edit Keyboard Map": runs the dialog modally, then shows
// the new keys on the menu bar, the open control panel's tooltips and the
// tool bars' tooltips.
void EditKeyboardMap(QilI* scene);
INT_PTR KeyMgrDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
