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
constexpr DWORD kChooseRgbInit = 0x1, kChooseFullOpen = 0x2, kChooseAnyColor = 0x100;

void Choose(HWND hwnd) {
  static COLORREF custom[16];
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, kOwnerSlot));
  cc.rgbResult = GetSwatchColor(hwnd);
  cc.lpCustColors = custom;
  cc.Flags = kChooseFullOpen | kChooseAnyColor | kChooseRgbInit;
  if (!ChooseColor(&cc)) return;
  SetSwatchColor(hwnd, cc.rgbResult);
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), 0), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

void SetSwatchColor(HWND swatch, COLORREF color) {
  SetWindowLongPtr(swatch, kColorSlot, static_cast<intptr_t>(color));
  RedrawWindow(swatch, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

COLORREF GetSwatchColor(HWND swatch) { return static_cast<COLORREF>(GetWindowLongPtr(swatch, kColorSlot)); }

void SetSwatchChooserOwner(HWND swatch, HWND owner) {
  SetWindowLongPtr(swatch, kOwnerSlot, reinterpret_cast<intptr_t>(owner));
}

LRESULT SwatchWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc{};
      GetClientRect(hwnd, &rc);
      HBRUSH brush = CreateSolidBrush(GetSwatchColor(hwnd));
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONUP: Choose(hwnd); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
