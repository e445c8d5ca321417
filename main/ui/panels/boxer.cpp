/*
 * Implements a combo box as two window classes: the closed box, which owns a Boxer record, and a
 * popup list that exists only while dropped down. The box keeps the focus and the mouse capture
 * while the list is open, so its input is passed on to the list's handler with the points
 * converted. Items are held by position, but the combo box messages mostly speak in item ids,
 * which differ from positions once a sorted box has reordered its items. Choices by the user
 * notify the parent, while those set by the program do not. The parent's handlers run in the
 * middle of some operations, so the code checks afterwards that the box still exists.
 */
#include "ui/panels/boxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/panels/butt.h"
#include "ui/ctlutil.h"
#include "ui/dingbat.h"

namespace {
DropArr arrowEnabled(0), arrowDisabled(1);
BoxerNameEditor nameEditor = nullptr;
int wheelRest = 0;  // partial notches, shared by all boxes

// The record is attached in WM_CREATE and detached in WM_DESTROY, so null means the window has no
// live record. Code that has called out to the parent compares this with its own pointer to learn
// whether the box survived.
Boxer* RecordOf(HWND hwnd) { return hwnd ? static_cast<Boxer*>(hwnd->userData) : nullptr; }

void Repaint(HWND hwnd) { RepaintNow(hwnd); }

void Notify(Boxer* b, WORD code) { NotifyCommand(b->window, b->parent, code); }

// Converts the selection, a position, to the id that callers of the combo box messages expect; -1
// means no item.
int IdAt(const Boxer* b, int p) { return p >= 0 && p < b->Count() ? b->items[p]->id : -1; }

bool IsDropDownList(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & 3) == CBS_DROPDOWNLIST; }

// Takes whole notches of the shared remainder.
int WheelSteps(int delta) {
  // Division truncates toward zero, so both directions behave alike: with 80 left over, a delta of
  // 50 makes 130, which gives one step and leaves 10; -130 gives -1 and leaves -10.
  const int total = delta + wheelRest, steps = total / 120;
  wheelRest = total - 120 * steps;
  return steps;
}

// Moves by whole rows until row p is fully visible. With rows of 18, 5 visible and p = 7, the row
// ends at 144 and the view at 90, so scrollPos goes from 0 to 54. The row height must be positive
// or the loops would not end; OpenList sets it to at least 1.
void ScrollIntoView(Boxer* b, int p) {
  if (p < 0) return;
  const int r = b->rowHeight;
  while ((p + 1) * r - b->scrollPos > b->visibleRows * r) b->scrollPos += r;
  while (p * r < b->scrollPos) b->scrollPos -= r;
  if (b->scrollPos < 0) b->scrollPos = 0;
}

// The closed box's text, which assistive tools read as its shown entry;
// its name is its label's.
void Show(Boxer* b, const char* text) {
  b->displayed.Set(text);
  SetAccessibleChoice(b->window);
}

// Climbs past child windows to the first popup or top-level one, whose client area OpenList uses
// as the bounds for the list. Null when the box has no parent.
HWND PlacingAncestor(HWND hwnd) {
  HWND w = GetParent(hwnd);
  while (w && !(GetWindowLong(w, GWL_STYLE) & WS_POPUP) && (GetWindowLong(w, GWL_STYLE) & WS_CHILD))
    w = GetParent(w);
  return w;
}

