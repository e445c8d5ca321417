// The tracker panel's refresh: every control reloaded from the selected
// trackers at the current frame, with mixed states, key indicators, the
// state tooltips and the error texts.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "panels/spinner.h"
#include "core/base/localefree.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/things.h"
#include "tracker/panels/trkpanel.h"
#include "tracker/panels/trkpanel_pvt.h"
#include "tracker/panels/trkpanelplay.h"
#include "ui/panels/butt.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"

namespace {

// The type test comes first, so a field that does not hold an integer reads as 0 and callers can
// compare trackers without checking each one.
int IntField(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}
// The same guard for doubles, but the caller names the value to show for a field that holds none,
// such as 1 for a gain.
double DoubleField(QilI* s, int t, int field, double otherwise) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_DBL ? s->GetDouble(A_TRACKER, t, field) : otherwise;
}

std::vector<int> Selection(QilI* s) {
  std::vector<int> out;
  const int n = s->SelectedCount();
  for (int i = 0; i < n; ++i) out.push_back(s->GetSelected(i));
  return out;
}

// The button record and the window each hold an enabled state, so both are set together. A control
// the window does not have is skipped, which lets the same refresh serve templates with different
// sets of controls.
void Enable(HWND window, int id, bool on) {
  HWND c = GetDlgItem(window, id);
  if (!c) return;
  if (Butt* b = PanelButt(c)) Butt::Enable(b, on);
  EnableWindow(c, on);
}

void Redraw(HWND c) { InvalidateRect(c, nullptr, FALSE); }

// Two-state buttons show their state as `checked`, six-state ones as the
// chosen entry; Backwards, Done and Enable also show the icon of their
// state (a mixed one keeps the last, dimmed).
bool IsChoiceButton(int id) { return id == IDC_TRK_TYPE || id == IDC_TRK_CHANNEL; }
bool ShowsStateIcon(int id) { return id == IDC_TRK_BWD || id == IDC_TRK_DONE || id == IDC_TRK_ENA; }

// State is 1 or 0 for two-state buttons, the entry number for choice buttons and -1 for a mixed
// selection. Nothing is repainted when the button already shows the state, since the refresh runs
// over every control even if little has changed.
void SetButtonState(HWND c, int id, int state) {
  Butt* b = PanelButt(c);
  if (!b) return;
  if (IsChoiceButton(id)) {
    if (b->choice == state) return;
    b->choice = state;
    return Redraw(c);
  }
  // The icon follows the state if the button has exactly two entries. State 1 picks entry 1 and
  // state 0 picks entry 0; other buttons keep the entry they have.
  const int icon = ShowsStateIcon(id) && state >= 0 && b->choiceCount == 2 ? (state > 0 ? 1 : 0) : b->choice;
  if (b->checked == state && b->choice == icon) return;
  b->checked = state;
  b->choice = icon;
  Redraw(c);
}

// The value that gets compared across the selection. Enable, offset and hand animation are asked
// for at the current frame, so those buttons can change when the frame does; the rest are plain
// fields of the tracker.
int FlagValue(QilI* s, int t, int id) {
  switch (id) {
    case IDC_TRK_ENA: return s->IsEnabled(t, s->currentFrame) ? 1 : 0;
    case IDC_TRK_BWD: return IntField(s, t, TrkF::Direction);
    case IDC_TRK_DONE: return IntField(s, t, TrkF::IsDone);
    case IDC_TRK_TYPE: return IntField(s, t, TrkF::Kind);
    case IDC_TRK_CHANNEL: return IntField(s, t, TrkF::Channel);
    case IDC_PLN_AUTOMASK: return IntField(s, t, 68);
    case IDC_TRK_HASOFF: return s->IsOffsetActive(t, s->currentFrame) ? 1 : 0;
    case IDC_TRK_HANDANIM: return s->IsHandAnimated(t, s->currentFrame) ? 1 : 0;
    case IDC_TRK_CLIFF: return IntField(s, t, TrkF::Cliffhanger) ? 1 : 0;
    default: return 0;
  }
}

// One tracker's contribution to a spinner. While has is false the tracker is left out of both the
// common value and the key count.
struct SpinnerRead {
  bool has = false;
  double value = 0;
  bool keyed = false;
};

// Such trackers give no reading for size, aspect, search, offset, gain and brightness, so in a
// mixed selection those spinners show the values of the other trackers.
bool FromFeatures(QilI* s, int t) { return IntField(s, t, TrkF::BlipSource) >= 0; }

