// Stand-ins of the preprocessor window until its pieces are built: empty
// tab dialogs, a curve pane that never opens, and an image view painted in one colour.
#include "panels/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "prep/prepui.h"
#include "prep/prepuitabs.h"
#include "ui/analytics.h"

namespace {

constexpr int kViewColour = 81;

// Each tab its own procedure, so that the tab table tells them apart.
template <int N>
INT_PTR EmptyTab(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG ? TRUE : 0;
}

}  // namespace

INT_PTR RezTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<0>(d, m, w, l); }
INT_PTR FilteringTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<1>(d, m, w, l); }
INT_PTR ColorTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<2>(d, m, w, l); }
INT_PTR CroppingTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<3>(d, m, w, l); }
INT_PTR StabilizeTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<4>(d, m, w, l); }
INT_PTR LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<5>(d, m, w, l); }
INT_PTR AdjustTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<7>(d, m, w, l); }
INT_PTR OutputTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<8>(d, m, w, l); }
INT_PTR RoiTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<9>(d, m, w, l); }
INT_PTR ClassicLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<10>(d, m, w, l); }
INT_PTR Rad4LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<11>(d, m, w, l); }
INT_PTR Ana6LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<12>(d, m, w, l); }
INT_PTR ModernLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<13>(d, m, w, l); }
INT_PTR Ana6MLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<14>(d, m, w, l); }
INT_PTR FishLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return EmptyTab<15>(d, m, w, l); }

void ShowZazide(PrepUI*, int mode) {
  if (mode != 2) Analytics::Event(&TheAnalytics, "ShowZazide", "Mode", mode ? "1" : "0");
}

LRESULT HandlePrepViewMessage(PrepUI*, UINT msg, HWND window, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProc(window, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, GetPrefBrush(kViewColour));
  EndPaint(window, &ps);
  return 0;
}