void PaintBox(Boxer* b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(b->window, &ps);
  RECT r;
  GetClientRect(b->window, &r);
  const bool enabled = IsWindowEnabled(b->window);
  const int h = r.bottom - r.top;
  FillButtonGradient(dc, &r, PrefColor(257), PrefColor(234), PrefColor(258), enabled ? 0.5 : 0.3);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  COLORREF oldColour = SetTextColor(dc, PrefColor(enabled ? 74 : 75));
  RECT text{r.left + 6, r.top, r.right - h, r.bottom};
  DrawText(dc, b->displayed.Text(), b->displayed.length, &text,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  // The divider marks off the arrow square only where the two parts act differently; a drop-down
  // list opens wherever it is clicked.
  if (!IsDropDownList(b->window)) {
    HGDIOBJ old = SelectObject(dc, GetPrefPen(267, 1));
    MoveToEx(dc, r.right - h, r.top, nullptr);
    LineTo(dc, r.right - h, r.bottom);
    SelectObject(dc, old);
  }
  DrawFrames(dc, GetPrefPen(enabled ? 356 : 235, 1), r.right, r.bottom, 1);
  DropArr& arrow = enabled ? arrowEnabled : arrowDisabled;
  arrow.Update(16, 16);
  // Centres the 16 by 16 arrow in a square as wide as the box is high. In a box of 120 by 20 that
  // square starts at x = 100, and the arrow is drawn at 102, 2.
  arrow.Draw(dc, ((r.right - h) + r.right) / 2 - 8, (r.top + r.bottom) / 2 - 8);
  EndPaint(b->window, &ps);
}

void PaintList(Boxer* b, HWND list) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(list, &ps);
  RECT c;
  GetClientRect(list, &c);
  FillRect(dc, &c, GetPrefBrush(88));
  const int r = b->rowHeight, total = r * b->Count();
  // The bar shows only when the rows do not all fit, and then the text, highlight and swatches
  // stop short of it.
  const bool bar = r * b->visibleRows < total;
  const int textRight = c.right - (bar ? b->barWidth : 0);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  COLORREF oldColour = SetTextColor(dc, PrefColor(74));
  for (int i = 0; i < b->Count(); ++i) {
    const int top = i * r - b->scrollPos, bottom = top + r;
    if (bottom <= c.top || top >= c.bottom) continue;
    if (i == b->highlight) {
      RECT hl{c.left, top, textRight, bottom};
      FillRect(dc, &hl, GetPrefBrush(266));
    }
    RECT tr{c.left + 6, top, textRight, bottom};
    DrawText(dc, b->items[i]->text.Text(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The swatch is drawn after the text and so covers the end of a long one. With rows of 18 it
    // is 14 wide and 13 high. The brush is created for this item alone and must be deleted here.
    if (b->items[i]->swatch != kNoSwatch) {
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(b->items[i]->swatch));
      RECT sw{textRight - r + 4, top + 3, textRight, bottom - 2};
      FillRect(dc, &sw, brush);
      DeleteObject(brush);
    }
  }
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  HGDIOBJ old = SelectObject(dc, GetPrefPen(267, 1));
  for (int p = 1; p < b->Count(); ++p) {
    const int y = p * r - b->scrollPos;
    if (y < c.top || y >= c.bottom) continue;
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, c.right, y);
  }
  SelectObject(dc, old);
  DrawFrames(dc, GetPrefPen(356, 1), c.right, c.bottom, 2);
  // Painted last because the separator lines run across the full width and would otherwise show
  // through the bar.
  b->RScroll::Paint(dc);
  EndPaint(list, &ps);
}

void DeleteAt(Boxer* b, int p) { DeleteListItem(&b->items, p, &b->selection); }

// Returns the length without the terminator, or -1 for no item. A null out asks for the length
// only; otherwise the buffer must have room for the text and its terminator, as no size is passed.
LRESULT CopyItem(Boxer* b, int p, char* out) {
  if (p < 0) return -1;
  const char* text = b->items[p]->text.Text();
  const size_t len = std::strlen(text);
  if (out) std::memcpy(out, text, len + 1);
  return static_cast<LRESULT>(len);
}

// The selected item is tried first, so that among items with equal text the selected one's id is
// returned rather than the first one's. The whole text must match, including case, for both find
// messages.
LRESULT Find(Boxer* b, const char* text) {
  if (!text) return -1;
  if (b->selection >= 0 && b->selection < b->Count() &&
      std::strcmp(b->items[b->selection]->text.Text(), text) == 0)
    return b->items[b->selection]->id;
  for (BoxerItem* item : b->items) {
    if (std::strcmp(item->text.Text(), text) == 0) return item->id;
  }
  return -1;
}

