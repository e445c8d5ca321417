/*
 * Implements a small window class that shows one colour and lets the user change it. The window
 * procedure creates a Swatch record on WM_CREATE, keeps it in the user data and deletes it on
 * WM_DESTROY; the public functions reach it through SwatchOf. A left press captures the mouse, and
 * Release opens the chooser if the button comes up inside. RegisterSwatch has to run before a
 * dialog creates such a window, and the chooser's owner has to be set before the first click.
 */
#include "panels/swatch.h"

#include <cstring>

#include "core/base/assert.h"
#include "ui/prefcolors.h"
#include "platform/commdlg.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

constexpr const char* kClass = "Swatch";
constexpr int kButtonBox = 356;
constexpr DWORD kChooserFlags = 0x103;  // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR

// Custom colours picked in one swatch are offered in all the others.
COLORREF TheCustomColours[16] = {};

void Notify(Swatch* s, int code) {
  SendMessage(s->parent, WM_COMMAND, MAKEWPARAM(s->id & 0xFFFF, code), reinterpret_cast<LPARAM>(s->window));
}

void Redraw(Swatch* s) { InvalidateRect(s->window, nullptr, FALSE); }

void Paint(Swatch* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s->window, &ps);
  RECT r{};
  GetClientRect(s->window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetBkMode(dc, TRANSPARENT);
  HBRUSH fill = CreateSolidBrush(s->colour);
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  // The pen is only borrowed, so the old one is selected back and nothing is deleted here, unlike
  // the brush created above.
  HGDIOBJ old = SelectObject(dc, GetPrefPen(kButtonBox, 1));
  // LineTo leaves out its end point, so the outline runs all the way round to its starting corner.
  // The last column and row are w - 1 and h - 1.
  MoveToEx(dc, w - 1, h - 1, nullptr);
  LineTo(dc, 0, h - 1);
  LineTo(dc, 0, 0);
  LineTo(dc, w - 1, 0);
  LineTo(dc, w - 1, h - 1);
  SelectObject(dc, old);
  SetBkMode(dc, OPAQUE);
  EndPaint(s->window, &ps);
}

void Choose(Swatch* s) {
  HWND hOwner = s->owner;
  QM_ASSERT(hOwner);
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = hOwner;
  cc.rgbResult = s->colour;
  cc.lpCustColors = TheCustomColours;
  cc.Flags = kChooserFlags;
  const HWND window = s->window;
  if (ChooseColor(&cc)) s->colour = cc.rgbResult;
  // The keyboard comes back to the swatch's window and the swatch: the
  // window system hands it to the chooser's owner, which may be another.
  if (IsWindow(window) && IsWindowVisible(window)) {
    // SetActiveWindow needs a top-level window, so this climbs from the swatch through its child
    // windows' parents to the first one that isn't a child.
    HWND top = window;
    while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
    SetActiveWindow(top);
    SetFocus(window);
  }
  Redraw(s);
  Notify(s, 0);
}

void Release(Swatch* s, int x, int y) {
  if (!s->pressed) return;
  RECT r{};
  GetClientRect(s->window, &r);
  // Cleared first: releasing the capture sends WM_CAPTURECHANGED.
  s->pressed = 0;
  ReleaseCapture();
  // With the mouse captured, the button may come up outside the swatch; that drops the click and
  // the chooser stays closed.
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) Choose(s);
}

}  // namespace

Swatch* SwatchOf(HWND window) {
  if (!window) return nullptr;
  char name[16] = {};
  // The class is checked because another window's user data would not be a Swatch. A class name
  // too long for the buffer is cut off and still doesn't match.
  if (!GetClassName(window, name, sizeof name) || std::strcmp(name, kClass) != 0) return nullptr;
  return reinterpret_cast<Swatch*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

LRESULT SwatchWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* s = new Swatch;
    s->window = w;
    s->parent = GetParent(w);
    s->id = GetDlgCtrlID(w);
    SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    // A button for readers and the keyboard: Space, or a reader's click,
    // opens the colour chooser as a click does. Its dialog names it.
    SetAccessibleControl(w, kAccessPushButton, "");
    return 0;
  }
  Swatch* s = SwatchOf(w);
  if (!s) return DefWindowProc(w, msg, wParam, lParam);
  // The coordinates are signed: during a capture the mouse can be left of or above the window,
  // where a low word of 0xFFFB means -5.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (msg) {
    case WM_DESTROY:
      // Cleared before the delete, because further messages follow WM_DESTROY; they then find no
      // record and go to the default procedure.
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      delete s;
      return 0;
    case WM_PAINT:
      Paint(s);
      return 0;
    case WM_LBUTTONDOWN:
      if (s->disabled) return 0;
      SetFocus(w);
      SetCapture(w);
      s->pressed = 1;
      Redraw(s);
      return 0;
    case WM_LBUTTONUP:
      Release(s, x, y);
      return 0;
    case BM_CLICK:
      // Ignored while a mouse press is under way, so one swatch doesn't open the chooser from
      // both.
      if (!s->disabled && IsWindowEnabled(w) && !s->pressed) Choose(s);
      return 0;
    case WM_RBUTTONDOWN:
      // A right click during a left press cancels that press and sends no notification.
      if (s->pressed) {
        s->pressed = 0;
        ReleaseCapture();
        Redraw(s);
      } else {
        Notify(s, 1);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken by another window ends the press. When Release or the right button let it
      // go, pressed is already 0 and nothing happens here.
      if (s->pressed) {
        s->pressed = 0;
        Redraw(s);
      }
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

COLORREF GetSwatchColor(HWND w) {
  const Swatch* s = SwatchOf(w);
  return s ? s->colour : 0;
}

void SetSwatchColor(HWND w, COLORREF color) {
  Swatch* s = SwatchOf(w);
  if (!s || s->colour == color) return;
  s->colour = color;
  Redraw(s);
}

void SetSwatchChooserOwner(HWND w, HWND owner) {
  if (Swatch* s = SwatchOf(w)) s->owner = owner;
}

void RegisterSwatch() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SwatchWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
}
