/*
 * Draws the solver's text output and scrolls it, one SolView to a window. The window procedure
 * creates the view in WM_CREATE, keeps its pointer in the window's user data and deletes it in
 * WM_DESTROY. A paint reads the text afresh, rebuilds the table of line breaks and lays out the
 * lines that fall inside the client area. The wheel, drags and menu commands only change `pan`,
 * the offset of the text in pixels, and then ask for the views to be updated. Zero is the top of
 * the text and negative values lie further down.
 */
#include "panels/solview.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "core/base/globals.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "core/cliptext.h"
#include "ui/panels/redit.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/panels/winproc.h"
#include "ui/mouselog.h"

int TheSolViewWheelRemainder = 0;
const char kNotSolvedYet[] = "You haven't solved the scene yet.";

namespace {

constexpr char kClass[] = "SolverOut";
constexpr int kTextColour = 89, kBackColour = 88;
constexpr int kDragCursor = 100;
constexpr int kDragPan = 2, kDragScrub = 55;
const PrefFont kListFont{99, 100, 0, 1.0};

int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }

RECT Client(HWND w) {
  RECT r{0, 0, 0, 0};
  GetClientRect(w, &r);
  return r;
}

// Every Solver Output view: the floating windows and the viewport panes.
template <typename F>
void ForEachSolView(QilI* scene, F f) {
  // IsWindow screens out list entries whose window is gone. The class name must match in full, and
  // a name cut to fit the buffer is still far longer than ours, so it cannot match by accident.
  auto isOurs = [](HWND w) {
    char name[32] = {};
    return IsWindow(w) && GetClassName(w, name, sizeof name) && std::strcmp(name, kClass) == 0;
  };
  for (HWND w : scene->floatingViewList)
    if (isOurs(w)) f(w);
  // The panes: the view area's descendants.
  Tab<HWND> stack;
  if (scene->contentWindow) stack.Add(scene->contentWindow);
  // Depth-first walk with an explicit stack. A child is pushed even when it is one of ours, so
  // views nested at any depth are found; the content window itself is not tested.
  while (stack.Count()) {
    HWND w = stack[stack.Count() - 1];
    stack.SetCount(stack.Count() - 1);
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (isOurs(c)) f(c);
      stack.Add(c);
    }
  }
}

}  // namespace

SolView::SolView(QilI* scene, HWND w) : qi(scene), window(w) {}

// The window procedure deletes the view, so the drawing buffer goes with the window. It is null
// until WM_CREATE has made it.
SolView::~SolView() {
  if (offscreen) {
    offscreen->End();
    delete offscreen;
  }
}