// The lock position in the scene's axis mode.
double LockCoordinate(QilI* s, int t, int axis) {
  double p[3];
  s->GetLockPos(t, p);
  const int mode = s->GetInt(A_SCENE, ScnF::AxisMode);
  // One row per axis mode, one column per shown axis. A lock at (1, 2, 3) shows as 1, 2, 3 in mode
  // 0, as 1, 3, -2 in mode 1 and as 1, 3, 2 in mode 2.
  const double shown[3][3] = {{p[0], p[1], p[2]}, {p[0], p[2], -p[1]}, {p[0], p[2], p[1]}};
  // A mode outside 0 to 2 falls back to the first row, which keeps the index inside the table.
  return shown[mode >= 0 && mode <= 2 ? mode : 0][axis];
}

SpinnerRead ReadSpinner(QilI* s, int t, int id) {
  SpinnerRead r;
  const int f = s->currentFrame;
  const bool regular = !FromFeatures(s, t);
  double a, b;
  switch (id) {
    case IDC_TRK_SPNPX:
    case IDC_TRK_SPNPY: {
      const int flags = s->GetPos2D(t, f, &a, &b);
      // A tracker without a valid position here has no coordinates to show and must not make the
      // others look mixed.
      if (!(flags & kTrkValid)) return r;
      r = {true, id == IDC_TRK_SPNPX ? a : b, (flags & kTrkKey) != 0};
      return r;
    }
    case IDC_TRK_SPNSZ:
    case IDC_TRK_SPNASP:
      if (!regular) return r;
      // Size and aspect share one key, so both spinners show the same key indicator. The search
      // pair and the offset pair below work the same way.
      return {true, id == IDC_TRK_SPNSZ ? s->GetSize(t, f) : s->GetAspect(t, f), s->FindSizeKey(t, f) >= 0};
    case IDC_TRK_SPNSRX:
    case IDC_TRK_SPNSRY:
      if (!regular) return r;
      s->GetSearchSize(t, f, &a, &b);
      return {true, id == IDC_TRK_SPNSRX ? a : b, s->FindSearchKey(t, f) >= 0};
    case IDC_TRK_SPNOFX:
    case IDC_TRK_SPNOFY:
      if (!regular) return r;
      s->GetOffset(t, f, &a, &b);
      return {true, id == IDC_TRK_SPNOFX ? a : b, s->FindOffsetKey(t, f) >= 0};
    case IDC_TRK_SPNGAIN:
      if (!regular) return r;
      // The stored factor is shown as a negated power of two: a gain of 1 shows 0, 0.5 shows 1 and
      // 2 shows -1. Code that writes the field from the spinner has to invert this.
      return {true, -std::log2(DoubleField(s, t, TrkF::Gain, 1)), false};
    case IDC_TRK_SPNBRITE:
      if (!regular) return r;
      return {true, DoubleField(s, t, TrkF::Brightness, 0), false};
    case IDC_TRK_SPNAKEY: return {true, static_cast<double>(IntField(s, t, TrkF::AutoKey)), false};
    // The planar automatic mask's values (the Planar Options panel).
    case 2164: return {true, DoubleField(s, t, TrkF::PlanarAutoThreshold, 0.12), false};
    case 2165: return {true, DoubleField(s, t, TrkF::PlanarAutoCoverage, 0.5), false};
    case 2166: return {true, DoubleField(s, t, TrkF::PlanarAutoSpread, 0.02), false};
    case IDC_TRK_SPNMIX: return {true, static_cast<double>(IntField(s, t, TrkF::Smooth)), false};
    case IDC_TRK_SPNWEI: return {true, s->GetWeight(t, f), WeightKeyAt(s, t, f)};
    case IDC_CRD_LOCKX: return {true, LockCoordinate(s, t, 0), false};
    case IDC_CRD_LOCKY: return {true, LockCoordinate(s, t, 1), false};
    case IDC_CRD_LOCKZ: return {true, LockCoordinate(s, t, 2), false};
    default: return r;
  }
}

void SetSpinner(HWND c, Spinner* sp, double value, int mixed, int keys) {
  // Compared before the fields are overwritten, or a change of the mixed state or key count would
  // go unnoticed and the spinner would not be repainted.
  const bool changed = sp->value != value || sp->mixed != mixed || sp->keyIndicator != keys;
  sp->mixed = mixed;
  sp->keyIndicator = keys;
  if (sp->value != value) SpinnerSetValue(sp, value);
  if (changed) Redraw(c);
}

}  // namespace

