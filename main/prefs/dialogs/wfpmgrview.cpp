// The preset manager's view: zones, rows, drawing, hit testing, scrolling,
// keys, tooltips, and the mouse with its drags and drops.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "ui/panels/presetdlg.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/dialogs/wfpmgr.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/buttimage.h"
#include "ui/panels/iconpaint.h"
#include "ui/panels/redit.h"
#include "ui/menuinit.h"
#include "ui/panels/tooltip.h"
#include "ui/mousefilter.h"
#include "ui/mouselog.h"
#include "ui/timescrub.h"
#include "ui/uieventnotes.h"

namespace {
constexpr UINT kInitMenuPopup = 0x0117;  // WM_INITMENUPOPUP
// Width in pixels of the strip between two panes, which is also the area that can be grabbed to
// move the split.
constexpr int kGutter = 4;
constexpr UINT kTextFormat = 0x824;  // single line, vertically centred, no prefix
constexpr int kColorBack = 88, kColorText = 89, kColorSelected = 80, kColorDrop = 320,
              kColorInsert = 3;
int gWheelRemainder = 0;  // process-wide, as the wheel's own steps are
constexpr uint8_t kDisclosureGrey = 215;  // light on the dark view ground, as the panels' icons

// The disclosure strip, 32 x 16 with alpha: a preset whose children are
// hidden, then an exposed one. Made at the first paint that needs it.
HBITMAP DisclosureBitmap() {
  static const IconCell kCells[2] = {{{{'>', 5, 12, 4, 12}}, 1}, {{{'v', 4, 12, 5, 12}}, 1}};
  static ButtBitmap strip;
  if (!strip.bitmap) PaintIconStrip(&strip, kCells, 2, kDisclosureGrey);
  return ButtBitmap::Ready(&strip);
}

// Seconds on a clock that does not jump when the system time is set, so the length of a press
// comes out right.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
int Round(double d) { return static_cast<int>(NearInt(d)); }
bool InPresetZone(int z) { return z == 1 || z == 2; }
bool InValueZone(int z) { return z == 3 || z == 4; }
WFPMgr* MgrOfView(HWND wnd) {
  return reinterpret_cast<WFPMgr*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
}
}  // namespace

void RegisterPresetManagerView() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PresetManagerViewProc;
  wc.hCursor = GetAppCursor(32512);
  wc.lpszClassName = "WFPMgrView";
  RegisterClass(&wc);
}

LRESULT PresetManagerViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before the window's user data holds the manager, such as the first ones
  // during creation, take the default path.
  if (WFPMgr* m = MgrOfView(wnd)) return m->HandleViewMessage(msg, wnd, wParam, lParam);
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// Searches the preset, its link target and its children. At depth 100 it answers true without
// looking further, so links that run in a circle end the search, and DropPresets refuses the drop.
bool PresetContains(const WFPreset* p, int64_t uid, int depth) {
  if (!p) return false;
  if (depth >= 100 || p->uid == uid) return true;
  if (const WFPreset* t = p->ResolveLink())
    if (PresetContains(t, uid, depth + 1)) return true;
  for (int i = 0; i < p->ChildCount(); ++i)
    if (PresetContains(p->Child(i), uid, depth + 1)) return true;
  return false;
}

// ---- geometry and rows ----

int WFPMgr::SplitX() const { return Round(W * (bothPresets ? gutterPP : gutterPV)); }

// Zones are 1 and 2 for preset panes, 3 for value names, 4 for values, and 5 to 7 for the gutters.
// With W 404 and both fractions 0.5 in the values layout, the split is 202, the gutter covers 202
// to 205, names 206 to 304, the inner gutter 305 to 308, and values the rest. An x outside the
// view falls in the outermost zone.
int WFPMgr::HitZone(int x) const {
  const int split = SplitX();
  if (x < split) return 1;
  if (x < split + kGutter) return bothPresets ? 5 : 6;
  if (bothPresets) return 2;
  const int names = Round((W - split - kGutter) * gutterNV);
  if (x < split + kGutter + names) return 3;
  if (x < split + kGutter + names + kGutter) return 7;
  return 4;
}

// Names and values share one pan, so they scroll together. The gutters have none, and callers must
// expect null for them.
POINT* WFPMgr::PanOfZone(int zone) {
  if (zone == 1) return &panL;
  if (zone == 2) return &panR;
  if (InValueZone(zone)) return &panV;
  return nullptr;
}

// An unresolved link comes back as itself, and null passes through, so the result can still be a
// link.
WFPreset* WFPMgr::ShownPreset(WFPreset* p) const {
  if (p && p->IsLink())
    if (WFPreset* t = p->ResolveLink()) return t;
  return p;
}

// A zero uid, or one whose preset is gone, falls back to the store root, so callers need no null
// test.
WFPreset* WFPMgr::PaneRoot(int pane) const {
  int64_t uid = pane == 2 ? rightRoot : leftRoot;
  WFPreset* p = uid ? TheWFPStore->FindByUid(uid) : nullptr;
  return p ? p : &TheWFPStore->root;
}

// Both panes share the one rows list, so it must be rebuilt for a pane before its rows are read or
// hit-tested. Pane 0 picks the pane under the last mouse position. The pane's root is not a row
// itself.
void WFPMgr::BuildRows(int pane) {
  if (pane == 0) pane = bothPresets && mouse.x >= SplitX() + kGutter ? 2 : 1;
  rowsPane = pane;
  rows.Clear();
  WFPreset* root = PaneRoot(pane);
  for (int i = 0; i < root->ChildCount(); ++i) AddRows(root, i, 0);
}

// The row holds the link's own place, while the rows below it are the target's children under the
// target's uid. A child shown both there and under the target therefore has one position and is
// selected in both rows.
void WFPMgr::AddRows(WFPreset* parent, int index, int depth) {
  rows.Add(PresetPos{parent->uid, index, depth, rows.Count()});
  WFPreset* p = ShownPreset(parent->Child(index));
  // The depth bound ends the recursion where an exposed link leads back to a preset above it.
  if (!p || !IsExposed(p) || depth > 100) return;
  for (int j = 0; j < p->ChildCount(); ++j) AddRows(p, j, depth + 1);
}

