// The line list BreakTextLines lays out, for its tests.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"

// The lines of `text` after splitting and, with DT_WORDBREAK, wrapping to
// `avail` pixels as measured on dc.
std::vector<std::string> BreakTextLayout(HDC dc, const char* text, int avail, UINT format);

// How far a tab moves the pen past a piece of pieceWidth pixels: to the
// next multiple of unit beyond the piece's end; an empty piece (two tabs in
// a row) moves nothing.
int TabAdvance(int pieceWidth, int unit);