void RefreshTrackerFlagButton(QilI* s, HWND window, int id, int disable) {
  HWND c = GetDlgItem(window, id);
  if (!c) return;
  const std::vector<int> sel = Selection(s);
  if (sel.empty()) {
    // With nothing selected in create mode, the button keeps its state and stays usable: it then
    // holds a setting for the next tracker, which TrackerPanelNewTrackerSettings reads back.
    if (s->ui.createTrkMode) {
      Enable(window, id, true);
      return;
    }
    SetButtonState(c, id, -1);
    Enable(window, id, false);
    return;
  }
  // The first selected tracker sets the reference; one that differs turns the result into -1, the
  // mixed state.
  int state = FlagValue(s, sel[0], id);
  for (int t : sel)
    if (FlagValue(s, t, id) != state) state = -1;
  Enable(window, id, !disable);
  SetButtonState(c, id, state);
}

// Gathers one reading per selected tracker and then takes one of three ways: no readings,
// differing readings, or a common value. Readings are compared exactly, so even a tiny difference
// counts as mixed.
void UpdateTrackerSpinners(QilI* s, HWND window, int id, int disable) {
  HWND c = GetDlgItem(window, id);
  Spinner* sp = c ? SpinnerOf(c) : nullptr;
  if (!sp) return;
  std::optional<double> common;
  bool differ = false, anyRegular = false, any = false;
  int keys = 0;
  for (int t : Selection(s)) {
    const SpinnerRead r = ReadSpinner(s, t, id);
    if (!r.has) continue;
    if (!any) common = r.value;
    else if (*common != r.value) differ = true;
    any = true;
    keys += r.keyed ? 1 : 0;
    // Matters to the weight spinner alone, which is shown as mixed when every tracker read is
    // zero-weighted.
    anyRegular |= !IntField(s, t, TrkF::ZeroWeighted);
  }
  // Reached with an empty selection and also when no selected tracker has this value, for instance
  // a position at a frame without a valid one. In create mode the spinner stays enabled with its
  // last value, ready for the next tracker.
  if (!any) {
    const bool create = s->ui.createTrkMode != 0;
    sp->keyIndicator = 0;
    EnableWindow(c, create);
    if (sp->mixed != !create) Redraw(c);
    sp->mixed = !create;
    return;
  }
  if (differ) {
    EnableWindow(c, !disable);
    // The spinner's own value is passed back, so a mixed selection changes the look and the key
    // count but leaves the number as it was.
    SetSpinner(c, sp, sp->value, 1, keys);
    return;
  }
  // Limits what is shown, not what is stored: with a range of 0 to 1, a tracker holding 1.5 shows
  // 1 and keeps 1.5.
  double v = std::min(std::max(*common, sp->minimum), sp->maximum);
  if (id == IDC_TRK_SPNWEI) {
    EnableWindow(c, TRUE);
    // Weight is raised to at least 0 but not cut at the spinner's maximum, so it uses the common
    // value instead of the limited one. It also stays enabled whatever the disable argument says.
    SetSpinner(c, sp, std::max(*common, 0.0), anyRegular ? 0 : 1, keys);
    return;
  }
  EnableWindow(c, !disable);
  SetSpinner(c, sp, v, 0, keys);
}

// Works like the flag buttons, except that these are standard check boxes, whose mixed state is 2
// and not -1.
void RefreshTrackerCheckBox(QilI* s, HWND window, int id, int disable) {
  HWND c = GetDlgItem(window, id);
  if (!c) return;
  const std::vector<int> sel = Selection(s);
  if (sel.empty()) {
    if (s->ui.createTrkMode) {
      EnableWindow(c, TRUE);
      return;
    }
    CheckDlgButton(window, id, 2);
    EnableWindow(c, FALSE);
    return;
  }
  const int field = id == IDC_CRD_SEED ? TrkF::IsSeed : id == IDC_CRD_FAR ? TrkF::FarRequest : TrkF::IsExported;
  // Nonzero values are folded to 1 before comparing, so trackers storing 1 and 2 still agree and
  // show a check mark.
  int state = IntField(s, sel[0], field) ? 1 : 0;
  for (int t : sel)
    if ((IntField(s, t, field) ? 1 : 0) != state) state = 2;
  EnableWindow(c, !disable);
  CheckDlgButton(window, id, state);
}

