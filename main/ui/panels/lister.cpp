/*
 * Runs a list box whose rows are ListerItem records owned by a Lister, which hangs on the window's
 * userData from WM_CREATE to WM_DESTROY. ListerWndProc offers messages to the scroll bar first
 * unless a mouse mode is active, then passes keys, wheel and mouse to helpers that change
 * selection and scrollY, notify the parent and repaint. Layout has to set itemHeight and
 * visibleRows before rows are scrolled or hit-tested. Owners speak in item ids, the helpers in row
 * positions; PositionOf and IdAt translate.
 */
#include "ui/panels/lister.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/ctlutil.h"

int (*TheListerCursorWrap)(HWND window, int flags, LPARAM point, int* xRef, int* yRef) = nullptr;

namespace {
constexpr UINT kPrivateWheel = 3840;
constexpr WORD kDeleteKeyNote = 30;

// Partial wheel notches, shared by all lists.
int wheelRest = 0;

Lister* RecordOf(HWND hwnd) { return hwnd ? static_cast<Lister*>(hwnd->userData) : nullptr; }

void Redraw(Lister* l) { RepaintNow(l->window); }

// A list without a selection tells its parent nothing: selection changes, double clicks and the
// delete key stay silent there.
void Notify(Lister* l, WORD code) {
  if (!l->noSelection) NotifyCommand(l->window, l->parent, code);
}

int IdAt(const Lister* l, int position) {
  return position >= 0 && position < l->Count() ? l->items[position]->id : -1;
}

// Scrolls down in whole rows until row p fits, then one row more, so the place after it shows too.
// With 28-pixel rows, 5 of them visible and scrollY at 0, row 7 takes the loop to 84 and the extra
// step to 112, which draws row 7 at 84, the fourth place. Position -1 scrolls nothing.
void ScrollIntoView(Lister* l, int p) {
  if (p < 0) return;
  const int h = l->itemHeight;
  if (h * l->visibleRows < h * (p + 1) - l->scrollY - 1) {
    while (h * l->visibleRows < h * (p + 1) - l->scrollY - 1) l->scrollY += h;
    l->scrollY += h;
  }
  while (l->scrollY > h * p) l->scrollY -= h;
  if (l->scrollY < 0) l->scrollY = 0;
}

void Layout(Lister* l) {
  int fontSize = PrefInt(100);
  if (fontSize == 0) fontSize = 14;
  int height = static_cast<int>(std::lround(fontSize * PrefDouble(110)));
  // A height under 2 falls back to 28, which also keeps the divisions by itemHeight here and in
  // RowAt from dividing by zero.
  l->itemHeight = height < 2 ? 28 : height;
  RECT r;
  GetClientRect(l->window, &r);
  l->clientHeight = r.bottom - r.top;
  l->visibleRows = l->clientHeight / l->itemHeight;
  // The row height may have changed, so the position drops back to a whole row: with 28-pixel
  // rows, 100 becomes 84.
  l->scrollY -= l->scrollY % l->itemHeight;
  ScrollIntoView(l, l->selection);
}

// Position -1 is allowed and clears the selection, as when a press lands below the last row. The
// selection is stored before the parent is told, so a parent that answers with LB_GETCURSEL reads
// the new item.
void Select(Lister* l, int p) {
  if (p == l->selection) return;
  l->selection = p;
  Notify(l, LBN_SELCHANGE);
  Redraw(l);
}

void DeleteAt(Lister* l, int p) { DeleteListItem(&l->items, p, &l->selection); }

void Paint(Lister* l) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(l->window, &ps);
  RECT r;
  GetClientRect(l->window, &r);
  FillRect(dc, &r, GetPrefBrush(93));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  COLORREF oldColour = SetTextColor(dc, PrefColor(94));
  const bool focused = GetFocus() == l->window;
  for (int i = 0; i < l->Count(); ++i) {
    const int top = l->itemHeight * i - l->scrollY, bottom = top + l->itemHeight;
    if (bottom < 0 || top >= l->clientHeight) continue;
    RECT row{r.left, top, r.right, bottom};
    if (l->items[i]->brush) {
      FillRect(dc, &row, l->items[i]->brush);
    } else if (!l->noSelection && i == l->selection) {
      FillRect(dc, &row, GetPrefBrush(focused ? 284 : 286));
    }
    // The 6 has to stay equal to kTextLeft, from which BreakToRows works out the width a row has.
    // Panning keeps xOffset at or below zero, so text only moves left.
    TextOut(dc, l->xOffset + 6, top, l->items[i]->text.Text(), -1);
  }
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  DrawFrames(dc, GetPrefPen(358, 1), r.right, l->clientHeight, 2);
  l->RScroll::Paint(dc);
  EndPaint(l->window, &ps);
}

