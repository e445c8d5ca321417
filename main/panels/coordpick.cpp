/*
 * Builds a coordinate system from three picked trackers: an origin, a point on an axis and a point
 * on the ground plane. The step lives in the scene's camDrag.coordPickMode, and
 * CoordPanelPickTracker applies the current step to the tracker it is given, then advances the
 * mode and redraws the button through ShowCoordPickMode. Each step's edits sit between their own
 * Begin and Accept. After the last one the user may start a solve.
 */
#include "panels/coordpick.h"

#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/stereopair.h"
#include "ui/panels/butt.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kLockBits = 0xF;
// Axis bits 1, 2 and 4 lock x, y and z, and 8 fixes them at zero: 12 = 8 + 4 keeps z at 0, while 6
// = 4 + 2 leaves x free.
constexpr int kLockPoint = 7, kLockOrigin = 15, kOnXYPlane = 12, kAnyXAxis = 6, kAnyYAxis = 5;
constexpr int kModeAutomatic = 0, kModeRefine = 1, kModeStereo = 8;
constexpr const char* kCaption = "Quillmere";

// The coordinate panel's button is preferred to the summary panel's; IsWindow guards against
// handles of closed windows.
HWND PickButton(QilI* s) {
  for (int panel : {kCoordPanelIndex, kSummaryPanelIndex})
    if (HWND p = s->panelWindows[panel]; p && IsWindow(p))
      if (HWND b = GetDlgItem(p, kCoordPickButton)) return b;
  return nullptr;
}

int Ask(QilI* s, const char* text, UINT type) { return MessageBox(s->mainWindow, text, kCaption, type); }

// Replaces only the low four bits, so the pegged bit survives: 0x1F with code 12 becomes 0x1C.
void SetLockCode(QilI* s, int t, int code) {
  s->SetInt((s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & ~kLockBits) | code, A_TRACKER, t, TrkF::AxisLocks);
}

void SetSeed(QilI* s, int t, const Vector& at) { s->Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::LockPos); }

void SelectOnly(QilI* s, int t) {
  s->DeselectAll();
  s->SetSelected(t, 1);
}

int ObjectOf(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::Owner); }

// Before an origin pick: offers to remove the constraints already there.
void CheckExisting(QilI* s, HWND button) {
  const int o = s->activeObject.row;
  const int n = s->GetSafeCount(A_OBJ, o, ObjF::Trackers);
  int constrained = 0, linkedAway = 0;
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, o, ObjF::Trackers, i);
    if (!(s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & kLockBits)) continue;
    ++constrained;
    const int target = s->GetInt(A_TRACKER, t, TrkF::Opposite);
    if (target >= 0 && target < s->TrackerCount() && ObjectOf(s, target) != o) ++linkedAway;
  }
  if (constrained == 0) return;
  const int answer =
      linkedAway > 0 && s->GetStereoPartnerObj(s->activeObject).Ok()
          ? Ask(s, "There are existing links to other cameras. You should probably Cancel and switch to the other "
                   "shot. Delete them instead?", MB_OKCANCEL)
          : Ask(s, "There are existing axis constraints on trackers, remove them?", MB_YESNOCANCEL);
  // One question answers with OK, the other with Yes. No keeps the constraints and lets the pick
  // go on, while Cancel ends it.
  if (answer == IDOK || answer == IDYES) {
    s->Begin(QM_BEGIN_TAG);
    for (int i = 0; i < n; ++i) {
      const int t = s->GetInt(A_OBJ, o, ObjF::Trackers, i);
      if (s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & kLockBits) SetLockCode(s, t, 0);
    }
    s->Accept("Remove existing coordinate system settings");
    UpdateAllViews(s, 0);
  } else if (answer == IDCANCEL) {
    s->camDrag.coordPickMode = 0;
    ShowCoordPickMode(s, button);
  }
}