// A reader reads the left pane's rows as the view's items: the presets as
// they show there, selected as drawn. The rows are built for the left pane
// while asked and for the pane they were built for after.
namespace {
// A row's preset as the view draws it and a reader reads it: its name, and
// the lock's mark when it is locked.
Str PresetRowName(const WFPreset* shown) {
  Str text = shown->name;
  if (shown->IsLocked()) text.AppendMany(" ", kLockPrefix);
  return text;
}

// The answer has to be a value of its own, since rows may be rebuilt before it is returned. A view
// without a manager gives an empty answer: zero, false or an empty string. The null pointer serves
// to name the return type and is not evaluated.
template <typename F>
auto OnLeftRows(HWND view, F read) -> decltype(read(static_cast<WFPMgr*>(nullptr))) {
  WFPMgr* m = MgrOfView(view);
  if (!m) return {};
  const int pane = m->rowsPane;
  m->BuildRows(1);
  auto answer = read(m);
  if (pane == 2) m->BuildRows(2);
  return answer;
}

int AccessRowCount(HWND view) {
  return OnLeftRows(view, [](WFPMgr* m) { return m->rows.Count(); });
}

void AccessRowText(HWND view, int index, char* buffer, int size) {
  // An index out of range, or a row whose preset is gone, reads as an empty name.
  const std::string name = OnLeftRows(view, [index](WFPMgr* m) {
    WFPreset* p = index >= 0 && index < m->rows.Count()
                      ? m->ShownPreset(m->FindPreset(m->rows[index]))
                      : nullptr;
    std::string text = p ? PresetRowName(p).Text() : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  });
  // Long names are cut to fit and the text stays terminated. A size of zero or less leaves the
  // buffer alone.
  if (size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", name.c_str());
}

bool AccessRowSelected(HWND view, int index) {
  return OnLeftRows(view, [index](WFPMgr* m) {
    return index >= 0 && index < m->rows.Count() && m->IsSelected(m->rows[index]);
  });
}

void AccessRowRect(HWND view, int index, RECT* rect) {
  *rect = OnLeftRows(view, [index](WFPMgr* m) {
    // The rectangle is in view coordinates and may lie outside the view when the pane is scrolled.
    // An index out of range gets depth 0 and a place extrapolated from the row height.
    const int depth = index >= 0 && index < m->rows.Count() ? m->rows[index].depth : 0;
    const int y = m->panL.y + index * m->rowHeight;
    return RECT{m->panL.x + m->indent * depth, y, m->panL.x + m->SplitX(), y + m->rowHeight};
  });
}

const AccessItemSource kPresetRows{AccessRowCount, AccessRowText, AccessRowSelected, AccessRowRect};
}  // namespace

void OfferPresetRowsToReaders(HWND view) {
  SetAccessibleItems(view, kAccessList, kAccessListItem, "Presets", &kPresetRows);
}

// Returns the lowest y a pan may take, zero or negative. With H 100 and rows of 20, five rows fit;
// eight rows give (5 - 8) * 20 = -60. For a preset zone it counts the current rows, so BuildRows
// must have run for that pane.
int WFPMgr::ScrollLimit(int zone, int* visible, int* count) {
  const int v = rowHeight > 0 ? H / rowHeight : 0;
  int n = rows.Count();
  if (InValueZone(zone))
    if (WFPreset* s = GetSingleSelected()) n = s->ValueCount();
  if (visible) *visible = v;
  if (count) *count = n;
  return n > v ? (v - n) * rowHeight : 0;
}

// Reports in *part 0 for nothing, 1 for a preset row, 2 for its disclosure box, 3 or 4 for a value
// column, and 5 to 7 for a gutter. Part 1 stands for both panes, so rows must belong to the pane
// under pt. With dropPos given, a place between rows is answered there and the row is -1; a plain
// click passes null.
int WFPMgr::HitRow(POINT pt, int* part, int* dropPos) {
  const int zone = HitZone(pt.x);
  POINT* pan = PanOfZone(zone);
  if (!pan) {
    *part = zone;
    return -1;
  }
  const int d = pt.y - pan->y;
  const int r = d / rowHeight;
  if (InValueZone(zone)) {
    WFPreset* s = GetSingleSelected();
    if (!s) {
      *part = 0;
      return -1;
    }
    const int c = s->ValueCount();
    // Past the middle of a row the place is the one after it. With rows of 16, d 20 gives place 1
    // and d 27, beyond the middle at 24, gives place 2. The space below the last value can yield
    // one more than the count, which DropValues refuses.
    if (dropPos && moved && r >= 0 && r <= c) {
      *dropPos = r + ((2 * r + 1) * rowHeight / 2 < d ? 1 : 0);
      *part = zone;
      return -1;
    }
    if (r >= 0 && r < c) {
      *part = zone;
      return r;
    }
    *part = 0;
    return -1;
  }
  if (dropPos) {
    *dropPos = -1;
    // The edges of a row mean a place between rows, its middle the row itself. With rows of 16,
    // row 2 spans 32 to 47: up to 34 is the place before it, from 46 the place after it, and 35 to
    // 45 the row. Just below the last row is a place too.
    if (r >= 0 && r <= rows.Count() && d <= r * rowHeight + 2 && d > -rowHeight) {
      *dropPos = r;
      *part = 1;
      return -1;
    }
    if (r >= 0 && r < rows.Count() && d >= (r + 1) * rowHeight - 2) {
      *dropPos = r + 1;
      *part = 1;
      return -1;
    }
  }
  if (r < 0 || r >= rows.Count()) {
    *part = 0;
    return -1;
  }
  *part = 1;
  // The box is tested against the shown preset, so a link has one when its target has children.
  WFPreset* shown = ShownPreset(FindPreset(rows[r]));
  const int paneLeft = zone == 2 ? SplitX() + kGutter : 0;
  const int box = pan->x + indent * rows[r].depth;
  const int x = pt.x - paneLeft;
  if (shown && shown->ChildCount() > 0 && x >= box && x < box + boxWidth) *part = 2;
  return r;
}

LRESULT WFPMgr::ContextPoint(LPARAM lParam) {
  auto* at = reinterpret_cast<POINT*>(lParam);
  // Zero leaves the request unanswered. From here on the answer is 1, even where *at keeps the
  // point it came with.
  if (!at || !view || !ContextPointAtCentre(view, lParam)) return 0;
  const int right = SplitX();
  if (rowHeight <= 0 || right <= 0) return 1;
  BuildRows(1);
  int r = 0;
  while (r < rows.Count() && !IsSelected(rows[r])) ++r;
  const int depth = r < rows.Count() ? rows[r].depth : 0;
  // Four pixels beyond the disclosure box, so the point hits the row and not the box. The clamp
  // needs right to be at least 1, which the test above ensures.
  const int x = std::clamp(panL.x + indent * depth + boxWidth + 4, 0, right - 1);
  // With no selected row in the left pane, r equals the row count and the point falls just under
  // the last row.
  const int y = panL.y + r * rowHeight + rowHeight / 2;
  if (y >= 0 && y < H) *at = POINT{x, y};
  return 1;
}

// Painting happens before this returns, and PaintView rebuilds rows, so the list may afterwards
// belong to the other pane. Whoever reads rows after a redraw must build them again.
void WFPMgr::Redraw() {
  if (view) RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- drawing ----

void WFPMgr::DrawPane(HDC dc, const RECT& pane, int panY, HDC icons, int paneNo) {
  // An insertion line and a highlighted drop row exclude each other: with a place between rows
  // chosen, no row is filled as the target.
  const bool insertion = dragMode == kDragPresets && dropZone == paneNo && dropIndex >= 0;
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kColorInsert, 2));
  HFONT regular = PrefFont::Get(PrefFont{99, 100, 0, 1.0});
  HFONT italic = PrefFont::Get(PrefFont{99, 100, 2, 1.0});
  for (int i = 0; i < rows.Count(); ++i) {
    const int y = panY + i * rowHeight;
    if (y + rowHeight < 0 || y > H) continue;
    WFPreset* p = FindPreset(rows[i]);
    if (!p) continue;
    bool linkRow = false, badLink = false;
    WFPreset* shown = p;
    // A link that resolves is drawn as its target, in italics. One that does not shows the path
    // and type it looks for, so the missing preset can be identified.
    if (p->IsLink()) {
      if (WFPreset* t = p->ResolveLink()) {
        shown = t;
        linkRow = true;
      } else {
        badLink = true;
      }
    }
    const int x = pane.left + indent * rows[i].depth;
    RECT back{x, y, pane.right, y + rowHeight};
    if (!insertion && rows[i].row == dropRow && dropZone == paneNo)
      FillRect(dc, &back, GetPrefBrush(kColorDrop));
    else if (IsSelected(rows[i]))
      FillRect(dc, &back, GetPrefBrush(kColorSelected));
    Str text;
    if (badLink) {
      text.AppendMany("BAD LINK: ", p->linkPathName, " (", p->linkPresetType);
      text.Append(")");
    } else {
      text = PresetRowName(shown);
      // An index outside the store's sources simply leaves the source name off.
      int src = shown->SourceIndex();
      if (src >= 0 && src < TheWFPStore->NSource())
        text.AppendMany("   (", TheWFPStore->Source(src)->name, ")");
    }
    RECT tr{x + 16, y, pane.right, y + rowHeight};
    SelectObject(dc, linkRow || badLink ? italic : regular);
    DrawText(dc, text, -1, &tr, kTextFormat);
    SelectObject(dc, regular);
    // This draws the line above a row. The place after the last row has no row to match, so it is
    // drawn once the loop is done.
    if (insertion && i == dropIndex) {
      MoveToEx(dc, x + 16, y, nullptr);
      LineTo(dc, pane.right, y);
    }
    if (!badLink && shown->ChildCount() > 0) {
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      // The strip's first cell is the closed mark and the second the open one; alpha blending lets
      // the row's fill show through.
      AlphaBlend(dc, x, y, kIconCell, kIconCell, icons, IsExposed(shown) ? kIconCell : 0, 0, kIconCell, kIconCell,
                 blend);
    }
  }
  // The line takes the indent of the last row, and an empty pane has no row to take it from.
  if (insertion && dropIndex == rows.Count() && rows.Count() > 0) {
    const int y = panY + rows.Count() * rowHeight;
    const int x = pane.left + indent * rows[rows.Count() - 1].depth;
    MoveToEx(dc, x + 16, y, nullptr);
    LineTo(dc, pane.right, y);
  }
  SelectObject(dc, oldPen);
}