// The width of the widest item in the UI font, 0 for an empty list.
int WidestItem(Boxer* b) {
  // Must measure in the same font PaintList draws with, or ListClientWidth would cut items or
  // leave a gap.
  HDC dc = GetDC(b->window);
  HGDIOBJ old = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  int widest = 0;
  for (const BoxerItem* item : b->items) {
    RECT m{};
    DrawText(dc, item->text.Text(), -1, &m, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    widest = std::max(widest, static_cast<int>(m.right - m.left));
  }
  SelectObject(dc, old);
  ReleaseDC(b->window, dc);
  return widest;
}

// The open list's client width: the box's, or wider when an item would be
// cut (a panel's column fixes the closed box, not the list over it): the
// text's inset of 6 on both sides, and the scroll bar when it shows.
int ListClientWidth(Boxer* b, int boxWidth, bool bar) {
  // With a widest item of 150 and the bar showing, 150 + 12 + 12 = 174 is needed, so a box 120
  // wide gets a list 174 wide.
  const int needed = WidestItem(b) + 12 + (bar ? b->barWidth : 0);
  return std::max(boxWidth, needed);
}

void Click(Boxer* b, LPARAM lParam) {
  SetFocus(b->window);
  if (IsDropDownList(b->window)) {
    Boxer::OpenList(b);
    return;
  }
  RECT r;
  GetClientRect(b->window, &r);
  HDC dc = GetDC(b->window);
  HGDIOBJ old = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  RECT m{};
  DrawText(dc, b->displayed.Text(), b->displayed.length, &m, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(b->window, dc);
  // The name part ends 6 past the text but never reaches into the arrow square. For a box of 120
  // by 20 and text 50 wide, end is 56: a click at 56 or beyond opens the list, one before it edits
  // the name unless preference 106 forbids that. Empty text still leaves 12 to click on.
  const int end = std::min(std::max<int>(m.right, 6) + 6, static_cast<int>(r.right - r.bottom));
  if (GET_X_LPARAM(lParam) >= end) {
    Boxer::OpenList(b);
  } else if (!PrefInt(106)) {
    Boxer::EditName(b);
  }
}

// The y test is needed because a small negative y would divide to row 0. With rows of 18 and
// scrollPos 36, y = 40 gives 76 / 18 = row 4. Below the last row the result is -1.
int RowAt(const Boxer* b, int y) {
  const int row = (y + b->scrollPos) / b->rowHeight;
  return y >= 0 && row < b->Count() ? row : -1;
}

bool Inside(HWND hwnd, LPARAM lParam) { return PointOver(hwnd, lParam, hwnd); }

// Paging, Home and End only scroll and leave the highlight alone. Up and Down select at once and
// notify the parent, so Escape afterwards closes the list but does not bring the earlier choice
// back.
void ListKey(Boxer* b, HWND list, WPARAM key) {
  const int r = b->rowHeight, page = r * b->visibleRows;
  switch (key) {
    case VK_RETURN:
      Boxer::SelectNotify(b, b->highlight);
      Boxer::CloseList(b);
      return;
    case VK_ESCAPE:
      Boxer::CloseList(b);
      return;
    case VK_PRIOR:
      b->scrollPos = std::max(0, b->scrollPos - page);
      break;
    case VK_NEXT:
      b->scrollPos = std::min(b->scrollPos + page, b->MaxPosition());
      break;
    case VK_HOME:
      b->scrollPos = 0;
      break;
    case VK_END:
      b->scrollPos = b->MaxPosition();
      break;
    case VK_UP:
    case VK_DOWN: {
      POINT pt;
      RECT wr;
      GetCursorPos(&pt);
      GetWindowRect(list, &wr);
      // While the pointer is over the list it decides the highlight, so the arrow keys only beep.
      if (PtInRect(&wr, pt)) {
        MessageBeep(0);
        return;
      }
      b->highlight =
          std::clamp(b->highlight + (key == VK_UP ? -1 : 1), 0, std::max(0, b->Count() - 1));
      Boxer::SelectNotify(b, b->highlight);
      ScrollIntoView(b, b->highlight);
      break;
    }
    default:
      break;
  }
  // The parent's handler may have closed the list during SelectNotify, and after Return or Escape
  // this line is not reached.
  if (b->list) Repaint(b->list);
}

// Passes input of the box to its open list, points in the list's coordinates.
LRESULT ToList(Boxer* b, UINT msg, WPARAM wParam, LPARAM lParam) {
  // These are the mouse messages whose points are in the box's client coordinates. The wheel
  // message is left out because its point is in screen coordinates.
  if ((msg >= 0x200 && msg <= 0x205) || msg == 0x207 || msg == 0x208) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(b->window, b->list, &pt, 1);
    lParam = MAKELPARAM(pt.x, pt.y);
  }
  return Boxer::ListProc(b, b->list, msg, wParam, lParam);
}
}  // namespace

