// Stand-in of the preprocessor window until its image view is built: a
// view painted in one colour.
#include "panels/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "prep/prepui.h"

namespace {

constexpr int kViewColour = 81;

}  // namespace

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