// Keys are ignored while the mouse selects or pans. Paging, Home and End leave the selection of a
// normal list alone; in a list without one, selection records the row at the top instead, so a
// following arrow key goes on from what is shown.
LRESULT Key(Lister* l, WPARAM key) {
  if (l->mouseMode) return 0;
  const int h = l->itemHeight, page = l->visibleRows * h;
  switch (key) {
    case VK_BACK:
    case VK_DELETE:
      Notify(l, kDeleteKeyNote);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      l->scrollY = key == VK_PRIOR ? std::max(0, l->scrollY - page)
                                   : std::min(l->scrollY + page, l->MaxPosition());
      if (l->noSelection) l->selection = l->scrollY / h;
      break;
    case VK_END:
      l->xOffset = 0;
      l->scrollY = l->MaxPosition();
      if (l->noSelection) l->selection = std::max(0, l->Count() - l->visibleRows);
      break;
    case VK_HOME:
      l->xOffset = 0;
      l->scrollY = 0;
      if (l->noSelection) l->selection = 0;
      break;
    case VK_UP:
    case VK_DOWN:
      if (key == VK_UP && l->selection > 0) Select(l, l->selection - 1);
      if (key == VK_DOWN && l->selection < l->Count() - 1) Select(l, l->selection + 1);
      ScrollIntoView(l, l->selection);
      break;
    default:
      break;
  }
  Redraw(l);
  return 0;
}

// Turns a client y into a row, or -1 outside the rows. With 28-pixel rows and scrollY at 56, y 30
// gives 86 / 28, row 3. The test of y is needed because integer division rounds toward zero: a sum
// of -5 would otherwise count as row 0.
int RowAt(const Lister* l, int y) {
  int row = (l->scrollY + y) / l->itemHeight;
  return y >= -l->scrollY && row < l->Count() ? row : -1;
}

// Both a button-up and the WM_CAPTURECHANGED that ReleaseCapture can cause lead here. Clearing
// mouseMode first makes the second call return at once, so the saved cursor is put back only once.
void EndMode(Lister* l) {
  if (!l->mouseMode) return;
  l->mouseMode = 0;
  SetCursor(l->savedCursor);
  Redraw(l);
}

void BeginMode(Lister* l, int mode) {
  l->mouseMode = mode;
  SetCapture(l->window);
  l->savedCursor = SetCursor(AppSizeAllCursor());
}

// Adds the delta to the rest of earlier messages and moves one row per 120 units, upward when
// positive. Two deltas of 80 give first no step and a rest of 80, then 160: one step and a rest of
// 40. Division toward zero leaves the rest with the total's sign, so both directions add up alike.
void Wheel(Lister* l, int delta) {
  const int total = delta + wheelRest, steps = total / 120;
  wheelRest = total - 120 * steps;
  int p = std::min(std::max(0, l->selection - steps), l->Count() - 1);
  if (p != l->selection) {
    l->selection = p;
    Notify(l, LBN_SELCHANGE);
  }
  l->scrollY = std::max(0, l->scrollY - steps * l->itemHeight);
  ScrollIntoView(l, l->selection);
  Redraw(l);
}