SolView* SolViewOf(HWND hwnd) { return reinterpret_cast<SolView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

int SolView::VisibleHeight() {
  const RECT r = StripRect();
  return r.bottom - r.top;
}

// Reads the text again before measuring. ContentHeight() alone measures the breaks of the last
// rebuild, which may be older than the text.
int SolView::RebuildContentHeight() {
  RebuildBreaks();
  return ContentHeight();
}

// The table has one entry more than there are lines: "a\nb" gives -1, 1, 3, so two lines and 32
// pixels at a line height of 16. Before the first rebuild it is empty, and the max turns -1 into
// 0.
int SolView::ContentHeight() { return std::max(0, breaks.Count() - 1) * lineHeight; }

RECT SolView::StripRect() {
  RECT r = Client(window);
  r.left = r.right - 12;
  return r;
}

// UpdateWindow sends WM_PAINT at once, so the new text is on screen when this returns. Nothing is
// erased first, since Paint() fills the whole client area.
void SolView::RedrawNow() {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

int SolView::GetFrame() { return qi->currentFrame; }
void SolView::SetFrame(int frame) { SetCurrentFrame(qi, frame); }
void SolView::Refresh() { UpdateAllViews(qi, 0); }

// The text is emptied first, so a setting that holds no string yields an empty text, which
// Layout() turns into the notice.
void SolView::ReadText(Str* out) const {
  std::lock_guard<std::recursive_mutex> hold(qi->outputMutex);
  out->Empty();
  if (qi->GetSafeType(A_SCENE, ScnF::SolverOutput) == DT_STR) qi->GetString(out, A_SCENE, ScnF::SolverOutput);
}

// Line i runs from breaks[i] + 1 up to, but not including, breaks[i + 1]. "ab\ncd" gives -1, 2, 5,
// hence characters 0 to 1 and 3 to 4. A text that ends in a line feed gets an empty last line, and
// an empty text gives -1, 0.
void SolView::RebuildBreaks() {
  Str text;
  ReadText(&text);
  breaks.Clear();
  breaks.Add(-1);
  const char* t = text.Text();
  const int n = text.Len();
  for (int i = 0; i < n; ++i)
    if (t[i] == '\n') breaks.Add(i);
  breaks.Add(n);
}

// Small deltas add up across calls: three of 50 make sums of 50, 100 and 150, so the third moves
// one line and leaves 30. Division truncates toward zero, so scrolling the other way works alike
// with a negative remainder. A positive delta moves toward the top, where pan.y stops at 0.
void SolView::Wheel(int delta) {
  const int sum = delta + TheSolViewWheelRemainder;
  const int lines = sum / 120;
  TheSolViewWheelRemainder = sum % 120;
  pan.y = std::min(0, pan.y + lines * lineHeight);
  UpdateAllViews(qi, 0);
}

// Measures from the start of the drag, not from the last move, so rounding or clamping never
// accumulates. With savedPan.y at -40, a mouse 30 pixels lower gives -10, and one 60 pixels lower
// gives 0.
void SolView::DragTo(int x, int y) {
  pan.x = std::min(0, savedPan.x + (x - dragStart.x));
  pan.y = std::min(0, savedPan.y + (y - dragStart.y));
}

// Puts back the pan and cursor from before the drag. Releasing the mouse capture is left to the
// caller.
void SolView::CancelDrag() {
  const int state = dragState;
  dragState = 0;  // first: a capture change on the way finds nothing to cancel
  if (state == kDragScrub) {
    TimeScrub::Cancel(this, 0, MAKELPARAM(dragStart.x, dragStart.y));
  } else if (state == kDragPan) {
    pan = savedPan;
    if (savedCursor) SetCursor(savedCursor);
    UpdateAllViews(qi, 0);
  }
}

void SolView::RunCommand(int id) {
  switch (id) {
    case kCmdSolverHome:
      pan = POINT{0, 0};
      UpdateAllViews(qi, 0);
      break;
    case kCmdSolverEnd: {
      Str text;
      ReadText(&text);
      // Counts the line feeds of the current text, as `breaks` may date from an earlier paint. The
      // end of the last finished line lands on the bottom edge: 10 line feeds in a client area 100
      // pixels high give 100 - 160 = -60. A text shorter than the window would give a positive
      // value and is held at 0.
      const int n = static_cast<int>(std::count(text.Text(), text.Text() + text.Len(), '\n'));
      const RECT r = Client(window);
      pan.y = std::min(0, (r.bottom - r.top) - n * lineHeight);
      pan.x = 0;
      UpdateAllViews(qi, 0);
      break;
    }
    case kCmdSolverCopyAll: {
      Str text;
      ReadText(&text);
      CopyTextToClipboard(text.Text());
      break;
    }
    default:
      break;
  }
}

// Needs `breaks` to be rebuilt first; it does not do so itself. An empty text ends early with the
// notice, leaving the pan alone.
void SolView::Layout(const Str& text, int height, std::vector<Line>* out) {
  out->clear();
  if (text.IsEmpty()) {
    out->push_back(Line{0, kNotSolvedYet, true});
    return;
  }
  // Catches a text replaced by a shorter one, which would leave the window blank. Two lines have
  // three breaks, so at 16 pixels a pan.y of -48 is kept and -49 goes back to the top.
  if (pan.y + breaks.Count() * lineHeight < 0) pan.y = 0;
  const char* t = text.Text();
  const int len = text.Len();
  for (int i = 0; i + 1 < breaks.Count(); ++i) {
    const int top = pan.y + i * lineHeight;
    // Lines partly in view are kept: at a height of 16 a top of -15 is drawn and -16 is not.
    if (top + lineHeight <= 0 || top >= height) continue;
    // Paint() reads the text once for the breaks and again for the characters, releasing the mutex
    // in between, so the two may differ. The end is held to the length of this text, and a line
    // that begins past it fails the test below.
    const int from = breaks[i] + 1, to = std::min(breaks[i + 1], len);
    if (to > from) out->push_back(Line{top, std::string(t + from, to - from)});
  }
}

// Draws into the offscreen DC when there is one, else straight to the screen. The offscreen DC
// outlives the paint, so its font, modes and colour are put back afterwards.
void SolView::Paint() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window, &ps);
  HDC dc = offscreen && offscreen->dc ? offscreen->dc : screen;
  const RECT client = Client(window);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(kListFont));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  const COLORREF oldColour = SetTextColor(dc, PrefColor(kTextColour));
  FillRect(dc, &client, GetPrefBrush(kBackColour));

  RebuildBreaks();
  Str text;
  ReadText(&text);
  // A pane is drawn again, never refreshed, as the solver writes.
  NoteAccessibleText(window);
  std::vector<Line> lines;
  Layout(text, client.bottom - client.top, &lines);
  for (const Line& line : lines) {
    if (line.centred) {
      RECT r = client;
      DrawText(dc, line.text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else {
      TextOut(dc, pan.x, line.top, line.text.data(), static_cast<int>(line.text.size()));
    }
  }
  SetTextColor(dc, oldColour);
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  // The scroll bar is painted before the copy to the screen, so text and bar appear together
  // without flicker.
  RScroll::Paint(dc);
  if (dc != screen) BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  EndPaint(window, &ps);
}

LRESULT SolverOutWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook gets pointers, so it can change the message as well as swallow it; whatever follows
  // works on the changed values.
  if (TheMouseFilterHook && !TheMouseFilterHook(hwnd, &msg, &wParam, &lParam)) return 0;
  // Null before WM_CREATE has stored the view and again after WM_DESTROY has cleared it, so code
  // ahead of the null check below must test it.
  SolView* v = SolViewOf(hwnd);
  if (v) {
    if (v->RScroll::HandleMessage(hwnd, msg, wParam, lParam)) return 0;
    if (v->RScroll::HandleMouse(hwnd, msg, wParam, lParam)) return 0;
  }
  if (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) GrabFocusOnMouse(hwnd, msg);
  if (IsTrailMessage(msg)) LogMouseMessage(hwnd, msg, v ? v->dragState : 0);
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // A creator that passes no scene gets the global one.
      QilI* scene = cs && cs->lpCreateParams ? static_cast<QilI*>(cs->lpCreateParams) : TheSceneInterface;
      v = new SolView(scene, hwnd);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(v));
      // WS_CAPTION is made of two style bits, so the test compares with the full mask; a plain
      // border would pass a test for nonzero. Only captioned windows are entered among the scene's
      // view windows.
      v->registered = (GetWindowLong(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
      VuState state;
      VuCache::OpenWindowState(&TheVuCache, &state, kCmdSolverOutput, 0, v->registered, hwnd);
      state.GetPoint("pan", &v->pan, POINT{0, 0});
      // A stored pan may be anything, so the rule that neither coordinate is above 0 is applied
      // again here.
      v->pan.x = std::min(0, static_cast<int>(v->pan.x));
      v->pan.y = std::min(0, static_cast<int>(v->pan.y));
      v->offscreen = new OffscreenDC;
      v->offscreen->Begin(hwnd);
      if (v->registered) AddViewWindow(scene, hwnd);
      // A reader reads the output as text: the trackers it names far off
      // are heard, not only seen.
      SetAccessibleText(hwnd, "Solver Output", [](HWND w, std::string* out) {
        Str text;
        if (SolView* view = SolViewOf(w)) view->ReadText(&text);
        // Without output the view shows its notice: the reader hears that.
        if (text.IsEmpty()) out->assign(kNotSolvedYet);
        else out->assign(text.Text(), static_cast<size_t>(text.Len()));
      });
      return 0;
    }
    case WM_DESTROY:
      if (!v) return 0;
      VuCache::CloseWindowState(&TheVuCache, hwnd);
      // Cleared before the delete, so messages that still arrive, such as WM_NCDESTROY, find no
      // view instead of a dangling pointer.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      if (v->registered) RemoveViewWindow(v->qi, hwnd);
      delete v;
      return 0;
    default:
      break;
  }
  if (!v) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SIZE:
      v->lineHeight = kSolViewLineHeight;
      // The buffer is ended and begun again so that it matches the new client size.
      v->offscreen->End();
      v->offscreen->Begin(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      v->Paint();
      return 0;
    case WM_SETCURSOR:
      if (v->dragState) {
        SetCursor(GetAppCursor(kDragCursor));
        return TRUE;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && GetCapture() == hwnd && v->dragState) {
        ReleaseCapture();  // WM_CAPTURECHANGED cancels the drag
        return 0;
      }
      return v->qi->mainWindow ? SendMessage(v->qi->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      v->RunCommand(LOWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 0;
    case WM_CONTEXTPOINT:
      // A right click anywhere opens the view's one menu.
      if (v->dragState || !v->qi->rightClickMenus || !GetSubMenu(v->qi->rightClickMenus, kPopupSolverView)) return 0;
      return ContextPointAtCentre(hwnd, lParam);
    case WM_INITMENU:
      if (v->qi->mainWindow)
        SendMessage(v->qi->mainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(v->qi->mainWindow)), 0);
      return 0;
    case WM_MOUSEMOVE:
      if (v->dragState == kDragScrub) {
        TimeScrub::Drag(v, wParam, lParam);
      } else if (v->dragState == kDragPan) {
        v->DragTo(X(lParam), Y(lParam));
        UpdateAllViews(v->qi, 0);
        // The wrap may adjust the reference point it is given. Storing it back as the drag start
        // keeps the next DragTo() measuring the same distance after the cursor jumps.
        int xRef = v->dragStart.x, yRef = v->dragStart.y;
        WrapCursorAtScreenEdge(hwnd, 0, lParam, &xRef, &yRef);
        v->dragStart = POINT{xRef, yRef};
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A second button pressed during a drag is ignored, so the saved pan and cursor are not
      // overwritten.
      if (v->dragState) return 0;
      if (msg == WM_MBUTTONDOWN && (wParam & MK_CONTROL)) {
        TimeScrub::Begin(v, v->qi, hwnd, v->qi->activeObject, wParam, lParam, nullptr);
        v->dragStart = POINT{X(lParam), Y(lParam)};
        // Set only after Begin() returns: a capture change during it finds no drag to cancel. The
        // panning branch below likewise takes the capture first.
        v->dragState = kDragScrub;
        return 0;
      }
      v->dragStart = POINT{X(lParam), Y(lParam)};
      SetCapture(hwnd);
      v->savedCursor = SetCursor(GetAppCursor(32646));
      v->savedPan = v->pan;
      v->dragState = kDragPan;
      return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    {
      // The state goes before the capture does: the WM_CAPTURECHANGED of
      // the release must not cancel a drag that ended.
      const int state = v->dragState;
      v->dragState = 0;
      if (state == kDragScrub) TimeScrub::End(v);
      if (state == kDragPan) {
        ReleaseCapture();
        if (v->savedCursor) SetCursor(v->savedCursor);
      }
      return 0;
    }
    case WM_RBUTTONUP:
      if (v->dragState) {
        // CancelDrag() clears the state before the capture is released, so the WM_CAPTURECHANGED
        // that follows does nothing.
        v->CancelDrag();
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
      }
      if (HMENU menu = v->qi->rightClickMenus ? GetSubMenu(v->qi->rightClickMenus, kPopupSolverView) : nullptr) {
        POINT p{X(lParam), Y(lParam)};
        ClientToScreen(hwnd, &p);
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd, nullptr);
      }
      return 0;
    case WM_MOUSEWHEEL:
      // The raw wheel message goes to the main window; this view scrolls on WMU_MOUSEWHEEL
      // instead.
      return v->qi->mainWindow ? SendMessage(v->qi->mainWindow, msg, wParam, lParam) : 0;
    case WM_CAPTURECHANGED:
      if (v->dragState) v->CancelDrag();
      return 0;
    case WMU_MOUSEWHEEL:
      // The cast to short keeps the sign of a delta for scrolling down.
      v->Wheel(static_cast<short>(HIWORD(wParam)));
      return 0;
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) {
        state.SetPoint("pan", v->pan);
        state.End();
      }
      return 0;
    }
    case WMU_PANELREFRESH:
    case WMU_VIEWREFRESH:
      v->RedrawNow();
      NoteAccessibleText(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterSolverOut() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // With double clicks enabled, the second press of a quick pair arrives as its own message and
  // does not start a pan.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = SolverOutWndProc;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
}

void OpenSolverOutput(QilI* scene) {
  if (PrefInt(kPrefOnly1Misc) && CloseFloatingView(scene, kClass)) return;
  VuState state;
  RECT place{0, 0, 0, 0};
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 400, h = 600;
  // A stored placement counts only if its width and height are positive; otherwise the system
  // picks the position and the size is 400 by 600.
  if (VuCache::ExamineWindowState(&TheVuCache, &state, kCmdSolverOutput, 0, "") && state.GetPlacement(&place) &&
      place.right > place.left && place.bottom > place.top) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  state.End();
  // The scene travels as the creation parameter, which WM_CREATE reads. The new window owns its
  // view, so no handle is kept here.
  CreateWindowEx(0, kClass, "Solver Output",
                 WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, x, y, w, h,
                 scene->mainWindow, nullptr, AppInstance, scene);
}

// SendMessage waits for the window procedure, so the views have moved when this returns.
void ScrollSolverOutputsToEnd(QilI* scene) {
  ForEachSolView(scene, [](HWND w) { SendMessage(w, WM_COMMAND, kCmdSolverEnd, 0); });
}

bool HasSolverOutputView(QilI* scene) {
  bool found = false;
  ForEachSolView(scene, [&found](HWND) { found = true; });
  return found;
}
