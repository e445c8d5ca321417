// The "HierView" window: creation, view state, painting, hit testing,
// panning, the wheel and the scroll bar. The left button is hiercmds.cpp.
#include "tracker/hierview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/globals.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "scene/things.h"
#include "ui/appcursor.h"
#include "ui/mousefilter.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"
#include "ui/mouselog.h"

// Runs a hierarchy tree window from creation to destruction. The window procedure makes a view
// object on WM_CREATE, keeps its pointer in the window's user data and passes messages to
// HandleMessage until WM_DESTROY deletes the view. Painting and hit testing both rebuild the row
// list first, then place rows from the same pan offset, row height and right edge, so a click
// lands on what was drawn. The mouseMode field names the gesture that owns the mouse, and the
// scroll bar is offered messages only while it is 0.
int HierWheelRemainder = 0;

namespace {

constexpr char kClassName[] = "HierView";
constexpr int kScrollBarWidth = 12;

// Colour list entries.
enum : int {
  kUiBackground = 88,
  kUiText = 89,
  kUiHighlightText = 316,
  kAxCtlSelected = 80,
  kReparentOk = 320,
  kActiveObject = 321,
  kSelectedActive = 322,
};

HierViewHooks gHooks;

// The fallback is used while no preferences object exists, so painting does not depend on one.
COLORREF Colour(int entry, COLORREF fallback) {
  return TheWFPrefs ? static_cast<COLORREF>(TheWFPrefs->GetColor(PREF_COLOR, entry)) : fallback;
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

// The icon artwork: small glyphs drawn from rectangles in a 16 × 16 cell.
void DrawArrow(HDC dc, int x, int y, bool expanded, COLORREF c) {
  // Five shrinking bars form a triangle. Expanded, i = 0 gives a bar 9 pixels wide and i = 4 one
  // of 1 pixel, pointing down; collapsed, the same lengths are columns and it points right.
  for (int i = 0; i < 5; ++i) {
    if (expanded) Fill(dc, x + 4 + i, y + 6 + i, x + 13 - i, y + 7 + i, c);
    else Fill(dc, x + 6 + i, y + 4 + i, x + 7 + i, y + 13 - i, c);
  }
}

void DrawEye(HDC dc, int x, int y, bool open, COLORREF c) {
  Fill(dc, x + 2, y + 7, x + 14, y + 9, c);
  Fill(dc, x + 4, y + 5, x + 12, y + 6, c);
  Fill(dc, x + 4, y + 10, x + 12, y + 11, c);
  if (open) Fill(dc, x + 6, y + 6, x + 10, y + 10, c);
  else Fill(dc, x + 3, y + 12, x + 13, y + 13, c);
}

void DrawPadlock(HDC dc, int x, int y, bool closed, COLORREF c) {
  Fill(dc, x + 4, y + 8, x + 12, y + 14, c);
  Fill(dc, x + 5, y + 3, x + 6, y + 8, c);
  Fill(dc, x + 5, y + 3, x + 11, y + 4, c);
  if (closed) Fill(dc, x + 10, y + 3, x + 11, y + 8, c);
  else Fill(dc, x + 10, y + 3, x + 11, y + 5, c);
}

HFONT Font(int style) { return gHooks.font ? gHooks.font(style) : nullptr; }

// The words are read as signed, because a captured mouse can be left of or above the window:
// 0xFFFB must become -5, not 65531.
POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }

void Redraw(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

bool IsObjectRow(HierNode* row) { return row->Kind() == KIND_CAMERA || row->Kind() == KIND_OBJECT; }

}  // namespace

void InstallHierViewHooks(const HierViewHooks& hooks) { gHooks = hooks; }
const HierViewHooks& TheHierViewHooks() { return gHooks; }

// ---- life ---------------------------------------------------------------

HierView::HierView(QilI* s, HWND window) : hwnd(window), root(s, nullptr, nullptr, -1, 0) {
  // The scene is kept in the TimeScrub base; Scene() and ContentHeight() read it from there.
  TimeScrub::scene = s;
}

HierView::~HierView() {
  if (offscreen) offscreen->End();
  delete offscreen;
}

void RegisterHierViewClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS the window would get no double-click messages, and OnDoubleClick would not
  // run.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = HierViewWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}

HierView* HierViewOf(HWND window) {
  char name[32] = {};
  // The class name is checked before the cast, since the user data of another window class need
  // not hold a HierView pointer. The result is also null before WM_CREATE has stored the view and
  // after WM_DESTROY has cleared it.
  if (!window || !IsWindow(window) || !GetClassName(window, name, sizeof name) || std::strcmp(name, kClassName))
    return nullptr;
  return reinterpret_cast<HierView*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

namespace {
// A reader reads the rows as shown: objects, cameras, trackers and meshes,
// each by its text, the selected ones so.
int AccessRowCount(HWND window) {
  HierView* v = HierViewOf(window);
  // Counting rebuilds the tree. The text and selection callbacks read the rows left by the latest
  // build, so they check the index against both the row count and the list itself.
  return v && v->Scene() ? v->BuildTree() : 0;
}
void AccessRowText(HWND window, int i, char* buffer, int size) {
  HierView* v = HierViewOf(window);
  buffer[0] = 0;
  if (!v || i < 0 || i >= v->rows || i >= v->root.rows.Count() || size <= 0) return;
  Str label;
  v->root.rows[i]->GetText(&label, !v->compact);
  std::snprintf(buffer, static_cast<size_t>(size), "%s", label.Text());
}
bool AccessRowSelected(HWND window, int i) {
  HierView* v = HierViewOf(window);
  return v && i >= 0 && i < v->rows && i < v->root.rows.Count() && v->root.rows[i]->IsSelected();
}
void AccessRowRect(HWND window, int i, RECT* rect) {
  HierView* v = HierViewOf(window);
  GetClientRect(window, rect);
  if (!v) return;
  // Row rectangles follow the pan: with pan.y = -20 and 16-pixel rows, row 3 spans 28 to 44. Rows
  // scrolled out of sight get coordinates outside the client area.
  rect->top = v->pan.y + v->rowHeight * i;
  rect->bottom = rect->top + v->rowHeight;
  rect->right = rect->left + v->RowRight();
}
const AccessItemSource kHierRows{AccessRowCount, AccessRowText, AccessRowSelected, AccessRowRect};
}  // namespace

LRESULT HierViewWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* scene = static_cast<QilI*>(create->lpCreateParams);
    // A creator that passes no scene gets the global one. With neither, -1 makes window creation
    // fail before a view is allocated.
    if (!scene) scene = TheSceneInterface;
    if (!scene) return -1;
    auto* view = new HierView(scene, window);
    // Stored before WM_CREATE is handled, so that messages sent to the window during that handling
    // already find the view.
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    return view->HandleMessage(window, msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<HierView*>(GetWindowLongPtr(window, GWLP_USERDATA));
  // The pointer is null for messages that arrive before WM_CREATE or after WM_DESTROY, so those
  // get default handling.
  if (!view) return DefWindowProc(window, msg, wParam, lParam);
  return view->HandleMessage(window, msg, wParam, lParam);
}

HWND OpenHierarchyView(QilI* scene) {
  if (TheWFPrefs && TheWFPrefs->GetInt(kPrefOnly1Misc)) {
    for (int i = 0; i < scene->floatingViewList.Count(); ++i) {
      HWND w = scene->floatingViewList[i];
      if (HierViewOf(w)) {
        SendMessage(w, WM_CLOSE, 0, 0);
        // Returns at once, because WM_CLOSE is handled within SendMessage and destroying the view
        // unregisters it; the loop must not go on over a list that may have changed.
        return nullptr;
      }
    }
  }
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_HIERVIEW, 0, 1, nullptr);
  RECT place{0, 0, 0, 0};
  state.GetPlacement(&place);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 280, h = 600;
  if (place.left < place.right) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  // The scene travels as the creation parameter, from which HierViewWndProc builds the view before
  // this call returns.
  HWND window = CreateWindowEx(0, kClassName, "Hierarchy View", 0x10CD0000, x, y, w, h, scene->mainWindow, nullptr,
                               AppInstance, scene);
  state.End();
  return window;
}

// ---- geometry -----------------------------------------------------------

int HierView::VisibleHeight() {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc.bottom - rc.top;
}

// The bar's strip at the right edge; empty while the tree fits, so the
// columns there take the clicks.
RECT HierView::StripRect() {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (ContentHeight() <= VisibleHeight()) return RECT{rc.right, 0, rc.right, 0};
  rc.left = rc.right - kScrollBarWidth;
  return rc;
}

void HierView::RedrawNow() { Redraw(hwnd); }

int HierView::RowRight() {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int w = rc.right - rc.left;
  // Uses the row count of the last BuildTree, so HitTest and Paint build first. For example, 40
  // rows of 16 need 640 pixels: a 600-pixel window loses 12 pixels of width, a 640-pixel one none.
  return VisibleHeight() < rows * rowHeight ? w - kScrollBarWidth : w;
}

int HierView::BuildTree() {
  rows = BuildHierTree(Scene(), &root);
  return rows;
}

HierNode* HierView::HitTest(POINT p, int* parts) {
  *parts = 0;
  BuildTree();
  int dy = p.y - pan.y;
  // Tested before dividing, because integer division rounds toward zero: -5 / 16 is 0 and would
  // hit the first row. With pan.y = -32, a click at y = 20 gives 52 and thus row 3.
  if (dy < 0) return nullptr;
  int i = dy / rowHeight;
  if (i >= rows) return nullptr;
  HierNode* row = root.rows[i];
  const int w = RowRight(), x0 = indent * row->depth + pan.x, flags = row->GetFlags();
  // The icon columns are 16 pixels each, counted back from the right edge: with w = 280,
  // visibility starts at 216, colour at 232, export at 248 and lock at 264. The tests are
  // independent, so in a narrow window a deeply indented expand box can be reported together with
  // a column. A point beyond w still returns its row, with no parts.
  const int x = p.x;
  if ((flags & kHierExpandBox) && x >= x0 && x < x0 + 16) *parts |= kHierPartExpand;
  if (x < w - 64 && x >= ((flags & kHierExpandBox) ? x0 + 16 : x0)) *parts |= kHierPartName;
  if ((flags & kHierVisibility) && x >= w - 64 && x < w - 48) *parts |= kHierPartVisibility;
  if ((flags & kHierColor) && x >= w - 48 && x < w - 32) *parts |= kHierPartColor;
  if ((flags & kHierExport) && x >= w - 32 && x < w - 16) *parts |= kHierPartExport;
  if ((flags & kHierLock) && x >= w - 16 && x < w) *parts |= kHierPartLock;
  return row;
}

void HierView::OnWheel(int delta) {
  // Deltas below a whole step add up across calls: 50 scrolls nothing and leaves 50, then 80 makes
  // 130, which scrolls one row and leaves 10. The remainder keeps its sign, so small downward
  // deltas add up as well. The min keeps the first row from moving below the top edge.
  int t = delta + HierWheelRemainder;
  HierWheelRemainder = t % 120;
  pan.y = std::min(0, pan.y + (t / 120) * rowHeight);
  UpdateAllViews(Scene(), 0);
}

int HierView::GetFrame() { return Scene()->currentFrame; }
void HierView::SetFrame(int frame) { SetCurrentFrame(Scene(), frame); }
void HierView::Refresh() { UpdateAllViews(Scene(), 0); }

// ---- painting -----------------------------------------------------------

void HierView::Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window, &ps);
  // The buffer is used only if the scene flag is set and its DC exists; otherwise the same code
  // draws straight to the window.
  const bool useOffscreen = (Scene()->viewFlags & 2) && offscreen && offscreen->dc;
  HDC dc = useOffscreen ? offscreen->dc : screen;
  RECT client;
  GetClientRect(window, &client);
  HGDIOBJ oldFont = Font(0) ? SelectObject(dc, Font(0)) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const COLORREF bg = Colour(kUiBackground, 0x303030), text = Colour(kUiText, 0xe8e8e8);
  Fill(dc, client.left, client.top, client.right, client.bottom, bg);
  BuildTree();
  const int w = RowRight();
  HierNode* activeRow = nullptr;
  const int activeObject = Scene()->activeObject.row;
  if (activeObject >= 0 && activeObject < Scene()->GetSafeCount(A_OBJ)) {
    ObjThing active(Scene(), activeObject);
    // Looked up after BuildTree, because the loop below compares this pointer with the rows of the
    // current build.
    activeRow = HierNode::Find(&root, &active);
  }
  // Returns to the top when the tree has shrunk until it lies wholly above the window: 10 rows
  // take 160 pixels, so pan.y = -200 is reset.
  if (pan.y + rows * rowHeight < 0) pan.y = 0;
  for (int i = 0; i < rows; ++i) {
    const int y = pan.y + rowHeight * i;
    // Rows wholly outside the update rectangle are skipped.
    if (y + rowHeight <= ps.rcPaint.top || y >= ps.rcPaint.bottom) continue;
    HierNode* row = root.rows[i];
    const int x0 = indent * row->depth + pan.x, flags = row->GetFlags();
    const bool selected = row->IsSelected();
    COLORREF back = bg;
    // The drop target wins over the active row, and that over a plain selection. An active row
    // that is also selected has a colour of its own.
    if (row->index == dropTarget) back = Colour(kReparentOk, 0x40a040);
    else if (row == activeRow && IsObjectRow(row)) back = Colour(selected ? kSelectedActive : kActiveObject, 0x181870);
    else if (selected) back = Colour(kAxCtlSelected, 0xe0a0a0);
    if (back != bg) Fill(dc, client.left, y, client.right, y + rowHeight, back);
    Str label;
    row->GetText(&label, !compact);
    const bool mesh = row->Kind() == KIND_MESH;
    // Bit 0 marks the active row and bit 1 a mesh, as the font hook expects. If the hook has no
    // such font, the one already selected stays.
    int style = row == activeRow ? (mesh ? 3 : 1) : (mesh ? 2 : 0);
    if (Font(style)) SelectObject(dc, Font(style));
    SetTextColor(dc, row == activeRow ? Colour(kUiHighlightText, 0xffffff) : text);
    RECT tr{x0 + 16, y, w - 64, y + rowHeight};
    DrawText(dc, label.Text(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The export letters below use the regular font, and so does a later row whose own style has
    // no font.
    if (Font(0)) SelectObject(dc, Font(0));
    SetTextColor(dc, text);
    if (flags & kHierExpandBox) DrawArrow(dc, x0, y, row->IsExpanded(), text);
    // Clears the icon columns after the arrow is drawn, so that the arrow of a deeply indented row
    // does not show beneath the icons.
    Fill(dc, w - 64, y, w, y + rowHeight, back);
    if (flags & kHierVisibility) DrawEye(dc, w - 64, y, !row->item->IsHidden(), text);
    if (flags & kHierColor) Fill(dc, w - 45, y + 3, w - 35, y + 13, static_cast<COLORREF>(row->item->GetColor()));
    if (flags & kHierExport) {
      RECT er{w - 29, y, w - 19, y + rowHeight};
      bool exported = row->item->IsExported();
      DrawText(dc, exported ? "E" : "e", 1, &er, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
      // Drawn into the same rectangle as the "e"; the transparent background mode set above lets
      // both show, giving a struck-out letter.
      if (!exported) DrawText(dc, "/", 1, &er, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    if (flags & kHierLock) DrawPadlock(dc, w - 16, y, row->IsLocked(), text);
  }
  // Puts back the font the DC came with. The offscreen DC outlives this call, so it would
  // otherwise keep the hook's font selected.
  if (oldFont) SelectObject(dc, oldFont);
  // The bar goes over the rows and into the same DC, so it must be painted before the buffer is
  // copied to the screen.
  RScroll::Paint(dc);
  if (useOffscreen) BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  EndPaint(window, &ps);
}

// ---- messages -----------------------------------------------------------

LRESULT HierView::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool mouse = msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
  // The filter runs before everything else, because it receives pointers and can rewrite the
  // message; a false result swallows it. The range above leaves out the wheel.
  if (mouse && TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  if (IsTrailMessage(msg)) LogMouseMessage(window, msg, mouseMode);
  // During a pan, scrub or row drag the scroll bar is bypassed, so a gesture that crosses its
  // strip is not taken over.
  if (mouseMode == 0 && (RScroll::HandleMouse(window, msg, wParam, lParam) ||
                         RScroll::HandleMessage(window, msg, wParam, lParam)))
    return 0;
  // A button message brings the keyboard focus here, which lets Escape reach this window. Plain
  // movement is excluded, so hovering does not steal the focus.
  if (mouse && msg != WM_MOUSEMOVE && GetFocus() != window) SetFocus(window);
  const POINT p = PointOf(lParam);
  switch (msg) {
    case WM_CREATE: {
      floating = (GetWindowLong(window, GWL_STYLE) & WS_CAPTION) != 0;
      VuState state;
      VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_HIERVIEW, 0, floating, window);
      state.GetPoint("pan", &pan, POINT{0, 0});
      // A stored offset is clamped to the rule that panning and the wheel also keep: pan is never
      // positive.
      pan.x = std::min(0, static_cast<int>(pan.x));
      pan.y = std::min(0, static_cast<int>(pan.y));
      state.End();
      offscreen = new OffscreenDC;
      offscreen->Begin(window);
      if (floating) AddViewWindow(Scene(), window);
      SetAccessibleItems(window, kAccessList, kAccessListItem, "Hierarchy", &kHierRows);
      return 0;
    }
    case WM_DESTROY:
      // A drag's step is still open: it goes with the window.
      if (mouseMode == 1) Scene()->Cancel();
      VuCache::CloseWindowState(&TheVuCache, window);
      // Cleared before the view is deleted, since the window still receives messages after
      // WM_DESTROY; these then go to DefWindowProc. After the delete, no member may be touched.
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      if (floating) RemoveViewWindow(Scene(), window);
      delete this;
      return 0;
    case WM_SIZE:
      cursorVariant = 0;
      rowHeight = indent = iconColumn = 16;
      width = LOWORD(lParam);
      if (offscreen) {
        // Begun again after a size change, because Paint copies the whole client area out of this
        // buffer.
        offscreen->End();
        offscreen->Begin(window);
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, window)) state.SetPoint("pan", pan);
      return 0;
    }
    case WMU_PANELREFRESH:
      Redraw(window);
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased; Paint fills the whole client area itself, so erasing
      // here would only add flicker.
      return 1;
    case WM_MBUTTONDOWN:
      // A middle press during another gesture is ignored, so it cannot overwrite the saved cursor
      // and starting offset.
      if (mouseMode) return 0;
      if (wParam & MK_CONTROL) {
        mouseMode = 55;
        TimeScrub::Begin(this, Scene(), window, Scene()->activeObject, wParam, lParam, nullptr);
        return 0;
      }
      pressPoint = p;
      // Capture is taken while mouseMode is still 0, so a WM_CAPTURECHANGED raised by this call
      // finds nothing to cancel.
      SetCapture(window);
      savedCursor = SetCursor(AppSizeAllCursor());
      mouseMode = 2;
      panAtPress = pan;
      return 0;
    case WM_MOUSEMOVE:
      if (mouseMode == 2) {
        // The offset is worked out from the press, not added up per move: starting at -40, a drag
        // of 30 pixels gives -10 and one of 60 stops at 0.
        pan.x = std::min(0, static_cast<int>(panAtPress.x + p.x - pressPoint.x));
        pan.y = std::min(0, static_cast<int>(panAtPress.y + p.y - pressPoint.y));
        UpdateAllViews(Scene(), 0);
        int px = pressPoint.x, py = pressPoint.y;
        WrapCursorAtScreenEdge(window, 3, lParam, &px, &py);
        // Stored back because the wrap call can change it, and the next move is measured from this
        // point.
        pressPoint = POINT{px, py};
      } else if (mouseMode == 55) {
        TimeScrub::Drag(this, wParam, lParam);
      } else if (mouseMode == 1) {
        OnDragMove(wParam, p);
      }
      return 0;
    case WM_MBUTTONUP:
      if (mouseMode == 55) TimeScrub::End(this);
      if (mouseMode == 2) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away: with the
        // mode still 2, that handler would restore panAtPress and undo the finished pan.
        mouseMode = 0;
        ReleaseCapture();
        SetCursor(savedCursor);
      }
      // Releasing the middle button must not end a row drag, which belongs to the left button.
      if (mouseMode != 1) mouseMode = 0;
      return 0;
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED: {
      // Copied and cleared first, so that a nested WM_CAPTURECHANGED, such as the one from
      // ReleaseCapture below, does not cancel the gesture twice. Both messages abandon it: a pan
      // returns to its starting offset.
      int mode = mouseMode;
      mouseMode = 0;
      if (mode == 55) TimeScrub::Cancel(this, wParam, lParam);
      if (mode == 2) {
        pan = panAtPress;
        SetCursor(savedCursor);
        UpdateAllViews(Scene(), 0);
      }
      if (mode == 1) CancelDrag();
      if (msg == WM_RBUTTONUP && GetCapture() == window) ReleaseCapture();
      return 0;
    }
    case kHierWheelMessage:
      // The cast keeps the sign: 0xFF88 is -120, one step down.
      OnWheel(static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEWHEEL:
      // Not scrolled here: the main window sends the input back as kHierWheelMessage to the window
      // under the cursor, which need not be the one with the focus.
      return Scene()->mainWindow ? SendMessage(Scene()->mainWindow, msg, wParam, lParam) : 0;
    case WM_INITMENU:
      return Scene()->mainWindow
                 ? SendMessage(Scene()->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(Scene()->mainWindow)), lParam)
                 : 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && mouseMode && GetCapture() == window) {
        ReleaseCapture();
        // Normally ReleaseCapture has already delivered WM_CAPTURECHANGED and cleared the mode; if
        // not, the cancel is sent by hand.
        if (mouseMode) SendMessage(window, WM_CAPTURECHANGED, 0, 0);
        return 0;
      }
      return Scene()->mainWindow ? SendMessage(Scene()->mainWindow, msg, wParam, lParam) : 0;
    case WM_LBUTTONDOWN:
      if (mouseMode == 0) OnLButtonDown(wParam, p);
      return 0;
    case WM_LBUTTONUP:
      if (mouseMode == 1) OnLButtonUp(wParam, p);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(p);
      return 0;
    default:
      return DefWindowProc(window, msg, wParam, lParam);
  }
}
