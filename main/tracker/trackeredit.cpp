/*
 * Carries out the tracker panel's and keyboard's edits on the selected trackers.
 * DoTrackerEditAction maps a command id to a nudge, a selection step or one of the edit functions,
 * which work on a copy of the selection at the current frame. Each edit is bracketed by Begin or
 * Continue and a labelled Accept, and most track the frame again afterwards so that the record
 * agrees with the changed keys and switches. Toggles take their new state from the first selected
 * tracker or the open panel's button and give it to the whole selection.
 */
#include "tracker/trackeredit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/controls.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/handanim.h"
#include "tracker/predict.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"

// May stay null; Direction calls it after changing the play rate.
void (*ThePlayDirectionShown)(QilI* scene) = nullptr;

namespace {

constexpr int kTrackerPanel = 0;

// The active object's selected trackers, copied: the edits below may mark
// the cached list stale.
std::vector<int> Selection(QilI* s) {
  std::vector<int> out;
  const int n = s->SelectedCount();
  for (int i = 0; i < n; ++i) out.push_back(s->GetSelected(i));
  return out;
}

// A field that does not hold an integer reads as 0, so an unset switch counts as off.
int IntField(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

int ShotOfTracker(QilI* s, int t) {
  return s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
}

bool Backwards(QilI* s) { return s->ui.pbRate < 0; }

// Whether t tracks in the direction the shot is being played.
bool WithThePlay(QilI* s, int t) { return s->IsBackward(t) == Backwards(s); }

// Tracks the current frame again, so that its record follows the edit just made.
void Retrack(QilI* s, int t) { s->TrackFrame(t, s->currentFrame); }

// The state of a panel check button mirroring a setting, when the tracker
// panel is open; a key's press comes before the button flips.
bool PanelState(QilI* s, int control, int fromKey, bool* state) {
  // With the panel closed, state is left unwritten and the caller works out the toggle from the
  // selection itself.
  HWND panel = s->panelWindows[kTrackerPanel];
  if (!panel) return false;
  *state = IsDlgButtonChecked(panel, control) != 0;
  // From a key the button still shows the old setting, so a checked button means the new state is
  // off; from a click it has already flipped.
  if (fromKey == 1) *state = !*state;
  return true;
}

// The active shot's image size in pixels, for steps given in pixels.
void ImageSize(QilI* s, int* w, int* h) {
  *w = 1920, *h = 1080;
  ShotImages* images = s->GetShotImages(s->activeShot);
  if (!images) return;
  int iw = images->GetWidth(), ih = images->GetHeight();
  // Both sizes are taken or neither, so the default is never mixed with half of a real size.
  if (iw > 0 && ih > 0) *w = iw, *h = ih;
}

void Enable(QilI* s, const std::vector<int>& sel) {
  const int f = s->currentFrame;
  // The first tracker decides for all: a mixed selection ends up in one state instead of each
  // tracker flipping.
  const bool on = sel.empty() || !s->IsEnabled(sel[0], f);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (s->GetInt(A_SHOT, ShotOfTracker(s, t), ShotF::IsSurvey)) {
      s->SetEnableTracked(t, f, on);
    } else {
      // The border rule in DecideTrackFrame passes over cliffhangers. Without the mark, a tracker
      // switched on again near the image edge could be switched off by the next tracking of the
      // frame.
      if (on && IntField(s, t, TrkF::Kind) != kKindPlanar && s->HasEnableKeyAt(t, f) &&
          !IntField(s, t, TrkF::Cliffhanger) && IsNearImageEdge(s, t, f))
        s->SetCliffhanger(t, 1);
      s->SetEnable(t, f, on);
      InterpolateKeys(s, t, f, 0);
    }
    Retrack(s, t);
  }
  s->Accept("Tracker Enable");
}

void Direction(QilI* s, const std::vector<int>& sel, int fromKey) {
  bool back;
  if (!PanelState(s, 1050, fromKey, &back)) back = !sel.empty() && !s->IsBackward(sel[0]);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    s->ChangeDirection(t, back ? 1 : 0);
    Retrack(s, t);
  }
  s->Accept("Tracker Backwards");
  // The play rate keeps its speed and takes the sign of the new direction, so the trackers just
  // changed still pass WithThePlay.
  s->ui.pbRate = back ? -std::fabs(s->ui.pbRate) : std::fabs(s->ui.pbRate);
  if (ThePlayDirectionShown) ThePlayDirectionShown(s);
}