void WFPMgr::PaintView(HWND wnd) {
  PAINTSTRUCT ps;
  HDC paintDC = BeginPaint(wnd, &ps);
  // The offscreen surface is used when the scene's flag asks for it and it could be made;
  // otherwise the drawing goes straight to the window.
  const bool buffered = scene && (scene->viewFlags & 2u) && offscreen.dc;
  HDC dc = buffered ? offscreen.dc : paintDC;
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  // The previous font, mode, alignment and colour are put back at the end, because the offscreen
  // context lives on between paints.
  int oldMode = SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, 0);
  COLORREF oldColor = SetTextColor(dc, PrefColor(kColorText));
  RECT all{0, 0, W, H};
  FillRect(dc, &all, GetPrefBrush(kColorBack));
  HDC icons = CreateCompatibleDC(dc);
  HGDIOBJ oldIcons = SelectObject(icons, DisclosureBitmap());

  // DrawPane reads the shared rows, so the build for a pane has to come right before its drawing.
  BuildRows(1);
  if (bothPresets) {
    const int split = SplitX();
    DrawPane(dc, RECT{panL.x, 0, panL.x + split, H}, panL.y, icons, 1);
    BuildRows(2);
    DrawPane(dc, RECT{split + kGutter + panR.x, 0, W + panR.x, H}, panR.y, icons, 2);
  } else {
    const int L = SplitX();
    DrawPane(dc, RECT{panL.x, 0, panL.x + L, H}, panL.y, icons, 1);
    WFPreset* s = GetSingleSelected();
    // A selected link shows the values of its target.
    if (WFPreset* p = ShownPreset(s)) {
      const int A = L + kGutter + panV.x;
      const int N = Round((W - L - kGutter) * gutterNV);
      // While the insertion line shows, the selected values lose their highlight, leaving the line
      // as the one mark of where they will land.
      const bool lineShown = dragMode == kDragValues && moved && dropIndex >= 0;
      for (int i = 0; i < p->ValueCount(); ++i) {
        const int y = panV.y + i * rowHeight;
        if (y + rowHeight < 0 || y > H) continue;
        // The value indices have a meaning just for the preset they were chosen in. After another
        // preset is selected they would mark unrelated values, hence the second test.
        if (IsValueSelected(i) && IsValuesPresetSelected() && !lineShown) {
          RECT strip{A, y, W + panV.x, y + rowHeight};
          FillRect(dc, &strip, GetPrefBrush(kColorSelected));
        }
        WFValue* v = p->Value(i);
        RECT nr{A, y, A + N, y + rowHeight};
        DrawText(dc, v->name ? v->name : "", -1, &nr, kTextFormat);
        Str text;
        v->ToText(&text);
        RECT vr{A + N + kGutter, y, W + panV.x, y + rowHeight};
        DrawText(dc, text, -1, &vr, kTextFormat);
      }
      if (lineShown) {
        HGDIOBJ old = SelectObject(dc, GetPrefPen(kColorInsert, 2));
        const int y = panV.y + dropIndex * rowHeight;
        MoveToEx(dc, A, y, nullptr);
        LineTo(dc, A + N, y);
        SelectObject(dc, old);
      }
    }
  }
  // The shared bitmap is taken out before its context is deleted; a bitmap can be selected into
  // one context at a time, and the next paint needs it again.
  SelectObject(icons, oldIcons);
  DeleteDC(icons);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColor);
  if (buffered) BitBlt(paintDC, 0, 0, W, H, offscreen.dc, 0, 0, SRCCOPY);
  EndPaint(wnd, &ps);
}

// ---- wheel, keys, tooltips ----

void WFPMgr::OnWheel(int delta) {
  // Fine wheels send less than a full step of 120. Three deltas of 50 add up to 150: the third
  // scrolls one row and leaves 30 for the next. The sign of the remainder follows the direction.
  const int total = delta + gWheelRemainder;
  const int steps = total / 120;
  gWheelRemainder = total % 120;
  const int zone = HitZone(mouse.x);
  POINT* pan = PanOfZone(zone);
  if (!pan) return;
  BuildRows(zone == 2 ? 2 : 1);
  const int limit = ScrollLimit(zone, nullptr, nullptr);
  pan->y += steps * rowHeight;
  // The limit is zero or less, so clamping to the top first and to the limit second leaves a pan
  // within both.
  if (pan->y > 0) pan->y = 0;
  if (pan->y < limit) pan->y = limit;
  Redraw();
}

