// The tracker popup: a small floating tracker view that shows the inside of
// the tracker being clicked or dragged, placed beside it and removed when
// the drag ends.
#include "camview/campopup.h"

#include <algorithm>
#include <cmath>

#include "camview/camview.h"
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Worked example: for a view centred at 500 and 600 wide, an anchor below 400 takes the positive
// side and one above 600 the negative. At 450 the popup's present centre decides: at 700 the limit
// is min(600, 700), so it stays positive; at 300 the limit is 300, so it stays negative.
double PopupOffsetCentre(double anchor, double plus, double minus, double viewCentre,
                         double viewSize, double currentCentre, double popupSize) {
  const bool positive = anchor < viewCentre - viewSize / 6 ||
                        !(anchor > std::min(viewCentre + viewSize / 6, currentCentre));
  // Half the popup's size is added so that its near edge, not its centre, lies on the moved-out
  // position.
  return positive ? plus + popupSize / 2 : minus - popupSize / 2;
}

// Does nothing while a popup exists, so repeated calls during one drag do not stack windows. A
// call with `when` 0 is ignored in mode 1, which waits for the drag.
void CamView::ShowTrackerPopup(int when) {
  QilI* s = scene;
  const int mode = PrefInt(kPrefPopupMode);  // 0 never, 1 on drag, 2 on click
  if (hPopupTracker || !hwnd || s->SelectedCount() != 1 || mode == 0 || (mode == 1 && when == 0))
    return;
  const int t = s->GetSelected(0);
  if (s->IsDone(t) || s->GetInt(A_TRACKER, t, TrkF::Kind) == 4) return;
  double u = 0, v = 0, x, y;
  s->GetPos2D(t, s->currentFrame, &u, &v, nullptr, true);
  const double ndc[2] = {u, v};
  NDCToClient(ndc, &x, &y);
  POINT anchor{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  ClientToScreen(hwnd, &anchor);
  // The high word of the dialog base units is the system font's character height, and 8 vertical
  // dialog units make one such height. With a height of 16, a preference of 64 gives 128 pixels.
  // Multiplying before dividing keeps the fraction.
  const int side = HIWORD(GetDialogBaseUnits()) * PrefInt(kPrefPopupSize) / 8;
  RECT frame{0, 0, side, side};
  // Grows the rectangle by the border so that the client area is side by side pixels. Its left and
  // top may become negative, so the window size is taken from differences.
  AdjustWindowRect(&frame, WS_POPUP | WS_BORDER, FALSE);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // The window starts centred on the tracker; the call after it applies the placement preference,
  // and returns at once if creation failed.
  hPopupTracker = CreateWindowEx(WS_EX_TOPMOST, "TrackerView", "", WS_POPUP | WS_VISIBLE | WS_BORDER,
                                 anchor.x - w / 2, anchor.y - h / 2, w, h, nullptr, nullptr,
                                 AppInstance, s);
  PlaceTrackerPopup();
}

// Works from the current selection and frame, so it can be called again as the tracker moves. The
// popup is removed once the selection is no longer exactly one tracker.
void CamView::PlaceTrackerPopup() {
  if (!hPopupTracker) return;
  QilI* s = scene;
  if (s->SelectedCount() != 1) return DestroyTrackerPopup();
  const int t = s->GetSelected(0), f = s->currentFrame;
  const bool withOffset = s->camDrag.offsetDragActive || (s->ui.editOffsets && s->IsOffsetActive(t, f));
  double u = 0, v = 0;
  s->GetPos2D(t, f, &u, &v, nullptr, !withOffset);
  RECT popup;
  GetWindowRect(hPopupTracker, &popup);
  const int w = popup.right - popup.left, h = popup.bottom - popup.top;
  auto screen = [&](double pu, double pv) {
    const double ndc[2] = {pu, pv};
    double x, y;
    NDCToClient(ndc, &x, &y);
    POINT p{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    ClientToScreen(hwnd, &p);
    return p;
  };
  const POINT anchor = screen(u, v);
  double cx = anchor.x, cy = anchor.y;
  // With other values of the preference the popup stays centred on the tracker.
  if (PrefInt(kPrefPopupPosition) == 1) {
    double sw, sh, rw, rh;
    s->GetSizeWH(t, f, &sw, &sh);
    s->GetSearchSize(t, f, &rw, &rh);
    // The reach is 1.2 times the summed sizes, in the view's normalised units: 0.1 and 0.2 give
    // 0.36. It goes through the same conversion to pixels as the anchor.
    const double du = 1.2 * (sw + rw), dv = 1.2 * (sh + rh);
    const POINT plus = screen(u + du, v + dv), minus = screen(u - du, v - dv);
    RECT view;
    GetWindowRect(hwnd, &view);
    cx = PopupOffsetCentre(anchor.x, plus.x, minus.x, (view.left + view.right) / 2.0,
                           view.right - view.left, (popup.left + popup.right) / 2.0, w);
    cy = PopupOffsetCentre(anchor.y, plus.y, minus.y, (view.top + view.bottom) / 2.0,
                           view.bottom - view.top, (popup.top + popup.bottom) / 2.0, h);
  }
  RECT view;
  GetWindowRect(hwnd, &view);
  // Only the top left corner is held within the view, so the popup may overhang the right or
  // bottom edge. The max keeps the upper bound from falling below the lower, which std::clamp
  // requires.
  const int left = std::clamp(static_cast<int>(std::lround(cx - w / 2.0)), static_cast<int>(view.left),
                              static_cast<int>(std::max(view.left, view.right)));
  const int top = std::clamp(static_cast<int>(std::lround(cy - h / 2.0)), static_cast<int>(view.top),
                             static_cast<int>(std::max(view.top, view.bottom)));
  MoveWindow(hPopupTracker, left, top, w, h, FALSE);
  RedrawWindow(hPopupTracker, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CamView::DestroyTrackerPopup() {
  if (!hPopupTracker) return;
  HWND popup = hPopupTracker;
  // Cleared before the window is destroyed, because DestroyWindow sends messages synchronously;
  // code they reach then sees no popup. IsWindow covers a window that has already gone.
  hPopupTracker = nullptr;
  if (IsWindow(popup)) DestroyWindow(popup);
}
