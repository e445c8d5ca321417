// Playback and frame navigation actions.
#include <cstdlib>
#include <cstring>

#include "platform/controls.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actionparts.h"
#include "ui/actions.h"

namespace {

constexpr int kRotoPanel = 8, kLensPanel = 3;
constexpr int kCmdZoomToFill = 40175;

// The services are optional hooks, so each one is tested before it is called.
const ActionServices& Svc() { return TheActionServices; }

void CenterCamViews(QilI* s) {
  if (Svc().centerAllCamViews) Svc().centerAllCamViews(s);
}

bool TrackingPanelOpen(QilI* s) {
  return s->panelWindows[0] || s->panelWindows[12] || s->panelWindows[14];
}

// One frame on, tracking the selected trackers into it when a tracking
// panel is open and the play runs this way; a run of steps is one unit.
void StepFrame(QilI* s, int step) {
  const int first = ActiveShotEnd(s, false), last = ActiveShotEnd(s, true);
  int f = s->currentFrame + step;
  // Clamped only on the side the step heads for. In a shot of 0 to 99, stepping back from 150
  // gives 149, not 99.
  f = step < 0 ? (f < first ? first : f) : (f > last ? last : f);
  SetCurrentFrame(s, f);
  const bool backwards = step < 0;
  // The sign of the play rate is the tracking direction. A step against it, or a rate of 0, only
  // moves the frame.
  if (!TrackingPanelOpen(s) || (s->ui.pbRate < 0) != backwards || s->ui.pbRate == 0) return;
  const char* label = backwards ? "Track Backwards 1 Frame" : "Track Forwards 1 Frame";
  s->Continue(label);
  if (Svc().trackSelected) Svc().trackSelected(s, backwards ? 1 : 0);
  s->Accept(label);
}

// One keyed tracker in the selection is enough. Without the service no frame counts as keyed, so
// the search runs on to the end of the shot.
bool AnySelectedTrackerKeyAt(QilI* s, int frame) {
  if (!Svc().trackerKeyAt) return false;
  const int n = s->SelectedCount();
  for (int i = 0; i < n; ++i)
    if (Svc().trackerKeyAt(s, s->GetSelected(i), frame)) return true;
  return false;
}

// The first frame from the current one towards `limit` (not reaching it)
// where `keyed` holds, else the limit.
template <class Keyed>
int SearchFrames(QilI* s, int limit, int step, Keyed keyed) {
  // Starts beside the current frame, so a key on that frame does not hold the search in place.
  // From 10 with limit 13, frames 11 and 12 are tested and 13 is returned untested. If the current
  // frame already lies beyond the limit, the loop does not run and the limit is returned.
  for (int f = s->currentFrame + step; step < 0 ? f > limit : f < limit; f += step)
    if (keyed(f)) return f;
  return limit;
}

// Decides what counts as a key: the selected spline on the roto panel, else the selected object,
// else the selected curve, else the selected trackers.
int KeySearchResult(QilI* s, int limit, int step) {
  if (s->currentPanel == kRotoPanel) {
    const int spline = Svc().selectedSpline ? Svc().selectedSpline(s) : -1;
    if (spline < 0) return 0;  // clamped to the shot
    return SearchFrames(s, limit, step, [&](int f) { return Svc().splineKeyAt && Svc().splineKeyAt(s, spline, f); });
  }
  Thing* sel = GetSelectionThing(s);
  // The selection object is deleted here, so what the search needs is copied out first. With
  // nothing selected the values are -1 and the search falls through to the trackers.
  const ObjRef obj = sel ? sel->GetObject() : ObjRef{-1};
  const int curve = sel ? sel->GetCurve() : -1;
  const int point = sel ? sel->GetIndex() : -1;
  delete sel;
  if (obj.Ok()) {
    if (s->currentPanel == kLensPanel)
      return SearchFrames(s, limit, step, [&](int f) {
        double fov;
        // Only the return value 2 counts as a key; the value read into fov is not used.
        return s->GetObjViewFOV(obj, f, &fov) == 2;
      });
    if (s->GetInt(A_OBJ, obj.row, ObjF::SolverMode) == 10) {
      const int k = Svc().geohKeyFrame ? Svc().geohKeyFrame(s, obj.row, s->currentFrame, step > 0) : -1;
      // A key at or beyond the limit, or none at all, gives the limit: with limit 50, both 60 and
      // -1 end at 50.
      return (k >= 0 && (step < 0 ? k > limit : k < limit)) ? k : limit;
    }
    return SearchFrames(s, limit, step, [&](int f) {
      HexKey key;
      return s->GetObjPathKey(obj, f, &key, 3) == 2;
    });
  }
  if (curve >= 0)
    return SearchFrames(s, limit, step, [&](int f) { return Svc().curveKeyAt && Svc().curveKeyAt(s, curve, point, f); });
  return SearchFrames(s, limit, step, [&](int f) { return AnySelectedTrackerKeyAt(s, f); });
}

void KeySearch(QilI* s, bool forwards) {
  const int limit = ActiveShotEnd(s, forwards);
  // Already at the end, so neither the frame nor the camera views are touched.
  if (s->currentFrame == limit) return;
  SetCurrentFrame(s, KeySearchResult(s, limit, forwards ? 1 : -1));
  CenterCamViews(s);
}

// A play-bar check button that a key mirrors: flipped and redrawn first.
HWND PlayBarButton(QilI* s, int id, int fromKey) {
  HWND b = s->playBar ? GetDlgItem(s->playBar, id) : nullptr;
  if (b && fromKey == 1) {
    CheckDlgButton(s->playBar, id, IsDlgButtonChecked(s->playBar, id) ? 0 : 1);
    RedrawWindow(b, nullptr, nullptr, 257);
  }
  return b;
}

// The play bar's button tells when it was just flipped (by its click or by
// the key); a tracking panel's own Play leaves it showing the play state,
// and then the press toggles playing.
void PlayOrStop(QilI* s, int fromKey) {
  HWND b = PlayBarButton(s, 1057, fromKey);
  const bool down = b && IsDlgButtonChecked(s->playBar, 1057) != 0;
  // The button was flipped if it disagrees with the play state. Down while stopped means play, and
  // up while playing means stop. If they agree, the press itself toggles.
  const bool flipped = b && down != (s->playState != 0);
  const bool play = flipped ? down : s->playState == 0;
  if (play) {
    // Starts only from state 0, so a request to play while a stop is still pending (state 2) has
    // no effect.
    if (s->playState == 0 && Svc().startPlayback) Svc().startPlayback(s);
  } else if (s->playState == 1) {
    s->playState = 2;
  }
}

void PlayDirection(QilI* s, int fromKey) {
  if (!PlayBarButton(s, 1065, fromKey)) return;
  // The magnitude is taken first, so the button alone sets the sign: a rate of -2 becomes 2 with
  // the button up and stays -2 with it down.
  const double rate = std::abs(s->ui.pbRate);
  s->ui.pbRate = IsDlgButtonChecked(s->playBar, 1065) ? -rate : rate;
  if (Svc().updatePlayButtons) Svc().updatePlayButtons(s);
}

// A null window or a failed class lookup counts as no match.
bool IsClass(HWND w, const char* name) {
  char cls[64] = "";
  return w && GetClassName(w, cls, sizeof cls) > 0 && std::strcmp(cls, name) == 0;
}

void ZoomAll(QilI* s, int mode) {
  if (Svc().zoomAllCamViews) Svc().zoomAllCamViews(s, mode);
}

void FillAll(QilI* s) {
  for (int i = 0; i < s->viewWindows.Count(); ++i) {
    HWND w = s->viewWindows[i];
    // The list can hold handles whose windows are gone, so each is checked before a message is
    // sent.
    if (IsWindow(w) && IsClass(w, "Viewport")) SendMessage(w, WM_COMMAND, kCmdZoomToFill, 0);
  }
  ZoomAll(s, 1);
}

void FillFocusedView(QilI* s) {
  HWND focus = GetFocus();
  // A viewport takes the zoom as a command; any other focused window is offered to the camera view
  // service.
  if (IsClass(focus, "Viewport"))
    SendMessage(focus, WM_COMMAND, kCmdZoomToFill, 0);
  else if (focus && Svc().zoomCamViewOfWindow)
    Svc().zoomCamViewOfWindow(s, focus, 1);
}

void Minimize(QilI* s) {
  // Playback is asked to stop before the window goes away.
  if (s->playState != 0) s->playState = 2;
  if (PrefInt(kPrefMacHide))
    HideApplication();
  else if (s->mainWindow)
    ShowWindow(s->mainWindow, 6);
}

}  // namespace

