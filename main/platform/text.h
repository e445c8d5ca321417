// Text output with the context's font, text colour and alignment (Pango).
#pragma once

#include "platform/win32.h"

// A negative length runs to the terminator; invalid UTF-8 draws nothing (0).
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
// Lines end at carriage returns, line feeds are dropped. Answers the height
// of one line; DT_CALCRECT stores {0, 0, widest, line height} instead.
int DrawText(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);
// Lays the text out in the rectangle and draws it with the selected font and
// colour: carriage returns and line feeds break lines, DT_WORDBREAK wraps at
// the rectangle's width, DT_CENTER / DT_RIGHT align the lines, DT_VCENTER /
// DT_BOTTOM place the block; nothing is drawn outside the rectangle.
void BreakTextLines(HDC dc, LPCSTR text, const RECT* rect, UINT format);
