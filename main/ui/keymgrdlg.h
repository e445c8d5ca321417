// The "Keyboard Manager" dialog: picks a context, a key with its modifiers
// and the action it runs; works on the key map directly (no undo), and only
// Save writes the key file.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kKeyMgrDialog = 140;

// The main menu's "Edit Keyboard Map": runs the dialog modally, then shows
// the new keys on the menu bar.
void EditKeyboardMap(QilI* scene);
INT_PTR KeyMgrDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