namespace {

struct StateTip {
  int id, command;
  const NamedToolTip* mixed;
  const NamedToolTip* on;
  const NamedToolTip* off;
};

NamedToolTip gEnaIndet("trkena_indet", "Tracker(s) enabled or disabled on this frame");
NamedToolTip gEnaOn("trkena_isena", "Tracker(s) enabled on this frame");
NamedToolTip gEnaOff("trkena_isdis", "Tracker(s) disabled on this frame");
NamedToolTip gBwdIndet("trkbwd_indet", "Track forwards or backwards through shot");
NamedToolTip gBwdOn("trkbwd_isbwd", "Track backwards through the shot");
NamedToolTip gBwdOff("trkbwd_isfwd", "Track forwards through the shot");
NamedToolTip gDoneIndet("trkdone_indet", "Tracker(s) are done and locked, or not");
NamedToolTip gDoneOn("trkdone_isdone", "Tracker(s) are done and locked");
NamedToolTip gDoneOff("trkdone_notdone", "Tracker(s) are not done/locked");

const StateTip kStateTips[] = {
    {IDC_TRK_ENA, IDC_TRK_ENA, &gEnaIndet, &gEnaOn, &gEnaOff},
    {IDC_TRK_BWD, IDC_TRK_BWD, &gBwdIndet, &gBwdOn, &gBwdOff},
    {IDC_TRK_DONE, IDC_TRK_DONE, &gDoneIndet, &gDoneOn, &gDoneOff},
};

// A missing button gives -1, the same as a mixed one, so callers treat both as not set.
int ButtonState(HWND panel, int id) {
  Butt* b = PanelButt(GetDlgItem(panel, id));
  return b ? b->checked : -1;
}

void SetButtonChecked(HWND panel, int id, int state) {
  HWND c = GetDlgItem(panel, id);
  if (c) SetButtonState(c, id, state);
}

// Chooses the text from the state the button shows, not from the trackers, so it has to run after
// the flag buttons have been refreshed.
void RefreshStateTips(HWND panel) {
  for (const StateTip& tip : kStateTips) {
    HWND c = GetDlgItem(panel, tip.id);
    if (!c) continue;
    const int state = ButtonState(panel, tip.id);
    const NamedToolTip* entry = state < 0 ? tip.mixed : state > 0 ? tip.on : tip.off;
    Str text, extra;
    GetToolTipText(entry, &text, &extra);
    Str key;
    if (GetShortcutText(tip.command, -2, &key)) {
      text.AppendMany("  [Cam: ", key.Text(), "]");
    }
    SetWindowToolTip(c, text.Text(), extra.Text());
  }
}

// A tracker's colour as shown: its own (alternate or primary), or the
// preference colour of its kind when it has none.
int DisplayColour(QilI* s, int t, int own) {
  if (own != kNoOwnColor) return own;
  return PrefColor(IntField(s, t, TrkF::ZeroWeighted) ? kColorZwtTrackers
                   : FromFeatures(s, t)                ? kColorAutoTrackers
                                                       : kColorTrackers);
}

void RefreshColour(QilI* s, HWND panel, const std::vector<int>& sel) {
  HWND c = GetDlgItem(panel, IDC_TRK_COLOR);
  if (!c) return;
  EnableWindow(c, !sel.empty());
  if (sel.empty()) return;
  const int field = (s->trackerViewFlags & 8u) ? TrkF::AltColor : TrkF::Color;
  const int own = IntField(s, sel[0], field);
  bool same = true;
  // Stored values are compared, before preference colours are filled in. Trackers without a colour
  // of their own therefore count as equal even when their kinds differ, and the swatch then shows
  // the preference colour for the first one's kind.
  for (int t : sel) same &= IntField(s, t, field) == own;
  SetSwatchColor(c, static_cast<COLORREF>(same ? DisplayColour(s, sel[0], own) : kNoOwnColor));
}

// The root camera of an object's host chain.
int RootCamera(QilI* s, int object) {
  int row = object;
  // The root is the object that is its own host. The bound ends the walk after 256 steps if the
  // links form a loop, so a refresh cannot hang on such data.
  for (int guard = 0; guard < 256; ++guard) {
    const int host = s->GetInt(A_OBJ, row, ObjF::Host);
    if (host == row) return row;
    row = host;
  }
  return row;
}

// Both texts are cleared first, so each early return below leaves a blank field, not the error of
// the tracker or frame shown before. Errors are shown for a single selected tracker.
void RefreshErrors(QilI* s, HWND panel, const std::vector<int>& sel) {
  SetDlgItemText(panel, IDC_TRK_TERR, "");
  SetDlgItemText(panel, IDC_TRK_FERR, "");
  if (sel.size() != 1) return;
  const int t = sel[0];
  const int f = s->currentFrame;
  const int object = s->GetInt(A_TRACKER, t, TrkF::Owner);
  const int shot = s->GetInt(A_OBJ, object, ObjF::Shot);
  ShotImages* si = s->GetShotImages(shot);
  const double W = si ? si->GetWidth() : 0;
  char text[64];
  if (IntField(s, t, TrkF::SolveState)) {
    // Image coordinates run from -1 to 1, two units across the width, so half the width turns an
    // error into horizontal pixels. An error of 0.001 in an image 1920 wide shows as 0.960.
    CFormat(text, sizeof text, "T: %.3lf hpix", s->GetDouble(A_TRACKER, t, TrkF::Error) * 0.5 * W);
    SetDlgItemText(panel, IDC_TRK_TERR, text);
  }
  double u, v;
  if (!(s->GetPos2D(t, f, &u, &v) & kTrkValid)) return;
  Vector world;
  if (!s->GetWorldPos3D(t, f, &world)) return;
  const int camera = RootCamera(s, object);
  const int camShot = s->GetInt(A_OBJ, camera, ObjF::Shot);
  double error;
  // For a 360 degree image a flat distance would be wrong near the poles and across the seam, so
  // the error is measured as the angle between two directions from the camera.
  if (s->GetSafeType(A_SHOT, camShot, ShotF::VrMode) == DT_INT && (s->GetInt(A_SHOT, camShot, ShotF::VrMode) & 1)) {
    const double pi = std::acos(-1.0);
    // Maps u from -1..1 to a longitude of -pi..pi and v from -1..1 to a latitude of -pi/2..pi/2.
    // The image centre gives the ray (0, 0, -1), u = 0.5 gives (1, 0, 0) and v = 1 gives (0, -1,
    // 0).
    const double lambda = (1 + u) * pi - pi, phi = (1 + v) * pi / 2 - pi / 2;
    const double ray[3] = {std::cos(phi) * std::sin(lambda), -std::sin(phi), -std::cos(phi) * std::cos(lambda)};
    OldTransformKey pose{};
    s->GetObjPose(ObjRef{camera}, f, &pose, kPathSolvedElseSeed);
    const double* m = pose.xform.m;
    double r[3];
    // Turns the camera ray into world axes, taking the matrix rows as the camera's axes; elements
    // 9 to 11 hold its position.
    for (int j = 0; j < 3; ++j) r[j] = ray[0] * m[0 * 3 + j] + ray[1] * m[1 * 3 + j] + ray[2] * m[2 * 3 + j];
    double w[3] = {world.x - m[9], world.y - m[10], world.z - m[11]};
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // A point exactly at the camera has no direction, and the division below would fail.
    if (wl == 0) return;
    for (double& x : w) x /= wl;
    const double cross[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0]};
    const double cl = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    // The arctangent of cross length and dot product stays accurate for very small angles, where
    // an arccosine loses digits. A full turn spans the image width: 0.01 radians in an image 3840
    // wide gives 1920 * 0.01 / pi, about 6.112.
    error = W * 0.5 * std::atan2(cl, w[0] * r[0] + w[1] * r[1] + w[2] * r[2]) / pi;
  } else {
    double pu, pv;
    if (!s->ProjectSolved(t, f, &pu, &pv)) return;
    double a = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    if (a == 0) a = 1;
    // v spans the height, so dividing by the aspect brings it to the units of u. With aspect 2 and
    // width 2000, a purely vertical miss of 0.002 becomes 0.001 and shows as 1.000.
    const double du = u - pu, dv = (v - pv) / a;
    error = W * 0.5 * std::sqrt(du * du + dv * dv);
  }
  CFormat(text, sizeof text, "F: %.3lf hpix", error);
  SetDlgItemText(panel, IDC_TRK_FERR, text);
}

}  // namespace

