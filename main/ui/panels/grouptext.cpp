/*
 * Two window procedures share one per-window text object, which hangs on the window's user data
 * from WM_CREATE to WM_DESTROY. Each procedure first offers a message to LabelMessage, which
 * handles creation, destruction and the text messages for both, and then treats only enabling and
 * painting itself. Painting a text label goes from the style bits to a look, from the look to a
 * font that fits the client rectangle, and then to the broken lines. Each paint works all this out
 * afresh, so a changed size, text or enabled state needs only a repaint.
 */
#include "ui/panels/grouptext.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/alloc.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/ctlutil.h"
#include "ui/shorttext.h"

namespace {

// A COLORREF holds red in its low byte: this is red 255, green 64, blue 64.
constexpr COLORREF kRed = 0x4040FF;
const PrefFont kUiFont{99, 100, 0, 1.0};
const PrefFont kUiBold{99, 100, 1, 1.0};

// Both controls keep only their text.
struct Label {
  ShortText text;
};

// Null before WM_CREATE has stored the label and after WM_DESTROY has cleared it, so the callers
// test the result.
Label* LabelOf(HWND hwnd) { return hwnd ? static_cast<Label*>(hwnd->userData) : nullptr; }

// A null text pointer counts as the empty string, so WM_SETTEXT can compare and store it without a
// special case.
const char* TextOf(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text ? text : "";
}

void PaintGroupr(HWND hwnd, const Label* label) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  // Two frames, the outer one six pixels down so the title sits across it.
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(355, 1));
  // The second frame lies one pixel inside the first. In a client area of 100 by 50 the corners
  // are (0,6) and (99,49), then (1,7) and (98,48).
  for (int k = 0; k < 2; ++k) {
    MoveToEx(dc, r.left + k, r.top + 6 + k, nullptr);
    LineTo(dc, r.right - 1 - k, r.top + 6 + k);
    LineTo(dc, r.right - 1 - k, r.bottom - 1 - k);
    LineTo(dc, r.left + k, r.bottom - 1 - k);
    LineTo(dc, r.left + k, r.top + 6 + k);
  }
  SelectObject(dc, oldPen);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(kUiBold));
  RECT title{};
  // DT_CALCRECT only measures: the rectangle gets the size of the title, is moved to where the
  // title goes, and is then filled to erase the frame lines behind it.
  DrawText(dc, label->text.Text(), label->text.length, &title, DT_CALCRECT | DT_NOPREFIX);
  OffsetRect(&title, r.left + 8, r.top);
  FillRect(dc, &title, GetPrefBrush(88));
  const int oldMode = SetBkMode(dc, OPAQUE);
  const COLORREF oldBack = SetBkColor(dc, PrefColor(88));
  const UINT oldAlign = SetTextAlign(dc, 0);
  const COLORREF oldColour = SetTextColor(dc, PrefColor(89));
  TextOut(dc, r.left + 8, r.top, label->text.Text(), label->text.length);
  SetTextColor(dc, oldColour);
  SetTextAlign(dc, oldAlign);
  SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void PaintTextr(HWND hwnd, const Label* label) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  // The whole client area is filled first because the text is drawn transparently and would
  // otherwise land on top of the old text.
  FillRect(dc, &r, GetPrefBrush(88));
  const TextrLook look = TextrLookOf(GetWindowLong(hwnd, GWL_STYLE), IsWindowEnabled(hwnd));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, TextrFont(dc, look, label->text.Text(), r));
  const COLORREF oldColour = SetTextColor(dc, look.colour);
  BreakTextLines(dc, label->text.Text(), &r, look.format);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  EndPaint(hwnd, &ps);
}

}  // namespace

