// LISTBOX: the layer's own list, drawn with GDI, scrolled by the built-in
// scroll bars. Messages given an index outside the list answer LB_ERR.
#include "platform/controls.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/localefree.h"
#include "platform/controls_pvt.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

// One row of the list. The text is a heap copy or null, and copying an item copies only the
// pointer, so the code that removes items frees it explicitly. The height counts only with
// LBS_OWNERDRAWVARIABLE; other lists use the record's itemHeight.
struct ListItem {
  char* text = nullptr;
  intptr_t data = 0;
  int width = 0;
  int height = 18;
  uint8_t selected = 0;
};

// The state of one list window, kept in userData2 from WM_CREATE to WM_DESTROY. Offsets and widths
// are in pixels. The caret and the anchor are item indexes, -1 for none. The font is borrowed and
// never deleted here.
struct ListRecord {
  std::vector<ListItem> items;
  int itemHeight = 18;
  int hOffset = 0;
  int vOffset = 0;
  HFONT font = nullptr;
  int caret = -1;
  int anchor = -1;
  int widest = 0;
  int charWidth = 9;
};

ListRecord* ListOf(HWND hwnd) { return hwnd ? static_cast<ListRecord*>(hwnd->userData2) : nullptr; }
int Count(const ListRecord* l) { return static_cast<int>(l->items.size()); }
bool Valid(const ListRecord* l, intptr_t i) { return i >= 0 && i < Count(l); }

// The width in pixels plus a margin of 3, which is also the answer for empty text or when no
// device context is to be had.
int MeasureText(HWND hwnd, ListRecord* l, const char* text) {
  if (!text || !*text) return 3;
  HDC dc = GetDC(hwnd);
  if (!dc) return 3;
  HGDIOBJ old = SelectObject(dc, l->font);
  RECT r{0, 0, 0, 0};
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return r.right - r.left + 3;
}

// A full scan, needed after a removal because the widest item may be the one that went. InsertItem
// can only raise the maximum and skips this.
void RecomputeWidest(ListRecord* l) {
  l->widest = 0;
  for (const ListItem& it : l->items) {
    if (it.width > l->widest) l->widest = it.width;
  }
}

