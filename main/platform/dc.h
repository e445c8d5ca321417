// Device contexts. A context carries the drawing state; it draws into its
// selected bitmap when one (other than the stock 1 x 1) is selected, else into
// the current graphics context (a view's drawing pass).
#pragma once

#include "platform/gdi.h"
#include "core/base/win32.h"

typedef struct _cairo cairo_t;

struct MacDC {
  HWND hwnd;
  uint8_t paintFlag;
  int32_t posX, posY;
  MacColor bkColor;
  int32_t bkMode;
  uint32_t textAlign;
  MacColor textColor;
  MacColor textNSColor;
  MacBitmap* bitmap;
  MacBrush* brush;
  MacFont* font;
  MacPen* pen;
  cairo_t* bitmapCairo;  // drawing context on `bitmap`, made on demand
};

HDC GetDC(HWND hwnd);
HDC CreateCompatibleDC(HDC dc);
int ReleaseDC(HWND hwnd, HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int SetBkMode(HDC dc, int mode);
COLORREF GetBkColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
UINT GetTextAlign(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);

// Shared by GetDC, BeginPaint and class-owned contexts.
void InitDC(MacDC* dc, HWND hwnd);
void ReleaseDCColors(MacDC* dc);

// The graphics context that window drawing goes to; views push theirs for a
// drawing pass. Null outside drawing passes (window drawing is then dropped).
void PushGraphicsContext(cairo_t* cr);
void PopGraphicsContext();
cairo_t* CurrentGraphicsContext();
// The stroke colour of the current graphics state (set by selecting a pen,
// and by text output for its duration).
void SetStrokeColor(const MacColor& c);
MacColor StrokeColor();

// Where this context draws: its bitmap's context or the current graphics
// context; null when there is nowhere to draw.
cairo_t* DrawingTarget(MacDC* dc);
