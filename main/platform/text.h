// Text output with the context's font, text colour and alignment (Pango).
#pragma once

#include "core/base/win32.h"

// A negative length runs to the terminator; invalid UTF-8 draws nothing (0).
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
// The first `length` bytes (a negative length runs to the terminator).
// Lines end at carriage returns, line feeds are dropped. Answers the height
// of one line; DT_CALCRECT stores {0, 0, widest, line height} instead.
int DrawText(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);
// Multi-line text with the selected font and colour: lines end at carriage
// returns (line feeds are dropped; DT_SINGLELINE keeps the text as one
// line), DT_WORDBREAK wraps lines wider than the rectangle at spaces or
// else between characters, DT_CENTER / DT_RIGHT align each line, DT_VCENTER
// / DT_BOTTOM place the block, and a left-aligned line's tabs advance to
// multiples of the width of "02345678". Answers the height of all lines.
// With DT_CALCRECT nothing is drawn and *rect becomes {0, 0, widest, total
// height}; otherwise *rect is only read and nothing is drawn outside it.
int BreakTextLines(HDC dc, LPCSTR text, RECT* rect, UINT format);
int BreakTextLines(HDC dc, LPCSTR text, const RECT* rect, UINT format);