// Moves a selection of one by a key, within the pane last under the mouse. It stays out of the way
// when several presets are selected.
void WFPMgr::StepSelection(WPARAM key) {
  BuildRows(0);
  const int n = rows.Count();
  if (n == 0 || selection.Count() > 1) return;
  int at = -1;
  // A preset can appear in more than one row through links; the last matching row counts as the
  // cursor.
  for (int i = 0; i < n; ++i)
    if (selection.Count() == 1 && rows[i].parentUid == selection[0].parentUid && rows[i].index == selection[0].index)
      at = i;
  if (selection.Count() == 1 && at < 0) return;  // the selected preset is not among these rows
  // With nothing selected the keyboard starts at the first row (End at the
  // last), as a list's cursor does; Space only starts it.
  int next;
  switch (key) {
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_SPACE: next = at < 0 ? 0 : at; break;
    case VK_UP: next = at < 0 ? 0 : at - 1; break;
    default: next = at < 0 ? 0 : at + 1; break;  // VK_DOWN
  }
  // At either end the step is dropped before a transaction is opened, so a held arrow key adds no
  // empty steps to the undo list.
  if (next == at || next < 0 || next >= n) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ClearSelection();
  SetSelected(rows[next], true);
  TheWFPStore->Accept("Toggle selection");
  // The row chosen shows: its pane scrolls by whole rows as far as needed.
  if (POINT* pan = PanOfZone(rowsPane == 2 ? 2 : 1)) {
    // With H 100, rows of 20 and no pan, row 5 starts at 100 and would end at 120, so the pan
    // becomes -20 and the row fits at the bottom.
    const int y = pan->y + next * rowHeight;
    if (y < 0) pan->y -= y;
    if (y + rowHeight > H) pan->y -= y + rowHeight - H;
    // The clamp requires its lower bound not to exceed the upper one, hence the minimum with 0.
    pan->y = std::clamp(pan->y, std::min(0, ScrollLimit(rowsPane == 2 ? 2 : 1, nullptr, nullptr)), 0);
  }
  UpdateControls();
  Redraw();
}

// False means no tip: over a gutter, beyond the rows, or on a value whose tooltip is null or
// empty.
int WFPMgr::GetTipText(HWND, POINT pt, Str* out) {
  const int zone = HitZone(pt.x);
  POINT* pan = PanOfZone(zone);
  if (!pan) return false;
  BuildRows(zone == 2 ? 2 : 1);
  const int d = pt.y - pan->y;
  const int r = d / rowHeight;  // toward zero: just above the first row is row 0
  if (r < 0) return false;
  if (InValueZone(zone)) {
    WFPreset* s = GetSingleSelected();
    if (!s || r >= s->ValueCount() || !s->Value(r)->tooltip || !*s->Value(r)->tooltip) return false;
    out->Set(s->Value(r)->tooltip);
    return true;
  }
  if (r >= rows.Count()) return false;
  // The tip describes the row's own preset, so a link gives its own name and type here and its
  // target on a separate line, unlike the drawn row.
  WFPreset* p = FindPreset(rows[r]);
  if (!p) return false;
  Str full;
  p->GetFullName(&full);
  out->AppendMany("Full preset name: ", full, "\rType: ", p->type);
  out->Append("\rSource: ");
  const int src = p->SourceIndex();
  if (src >= 0 && src < TheWFPStore->NSource()) {
    out->Append(TheWFPStore->Source(src)->name);
    // The file name is added just for a preset directly under the store root, and when the source
    // has one.
    if (p->parent && p->parent->isStoreRoot && *TheWFPStore->SourceFileName(src))
      out->AppendMany("  (", TheWFPStore->SourceFileName(src), ")");
  } else {
    out->Append("(unknown)");
  }
  if (p->IsLink()) {
    if (WFPreset* t = p->ResolveLink()) {
      t->GetFullName(&full);
      out->AppendMany("\rLink to: ", full);
    } else {
      out->AppendMany("\rLink to missing preset: ", p->linkPathName, " (", p->linkPresetType);
      out->Append(")");
    }
  }
  if (!p->description.IsEmpty()) out->AppendMany("\rDescription: ", p->description);
  return true;
}