// Bytes compared after ASCII upper-casing, as signed values.
int CompareSorted(const char* a, const char* b) {
  // Signed values put bytes from 0x80 up before all ASCII: 0xC3 counts as -61 and sorts ahead of
  // 'A' (65).
  auto key = [](char c) {
    return static_cast<signed char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  };
  for (;; ++a, ++b) {
    signed char ca = key(*a), cb = key(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both texts ended together, so they are equal: "abc" and "ABC" give 0.
    if (!ca) return 0;
  }
}

// Only the prefix's length is compared, so an empty prefix matches any item that has text.
bool StartsWithNoCase(const char* text, const char* prefix) {
  return text && prefix && g_ascii_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Clamps the vertical offset and hands range, page and position to both bars. Setting a bar can
// change the client area, which changes the page sizes, so the work repeats until the area stays
// the same, at most four times.
void UpdateListScrollBars(HWND hwnd, ListRecord* l) {
  for (int round = 0; round < 4; ++round) {
    RECT before;
    GetClientRect(hwnd, &before);
    int height = before.bottom - before.top, width = before.right - before.left;
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    si.nMax = (hwnd->style & LBS_OWNERDRAWVARIABLE) ? 100 : l->itemHeight * Count(l);
    si.nPage = static_cast<UINT>(height > 0 ? height : 0);
    // 30 rows of 18 make 540; with a client height of 200 the largest offset is 340, and an offset
    // of 400 is pulled back to it.
    int maxOffset = si.nMax - static_cast<int>(si.nPage);
    if (maxOffset < 0) maxOffset = 0;
    if (l->vOffset > maxOffset) l->vOffset = maxOffset;
    si.nPos = si.nTrackPos = l->vOffset;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    SCROLLINFO sh{sizeof sh, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS, 0, l->widest,
                  static_cast<UINT>(width > 0 ? width : 0), l->hOffset, l->hOffset};
    SetScrollInfo(hwnd, SB_HORZ, &sh, TRUE);
    RECT after;
    GetClientRect(hwnd, &after);
    if (after.right == before.right && after.bottom == before.bottom) break;
  }
}

// The common path for clicks, caret moves and set requests: it settles the index, changes the
// selected flags by list style, moves the caret, scrolls it into view and notifies if asked.
// kListMove clamps the index; the other kinds take it as given, and an invalid one selects
// nothing.
void ListSelect(HWND hwnd, ListRecord* l, int index, bool notify, ListSelectKind kind, WPARAM keys) {
  int n = Count(l);
  if (kind == kListMove) {
    // Up from row 0 asks for -1 and stays at 0; Down from the last of 5 asks for 5 and stays at 4.
    // An empty list ends at -1.
    if (index > n - 1) index = n - 1;
    if (index < 0) index = n == 0 ? -1 : 0;
  }
  bool anySelected = false;
  for (const ListItem& it : l->items) anySelected |= it.selected != 0;
  // The anchor survives only while Shift or Control is held, it still lies in the list and
  // something is selected. Otherwise it is dropped here and set to the new index below.
  if (!(keys & (MK_SHIFT | MK_CONTROL)) || l->anchor >= n || n == 0 || !anySelected) l->anchor = -1;
  auto clearAll = [&] {
    for (ListItem& it : l->items) it.selected = 0;
  };
  bool valid = Valid(l, index);
  // In this style a caret move leaves the selection alone; a click toggles one item and a set
  // request replaces the whole selection.
  if (hwnd->style & LBS_MULTIPLESEL) {
    if (kind == kListClick && valid) {
      l->items[index].selected = !l->items[index].selected;
    } else if (kind == kListSet) {
      clearAll();
      if (valid) l->items[index].selected = 1;
    }
  } else if (hwnd->style & LBS_EXTENDEDSEL) {
    if (kind == kListClick && (keys & MK_CONTROL)) {
      if (valid) l->items[index].selected = !l->items[index].selected;
    } else if (kind == kListClick && (keys & MK_SHIFT)) {
      if (Valid(l, l->anchor) && valid) {
        int lo = l->anchor < index ? l->anchor : index, hi = l->anchor < index ? index : l->anchor;
        // The range replaces the old selection: with the anchor at 5, a click on 2 selects 2 to 5
        // and clears the rest. The anchor stays at 5, so a further Shift click measures from there
        // again.
        for (int i = 0; i < n; ++i) l->items[i].selected = i >= lo && i <= hi;
      }
    } else {
      clearAll();
      if (valid) l->items[index].selected = 1;
    }
  } else {
    clearAll();
    // With LBS_NOSEL the caret still moves and the parent may still be notified, but no item is
    // marked.
    if (valid && !(hwnd->style & LBS_NOSEL)) l->items[index].selected = 1;
  }
  l->caret = index;
  if (l->anchor == -1) l->anchor = index;
  if (valid && !(hwnd->style & LBS_OWNERDRAWVARIABLE)) {
    RECT c;
    GetClientRect(hwnd, &c);
    // Scrolls by the least amount that shows the whole row. With rows of 18 and a client height of
    // 100, row 10 spans 180 to 198, so offset 0 becomes 98; row 2 then starts above the view and
    // the offset becomes 36.
    int top = index * l->itemHeight, bottom = top + l->itemHeight;
    if (top < l->vOffset) {
      l->vOffset = top;
    } else if (bottom > l->vOffset + (c.bottom - c.top)) {
      l->vOffset = bottom - (c.bottom - c.top);
    }
    UpdateListScrollBars(hwnd, l);
  }
  // Keyboard and mouse handlers ask for this; the LB_ messages do not, so a program changing the
  // selection gets no notification of its own change.
  if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The item whose band holds the point (not its separator row), or -1.
int ItemAtPoint(HWND hwnd, ListRecord* l, int x, int y) {
  RECT c;
  GetClientRect(hwnd, &c);
  if (x < c.left || x >= c.right) return -1;
  int rel = y - c.top + l->vOffset;
  if (rel < 0 || l->itemHeight <= 0) return -1;
  int index = rel / l->itemHeight;
  if (!Valid(l, index)) return -1;
  if (rel % l->itemHeight == l->itemHeight - 1) return -1;
  return index;
}

int InsertItem(HWND hwnd, ListRecord* l, int index, const char* text) {
  ListItem item;
  if (text) item.text = strdup(text);
  item.width = MeasureText(hwnd, l, text);
  // Any index outside 0 to the count appends.
  if (index < 0 || index > Count(l)) index = Count(l);
  // The vector takes over the text pointer, so the local item must not free it.
  l->items.insert(l->items.begin() + index, item);
  if (item.width > l->widest) l->widest = item.width;
  UpdateListScrollBars(hwnd, l);
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

void Paint(HWND hwnd, ListRecord* l) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  HGDIOBJ oldFont = SelectObject(dc, l->font);
  RECT c;
  GetClientRect(hwnd, &c);
  // Owner-drawn lists get only the frame from this function; the row loop is skipped for them.
  bool owner = hwnd->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  bool hover = hwnd->exStyle & WS_EX_HOVERSELECT;
  bool focused = GetFocus() == hwnd;
  int t0 = c.top - l->vOffset, f = l->itemHeight;
  for (int i = 0; !owner && i < Count(l); ++i) {
    // The bottom stops one pixel short of the next row, leaving the separator line that
    // ItemAtPoint excludes.
    RECT r{c.left - l->hOffset, t0 + i * f, c.right, t0 + (i + 1) * f - 1};
    if (r.bottom < c.top) continue;
    if (r.top > c.bottom) break;
    const ListItem& it = l->items[i];
    // Colours are 0xBBGGRR, so 0xFF8080 is a light blue.
    COLORREF back = 0xF0F0F0, fore = 0x000000;
    // A hover list highlights the caret row, which follows the mouse, and ignores the selected
    // flags.
    if (hover) {
      if (i == l->caret) back = 0xFF8080, fore = 0xFFFFFF;
    } else if (it.selected) {
      back = focused ? 0xFF8080 : 0x808080;
      fore = 0xFFFFFF;
    }
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
    // An empty string with the opaque flag draws no text and just fills the row with the
    // background colour.
    ExtTextOut(dc, 0, 0, 2 /* ETO_OPAQUE */, &r, "", 0, nullptr);
    int skip = l->charWidth > 0 ? l->hOffset / l->charWidth : 0;
    if (it.text && skip < static_cast<int>(std::strlen(it.text))) {
      RECT tr = r;
      tr.left += 2;
      DrawText(dc, it.text + skip, -1, &tr, DT_VCENTER | DT_SINGLELINE);
    }
    // In a multiple-selection list the caret can rest on an unselected row; the outline is what
    // shows it there.
    if ((hwnd->style & LBS_MULTIPLESEL) && i == l->caret && !it.selected) {
      MoveToEx(dc, r.left, r.top, nullptr);
      LineTo(dc, r.right - 1, r.top);
      LineTo(dc, r.right - 1, r.bottom - 1);
      LineTo(dc, r.left, r.bottom - 1);
      LineTo(dc, r.left, r.top);
    }
  }
  // The frame comes last so that partly visible rows cannot paint over it.
  MoveToEx(dc, c.left, c.top, nullptr);
  LineTo(dc, c.right, c.top);
  LineTo(dc, c.right, c.bottom - 1);
  LineTo(dc, c.left, c.bottom - 1);
  LineTo(dc, c.left, c.top);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void Scroll(HWND hwnd, ListRecord* l, bool vertical, WPARAM wParam) {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &si);
  int page = static_cast<int>(si.nPage);
  // A reference, so the switch changes the record's offset directly; it may leave the range until
  // the clamps below.
  int& offset = vertical ? l->vOffset : l->hOffset;
  int line = vertical ? l->itemHeight : l->charWidth;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: offset -= line; break;
    case SB_LINEDOWN: offset += line; break;
    case SB_PAGEUP: offset -= page; break;
    case SB_PAGEDOWN: offset += page; break;
    case SB_THUMBTRACK: offset = HIWORD(wParam); break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = si.nMax - page; break;
    case SB_ENDSCROLL:
      if (vertical && (hwnd->style & LBS_OWNERDRAWVARIABLE) && l->itemHeight > 0) {
        // Snaps to the nearest row multiple when scrolling ends: at height 18, offset 25 goes to
        // 18 and 30 goes to 36.
        offset = (offset + l->itemHeight / 2) / l->itemHeight * l->itemHeight;
      }
      break;
  }
  int maxOffset = si.nMax - page;
  if (maxOffset < 0) maxOffset = 0;
  if (offset > maxOffset) offset = maxOffset;
  // Last, so that 0 wins: a line up from 0 gives -18 and returns to 0.
  if (offset < 0) offset = 0;
  UpdateListScrollBars(hwnd, l);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Creates the record on WM_CREATE, frees it on WM_DESTROY and turns the messages between into
// calls on the helpers above. Handlers that change rows or flags invalidate the window themselves
// or through ListSelect and InsertItem.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListRecord* l = ListOf(hwnd);
  if (msg == WM_CREATE) {
    l = new ListRecord;
    l->font = GetStockObject(DEFAULT_GUI_FONT);
    hwnd->userData2 = l;
    SetAccessibleItems(hwnd, kAccessList, kAccessListItem, CreationText(lParam), &kListBoxItems);
    return 0;
  }
  // Without a record, before creation or after destruction, list messages fail and the rest get
  // default handling.
  if (!l) return msg >= LB_ADDSTRING && msg <= 0x01AF ? LB_ERR : DefWindowProc(hwnd, msg, wParam, lParam);
  intptr_t index = static_cast<intptr_t>(wParam);
  switch (msg) {
    case WM_DESTROY:
      // Deleting the record would not free the texts, as items hold plain pointers. Clearing
      // userData2 afterwards sends later messages to the early return above.
      for (ListItem& it : l->items) std::free(it.text);
      delete l;
      hwnd->userData2 = nullptr;
      return 0;
    case WM_SIZE:
      UpdateListScrollBars(hwnd, l);
      ReframeBuiltinScrollBars(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      Paint(hwnd, l);
      return 0;
    case WM_SETFONT:
      l->font = reinterpret_cast<HFONT>(wParam);
      RecomputeWidest(l);
      UpdateListScrollBars(hwnd, l);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(l->font);
    case WM_GETDLGCODE:
      // Asks the dialog to leave characters and arrow keys to the list, which uses them for
      // searching and moving.
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      int target;
      switch (wParam) {
        case VK_END: target = Count(l) - 1; break;
        case VK_HOME: target = 0; break;
        case VK_UP: target = l->caret - 1; break;
        case VK_DOWN: target = l->caret + 1; break;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
      }
      // Targets may lie one past either end, since kListMove clamps them. Passing no modifier keys
      // makes an extended list select just the new row.
      ListSelect(hwnd, l, target, true, kListMove, 0);
      return 0;
    }
    case WM_CHAR: {
      int c = static_cast<int>(wParam);
      if (std::isalpha(c) && c < 128 && Count(l) > 0) {
        int n = Count(l);
        // The search starts after the caret and wraps, so pressing a letter repeatedly steps
        // through the items that begin with it. With the caret on the last row it starts at 0.
        int start = l->caret + 1 >= n ? 0 : l->caret + 1;
        for (int k = 0; k < n; ++k) {
          int i = (start + k) % n;
          if (i == l->caret) continue;
          const char* t = l->items[i].text;
          if (t && AsciiLower(static_cast<unsigned char>(t[0])) == AsciiLower(c)) {
            ListSelect(hwnd, l, i, true, kListMove, 0);
            return 0;
          }
        }
      } else if (c == ' ') {
        // Space acts as a plain click on the caret row: it toggles in a multiple-selection list
        // and selects that row alone in an extended one.
        ListSelect(hwnd, l, l->caret, true, kListClick, 0);
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
      // Pressing only takes the focus; the selection changes on release.
      SetFocus(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      int i = -1;
      RECT c;
      GetClientRect(hwnd, &c);
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (x >= c.left && x < c.right && l->itemHeight > 0) {
        int band = (y - c.top + l->vOffset) / l->itemHeight;
        // The sign is tested separately because division rounds towards zero: -5 / 18 is 0 and
        // would pass for the first row. Unlike ItemAtPoint, a click on a separator line counts for
        // the row above it.
        if (y - c.top + l->vOffset >= 0 && Valid(l, band)) i = band;
      }
      if (Valid(l, i)) ListSelect(hwnd, l, i, true, kListClick, wParam);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (l->caret >= 0) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (hwnd->exStyle & WS_EX_HOVERSELECT) {
        int i = ItemAtPoint(hwnd, l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Hovering moves the caret without selecting or notifying; over a separator or empty space
        // it stays where it was.
        if (i >= 0 && i != l->caret) {
          l->caret = i;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_VSCROLL:
    case WM_HSCROLL:
      Scroll(hwnd, l, msg == WM_VSCROLL, wParam);
      return DefWindowProc(hwnd, msg, wParam, lParam);

    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      int at = Count(l);
      if ((hwnd->style & LBS_SORT) && text) {
        for (int i = 0; i < Count(l); ++i) {
          // Stops at the first item not less than the new text, so the new one goes ahead of its
          // equals: "apple" lands before an existing "Apple". The list is taken to be sorted
          // already.
          if (CompareSorted(l->items[i].text ? l->items[i].text : "", text) >= 0) {
            at = i;
            break;
          }
        }
      }
      return InsertItem(hwnd, l, at, text);
    }
    case LB_INSERTSTRING:
      if (index > Count(l)) return LB_ERR;
      return InsertItem(hwnd, l, index < 0 ? Count(l) : static_cast<int>(index),
                        reinterpret_cast<const char*>(lParam));
    case LB_DELETESTRING:
      if (!Valid(l, index)) return LB_ERR;
      // Must come before the erase, which discards the only pointer to the text.
      std::free(l->items[index].text);
      l->items.erase(l->items.begin() + index);
      // Keeps the caret on its item: with the caret at 3, deleting 1 moves it to 2. If the caret's
      // own item goes, the next one inherits the caret, or none if it was the last.
      if (l->caret > index) --l->caret;
      if (l->caret >= Count(l)) l->caret = -1;
      RecomputeWidest(l);
      UpdateListScrollBars(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return Count(l);
    case LB_SELITEMRANGEEX: {
      intptr_t a = index, b = lParam;
      // The order of the two ends carries the choice: 2 and 5 select items 2 to 5, while 5 and 2
      // deselect them. Equal ends deselect that one item.
      bool select = a < b;
      intptr_t lo = select ? a : b, hi = select ? b : a;
      if (lo < 0) lo = 0;
      for (intptr_t i = lo; i <= hi && i < Count(l); ++i) l->items[i].selected = select;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 1;
    }
    case LB_RESETCONTENT:
      for (ListItem& it : l->items) std::free(it.text);
      l->items.clear();
      l->caret = -1;
      l->widest = 0;
      l->hOffset = l->vOffset = 0;
      UpdateListScrollBars(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_SETSEL:
      // Here wParam is the new state and lParam the item, with -1 standing for all items.
      if (lParam == -1) {
        for (ListItem& it : l->items) it.selected = wParam != 0;
      } else if (Valid(l, lParam)) {
        l->items[lParam].selected = wParam != 0;
      } else {
        return LB_ERR;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 1;
    case LB_SETCURSEL:
      if (index >= Count(l)) return LB_ERR;
      // Any negative index clears the selection and the caret.
      ListSelect(hwnd, l, index < 0 ? -1 : static_cast<int>(index), false, kListSet, 0);
      return 0;
    case LB_GETSEL:
      return Valid(l, index) && l->items[index].selected ? 1 : 0;
    case LB_GETCURSEL:
      // Answers the first selected item, not the caret, which may sit elsewhere in multi-selection
      // lists.
      for (int i = 0; i < Count(l); ++i) {
        if (l->items[i].selected) return i;
      }
      return LB_ERR;
    case LB_GETTEXT: {
      if (!Valid(l, index)) return LB_ERR;
      const char* t = l->items[index].text ? l->items[index].text : "";
      size_t n = std::strlen(t);
      // Copies the terminator too, so the buffer needs one byte more than the returned length. A
      // null buffer just yields the length.
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), t, n + 1);
      return static_cast<LRESULT>(n);
    }
    case LB_GETTEXTLEN:
      if (!Valid(l, index)) return LB_ERR;
      return l->items[index].text ? static_cast<LRESULT>(std::strlen(l->items[index].text)) : 0;
    case LB_GETCOUNT:
      return Count(l);
    case LB_GETTOPINDEX:
      return l->itemHeight > 0 ? l->vOffset / l->itemHeight : 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      int n = Count(l);
      // The search begins after the given item and wraps round to end on it: with 5 items and
      // index 2 the order is 3, 4, 0, 1, 2. Index -1 starts at the top.
      int start = static_cast<int>(index) + 1;
      if (start == n) start = 0;
      if (start < 0 || start > n || !text) return LB_ERR;
      for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        const char* t = l->items[i].text;
        bool hit = msg == LB_FINDSTRING ? StartsWithNoCase(t, text) : (t && g_ascii_strcasecmp(t, text) == 0);
        if (hit) return i;
      }
      return LB_ERR;
    }
    case LB_GETSELCOUNT: {
      int n = 0;
      for (const ListItem& it : l->items) n += it.selected != 0;
      return n;
    }
    case LB_GETSELITEMS: {
      int* out = reinterpret_cast<int*>(lParam);
      int written = 0;
      // Here wParam is the buffer's capacity in entries, so further selected items are left out;
      // the answer is the number written.
      for (int i = 0; out && i < Count(l) && written < static_cast<int>(index); ++i) {
        if (l->items[i].selected) out[written++] = i;
      }
      return written;
    }
    case LB_SETTOPINDEX:
      if (!Valid(l, index)) return LB_ERR;
      // May point past the last full page; UpdateListScrollBars pulls it back, so the requested
      // row need not end up at the top.
      l->vOffset = static_cast<int>(index) * l->itemHeight;
      UpdateListScrollBars(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!Valid(l, index) || !r) return LB_ERR;
      RECT c;
      GetClientRect(hwnd, &c);
      r->left = c.left;
      r->right = c.right;
      if (hwnd->style & LBS_OWNERDRAWVARIABLE) return LB_ERR;
      // Relative to the scroll position, so a row above the view has a negative top: row 2 at
      // height 18 and offset 90 starts at -54.
      r->top = static_cast<LONG>(index) * l->itemHeight - l->vOffset;
      r->bottom = r->top + l->itemHeight;
      return 0;
    }
    case LB_GETITEMDATA:
      if (!Valid(l, index)) return LB_ERR;
      return l->items[index].data;
    case LB_SETITEMDATA:
      if (!Valid(l, index)) return LB_ERR;
      l->items[index].data = lParam;
      return 0;
    case LB_SETCARETINDEX:
      if (!Valid(l, index)) return LB_ERR;
      ListSelect(hwnd, l, static_cast<int>(index), false, kListMove, 0);
      return 0;
    case LB_GETCARETINDEX:
      return l->caret;
    case LB_SETITEMHEIGHT:
      if (hwnd->style & LBS_OWNERDRAWVARIABLE) {
        if (!Valid(l, index)) return LB_ERR;
        l->items[index].height = static_cast<int>(lParam);
      } else {
        // One height serves all rows, and the index in wParam is ignored.
        l->itemHeight = static_cast<int>(lParam);
      }
      return 0;
    case LB_GETITEMHEIGHT:
      if (hwnd->style & LBS_OWNERDRAWVARIABLE) return Valid(l, index) ? l->items[index].height : LB_ERR;
      return l->itemHeight;
    case LB_ITEMFROMPOINT: {
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      RECT c;
      GetClientRect(hwnd, &c);
      bool outside = x < c.left || x >= c.right || y < c.top || y >= c.bottom;
      int i = ItemAtPoint(hwnd, l, x, y);
      // The low word is the item, or 0xFFFF for none, and bit 16 marks a point outside the client
      // area. Item 3 inside gives 3; a separator line inside gives 0xFFFF.
      return static_cast<LRESULT>((outside ? 1u << 16 : 0u) | (i < 0 ? 0xFFFFu : static_cast<unsigned>(i)));
    }
  }
  // List messages without a case fail here instead of reaching the default procedure.
  if (msg >= LB_ADDSTRING && msg <= 0x01AF) return LB_ERR;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterListBoxClass() {
  // One brush for every registration, like a stock object: the class and
  // the windows made from it keep pointing at it, so it is never deleted.
  static const HBRUSH background = CreateSolidBrush(0xF0F0F0);
  // CS_DBLCLKS requests the double-click messages that the WM_LBUTTONDBLCLK case turns into
  // LBN_DBLCLK.
  RegisterControlClass("LISTBOX", CS_DBLCLKS, ListBoxProc, background);
}