int Boxer::PositionOf(int arg) const { return PositionOfListId(items, sorted, arg); }

// The new id is the item count before the insertion, whatever position sorting gives it: adding
// "Flex" to a sorted box that holds only "Lens" returns id 1 but puts it at position 0. Returns -1
// when an item with that same id and text is already there, which can happen after deletions.
int Boxer::AddString(Boxer* b, const char* text, int32_t swatch) {
  if (!text) text = "";
  const int id = b->Count();
  for (BoxerItem* item : b->items) {
    if (item->id == id && std::strcmp(item->text.Text(), text) == 0) return -1;
  }
  int p = b->Count();
  if (b->sorted) {
    // Byte-wise; among equal texts by id, so a later one goes after.
    p = static_cast<int>(std::upper_bound(b->items.begin(), b->items.end(), text,
                                          [](const char* t, const BoxerItem* item) {
                                            return std::strcmp(t, item->text.Text()) < 0;
                                          }) -
                         b->items.begin());
  }
  b->items.insert(b->items.begin() + p, new BoxerItem{id, Str(text), swatch});
  // An item put at or before the selected one pushes it down a row, so the index follows to keep
  // the same item selected.
  if (b->selection >= p && p < b->Count() - 1) ++b->selection;
  return id;
}

// Takes a position, not an id, and does not sort; a position out of range means the end. Every id
// is then renumbered to its position, so ids handed out earlier may now name other items.
int Boxer::InsertString(Boxer* b, const char* text, int position) {
  if (position < 0 || position >= b->Count()) position = b->Count();
  b->items.insert(b->items.begin() + position, new BoxerItem{0, Str(text), kNoSwatch});
  for (int i = 0; i < b->Count(); ++i) b->items[i]->id = i;
  if (b->selection >= position && b->Count() > 1) ++b->selection;
  return position;
}

// The program's way to select: it takes an id and sends no notification. The box is repainted only
// if its text changed or a reset left a repaint due, which avoids flicker when the same entry is
// set again.
void Boxer::SetSelection(Boxer* b, int arg) {
  const int p = b->PositionOf(arg);
  b->selection = p;
  b->highlight = p;
  const char* text = p >= 0 ? b->items[p]->text.Text() : "";
  const bool changed = std::strcmp(text, b->displayed.Text()) != 0;
  Show(b, text);
  if (changed || b->repaintPending) Repaint(b->window);
  b->repaintPending = 0;
  Repaint(b->list);
}

// The user's way to select, by position. Choosing the current entry does nothing. The selection
// and text are updated before the notification, so a parent that asks for them in its handler gets
// the new ones.
void Boxer::SelectNotify(Boxer* b, int position) {
  if (position == b->selection) return;
  const bool valid = position >= 0 && position < b->Count();
  b->selection = valid ? position : -1;
  b->highlight = b->selection;
  Show(b, valid ? b->items[position]->text.Text() : "");
  Notify(b, CBN_SELCHANGE);
  Repaint(b->window);
}

void Boxer::ResetContent(Boxer* b) {
  for (BoxerItem* item : b->items) delete item;
  b->items.clear();
  b->selection = -1;
  Show(b, "");
  // The box is not painted here. The flag makes the next SetSelection paint even if the text it
  // sets is empty too, so emptying and refilling a box costs one repaint.
  b->repaintPending = 1;
}

void Boxer::GetSelText(Boxer* b, Str* out) {
  *out = b->selection >= 0 && b->selection < b->Count() ? b->items[b->selection]->text.Text() : "";
}

void Boxer::SetItemData(Boxer* b, int arg, int32_t colour) {
  const int p = b->PositionOf(arg);
  if (p >= 0) b->items[p]->swatch = colour;
}