LRESULT WFPMgr::HandleViewMessage(UINT msg, HWND wnd, WPARAM wParam, LPARAM lParam) {
  // The hook receives pointers and can change the message or consume it, so it runs before
  // anything reads the arguments.
  if (TheMouseFilterHook && !TheMouseFilterHook(wnd, &msg, &wParam, &lParam)) return 0;
  LRESULT result = 0;
  if (TTipBase::RelayToolTipMessage(this, wnd, msg, wParam, lParam, &result)) return result;
  GrabFocusOnMouse(wnd, msg);
  // The coordinates are signed 16-bit values. During a captured drag the cursor may be left of the
  // view, and 0xFFFB has to read as -5, not 65531.
  const POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (IsTrailMessage(msg)) LogMouseMessage(wnd, msg, dragMode);
  // The position is stored ahead of the handlers because BuildRows(0), the keys and the cursor
  // shape work from it. The wheel is left out: its coordinates are relative to the screen.
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      mouse = pt;
      break;
  }
  switch (msg) {
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    case WM_CONTEXTPOINT:
      return ContextPoint(lParam);
    case WM_SIZE:
      rowHeight = designRowHeight;
      indent = designIndent;
      boxWidth = designBoxWidth;
      W = LOWORD(lParam);
      H = HIWORD(lParam);
      // The offscreen surface is made anew on a size message, so that it matches the view it is
      // copied to.
      offscreen.End();
      offscreen.Begin(wnd);
      InvalidateRect(wnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      PaintView(wnd);
      return 0;
    case WM_SETCURSOR: {
      // This message carries no position, so the last known one decides. The value 1 keeps the
      // default handling from setting another cursor.
      int z = HitZone(mouse.x);
      if (z >= 5) {
        SetCursor(GetAppCursor(32644));
        return 1;
      }
      break;
    }
    case WM_GETDLGCODE:
      // The arrows and the letters are the tree's own; Tab, Return and
      // Escape are the dialog's, but for Escape taking back a drag.
      if (wParam == VK_ESCAPE && GetCapture() == wnd && dragMode) return DLGC_WANTALLKEYS;
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      if (wParam == VK_ESCAPE && GetCapture() == wnd && dragMode) {
        // Releasing the capture sends WM_CAPTURECHANGED while dragMode is still set, and that
        // handler takes the drag back. Clearing the mode first would leave the drag's changes in
        // place.
        ReleaseCapture();
        return 0;
      }
      // An item drag or sweep holds an open transaction, and a key step would begin another inside
      // it.
      if (dragMode || TheWFPStore->holding) return 0;
      if (wParam == VK_DELETE || wParam == VK_BACK) {
        // The command is sent, not posted, so the deletion is over when the controls are updated.
        SendMessage(wnd, WM_COMMAND, kCmdDelete, 0);
        UpdateControls();
        return 0;
      }
      const int zone = HitZone(mouse.x);
      const bool control = GetKeyState(VK_CONTROL) < 0;
      // The codes of Page Up, Page Down, End and Home are consecutive, so one range covers them.
      if (wParam >= VK_PRIOR && wParam <= VK_HOME && zone >= 1 && zone <= 4) {
        BuildRows(zone == 2 ? 2 : 1);
        POINT* pan = PanOfZone(zone);
        int visible = 0;
        const int limit = ScrollLimit(zone, &visible, nullptr);
        // A page is one row less than what fits, so a row stays in sight for orientation: five
        // visible rows of 20 move by 80.
        const int page = (visible - 1) * rowHeight;
        if (wParam == VK_PRIOR) pan->y = pan->y + page > 0 ? 0 : pan->y + page;
        if (wParam == VK_NEXT) pan->y = pan->y - page < limit ? limit : pan->y - page;
        if (wParam == VK_END) pan->y = limit;
        if (wParam == VK_HOME) pan->y = 0;
        if ((wParam == VK_HOME || wParam == VK_END) && !InValueZone(zone)) StepSelection(wParam);
        Redraw();
      } else if (wParam == VK_DOWN || (wParam == VK_UP && !control)) {
        // Plain Up and Down end here and do not reach the main window. The paging keys, and the
        // pane navigation with Control+Up, Left and Right, go on to it below.
        StepSelection(wParam);
        return 0;
      } else if (wParam == VK_SPACE && selection.Count() == 0) {
        // Space starts a selection where there is none; otherwise it passes on to the main window.
        StepSelection(wParam);
        return 0;
      } else if (wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_LEFT) {
        // Over the values the left pane is the one navigated.
        PaneHistory pane = Pane(zone == 2 ? 2 : 1);
        if (wParam == VK_UP) PaneNavigateUp(pane);
        if (wParam == VK_RIGHT) PaneNavigateForward(pane);
        if (wParam == VK_LEFT) PaneNavigateBack(pane);
        UpdateControls();
      }
      HWND main = MainWnd();
      return main && main != wnd ? SendMessage(main, WM_KEYDOWN, wParam, lParam) : 0;
    }
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), wnd, 1);
      OnViewCommand(wnd, LOWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), wnd, 2);
      return 0;
    case kInitMenuPopup:
      // The menu handle is replaced by the main window's own menu, while lParam passes through
      // unchanged.
      if (HWND main = MainWnd())
        return SendMessage(main, msg, reinterpret_cast<WPARAM>(GetMenu(main)), lParam);
      return 0;
    case WM_MOUSEWHEEL:
      // The raw wheel goes to the main window; this view scrolls on kMsgViewWheel.
      if (HWND main = MainWnd()) return SendMessage(main, msg, wParam, lParam);
      return 0;
    case kMsgViewWheel:
      OnWheel(static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case kMsgContextMenuRequest:
      // A menu asked for this way belongs to no row, so the row of an earlier right click is
      // forgotten before the menu is updated.
      menuRow = -1;
      UpdateContextMenu();
      return reinterpret_cast<LRESULT>(contextMenu);
    case kMsgPanelRefresh:
      Redraw();
      return 0;
    case WM_LBUTTONDOWN:
      if (!dragMode) OnLButtonDown(wParam, pt);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(wParam, pt);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(wParam, pt);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(pt);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      OnRButtonOrCaptureLost(msg, pt);
      return 0;
    case WM_MBUTTONDOWN: {
      const int zone = HitZone(pt.x);
      // The zone test also guarantees that PanOfZone below returns a pointer.
      if (dragMode || zone < 1 || zone > 4) return 0;
      press = pt;
      SetCapture(wnd);
      savedCursor = SetCursor(GetAppCursor(32646));
      dragMode = zone == 2 ? kPanRight : zone == 1 ? kPanLeft : kPanValues;
      savedPan = *PanOfZone(zone);
      return 0;
    }
    case WM_MBUTTONUP:
      if (dragMode >= kPanLeft && dragMode <= kPanValues) {
        // The mode is cleared before the capture is released, so the capture handler sees no drag
        // and keeps the new pan instead of restoring savedPan.
        dragMode = kDragNone;
        ReleaseCapture();
        EndDragCursor();
      }
      return 0;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// ---- the mouse ----

void WFPMgr::EndDragCursor() {
  // The saved cursor is used once; a repeated call, or a drag that saved none, does nothing.
  if (savedCursor) SetCursor(savedCursor);
  savedCursor = nullptr;
}

// A press on a preset or value row: the drag of the selection begins, in
// the transaction the press opened.
void WFPMgr::StartItemDrag(int mode, POINT pt) {
  // The transaction stays open from here until the button is released or the drag is broken off.
  // The press time lets the release tell a click from a long press.
  dragMode = mode;
  moved = 0;
  press = pt;
  pressTime = Now();
  savedCursor = SetCursor(GetAppCursor(32645));
  SetCapture(view);
  UpdateControls();
}

void WFPMgr::OnLButtonDown(WPARAM keys, POINT pt) {
  BuildRows(0);
  int part = 0;
  const int row = HitRow(pt, &part, nullptr);
  const bool shift = keys & MK_SHIFT, control = keys & MK_CONTROL;
  if (part == 2) {
    WFPreset* p = ShownPreset(FindPreset(rows[row]));
    // The shown preset is toggled, so a link and its target fold and unfold together. This is
    // outside any transaction.
    SetExposed(p, !IsExposed(p));
    Redraw();
    return;
  }
  if (row < 0 && part == 0) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ClearSelection();
    TheWFPStore->Accept("Clear selection");
    UpdateControls();
    return;
  }
  // The fraction at the press is kept both as the base for the moves and as the value to return to
  // when the drag is broken off.
  if (row < 0 && part >= 5) {
    press = pt;
    dragMode = part == 5 ? kDragGutterPresets : part == 6 ? kDragGutterValues : kDragGutterNames;
    savedFraction = part == 5 ? gutterPP : part == 6 ? gutterPV : gutterNV;
    SetCapture(view);
    savedCursor = SetCursor(GetAppCursor(32644));
    return;
  }
  if (part == 1) {
    const PresetPos pos = rows[row];
    if (shift) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      // Selected presets share one parent. DropPresets and the sweep read the parent from the
      // first entry, so a press under another parent starts a new selection.
      if (selection.Count() > 0 && selection[0].parentUid != pos.parentUid) ClearSelection();
      SetSelected(pos, !control);
      // The mark is set after the pressed row has been changed; each sweep step returns to this
      // state before applying its range.
      TheWFPStore->SetSubStart();
      dragMode = kSweepPresets;
      sweepAnchor = pos.index;
      SetCapture(view);
      UpdateControls();
    } else if (control) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      if (!IsSelected(pos)) {
        if (selection.Count() > 0 && selection[0].parentUid != pos.parentUid) ClearSelection();
        SetSelected(pos, true);
      } else {
        SetSelected(pos, false);
      }
      TheWFPStore->Accept("Toggle selection");
      UpdateControls();
    } else {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      // A press on an already selected row leaves the selection alone, so that a group can be
      // dragged. The transaction is left open for the release to settle.
      if (!IsSelected(pos)) {
        ClearSelection();
        SetSelected(pos, true);
      }
      StartItemDrag(kDragPresets, pt);
    }
    return;
  }
  if (part == 3 || part == 4) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The value indices must refer to the preset now shown. The switch puts an undo record, so it
    // comes after Begin.
    FollowSingleSelected();
    if (shift) {
      SetValueSelected(row, !control);
      TheWFPStore->SetSubStart();
      dragMode = kSweepValues;
      sweepAnchor = row;
      SetCapture(view);
      UpdateControls();
    } else if (control) {
      SetValueSelected(row, !IsValueSelected(row));
      TheWFPStore->Accept("Toggle value selection");
      UpdateControls();
    } else {
      if (!IsValueSelected(row)) {
        ClearSelectedValues();
        SetValueSelected(row, true);
      }
      StartItemDrag(kDragValues, pt);
    }
  }
}