void Lock(QilI* s, const std::vector<int>& sel) {
  const bool locked = !sel.empty() && s->IsDone(sel[0]);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (locked) {
      s->SetDone(t, 0);
    } else {
      // The track is rewritten before the flag goes up, because a locked tracker's stored record
      // is no longer written by tracking.
      RewriteTrackerTrack(s, &t);
      s->SetInt(1, A_TRACKER, t, TrkF::IsDone);
    }
    Retrack(s, t);
  }
  s->Accept("Tracker Done");
}

void ZeroWeight(QilI* s, const std::vector<int>& sel, int fromKey) {
  bool z;
  if (!PanelState(s, 1418, fromKey, &z)) z = !sel.empty() && !IntField(s, sel[0], TrkF::ZeroWeighted);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if ((IntField(s, t, TrkF::ZeroWeighted) != 0) == z) continue;
    s->SetInt(z, A_TRACKER, t, TrkF::ZeroWeighted);
    // The opposite tracker gets the same setting, so that a pair never ends up half zero-weighted.
    const int partner = s->GetOpposite(t);
    if (partner >= 0) s->SetInt(z, A_TRACKER, partner, TrkF::ZeroWeighted);
    // The switch is a counter that is raised for the test and put back below: from 0 it reaches 1
    // and the update runs, while from -1 it reaches only 0 and the update stays held off.
    if (z && ++s->zwtUpdateSwitch > 0) s->UpdateZWT(t);
    if (z) --s->zwtUpdateSwitch;
  }
  s->Accept("ZWT status");
}

void ExactKey(QilI* s, const std::vector<int>& sel) {
  const int f = s->currentFrame;
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    double u, v;
    if (s->IsDone(t) || !s->ProjectSolved(t, f, &u, &v)) continue;
    // Enabled first, since a disabled frame wins over a key when the frame is tracked again.
    s->SetEnable(t, f, true);
    s->SetKey(t, f, u, v, false);
    Retrack(s, t);
    if (!IntField(s, t, TrkF::ZeroWeighted)) continue;
    // A zero-weighted tracker's 3-D position follows its track: key the
    // projection again until it settles.
    for (int attempt = 0; attempt < 50; ++attempt) {
      double nu, nv;
      if (!s->ProjectSolved(t, f, &nu, &nv)) continue;
      // Settled once the projection moves by less than 1e-6 from the last key; the limit of 50
      // ends a solve that keeps moving.
      if (std::hypot(nu - u, nv - v) < 1e-6) break;
      u = nu, v = nv;
      s->SetKey(t, f, u, v, false);
      Retrack(s, t);
    }
  }
  s->Accept("Set exact key");
}

bool HasKeyHere(QilI* s, int t) { return s->HasKeyAt(t, s->currentFrame); }

// Keys a tracker at the current frame: where it was tracked, else where it
// is predicted (or the centre), enabled from here.
void MakeKey(QilI* s, int t) {
  const int f = s->currentFrame;
  double u = 0, v = 0;
  // Read before anything changes, and without the offset, as the key itself is.
  if (s->GetKeyFlags(t, f) & kTrkValid) {
    s->GetPos2DRaw(t, f, &u, &v, false);
  } else {
    s->SetEnable(t, f, true);
    // A failed or non-finite prediction falls back to the image centre at (0, 0), so a key is made
    // in any case.
    if (!PredictPos2D(s, t, f, &u, &v) || !std::isfinite(u) || !std::isfinite(v)) u = v = 0;
  }
  s->SetKey(t, f, u, v, false);
  Retrack(s, t);
}