LRESULT Mouse(Lister* l, UINT msg, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (l->mouseMode) return 0;
      SetFocus(l->window);
      if (!l->noSelection) Select(l, RowAt(l, y));
      BeginMode(l, 1);
      return 0;
    case WM_MOUSEMOVE:
      if (l->mouseMode == 1 && y >= 0 && y < l->clientHeight && !l->noSelection) {
        Select(l, RowAt(l, y));
      } else if (l->mouseMode == 2) {
        // Measured from the press point and the offset saved there, not from the last move:
        // pressed at x 100 with xOffset 0 and now at 60, the text stands at -40.
        l->xOffset = std::min(0, x + l->panStartX - static_cast<int>(l->panStart.x));
        // std::clamp needs an upper bound not below the lower one, and without the max an empty
        // list would give a negative bound.
        l->scrollY = std::clamp(static_cast<int>(l->panStart.y) + l->panStartY - y, 0,
                                std::max(0, (l->Count() - 1) * l->itemHeight));
        Redraw(l);
        // A pan goes on past the display's edge: the cursor jumps across
        // and the pan's start moves with it.
        if (TheListerCursorWrap) {
          int startX = l->panStart.x, startY = l->panStart.y;
          TheListerCursorWrap(l->window, 0, lParam, &startX, &startY);
          l->panStart = POINT{startX, startY};
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (l->mouseMode == 1) {
        EndMode(l);
        ReleaseCapture();
      }
      return 0;
    case WM_MBUTTONDOWN:
      if (l->mouseMode) return 0;
      BeginMode(l, 2);
      l->panStart = POINT{x, y};
      l->panStartX = l->xOffset;
      l->panStartY = l->scrollY;
      return 0;
    case WM_MBUTTONUP:
      if (l->mouseMode == 2) {
        EndMode(l);
        ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONUP:
      EndMode(l);
      ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!l->mouseMode) Notify(l, LBN_DBLCLK);
      return 0;
    default:
      return 0;
  }
}

LRESULT CopyText(Lister* l, int p, char* out) {
  if (p < 0) return -1;
  const Str& text = l->items[p]->text;
  if (out) std::memcpy(out, text.Text(), std::strlen(text.Text()) + 1);
  return static_cast<LRESULT>(std::strlen(text.Text()));
}

// Compares whole texts, case included, and gives the id of the first match in display order. Both
// find messages come here, and the start index in wParam plays no part.
LRESULT Find(Lister* l, const char* text) {
  if (!text) return -1;
  for (ListerItem* item : l->items) {
    if (std::strcmp(item->text.Text(), text) == 0) return item->id;
  }
  return -1;
}
}  // namespace

RECT Lister::StripRect() {
  RECT r;
  GetClientRect(window, &r);
  return RECT{r.right - barWidth, r.top + 2, r.right - 2, r.bottom - 2};
}

void Lister::RedrawNow() { Redraw(this); }

int Lister::PositionOf(int id) const { return PositionOfListId(items, sorted, id); }

namespace {

constexpr int kTextLeft = 6;  // where Paint starts a row's text

int TextWidth(HDC dc, const char* text, size_t bytes) {
  RECT r{0, 0, 0, 0};
  DrawText(dc, text, static_cast<int>(bytes), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.right - r.left;
}

// The starts of the text's UTF-8 characters, and its end.
std::vector<size_t> CharStarts(const char* text, size_t end) {
  std::vector<size_t> starts;
  // A byte of the form 10xxxxxx continues a character and starts none: bytes 61 C3 A9 give the
  // starts 0 and 1, then the end 3. With the end included, character k runs from starts[k] to
  // starts[k + 1].
  for (size_t k = 0; k < end; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) starts.push_back(k);
  starts.push_back(end);
  return starts;
}

}  // namespace

void Lister::BreakToRows(Lister* l, const char* text, std::vector<Str>& rows) {
  rows.clear();
  if (!text) text = "";
  RECT client;
  GetClientRect(l->window, &client);
  const int avail = client.right - client.left - kTextLeft - l->barWidth - 2;
  const size_t end = std::strlen(text);
  HDC dc = avail > 0 && end > 0 ? GetDC(l->window) : nullptr;
  if (!dc) {
    rows.emplace_back(text);
    return;
  }
  // This must be the font Paint selects, or the rows would be broken for other widths.
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  const std::vector<size_t> starts = CharStarts(text, end);
  const size_t last = starts.size() - 1;  // the index of the end
  size_t first = 0;
  while (first < last) {
    // The most whole characters from first that fit, at least one: widths
    // grow with the run, so halving finds it in a few measures. A row holds
    // at most one character per 2 pixels (fewer glyphs are narrower than
    // that than would ever fill a row), which bounds each measure: a line
    // of 11,000 characters is not laid out whole for each of its rows.
    size_t lo = first + 1, hi = std::min(last, first + 1 + static_cast<size_t>(avail) / 2);
    // Most lines fit whole: one measure.
    if (hi == last && TextWidth(dc, text + starts[first], starts[last] - starts[first]) <= avail) lo = last;
    while (lo < hi) {
      // Rounded up so that taking mid as the new lo makes progress: between 3 and 4 it tries 4,
      // where rounding down would try 3 forever.
      const size_t mid = lo + (hi - lo + 1) / 2;
      if (TextWidth(dc, text + starts[first], starts[mid] - starts[first]) <= avail)
        lo = mid;
      else
        hi = mid - 1;
    }
    size_t cut = lo;
    if (cut < last) {
      // After the last blank of the run, with the blanks that follow it.
      size_t blank = cut;
      while (blank > first && text[starts[blank]] != ' ') --blank;
      // Of "one two three" with nine characters fitting, the search steps back from the h to the
      // blank before "three", and the row becomes "one two " with its blank. With no blank after
      // first, the cut stays where the fit ended.
      if (blank > first) {
        cut = blank;
        while (cut < last && text[starts[cut]] == ' ') ++cut;
      }
    }
    rows.emplace_back(std::string(text + starts[first], starts[cut] - starts[first]).c_str());
    // The cut lies at least one character past first, so the loop ends even when not one character
    // fits.
    first = cut;
  }
  SelectObject(dc, oldFont);
  ReleaseDC(l->window, dc);
}

// The id is the count before insertion, while a sorted list may place the item elsewhere: adding
// "bee" to "ant" and "cat" gives id 2 at position 1. The binary search relies on the rows already
// being in strcmp order, and puts an equal text after those present.
int Lister::AddString(Lister* l, const char* text) {
  auto* item = new ListerItem{l->Count(), -1, Str(text), nullptr};
  int p = l->Count();
  if (l->sorted) {
    p = static_cast<int>(std::upper_bound(l->items.begin(), l->items.end(), item,
                                          [](const ListerItem* a, const ListerItem* b) {
                                            return std::strcmp(a->text.Text(), b->text.Text()) < 0;
                                          }) -
                         l->items.begin());
    if (l->selection >= p) ++l->selection;
  }
  l->items.insert(l->items.begin() + p, item);
  return item->id;
}

int Lister::GetItemData(Lister* l, int id) {
  int p = l->PositionOf(id);
  return p < 0 ? -1 : l->items[p]->itemData;
}

// Uses the pointer's present position, not a message's, and tests only its height: a pointer
// beside the list can still yield an id.
int Lister::ItemAtCursor(Lister* l) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(l->window, &pt);
  return IdAt(l, RowAt(l, pt.y));
}