// Without a frame range the current frame serves as both ends, so StepFrame stays where it is and
// KeySearch returns at once.
int ActiveShotEnd(QilI* s, bool last) {
  const int field = last ? ShotF::Stop : ShotF::Start;
  if (s->GetSafeType(A_SHOT, s->activeShot, field) != DT_INT) return s->currentFrame;
  return s->GetInt(A_SHOT, s->activeShot, field);
}

// True means the id belongs here, even if a missing service or window left nothing to do, so the
// dispatcher tries no other group.
bool DoNavigationAction(QilI* s, int id, int fromKey) {
  switch (id) {
    case 1055:
    case 1064:
      SetCurrentFrame(s, ActiveShotEnd(s, id == 1064));
      CenterCamViews(s);
      return true;
    case 1060: StepFrame(s, -1); return true;
    case 1063: StepFrame(s, 1); return true;
    case 1071: KeySearch(s, false); return true;
    case 1075: KeySearch(s, true); return true;
    case 1057: PlayOrStop(s, fromKey); return true;
    case 1065: PlayDirection(s, fromKey); return true;
    case 1066:
      if (Svc().resetTimeBarScale) Svc().resetTimeBarScale(s);
      return true;
    case 1069:
      // The high bit tells that the key is down at this moment; both keys are needed.
      if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000))
        FillAll(s);
      else
        ZoomAll(s, 0);
      return true;
    case 30053: FillFocusedView(s); return true;
    case 30054: FillAll(s); return true;
    case 30055: Minimize(s); return true;
    default: return false;
  }
}