void RemoveKey(QilI* s, int t) {
  const int k = s->FindKey(t, s->currentFrame);
  if (k >= 0) s->DeleteKey(t, k);
  Retrack(s, t);
}

void MakeOrRemoveKeys(QilI* s, const std::vector<int>& sel, int id) {
  s->Begin(QM_BEGIN_TAG);
  if (id == 30051) {
    for (int t : sel)
      if (HasKeyHere(s, t)) RemoveKey(s, t);
    s->Accept("Remove Key");
    return;
  }
  // Counts the trackers that had a key before this command. With two of three keyed, 1070 keys the
  // third and removes none; pressed again, it finds all three keyed and removes them. 30050 never
  // removes.
  size_t keyed = 0;
  for (int t : sel) {
    if (HasKeyHere(s, t))
      ++keyed;
    else
      MakeKey(s, t);
  }
  if (id == 1070 && !sel.empty() && keyed == sel.size()) {
    for (int t : sel) RemoveKey(s, t);
    s->Accept("Remove Key");
    return;
  }
  s->Accept("Make Tracker Key");
}

void Truncate(QilI* s, const std::vector<int>& sel) {
  const int f = s->currentFrame;
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (!WithThePlay(s, t)) continue;
    const int shot = ShotOfTracker(s, t);
    const bool back = s->IsBackward(t);
    const int limit = s->GetInt(A_SHOT, shot, back ? ShotF::Start : ShotF::Stop);
    const int step = back ? -1 : 1;
    // Runs from the current frame to the shot's end in the tracking direction, both included: in a
    // shot of 0-99 at frame 40, a forward tracker loses 40-99 and a backward one 40-0.
    for (int m = f; back ? m >= limit : m <= limit; m += step) {
      const int k = s->FindKey(t, m);
      if (k >= 0) s->DeleteKey(t, k);
      // Frames are left enabled but with an empty record, so they can be tracked anew.
      if (!s->IsEnabled(t, m)) s->SetEnable(t, m, true);
      s->SetPos2D(t, m, 0, 0, 0, false, 0);
    }
    Retrack(s, t);
  }
  s->Accept("Truncate Keys");
}

void Offset(QilI* s, const std::vector<int>& sel) {
  const int f = s->currentFrame;
  const bool on = !sel.empty() && !s->IsOffsetActive(sel[0], f);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (s->IsOffsetActive(t, f) != on) {
      double u, v, du, dv;
      // The position and offset are read before the switch changes, since afterwards the shown
      // position would be a different one.
      const int flags = s->GetPos2D(t, f, &u, &v);
      s->GetOffset(t, f, &du, &dv);
      s->SetOffsetActive(t, f, on);
      s->SetOffset(t, f, du, dv);
      // Keyed where it was shown, so it does not jump.
      if (flags & kTrkValid) s->SetKey(t, f, u, v, false);
    }
    Retrack(s, t);
  }
  s->Accept("Tracker Has Offset");
}

void StartHandAnimation(QilI* s, int t, int F) {
  s->SetHandAnimated(t, F, true);
  const bool back = s->IsBackward(t);
  const int shot = ShotOfTracker(s, t);
  const int limit = s->GetInt(A_SHOT, shot, back ? ShotF::Start : ShotF::Stop);
  const int step = back ? -1 : 1;
  const int next = F + step;
  const bool here = s->IsEnabled(t, F);
  // Nothing to open up: the tracker is already on here and at the next frame, or the shot ends
  // here.
  if (here && (F == limit || s->IsEnabled(t, next))) return;
  const int e = here ? next : F;
  // Hand animation fills the gap up to the next enabled frame. Forward from 10, with 11-14 off and
  // 15 on, e is 11 and the animation ends at 15, so it covers 10-14. With no enabled frame before
  // the limit it runs on.
  for (int m = e + step; back ? m >= limit : m <= limit; m += step) {
    if (s->IsEnabled(t, m)) {
      s->SetHandAnimated(t, m, false);
      break;
    }
  }
  // Comes after the scan, which has to see the enable states as they were.
  s->SetEnable(t, e, true);
}

