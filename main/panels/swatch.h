// The swatch: the small colour field of the dialogs ("Swatch"). A left click
// released on it opens the colour chooser and tells the parent with
// WM_COMMAND code 0 (also when the chooser was cancelled); a right click
// tells it with code 1 (also when disabled). The owner keeps the colour in
// the record, which is the window's user data. Main thread only.
#pragma once

#include "core/base/win32.h"

struct Swatch {
  COLORREF colour = 0xE08080;  // 0x00BBGGRR
  HWND window = nullptr;
  HWND parent = nullptr;  // receives the notifications
  HWND owner = nullptr;   // the chooser's owner: the creating dialog sets it
  int id = 0;
  int pressed = 0;   // the left button went down here and is still down
  int disabled = 0;  // left clicks are ignored
};

// The record of a swatch window, or null for any other window.
Swatch* SwatchOf(HWND window);
LRESULT SwatchWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetSwatchColor(HWND swatch, COLORREF color);  // redraws when it changes
COLORREF GetSwatchColor(HWND swatch);
// The colour chooser's owner; a click before it is set is a programming error.
void SetSwatchChooserOwner(HWND swatch, HWND owner);
// Registers the "Swatch" class; a second call does nothing.
void RegisterSwatch();