// The lines break at blanks: each word fits the width, a clear pixel to
// spare, and the lines fit the height, so no line is cut off at the bottom.
// The font shrinks in sixteenths of its size down to half.
HFONT TextrFont(HDC dc, const TextrLook& look, const char* text, const RECT& client) {
  const PrefFont& setting = look.bold ? kUiBold : kUiFont;
  const int width = client.right - client.left, height = client.bottom - client.top;
  HFONT font = PrefFont::Get(setting);
  // Without text or a usable width there is nothing to fit, and the full-size font is returned.
  if (!text || !*text || width <= 1) return font;
  constexpr int kSteps = 16, kSmallest = 8;
  HGDIOBJ old = SelectObject(dc, font);
  auto fits = [&]() {
    RECT lines{0, 0, width, 0};
    // Vertical alignment is masked out, since only the total height of the broken lines is wanted
    // here; `lines` is fresh on each call because measuring may change it.
    return WidestPiece(dc, text, false) <= width - 1 &&
           BreakTextLines(dc, text, &lines, (look.format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT) <= height;
  };
  // The first test is of the full size, and each later one is of the font chosen in the pass
  // before. The scale goes 15/16, 14/16 and so on to 8/16; the half-size font is not tested, so it
  // is returned even when the text still does not fit.
  for (int step = kSteps - 1; step >= kSmallest && !fits(); --step) {
    font = PrefFont::Get(PrefFont{setting.facePref, setting.sizePref, setting.style, setting.scale * step / kSteps});
    SelectObject(dc, font);
  }
  // The caller gets its own font back in `dc` and must select the returned one itself.
  SelectObject(dc, old);
  return font;
}

namespace {

// The messages both controls answer alike; false for the others.
bool LabelMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  Label* label = LabelOf(hwnd);
  switch (msg) {
    case WM_CREATE: {
      void* block = RetryMalloc(sizeof(Label));
      // An answer of -1 to WM_CREATE makes the window's creation fail, so no window is left
      // without a label.
      if (!block) {
        *answer = -1;
        return true;
      }
      // Constructed in a malloc block, so WM_DESTROY has to pair it with an explicit destructor
      // call and free, not delete.
      label = new (block) Label;
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      label->text.Set(cs && cs->lpszName ? cs->lpszName : "");
      hwnd->userData = label;
      // Assistive tools read the text it draws (the main window's status line too).
      SetAccessibleControl(hwnd, kAccessLabel, label->text.Text());
      *answer = 0;
      return true;
    }
    case WM_DESTROY:
      if (!label) return false;
      // Cleared before the label goes, so that a later message finds null and not freed memory.
      hwnd->userData = nullptr;
      label->~Label();
      std::free(label);
      *answer = 0;
      return true;
    case WM_SETTEXT:
      if (!label) return false;
      // The same text again is no change and no redraw.
      if (std::strcmp(label->text.Text(), TextOf(lParam)) != 0) {
        // The label is set first, because the accessible text and the repaint both read from it.
        label->text.Set(TextOf(lParam));
        SetAccessibleControl(hwnd, kAccessLabel, label->text.Text());
        RepaintNow(hwnd);
      }
      *answer = 1;
      return true;
    case WM_GETTEXT:
      if (!label) return false;
      // A buffer of no bytes receives nothing, not even a terminator.
      *answer = label->text.Copy(wParam, lParam);
      return true;
    case WM_GETTEXTLENGTH:
      if (!label) return false;
      *answer = label->text.length;
      return true;
    default:
      return false;
  }
}

}  // namespace

TextrLook TextrLookOf(DWORD style, bool enabled) {
  TextrLook look{false, 0, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX};
  // Right is tested first, so a style with both bits (0x03) gives DT_RIGHT alone, without the
  // vertical centring.
  if (style & kTextrRight) {
    look.format |= DT_RIGHT;
  } else if (style & kTextrCentre) {
    look.format |= DT_CENTER | DT_VCENTER;
  }
  // Bold decides the colour before red is looked at: 0x0C draws in the highlight colour while
  // enabled, and red has no effect.
  if (style & kTextrBold) {
    look.bold = true;
    look.colour = PrefColor(enabled ? 316 : 71);
  } else {
    // Disabled comes before red, so a disabled red label looks like any other disabled one.
    look.colour = !enabled ? PrefColor(71) : (style & kTextrRed) ? kRed : PrefColor(89);
  }
  return look;
}

LRESULT GrouprWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  if (LabelMessage(hwnd, msg, wParam, lParam, &answer)) {
    // The frame never takes input: it is disabled from the start.
    if (msg == WM_CREATE && answer == 0) EnableWindow(hwnd, FALSE);
    return answer;
  }
  switch (msg) {
    case WM_ENABLE:
      // A dialog enabling its controls does not enable the frame.
      if (wParam) SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | WS_DISABLED);
      return 0;
    case WM_PAINT:
      if (const Label* label = LabelOf(hwnd)) {
        PaintGroupr(hwnd, label);
        return 0;
      }
      // A window without a label falls through to DefWindowProc, which still has to answer the
      // paint message.
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT TextrWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  if (LabelMessage(hwnd, msg, wParam, lParam, &answer)) return answer;
  switch (msg) {
    case WM_ENABLE:
      // The text colour depends on the enabled state, so a change has to be drawn at once.
      RepaintNow(hwnd);
      return 0;
    case WM_PAINT:
      if (const Label* label = LabelOf(hwnd)) {
        PaintTextr(hwnd, label);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterGroupAndTextControls() {
  RegisterControlClass("Groupr", GrouprWndProc, 0, nullptr);
  RegisterControlClass("Textr", TextrWndProc, 0, nullptr);
}
