// GDI objects: bitmaps, brushes, fonts and pens. Handles are the objects'
// addresses and are not validated; stock objects are never deleted.
#pragma once

#include "platform/kernel.h"
#include "core/base/win32.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;

// A colour as the window system keeps it: 0..1 floats.
struct MacColor {
  float red, green, blue, alpha;
};
MacColor ColorFromRef(COLORREF c);  // alpha 1
COLORREF RefFromColor(const MacColor& c);

enum { kGdiBitmap = 0, kGdiBrush = 1, kGdiFont = 2, kGdiPen = 4 };

class MacGDIObject : public MacObject {
public:
  MacGDIObject() { refCount = 0; }
  bool stock = false;
};

// Pixels are red, green, blue, alpha bytes, not premultiplied, rows without
// padding, the first row in memory the bottom row of the picture. Drawing
// into the bitmap goes through a Cairo surface that is converted from and
// back to these pixels when needed (see BitmapPixels).
class MacBitmap : public MacGDIObject {
public:
  ~MacBitmap() override;
  int GetKind() const override { return kGdiBitmap; }
  int GetObjectInfo(int size, void* out) override;

  int Width() const { return header ? header->biWidth : 0; }
  int Height() const { return header ? (header->biHeight < 0 ? -header->biHeight : header->biHeight) : 0; }

  BITMAPINFOHEADER* header = nullptr;  // owned, with room for a colour table when bpp <= 8
  cairo_surface_t* image = nullptr;    // premultiplied copy for drawing and blits
  uint8_t* pixels = nullptr;           // owned
  uint8_t* pixels2x = nullptr;         // owned, double resolution, or null
  cairo_surface_t* image2x = nullptr;  // pixels2x for drawing, device scale 2
  int32_t stride = 0;                  // width * 4
  // True while `image` holds drawing that `pixels` does not have yet.
  bool imageNewer = false;
};

class MacBrush : public MacGDIObject {
public:
  int GetKind() const override { return kGdiBrush; }
  MacColor color{};     // as made, alpha 1 (0 for NULL_BRUSH)
  MacColor nsColor{};   // what is painted: clear for the colour 0xFFFFFFFF
};

class MacFont : public MacGDIObject {
public:
  ~MacFont() override;
  int GetKind() const override { return kGdiFont; }
  int GetObjectInfo(int size, void* out) override;
  PangoFontDescription* nsFont = nullptr;  // null for the stock font
  bool slanted = false;  // italic asked of a family without an italic face
  LOGFONT logFont{};
};

class MacPen : public MacGDIObject {
public:
  int GetKind() const override { return kGdiPen; }
  int32_t penStyle = 0;
  int32_t width = 1;
  MacColor color{};
  MacColor nsColor{};
};

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
// Pen styles beyond PS_SOLID: a null pen strokes nothing, so shapes drawn
// with it are only filled.
#define PS_NULL 5
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lf);
// bits (may be null) are a DIB of that depth without colour table.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Takes over the double-resolution pixels (2 x width by 2 x height).
BOOL SetBitmapBits2x(HBITMAP bitmap, uint8_t* pixels2x);
// GetObject: the object's description (BITMAP, LOGFONT); null buffer asks the size.
int GetObject(HGDIOBJ object, int size, void* buffer);

// Converts a device-independent bitmap into the bitmap's pixels: rows of the
// published DIB stride, bottom-up for a positive height; 1, 4, 8, 24, 32 bpp.
void CopyFromDIB(MacBitmap* bitmap, const void* bits, const RGBQUAD* colorTable);
// Makes sure the pixels exist; false when they cannot.
bool MakeImage(MacBitmap* bitmap);
// The pixels with every drawing done so far; the caller may rewrite them and
// the next drawing or copy uses the new values.
uint8_t* BitmapPixels(MacBitmap* bitmap);
// A premultiplied Cairo surface of the picture, top row first (borrowed).
cairo_surface_t* BitmapSurfaceForReading(MacBitmap* bitmap);
// The surface to draw into; marks the surface newer than the pixels.
cairo_surface_t* BitmapSurfaceForDrawing(MacBitmap* bitmap);
// The picture to copy from onto a target of the given device scale: the
// double-resolution pixels (a surface of the bitmap's logical size at device
// scale 2) when the bitmap has them and the target is high-resolution, else
// BitmapSurfaceForReading.
cairo_surface_t* BitmapSurfaceForTarget(MacBitmap* bitmap, cairo_t* target);
// The stock 1 x 1 bitmap new contexts start with.
MacBitmap* StockBitmap();
