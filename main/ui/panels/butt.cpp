/*
 * Implements the "Butt" push button and the "Flyout" pop-up list it can open: painting, mouse and
 * key input, choices, accessibility role and the gradient fill. ButtWndProc creates a Butt record
 * in WM_CREATE, keeps it in the window's userData and frees it in WM_DESTROY. While no flyout is
 * open, mouse input goes to Mouse; while one is open, the button keeps focus and capture and
 * passes the input on to FlyoutProc. Both paths change the record first and then notify the owner,
 * who may destroy the button in that call, so the record must be checked again before it is used.
 */
#include "ui/panels/butt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/base/alloc.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/buttimage.h"
#include "ui/ctlutil.h"
#include "ui/panels/grouptext.h"

namespace {
// The repeat timer sends further clicks while the button is held; the hover timer polls for the
// pointer leaving.
constexpr UINT kRepeatTimer = 1, kHoverTimer = 2;
// A choice entry is one integer with two meanings: 0 to 4095 is an icon cell, anything else is the
// address of a heap text the button owns. Entry 17 is cell 17.
constexpr intptr_t kMaxCell = 4096;

UINT WindowSetTimer(HWND hwnd, UINT id, UINT ms) { return SetTimer(hwnd, id, ms, nullptr); }
const ButtTimerService kWindowTimers{WindowSetTimer, KillTimer};
// Every timer call goes through this pointer, so a replaced service sees both the repeat and the
// hover timer.
const ButtTimerService* timers = &kWindowTimers;

// The wheel remainder that every flyout shares.
int wheelRest = 0;

void Repaint(HWND hwnd) { RepaintNow(hwnd); }

// The owner runs inside this call. Callers that touch b afterwards must first check that the
// window still holds it.
void Notify(Butt* b, WORD code) { NotifyCommand(b->window, b->parent, code); }

// After a notification the owner may have destroyed the button or reused
// its window.
bool StillOurs(Butt* b, HWND hwnd, int id) {
  // The order matters: the handle is tested before anything is read from it, and b is only
  // compared, never read, since it may already be freed.
  return IsWindow(hwnd) && GetWindowLong(hwnd, GWL_ID) == id && ButtOf(hwnd) == b;
}

// An address with its top bit set turns negative as intptr_t, so negative entries count as text
// too.
bool IsText(intptr_t entry) { return entry < 0 || entry >= kMaxCell; }

// Steps to the next choice and wraps at the end: with three choices 2 goes to 0. The mixed state
// -1 goes to 0, and a button without choices is left alone.
void AdvanceChoice(Butt* b) {
  if (b->choiceCount > 0) b->choice = b->choice + 1 >= b->choiceCount ? 0 : b->choice + 1;
}

// A mixed check (-1) becomes checked, not clear, because only values above 0 count as on.
void FlipChecked(Butt* b) {
  if (b->toggles) b->checked = b->checked > 0 ? 0 : 1;
}

// Appends an entry, growing the array from 0 to 4, 9, then 16 places. When memory runs out the old
// array stays valid and the entry is dropped without a word, so a caller that owns a text must
// look whether it was stored.
void AddChoice(Butt* b, intptr_t entry) {
  if (b->choiceCount == b->choiceCapacity) {
    int n = b->choiceCapacity + (3 * b->choiceCapacity + 32) / 8;
    void* grown = std::realloc(b->choices, n * sizeof *b->choices);
    if (!grown) return;
    b->choices = static_cast<intptr_t*>(grown);
    b->choiceCapacity = n;
  }
  b->choices[b->choiceCount++] = entry;
}

bool PointIn(HWND hwnd, LPARAM lParam) { return PointOver(hwnd, lParam, hwnd); }

// The icon cell a button shows.
int ShownCell(const Butt* b) {
  // The mixed choice -1 shows the first choice's cell; a text entry has no cell of its own and
  // falls back to the default.
  if (b->choiceCount == 0) return b->defaultCell;
  intptr_t entry = b->choices[b->choice < 0 ? 0 : b->choice];
  return IsText(entry) ? b->defaultCell : static_cast<int>(entry);
}

// Cells lie side by side in the strip, so cell 3 of a 16-pixel width starts at x 48. The blend
// uses the strip's own alpha, which lets one cell be laid over another. A negative cell or a
// bitmap that is not ready draws nothing.
void BlendCell(HDC dc, ButtBitmap* strip, int cell, int x, int y, int w, int h) {
  HBITMAP bitmap = ButtBitmap::Ready(strip);
  if (!bitmap || cell < 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, w, h, mem, cell * w, 0, w, h, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Buttons with images have no body and get a flat fill. Otherwise checked outranks pressed and
// hover, so a checked button keeps its colours while held down.
void PaintBody(Butt* b, HDC dc, const RECT& r) {
  if (!b->body) {
    FillRect(dc, &r, GetPrefBrush(88));
    return;
  }
  COLORREF top, middle, bottom;
  if (b->checked > 0) {
    top = PrefColor(259);
    middle = b->checkedMiddle;
    bottom = PrefColor(260);
  } else {
    top = PrefColor(257);
    bottom = PrefColor(258);
    int pushed = b->big ? 274 : 236, hovered = b->big ? 275 : 233, plain = b->big ? 276 : 234;
    middle = PrefColor(b->pressed ? pushed : b->hover ? hovered : plain);
  }
  // The middle colour sits halfway down, or at three tenths of the height when disabled. The frame
  // comes after the fill, which would otherwise cover it.
  FillButtonGradient(dc, &r, top, middle, bottom, b->enabled ? 0.5 : 0.3);
  DrawFrames(dc, GetPrefPen(b->enabled ? 356 : 235, 1), r.right, r.bottom, 1);
}

// Picks one strip for the state, then draws up to two cells from it. A state whose strip is
// missing falls through to the next test, and with none left the normal strip is used.
void PaintIcon(Butt* b, HDC dc, const RECT& r) {
  ButtBitmap* strip = b->normalImage;
  if (!b->enabled && b->disabledImage) {
    strip = b->disabledImage;
  } else if (b->pressed && b->pressedImage) {
    strip = b->pressedImage;
  } else if (b->hover && b->hoverImage) {
    strip = b->hoverImage;
  } else if ((b->choice == -1 || b->checked < 0) && b->disabledImage) {
    strip = b->disabledImage;  // a mixed state, as a caption's "?"
  }
  const int w = b->cellWidth, h = b->cellHeight;
  const int x = (r.right - w) / 2, y = (r.bottom - h) / 2;
  // One extra cell at most, chosen in the order pressed, checked, hover; a cell number of -1 means
  // the button has none for that state.
  int overlay = b->pressed && b->pressedCell >= 0       ? b->pressedCell
                : b->checked > 0 && b->checkedCell >= 0 ? b->checkedCell
                : b->hover && b->hoverCell >= 0         ? b->hoverCell
                                                        : -1;
  // Drawn first, so the extra cell lies behind the icon in spite of its name.
  if (overlay >= 0) BlendCell(dc, strip, overlay, x, y, w, h);
  BlendCell(dc, strip, ShownCell(b), x, y, w, h);
}

// The platform's DrawText draws and measures up to the terminator, so the
// pieces of a wrapped caption are copied out first.
int TextWidth(HDC dc, const std::string& text) {
  // The rectangle starts at 0, so its right edge after DT_CALCRECT is the width.
  RECT r{};
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.right;
}

// The caption broken at spaces into lines that fit the width (a word wider
// than the width gets a line of its own).
std::vector<std::string> WrapLines(HDC dc, const char* text, int width) {
  // Each line takes as many words as fit: where "Save all files" is too wide but "Save all" is
  // not, the lines are "Save all" and "files". An empty or blank text gives no lines.
  std::vector<std::string> lines;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    // Null until the line has its first word, which is taken unmeasured. That makes every pass
    // move forward, so one overlong word cannot hold the loop.
    const char* fit = nullptr;
    for (const char* end = p; *end;) {
      const char* after = end;
      while (*after == ' ') ++after;
      while (*after && *after != ' ') ++after;
      if (fit && TextWidth(dc, std::string(p, after)) > width) break;
      fit = end = after;
    }
    lines.emplace_back(p, fit);
    p = fit;
  }
  return lines;
}

// Measures with the font now selected in dc, so the caller selects its font first. The result is
// at least 1.
int LineHeight(HDC dc) {
  RECT one{};
  DrawText(dc, "X", 1, &one, DT_CALCRECT | DT_SINGLELINE);
  return one.bottom > 0 ? one.bottom : 1;
}

// Whether the caption (or each of its words) fits the width in the font.
bool Fits(HDC dc, HFONT font, const char* text, int width, bool whole) {
  // WidestPiece measures with the selected font, so the font goes in for the call and the old one
  // is put back.
  HGDIOBJ old = SelectObject(dc, font);
  const bool fits = WidestPiece(dc, text, whole) <= width;
  SelectObject(dc, old);
  return fits;
}

// The height of the caption's lines in the font, wrapped to the width.
int WrappedHeight(HDC dc, HFONT font, const char* text, int width) {
  HGDIOBJ old = SelectObject(dc, font);
  const int height = LineHeight(dc) * static_cast<int>(WrapLines(dc, text, width).size());
  SelectObject(dc, old);
  return height;
}

// Draws the caption's lines centred in r.
void DrawWrapped(HDC dc, const char* text, const RECT& r) {
  const std::vector<std::string> lines = WrapLines(dc, text, r.right - r.left);
  const int lineHeight = LineHeight(dc);
  // Centres the block of lines: two lines of 14 in a height of 40 start 6 pixels down. A block
  // taller than r sticks out equally at both ends.
  int y = r.top + (r.bottom - r.top - lineHeight * static_cast<int>(lines.size())) / 2;
  for (const std::string& line : lines) {
    RECT lr{r.left, y, r.right, y + lineHeight};
    DrawText(dc, line.c_str(), -1, &lr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    y += lineHeight;
  }
}

// Chooses the text, then a font and one line or several, then draws with an offset for the press.
// The text is only borrowed from the caption, a choice or the local buffer.
void PaintText(Butt* b, HDC dc, const RECT& client, uint32_t style) {
  const bool def = style & BS_DEFPUSHBUTTON;
  char scratch[512];
  const char* text = b->caption.Text();
  if (b->choiceCount > 0) {
    // A choice of -1 must not index the array. It shows "?", as does an icon entry on a button
    // drawn as text.
    intptr_t entry = b->choice < 0 ? 0 : b->choices[b->choice];
    text = b->choice >= 0 && IsText(entry) ? reinterpret_cast<const char*>(entry) : "?";
  } else if (b->checked < 0) {
    std::snprintf(scratch, sizeof scratch, "%s?", text);
    text = scratch;
  }
  // The caption fits inside the frame (its pixel, the press offset and one
  // clear pixel each side); a wrapped one needs only its widest word to.
  // One line that would shrink past three quarters of its size breaks at
  // its blanks instead, where the lines fit the button's height.
  const PrefFont setting = b->big ? PrefFont{103, 104, 1, 1.0} : PrefFont{99, 100, def ? 1 : 0, 1.0};
  constexpr int kInset = 3, kLegible = 12;
  // Three pixels go on each side, so a client width of 80 leaves 74 for the text.
  const int room = client.right - client.left - 2 * kInset;
  bool wrap = style & BS_MULTILINE;
  HFONT font = FittingFont(dc, setting, text, room, !wrap, wrap ? 8 : kLegible);
  // The font may still be too wide here because its shrinking has a limit. Wrapping is then tried,
  // and kept only if the text has a blank and its lines fit the height less the frame; otherwise
  // the text stays on one line in a font fitted without that limit.
  if (!wrap && !Fits(dc, font, text, room, true)) {
    HFONT words = FittingFont(dc, setting, text, room, false);
    if (std::strchr(text, ' ') && WrappedHeight(dc, words, text, room) <= client.bottom - client.top - 2) {
      font = words;
      wrap = true;
    } else {
      font = FittingFont(dc, setting, text, room);
    }
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = PrefColor(!b->enabled ? 75 : def ? 283 : 74);
  RECT r = client;
  // At rest the text sits one pixel high. A left press moves it down and right, a right press
  // (capture 2) down and left.
  if (!b->pressed) {
    OffsetRect(&r, 0, -1);
  } else {
    OffsetRect(&r, b->capture == 2 ? -1 : 1, 1);
  }
  if (wrap) {
    SetTextColor(dc, colour);
    const RECT inner{r.left + kInset, r.top, r.right - kInset, r.bottom};
    DrawWrapped(dc, text, inner);
  } else {
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The shadow is drawn before the text so that the text covers it. Wrapped captions get none.
    if (def || b->big) {
      RECT shadow = r;
      OffsetRect(&shadow, b->big ? 2 : 1, b->big ? 2 : 1);
      SetTextColor(dc, PrefColor(263));
      DrawText(dc, text, -1, &shadow, format);
    }
    SetTextColor(dc, colour);
    DrawText(dc, text, -1, &r, format);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// A button that toggles or steps through two or more choices reads as a
// toggle button; its owner makes it one after it was made.
AccessRole RoleOf(const Butt* b) { return b->toggles || b->choiceCount > 1 ? kAccessToggleButton : kAccessPushButton; }

// The role is set again on each paint because the owner may set toggles or add choices after
// creation. A normal image decides for the icon, and the caption is then not drawn.
void Paint(Butt* b) {
  SetAccessibleRole(b->window, RoleOf(b));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(b->window, &ps);
  RECT r;
  GetClientRect(b->window, &r);
  PaintBody(b, dc, r);
  if (b->normalImage) {
    PaintIcon(b, dc, r);
  } else {
    PaintText(b, dc, r, GetWindowLong(b->window, GWL_STYLE));
  }
  EndPaint(b->window, &ps);
}

// The release of a click: the notification, then the repaint while the
// window is still this button's.
void FinishClick(Butt* b, HWND hwnd, WORD code) {
  // Read before the notification, since the window may be gone after it.
  const int id = GetWindowLong(hwnd, GWL_ID);
  Notify(b, code);
  if (StillOurs(b, hwnd, id)) {
    Repaint(hwnd);
    // Cleared before the release, so the WM_CAPTURECHANGED it causes finds nothing to cancel.
    b->capture = 0;
  }
  ReleaseCapture();
}

// capture is 0 when idle, 1 during a left press and 2 during a right one. pressed tells whether
// the pointer is over the button during that press, so a release outside cancels the click.
LRESULT Mouse(Butt* b, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!b->hover) {
        b->hover = 1;
        // Timer checks every 100 ms and ends the hover once the pointer is outside.
        timers->set(hwnd, kHoverTimer, 100);
        Repaint(hwnd);
      }
      if (b->capture) {
        // Dragging off the button lifts it and dragging back presses it again; it repaints only on
        // a change.
        int inside = PointIn(hwnd, lParam);
        if (inside != b->pressed) {
          b->pressed = inside;
          Repaint(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (b->capture) return 0;
      // A flyout button acts on the press and never enters the pressed state here.
      if (b->opensFlyout) {
        Butt::OpenFlyout(b);
        return 0;
      }
      SetFocus(hwnd);
      SetCapture(hwnd);
      b->capture = 1;
      b->pressed = 1;
      if (b->notifiesPress) Notify(b, kButtPress);
      // The owner may have destroyed the button in the press notification, so b is not read again
      // until this check has passed.
      if (ButtOf(hwnd) != b) return 0;
      Repaint(hwnd);
      if (b->repeats) {
        // The first repeat comes after a second; Timer then shortens the interval.
        timers->set(hwnd, kRepeatTimer, 1000);
        b->repeatStarted = 0;
      }
      return 0;
    case WM_LBUTTONUP:
      if (b->capture != 1) return 0;
      if (!b->pressed) {
        ReleaseCapture();
        b->capture = 0;
        return 0;
      }
      if (b->repeats) timers->kill(hwnd, kRepeatTimer);
      b->pressed = 0;
      // Works once: this release clears the flag, sends no click and leaves choice and check as
      // they were.
      if (b->notifiesPress && b->swallowRelease) {
        b->swallowRelease = 0;
        Repaint(hwnd);
        ReleaseCapture();
        b->capture = 0;
        return 0;
      }
      // The state changes before the notification, so the owner already reads the new choice or
      // check.
      AdvanceChoice(b);
      FlipChecked(b);
      FinishClick(b, hwnd, kButtClick);
      return 0;
    case WM_RBUTTONDOWN:
      if (b->capture) return 0;
      SetFocus(hwnd);
      SetCapture(hwnd);
      b->capture = 2;
      b->pressed = 1;
      Repaint(hwnd);
      return 0;
    case WM_RBUTTONUP:
      if (b->capture != 2) return 0;
      if (!b->pressed) {
        ReleaseCapture();
        b->capture = 0;
        return 0;
      }
      b->pressed = 0;
      // A right click changes neither choice nor check.
      FinishClick(b, hwnd, kButtRightClick);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN. It
      // takes no capture, so its release sends no extra click.
      if (!b->capture) Notify(b, kButtDoubleClick);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (b->capture) {
        b->capture = 0;
        b->pressed = 0;
        b->swallowRelease = 0;
        Repaint(hwnd);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void Timer(Butt* b, HWND hwnd, WPARAM id) {
  if (id == kRepeatTimer) {
    if (!b->repeatStarted) {
      b->repeatStarted = 1;
      // Setting the same timer id again replaces its interval, giving about six clicks a second
      // from here on.
      timers->set(hwnd, kRepeatTimer, 166);
    }
    // Repeats pause while the pointer is dragged off. They only notify; choice and check do not
    // move. The call comes last because the owner may destroy the button in it.
    if (b->pressed) Notify(b, kButtClick);
  } else if (id == kHoverTimer) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    RECT r;
    GetClientRect(hwnd, &r);
    // During a press the hover is kept even outside the button, and the timer runs on until the
    // capture ends.
    if (!PtInRect(&r, pt) && !b->capture) {
      timers->kill(hwnd, kHoverTimer);
      SendMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    }
  }
}

// Passes mouse input of the button to its open flyout, in the flyout's
// client coordinates.
LRESULT ToFlyout(Butt* b, UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // FlyoutProc reads no position from these three, so their lParam passes unchanged.
  if (msg != WM_MOUSEWHEEL && msg != WM_KILLFOCUS && msg != WM_CAPTURECHANGED) {
    MapWindowPoints(b->window, b->flyout, &pt, 1);
    lParam = MAKELPARAM(pt.x, pt.y);
  }
  return Butt::FlyoutProc(b, b->flyout, msg, wParam, lParam);
}

int ClampRow(const Butt* b, int row) {
  return row < 0 ? 0 : row >= b->choiceCount ? b->choiceCount - 1 : row;
}

// Takes the hover row as the choice; true when it changed.
void TakeHover(Butt* b) {
  // Picking the row that is already the choice sends no notification.
  if (b->flyoutHover == b->choice) return;
  b->choice = b->flyoutHover;
  HWND hwnd = b->window;
  const int id = GetWindowLong(hwnd, GWL_ID);
  Notify(b, kButtClick);
  if (!StillOurs(b, hwnd, id)) return;
  Repaint(hwnd);
  // The owner may have closed the flyout during the notification.
  if (b->flyout) Repaint(b->flyout);
}

void PaintFlyout(Butt* b, HWND flyout) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(flyout, &ps);
  RECT r;
  GetClientRect(flyout, &r);
  FillRect(dc, &r, GetPrefBrush(88));
  const int m = b->flyoutMargin, h = b->flyoutRowHeight, w = b->flyoutCellWidth;
  // The highlight reaches two pixels past its row at top and bottom: with margin 4, row height 20
  // and hover row 1 it runs from 22 to 46. It is filled before the cells so they stay visible.
  RECT row{r.left, m + b->flyoutHover * h - 2, r.right, m + (b->flyoutHover + 1) * h + 2};
  FillRect(dc, &row, GetPrefBrush(266));
  if (b->normalImage) {
    for (int i = 0; i < b->choiceCount; ++i) {
      ButtBitmap* strip = i == b->flyoutHover && b->hoverImage ? b->hoverImage : b->normalImage;
      int cell = IsText(b->choices[i]) ? b->defaultCell : static_cast<int>(b->choices[i]);
      int x = (w - b->cellWidth) / 2 + m, y = (h - b->cellHeight) / 2 + m + i * h;
      // The current choice is marked by the checked cell, laid under its icon.
      if (i == b->choice && b->checkedCell >= 0)
        BlendCell(dc, strip, b->checkedCell, x, y, b->cellWidth, b->cellHeight);
      BlendCell(dc, strip, cell, x, y, b->cellWidth, b->cellHeight);
    }
  }
  DrawFrames(dc, GetPrefPen(356, 1), r.right, r.bottom, 2);
  EndPaint(flyout, &ps);
}
}  // namespace

void SetButtTimerService(const ButtTimerService* service) {
  // The pointer is kept, so the service must live as long as it is installed. Null brings back the
  // window timers. Timers already running are not moved over.
  timers = service ? service : &kWindowTimers;
}

// By the window's class, not its procedure: a tooltip wraps the procedure
// of the control it explains.
Butt* ButtOf(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->className || std::strcmp(hwnd->className, "Butt") != 0) return nullptr;
  // Null after WM_DESTROY, which is how callers notice that a button has gone.
  return static_cast<Butt*>(hwnd->userData);
}

void SetButtLatched(HWND parent, int id, bool on) {
  Butt* b = ButtOf(GetDlgItem(parent, id));
  // A mixed check counts as off, so switching it off leaves it mixed. The owner gets no
  // notification.
  if (!b || (b->checked > 0) == on) return;
  b->checked = on ? 1 : 0;
  InvalidateRect(b->window, nullptr, TRUE);
}

void Butt::SetText(Butt* b, const char* text) {
  if (!text) text = "";
  // An unchanged text ends here, so owners can set it often without repaints or repeated
  // announcements.
  if (std::strcmp(text, b->caption.Text()) == 0) return;
  b->caption.Set(text);
  // A reader hears what the button shows ("(not set)", "At 12f"), as after
  // WM_SETTEXT.
  SetAccessibleControl(b->window, RoleOf(b), b->caption.Text());
  Repaint(b->window);
}

void Butt::Enable(Butt* b, bool enable) {
  if (static_cast<bool>(IsWindowEnabled(b->window)) == enable) return;
  b->enabled = enable;
  EnableWindow(b->window, enable);
  Repaint(b->window);
}

void Butt::SetImages(Butt* b, const ButtImageSet& set, int defaultCell) {
  b->normalImage = set.normal;
  b->disabledImage = set.disabled;
  b->cellWidth = set.cellWidth;
  b->cellHeight = set.cellHeight;
  // A set with only normal and disabled strips leaves the hover, pressed and checked settings of
  // an earlier set in place.
  if (set.hover || set.pressed || set.checkedCell >= 0 || set.hoverCell >= 0 ||
      set.pressedCell >= 0) {
    b->hoverImage = set.hover;
    b->pressedImage = set.pressed;
    b->checkedCell = set.checkedCell;
    b->hoverCell = set.hoverCell;
    b->pressedCell = set.pressedCell;
  }
  b->defaultCell = defaultCell;
  b->body = 0;
}

void Butt::ClearChoices(Butt* b) {
  // Frees the texts but keeps the array and its capacity for the next choices.
  for (int i = 0; i < b->choiceCount; ++i)
    if (IsText(b->choices[i])) std::free(reinterpret_cast<char*>(b->choices[i]));
  b->choiceCount = 0;
  b->choice = 0;
  InvalidateRect(b->window, nullptr, TRUE);
}

void Butt::AddTextChoice(Butt* b, const char* text) {
  const size_t len = std::strlen(text ? text : "");
  char* copy = static_cast<char*>(RetryMalloc(len + 1));
  if (!copy) return;
  std::memcpy(copy, text ? text : "", len + 1);
  AddChoice(b, reinterpret_cast<intptr_t>(copy));
  // AddChoice reports no failure, so the last entry is compared with the copy; if it was not
  // stored, the copy is still ours to free.
  if (b->choiceCount == 0 || b->choices[b->choiceCount - 1] != reinterpret_cast<intptr_t>(copy))
    std::free(copy);
}

void Butt::AddIconChoice(Butt* b, int cell) {
  // A cell outside the range would later be taken for a text address and freed, so it is dropped.
  if (cell >= 0 && cell < kMaxCell) AddChoice(b, cell);
}

void Butt::OpenFlyout(Butt* b) {
  if (b->choiceCount < 2 || b->flyout) return;
  // Climbs from child to parent up to the top-level window, which becomes the pop-up's owner.
  HWND owner = b->window;
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  RECT client, screen;
  GetClientRect(b->window, &client);
  GetWindowRect(b->window, &screen);
  const int w = client.right, h = client.bottom, m = b->flyoutMargin;
  // Each row has the size of the button itself.
  b->flyoutCellWidth = w;
  b->flyoutRowHeight = h;
  // With the preference on, the list is raised so that the current row covers the button: choice 2
  // with height 24 and margin 4 starts 52 pixels above the button's top. Otherwise it opens just
  // below.
  const int top = PrefInt(105) ? screen.top - (b->choice * h + m) : screen.bottom + 1;
  RECT frame{-m, -m, w + m, b->choiceCount * h + m};
  AdjustWindowRectEx(&frame, WS_POPUP, FALSE, WS_EX_TOPMOST);
  b->flyoutHover = b->choice < 0 ? 0 : b->choice;
  b->flyoutReleasedOnce = 0;
  b->flyout = CreateWindowEx(WS_EX_TOPMOST, "Flyout", "", WS_POPUP | WS_VISIBLE, screen.left - m,
                             top, frame.right - frame.left, frame.bottom - frame.top, owner,
                             nullptr, nullptr, b);
  if (!b->flyout) return;
  // Focus and capture go to the button, not the list. ButtWndProc then receives the input and
  // hands it on because flyout is already set.
  SetFocus(b->window);
  SetCapture(b->window);
}

void Butt::CloseFlyout(Butt* b) {
  // The flyout's WM_DESTROY clears the field, so closing twice does nothing.
  if (b->flyout) DestroyWindow(b->flyout);
}

void Butt::FlyoutKey(Butt* b, WPARAM key) {
  switch (key) {
    case VK_RETURN:
      TakeHover(b);
      CloseFlyout(b);
      return;
    case VK_ESCAPE:
      CloseFlyout(b);
      return;
    case VK_HOME:
      b->flyoutHover = 0;
      break;
    case VK_END:
      b->flyoutHover = b->choiceCount - 1;
      break;
    case VK_UP:
    case VK_DOWN: {
      POINT pt;
      RECT r;
      GetCursorPos(&pt);
      GetWindowRect(b->flyout, &r);
      // While the pointer is over the list it decides the row, so the arrows only beep; Home and
      // End still work.
      if (PtInRect(&r, pt)) {
        MessageBeep(0);
        return;
      }
      // The arrows stop at the first and last row instead of wrapping.
      b->flyoutHover = ClampRow(b, b->flyoutHover + (key == VK_UP ? -1 : 1));
      break;
    }
    default:
      break;
  }
  if (b->flyout) Repaint(b->flyout);
}

LRESULT Butt::FlyoutProc(Butt* b, HWND flyout, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A row height of at least 1 keeps the division in rowAt from dividing by zero. With margin 4
  // and height 20, y 50 is row 2; the margins count as the nearest row.
  const int m = b->flyoutMargin, h = b->flyoutRowHeight > 0 ? b->flyoutRowHeight : 1;
  auto rowAt = [&](LPARAM lp) { return ClampRow(b, (GET_Y_LPARAM(lp) - m) / h); };
  switch (msg) {
    case WM_DESTROY:
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED this brings to the button goes to
      // Mouse and not back into closing the list.
      b->flyout = nullptr;
      if (GetCapture() == b->window) ReleaseCapture();
      flyout->userData = nullptr;
      return 0;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      CloseFlyout(b);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      // A press inside only moves the highlight; the choice is taken on release. A press outside
      // closes the list unchanged.
      if (PointIn(flyout, lParam)) {
        int row = rowAt(lParam);
        if (row != b->flyoutHover) {
          b->flyoutHover = row;
          Repaint(flyout);
        }
      } else if (msg == WM_LBUTTONDOWN) {
        CloseFlyout(b);
      }
      return 0;
    case WM_LBUTTONUP:
      if (PointIn(flyout, lParam)) {
        b->flyoutHover = rowAt(lParam);
        TakeHover(b);
        CloseFlyout(b);
        return 0;
      }
      // The first release over the button belongs to the click that opened the list and leaves it
      // open. A later one closes it.
      if (PointOver(flyout, lParam, b->window) && b->flyoutReleasedOnce) {
        CloseFlyout(b);
        return 0;
      }
      b->flyoutReleasedOnce = 1;
      return 0;
    case WM_MOUSEWHEEL: {
      // Small wheel steps add up to a row per 120: three steps of 50 make 150, which moves one row
      // up and leaves 30.
      wheelRest += WheelDelta(wParam);
      b->flyoutHover = ClampRow(b, b->flyoutHover - wheelRest / 120);
      wheelRest %= 120;
      Repaint(flyout);
      return 0;
    }
    case WM_KEYDOWN:
      FlyoutKey(b, wParam);
      return 0;
    case WM_PAINT:
      PaintFlyout(b, flyout);
      return 0;
    default:
      return DefWindowProc(flyout, msg, wParam, lParam);
  }
}

LRESULT FlyoutWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* b = static_cast<Butt*>(PopupRecord(hwnd, msg, lParam));
  if (msg == WM_CREATE) return 0;
  // The button holds the focus and the capture for the flyout; the flyout
  // losing them while it is being shown closes nothing.
  if (!b || msg == WM_KILLFOCUS || msg == WM_CAPTURECHANGED)
    return DefWindowProc(hwnd, msg, wParam, lParam);
  return Butt::FlyoutProc(b, hwnd, msg, wParam, lParam);
}

namespace {
// While the list is open Mouse is bypassed: right buttons and double clicks get default handling,
// the rest goes to the list.
LRESULT FlyoutOpen(Butt* b, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return DefWindowProc(b->flyout, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
      return ToFlyout(b, msg, wParam, lParam);
  }
}

void Destroy(Butt* b, HWND hwnd) {
  // The flyout goes first, because its WM_DESTROY still writes to b.
  if (b->flyout) DestroyWindow(b->flyout);
  // Cleared before the record is freed, so ButtOf gives null from here on.
  hwnd->userData = nullptr;
  for (int i = 0; i < b->choiceCount; ++i) {
    if (IsText(b->choices[i])) std::free(reinterpret_cast<char*>(b->choices[i]));
  }
  std::free(b->choices);
  // The record was built with placement new in a malloc block, so it is destroyed by hand and
  // freed, not deleted.
  b->~Butt();
  std::free(b);
}
}  // namespace

LRESULT ButtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Butt* b = static_cast<Butt*>(hwnd ? hwnd->userData : nullptr);
  if (msg == WM_CREATE) {
    void* block = RetryMalloc(sizeof(Butt));
    // Returning -1 makes the creation of the window fail.
    if (!block) return -1;
    b = new (block) Butt{hwnd, GetParent(hwnd)};
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    b->caption.Set(cs ? cs->lpszName : "");
    SetAccessibleControl(hwnd, kAccessPushButton, cs ? cs->lpszName : "");
    b->checkedMiddle = PrefColor(0);
    // A button made disabled (a template's WS_DISABLED) gets no WM_ENABLE.
    b->enabled = IsWindowEnabled(hwnd) ? 1 : 0;
    hwnd->userData = b;
    return 0;
  }
  // Messages before WM_CREATE or after WM_DESTROY find no record.
  if (!b) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      Destroy(b, hwnd);
      return 0;
    case WM_ENABLE:
      b->enabled = wParam != 0;
      Repaint(hwnd);
      return 0;
    case WM_SETTEXT:
      b->caption.Set(reinterpret_cast<const char*>(lParam));
      SetAccessibleControl(hwnd, RoleOf(b), reinterpret_cast<const char*>(lParam));
      Repaint(hwnd);
      return 0;
    case WM_GETTEXT:
      return b->caption.Copy(wParam, lParam);
    case WM_GETTEXTLENGTH:
      return b->caption.length;
    case WM_PAINT:
      Paint(b);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_BUTTON;
      if (GetWindowLong(hwnd, GWL_STYLE) & BS_DEFPUSHBUTTON) code |= DLGC_DEFPUSHBUTTON;
      const WPARAM key = wParam;  // the layer asks with the key in wParam
      bool flyoutKey =
          key == VK_ESCAPE || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN;
      // Return is always claimed, so a focused button handles it itself. Escape, Home, End and the
      // arrows are claimed only while the list is open; otherwise the dialog keeps them.
      if (key == VK_RETURN || (b->flyout && flyoutKey)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    // A button of two choices is down in its second; a toggle while checked.
    case BM_GETCHECK:
      return b->choiceCount > 1 ? (b->choice == 1 ? BST_CHECKED : BST_UNCHECKED)
                                : (b->checked > 0 ? BST_CHECKED : BST_UNCHECKED);
    // Any non-zero value sets the second choice or the check; nothing is notified.
    case BM_SETCHECK:
      if (b->choiceCount > 1)
        b->choice = wParam ? 1 : 0;
      else
        b->checked = wParam ? 1 : 0;
      Repaint(hwnd);
      return 0;
    // Looks like a mouse click: the state changes, the button shows pressed for 100 ms, and the
    // owner hears of it last, when b is no longer needed. The sleep blocks the thread.
    case BM_CLICK: {
      AdvanceChoice(b);
      FlipChecked(b);
      b->pressed = 1;
      Repaint(hwnd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      b->pressed = 0;
      Repaint(hwnd);
      Notify(b, kButtClick);
      return 0;
    }
    case WM_KEYDOWN:
      if (b->flyout) {
        Butt::FlyoutKey(b, wParam);
      } else if (wParam == VK_RETURN) {
        // Return steps a button with choices to its next one; it does not open the flyout.
        SendMessage(hwnd, BM_CLICK, 0, 0);
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      if (b->flyout) return FlyoutOpen(b, hwnd, msg, wParam, lParam);
      if (msg == WM_MOUSEWHEEL || msg == WM_KILLFOCUS)
        return DefWindowProc(hwnd, msg, wParam, lParam);
      return Mouse(b, hwnd, msg, wParam, lParam);
    case WM_TIMER:
      Timer(b, hwnd, wParam);
      return 0;
    case WM_MOUSELEAVE:
      b->hover = 0;
      Repaint(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterButt() {
  HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  // CS_DBLCLKS is what makes double clicks arrive as such. The class name must match the one
  // ButtOf compares.
  RegisterControlClass("Butt", ButtWndProc, CS_DBLCLKS, hollow);
  RegisterControlClass("Flyout", FlyoutWndProc, 0, hollow);
  // The templates' group frames and text labels come with the buttons.
  RegisterGroupAndTextControls();
}

void FillButtonGradient(HDC dc, const RECT* rect, COLORREF top, COLORREF middle, COLORREF bottom,
                        double position) {
  if (!dc || !rect) return;
  // With gradients off the whole area takes the middle colour.
  if (!PrefInt(kPrefButtonGradients)) {
    HBRUSH brush = CreateSolidBrush(middle);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
    return;
  }
  // Each row blends from the middle colour towards the nearer edge by the square of its distance.
  // In a height of 20 with position 0.5, row 0 has the full top colour and row 5, half way, only a
  // quarter of it.
  const double mid = rect->top + (rect->bottom - rect->top) * position;
  for (int y = rect->top; y < rect->bottom; ++y) {
    const bool above = y < mid;
    const COLORREF edgeColour = above ? top : bottom;
    const double edge = above ? rect->top : rect->bottom;
    const double d = edge != mid ? (y - mid) / (edge - mid) : 0, f = d * d;
    auto channel = [&](int shift) {
      double m = (middle >> shift) & 0xFF, e = (edgeColour >> shift) & 0xFF;
      // Rounded and clamped to a byte, so one channel cannot spill into the next.
      long v = std::lrint(m + f * (e - m));
      return static_cast<COLORREF>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    };
    HPEN pen = CreatePen(PS_SOLID, 1, channel(0) | channel(8) | channel(16));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, rect->left, y, nullptr);
    LineTo(dc, rect->right - 1, y);
    // The pen must leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}
