/*
 * Implements the spinner's window procedure, its mouse handling and the conversions between stored
 * and shown values. Each window owns one Spinner record, made at WM_CREATE, kept in the window's
 * user data and deleted at WM_DESTROY. The field `part` ties the mouse code together: Press picks
 * it, Drag may turn it into kSpinnerDragging, and Release or Abandon returns it to idle. A new
 * value goes into the record through SpinnerSetValue first, and then Notify tells the parent.
 */
#include "panels/spinner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "ui/mouselog.h"
#include "ui/timescrub.h"

namespace {

constexpr const char* kClass = "Spinner";
constexpr int kDragStart = 5;  // pixels of travel before a press becomes a drag
constexpr int kNarrowWidth = 19;

void PlayAlert() { MessageBeep(4096); }

void Notify(Spinner* s, WPARAM flags) {
  // The id is cut to 16 bits to stay clear of the flags, which start at 0x10000. The message is
  // sent, so the parent has dealt with the change before the interaction goes on.
  const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(s->window)) & 0xFFFF;
  SendMessage(s->parent, WMU_SPINNERNOTIFY, id | flags, reinterpret_cast<LPARAM>(s->window));
}

void Redraw(Spinner* s) { InvalidateRect(s->window, nullptr, TRUE); }

int ClientWidth(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r.right - r.left;
}

int ClientHeight(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r.bottom - r.top;
}

// The cursor is hidden during a press and may have travelled far, so it is put back on the control
// before it shows again.
void CentreCursor(Spinner* s) {
  POINT p{ClientWidth(s->window) / 2, ClientHeight(s->window) / 2};
  ClientToScreen(s->window, &p);
  SetCursorPos(p.x, p.y);
}

// The step of a click or an arrow key: Control a twentieth, Shift ten.
double ModifiedStep(const Spinner* s, bool control, bool shift) {
  // Control wins when both keys are held: a step of 0.5 becomes 0.025, with Shift alone 5.
  return s->step * (control ? 0.05 : shift ? 10.0 : 1.0);
}

void Press(Spinner* s, int x, int y) {
  SetFocus(s->window);
  SetCapture(s->window);
  const int width = ClientWidth(s->window);
  if (width > kNarrowWidth) {
    // The number's zone is centred and as wide as its painted text. At width 100 and text width
    // 40, x below 30 decrements, 30 to 70 is the number and anything beyond increments.
    s->part = x < (width - s->textWidth) / 2    ? kSpinnerDecrement
              : x <= (width + s->textWidth) / 2 ? kSpinnerNumber
                                                : kSpinnerIncrement;
  } else {
    s->part = y < ClientHeight(s->window) / 2 ? kSpinnerIncrement : kSpinnerDecrement;
  }
  s->lastX = s->anchorX = x;
  s->lastY = s->anchorY = y;
  s->dragBase[0] = s->dragBase[1] = s->dragBase[2] = s->value;
  s->dragTotal = 0;
  Redraw(s);
  // Windows counts these calls, so this one needs exactly one ShowCursor(TRUE) in return, made by
  // EndInteraction or Abandon.
  ShowCursor(FALSE);
}

void Drag(Spinner* s, int x, int y, WPARAM keys) {
  // Travel in both directions adds up: 3 pixels across and 2 down start a drag. lastX and lastY
  // still hold the press point then, so this first travel counts towards the value.
  if (s->part != kSpinnerDragging && std::abs(x - s->anchorX) + std::abs(y - s->anchorY) >= kDragStart) {
    s->part = kSpinnerDragging;
    Notify(s, SPN_DRAGBEGIN);
    Redraw(s);
  }
  if (s->part != kSpinnerDragging) return;
  int dx = x - s->lastX, dy = y - s->lastY;
  // On a screen 1920 pixels wide, a horizontal jump of more than 240 pixels in one message adds
  // nothing. lastX and lastY still move on, so the next step is measured from the new place.
  if (PrefInt(kPrefWrapCursor) &&
      (std::abs(dx) > GetSystemMetrics(SM_CXSCREEN) / 8 || std::abs(dy) > GetSystemMetrics(SM_CYSCREEN) / 8))
    dx = dy = 0;  // the cursor was warped, not moved
  // Moving right or up lowers dragTotal and so raises the value. From 10 with step 1, 8 pixels to
  // the right give -8, u = -2 and t = 12; the division drops anything under 4 pixels in either
  // direction.
  s->dragTotal += dy - dx;
  s->lastX = x;
  s->lastY = y;
  const int u = s->dragTotal / 4;
  const double t = (keys & MK_CONTROL) ? s->dragBase[2] - 0.05 * u * s->step
                   : (keys & MK_SHIFT) ? s->dragBase[1] - 10.0 * u * s->step
                                       : s->dragBase[0] - u * s->step;
  // Re-anchored so that a change of modifier mid-drag does not jump.
  s->dragBase[0] = t + u * s->step;
  // Continuing from t = 12 at u = -2, the references become 10, -8 and 11.9, and each gives 12
  // again. If Shift is then pressed, u = -3 gives -8 + 30 = 22, one tenfold step further.
  s->dragBase[1] = t + 10.0 * u * s->step;
  s->dragBase[2] = t + 0.05 * u * s->step;
  // The references keep t unrounded while the record rounds, so fine steps add up on an integer
  // spinner: eleven Control steps of 0.05 take 10 to 10.55, which is stored as 11.
  if (t != s->value) {
    SpinnerSetValue(s, t);
    Notify(s, SPN_CHANGED);
  }
  WrapCursorAtScreenEdge(s->window, 0, MAKELPARAM(x, y), &s->anchorX, &s->anchorY);
}