void HandAnimation(QilI* s, const std::vector<int>& sel) {
  const int F = s->currentFrame;
  const bool animated = sel.empty() || s->IsHandAnimated(sel[0], F);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (!WithThePlay(s, t)) {
      // Against the play direction: refused as a locked tracker is.
      LockedItemAlert(s);
      continue;
    }
    if (animated) {
      s->SetHandAnimated(t, F, false);
      Retrack(s, t);
    } else {
      StartHandAnimation(s, t, F);
    }
    InterpolateKeys(s, t, F, 0);
  }
  s->Accept("Tracker Hand Animated");
}

// A nudge of (a, b) steps in image units: a step is twice the nudge
// distance, in pixels of the active shot.
void NudgeInImageUnits(QilI* s, double* a, double* b) {
  int w, h;
  ImageSize(s, &w, &h);
  // The image is 2 normalised units across, so one pixel of 1920 is 2 / 1920, about 0.00104.
  const double step = 2 * PrefDouble(kPrefNudge);
  *a *= step / w;
  *b *= step / h;
}

}  // namespace

bool TrackerHasKeyAt(QilI* s, int t, int f) {
  // While offsets are being edited, only offset keys count for a tracker that has them; its
  // position keys are passed over.
  if (s->ui.editOffsets && s->HasOffsetTrack(t))
    return s->FindOffsetKey(t, f) >= 0 || s->FindOffsetActiveKey(t, f) >= 0;
  if (s->FindSearchKey(t, f) >= 0) return true;
  if (IntField(s, t, TrkF::Kind) == kKindPlanar)
    return s->IsPlanarCornerKeyed(0, t, f) || s->IsPlanarSearchKeyed(0, t, f);
  if (s->FindSizeKey(t, f) >= 0 || s->HasKeyAt(t, f)) return true;
  return s->HasOffsetTrack(t) && (s->FindOffsetActiveKey(t, f) >= 0 || s->FindOffsetKey(t, f) >= 0);
}

void SelectAdjacentTracker(QilI* s, bool next, int sortMode) {
  Tab<int> list;
  int object = s->activeObject.row;
  s->SortForDisplay(&list, &object, sortMode, 0);
  const int n = list.Count();
  if (n == 0) return;
  const int current = s->SelectedCount() > 0 ? s->GetSelected(0) : -1;
  // Without a selection, or with the selected tracker not in the list, the first entry is taken.
  int at = 0;
  // Wraps at both ends: in a list of four, prior from entry 0 is (0 + 3) % 4 = 3. Adding n - 1
  // keeps the remainder from going negative.
  for (int i = 0; current >= 0 && i < n; ++i)
    if (list[i] == current) at = next ? (i + 1) % n : (i + n - 1) % n;
  s->Begin(QM_BEGIN_TAG);
  s->DeselectAll();
  s->SetSelected(list[at], 1);
  s->Accept(next ? "Next Tracker" : "Prior Tracker");
}

void NudgeTrackers(QilI* s, double dx, double dy) {
  NudgeInImageUnits(s, &dx, &dy);
  const int f = s->currentFrame;
  const std::vector<int> sel = Selection(s);
  const char* label = s->ui.editOffsets ? "Nudge Offsets" : "Nudge Trackers";
  s->Continue(label);
  for (int t : sel) {
    if (s->ui.editOffsets) {
      // A tracker without an active offset here is skipped, not given one.
      if (!s->IsOffsetActive(t, f)) continue;
      double du, dv;
      s->GetOffset(t, f, &du, &dv);
      s->SetOffset(t, f, du + dx, dv + dy);
    } else {
      double u, v;
      if (!(s->GetPos2D(t, f, &u, &v) & kTrkValid)) continue;
      s->SetKey(t, f, u + dx, v + dy, false);
    }
    Retrack(s, t);
  }
  s->Accept(label);
}