// False tells the caller to look for no drop target: either the pane has just scrolled by a row,
// or the cursor is over a gutter.
bool WFPMgr::AutoScrollDrag(int x, int y) {
  const int zone = HitZone(x);
  POINT* pan = PanOfZone(zone);
  if (!pan) return false;
  int n = rows.Count();
  if (InValueZone(zone)) {
    WFPreset* s = GetSingleSelected();
    n = s ? s->ValueCount() : 1;
  }
  // The pane may scroll until its last row reaches the top, further than the wheel goes: eight
  // rows of 20 allow -140.
  const int floor = (1 - n) * rowHeight;
  if (y < 0) {
    pan->y = pan->y + rowHeight > 0 ? 0 : pan->y + rowHeight;
    Redraw();
    return false;
  }
  if (y >= H) {
    pan->y = pan->y - rowHeight < floor ? floor : pan->y - rowHeight;
    Redraw();
    return false;
  }
  return true;
}

void WFPMgr::OnMouseMove(WPARAM keys, POINT pt) {
  switch (dragMode) {
    case kDragPresets:
    case kDragValues: {
      const bool presets = dragMode == kDragPresets;
      // The mouse position was already updated for this message, so the rows are those of the pane
      // under the cursor.
      BuildRows(0);
      if (!AutoScrollDrag(pt.x, pt.y)) return;
      // Up to four pixels of movement, both axes added, still count as a click. Once set, the flag
      // stays, so dragging back to the start does not turn the drag into a click.
      if (std::abs(pt.x - press.x) + std::abs(pt.y - press.y) > 4) moved = 1;
      dropRow = -1;
      dropIndex = -1;
      int part = 0, dropPos = -1;
      const int row = HitRow(pt, &part, &dropPos);
      if (presets && part == 1) {
        if (dropPos >= 0)
          dropIndex = dropPos;
        else if (!IsSelected(rows[row]))
          dropRow = row;
        dropZone = HitZone(pt.x);
      } else if (!presets && (part == 3 || part == 4)) {
        if (dropPos >= 0)
          dropIndex = dropPos;
        else
          dropRow = row;
        dropZone = HitZone(pt.x);
      }
      // The trial runs the same checks as the real drop. A refused target is cleared, so it shows
      // no mark and the release drops nothing.
      if (!(presets ? DropPresets(keys, true) : DropValues(true))) dropRow = dropIndex = -1;
      Redraw();
      return;
    }
    case kDragGutterPresets:
    case kDragGutterValues: {
      // The split moves by the cursor's distance from the press: with W 400, fraction 0.5, a press
      // at 201 and the cursor at 251, c is 250 and the fraction 0.625.
      int c = pt.x + Round(W * savedFraction) - press.x;
      if (c < 0) c = 0;
      double f = static_cast<double>(c < W - kGutter ? c : W - kGutter) / W;
      (dragMode == kDragGutterPresets ? gutterPP : gutterPV) = f;
      LayoutPaneHeaders();
      return;
    }
    case kDragGutterNames: {
      // V is the value area with its leading gutter. The fraction is taken of V less that gutter,
      // the same base HitZone and PaintView multiply by, and the upper bound leaves room for the
      // inner gutter.
      const int V = W - Round(W * gutterPV);
      int c = pt.x + Round((V - kGutter) * savedFraction) - press.x;
      if (c < 0) c = 0;
      gutterNV = static_cast<double>(c < V - 8 ? c : V - 8) / (V - kGutter);
      Redraw();
      return;
    }
    case kPanLeft:
    case kPanRight:
    case kPanValues: {
      POINT* pan = dragMode == kPanLeft ? &panL : dragMode == kPanRight ? &panR : &panV;
      pan->x = savedPan.x + pt.x - press.x;
      pan->y = savedPan.y + pt.y - press.y;
      // A pan stops at the top and left but has no lower bound here, so the rows can be moved out
      // of sight; the next wheel step brings them back within the limit.
      if (pan->x > 0) pan->x = 0;
      if (pan->y > 0) pan->y = 0;
      Redraw();
      // A pan may go on past the screen edge: the press point moves with the
      // cursor, so the pan stays continuous.
      WrapCursorAtScreenEdge(view, static_cast<int>(keys), MAKELPARAM(pt.x, pt.y), &press.x, &press.y);
      return;
    }
    case kSweepPresets: {
      BuildRows(0);
      int part = 0;
      const int row = HitRow(pt, &part, nullptr);
      // A sweep stays among the siblings of the first selected preset. The test also protects the
      // read of selection[0] when a deselecting press has emptied the list.
      if (part != 1 || selection.Count() == 0 || rows[row].parentUid != selection[0].parentUid)
        return;
      const PresetPos at = rows[row];
      // Starting from the marked state for every move lets the range shrink when the cursor comes
      // back.
      TheWFPStore->RevertToSubStart();
      const int step = at.index <= sweepAnchor ? 1 : -1;
      // The range runs from the cursor to the anchor, both included: with the anchor at 2 and the
      // cursor at 5, it handles 5, 4, 3 and 2.
      for (int i = at.index;; i += step) {
        SetSelected(PresetPos{at.parentUid, i, at.depth, 0}, !(keys & MK_CONTROL));
        if (i == sweepAnchor) break;
      }
      UpdateControls();
      return;
    }
    case kSweepValues: {
      int part = 0;
      const int row = HitRow(pt, &part, nullptr);
      if (!InValueZone(part) || row < 0) return;
      // As with presets, the previous range is undone first, and then the values from the cursor
      // to the anchor are set.
      TheWFPStore->RevertToSubStart();
      const int step = row <= sweepAnchor ? 1 : -1;
      for (int i = row;; i += step) {
        SetValueSelected(i, !(keys & MK_CONTROL));
        if (i == sweepAnchor) break;
      }
      UpdateControls();
      return;
    }
  }
}

