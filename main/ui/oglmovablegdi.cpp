// Drawing of the movable toolbars with GDI, for the camera view when it
// paints without OpenGL: the text style of the OpenGL picture in opaque
// colours. Brushes and pens are made for the call and deleted afterwards.
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "ui/oglmovable.h"

namespace {

// FillRect leaves out the right and bottom edges, so rectangles that share an edge don't overlap.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// In the text style a button shows the state of the first button with its id.
const OGLMovableButton* StateOf(const OGLMovableBar* bar, int id) {
  for (int i = 0; i < bar->buttons.Count(); ++i)
    if (bar->buttons[i]->id == id) return bar->buttons[i];
  return nullptr;
}

// Draws an open line through the points; count must be at least 1. The old pen is selected back
// first, because a pen must not be deleted while it is selected into a device context.
void Stroke(HDC dc, int width, COLORREF colour, const POINT* points, int count) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Panel(const OGLMovableBar* bar, HDC dc) {
  Fill(dc, bar->barRect, 0x323232);
  // COLORREF values read 0x00BBGGRR. As in the OpenGL picture, pressed (bit 1) comes before hot
  // (bit 2).
  Fill(dc, bar->gripRect, bar->gripFlags & 1 ? 0xFAFAFA : bar->gripFlags & 2 ? 0x808080 : 0x646464);
  Fill(dc, bar->closeRect, 0x646464);
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* b = bar->buttons[i];
    const OGLMovableButton* s = StateOf(bar, b->id);
    Fill(dc, b->rect, i % 2 == 0 ? 0x809A9A : 0x9A8080);
    // GDI fills are opaque, so the button's alpha is not used and the checked colour covers the
    // stripe completely.
    if (s->checked) Fill(dc, b->rect, s->colour);
    // The hot fill hides the pressed one. The white brush is a stock object, which needs no
    // deletion.
    if (s->hot)
      Fill(dc, b->rect, 0x8C8C8C);
    else if (s->pressed)
      FillRect(dc, &b->rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
}

void CrossAndOutline(const OGLMovableBar* bar, HDC dc) {
  // Red sits in the low byte: 0x6666FF is red 255 with green and blue 102, and the red fades from
  // pressed through hot to idle.
  const COLORREF cross = bar->closeFlags & 1 ? 0x6666FF : bar->closeFlags & 2 ? 0x6666CC : 0x66669A;
  const LONG r = bar->closeRect.right, c = (bar->closeRect.top + bar->closeRect.bottom) >> 1;
  const POINT down[] = {{r - 16, c - 4}, {r - 8, c + 4}}, up[] = {{r - 8, c - 4}, {r - 16, c + 4}};
  Stroke(dc, 2, cross, down, 2);
  Stroke(dc, 2, cross, up, 2);
  const RECT& b = bar->barRect;
  // The first corner is repeated to close the frame. LineTo omits its end pixel, but here the next
  // edge, or the first one, paints it.
  const POINT edges[] = {
      {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}};
  Stroke(dc, 1, 0xF4F4F4, edges, 5);
  const POINT stacked[] = {{b.left, bar->gripRect.bottom}, {b.right, bar->gripRect.bottom}};
  const POINT across[] = {{bar->gripRect.right, b.top}, {bar->gripRect.right, b.bottom}};
  Stroke(dc, 1, 0xF4F4F4, bar->stacked ? stacked : across, 2);
}

void Labels(const OGLMovableBar* bar, HDC dc) {
  const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  const COLORREF oldColour = SetTextColor(dc, 0xE0E0E0);
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* b = bar->buttons[i];
    if (b->state < 0) continue;
    // DrawText takes a writable rectangle, so it gets a copy and the bar's layout stays untouched.
    RECT r = b->rect;
    DrawText(dc, b->name.Text(), -1, &r, centred);
  }
  // The button labels above use whatever font the device context already holds; this font is for
  // the bar's name only. It belongs to the service and is deselected below, not deleted.
  HFONT font = ToolbarServices().barFont ? ToolbarServices().barFont(bar->largeFont) : nullptr;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  RECT grip = bar->gripRect;
  if (bar->stacked) {
    // A stacked bar's name starts 10 pixels in from the left, while the other layout centres it in
    // the grip.
    grip.left += 10;
    DrawText(dc, bar->name.Text(), -1, &grip, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else {
    DrawText(dc, bar->name.Text(), -1, &grip, centred);
  }
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColour);
}

}  // namespace

void OGLMovableBar::DrawGDI(const OGLMovableBar* bar, HDC dc) {
  // The order matters: the opaque panel fills would cover the cross, the outline and the labels if
  // they were drawn earlier.
  Panel(bar, dc);
  CrossAndOutline(bar, dc);
  Labels(bar, dc);
}
