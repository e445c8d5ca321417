/*
 * Paints a child window in one colour and lets the user change it. The colour lives in the
 * window's own user words, so GetSwatchColor and SetSwatchColor work on the handle alone and
 * several swatches stay independent. A left click runs the modal chooser, stores the confirmed
 * colour and then notifies the parent; a right click only notifies. RegisterSwatch must run before
 * a window of the class is created.
 */
#include "panels/swatch_standin.h"

#include "platform/commdlg.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

// The colour in the first user word, the chooser's owner in the second.
constexpr int kColorSlot = GWLP_USERDATA, kOwnerSlot = GWLP_USERDATA2;
// COLORREF holds blue, green, red from the high byte down: red 0x83, green 0x82, blue 0x81.
constexpr COLORREF kStartColour = 0x818283;
constexpr DWORD kChooseRgbInit = 0x1, kChooseFullOpen = 0x2, kChooseAnyColor = 0x100;

void Notify(HWND w, int code) {
  // The control's id fills the low word and the code the high word: id 1001 with code 1 gives
  // 0x103E9.
  SendMessage(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w) & 0xffff, code), reinterpret_cast<LPARAM>(w));
}

void Choose(HWND w) {
  // Static, so the user's custom colours last between openings and are shared by all swatches.
  static COLORREF custom[16] = {};
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtr(w, kOwnerSlot));
  cc.hwndOwner = owner ? owner : GetParent(w);
  cc.rgbResult = GetSwatchColor(w);
  cc.lpCustColors = custom;
  cc.Flags = kChooseFullOpen | kChooseAnyColor | kChooseRgbInit;
  if (!ChooseColor(&cc)) return;
  // Stored before the notice goes out, so a parent that reads the colour in its handler gets the
  // new one.
  SetSwatchColor(w, cc.rgbResult);
  Notify(w, 0);
}

}  // namespace

LRESULT SwatchWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      SetWindowLongPtr(w, kColorSlot, static_cast<intptr_t>(kStartColour));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r{};
      GetClientRect(w, &r);
      HBRUSH b = CreateSolidBrush(GetSwatchColor(w));
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
      Choose(w);
      return 0;
    case WM_RBUTTONUP:
      Notify(w, 1);
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

COLORREF GetSwatchColor(HWND w) { return static_cast<COLORREF>(GetWindowLongPtr(w, kColorSlot)); }

void SetSwatchColor(HWND w, COLORREF color) {
  if (!w || GetSwatchColor(w) == color) return;
  SetWindowLongPtr(w, kColorSlot, static_cast<intptr_t>(color));
  InvalidateRect(w, nullptr, FALSE);
}

void SetSwatchChooserOwner(HWND w, HWND owner) {
  SetWindowLongPtr(w, kOwnerSlot, reinterpret_cast<intptr_t>(owner));
}

void RegisterSwatch() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SwatchWndProc;
  wc.lpszClassName = "Swatch";
  RegisterClass(&wc);
}