void PickAxis(QilI* s, int t, int mode) {
  s->Begin(QM_BEGIN_TAG);
  const ObjRef o{ObjectOf(s, t)};
  // The point lands a fifth of the world size along its axis: a size of 100 gives (20, 0, 0) in
  // mode 2 and (0, 20, 0) in mode 3.
  const double d = s->GetDouble(A_OBJ, o.row, ObjF::WorldSize) * 0.2;
  SetSeed(s, t, mode == 2 ? Vector{d, 0, 0} : Vector{0, d, 0});
  // Locking all three coordinates fixes the scale as well as the direction. In a stereo pair whose
  // scale ratio is 1, the lock leaves the distance along the axis free, and the polarity bit (1
  // for +X, 2 for +Y) picks the side.
  int code = kLockPoint;
  if (const ObjRef partner = s->GetStereoPartnerObj(o); partner.Ok()) {
    const int shot = s->GetInt(A_OBJ, o.row, ObjF::Shot);
    const ObjRef left = s->GetInt(A_SHOT, shot, ShotF::StereoType) == 1 ? o : partner;
    if (GetStereoScaleRatio(s, left, -1, nullptr) == 1) {
      code = mode == 2 ? kAnyXAxis : kAnyYAxis;
      s->SetInt(mode == 2 ? 1 : 2, A_TRACKER, t, TrkF::Polarity);
    }
  }
  SetLockCode(s, t, code);
  SelectOnly(s, t);
  s->Accept("Set axis tracker");
}

// After the planar pick: the solve, when the object's solver mode allows it.
void OfferSolve(QilI* s) {
  const ObjRef o = s->activeObject;
  const int m = s->GetInt(A_OBJ, o.row, ObjF::SolverMode);
  if (m != kModeAutomatic && m != kModeRefine && m != kModeStereo) {
    Ask(s, "This coordinate system setup is only applicable for Automatic, Stereo, or Refine solving mode. You "
           "likely need to change something.", MB_OK);
    return;
  }
  if (s->GetSafeCount(A_OBJ, o.row, ObjF::SolvedPath) == 0) {
    Ask(s, "Coordinate system will be applied once the scene is solved.", MB_OK);
    return;
  }
  if (Ask(s, "Apply coordinate system? (Change to refine mode if necessary.)", MB_YESNO) != IDYES) return;
  const ObjRef partner = s->GetStereoPartnerObj(o);
  // Both halves of a stereo pair switch to refine in one change. An object already in refine mode
  // passes through both branches untouched.
  if ((m == kModeAutomatic || m == kModeStereo) && partner.Ok()) {
    s->Begin(QM_BEGIN_TAG);
    s->SetInt(kModeRefine, A_OBJ, o.row, ObjF::SolverMode);
    s->SetInt(kModeRefine, A_OBJ, partner.row, ObjF::SolverMode);
    s->Accept("Change to (stereo) refine mode");
  } else if (m == kModeAutomatic) {
    s->Begin(QM_BEGIN_TAG);
    s->SetInt(kModeRefine, A_OBJ, o.row, ObjF::SolverMode);
    s->Accept("Change to refine mode");
  }
  // Posted, not sent, so the solve starts from the message loop after this pick has finished.
  if (s->mainWindow) PostMessage(s->mainWindow, WM_COMMAND, kSolveCommand, 0);
}

}  // namespace

void ShowCoordPickMode(QilI* s, HWND button) {
  Butt* b = ButtOf(button);
  if (!b) return;
  const int mode = s->camDrag.coordPickMode;
  const int state = mode > 0 ? 1 : 0;
  if (b->choice == mode && b->checked == state) return;
  b->choice = mode;
  b->checked = state;
  InvalidateRect(button, nullptr, TRUE);
}

void CoordPanelPickTracker(QilI* s, int t) {
  HWND button = PickButton(s);
  if (!button) return;
  // A negative tracker is no pick but the request to check for existing constraints.
  if (t < 0) return CheckExisting(s, button);
  if (t >= s->TrackerCount()) return;
  // A reference into the scene, so each assignment below is the step change itself.
  int& mode = s->camDrag.coordPickMode;
  switch (mode) {
    case 1:
      s->Begin(QM_BEGIN_TAG);
      SetSeed(s, t, Vector{0, 0, 0});
      SetLockCode(s, t, kLockOrigin);
      SelectOnly(s, t);
      s->Accept("Set origin tracker");
      mode = 2;
      break;
    case 2:
    case 3:
      PickAxis(s, t, mode);
      // Set after PickAxis, which needs the old mode to tell the two axes apart.
      mode = 4;
      break;
    case 4:
      s->Begin(QM_BEGIN_TAG);
      SetSeed(s, t, Vector{0, 0, 0});
      SetLockCode(s, t, kOnXYPlane);
      SelectOnly(s, t);
      s->Accept("Set planar tracker");
      UpdateAllViews(s, 0);
      // Back to idle before OfferSolve, whose message boxes keep dispatching messages; a refresh
      // meanwhile shows the set-up as finished.
      mode = 0;
      OfferSolve(s);
      break;
    default: break;
  }
  ShowCoordPickMode(s, button);
}