void Boxer::OpenList(Boxer* b) {
  if (b->list) return;
  // The parent hears of the drop first and can fill the list in its handler, so the item count
  // must not be read before this. The handler may also destroy the box, hence the test that
  // follows.
  Notify(b, CBN_DROPDOWN);
  if (!IsWindow(b->window) || RecordOf(b->window) != b) return;
  HWND ancestor = PlacingAncestor(b->window);
  RECT A{0, 0, 0, 0};
  if (ancestor) {
    GetClientRect(ancestor, &A);
    MapWindowPoints(ancestor, nullptr, reinterpret_cast<POINT*>(&A), 2);
  }
  RECT client, B;
  GetClientRect(b->window, &client);
  GetWindowRect(b->window, &B);
  b->barWidth = 12;
  // Rows are nine tenths of the box's height: 18 for a client height of 20.
  const int r = std::max(1, static_cast<int>(std::lround(client.bottom * 0.9)));
  b->rowHeight = r;
  const int n = std::max(1, b->Count());
  const int s = std::max(0, b->selection) * r;
  int rows, top;
  // With preference 105 set, the list opens with its current row over the box, provided all of it
  // fits in the bounds. For a box at 300, rows of 18 and selection 3, the top is 300 - 54 = 246.
  if (PrefInt(105) && B.top - s >= A.top && B.top - s + n * r < A.bottom) {
    rows = n;
    top = B.top - s;
  } else {
    const int below = A.bottom - B.bottom, above = B.top - A.top;
    // Below is preferred if it has room for one row more than needed or at least as much room as
    // above. With 10 rows of 18, 150 below and 400 above, 150 is less than 198, so the list goes
    // above with all 10 rows.
    if (below >= (n + 1) * r || above <= below) {
      rows = std::min(n, below / r);
      top = B.bottom - 1;
    } else {
      rows = std::min(n, above / r);
      top = B.top - rows * r;
    }
  }
  b->visibleRows = std::max(rows, 1);
  RECT frame{0, 0, ListClientWidth(b, client.right, b->visibleRows < b->Count()), b->visibleRows * r};
  AdjustWindowRect(&frame, WS_POPUP, FALSE);
  // A widened list keeps inside the placing window where it can, moving
  // left rather than past its right edge.
  int left = B.left;
  const int width = frame.right - frame.left;
  if (ancestor && left + width > A.right) left = std::max<int>(A.left, A.right - width);
  // A list closed in the middle of a drag or a hover opens without them.
  b->dragging = b->hover = b->barPress = 0;
  b->thumb = RECT{0, 0, -1, -1};
  b->highlight = b->selection;
  b->releasedOnce = 0;
  b->scrollPos = 0;
  if (b->selection >= 0) ScrollIntoView(b, b->selection);
  b->list = CreateWindowEx(WS_EX_TOPMOST, "BoxerUp", "", WS_POPUP | WS_VISIBLE, left, top,
                           frame.right - frame.left, frame.bottom - frame.top, ancestor, nullptr,
                           nullptr, b);
  if (!b->list) return;
  // The list window never handles keys or outside clicks itself: they arrive at the box, which
  // passes them on through ToList. Without the capture, a click elsewhere would not close the
  // list.
  SetFocus(b->window);
  SetCapture(b->window);
}

// Only destroys the window; the list's WM_DESTROY handler clears b->list and gives up the capture
// before this returns.
void Boxer::CloseList(Boxer* b) {
  if (b->list) DestroyWindow(b->list);
}

void Boxer::EditName(Boxer* b) {
  if (!nameEditor || b->selection < 0 || b->selection >= b->Count()) return;
  Str text(b->displayed.Text());
  HWND hwnd = b->window;
  if (!nameEditor(hwnd, "Set Name", &text)) return;
  // The box may have been destroyed or its selection cleared while the editor was open. Only the
  // displayed text changes below, not the item; the parent is told and can fetch the new text from
  // the box.
  if (!IsWindow(hwnd) || RecordOf(hwnd) != b || b->selection < 0 || b->selection >= b->Count())
    return;
  Show(b, text.Text());
  Repaint(hwnd);
  Notify(b, CBN_EDITCHANGE);
}

RECT Boxer::StripRect() {
  RECT r{0, 0, 0, 0};
  if (list) GetClientRect(list, &r);
  // A list of 200 by 90 with a bar of 12 gives 188, 2 to 198, 88, which keeps clear of the frame.
  // Without a list the rectangle is inverted and so holds no point.
  return RECT{r.right - barWidth, r.top + 2, r.right - 2, r.bottom - 2};
}

void Boxer::RedrawNow() {
  if (list) Repaint(list);
}

