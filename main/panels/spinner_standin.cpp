/*
 * Puts a clickable number behind a window class. WM_CREATE allocates a Spinner record and keeps it
 * in the window's user data, WM_DESTROY frees it, and SpinnerOf finds it again for the messages
 * between. A click becomes a new value through SpinnerSetValue, which limits, stores and
 * invalidates but tells nobody; the mouse handling then calls Notify for the parent.
 * RegisterSpinner has to run before a window of the class can be created.
 */
#include "panels/spinner_standin.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "panels/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"

namespace {

constexpr const char* kClass = "Spinner";
constexpr int kUIBackground = 88, kUIText = 89;

// A change in one step: begin, changed and end together.
void Notify(Spinner* s) {
  // The flags start at bit 16, so the id is cut to its low 16 bits; an id of -1 would otherwise
  // set them all.
  const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(s->window)) & 0xFFFF;
  SendMessage(s->parent, WMU_SPINNERNOTIFY, id | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND,
              reinterpret_cast<LPARAM>(s->window));
}

void Paint(Spinner* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s->window, &ps);
  RECT r;
  GetClientRect(s->window, &r);
  FillRect(dc, &r, GetPrefBrush(kUIBackground));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TheWFPrefs ? TheWFPrefs->GetColor(kPrefColorList, kUIText) : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", s->decimals, s->kind == kSpinnerAngle ? s->value * (180.0 / M_PI) : s->value);
  DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (IsWindowEnabled(s->window)) {
    DrawText(dc, "<", -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    DrawText(dc, ">", -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  EndPaint(s->window, &ps);
}

LRESULT SpinnerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Spinner* s = SpinnerOf(w);
  switch (msg) {
    case WM_CREATE: {
      s = new Spinner;
      s->window = w;
      s->parent = GetParent(w);
      SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
      return 0;
    }
    case WM_DESTROY:
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      delete s;
      return 0;
    case WM_PAINT:
      if (s) Paint(s);
      return 0;
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      if (!s) return 0;
      RECT r;
      GetClientRect(w, &r);
      // LOWORD is unsigned; the cast through short keeps a position left of the window negative.
      const int x = static_cast<short>(LOWORD(lParam));
      // In a window 100 wide a third is 33: x below 33 steps down, 67 and above steps up, and the
      // middle neither changes nor notifies.
      const int third = (r.right - r.left) / 3;
      if (x < third)
        SpinnerSetValue(s, s->value - s->step);
      else if (x >= r.right - third)
        SpinnerSetValue(s, s->value + s->step);
      else
        return 0;
      Notify(s);
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (!s) return 0;
      if (s->keyIndicator) {  // a key here: the owner deletes keys instead
        SendMessage(s->parent, WMU_SPINNERNOTIFY, (static_cast<WPARAM>(GetDlgCtrlID(w)) & 0xFFFF) | SPN_DELETEKEYS,
                    reinterpret_cast<LPARAM>(w));
        return 0;
      }
      SpinnerSetValue(s, s->defaultValue);
      Notify(s);
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

}  // namespace

Spinner* SpinnerOf(HWND window) {
  if (!window) return nullptr;
  char name[16] = {};
  // Another class may keep anything in its user data, so the name is checked before the pointer is
  // read.
  if (!GetClassName(window, name, sizeof name) || std::string_view(name) != kClass) return nullptr;
  return reinterpret_cast<Spinner*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

void SpinnerSetValue(Spinner* s, double v) {
  if (!s) return;
  // The outer fmax lets the minimum win if the limits cross.
  v = std::fmax(s->minimum, std::fmin(s->maximum, v));
  // Ties go to the even number in the default rounding mode: 2.5 becomes 2.
  if (s->kind == 1 || s->kind == 2) v = std::nearbyint(v);
  if (v == s->value) return;
  s->value = v;
  InvalidateRect(s->window, nullptr, TRUE);
}

void RegisterSpinner() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SpinnerProc;
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
}