void EndInteraction(Spinner* s) {
  // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with a part still set,
  // that message would run Abandon and show the cursor a second time.
  s->part = kSpinnerIdle;
  Redraw(s);
  ShowCursor(TRUE);
  ReleaseCapture();
}

void Release(Spinner* s, WPARAM keys) {
  switch (s->part) {
    // The button comes up after Abandon has already ended the press. The cursor was restored
    // there, so EndInteraction must not run again.
    case kSpinnerIdle:
      ReleaseCapture();
      return;
    case kSpinnerNumber:
      // Posted, so the editor opens only after EndInteraction has let go of the capture.
      PostMessage(s->window, WMU_SPINNEREDIT, 0, 0);
      break;
    case kSpinnerDragging:
      Notify(s, SPN_DRAGEND);
      CentreCursor(s);
      break;
    default: {
      const double d = ModifiedStep(s, keys & MK_CONTROL, keys & MK_SHIFT);
      SpinnerSetValue(s, s->part == kSpinnerIncrement ? s->value + d : s->value - d);
      Notify(s, SPN_ONESHOT);
    }
  }
  EndInteraction(s);
}

// Ends a press without a result. The record keeps the last dragged value; setting it back is left
// to the owner, who is told only if a drag had begun. As in EndInteraction, the part goes idle
// before the capture is released, so this does not run twice.
void Abandon(Spinner* s) {
  if (s->part == kSpinnerDragging) Notify(s, SPN_DRAGCANCEL);  // the parent undoes its hold
  s->part = kSpinnerIdle;
  ReleaseCapture();
  Redraw(s);
  CentreCursor(s);
  ShowCursor(TRUE);
}

void RightClick(Spinner* s) {
  SetFocus(s->window);
  // The parent is asked first. If it does not claim the click, a keyed value is only reported,
  // without a change, and any other value is reset and sent as a single-shot change.
  const LRESULT answer = SendMessage(s->parent, WMU_SPINNERRCLICK, static_cast<WPARAM>(GetDlgCtrlID(s->window)),
                                     reinterpret_cast<LPARAM>(s->window));
  if (answer == kSpinnerClickHandled) return;
  if (s->keyIndicator) {
    Notify(s, SPN_KEYCLICK);
    return;
  }
  SpinnerSetValue(s, s->defaultValue);
  Notify(s, SPN_ONESHOT);
  Redraw(s);
}

