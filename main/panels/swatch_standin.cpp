#include "panels/swatch_standin.h"

#include "panels/panels_standin.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

constexpr COLORREF kStartColour = 0x818283;

LRESULT SwatchProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int id = GetDlgCtrlID(w);
  switch (msg) {
    case WM_CREATE:
      SetWindowLongPtr(w, GWLP_USERDATA, static_cast<intptr_t>(kStartColour));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      HBRUSH b = CreateSolidBrush(SwatchGetColour(w));
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      static COLORREF custom[16] = {};
      CHOOSECOLOR cc{};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = GetParent(w);
      cc.rgbResult = SwatchGetColour(w);
      cc.lpCustColors = custom;
      cc.Flags = 259;  // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR
      if (!ChooseColor(&cc)) return 0;
      SwatchSetColour(w, cc.rgbResult);
      SendMessage(GetParent(w), WM_COMMAND, static_cast<WPARAM>(id & 0xffff), reinterpret_cast<LPARAM>(w));
      return 0;
    }
    case WM_RBUTTONUP:
      SendMessage(GetParent(w), WM_COMMAND, static_cast<WPARAM>((id & 0xffff) | (1 << 16)), reinterpret_cast<LPARAM>(w));
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

}  // namespace

COLORREF SwatchGetColour(HWND w) { return static_cast<COLORREF>(GetWindowLongPtr(w, GWLP_USERDATA)); }

void SwatchSetColour(HWND w, COLORREF colour) {
  if (SwatchGetColour(w) == colour) return;
  SetWindowLongPtr(w, GWLP_USERDATA, static_cast<intptr_t>(colour));
  InvalidateRect(w, nullptr, FALSE);
}

void RegisterSwatch() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SwatchProc;
  wc.lpszClassName = "Swatch";
  RegisterClass(&wc);
}
