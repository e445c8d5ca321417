// The user's interface colours as drawing objects: cached pens and brushes
// of colour preference n (the colour list preference, 0x00BBGGRR), made
// again when the colour changes, and the same colours as float triples for
// the OpenGL views. Also the colouring every panel and dialog shares: the
// background of colour 88 ("UI Background") and text of colour 89 ("UI
// Text"). Main thread only; the cache owns every object it hands out.
#pragma once

#include "core/base/win32.h"

// A solid pen of colour n and width w; the last width asked for wins (one
// pen per colour). The caller never deletes it. n must not be negative.
HPEN GetPrefPen(int colour, int width);
// A solid brush of colour n, shared until the colour changes; the caller
// never deletes it. n must not be negative.
HBRUSH GetPrefBrush(int colour);
// Drops the pen and brush of colour n (nothing for a negative n) and
// refreshes its OpenGL triple; called after a colour preference changes.
void ReleasePrefBrush(int colour);
// Deletes every cached pen and brush, and the sound PlaySound keeps loaded;
// at program end.
void ReleaseAllPrefBrushes();
// Rebuilds the OpenGL colours from the preference store: at start-up, when
// an OpenGL view makes its context, and after the preferences change.
void UpdateGLColorTable();

struct GLPrefColor {
  float red, green, blue;
};
// The OpenGL colour table: GLPrefColorCount entries, indexed by colour
// number. A reader must stay below the count.
int GLPrefColorCount();
const GLPrefColor* GLPrefColors();

// The cache's entry for colour n, for the tests: -1 when nothing is cached.
struct PrefColorEntry {
  int color = -1;
  HPEN pen = nullptr;
  int penWidth = 0;
  HBRUSH brush = nullptr;
};
int PrefColorCacheCount();
int PrefColorCacheCapacity();
const PrefColorEntry* PrefColorCacheEntry(int colour);

// Paints a panel or dialog the program's way: WM_PAINT only validates,
// WM_ERASEBKGND fills with the background colour, and the control-colour
// messages (WM_CTLCOLOREDIT to WM_CTLCOLORSTATIC) set the text colour on
// the background and answer the background brush. True when `msg` was one
// of them; `answer` is then what the dialog procedure returns.
bool HandlePrefColourMessage(HWND dlg, UINT msg, WPARAM wParam, INT_PTR* answer);