LRESULT GetText(Spinner* s, WPARAM size, char* buffer) {
  const std::string& text = SpinnerFormat(s);
  if (buffer && size > 0) {
    // The terminator takes one byte of the size: "24.893" with a size of 4 is copied as "24.".
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return static_cast<LRESULT>(text.size());
}

// A reader hears the limits as the spinner shows numbers, and its least
// step is the last digit shown: a reader says 24.893, not 25.
bool AccessLimits(HWND w, AccessRange* out) {
  const Spinner* s = SpinnerOf(w);
  if (!s) return false;
  // A copy is converted, so asking for the limits never disturbs the live value. An angle spinner
  // limited to pi radians reports about 180.
  Spinner shown = *s;
  shown.value = s->minimum;
  const double lo = SpinnerDisplayValue(shown);
  shown.value = s->maximum;
  const double hi = SpinnerDisplayValue(shown);
  const bool whole = s->kind == kSpinnerInteger || s->kind == kSpinnerFrame;
  *out = AccessRange{std::min(lo, hi), std::max(lo, hi),
                     whole ? 1.0 : std::pow(10.0, -std::clamp(s->decimals, 0, 12))};
  return true;
}

Spinner* Create(HWND w) {
  auto* s = new Spinner;
  s->window = w;
  s->parent = GetParent(w);
  s->enabled = IsWindowEnabled(w) ? 1 : 0;
  s->redrawStamp = FrameUIOffset();
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  // Named by its label once its dialog is made; its value is the number
  // its text shows.
  SetAccessibleControl(w, kAccessSpinButton, "");
  SetAccessibleRange(w, AccessLimits);
  return s;
}

LRESULT SpinnerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    Create(w);
    return 0;
  }
  Spinner* s = SpinnerOf(w);
  // Messages that come before WM_CREATE find no record and get the default handling.
  if (!s) return DefWindowProc(w, msg, wParam, lParam);
  if (IsTrailMessage(msg) || (msg == WM_KEYDOWN && wParam == VK_ESCAPE && s->part != kSpinnerIdle))
    LogMouseMessage(w, msg, s->part);
  // While the mouse is captured it can be left of or above the window; the cast to short keeps
  // such positions negative, so 0xFFFE reads as -2.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (msg) {
    case WM_DESTROY:
      // Cleared before the delete, so that later messages such as WM_NCDESTROY no longer find the
      // record.
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      delete s;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      PaintSpinner(s, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ENABLE:
      s->enabled = wParam != 0;
      Redraw(s);
      return 0;
    case WM_SIZE:
      s->large = 0;
      return 0;
    case WM_LBUTTONDOWN:
      Press(s, x, y);
      return 0;
    case WM_MOUSEMOVE:
      if (s->part != kSpinnerIdle) Drag(s, x, y, wParam);
      return 0;
    case WM_LBUTTONUP:
      Release(s, wParam);
      return 0;
    case WM_RBUTTONDOWN:
      if (s->part != kSpinnerIdle)
        Abandon(s);
      else
        RightClick(s);
      return 0;
    // Covers another window taking the capture as well as Escape below. After a normal release the
    // part is already idle and nothing happens.
    case WM_CAPTURECHANGED:
      if (s->part != kSpinnerIdle) Abandon(s);
      return 0;
    case WM_KEYDOWN:
      // Losing the capture abandons the interaction.
      if (wParam == VK_ESCAPE && s->part != kSpinnerIdle && GetCapture() == w) {
        ReleaseCapture();
      } else if (s->part == kSpinnerIdle && IsWindowEnabled(w)) {
        SpinnerKey(s, wParam);
      }
      return 0;
    case WMU_SPINNEREDIT:
      OpenSpinnerEditor(s);
      return 0;
    case WMU_SPINNERENTER:
      EnterSpinnerText(s, wParam, lParam);
      return 0;
    case WMU_SPINNERTAB:
      TabOnFrom(w, wParam != 0);
      return 0;
    case WM_GETTEXTLENGTH:
      return GetText(s, 0, nullptr);
    case WM_GETTEXT:
      return GetText(s, wParam, reinterpret_cast<char*>(lParam));
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

}  // namespace

SpinnerAlertFn TheSpinnerAlert = PlayAlert;

int FrameUIOffset() { return TheSceneInterface ? TheSceneInterface->frameUIOffset : 0; }

Spinner* SpinnerOf(HWND window) {
  // The class is checked because other windows keep other things in their user data. A class name
  // too long for the buffer is cut to 15 characters and so cannot match the 7 of kClass.
  if (!window) return nullptr;
  char name[16] = {};
  if (!GetClassName(window, name, sizeof name) || std::string_view(name) != kClass) return nullptr;
  return reinterpret_cast<Spinner*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

// Never notifies the parent, so owners can call it while refreshing without starting an edit.
void SpinnerSetValue(Spinner* s, double v) {
  if (!s || std::isnan(v)) return;
  v = std::max(s->minimum, std::min(s->maximum, v));
  if (s->kind == kSpinnerInteger || s->kind == kSpinnerFrame) v = std::nearbyint(v);
  const int offset = FrameUIOffset();
  // The stamp matters for frame spinners: a value of 10 that stays 10 must still be redrawn when
  // the offset goes from 0 to 100, since it now shows 110.
  if (v == s->value && s->redrawStamp == offset) return;
  s->value = v;
  s->redrawStamp = offset;
  Redraw(s);
}

double SpinnerDisplayValue(const Spinner& s) {
  switch (s.kind) {
    case kSpinnerFrame:
      return s.value + FrameUIOffset();
    case kSpinnerAngle:
      return s.value * 57.29577951308232;
    case kSpinnerPercent:
      return s.value * 100;
    default:
      return s.value;
  }
}

// Undoes SpinnerDisplayValue. With a frame offset of 100, a typed 112.4 becomes 112 and then frame
// 12. No limits are applied here; SpinnerSetValue does that.
double SpinnerFromDisplay(const Spinner& s, double t) {
  switch (s.kind) {
    case kSpinnerInteger:
      return std::nearbyint(t);
    case kSpinnerFrame:
      return std::nearbyint(t) - FrameUIOffset();
    case kSpinnerAngle:
      return t * 0.017453292519943295;
    case kSpinnerPercent:
      return t * 0.01;
    default:
      return t;
  }
}

// The returned reference is the record's own `text`, which the next call overwrites. Frames ignore
// `decimals` and are written as whole numbers.
const std::string& SpinnerFormat(Spinner* s) {
  char buffer[400];
  if (s->kind == kSpinnerFrame)
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(std::nearbyint(s->value)) + FrameUIOffset());
  else
    CFormat(buffer, sizeof buffer, "%.*f", s->decimals,
                  s->kind == kSpinnerAngle ? s->value * 180 / 3.141592653589793
                  : s->kind == kSpinnerPercent ? s->value * 100
                                               : s->value);
  s->text = buffer;
  return s->text;
}

// Has to run before a dialog with a "Spinner" control is created, as Windows cannot make a control
// of an unknown class.
void RegisterSpinner() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SpinnerProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
}