// The list owns its items through plain pointers, so they are deleted before the vector drops
// them. The parent is not told, and scrollY stays as it was.
void Lister::ResetContent(Lister* l) {
  for (ListerItem* item : l->items) delete item;
  l->items.clear();
  l->selection = -1;
}

// By class, not by window procedure: a list with a tooltip keeps its record
// while the tooltip's procedure sits in front of ours.
Lister* ListerOf(HWND hwnd) {
  return IsWindow(hwnd) && hwnd->className && ClassNamesEqual(hwnd->className, "Lister")
             ? RecordOf(hwnd)
             : nullptr;
}

namespace {
// A reader reads the rows in the order they are shown, the selected one so.
int AccessRowCount(HWND hwnd) {
  const Lister* l = RecordOf(hwnd);
  return l ? l->Count() : 0;
}
void AccessRowText(HWND hwnd, int row, char* buffer, int size) {
  const Lister* l = RecordOf(hwnd);
  buffer[0] = 0;
  if (l && row >= 0 && row < l->Count() && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", l->items[row]->text.Text());
}
bool AccessRowSelected(HWND hwnd, int row) {
  const Lister* l = RecordOf(hwnd);
  return l && !l->noSelection && l->selection == row;
}
void AccessRowRect(HWND hwnd, int row, RECT* rect) {
  const Lister* l = RecordOf(hwnd);
  GetClientRect(hwnd, rect);
  if (!l) return;
  rect->top = row * l->itemHeight - l->scrollY;
  rect->bottom = rect->top + l->itemHeight;
}
const AccessItemSource kListerRows{AccessRowCount, AccessRowText, AccessRowSelected, AccessRowRect};
}  // namespace

LRESULT ListerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Lister* l = RecordOf(hwnd);
  if (msg == WM_CREATE) {
    const DWORD style = GetWindowLong(hwnd, GWL_STYLE);
    l = new Lister(hwnd, GetParent(hwnd), (style & LBS_NOSEL) ? 1 : 0, (style & LBS_SORT) ? 1 : 0);
    hwnd->userData = l;
    Layout(l);
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetAccessibleItems(hwnd, kAccessList, kAccessListItem, cs && cs->lpszName ? cs->lpszName : "", &kListerRows);
    return 0;
  }
  if (!l) return DefWindowProc(hwnd, msg, wParam, lParam);
  // The rows first, so the bar clamps the position to the new page.
  if (msg == WM_SIZE) Layout(l);
  // The bar takes the presses on its track and its thumb's drag; while the
  // list selects or pans it sees nothing.
  if (!l->mouseMode &&
      (l->RScroll::HandleMouse(hwnd, msg, wParam, lParam) || l->RScroll::HandleMessage(hwnd, msg, wParam, lParam)))
    return 0;
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case WM_DESTROY:
      // Cleared before the delete, so a message that arrives later finds no record instead of a
      // freed one.
      hwnd->userData = nullptr;
      Lister::ResetContent(l);
      delete l;
      return 0;
    case WM_SIZE:
      return 0;
    case WM_PAINT:
      Paint(l);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Redraw(l);
      return 0;
    case LB_ADDSTRING: {
      if (!text) return 0;
      int id = Lister::AddString(l, text);
      Redraw(l);
      return id;
    }
    case LB_INSERTSTRING: {
      if (!text) return 0;
      int p = static_cast<int>(wParam);
      if (p < 0 || p >= l->Count()) p = l->Count();
      // The 0 is a placeholder: the loop below makes each id equal to its position. Inserting at 1
      // into three rows turns the old ids 1 and 2 into 2 and 3.
      l->items.insert(l->items.begin() + p, new ListerItem{0, -1, Str(text), nullptr});
      for (int i = 0; i < l->Count(); ++i) l->items[i]->id = i;
      if (l->selection >= p) ++l->selection;
      Redraw(l);
      return p;
    }
    case LB_DELETESTRING: {
      int p = l->PositionOf(static_cast<int>(wParam));
      if (p >= 0) DeleteAt(l, p);
      Redraw(l);
      return l->Count();
    }
    case LB_RESETCONTENT:
      Lister::ResetContent(l);
      Redraw(l);
      return 0;
    case LB_SETCURSEL: {
      // A list without a selection keeps its current line but still brings
      // the line into view: that is how owners scroll it to its end.
      const int p = l->PositionOf(static_cast<int>(wParam));
      if (!l->noSelection) l->selection = p;
      ScrollIntoView(l, p);
      Redraw(l);
      return IdAt(l, l->selection);
    }
    case LB_GETCURSEL:
      return IdAt(l, l->selection);
    case LB_GETTEXT:
      return CopyText(l, l->PositionOf(static_cast<int>(wParam)), reinterpret_cast<char*>(lParam));
    case LB_GETTEXTLEN:
      return CopyText(l, l->PositionOf(static_cast<int>(wParam)), nullptr);
    case LB_GETCOUNT:
      return l->Count();
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(l, text);
    case LB_GETITEMRECT: {
      // The row of an item, for owners that place something over it.
      int p = l->PositionOf(static_cast<int>(wParam));
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (p < 0 || !out) return -1;
      RECT r;
      GetClientRect(hwnd, &r);
      *out = RECT{r.left, p * l->itemHeight - l->scrollY, r.right,
                  (p + 1) * l->itemHeight - l->scrollY};
      return 1;
    }
    case WM_GETDLGCODE:
      // wParam is the key being asked about. Claiming the navigation keys keeps a dialog from
      // using them to move the focus; Backspace and Delete are claimed only where Notify passes
      // them on.
      switch (wParam) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
          return DLGC_WANTALLKEYS;
        case VK_BACK:
        case VK_DELETE:
          return l->noSelection ? 0 : DLGC_WANTALLKEYS;
        default:
          return 0;
      }
    case WM_KEYDOWN:
      return Key(l, wParam);
    case WM_MOUSEWHEEL:
    case kPrivateWheel:
      if (l->mouseMode) return 0;
      { Wheel(l, msg == WM_MOUSEWHEEL ? WheelDelta(wParam) : GET_WHEEL_DELTA_WPARAM(wParam)); }
      return 0;
    case WM_CAPTURECHANGED:
      EndMode(l);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
      return Mouse(l, msg, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterLister() {
  // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive. The hollow brush erases nothing, as Paint
  // fills the whole client itself.
  RegisterControlClass("Lister", ListerWndProc, CS_DBLCLKS,
                       static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
}