namespace {

// A size nudge: each extent moves by its step and never falls below one.
void NudgeExtent(QilI* s, double dw, double dh, bool search) {
  NudgeInImageUnits(s, &dw, &dh);
  const int f = s->currentFrame;
  const std::vector<int> sel = Selection(s);
  const char* label = search ? "Nudge Tracker Search" : "Nudge Tracker Sizes";
  s->Continue(label);
  for (int t : sel) {
    double a, b;
    if (search)
      s->GetSearchSize(t, f, &a, &b);
    else
      s->GetSizeWH(t, f, &a, &b);
    // The floor is the step itself: 0.01 shrunk by 0.02 becomes 0.02, not -0.01, so a shrinking
    // nudge cannot turn an extent negative.
    a = std::max(a + dw, std::fabs(dw));
    b = std::max(b + dh, std::fabs(dh));
    if (search)
      s->SetSearchSize(t, f, a, b);
    else
      s->SetSizeWHKey(t, f, a, b);
    Retrack(s, t);
  }
  s->Accept(label);
}

}  // namespace

void NudgeTrackerSizes(QilI* s, double dw, double dh) { NudgeExtent(s, dw, dh, false); }
void NudgeTrackerSearch(QilI* s, double dw, double dh) { NudgeExtent(s, dw, dh, true); }

bool DoTrackerEditAction(QilI* s, int id, int fromKey) {
  // Each row gives the steps for the two axes; the ids 30008-30011 move by a quarter step. As v
  // runs down, a negative second step moves up.
  static const struct {
    int id;
    double a, b;
    void (*fn)(QilI*, double, double);
  } kNudges[] = {
      {30004, -1, 0, NudgeTrackers},       {30005, 1, 0, NudgeTrackers},
      {30006, 0, -1, NudgeTrackers},       {30007, 0, 1, NudgeTrackers},
      {30008, -0.25, 0, NudgeTrackers},    {30009, 0.25, 0, NudgeTrackers},
      {30010, 0, -0.25, NudgeTrackers},    {30011, 0, 0.25, NudgeTrackers},
      {30012, 1, 1, NudgeTrackerSizes},    {30013, -1, -1, NudgeTrackerSizes},
      {30014, 1, -1, NudgeTrackerSizes},   {30015, -1, 1, NudgeTrackerSizes},
      {30024, 1, 1, NudgeTrackerSearch},   {30025, -1, -1, NudgeTrackerSearch},
      {30026, 1, -1, NudgeTrackerSearch},  {30027, -1, 1, NudgeTrackerSearch},
  };
  for (const auto& n : kNudges)
    if (n.id == id) {
      n.fn(s, n.a, n.b);
      return true;
    }
  if (id == 30000 || id == 30001) {
    SelectAdjacentTracker(s, id == 30001, -1);
    return true;
  }
  const std::vector<int> sel = Selection(s);
  switch (id) {
    case 1049: Enable(s, sel); break;
    case 1050: Direction(s, sel, fromKey); break;
    case 1054: Lock(s, sel); break;
    case 1418: ZeroWeight(s, sel, fromKey); break;
    case 1420: ExactKey(s, sel); break;
    case 1070:
    case 30050:
    case 30051: MakeOrRemoveKeys(s, sel, id); break;
    case 30052: Truncate(s, sel); break;
    case 2057: Offset(s, sel); break;
    case 2264: HandAnimation(s, sel); break;
    // An id that is not handled here is reported back as false, with nothing edited.
    default: return false;
  }
  return true;
}
