// Drawing of the movable toolbars with OpenGL: text bars as a dark
// translucent panel with tinted buttons, a red cross and an outline; icon
// bars as their icons only.
#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

#include "ui/oglfont.h"
#include "ui/oglicons.h"
#include "ui/oglmovable.h"

namespace {

// Only emits a colour and four vertices, so it has to run between glBegin(GL_QUADS) and glEnd.
// Later quads blend over earlier ones, which makes the call order the stacking order.
void Quad(const RECT& r, float red, float green, float blue, float alpha) {
  glColor4f(red, green, blue, alpha);
  glVertex2f(static_cast<float>(r.left), static_cast<float>(r.top));
  glVertex2f(static_cast<float>(r.right), static_cast<float>(r.top));
  glVertex2f(static_cast<float>(r.right), static_cast<float>(r.bottom));
  glVertex2f(static_cast<float>(r.left), static_cast<float>(r.bottom));
}

void Line(double x0, double y0, double x1, double y1) {
  glVertex2d(x0, y0);
  glVertex2d(x1, y1);
}

// In text bars a button shows the state of the first button with its id.
const OGLMovableButton* StateOf(const OGLMovableBar* bar, int id) {
  // SetPressed and SetHot write only to the first button with an id, so a second button sharing
  // that id would otherwise never light up.
  for (int i = 0; i < bar->buttons.Count(); ++i)
    if (bar->buttons[i]->id == id) return bar->buttons[i];
  return nullptr;
}

// Centres in height only: x goes to DrawText unchanged. With e[1] = -10, e[3] = 2 and cy = 20 the
// baseline lands at 20 + 4 + 1 = 25.
void DrawCentred(const OGLFont* font, const char* text, double x, double cy) {
  double e[4];
  OGLFont::MeasureText(font, text, e);
  OGLFont::DrawText(font, text, x, cy - (e[1] + e[3]) / 2 + 1);
}

void DrawTextBar(const OGLMovableBar* bar, float lineWidth) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  Quad(bar->barRect, 0.2f, 0.2f, 0.2f, 0.9f);
  // Bit 1 is pressed and bit 2 is hot; pressed wins when both are set.
  if (bar->gripFlags & 1) Quad(bar->gripRect, 1, 1, 1, 0.6f);
  else if (bar->gripFlags & 2) Quad(bar->gripRect, 0.5f, 0.5f, 0.5f, 0.5f);
  else Quad(bar->gripRect, 0.4f, 0.4f, 0.4f, 0.4f);
  Quad(bar->closeRect, 0.4f, 0.4f, 0.4f, 0.4f);
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* b = bar->buttons[i];
    const OGLMovableButton* s = StateOf(bar, b->id);
    if (i % 2 == 0) Quad(b->rect, 0.6f, 0.6f, 0.5f, 0.4f);
    else Quad(b->rect, 0.5f, 0.5f, 0.6f, 0.4f);
    // The colour is unpacked from the low byte up: 0x00FF8000 gives red 0, green 128/255 and blue
    // 1. The tint lies over the stripe, which shows through when alpha is below 1.
    if (s->checked)
      Quad(b->rect, (s->colour & 255) / 255.0f, (s->colour >> 8 & 255) / 255.0f, (s->colour >> 16 & 255) / 255.0f,
           s->alpha);
    // Hot wins over pressed here, unlike the grip. A press still shows because the mouse code
    // clears the hot flag when it sets the pressed one.
    if (s->hot) Quad(b->rect, 0.5f, 0.5f, 0.5f, 0.5f);
    else if (s->pressed) Quad(b->rect, 1, 1, 1, 0.6f);
  }
  glEnd();

  if (bar->closeFlags & 1) glColor3f(0.95f, 0.4f, 0.4f);
  else if (bar->closeFlags & 2) glColor3f(0.8f, 0.4f, 0.4f);
  else glColor3f(0.6f, 0.4f, 0.4f);
  // Line width and smoothing can't be changed between glBegin and glEnd, so the cross gets a batch
  // of its own, apart from the thin outline.
  glLineWidth(lineWidth * 2.5f);
  glEnable(GL_LINE_SMOOTH);
  // The cross is 8 by 8 pixels, held to the right edge. A close box with right 100, top 0 and
  // bottom 20 gives c = 10 and strokes between (84, 6) and (92, 14).
  const double r = bar->closeRect.right, c = (bar->closeRect.top + bar->closeRect.bottom) >> 1;
  glBegin(GL_LINES);
  Line(r - 16, c - 4, r - 8, c + 4);
  Line(r - 8, c - 4, r - 16, c + 4);
  glEnd();
  glLineWidth(lineWidth);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);

  const RECT& b = bar->barRect;
  glColor3f(0.95f, 0.95f, 0.95f);
  glBegin(GL_LINES);
  Line(b.left, b.top, b.right, b.top);
  Line(b.right, b.top, b.right, b.bottom);
  Line(b.right, b.bottom, b.left, b.bottom);
  Line(b.left, b.bottom, b.left, b.top);
  // The divider follows the grip's inner edge: below it in a stacked bar, to its right otherwise.
  if (bar->stacked) Line(b.left, bar->gripRect.bottom, b.right, bar->gripRect.bottom);
  else Line(bar->gripRect.right, b.top, bar->gripRect.right, b.bottom);
  glEnd();

  if (!bar->font) return;
  OGLFont* font = bar->font;
  // The font is not owned by the bar, so its modulate value is put back at the end.
  const int32_t modulate = font->modulate;
  font->modulate = 1;
  OGLFont::BeginText(font);
  glColor3f(0.9f, 0.9f, 0.9f);
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* btn = bar->buttons[i];
    // A negative state drops only the label; the button's quad was already drawn above.
    if (btn->state < 0) continue;
    double e[4];
    OGLFont::MeasureText(font, btn->name.Text(), e);
    // Shifts the start so that the middle of the text meets the middle of the button: a rect from
    // 100 to 160 with e[0] = 1 and e[2] = 41 starts at 130 - 21 = 109.
    DrawCentred(font, btn->name.Text(), (btn->rect.left + btn->rect.right) / 2.0 - (e[0] + e[2]) / 2,
                (btn->rect.top + btn->rect.bottom) / 2.0);
  }
  Str grip;
  grip.AppendChar('\x0f');
  grip.AppendStr(bar->name);
  DrawCentred(font, grip.Text(), bar->gripRect.left + 10, (bar->gripRect.top + bar->gripRect.bottom) / 2.0);
  // The two pops below have no push in this function, so a return added after BeginText would skip
  // them and leave the text state in force.
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopClientAttrib();
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
  font->modulate = modulate;
}

