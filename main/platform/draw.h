// GDI drawing primitives in client coordinates. No raster operations,
// clipping regions or mapping modes.
#pragma once

#include "core/base/win32.h"

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// Square caps, both ends included, on pixel centres.
BOOL LineTo(HDC dc, int x, int y);
// Filled with the brush, stroked open (the closing edge is not stroked).
BOOL Polygon(HDC dc, const POINT* points, int count);
// Replaces the pixels (alpha included); NULL_BRUSH draws nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Paints only the background rectangle in the background colour.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int* spacing);
// Source-over copy of the source context's bitmap; the raster operation is
// not used.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource,
            int ySource, DWORD rop);
int SetStretchBltMode(HDC dc, int mode);
// Scaled copy at SourceConstantAlpha / 255; the bitmap's own alpha applies.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int xSource,
                int ySource, int widthSource, int heightSource, BLENDFUNCTION blend);
BOOL ImageList_Draw(void* imageList, int index, HDC dc, int x, int y, UINT flags);