void TrackerPanelRefresh(QilI* s, HWND panel) {
  const int f = s->currentFrame;
  const std::vector<int> sel = Selection(s);
  const int n = static_cast<int>(sel.size());
  SetButtonChecked(panel, IDC_TRK_CREATE, s->ui.createTrkMode ? 1 : 0);
  SetButtonChecked(panel, IDC_TRK_DELETE, s->ui.deleteTrkMode ? 1 : 0);
  RefreshTrackerPlayButton(s, panel);
  char frameText[32];
  // The number shown is the internal frame plus the active shot's display offset, so text read
  // back from this field needs the offset taken off again.
  std::snprintf(frameText, sizeof frameText, "%d", f + s->GetShotFrameUIOffset(s->activeShot));
  SetDlgItemText(panel, IDC_PB_FRAME, frameText);

  // Done is refreshed before the rest because D is read from the state this button ends up
  // showing.
  RefreshTrackerFlagButton(s, panel, IDC_TRK_DONE, 0);
  // Set when the whole selection is done. A mixed selection shows -1 and leaves the controls
  // enabled, so an edit handler can still meet a locked tracker among the selected ones.
  const int D = n > 0 && ButtonState(panel, IDC_TRK_DONE) == 1;
  RefreshTrackerFlagButton(s, panel, IDC_TRK_HASOFF, D);
  RefreshTrackerFlagButton(s, panel, IDC_TRK_HANDANIM, D);
  if (D) {
    SetButtonChecked(panel, IDC_MAKEKEY, 0);
    Enable(panel, IDC_MAKEKEY, false);
    Enable(panel, IDC_TRK_FINAL, false);
  } else {
    // Starts false for an empty selection; otherwise the loop would run zero times and the key
    // button would show a key that does not exist.
    bool allKeyed = n > 0;
    for (int t : sel) allKeyed &= s->HasKeyAt(t, f);
    Enable(panel, IDC_MAKEKEY, n > 0);
    SetButtonChecked(panel, IDC_MAKEKEY, allKeyed ? 1 : 0);
    Enable(panel, IDC_TRK_FINAL, n > 0);
  }
  Enable(panel, IDC_TRK_CLONEOFF, n > 0);
  for (int id : {IDC_TRK_ENA, IDC_TRK_BWD, IDC_TRK_TYPE, IDC_TRK_CHANNEL, IDC_TRK_CLIFF})
    RefreshTrackerFlagButton(s, panel, id, D);
  for (int id : {IDC_TRK_SPNPX, IDC_TRK_SPNPY, IDC_TRK_SPNSZ, IDC_TRK_SPNASP, IDC_TRK_SPNSRX,
                 IDC_TRK_SPNSRY, IDC_TRK_SPNAKEY, IDC_TRK_SPNMIX, IDC_TRK_SPNOFX, IDC_TRK_SPNOFY})
    UpdateTrackerSpinners(s, panel, id, D);
  // Gain, brightness and weight are not locked by Done, so they get 0 where the spinners above get
  // D.
  for (int id : {IDC_TRK_SPNGAIN, IDC_TRK_SPNBRITE, IDC_TRK_SPNWEI}) UpdateTrackerSpinners(s, panel, id, 0);
  RefreshStateTips(panel);

  int z = 0, r = 0;
  for (int t : sel) (IntField(s, t, TrkF::ZeroWeighted) ? z : r) += 1;
  if (Butt* zwt = PanelButt(GetDlgItem(panel, IDC_TRK_ZWT))) {
    // One zero-weighted tracker is enough to press the button, and the question mark tells a mixed
    // selection apart. Two zero-weighted and one regular tracker give a pressed "ZWT?"; three
    // zero-weighted ones give a pressed "ZWT".
    const char* want = z > 0 && r > 0 ? "ZWT?" : "ZWT";
    if (std::strcmp(zwt->caption.Text(), want) != 0) Butt::SetText(zwt, want);
  }
  SetButtonChecked(panel, IDC_TRK_ZWT, z > 0 ? 1 : 0);
  Enable(panel, IDC_TRK_ZWT, n > 0);
  Enable(panel, IDC_TRK_EXACT, !D);
  Enable(panel, IDC_TRK_EDITOFF, !D);
  SetButtonChecked(panel, IDC_TRK_EDITOFF, s->ui.editOffsets ? 1 : 0);
  RefreshColour(s, panel, sel);
  RefreshErrors(s, panel, sel);
  if (HWND monitor = GetDlgItem(panel, IDC_TRK_MONITOR)) InvalidateRect(monitor, nullptr, FALSE);
}