// The bar takes the presses on its track, its thumb's drag and the release
// that ends either, so a page step never chooses the row under it. Losing
// the focus or the capture closes the list whatever the bar was doing.
namespace {
bool BarTakes(Boxer* b, HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KILLFOCUS || msg == WM_CAPTURECHANGED) return false;
  // A press that began on the bar must also end with it, even if the pointer has since moved onto
  // a row. It counts as a first release, so the next one on the current row chooses it.
  if (msg == WM_LBUTTONUP && b->barPress) {
    b->barPress = 0;
    b->releasedOnce = 1;
    b->RScroll::HandleMouse(list, msg, wParam, lParam);
    return true;
  }
  if (b->RScroll::HandleMouse(list, msg, wParam, lParam)) {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) b->barPress = 1;
    return true;
  }
  return b->RScroll::HandleMessage(list, msg, wParam, lParam) != 0;
}
}  // namespace

// Reached in two ways: from the list's own window procedure, and from the box through ToList for
// the input it captures. Points are in the list's coordinates in both cases.
LRESULT Boxer::ListProc(Boxer* b, HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_CREATE && msg != WM_DESTROY && BarTakes(b, list, msg, wParam, lParam)) return 0;
  switch (msg) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      // Cleared before the capture is released, because the release sends WM_CAPTURECHANGED to the
      // box; with b->list still set, that would come back here and close a list already being
      // destroyed.
      b->list = nullptr;
      if (GetCapture() == b->window) ReleaseCapture();
      list->userData = nullptr;
      return 0;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      CloseList(b);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      if (Inside(list, lParam)) {
        int row = RowAt(b, GET_Y_LPARAM(lParam));
        if (row != b->highlight) {
          b->highlight = row;
          Repaint(list);
        }
      } else if (msg == WM_LBUTTONDOWN) {
        CloseList(b);
      }
      return 0;
    case WM_LBUTTONUP:
      if (Inside(list, lParam)) {
        const int row = RowAt(b, GET_Y_LPARAM(lParam));
        // A list that opens with its current row (the first without one)
        // over the box gets the release of the opening click there: that
        // leaves it open, as a release over the box does; a press dragged
        // to another row chooses that row.
        if (!b->releasedOnce && row == std::max(0, b->selection)) {
          b->releasedOnce = 1;
          return 0;
        }
        SelectNotify(b, row);
        CloseList(b);
        return 0;
      }
      // The first release over the box belongs to the click that opened the list and leaves it
      // open; a later one closes it.
      if (PointOver(list, lParam, b->window) && b->releasedOnce) {
        CloseList(b);
        return 0;
      }
      b->releasedOnce = 1;
      return 0;
    case WM_MOUSEWHEEL: {
      const int steps = WheelSteps(WheelDelta(wParam));
      // Wheeling up moves the highlight up: from 5, two notches lead to 3. Nothing is selected
      // until a row is clicked or Return is pressed.
      b->highlight = std::clamp(b->highlight - steps, 0, std::max(0, b->Count() - 1));
      ScrollIntoView(b, b->highlight);
      Repaint(list);
      return 0;
    }
    case WM_KEYDOWN:
      ListKey(b, list, wParam);
      return 0;
    case WM_PAINT:
      PaintList(b, list);
      return 0;
    default:
      return DefWindowProc(list, msg, wParam, lParam);
  }
}

// By class, not by procedure: a tooltip subclasses the box it explains.
Boxer* BoxerOf(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->className || std::strcmp(hwnd->className, "Boxer") != 0) return nullptr;
  return RecordOf(hwnd);
}

void SetBoxerNameEditor(BoxerNameEditor editor) { nameEditor = editor; }

LRESULT BoxerUpWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* b = static_cast<Boxer*>(PopupRecord(hwnd, msg, lParam));
  if (msg == WM_CREATE) return 0;
  // The box holds the focus and the capture for its list.
  if (!b || msg == WM_KILLFOCUS || msg == WM_CAPTURECHANGED)
    return DefWindowProc(hwnd, msg, wParam, lParam);
  return Boxer::ListProc(b, hwnd, msg, wParam, lParam);
}

