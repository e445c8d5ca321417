/*
 * Turns a pointer drag on a toolbar button into a change of one display value of the view.
 * BeginDrag keeps the value and the point, each Drag works from those rather than from the step
 * before, and CancelDrag writes the kept value back.
 */
#include "camview/cammode.h"

#include <algorithm>

#include "camview/camview.h"
#include "platform/keys.h"
#include "ui/timescrub.h"

namespace {

bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

LPARAM PackPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xffff) << 16) |
                             static_cast<uint32_t>(x & 0xffff));
}

}  // namespace

int CamMode::BeginDrag(CamView* v, int x, int y, WPARAM) {
  startValue = *Value(v);
  startX = x;
  startY = y;
  return 1;
}

int CamMode::Drag(CamView* v, int x, int y, WPARAM) {
  // A pointer warped to the far edge moves the start point with it, so the
  // drag can go on without end.
  WrapCursorAtScreenEdge(v->hwnd, 0, PackPoint(x, y), &startX, &startY);
  // Client y grows downwards, so upward travel adds. Moving 30 right and 20 up gives 50, which
  // raises the value by 0.1, or by 0.5 with Shift.
  double d = (x - startX) - (y - startY);
  if (Held(VK_SHIFT))
    d *= 5;
  else if (Held(VK_CONTROL))
    d *= 0.1;
  *Value(v) = std::min(std::max(startValue + d * 0.002, Low()), High());
  return 2;
}

void CamMode::CancelDrag(CamView* v) { *Value(v) = startValue; }

double* CamGammaCMode::Value(CamView* v) { return &v->gamma; }
double* CamExposeCMode::Value(CamView* v) { return &v->exposure; }
double* CamRotoAlphaCMode::Value(CamView* v) { return &v->rotoAlpha; }

int CamRotoAlphaCMode::BeginDrag(CamView* v, int x, int y, WPARAM keys) {
  v->rotoMode = 1;
  return CamMode::BeginDrag(v, x, y, keys);
}

bool ResetDisplayValue(CamView* view, int command) {
  switch (command) {
    case IDM_CAM_GAMMA:
      view->gamma = 1;
      return true;
    case IDM_CAM_EXPOSE:
      view->exposure = 0;
      return true;
    // Only the overlay goes off; the opacity in rotoAlpha is kept.
    case IDM_CAM_VIEWROTO:
      view->rotoMode = 0;
      return true;
  }
  return false;
}