// Without a single selected preset the value selection keeps its old preset. Callers open a
// transaction first, because a switch puts an undo record.
void WFPMgr::FollowSingleSelected() {
  WFPreset* s = GetSingleSelected();
  if (s && s->uid != valuesPresetUid) SetValuesPreset(s->uid);
}

// Forms a complete transaction, so a caller with one still open has to end it first, as the button
// release does.
void WFPMgr::SelectOnly(const PresetPos& pos) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ClearSelection();
  SetSelected(pos, true);
  TheWFPStore->Accept("Select preset");
}

void WFPMgr::SelectOnlyValue(int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  FollowSingleSelected();
  ClearSelectedValues();
  SetValueSelected(value, true);
  TheWFPStore->Accept("Select value");
}

void WFPMgr::RenamePreset(WFPreset* p, int) {
  if (p->IsLocked()) {
    PresetAlert();
    return;
  }
  Str name = p->name;
  // The dialog runs before the transaction opens, so cancelling it leaves nothing to roll back.
  if (!RunNameDialog(dialog, "Set Name", &name)) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  p->SetName(name);
  // A preset directly under the store root is a source, so its new name must reach the record of
  // current sources as well.
  if (p->parent && p->parent->isStoreRoot) TheWFPStore->RecordCurrentSources();
  TheWFPStore->Accept("Change name");
  UpdateControls();
}

void WFPMgr::OnLButtonUp(WPARAM keys, POINT pt) {
  const int zone = HitZone(pt.x);
  if (dragMode == kDragPresets || dragMode == kDragValues) {
    const bool presets = dragMode == kDragPresets;
    const double held = Now() - pressTime;
    // Cleared ahead of ReleaseCapture; otherwise the capture handler would take this for a broken
    // drag and cancel the transaction.
    dragMode = kDragNone;
    ReleaseCapture();
    EndDragCursor();
    // A release outside the matching kind of zone drops the whole transaction, including the
    // selection the press made.
    if (presets ? !InPresetZone(zone) : !InValueZone(zone)) {
      UpdateControls();
      TheWFPStore->Cancel();
      return;
    }
    if (moved) {
      // Without a valid target nothing is moved, yet the transaction is accepted, so a selection
      // made by the press remains.
      if (dropRow >= 0 || dropIndex >= 0) {
        BuildRows(0);
        presets ? DropPresets(keys, false) : DropValues(false);
        dropRow = dropIndex = -1;
      }
      TheWFPStore->Accept(presets ? "Drag preset(s)" : "Drag value(s)");
      UpdateControls();
      return;
    }
    BuildRows(0);
    int part = 0;
    const int row = HitRow(pt, &part, nullptr);
    // A plain click cancels what the press opened and selects again in a transaction of its own.
    // This also reduces a selected group to the clicked row, and undo names it a selection and not
    // a drag.
    TheWFPStore->Cancel();
    if (presets && part == 1)
      SelectOnly(rows[row]);
    else if (!presets && row >= 0)
      SelectOnlyValue(row);
    UpdateControls();
    if (!presets) return;
    WFPreset* single = GetSingleSelected();
    // Holding a preset for more than a second without moving opens the rename dialog.
    if (held > 1.0 && single) {
      RenamePreset(single, 708);
    } else if (selection.Count() == 1 && selection[0].parentUid == TheWFPStore->root.uid) {
      const int k = selection[0].index;
      // The index under the root picks the source to display, but only when the store's source at
      // that index really is the selected preset.
      if (k >= 0 && k < TheWFPStore->NSource() && single == TheWFPStore->Source(k)) {
        displaySource = k;
        UpdateControls();
      }
    }
    return;
  }
  // The moves have already set the fraction, so the release just ends the drag; no transaction is
  // involved.
  if (dragMode >= kDragGutterPresets && dragMode <= kDragGutterNames) {
    dragMode = kDragNone;
    ReleaseCapture();
    EndDragCursor();
    Redraw();
    return;
  }
  if (dragMode == kSweepPresets || dragMode == kSweepValues) {
    const bool presets = dragMode == kSweepPresets;
    dragMode = kDragNone;
    ReleaseCapture();
    EndDragCursor();
    // The record marks made during the sweep become one undo step.
    TheWFPStore->Accept(presets ? "Sweep-select presets" : "Sweep-select values");
    Redraw();
  }
}

void WFPMgr::OnLButtonDblClk(POINT pt) {
  BuildRows(0);
  int part = 0;
  const int row = HitRow(pt, &part, nullptr);
  if (part != 1 && part != 2) return;
  // The row's own preset becomes the pane's root, not a link's target. The row under the cursor
  // decides which pane's history takes the step.
  WFPreset* p = FindPreset(rows[row]);
  if (!p || p->ChildCount() == 0) return;
  PaneNavigateTo(Pane(rowsPane == 2 ? 2 : 1), p->uid);
  UpdateControls();
}

void WFPMgr::OnRButtonOrCaptureLost(UINT msg, POINT pt) {
  // The mode is taken and cleared first, so the capture change caused by the release at the end
  // finds no drag and does nothing. A right press during a drag breaks it off; without one it
  // opens the menu.
  const int mode = dragMode;
  dragMode = kDragNone;
  if (mode || msg == WM_CAPTURECHANGED) {
    switch (mode) {
      case kDragPresets:
        dropRow = dropIndex = -1;
        EndDragCursor();
        // Cancelling also takes back the selection change made at the press.
        TheWFPStore->Cancel();
        break;
      case kDragValues:
      case kSweepPresets:
      case kSweepValues:
        EndDragCursor();
        TheWFPStore->Cancel();
        break;
      case kDragGutterPresets:
        // Splits and pans are outside the store's undo, so they are restored from the copies saved
        // at the press.
        gutterPP = savedFraction;
        EndDragCursor();
        break;
      case kDragGutterValues:
        gutterPV = savedFraction;
        EndDragCursor();
        break;
      case kDragGutterNames:
        gutterNV = savedFraction;
        EndDragCursor();
        break;
      case kPanLeft:
        panL = savedPan;
        EndDragCursor();
        break;
      case kPanRight:
        panR = savedPan;
        EndDragCursor();
        break;
      case kPanValues:
        panV = savedPan;
        EndDragCursor();
        break;
    }
    if (mode) {
      LayoutPaneHeaders();
      UpdateControls();
    }
  } else {
    // The menu opens where the press was.
    menuPoint = pt;
    BuildRows(0);
    menuZone = HitZone(pt.x);
    menuRow = HitRow(pt, &menuPart, nullptr);
    // An unselected row becomes the selection before the menu opens, so the menu stands for the
    // row under the cursor. A press within a selected group keeps the group.
    if (menuPart == 1 && !IsSelected(rows[menuRow])) {
      SelectOnly(rows[menuRow]);
      UpdateControls();
    } else if (InValueZone(menuPart) && selection.Count() == 1 && !IsValueSelected(menuRow)) {
      SelectOnlyValue(menuRow);
      UpdateControls();
    }
    UpdateContextMenu();
    // The menu is placed in screen coordinates, while the press came in those of the view.
    POINT screen = pt;
    ClientToScreen(view, &screen);
    SetMenuAccelerators(scene, contextMenu, -11, -1, -1);
    if (contextMenu)
      TrackPopupMenu(contextMenu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, view, nullptr);
  }
  // This covers a right press that broke off a drag. When the message is the loss of capture
  // itself, there is nothing left to release.
  if (msg != WM_CAPTURECHANGED && GetCapture() == view) ReleaseCapture();
}