int BaseIcon(const OGLMovableButton* b) {
  // A disabled button without a disabled icon falls through to the hot, checked or normal one. A
  // result of -1 means no base icon is drawn.
  if (b->state <= 0 && b->disabledIcon >= 0) return b->disabledIcon;
  if (b->hot && b->hotIcon >= 0) return b->hotIcon;
  return b->checked ? b->checkedIcon : b->normalIcon;
}

int OverlayIcon(const OGLMovableButton* b) {
  const int n = b->overlayIcons.Count();
  if (n == 0 || b->overlayIndex < 0 || b->overlayIndex >= n || b->overlayIcons[b->overlayIndex] < 0) return -1;
  // A single overlay is dropped when the button is disabled and has its own disabled icon; with
  // several overlays the chosen one stays.
  if (b->state == 0 && n == 1 && b->disabledIcon >= 0) return -1;
  return b->overlayIcons[b->overlayIndex];
}

void DrawIconBar(const OGLMovableBar* bar) {
  if (!bar->icons) return;
  OGLIcons::BeginBatch(bar->icons->texture);
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* b = bar->buttons[i];
    if (b->state < 0) continue;
    // Rounding the centre keeps an odd-sized button off half pixels: edges 10 and 33 give 21.5,
    // which becomes 22 before the offset is added.
    const double x = std::nearbyint((b->rect.left + b->rect.right) * 0.5) + bar->iconOffset.x;
    const double y = std::nearbyint((b->rect.top + b->rect.bottom) * 0.5) + bar->iconOffset.y;
    // The base icon goes first so that the overlay lands on top of it.
    for (int icon : {BaseIcon(b), OverlayIcon(b)})
      if (icon >= 0) OGLIcons::Draw(bar->icons, icon, x, y, bar->iconScale[0], bar->iconScale[1]);
  }
  OGLIcons::EndBatch();
}

}  // namespace

void OGLMovableBar::DrawGL(const OGLMovableBar* bar, float lineWidth) {
  if (bar->txtonly) DrawTextBar(bar, lineWidth);
  else DrawIconBar(bar);
}
