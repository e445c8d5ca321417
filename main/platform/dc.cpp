// Device contexts and the graphics-context stack that window drawing uses.
#include "platform/dc.h"

#include <cairo.h>

#include <vector>

namespace {

// One suspended level of drawing: cr is the context being drawn to, while stroke is the colour of
// the pass outside it, kept for PopGraphicsContext to put back.
struct GraphicsState {
  cairo_t* cr;
  MacColor stroke;
};
std::vector<GraphicsState> gContexts;
MacColor gStroke{0, 0, 0, 1};

MacColor ColorOrInvalid(HDC dc, MacColor MacDC::*field, bool* ok) {
  *ok = dc != nullptr;
  return dc ? dc->*field : MacColor{};
}

}  // namespace

void PushGraphicsContext(cairo_t* cr) {
  // Each drawing pass starts with its own graphics state, as a view's does.
  gContexts.push_back(GraphicsState{cr, gStroke});
  gStroke = MacColor{0, 0, 0, 1};
}

void PopGraphicsContext() {
  if (gContexts.empty()) return;
  gStroke = gContexts.back().stroke;
  gContexts.pop_back();
}

cairo_t* CurrentGraphicsContext() { return gContexts.empty() ? nullptr : gContexts.back().cr; }

void SetStrokeColor(const MacColor& c) { gStroke = c; }
MacColor StrokeColor() { return gStroke; }

// Overwrites the whole record without destroying bitmapCairo, so a context that already has one
// must go through ReleaseDCColors first.
void InitDC(MacDC* dc, HWND hwnd) {
  *dc = MacDC{};
  dc->hwnd = hwnd;
  dc->bkColor = MacColor{1, 1, 1, 1};
  dc->bkMode = OPAQUE;
  dc->textColor = MacColor{0, 0, 0, 1};
  dc->textNSColor = dc->textColor;
  // While the stock bitmap is selected, DrawingTarget sends drawing to the current graphics
  // context instead of a bitmap.
  dc->bitmap = StockBitmap();
  dc->brush = static_cast<MacBrush*>(GetStockObject(WHITE_BRUSH));
  dc->font = static_cast<MacFont*>(GetStockObject(DEFAULT_GUI_FONT));
  dc->pen = static_cast<MacPen*>(GetStockObject(BLACK_PEN));
}

void ReleaseDCColors(MacDC* dc) {
  if (dc && dc->bitmapCairo) {
    cairo_destroy(dc->bitmapCairo);
    dc->bitmapCairo = nullptr;
  }
}

// Each call allocates a fresh record that the caller must hand to ReleaseDC; colours or objects
// set on one do not carry over to the next.
HDC GetDC(HWND hwnd) {
  auto* dc = new MacDC;
  InitDC(dc, hwnd);
  return dc;
}

HDC CreateCompatibleDC(HDC dc) {
  auto* m = new MacDC;
  InitDC(m, dc ? dc->hwnd : nullptr);
  return m;
}

int ReleaseDC(HWND, HDC dc) {
  if (dc) {
    ReleaseDCColors(dc);
    delete dc;
  }
  return 1;
}

BOOL DeleteDC(HDC dc) {
  ReleaseDC(nullptr, dc);
  return FALSE;
}

// Returns the object replaced, so that the caller can select it back; the context does not take
// ownership. A null argument or an unknown kind gives null and changes nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  auto* obj = static_cast<MacGDIObject*>(object);
  HGDIOBJ previous = nullptr;
  switch (obj->GetKind()) {
    case kGdiBitmap:
      previous = dc->bitmap;
      // The cached cairo context draws on the old bitmap's surface. If it were kept, DrawingTarget
      // would go on returning it after the switch; selecting the same bitmap again keeps it.
      if (dc->bitmap != obj && dc->bitmapCairo) {
        cairo_destroy(dc->bitmapCairo);
        dc->bitmapCairo = nullptr;
      }
      dc->bitmap = static_cast<MacBitmap*>(obj);
      break;
    case kGdiBrush:
      previous = dc->brush;
      dc->brush = static_cast<MacBrush*>(obj);
      break;
    case kGdiFont:
      previous = dc->font;
      dc->font = static_cast<MacFont*>(obj);
      break;
    case kGdiPen:
      previous = dc->pen;
      dc->pen = static_cast<MacPen*>(obj);
      // The stroke colour belongs to the current drawing pass, not to this device context, so it
      // stays in force for others until it is set again or the pass is pushed or popped.
      SetStrokeColor(dc->pen->nsColor);
      break;
    default:
      return nullptr;
  }
  return previous;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

COLORREF GetBkColor(HDC dc) {
  bool ok;
  MacColor c = ColorOrInvalid(dc, &MacDC::bkColor, &ok);
  return ok ? RefFromColor(c) : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  COLORREF previous = RefFromColor(dc->bkColor);
  dc->bkColor = ColorFromRef(color);
  return previous;
}

COLORREF GetTextColor(HDC dc) {
  bool ok;
  MacColor c = ColorOrInvalid(dc, &MacDC::textColor, &ok);
  return ok ? RefFromColor(c) : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  COLORREF previous = RefFromColor(dc->textColor);
  dc->textColor = ColorFromRef(color);
  dc->textNSColor = dc->textColor;
  return previous;
}

UINT GetTextAlign(HDC dc) { return dc ? dc->textAlign : CLR_INVALID; }

UINT SetTextAlign(HDC dc, UINT align) {
  if (!dc) return CLR_INVALID;
  UINT previous = dc->textAlign;
  dc->textAlign = align;
  return previous;
}

// A selected bitmap of the program's own wins over the window being drawn. Its cairo context is
// made on first use and kept until another bitmap is selected or the device context is released.
// Null means there is nothing to draw on: no device context, no bitmap surface, or no pass pushed.
cairo_t* DrawingTarget(MacDC* dc) {
  if (!dc) return nullptr;
  if (dc->bitmap && !dc->bitmap->stock) {
    cairo_surface_t* s = BitmapSurfaceForDrawing(dc->bitmap);
    if (!s) return nullptr;
    if (!dc->bitmapCairo) dc->bitmapCairo = cairo_create(s);
    return dc->bitmapCairo;
  }
  return CurrentGraphicsContext();
}