// ---- drops ----

bool WFPMgr::DropPresets(WPARAM keys, bool testOnly) {
  if (selection.Count() == 0) return false;
  WFPreset* p = nullptr;
  int a = 0;
  const int k = dropIndex;
  // A drop on a row puts the presets after that preset's last child.
  if (k < 0) {
    if (dropRow < 0 || dropRow >= rows.Count()) return false;
    p = FindPreset(rows[dropRow]);
    if (!p) return false;
    a = p->ChildCount();
  } else if (k >= rows.Count()) {
    if (rows.Count() == 0) {
      p = PaneRoot(rowsPane);
      a = p->ChildCount();
    } else {
      p = TheWFPStore->FindByUid(rows[rows.Count() - 1].parentUid);
      a = p ? p->ChildCount() : 0;
    }
  } else if (k == 0) {
    p = PaneRoot(rowsPane);
    a = 0;
  } else {
    const PresetPos& u = rows[k - 1];
    const PresetPos& v = rows[k];
    // Between two rows the lower one decides, except where the tree steps back out. With depths 2
    // then 0, the presets go last under the upper row's parent; with 0 then 1, they become first
    // children; at equal depth they take the lower row's index.
    if (v.depth < u.depth) {
      p = TheWFPStore->FindByUid(u.parentUid);
      a = p ? p->ChildCount() : 0;
    } else {
      p = TheWFPStore->FindByUid(v.parentUid);
      a = v.depth > u.depth ? 0 : CheckPosition(v);
    }
  }
  // The store root's children are the sources, whose indices are fixed: a
  // drop there would add a source or move the standard ones.
  if (!p || p->isStoreRoot || a < 0) return false;
  if (p->IsLocked()) return false;
  const bool shift = keys & MK_SHIFT, control = keys & MK_CONTROL;
  // Kind 0 moves, 1 copies, 2 makes links and 3 makes copies by Copy(2). Between parents a plain
  // drag copies and Shift moves; within one parent a plain drag moves and Shift copies. Control
  // alone links, with Shift it gives kind 3.
  int kind = shift && control ? 3 : control ? 2 : shift ? 0 : 1;
  if (selection[0].parentUid == p->uid && !control) kind = shift ? 1 : 0;

  WFPreset* single = GetSingleSelected();
  // Dropping a preset on another of the same name and type replaces that one's children and values
  // instead of adding a child.
  if (single && k < 0 && single->name == p->name.Text() && single->type == p->type.Text()) {
    if (single == p) return false;
    if (kind == 0 && (single->IsLocked() || single->IsProtected())) return false;
    if (testOnly) return true;
    p->CopyChildrenFrom(single, 1, 0);
    // Old values go from the last to the first, so the remaining indices stay valid; clones then
    // follow in the source's order.
    for (int i = p->ValueCount() - 1; i >= 0; --i) p->DeleteValue(i);
    for (int i = 0; i < single->ValueCount(); ++i)
      p->AppendValue(WFValue::Clone(*single->Value(i)));
    if (kind == 0 && single->parent) single->parent->RemoveChildPtr(single);
    // The moved preset has left its parent, so positions that no longer resolve must leave the
    // selection.
    PruneSelection();
    return true;
  }
  for (int i = 0; i < selection.Count(); ++i) {
    // A preset must not end up inside itself, not even by way of a link, since the tree would then
    // contain itself.
    if (PresetContains(GetSelectedPreset(i), p->uid, 0)) {
      if (!testOnly) PresetAlert();
      return false;
    }
  }
  if (kind == 0) {
    for (int i = 0; i < selection.Count(); ++i) {
      WFPreset* parent = GetSelectedParent(i);
      WFPreset* kid = GetSelectedPreset(i);
      // A move takes the preset out of its old parent, so that parent's lock forbids it. A
      // protected preset may still be reordered under the same parent.
      if (!parent || !kid || parent->IsLocked() || (parent != p && kid->IsProtected())) {
        if (!testOnly) PresetAlert();
        return false;
      }
    }
  }
  // A drop on a link's row sets a new target and adds no child, which makes sense for exactly one
  // preset.
  if (k < 0 && p->IsLink()) {
    if (selection.Count() != 1) return false;
    if (!testOnly) p->SetLink(GetSelectedPreset(0));
    return true;
  }
  if (testOnly) return true;
  // Pointers are collected before the tree changes, because the selection holds indices that the
  // insertions and removals shift.
  Tab<WFPreset*> made, dragged;
  for (int i = 0; i < selection.Count(); ++i) {
    WFPreset* s = GetSelectedPreset(i);
    if (!s) continue;
    dragged.Add(s);
    made.Add(kind == 3 ? s->Copy(2) : kind == 2 ? WFPreset::NewLinkTo(s) : s->Copy(1));
  }
  for (int i = 0; i < made.Count(); ++i) p->InsertChild(made[i], a + i);
  // Originals are removed after the new ones are in, so index a needs no correction. Moving A
  // before C among A, B, C gives A, B, A', C and then B, A', C; the selection below therefore asks
  // for the final index.
  if (kind == 0)
    for (WFPreset* s : dragged)
      if (s->parent) s->parent->RemoveChildPtr(s);
  ClearSelection();
  for (WFPreset* n : made) SetSelected(PresetPos{p->uid, p->IndexOfChild(n), 0, 0}, true);
  SetExposed(p, true);
  return true;
}

// Moves the selected values within their preset. A mark equal to the value count is accepted and
// means the end of the list.
bool WFPMgr::DropValues(bool testOnly) {
  WFPreset* q = GetSingleSelected();
  if (!q || q->ValueCount() == 0 || valueSelection.Count() == 0) return false;
  int b = dropIndex >= 0 ? dropIndex : dropRow;
  if (b < 0 || q->IsLocked() || b > q->ValueCount()) return false;
  if (testOnly) return true;
  Tab<WFValue*> taken;
  // Downward, so that the indices of the selection stay right while values are deleted; adding
  // clones at the front restores their order. Each value taken from ahead of the target lowers it
  // by one: with A, B, C, D, A and B selected and b 3, b drops to 1 and the result is C, A, B, D.
  for (int i = q->ValueCount() - 1; i >= 0; --i) {
    if (!IsValueSelected(i)) continue;
    taken.InsertAt(0, WFValue::Clone(*q->Value(i)));
    q->DeleteValue(i);
    if (i < b) --b;
  }
  // The old indices now name other values, so the selection is cleared and then built again at the
  // places where the values land.
  ClearSelectedValues();
  for (int i = 0; i < taken.Count(); ++i) {
    q->InsertValue(b + i, taken[i]);
    SetValueSelected(b + i, true);
  }
  return true;
}