LRESULT BoxerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Boxer* b = RecordOf(hwnd);
  if (msg == WM_NCCREATE) {
    // A template's scroll styles are for the dropped list, which scrolls
    // itself; built-in bars would sit in the closed box and take its clicks.
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_CREATE) {
    b = new Boxer{hwnd, GetParent(hwnd)};
    b->sorted = (GetWindowLong(hwnd, GWL_STYLE) & CBS_SORT) ? 1 : 0;
    hwnd->userData = b;
    Show(b, "");
    return 0;
  }
  if (!b) return DefWindowProc(hwnd, msg, wParam, lParam);
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case WM_DESTROY:
      // The list goes first, since its WM_DESTROY handler still writes to the record. The window's
      // pointer is cleared before the record is deleted, so that RecordOf cannot return a dead
      // one.
      if (b->list) DestroyWindow(b->list);
      hwnd->userData = nullptr;
      for (BoxerItem* item : b->items) delete item;
      delete b;
      return 0;
    case WM_ENABLE:
      Repaint(hwnd);
      return 0;
    case WM_SETTEXT:
      Show(b, text);
      Repaint(hwnd);
      return 0;
    case WM_GETTEXT:
      return b->displayed.Copy(wParam, lParam);
    case WM_GETTEXTLENGTH:
      return b->displayed.length;
    case WM_PAINT:
      PaintBox(b);
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog for these keys only while the list is open; otherwise Return, Escape and
      // the arrows keep their usual work in the dialog.
      if (b->list) {
        switch (wParam) {
          case VK_RETURN:
          case VK_ESCAPE:
          case VK_PRIOR:
          case VK_NEXT:
          case VK_END:
          case VK_HOME:
          case VK_UP:
          case VK_DOWN:
            return DLGC_WANTALLKEYS;
          default:
            break;
        }
      }
      return 0;
    case CB_ADDSTRING:
      return text ? Boxer::AddString(b, text) : 0;
    case CB_DELETESTRING: {
      const int p = b->PositionOf(static_cast<int>(wParam));
      if (p >= 0) DeleteAt(b, p);
      return b->Count();
    }
    case CB_GETCOUNT:
      return b->Count();
    case CB_GETCURSEL:
      return IdAt(b, b->selection);
    case CB_GETLBTEXT:
      return CopyItem(b, b->PositionOf(static_cast<int>(wParam)), reinterpret_cast<char*>(lParam));
    case CB_GETLBTEXTLEN:
      return CopyItem(b, b->PositionOf(static_cast<int>(wParam)), nullptr);
    case CB_INSERTSTRING:
      return text ? Boxer::InsertString(b, text, static_cast<int>(wParam)) : 0;
    case CB_RESETCONTENT:
      Boxer::ResetContent(b);
      return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(b, text);
    case CB_SETCURSEL:
      Boxer::SetSelection(b, static_cast<int>(wParam));
      return IdAt(b, b->selection);
    case CB_GETDROPPEDSTATE:
      return b->list ? 1 : 0;
    case WM_LBUTTONDOWN:
      if (b->list) return ToList(b, msg, wParam, lParam);
      Click(b, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (b->list) return ToList(b, msg, wParam, lParam);
      if (!IsDropDownList(hwnd)) Boxer::EditName(b);
      return 0;
    case WMU_WHEEL: {
      // As in OpenList, the parent may refill the items or destroy the box here. The wheel then
      // selects and notifies at each turn without opening the list; a box with no selection does
      // not react.
      Notify(b, CBN_DROPDOWN);
      if (!IsWindow(hwnd) || RecordOf(hwnd) != b) return 0;
      const int steps = WheelSteps(GET_WHEEL_DELTA_WPARAM(wParam));
      if (b->selection >= 0 && b->Count() > 0) {
        Boxer::SelectNotify(b, std::clamp(b->selection - steps, 0, b->Count() - 1));
        Repaint(b->list);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // Space, Down (with Alt or without) and F4 drop a closed list down,
      // as they open a combo box.
      if (!b->list && IsWindowEnabled(hwnd) && (wParam == VK_SPACE || wParam == VK_DOWN || wParam == VK_F1 + 3)) {
        Boxer::OpenList(b);
        return 0;
      }
      [[fallthrough]];
    case WM_TIMER:
    case WM_KILLFOCUS:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_CAPTURECHANGED:
      // Losing the focus or the capture goes this way too, and is what closes the list when the
      // user turns to another window.
      if (b->list) return ToList(b, msg, wParam, lParam);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterBoxer() {
  HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive. The hollow brush leaves the background
  // alone, as both paint routines fill the whole client area themselves.
  RegisterControlClass("Boxer", BoxerWndProc, CS_DBLCLKS, hollow);
  RegisterControlClass("BoxerUp", BoxerUpWndProc, CS_DBLCLKS, hollow);
}
