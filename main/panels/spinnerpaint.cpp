// The spinner's two looks: wide, the number between "<" and ">"; narrow (19
// pixels or less), a plus over a minus.
#include <string>

#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/text.h"
#include "prefs/wfprefs.h"

namespace {

constexpr int kUIBackground = 88, kUIText = 89, kUIDisabledText = 71;
constexpr int kSpinnerActive = 204, kSpinnerKey = 207, kSpinnerOverrange = 406, kSpinnerOverrangeDisabled = 407;

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Right and bottom are exclusive, as in a RECT. LineTo leaves out its end pixel, which the next
// segment draws as its start; the last segment ends on the first corner, already drawn.
void Outline(HDC dc, int left, int top, int right, int bottom) {
  MoveToEx(dc, left, top, nullptr);
  LineTo(dc, right - 1, top);
  LineTo(dc, right - 1, bottom - 1);
  LineTo(dc, left, bottom - 1);
  LineTo(dc, left, top);
}

SIZE Measure(HDC dc, const char* text) {
  RECT r{};
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void Text(HDC dc, int x, int y, const char* text, int colour) {
  SetTextColor(dc, static_cast<COLORREF>(PrefColor(colour)));
  TextOut(dc, x, y, text, -1);
}

void PaintWide(Spinner* s, HDC dc, int width, int height) {
  const std::string& text = SpinnerFormat(s);
  const SIZE number = Measure(dc, text.c_str());
  // Stored before the mixed case returns, so it is the number's width even when only the dash is
  // drawn.
  s->textWidth = number.cx;
  const SIZE arrow = Measure(dc, "<");
  if (s->enabled) {
    // Each arrow is centred in a cell 8 pixels wide at its edge: a 6-pixel glyph starts at x 1,
    // and on the right at width - 7.
    const int x = (8 - arrow.cx) / 2, y = (height - arrow.cy) / 2 + 1;
    Text(dc, x, y, "<", (s->part & 2) ? kSpinnerActive : kUIText);
    Text(dc, width - 8 + x, y, ">", (s->part & 1) ? kSpinnerActive : kUIText);
    if (s->keyIndicator && !s->mixed) {
      HGDIOBJ old = SelectObject(dc, GetPrefPen(kSpinnerKey, 1));
      // One row below the text: with height 20 and a number 12 high, the text fills rows 5 to 16
      // and the line lies on 17.
      const int y = (height + number.cy) / 2 + 1;
      Line(dc, (width - number.cx) / 2, y, (width + number.cx) / 2, y);
      SelectObject(dc, old);
    }
  }
  if (s->mixed) {
    HGDIOBJ old = SelectObject(dc, GetPrefPen(kUIText, 1));
    Line(dc, (width - 24) / 2, height / 2, (width + 24) / 2, height / 2);
    SelectObject(dc, old);
    return;
  }
  // A value equal to a soft limit still counts as inside.
  const bool over = s->value < s->softMinimum || s->value > s->softMaximum;
  const int colour = over ? (s->enabled ? kSpinnerOverrange : kSpinnerOverrangeDisabled)
                          : (s->enabled ? kUIText : kUIDisabledText);
  Text(dc, (width - number.cx) / 2, (height - number.cy) / 2 + 1, text.c_str(), colour);
}

// A stroke, and in large style its twin one pixel lower (horizontal) or to
// the left (vertical).
void Stroke(HDC dc, int large, int x0, int y0, int x1, int y1) {
  Line(dc, x0, y0, x1, y1);
  if (!large) return;
  if (y0 == y1)
    Line(dc, x0, y0 + 1, x1, y1 + 1);
  else
    Line(dc, x0 - 1, y0, x1 - 1, y1);
}

// A disabled narrow spinner stays plain background, as the caller has already filled it.
void PaintNarrow(Spinner* s, HDC dc, int width, int height) {
  if (!s->enabled) return;
  // An even width gives up its last column: 18 becomes 17, which puts x at 8 in the normal size.
  const int w = (width % 2 == 0) ? width - 1 : width;
  const int large = s->large ? 1 : 0;
  HGDIOBJ old = SelectObject(dc, GetPrefPen(s->keyIndicator ? kSpinnerKey : kUIText, 1));
  const int x = (w + large) / 2;
  // The middles of the upper and lower halves: height 24 in the normal size gives 6 for the plus
  // and 17 for the minus.
  const int plusY = (height / 2 + large) / 2, minusY = (height + height / 2 + large) / 2 - 1;
  Stroke(dc, large, x - 3 - large, plusY, x + 3, plusY);
  Stroke(dc, large, x, plusY - 3, x, plusY + 3 + large);
  Stroke(dc, large, x - 3 - large, minusY, x + 3, minusY);
  // The key frame goes round the whole control and takes precedence over the frames that show a
  // drag or a pressed half.
  if (s->keyIndicator) {
    Outline(dc, 0, 0, width, height);
    if (large) Outline(dc, 1, 1, width - 1, height - 1);
  } else if (s->part == kSpinnerDragging || s->part == kSpinnerIncrement || s->part == kSpinnerDecrement) {
    // The pen returned here is the key or text pen chosen above, so it is not kept; old still
    // holds the caller's pen for the restore at the end.
    SelectObject(dc, GetPrefPen(kUIText, 1));
    if (s->part == kSpinnerDragging)
      Outline(dc, 0, 0, width, height);
    else if (s->part == kSpinnerIncrement)
      Outline(dc, 0, 0, width, height / 2 + 1 + (large ? 3 : 0) + 1);
    else
      Outline(dc, 0, height / 2 + 1 + (large ? 2 : 0), width, height);
  }
  SelectObject(dc, old);
}

}  // namespace

void PaintSpinner(Spinner* s, HDC dc) {
  RECT r{};
  GetClientRect(s->window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The font has to be selected before either painter runs, because Measure works with the font in
  // the DC. All settings changed here are put back at the end for the caller.
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(ThePrefFonts[s->large ? kLargeUIFont : kUIFont]));
  const COLORREF oldColour = GetTextColor(dc);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  FillRect(dc, &r, GetPrefBrush(kUIBackground));
  if (width > 19)
    PaintWide(s, dc, width, height);
  else
    PaintNarrow(s, dc, width, height);
  SetBkMode(dc, oldMode);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
}
