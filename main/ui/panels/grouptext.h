// "Groupr", a titled double frame around a group of controls, and "Textr", a
// text label: the templates' group boxes and static texts, drawn in the
// user-interface colours and fonts so that they follow the colour scheme.
#pragma once

#include "core/base/win32.h"

// "Textr" style bits (the low byte of the window style).
enum : DWORD {
  kTextrCentre = 0x01,  // centred both ways
  kTextrRight = 0x02,   // right-aligned (wins over centred)
  kTextrRed = 0x04,     // red while enabled
  kTextrBold = 0x08,    // bold in the highlight colour while enabled
};

// How a "Textr" of this style draws: the bold UI font or the plain one, the
// text colour, and the format its lines are laid out with.
struct TextrLook {
  bool bold;
  COLORREF colour;
  UINT format;
};
TextrLook TextrLookOf(DWORD style, bool enabled);
// The font a "Textr" of that look draws `text` with in its client rectangle:
// the UI font, made smaller while a word is wider than the rectangle or the
// broken lines are taller than it. `dc` keeps the font it had.
HFONT TextrFont(HDC dc, const TextrLook& look, const char* text, const RECT& client);

LRESULT GrouprWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TextrWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers both window classes; the application entry calls it at start-up.
void RegisterGroupAndTextControls();
