// The software back end of the camera view's layers: GDI pens, brushes and
// text of the platform layer into the paint device context.
#include <cmath>
#include <tuple>

#include "camview/camlayers.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/gdicache.h"
#include "platform/text.h"

namespace {

CamFontSource gFontSource = nullptr;

struct DashTarget {
  HDC dc;
};
void DrawDash(void* ctx, double x0, double y0, double x1, double y1, int parity) {
  // Parity 1 is the off stretch of the pattern: nothing is drawn and the background shows through.
  if (parity) return;
  HDC dc = static_cast<DashTarget*>(ctx)->dc;
  MoveToEx(dc, static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), nullptr);
  LineTo(dc, static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
}

// Selects the layer font for the call and puts the previous one back.
class FontIn {
 public:
  FontIn(HDC dc, bool bold) : dc_(dc) {
    HFONT font = CamLayerFont(bold);
    // A null font leaves the context's current font selected, and old_ stays null so the
    // destructor restores nothing.
    old_ = font ? SelectObject(dc, font) : nullptr;
  }
  ~FontIn() {
    if (old_) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace

HPEN CamCachedPen(COLORREF colour, int width) {
  // The static cache outlives the call, so its key must hold everything that CreatePen is given
  // apart from the fixed style.
  static GdiObjectCache<std::tuple<COLORREF, int>, HPEN> pens;
  return pens.Get({colour, width}, [&] { return CreatePen(PS_SOLID, width, colour); });
}

HBRUSH CamCachedBrush(COLORREF colour) {
  static GdiObjectCache<COLORREF, HBRUSH> brushes;
  return brushes.Get(colour, [&] { return CreateSolidBrush(colour); });
}

void InstallCamFontSource(CamFontSource source) { gFontSource = source; }
// Answers null until a source is installed, which FontIn takes as keeping the current font.
HFONT CamLayerFont(bool bold) { return gFontSource ? gFontSource(bold) : nullptr; }

void CamGdiSink::Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) {
  if (n < 2) return;
  // Width 0 gives a pen one pixel wide. A width of 0.4 rounds to 0 and 1.5 rounds to 2.
  HGDIOBJ old = SelectObject(dc, CamCachedPen(colour, static_cast<int>(std::lround(width))));
  if (dashed) {
    DashTarget t{dc};
    DashPolyline(pts, n, 8, DrawDash, &t);
  } else {
    MoveToEx(dc, pts[0].x, pts[0].y, nullptr);
    for (int i = 1; i < n; ++i) LineTo(dc, pts[i].x, pts[i].y);
  }
  // Puts the earlier pen back, so the shared cached pen does not stay selected after the call.
  SelectObject(dc, old);
}

void CamGdiSink::FillBox(int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, CamCachedBrush(colour));
}

void CamGdiSink::Ellipse(const RECT& box, COLORREF colour) {
  HGDIOBJ oldPen = SelectObject(dc, CamCachedPen(colour, 0));
  // Ellipse fills with the selected brush, so the null brush is what keeps the inside unpainted.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  ::Ellipse(dc, box.left, box.top, box.right, box.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

SIZE CamGdiSink::MeasureText(const char* text, bool bold) {
  FontIn font(dc, bold);
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT grows the rectangle to the text and draws nothing. DT_NOPREFIX keeps an ampersand
  // as a character, as TextInBox does, so the measured size fits what is drawn.
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void CamGdiSink::TextAt(int x, int y, const char* text, COLORREF colour, bool bold) {
  FontIn font(dc, bold);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // Alignment, colour and background mode stay set in the context after the call; only the font is
  // put back.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOut(dc, x, y, text, static_cast<int>(strlen(text)));
}

void CamGdiSink::TextInBox(const RECT& box, const char* text, COLORREF colour, bool centred) {
  FontIn font(dc, false);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT r = box;
  DrawText(dc, text, -1, &r, DT_NOPREFIX | (centred ? DT_CENTER | DT_VCENTER : 0));
}
