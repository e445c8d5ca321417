/*
 * Turns mouse drags into changes of the view's field of view, grid, frame or 2-D zoom. The press
 * saves the starting state, each move writes the new value straight into the view or scene, and
 * Cancel puts the saved state back. The field of view and the grid add up small steps, moving the
 * press point along with the cursor, while scrubbing and zooming compute from the value at the
 * press. Modes that show their value in the status line claim it at the press and release it on
 * both ways out.
 */
#include "persp/permodenav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "persp/perspect.h"
#include "platform/keys.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;
constexpr double kTenthDegree = 0.0017453292519943296;
constexpr double kMinFov = 0.03490658503988659, kMaxFov = 2.2689280275926285;  // 2 and 130 degrees
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kLn2 = 0.6931471805599453;
// In this grid mode the position lives in the scene's customGrid matrix; otherwise it is the
// view's gridPos.
constexpr int kCustomGrid = 7;

void ShowModeStatus(const char* text) {
  if (TheErrorLog) ErrorLog::ShowStatus(TheErrorLog, text);
}

// Moves the remembered point with the cursor when it wraps at the screen's
// edge, so the next move's difference stays small.
void WrapAtEdge(Perspect* view, int keyFlags, int x, int y, int* rx, int* ry) {
  if (view->window) WrapCursorAtScreenEdge(view->window, keyFlags, MAKELPARAM(x, y), rx, ry);
}

}  // namespace

int ZoomPMode::aboutCentre = 0;

double PerspModeFactor(int keyFlags) {
  const bool shift = keyFlags & kShiftFlag, ctrl = keyFlags & kControlFlag;
  // Tested before the single keys, or Shift would win and the pair would give 5.
  if (shift && ctrl) return 0.1 * 0.1;
  if (shift) return 5.0;
  if (ctrl) return 0.1;
  return 1.0;
}

int FOVPMode::ButtonDown(Perspect* view, int x, int y, int) {
  pressX = x, pressY = y;
  startFov = view->fov;
  view->modeOwnsStatus = 1;
  // Remembered for the whole drag, because the release must close the hold even if the camera lock
  // has gone by then.
  holdOpen = LockedToRenderCamera(view) ? 1 : 0;
  if (holdOpen) view->scene->Begin(QM_BEGIN_TAG);
  return 1;
}

int FOVPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  const int dy = y - pressY;
  pressX = x, pressY = y;
  WrapAtEdge(view, keyFlags, x, y, &pressX, &pressY);
  // A pixel is a tenth of a degree: 50 pixels down take 40 degrees to 45, or to 65 with Shift. The
  // step starts from the clamped value, so turning back at a limit takes effect at once.
  const double fov = std::clamp(view->fov + dy * kTenthDegree * PerspModeFactor(keyFlags), kMinFov, kMaxFov);
  view->fov = fov;
  Str text;
  text.Printf("Field of view: %.2lf deg", fov * kDegreesPerRadian);
  ShowModeStatus(text.Text());
  if (!holdOpen || !LockedToRenderCamera(view)) return 1;
  const ObjRef cam{view->lockObject};
  const int frame = view->ViewFrame();
  FOVKey key{};
  // Reads the stored key first, so fields not set below keep their values.
  view->scene->Get(DT_FOVKEY, &key, sizeof key, A_OBJ, cam.row, ObjF::SeedFov, frame);
  key.fovRad = fov;
  key.state = 2;
  view->scene->Set(DT_FOVKEY, &key, sizeof key, A_OBJ, cam.row, ObjF::SeedFov, frame);
  view->scene->InterpolateObjFOV(cam, 1, 0);
  return 2;
}

int FOVPMode::ButtonUp(Perspect* view, int, int, int) {
  view->modeOwnsStatus = 0;
  if (holdOpen) view->scene->Accept("Change rendercam FOV");
  holdOpen = 0;
  return 1;
}

void FOVPMode::Cancel(Perspect* view) {
  // The view's own value is restored by hand; the scene's Cancel undoes the camera keys.
  view->fov = startFov;
  view->modeOwnsStatus = 0;
  if (holdOpen) view->scene->Cancel();
  holdOpen = 0;
}

int GridPMode::ButtonDown(Perspect* view, int x, int y, int) {
  pressX = x, pressY = y;
  if (view->gridMode == kCustomGrid) {
    std::memcpy(startCustom.m, view->scene->ui.customGrid, sizeof startCustom.m);
    startOffset = 0;
  } else {
    startOffset = view->gridPos;
  }
  return 1;
}

int GridPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  // With worldSize 10 and no modifier, 20 pixels down move either kind of grid by 0.2 units
  // against its direction.
  const double d = PerspModeFactor(keyFlags) * (y - pressY);
  pressX = x, pressY = y;
  WrapAtEdge(view, keyFlags, x, y, &pressX, &pressY);
  if (view->gridMode == kCustomGrid) {
    // Along the normal the grid had at the press: the drag cannot tilt it.
    const double g = d * 0.001 * view->worldSize;
    for (int j = 0; j < 3; ++j) view->scene->ui.customGrid[9 + j] -= g * startCustom.m[6 + j];
  } else {
    view->gridPos += d * -0.001 * view->worldSize;
  }
  return 1;
}

void GridPMode::Cancel(Perspect* view) {
  if (view->gridMode == kCustomGrid)
    std::memcpy(view->scene->ui.customGrid, startCustom.m, sizeof startCustom.m);
  else
    view->gridPos = startOffset;
}

int ScrubPMode::ButtonDown(Perspect* view, int x, int y, int) {
  pressX = x, pressY = y;
  startFrame = view->ViewFrame();
  view->modeOwnsStatus = 1;
  return 1;
}

int ScrubPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  // A locked object decides the shot limits ahead of the active one. With no valid object or shot
  // the frame is not limited here.
  const int object = view->lockObject >= 0 ? view->lockObject : s->activeObject.row;
  const int shot = s->GetSafeCount(A_OBJ) > object && object >= 0 ? s->GetInt(A_OBJ, object, ObjF::Shot) : -1;
  // Ten pixels make a frame, so 37 pixels to the right give 3.7, rounded to 4. The travel counts
  // from the press, so pressing a modifier rescales the whole drag.
  int frame = startFrame + static_cast<int>(std::nearbyint((x - pressX) * 0.1 * PerspModeFactor(keyFlags)));
  if (shot >= 0 && shot < s->GetSafeCount(A_SHOT)) {
    frame = std::max(frame, s->GetInt(A_SHOT, shot, ShotF::Start));
    // Applied last, so Stop wins if the range is reversed.
    frame = std::min(frame, s->GetInt(A_SHOT, shot, ShotF::Stop));
  }
  view->SetFrame(frame);
  Str shown, text;
  // Reads the frame back from the view, so the text shows what SetFrame left there.
  shown.Printf("%d", view->ViewFrame() + (shot >= 0 ? s->GetShotFrameUIOffset(shot) : 0));
  text.Printf("Scrub to Frame %s", shown.Text());
  ShowModeStatus(text.Text());
  WrapAtEdge(view, keyFlags, x, y, &pressX, &pressY);
  UpdateAllViews(s, 0);
  return 1;
}

int ScrubPMode::ButtonUp(Perspect* view, int, int, int) {
  view->modeOwnsStatus = 0;
  return 1;
}

void ScrubPMode::Cancel(Perspect* view) {
  view->SetFrame(startFrame);
  view->modeOwnsStatus = 0;
  UpdateAllViews(view->scene, 0);
}

int ZoomPMode::ButtonDown(Perspect* view, int x, int y, int) {
  pressX = x, pressY = y;
  startZoom = view->zoom2D;
  startPan[0] = view->offset2D[0], startPan[1] = view->offset2D[1];
  view->modeOwnsStatus = 1;
  return 1;
}

int ZoomPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  WrapAtEdge(view, keyFlags, x, y, &pressX, &pressY);
  double ax = 0, ay = 0;
  // The anchor runs from -1 to 1 across the client area: a press at a quarter of the width gives
  // ax = -0.5. About the centre it stays 0 and the pan does not change.
  if (!aboutCentre && view->clientWidth > 0 && view->clientHeight > 0) {
    ax = 2.0 * pressX / view->clientWidth - 1;
    ay = 2.0 * pressY / view->clientHeight - 1;
  }
  // The keyboard as it is now: the modifier may change mid-drag.
  double f = (pressY - y) * kLn2 / 100;
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    f *= 5;
  else if (GetAsyncKeyState(VK_CONTROL) < 0)
    f *= 0.1;
  // Moving up 100 pixels doubles the zoom. The exponential makes equal travel multiply it equally
  // and keeps its sign.
  const double zoom = startZoom * std::exp(f);
  // Keeps the anchor where it was on the screen.
  const double k = 1 / startZoom - 1 / zoom;
  view->zoom2D = zoom;
  // From zoom 1 to 2, k is 0.5, so an anchor at ax = 0.5 shifts the pan by 0.25. The y term is
  // subtracted because client y grows downwards.
  view->offset2D[0] = startPan[0] + ax * k;
  view->offset2D[1] = startPan[1] - ay * k;
  Str text;
  text.Printf("2D Zoom: %.3lf", zoom);
  ShowModeStatus(text.Text());
  return 1;
}

int ZoomPMode::ButtonUp(Perspect* view, int, int, int) {
  view->modeOwnsStatus = 0;
  return 1;
}

void ZoomPMode::Cancel(Perspect* view) {
  view->zoom2D = startZoom;
  view->offset2D[0] = startPan[0], view->offset2D[1] = startPan[1];
  view->modeOwnsStatus = 0;
}
