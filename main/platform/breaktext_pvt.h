// The line list BreakTextLines lays out, for its tests.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"

// The lines of `text` after splitting and, with DT_WORDBREAK, wrapping to
// `avail` pixels as measured on dc.
std::vector<std::string> BreakTextLayout(HDC dc, const char* text, int avail, UINT format);
