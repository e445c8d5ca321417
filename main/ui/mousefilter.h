// The program's mouse pre-filter (Alt remapping, sticky buttons) for the
// views' window procedures: its settings live above the views, so start-up
// installs it.
#pragma once

#include "core/base/win32.h"

// It may rewrite the message and its button bits in place; 0 swallows the
// message. Null passes everything.
typedef int (*MouseFilterHook)(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam);
extern MouseFilterHook TheMouseFilterHook;

// Sticky buttons (Window > Click-on/Click-off): a click holds its button
// down until the next. Down here so the Window menu's mark reads it.
extern bool StickyButtonsEnabled;
