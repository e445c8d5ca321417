// Two-button (Maya-style) navigation: with the Option or Command key, the
// left button orbits, the middle pans and the right dollies in any mode;
// and the status lines the view's mouse shows.
#include <memory>

#include "camview/camview.h"
#include "camview/pointerstatus.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "persp/permodecreate.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/cursor.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "scene/thing.h"

namespace {

constexpr int kOptionKey = 42;
constexpr UINT kRedrawFlags = 385;
// Values of the view's dragKind, which other drags use too. They must stay consecutive, because
// TwoButtonDrag tests a range, and must match the cases 10 to 12 in NavigateDrag.
enum : int { kOrbitDrag = 10, kPanDrag = 11, kDollyDrag = 12 };

bool TwoButtonDrag(int kind) { return kind >= kOrbitDrag && kind <= kDollyDrag; }

int PressedKind(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP   ? kOrbitDrag
         : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP ? kPanDrag
                                                        : kDollyDrag;
}

// The drag kind the held buttons ask for: 0 none held, -1 two buttons
// that leave the choice to the pressed one.
int HeldKind(WPARAM wParam) {
  // The masks are MK_LBUTTON, MK_RBUTTON and MK_MBUTTON. Left with middle (17) gives a dolly; left
  // with right (3) gives -1, as do right with middle and all three together.
  const bool l = wParam & 1, r = wParam & 2, m = wParam & 16;
  if (!l && !r && !m) return 0;
  if (l && !r && !m) return kOrbitDrag;
  if (m && !l && !r) return kPanDrag;
  if ((r && !l && !m) || (l && m && !r)) return kDollyDrag;
  return -1;
}

}  // namespace

void Perspect::TwoButtonStatus(bool empty) {
  if (!TheErrorLog) return;
  if (empty) return ErrorLog::ShowStatus(TheErrorLog, "");
  PerspectMode* temporary = PerspTemporaryMode();
  std::string words;
  NavigationText(&words);
  Str mode;
  mode.Printf("\tMode: %s (%s)", (temporary ? temporary : PerspectModeAt(kNavRow))->GetName(), words.c_str());
  ShowPointerStatus(scene, "", mode.Text());
}

void Perspect::MouseStatus(int x, int y) {
  if (!TheErrorLog) return;
  // The point under the pointer on the grid, in the scene's axis mode.
  CreaCreator grid(this);
  const Vector at = grid.PointAt(x, y);
  const double world[3] = {at.x, at.y, at.z};
  double shown[3];
  Transform toDisplay;
  GetAxisModeTransform(scene, nullptr, &toDisplay, -1);
  XformApplyRot(shown, world, &toDisplay);
  std::string words;
  NavigationText(&words);
  Str where, mode;
  where.Printf("X: %10.3lf\tY: %10.3lf\tZ: %10.3lf\t", shown[0], shown[1], shown[2]);
  mode.Printf("\tMode: %s (%s)", activeMode->GetName(), words.c_str());
  ShowPointerStatus(scene, where.Text(), mode.Text());
}

// If the capture has already been lost, the pointer stays where it is and there is nothing to
// release. Otherwise the pointer goes back to where the last change of drag kind happened.
void Perspect::EndTwoButtonNavigation(bool cancel, bool fromCaptureChange) {
  PerspectMode* nav = PerspectModeAt(kNavRow);
  if (cancel)
    nav->NavigateCancel(this);
  else
    nav->NavigateUp(this);
  if (!fromCaptureChange && window) {
    POINT p{dragStartX, dragStartY};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
  }
  // ShowCursor keeps a counter, so this must pair with the one ShowCursor(FALSE) made when the
  // navigation started.
  ShowCursor(TRUE);
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to the window at once: with
  // dragKind still set, TwoButtonNavigate would end the same navigation a second time.
  dragKind = dragMoved = 0;
  if (!fromCaptureChange && GetCapture() == window) ReleaseCapture();
  UpdateToolbarStates();
  if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
  TwoButtonStatus(true);
}

void Perspect::ChangeTwoButtonKind(int kind, int x, int y) {
  dragKind = kind;
  dragStartX = x, dragStartY = y;
  // Forces the next drag step to work out the pivot and step size again, since a new kind starts
  // from wherever the view has got to.
  PerspectModeAt(kNavRow)->navPivotValid = 0;
  UpdateToolbarStates();
  if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
  TwoButtonStatus(false);
}

// Returns 1 when the message was used here and 0 when the caller may treat it as an ordinary mouse
// message.
int Perspect::TwoButtonNavigate(UINT msg, int x, int y, WPARAM wParam, int alt) {
  PerspectMode* nav = PerspectModeAt(kNavRow);
  const bool running = TwoButtonDrag(dragKind);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!running) return 0;
      nav->NavigateDrag(this, x, y, int(wParam), alt);
      dragMoved = 1;
      if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
      return 1;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: {
      if (running) {
        const int held = HeldKind(wParam);
        if (held == 0) {
          EndTwoButtonNavigation(true, false);
          return 1;
        }
        // With left held and right then pressed, HeldKind gives -1 and the newly pressed right
        // button decides: a dolly.
        ChangeTwoButtonKind(held > 0 ? held : PressedKind(msg), x, y);
        return 1;
      }
      if (dragKind != 0 || PerspMayaNav() == 0) return 0;
      if (!alt && GetKeyState(kOptionKey) >= 0) return 0;
      if (msg == WM_LBUTTONDOWN) {
        // A left press on a tracker that can be linked to is left to the other handling, even with
        // the navigation key down.
        std::unique_ptr<Thing> hit(PickThing(ViewFrame(), POINT{x, y}, nullptr, 0));
        if (hit && hit->GetKind() == KIND_TRACKER && CanLinkTo(hit->GetTracker())) return 0;
      }
      // With the capture, moves and releases still arrive when the pointer leaves the window.
      if (window) SetCapture(window);
      ShowCursor(FALSE);
      // With Ctrl the previous start record stays: the navigation continues.
      if (!(wParam & 8)) nav->StartNavigation(this, x, y);
      // Set with Ctrl as well, so that the first move is measured from this press and not from the
      // end of an earlier drag.
      nav->navPrevX = x, nav->navPrevY = y;
      ChangeTwoButtonKind(PressedKind(msg), x, y);
      return 1;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
      if (!running) return 0;
      const int held = HeldKind(wParam);
      if (held == 0) {
        EndTwoButtonNavigation(false, false);
        return 1;
      }
      // If all three buttons were held and left is released, right with middle gives -1 and the
      // current kind goes on.
      ChangeTwoButtonKind(held > 0 ? held : dragKind, x, y);
      return 1;
    }
    case WM_CAPTURECHANGED:
      if (!running) return 0;
      EndTwoButtonNavigation(true, true);
      return 1;
    default:
      return 0;
  }
}
