// The planar tracker panel (planarpanel.h).
#include "panels/planarpanel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "panels/planarmaskedit.h"
#include "panels/planaroptions.h"
#include "panels/planaroverlay.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "planar/pose/planarfit.h"
#include "planar/pose/planarpose.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/carrier.h"
#include "ui/panels/playbar.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/typedframe.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

// Control ids of the panel's dialog. Some double as action ids: PlanarPanelCommand hands the
// transport, Enable, Backwards and Done ids unchanged to DoAction, and StateTips looks up key
// bindings by the same numbers. Changing one therefore changes both the control and the action it
// reaches.
enum : int {
  kFirst = 1055, kPlay = 1057, kBack = 1060, kLast = 1064, kFrameBox = 1067, kPrevKey = 1071, kNextKey = 1075,
  kForward = 1063, kTrackerView = 1024, kDelete = 1062, kChannel = 2148, kShowRgb = 2155, kDone = 1054,
  kAutoMask = 2158, kBackwards = 1050, kEnable = 1049, kMore = 2169, kFov = 2167, kAspect = 2168, kSize3D = 2163,
  kWidth = 2161, kHeight = 2162, kAlphaBox = 2160, kStackUp = 2151, kStackDown = 2152,
};
// Messages the panel answers besides the standard ones: an edit in the frame box, spinner activity
// with its flags packed in wParam, and a request to redisplay the scene's values.
constexpr UINT kMsgEditChanged = 1471, kMsgSpinner = 1906, kMsgPanelRefresh = 4013;
constexpr UINT kEditDelete = 40035;  // the main menu's Edit > Delete
constexpr int kColUIBackground = 88, kColUIText = 89;
// Marks a tracker that has no colour of its own. PlanarPanelRefresh replaces it with a preference
// colour when it works out what the swatch shows, and the swatch command stores it to return a
// tracker to the default.
constexpr int kNoOwnColour = 0x818283;
// Bits of a motion type value. For example 97 is 1 + 0x20 + 0x40, 3-D with both field of view and
// aspect known, and 81 is 1 + 0x10 + 0x40, 3-D zoom with known aspect. The 2-D types leave the
// lowest bit clear.
constexpr int kMotion3D = 1, kMotionZoom = 0x10, kMotionKnownFov = 0x20, kMotionKnownAspect = 0x40;
constexpr const char* kCaption = "Quillmere Planar Perspective Tracker";
constexpr double kPi = 3.14159265358979323846, kDeg = kPi / 180;

// Tips by control id, ended by the {0, nullptr} row. The same rows feed the table named in
// RegisterPlanarPanelTables and the tooltip window made in Init.
const ToolTipRow kTips[] = {
    {1052, "Create new planar tracker: click top-left, top-right, bottom-right, bottom-left corners. Or use 'C'"},
    {2148, "Channel(s) used for tracking this tracker."},
    {2155, "Show the incoming RGB image in the monitor window, or only the utilized channel(s)"},
    {1062, "Delete selected trackers. If nothing selected, toggle delete-tracker mode."},
    {1054, "Trackers are done and locked, don't track further."},
    {1050, "Tracker runs forwards or backwards in shot."},
    {1049, "Tracker is enabled for this frame. Right-, shift-, or control-click to delete/truncate/remove all keys."},
    {1048, "Gain control for monitor window."},
    {1051, "Brightness control for monitor window."},
    {1045, "U-direction (horizontal) search size."},
    {1047, "V-direction (vertical) search size."},
    {2169, "Open the Planar Options panel as a floating window, with additional controls ie masking. Control-click to "
           "open Planar Tracking script bar."},
    {2150, "Tracked motion axes. T=Translate, R=Rotate, S=Scale, A=Rectangle Aspect, Z=Camera Zoom (FOV)."},
    {2156, "Type of lighting compensation applied. (More takes longer.)"},
    {2157, "Sensitivity to fine details in the image. (More takes longer.)"},
    {2168, "Width/Height ratio of tracker in 3-D. Changable only on main frame, clears all other keys and tracker "
           "history."},
    {2167, "The field of view implied by the current corner placement. If changed, clears all other keys and tracker "
           "history. NOT the 'known' value for the known-FOV motion types---see the Lens panel."},
    {2161, "'3-D Size' is the width of the planar tracker in 3-D. Height values are preferred."},
    {2162, "'3-D Size' is the height of the planar tracker in 3-D."},
    {2163, "Your on-set measured height or width of the planar tracker in 3-D (height values preferred). Controls only "
           "the scaling and 3-D distance of the tracker from the camera."},
    {2153, "Rotational search size (degrees/frame)."},
    {2154, "Scale search size (percent change/frame)."},
    {1605, "Tracker (unselected) color. Right-click for default"},
    {2158, "Enable AutoMask when the human figure is visible. With colored background, force RGB processing. Or "
           "disable AutoMask."},
    {0, nullptr},
};

// Start-up limits and formatting for one spinner. Init copies them into the control, and
// ShowSpinner later clamps scene values to the same limits.
struct SpinnerSetup {
  int id, kind;
  double minimum, maximum, step, defaultValue;
  int decimals;
};
// Angle rows are multiplied by kDeg, so those spinners hold radians: the field of view runs from
// about 0.0175 to 3.054 for 1 to 175 degrees. The 3-D size step given here is replaced in Init by
// one scaled to the scene.
const SpinnerSetup kSpinners[] = {
    {kSize3D, kSpinnerDecimal, 0, 3.4028234663852886e38, 0.005, 0, 4},
    {kAspect, kSpinnerDecimal, 0.1, 10, 0.01, 1, 4},
    {kFov, kSpinnerAngle, 1 * kDeg, 175 * kDeg, 0.01 * kDeg, 45 * kDeg, 3},
    {kPlanarSearchU, kSpinnerDecimal, 0, 1, 0.001, 0.015, 4},
    {kPlanarSearchV, kSpinnerDecimal, 0, 1, 0.001, 0.015, 4},
    {kPlanarRotationSpin, kSpinnerAngle, 0, 30 * kDeg, 0.05 * kDeg, 1 * kDeg, 3},
    {kPlanarScaleSpin, kSpinnerPercent, 0, 0.1, 0.0001, 0.005, 4},
    {kPlanarGainSpin, kSpinnerDecimal, 0, 16, 0.01, 0, 3},
    {kPlanarBrightnessSpin, kSpinnerDecimal, 0, 1, 0.01, 0, 3},
};

// Undo label for the spinner drag in progress. ApplyValue sets it with each change, and
// PlanarPanelSpinner reads it when the drag ends, possibly in a later message, which is why it
// outlives the call.
const char* gLastSpinnerLabel = "";
HWND gTips = nullptr;  // the open panel's tooltip window

// Returns a copy of the selected trackers, taken after the selection is refreshed, so callers can
// edit trackers while looping without walking a list that changes under them.
std::vector<int> Selection(QilI* s) {
  s->RefreshSelection();
  std::vector<int> out;
  for (int i = 0; i < s->SelectedCount(); ++i) out.push_back(s->GetSelected(i));
  return out;
}
// Kind 4 is the planar tracker. The selection may hold other kinds, so code that reads corners,
// motion or layers tests this first.
bool IsPlanar(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::Kind) == 4; }
int Motion(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::PlanarMotion); }
// Falls back to 1 when the shot has no positive aspect, so the pose and refit calls are never
// handed zero or a negative ratio.
double ShotAspect(QilI* s) {
  const double a = s->GetDouble(A_SHOT, s->activeShot, ShotF::ImageAspect);
  return a > 0 ? a : 1;
}
Spinner* Spin(HWND panel, int id) { return SpinnerOf(GetDlgItem(panel, id)); }
Butt* Button(HWND panel, int id) { return ButtOf(GetDlgItem(panel, id)); }
// Gives one number for both sorts of button: the index of the current choice for a button with
// several, otherwise 0 or 1. A plain button in the mixed state, -1, reads as 0.
int ButtonState(HWND panel, int id) {
  Butt* b = Button(panel, id);
  if (!b) return 0;
  return b->choiceCount > 0 ? b->choice : b->checked > 0;
}
void Enable(HWND panel, int id, bool on) {
  if (HWND w = GetDlgItem(panel, id)) EnableWindow(w, on);
}
// Shows a value or the mixed state. When mixed, the value argument is ignored and the spinner
// keeps its old number underneath; otherwise the value is clamped to the spinner's own range. A
// control absent from the dialog is passed over.
void ShowSpinner(HWND panel, int id, double value, bool mixed, bool enabled) {
  Spinner* sp = Spin(panel, id);
  if (!sp) return;
  sp->mixed = mixed ? 1 : 0;
  if (!mixed) SpinnerSetValue(sp, std::clamp(value, sp->minimum, sp->maximum));
  sp->enabled = enabled ? 1 : 0;
  EnableWindow(sp->window, enabled);
  InvalidateRect(sp->window, nullptr, FALSE);
}
// Recomputes the tracker at the current frame, so an edited setting shows its effect where the
// user is looking.
void Retrack(QilI* s, int t) { s->TrackFrame(t, s->currentFrame); }

// One value over the selection: the common one, or mixed.
template <typename F>
bool Common(const std::vector<int>& sel, F get, double* out) {
  // Returns true when the list is non-empty and get gives exactly equal values throughout. On an
  // empty list *out is left as the caller set it; on a mixed one it holds the first tracker's
  // value, so callers must check the result before trusting it.
  bool first = true, same = true;
  for (int t : sel) {
    const double v = get(t);
    if (first) *out = v;
    else if (v != *out) same = false;
    first = false;
  }
  return !first && same;
}

// The Enable, Backwards and Done buttons' tips say their state (mixed, on,
// off), translated, with the camera view's key for the button when one is
// bound. Keys: the button's name and its state's digit.
const char* const kStateTipPairs[] = {
    "Enable0", "Tracker(s) enabled or disabled on this frame",
    "Enable1", "Tracker(s) enabled on this frame",
    "Enable2", "Tracker(s) disabled on this frame",
    "Backwards0", "Track forwards or backwards through shot",
    "Backwards1", "Track backwards through the shot",
    "Backwards2", "Track forwards through the shot",
    "Done0", "Tracker(s) are done and locked, or not",
    "Done1", "Tracker(s) are done and locked",
    "Done2", "Tracker(s) are not done/locked",
    nullptr, nullptr};
const StringTable kPlanarStateTips("planarstate", kStateTipPairs);

void StateTips(HWND panel) {
  struct Tips {
    int id;
    const char* name;
  };
  static const Tips kStateTips[] = {{kEnable, "Enable"}, {kBackwards, "Backwards"}, {kDone, "Done"}};
  for (const Tips& k : kStateTips) {
    Butt* b = Button(panel, k.id);
    if (!b) continue;
    // A negative state is mixed and picks the key ending in 0, nonzero picks 1, and zero picks 2.
    // A Done button showing -1 therefore looks up "Done0".
    const int state = b->choiceCount > 0 ? b->choice : b->checked;
    const std::string name = std::string(k.name) + (state < 0 ? "0" : state ? "1" : "2");
    Str text, english;
    LookupTranslation(&kPlanarStateTips, name.c_str(), &text, &english);
    // The lookup may leave the English text empty; the built-in pairs then supply it, and it also
    // stands in for an absent translation below.
    if (english.IsEmpty())
      for (int i = 0; kStateTipPairs[i]; i += 2)
        if (name == kStateTipPairs[i]) english = kStateTipPairs[i + 1];
    if (text.IsEmpty()) text = english;
    Str key;
    // The bound key is added to both texts, so they differ afterwards only if the translation
    // itself differs.
    if (GetShortcutText(k.id, -2, &key)) {
      const std::string keyText = std::string("  [Cam: ") + key.Text() + "]";
      text.Append(keyText.c_str());
      english.Append(keyText.c_str());
    }
    // The English text shows while Shift or Ctrl is held.
    SetWindowToolTip(b->window, text.Text(), std::strcmp(text.Text(), english.Text()) ? english.Text() : nullptr);
  }
}

}  // namespace

// Rows of the motion drop-down in display order. A row index doubles as the combo box index, so
// reordering the rows changes the row that the create button picks by number.
PlanarMotionRow PlanarMotionTypes[11];

// Finds the drop-down row for a stored motion value; 33 gives row 6, for instance. Rows without
// text are skipped, so a table not yet filled does not match the value 0. The -1 for an unknown
// value clears the combo box when sent as its selection.
int PlanarMotionRowOf(int value) {
  for (int r = 0; r < 11; ++r)
    if (PlanarMotionTypes[r].value == value && PlanarMotionTypes[r].text) return r;
  return -1;
}

void GoToFrameBoxFrame(QilI* s, HWND panel, int id) {
  GoToTypedFrame(s, panel, id);
}

// Must run before the panel opens: it fills PlanarMotionTypes, from which Init builds the motion
// drop-down, and registers the dialog procedure with the carrier.
void RegisterPlanarPanelTables() {
  static ToolTipTable table("planarpan", kTips);
  static const PlanarMotionRow rows[11] = {
      {0, "2D T"}, {2, "2D TS"}, {4, "2D TR"}, {6, "2D TRS"}, {14, "2D TRSA"}, {1, "3D Perspective"},
      {33, "3D Known FOV"}, {17, "3D Zoom"}, {65, "3D Known Aspect"}, {97, "3D Known FOV, Aspect"},
      {81, "3D Zoom, Known Aspect"},
  };
  std::copy(rows, rows + 11, PlanarMotionTypes);
  SetCarrierPanelProc(kPlanarPanelIndex, PlanarPanelProc);
}

// Shows the selected planar trackers' common value in one drop-down, ignoring other kinds of
// tracker in the selection. Detail, lighting and alpha store the row index itself, while motion is
// translated through PlanarMotionRowOf.
void UpdatePlanarDropdown(QilI* s, HWND panel, int id, int disable) {
  int field = 0;
  switch (id) {
    case kPlanarMotionBox: field = TrkF::PlanarMotion; break;
    case kPlanarDetailBox: field = TrkF::PlanarDetail; break;
    case kPlanarLightingBox: field = TrkF::PlanarLighting; break;
    case kAlphaBox: field = TrkF::PlanarAlpha; break;
    default: QM_ASSERT(!"a planar drop-down"); return;
  }
  HWND box = GetDlgItem(panel, id);
  if (!box) return;
  std::vector<int> planar;
  for (int t : Selection(s))
    if (IsPlanar(s, t)) planar.push_back(t);
  // With no planar tracker selected, the box is usable just while the create button is down. Its
  // row is left alone, so settings picked for the tracker about to be created survive a refresh.
  if (planar.empty()) {
    Butt* create = Button(panel, kPlanarCreateButton);
    EnableWindow(box, create && create->checked > 0);
    return;
  }
  double v = 0;
  // Stays -1 when the trackers disagree, which leaves the combo box blank.
  int row = -1;
  if (Common(planar, [&](int t) { return static_cast<double>(s->GetInt(A_TRACKER, t, field)); }, &v))
    row = id == kPlanarMotionBox ? PlanarMotionRowOf(static_cast<int>(v)) : static_cast<int>(v);
  SendMessage(box, CB_SETCURSEL, row, 0);
  EnableWindow(box, !disable);
}

// Pulls the scene's state into the controls. The locked state is worked out first because most of
// the later enabling depends on it, and the drop-downs come before the 3-D values because the
// aspect spinner reads the motion box's row when no 3-D tracker is selected.
void PlanarPanelRefresh(QilI* s, HWND panel) {
  if (Butt* del = Button(panel, kDelete)) del->checked = s->ui.deleteTrkMode ? 1 : 0;
  // The box shows the frame in the shot's display numbering: frame 10 with an offset of 1 reads
  // 11.
  Str frame;
  frame.Printf("%d", s->currentFrame + s->GetShotFrameUIOffset(s->activeShot));
  SetDlgItemText(panel, kFrameBox, frame.Text());
  const std::vector<int> sel = Selection(s);
  const int f = s->currentFrame;
  // Each button's state over the selection; mixed shows none.
  auto state = [&](int id, auto get) {
    Butt* b = Button(panel, id);
    if (!b) return false;
    double value = 0;
    const bool common = Common(sel, get, &value);
    // An empty selection shows as 0 and a mixed one as -1, the value StateTips later turns into
    // the mixed tip.
    const int shown = sel.empty() ? 0 : common ? static_cast<int>(value) : -1;
    if (b->choiceCount > 0) b->choice = shown;
    else b->checked = shown;
    InvalidateRect(b->window, nullptr, FALSE);
    // True just for a shared nonzero value. For Done this means the whole selection is locked; a
    // mixture of locked and unlocked trackers leaves the controls enabled.
    return common && value != 0;
  };
  const bool done = state(kDone, [&](int t) { return static_cast<double>(s->IsDone(t)); });
  state(kEnable, [&](int t) { return static_cast<double>(s->IsEnabled(t, f)); });
  state(kBackwards, [&](int t) { return static_cast<double>(s->IsBackward(t)); });
  state(kChannel, [&](int t) { return static_cast<double>(s->GetInt(A_TRACKER, t, TrkF::Channel)); });
  state(kAutoMask, [&](int t) { return static_cast<double>(s->GetInt(A_TRACKER, t, TrkF::PlanarAutoMask)); });
  if (Butt* rgb = Button(panel, kShowRgb)) rgb->choice = TheToolSettings.showPlanarRgb ? 1 : 0;
  for (int id : {kEnable, kBackwards, kChannel, kAutoMask}) Enable(panel, id, !done && !sel.empty());
  auto show = [&](int id, auto get, bool enabled) {
    double value = 0;
    const bool common = Common(sel, get, &value);
    ShowSpinner(panel, id, value, !common, enabled);
  };
  // Search size is stored as a pair, so both spinners read the two values and each keeps its own.
  show(kPlanarSearchU, [&](int t) { double u, w; s->GetSearchSize(t, f, &u, &w); return u; }, !done);
  show(kPlanarSearchV, [&](int t) { double u, w; s->GetSearchSize(t, f, &u, &w); return w; }, !done);
  show(kPlanarRotationSpin, [&](int t) { return s->GetDouble(A_TRACKER, t, TrkF::PlanarRotTolerance); }, !done);
  show(kPlanarScaleSpin, [&](int t) { return s->GetDouble(A_TRACKER, t, TrkF::PlanarScaleTolerance); }, !done);
  // The spinner works in powers of two, inverted: a stored gain of 0.25 shows as 2, and ApplyValue
  // turns 2 back into 0.25. A gain of zero or less shows 0 because it has no logarithm. Gain and
  // brightness stay usable on locked trackers.
  show(kPlanarGainSpin, [&](int t) {
    const double g = s->GetDouble(A_TRACKER, t, TrkF::Gain);
    return g > 0 ? -std::log2(g) : 0.0;
  }, true);
  show(kPlanarBrightnessSpin, [&](int t) { return s->GetDouble(A_TRACKER, t, TrkF::Brightness); }, true);
  for (int id : {kPlanarMotionBox, kPlanarDetailBox, kPlanarLightingBox}) UpdatePlanarDropdown(s, panel, id, done);
  // The 3-D values: only 3-D planar trackers have them.
  std::vector<int> threeD;
  // Either flag is raised by a single eligible tracker, so a spinner may be live although some
  // selected trackers will ignore it; Refittable makes the matching decision per tracker when the
  // value is applied.
  bool fovOn = false, aspectOn = false;
  for (int t : sel) {
    if (!IsPlanar(s, t) || !(Motion(s, t) & kMotion3D)) continue;
    threeD.push_back(t);
    // A locked tracker still contributes its values to the display but cannot enable the spinners.
    if (s->IsDone(t)) continue;
    const bool atMain = s->GetInt(A_TRACKER, t, TrkF::PlanarMainFrame) == f;
    aspectOn |= atMain;
    // A zoom tracker's field of view can be edited on any frame. Other 3-D types allow it at their
    // main frame alone, and not when it is already known.
    fovOn |= (Motion(s, t) & kMotionZoom) || (!(Motion(s, t) & kMotionKnownFov) && atMain);
  }
  if (!threeD.empty()) {
    double fov = 0;
    // The scene is asked for the pose at this frame; just the field of view is kept.
    const bool commonFov = Common(threeD, [&](int t) {
      double value = 0, w, h;
      s->GetPlanar3DPose(t, f, 1, nullptr, &value, &w, &h);
      return value;
    }, &fov);
    ShowSpinner(panel, kFov, fov, !commonFov, fovOn);
    double aspect = 0;
    const bool commonAspect = Common(threeD, [&](int t) { return s->GetPlanarAspect(t, f); }, &aspect);
    ShowSpinner(panel, kAspect, aspect, !commonAspect, aspectOn);
  } else {
    ShowSpinner(panel, kFov, 0, true, false);
    Butt* create = Button(panel, kPlanarCreateButton);
    // With no 3-D tracker to show, the motion box tells what would be created next. The aspect
    // spinner opens in create mode when that type is 3-D with known aspect, such as row 8 with
    // value 65.
    const int row = static_cast<int>(SendDlgItemMessage(panel, kPlanarMotionBox, CB_GETCURSEL, 0, 0));
    const int value = row >= 0 && row < 11 ? PlanarMotionTypes[row].value : -1;
    ShowSpinner(panel, kAspect, 1, true,
                create && create->checked > 0 && value >= 0 && (value & kMotion3D) && (value & kMotionKnownAspect));
  }
  // One signed field carries both the size and its meaning: positive is a height, negative a
  // width. The spinner shows the magnitude and the two check boxes show the sign, so -2.5 appears
  // as 2.5 with width checked.
  double height = 0;
  const bool commonHeight =
      Common(threeD, [&](int t) { return s->GetDouble(A_TRACKER, t, TrkF::Planar3DHeight); }, &height);
  if (threeD.empty()) {
    ShowSpinner(panel, kSize3D, 0, true, false);
    CheckDlgButton(panel, kWidth, 0);
    CheckDlgButton(panel, kHeight, 0);
    Enable(panel, kWidth, false);
    Enable(panel, kHeight, false);
  } else {
    ShowSpinner(panel, kSize3D, std::fabs(height), !commonHeight, true);
    CheckDlgButton(panel, kWidth, commonHeight && height < 0);
    // A height of zero, or a mixed selection, checks neither box.
    CheckDlgButton(panel, kHeight, commonHeight && height > 0);
    Enable(panel, kWidth, true);
    Enable(panel, kHeight, true);
  }
  if (HWND sw = GetDlgItem(panel, kPlanarSwatch)) {
    EnableWindow(sw, !sel.empty());
    // The view flag in bit 8 chooses which of the two colours is displayed. The swatch command
    // tests the same bit, so what is edited is what is shown.
    const int field = (s->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color;
    double colour = kNoOwnColour;
    auto shown = [&](int t) {
      // A tracker without its own colour displays the preference it would be drawn from: one for
      // zero-weighted trackers, otherwise one of two chosen by the sign of its blip source.
      const int c = s->GetInt(A_TRACKER, t, field);
      if (c != kNoOwnColour) return static_cast<double>(c);
      if (s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) return static_cast<double>(PrefColor(114));
      return static_cast<double>(PrefColor(s->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0 ? 10 : 115));
    };
    // Common leaves the first tracker's colour behind when they differ, so it must be overwritten
    // with the marker.
    if (!Common(sel, shown, &colour)) colour = kNoOwnColour;
    SetSwatchColor(sw, static_cast<COLORREF>(colour));
  }
  Enable(panel, kShowRgb, sel.size() == 1 && IsPlanar(s, sel[0]));
  // Has to follow the button updates above, since the tips are chosen from the states just stored
  // in the buttons.
  StateTips(panel);
  if (HWND view = GetDlgItem(panel, kTrackerView)) InvalidateRect(view, nullptr, FALSE);
}

namespace {

// Applies one integer setting to the selection as a single undo step. Where asked, each tracker is
// re-tracked straight after its own change, inside the same step, so undo takes back the setting
// and the new result together.
void SetEach(QilI* s, const char* label, bool retrack, void (*set)(QilI*, int, int), int value) {
  s->Begin(QM_BEGIN_TAG);
  for (int t : Selection(s)) {
    set(s, t, value);
    if (retrack) Retrack(s, t);
  }
  s->Accept(label);
}

void DeleteEnableKeys(QilI* s) {
  // Control is tested before Shift, so with both held mode 8 is used. A plain request passes 0.
  const int mode = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 8 : (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 4 : 0;
  s->Begin(QM_BEGIN_TAG);
  for (int t : Selection(s)) {
    // A locked tracker is skipped and the rest of the selection still processed.
    if (s->RefuseLocked(t)) continue;
    BinKeys k;
    k.Attach(s, A_TRACKER, t, TrkF::Enable);
    k.DeleteKeys(s->currentFrame, mode, s->IsBackward(t));
  }
  s->Accept("Delete tracker enable keys");
}

// The motion type of the drop-down row for every selected planar tracker;
// Cancel in either question leaves nothing.
void ChangeMotion(QilI* s, HWND panel, int row) {
  // CB_GETCURSEL gives -1 when nothing is chosen, which must not index the 11-row table.
  if (row < 0 || row > 10) return;
  const int value = PlanarMotionTypes[row].value;
  const double a = ShotAspect(s);
  const int f = s->currentFrame;
  std::string infeasible, adjust;
  std::vector<int> adjusted;
  // The step is opened before the questions are asked, so the trackers are already changed while a
  // message box is up. Each Cancel answer must therefore roll the step back before returning.
  s->Begin(QM_BEGIN_TAG);
  for (int t : Selection(s)) {
    if (!IsPlanar(s, t)) continue;
    s->SetPlanarMotionType(t, value);
    // A tracker with no key frame found from here keeps its new motion type, but there are no
    // corners to retrack or test.
    const int c = s->FindPlanarKeyFrame(t, f);
    if (c < 0) continue;
    // The old track and corners were made under the previous motion type, so they are dropped. The
    // key frame is tracked first and then the current frame, if different.
    s->ClearTrack(t);
    s->ClearPlanarCorners(t);
    s->TrackFrame(t, c);
    if (c != f) s->TrackFrame(t, f);
    if (!(value & kMotion3D)) continue;
    double uv[8];
    // Corners are packed as x, y pairs in corner order, the layout the pose functions take: corner
    // 2 occupies uv[4] and uv[5].
    for (int k = 0; k < 4; ++k) {
      const Point p = s->GetPlanarCornerKey(k, t, c);
      uv[2 * k] = p.x;
      uv[2 * k + 1] = p.y;
    }
    PlanarPose pose;
    Str name;
    s->GetString(&name, A_TRACKER, t, TrkF::Name);
    // Sorts the tracker into one of two name lists: corners with no 3-D pose go to infeasible, the
    // others to adjust. The address comparisons below tell which list was picked.
    std::string& list = PlanarPoseFromCorners(uv, a, &pose) == kPoseNone ? infeasible : adjust;
    // 0x60 covers the two known bits. A feasible tracker of type 1 or 17 has no known value to
    // match and is not listed; types 33, 65, 97 and 81 are.
    if (&list == &adjust && !(value & 0x60)) continue;
    if (!list.empty()) list += ", ";
    list += name.Text();
    if (&list == &adjust) adjusted.push_back(t);
  }
  if (!infeasible.empty()) {
    const std::string text = "The following tracker(s) MUST have a corner manually moved to give them feasible 3-D "
                             "configuration: " + infeasible +
                             ". \rTracking of these trackers will be DISABLED until  this is done.";
    // 0x31 is a warning box with OK and Cancel. OK keeps the new motion type even for the
    // infeasible trackers.
    if (MessageBox(s->mainWindow, text.c_str(), kCaption, 0x31) == IDCANCEL) {
      s->Cancel();
      return;
    }
  }
  if (!adjust.empty()) {
    const std::string text = "Automatically adjust the keyed corners of the following known-FOV or known-aspect "
                             "trackers accordingly: " + adjust +
                             "? This is necessary to avoid creating a glitch in the tracker's 3D path.";
    // 0x33 is a warning box with Yes, No and Cancel. No keeps the motion change and leaves the
    // corners where they are.
    const int answer = MessageBox(s->mainWindow, text.c_str(), kCaption, 0x33);
    if (answer == IDCANCEL) {
      s->Cancel();
      return;
    }
    if (answer == IDYES) {
      for (int t : adjusted) {
        const int d = s->GetInt(A_TRACKER, t, TrkF::PlanarMainFrame);
        double fov = 0, aspect = 0;
        // Trackers with no main frame, or whose field of view and aspect cannot be obtained, keep
        // their corners without stopping the others.
        if (d < 0 || !s->GetPlanarFOVAspect(t, d, &fov, &aspect, a)) continue;
        double uv[8];
        for (int k = 0; k < 4; ++k) {
          const Point p = s->GetPlanarCornerKey(k, t, d);
          uv[2 * k] = p.x;
          uv[2 * k + 1] = p.y;
        }
        // The corners are written back just when the fit succeeds, then the main frame is tracked
        // before the current one, as above.
        if (!PlanarSetFOVAspect(uv, fov, aspect, a)) continue;
        for (int k = 0; k < 4; ++k) s->SetPlanarCornerKey(k, t, d, Point{uv[2 * k], uv[2 * k + 1]});
        s->TrackFrame(t, d);
        if (d != f) s->TrackFrame(t, f);
      }
    }
  }
  s->Accept("Planar motion type");
}

// The stacking order: the tracker swaps layers with its neighbour.
void Restack(QilI* s, bool up) {
  const std::vector<int> sel = Selection(s);
  if (sel.size() != 1 || !IsPlanar(s, sel[0])) return;
  auto layer = [&](int t) {
    int64_t l = 0;
    // The type is checked before reading, so a tracker that has no layer stored as a long counts
    // as layer 0.
    if (s->GetSafeType(A_TRACKER, t, TrkF::PlanarLayer) == DT_LONG)
      s->Get(DT_LONG, &l, sizeof l, A_TRACKER, t, TrkF::PlanarLayer);
    return l;
  };
  const int me = sel[0];
  const int64_t mine = layer(me);
  int other = -1;
  int64_t best = 0;
  const int obj = s->activeObject.row;
  for (int k = 0, n = s->GetCount(A_OBJ, obj, ObjF::Trackers); k < n; ++k) {
    const int t = s->GetInt(A_OBJ, obj, ObjF::Trackers, k);
    if (t == me || !IsPlanar(s, t)) continue;
    const int64_t l = layer(t);
    // Going up, the smallest layer above mine wins; going down, the largest below. The comparisons
    // are strict, so a tracker on the same layer is not taken as a neighbour.
    if (up ? (l > mine && (other < 0 || l < best)) : (l < mine && (other < 0 || l > best))) {
      other = t;
      best = l;
    }
  }
  // Already at the end of the stack: returning before Begin avoids an empty undo step.
  if (other < 0) return;
  s->Begin(QM_BEGIN_TAG);
  // best holds the neighbour's old layer and mine this tracker's, both read before either write,
  // so no temporary is needed.
  s->Set(DT_LONG, &best, sizeof best, A_TRACKER, me, TrkF::PlanarLayer);
  s->Set(DT_LONG, &mine, sizeof mine, A_TRACKER, other, TrkF::PlanarLayer);
  s->Accept(up ? "Move planar up in stack" : "Move planar down in stack");
}

// The Options panel's tracker list: rows are the active object's planar
// trackers, front-most first.
void PlanarListCommand(QilI* s, HWND panel, int code) {
  // The layer list is rebuilt at each command, so the row is matched to the scene as it is now.
  // The range check also covers -1, no row selected.
  Tab<TrackerAccess::PlanarLayerEntry> layers;
  s->ListPlanarLayers(s->activeObject.row, &layers);
  const int row = static_cast<int>(SendDlgItemMessage(panel, kPlanarOptList, LB_GETCURSEL, 0, 0));
  if (row < 0 || row >= layers.Count()) return;
  const int t = layers[row].tracker;
  // Codes 1 and 2 are the list box's standard selection-change and double-click notices: one
  // selects the tracker, the other renames it. Code 30 deletes it.
  if (code == 1) {
    s->Begin(QM_BEGIN_TAG);
    s->DeselectAll();
    s->SetSelected(t, 1);
    s->Accept("Select planar tracker");
  } else if (code == 2) {
    Str name;
    s->GetString(&name, A_TRACKER, t, TrkF::Name);
    // The dialog runs before the undo step opens, so cancelling it has nothing to roll back.
    if (!RunNameDialog(s->mainWindow ? s->mainWindow : panel, "Set Name", &name)) return;
    s->Begin(QM_BEGIN_TAG);
    s->SetName(t, name.Text());
    s->Accept("Set tracker name");
  } else if (code == 30) {
    Tab<int> rows;
    rows.Add(t);
    s->Begin(QM_BEGIN_TAG);
    DeleteTrackers(s, &rows);
    s->Accept("Delete tracker");
  }
}

// Switches what the stored size means by flipping its sign, leaving the number alone: a height of
// 2.5 becomes -2.5, a width of 2.5. Sizes already of the wanted kind, and zero, are skipped.
void SizeSign(QilI* s, bool toWidth) {
  s->Begin(QM_BEGIN_TAG);
  for (int t : Selection(s)) {
    const double h = s->GetDouble(A_TRACKER, t, TrkF::Planar3DHeight);
    if (toWidth ? h > 0 : h < 0) s->SetDouble(-h, A_TRACKER, t, TrkF::Planar3DHeight);
  }
  s->Accept(toWidth ? "Set to width controls" : "Set to height controls");
}

}  // namespace

// Routes a control's notification to its edit and then refreshes the views, whichever branch ran.
// Here code is the high word of WM_COMMAND, so its meaning depends on the control: 0 is a plain
// click for a button, 1 a changed selection for a combo box.
void PlanarPanelCommand(QilI* s, HWND panel, int id, int code) {
  switch (id) {
    case kEnable:
      // A plain click goes to the Enable action; other codes remove enable keys, with the held
      // modifier deciding how many.
      if (code == 0)
        DoAction(s, id, 0);
      else
        DeleteEnableKeys(s);
      break;
    case kBackwards: case kDone: case kFirst: case kBack: case kForward: case kLast: case kPrevKey: case kNextKey:
      DoAction(s, id, 0);
      break;
    case kPlay:
      // Code 2 during playback in state 1 moves to state 2 and marks the button to swallow its
      // release, so that the release does not count as a further click.
      if (code == 2) {
        if (s->playState == 1) {
          if (Butt* b = Button(panel, kPlay)) b->swallowRelease = 1;
          s->playState = 2;
        }
      } else {
        // The play bar's button decides whether the action plays or stops.
        if (s->playBar && GetDlgItem(s->playBar, kPlay))
          CheckDlgButton(s->playBar, kPlay, IsDlgButtonChecked(panel, kPlay) ? BST_CHECKED : BST_UNCHECKED);
        DoAction(s, kPlay, 0);
      }
      break;
    case kPlanarCreateButton: {
      Butt* b = Button(panel, kPlanarCreateButton);
      // Entering create mode with nothing selected resets the drop-downs for a new tracker. Row 5
      // of the motion table is "3D Perspective"; detail and lighting take their first rows.
      if (b && b->checked > 0 && s->SelectedCount() == 0) {
        s->ui.deleteTrkMode = 0;
        SendDlgItemMessage(panel, kPlanarMotionBox, CB_SETCURSEL, 5, 0);
        SendDlgItemMessage(panel, kPlanarDetailBox, CB_SETCURSEL, 0, 0);
        SendDlgItemMessage(panel, kPlanarLightingBox, CB_SETCURSEL, 0, 0);
        for (int box : {kPlanarMotionBox, kPlanarDetailBox, kPlanarLightingBox}) Enable(panel, box, true);
      }
      break;
    }
    case kDelete:
      // Whatever is selected, trackers, meshes or another item, goes by the
      // main menu's Delete; with nothing selected the button is a mode.
      if (s->SelectedCount() > 0 || s->GetSafeCount(A_SCENE, ScnF::MultiSelection) > 0) {
        if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kEditDelete, 0);
      } else if (Thing* other = GetSelectionThing(s)) {
        delete other;
        if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kEditDelete, 0);
      } else {
        // Delete mode and the create button exclude each other: this releases create, and the
        // create branch clears delete mode.
        if (Butt* b = Button(panel, kPlanarCreateButton)) b->checked = 0;
        s->ui.deleteTrkMode = !s->ui.deleteTrkMode;
      }
      break;
    case kPlanarSwatch: {
      // Code 0 takes the colour chosen in the swatch; another code resets the swatch and the
      // selected trackers to the default marker.
      int colour = code == 0 ? static_cast<int>(GetSwatchColor(GetDlgItem(panel, id))) : kNoOwnColour;
      if (code != 0) SetSwatchColor(GetDlgItem(panel, id), kNoOwnColour);
      const int field = (s->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color;
      s->Begin(QM_BEGIN_TAG);
      for (int t : Selection(s)) s->SetInt(colour, A_TRACKER, t, field);
      s->Accept("Tracker Color");
      break;
    }
    case kChannel:
      // The button's choice index is stored directly as the channel, so the order of the icons in
      // SetUpButtons fixes what each number means.
      SetEach(s, "Planar Channel", true, [](QilI* q, int t, int v) { q->SetTrackChannel(t, v); },
              ButtonState(panel, id));
      break;
    // A display setting of the tool rather than of a tracker, so it opens no undo step.
    case kShowRgb: TheToolSettings.showPlanarRgb = ButtonState(panel, id); break;
    case kAutoMask:
      SetEach(s, "Planar AutoMask enable", true, [](QilI* q, int t, int v) { q->SetPlanarAutoMask(t, v); },
              ButtonState(panel, id));
      break;
    case kPlanarMotionBox:
      // Acts on code 1, the selection change, so opening or closing the list does not clear any
      // track.
      if (code == 1) ChangeMotion(s, panel, static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0)));
      break;
    case kPlanarDetailBox:
      if (code == 1)
        SetEach(s, "Planar Detail", true, [](QilI* q, int t, int v) { q->SetPlanarDetail(t, v); },
                static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0)));
      break;
    case kPlanarLightingBox:
      if (code == 1)
        SetEach(s, "Planar Lighting", true, [](QilI* q, int t, int v) { q->SetPlanarLighting(t, v); },
                static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0)));
      break;
    case kAlphaBox:
      if (code == 1)
        SetEach(s, "Alpha polarity", true, [](QilI* q, int t, int v) { q->SetPlanarAlphaPolarity(t, v); },
                static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0)));
      break;
    case kWidth: SizeSign(s, true); break;
    case kHeight: SizeSign(s, false); break;
    case kStackUp: Restack(s, true); break;
    case kStackDown: Restack(s, false); break;
    case kMore: PlanarMoreButton(s, panel, (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0); break;
    case kPlanarOptList: PlanarListCommand(s, panel, code); break;
    // Ids this panel does not know are passed on to the masking commands.
    default: PlanarMaskCommand(s, id); break;
  }
  UpdateAllViews(s, 0);
}

namespace {

// The corners at the frame refitted to the field of view and aspect, keyed
// there alone (every other corner key and the track cleared).
void Refit(QilI* s, int t, double fov, double aspect) {
  // The corners are read and refitted in a local array first, because the clearing below would
  // destroy them. If the fit fails the function returns with the tracker unchanged.
  const int f = s->currentFrame;
  double uv[8];
  for (int k = 0; k < 4; ++k) {
    const Point p = s->GetPlanarCornerKey(k, t, f);
    uv[2 * k] = p.x;
    uv[2 * k + 1] = p.y;
  }
  if (!PlanarSetFOVAspect(uv, fov, aspect, ShotAspect(s))) return;
  // All clearing comes before the four writes; the other way round, the freshly set corners would
  // be wiped too.
  s->DeletePlanarKeys(t, f, 8);
  s->ClearTrack(t);
  s->ClearPlanarCorners(t);
  for (int k = 0; k < 4; ++k) s->SetPlanarCornerKey(k, t, f, Point{uv[2 * k], uv[2 * k + 1]});
}

// Tells whether a new aspect or field of view may move the corners at this frame. Aspect needs the
// main frame; field of view needs it too unless the type zooms. Locked, 2-D and non-planar
// trackers are refused.
bool Refittable(QilI* s, int t, bool forFov) {
  if (!IsPlanar(s, t) || !(Motion(s, t) & kMotion3D) || s->IsDone(t)) return false;
  const bool atMain = s->GetInt(A_TRACKER, t, TrkF::PlanarMainFrame) == s->currentFrame;
  if (!forFov) return atMain;
  return (atMain && !(Motion(s, t) & kMotionKnownFov)) || (Motion(s, t) & kMotionZoom);
}

// Applies the spinner's value to one tracker; false when it is not re-tracked.
bool ApplyValue(QilI* s, HWND panel, int id, int t, double v) {
  const int f = s->currentFrame;
  switch (id) {
    case kPlanarRotationSpin: s->SetPlanarRotationTolerance(t, v); gLastSpinnerLabel = "Set Rotation Search Range"; return true;
    case kPlanarScaleSpin: s->SetPlanarScaleTolerance(t, v); gLastSpinnerLabel = "Set Scale Search Range"; return true;
    case kSize3D:
      // The width box decides the sign of the stored size, following the convention that a
      // negative height is a width.
      s->SetDouble(IsDlgButtonChecked(panel, kWidth) ? -v : v, A_TRACKER, t, TrkF::Planar3DHeight);
      gLastSpinnerLabel = "Set planar 3D width or height";
      return false;
    case 2164: s->SetPlanarAutoThreshold(t, v); gLastSpinnerLabel = "Set Auto-Mask Difference"; return true;
    case 2165: s->SetPlanarAutoCoverage(t, v); gLastSpinnerLabel = "Set Auto-Mask Coverage"; return true;
    case 2166: s->SetPlanarAutoSpread(t, v); gLastSpinnerLabel = "Set Auto-Mask Spread"; return true;
    case kFov: {
      gLastSpinnerLabel = "Set Planar FOV";
      if (!Refittable(s, t, true)) return true;
      double fov = 0, aspect = 0;
      // The current aspect is read so that just the field of view changes. The aspect case below
      // does the reverse, keeping the field of view.
      s->GetPlanarFOVAspect(t, f, &fov, &aspect, ShotAspect(s));
      Refit(s, t, v, aspect);
      return true;
    }
    case kAspect: {
      gLastSpinnerLabel = "Set Planar Aspect";
      s->SetAspect(t, f, v);
      if (!Refittable(s, t, false)) return true;
      double fov = 0, aspect = 0;
      s->GetPlanarFOVAspect(t, f, &fov, &aspect, ShotAspect(s));
      Refit(s, t, fov, v);
      return true;
    }
    case kPlanarSearchU: case kPlanarSearchV: {
      double u, w;
      // Both sizes are set together, so the one not being edited is read first and written back
      // unchanged.
      s->GetSearchSize(t, f, &u, &w);
      if (id == kPlanarSearchU) u = v; else w = v;
      s->SetSearchSize(t, f, u, w);
      gLastSpinnerLabel = id == kPlanarSearchU ? "Set X Search Size" : "Set Y Search Size";
      return true;
    }
    // Inverse of the refresh's conversion: a spinner value of 1 stores a gain of 0.5, and 0 stores
    // 1.
    case kPlanarGainSpin: s->SetDouble(std::exp2(-v), A_TRACKER, t, TrkF::Gain); gLastSpinnerLabel = "Gain"; return false;
    case kPlanarBrightnessSpin: s->SetDouble(v, A_TRACKER, t, TrkF::Brightness); gLastSpinnerLabel = "Brightness"; return false;
    default: return false;
  }
}

}  // namespace

// Turns a spinner gesture into one undo step. Flag 1 opens it, 2 applies a value, 4 accepts it, 8
// cancels and 16 deletes search keys. One message may carry several flags, so they are handled in
// that order.
void PlanarPanelSpinner(QilI* s, HWND panel, int id, int flags, Spinner* spinner) {
  if (flags == 8) {
    // Cancels just when a step is open, so a stray cancel message has nothing to undo; the views
    // are refreshed either way.
    if (s->holding == 1) s->Cancel();
    UpdateAllViews(s, 0);
    return;
  }
  if (flags & 1) s->Begin(QM_BEGIN_TAG);
  // The holding test makes changes wait for an open step, so values arriving after a cancel are
  // ignored.
  if ((flags & 2) && spinner && s->holding == 1)
    for (int t : Selection(s))
      if (ApplyValue(s, panel, id, t, spinner->value)) Retrack(s, t);
  if ((flags & 4) && s->holding == 1) s->Accept(gLastSpinnerLabel);
  if ((flags & 16) && (id == kPlanarSearchU || id == kPlanarSearchV)) {
    // Control contributes 8 and Shift 4 to the mode; with neither it is 0. This runs in a step of
    // its own, separate from a drag.
    const int mode = ((GetKeyState(VK_CONTROL) & 0x8000) ? 8 : 0) + ((GetKeyState(VK_SHIFT) & 0x8000) ? 4 : 0);
    s->Begin(QM_BEGIN_TAG);
    for (int t : Selection(s)) {
      s->DeleteSearchKeys(t, s->currentFrame, mode);
      Retrack(s, t);
    }
    s->Accept("Delete search key(s)");
  }
  UpdateAllViews(s, 0);
}

namespace {

// The scene pointer lives in the window's user data. It is null before Init stores it and after
// WM_DESTROY clears it, and PlanarPanelProc tests for both.
QilI* SceneOf(HWND panel) { return reinterpret_cast<QilI*>(GetWindowLongPtr(panel, GWLP_USERDATA)); }

// The icon buttons: their cell of the panels' icon sheet, or the cells of
// their states by state.
void SetUpButtons(HWND panel) {
  // A row gives either a fixed icon or a list of state icons. One of them must be present, because
  // the loop takes the first state when icon is -1. The position in states is the value the button
  // reports.
  struct Row {
    int id;
    std::vector<int> states;
    bool toggles;
    int icon = -1;
  };
  const Row rows[] = {
      {kPlanarCreateButton, {}, true, kIconCreate},
      {kDelete, {}, true, kIconDelete},
      {kEnable, {kIconOff, kIconOn}, false},
      {kBackwards, {kIconForwards, kIconBackwards}, false},
      {kDone, {kIconUnlocked, kIconLocked}, false},
      {kChannel, {kIconRgb, kIconRed, kIconGreen, kIconBlue, kIconLuma, kIconAlpha}, false},
      {kShowRgb, {kIconOneChannel, kIconAllChannels}, false},
      {kAutoMask, {kIconMaskOff, kIconMaskOn, kIconMaskRgb}, false},
      {kMore, {}, false, kIconMore},
  };
  for (const Row& r : rows) {
    GivePanelIcon(panel, r.id, r.icon >= 0 ? r.icon : r.states.front());
    Butt* b = Button(panel, r.id);
    if (!b) continue;
    b->toggles = r.toggles ? 1 : 0;
    for (int cell : r.states) Butt::AddIconChoice(b, cell);
    // These two buttons have more than two states, so they open a flyout to pick from.
    b->opensFlyout = (r.id == kChannel || r.id == kAutoMask) ? 1 : 0;
  }
}

void Init(HWND panel, QilI* s) {
  // Stored first, so that messages sent to the panel during the rest of the set-up find their
  // scene.
  SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  s->panelWindows[kPlanarPanelIndex] = panel;
  AdjustDialogOnOpen(panel, kPlanarPanelTemplate);
  if (HWND view = GetDlgItem(panel, kTrackerView)) {
    RECT r;
    GetWindowRect(view, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(panel, &tl);
    // The tracker view is made square by its shorter side, keeping its top-left corner: 200 by 150
    // becomes 150 by 150. The corner is converted to panel coordinates because MoveWindow on a
    // child expects them.
    const int w = r.right - r.left, h = r.bottom - r.top, side = std::min(w, h);
    if (w != h) MoveWindow(view, tl.x, tl.y, side, side, TRUE);
  }
  SetUpButtons(panel);
  for (const SpinnerSetup& k : kSpinners) {
    Spinner* sp = Spin(panel, k.id);
    if (!sp) continue;
    sp->kind = k.kind;
    sp->minimum = sp->softMinimum = k.minimum;
    sp->maximum = sp->softMaximum = k.maximum;
    sp->step = k.step;
    if (k.id == kSize3D) {
      // One step is 0.005 of the active object's world size, so a world size of 100 steps by 0.5.
      // A size of zero or less counts as 1, which keeps the spinner from getting a zero step.
      const double world = s->GetDouble(A_OBJ, s->activeObject.row, ObjF::WorldSize);
      sp->step = 0.005 * (world > 0 ? world : 1);
    }
    sp->defaultValue = k.defaultValue;
    sp->decimals = k.decimals;
    SpinnerSetValue(sp, k.defaultValue);
  }
  if (HWND sw = GetDlgItem(panel, kPlanarSwatch)) {
    SetSwatchColor(sw, kNoOwnColour);
    SetSwatchChooserOwner(sw, s->mainWindow ? s->mainWindow : panel);
  }
  // Strings go in by table order, because ChangeMotion uses the selected index to look up the row.
  for (const PlanarMotionRow& r : PlanarMotionTypes)
    if (r.text) SendDlgItemMessage(panel, kPlanarMotionBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.text));
  // The index of each string is what gets stored in the tracker, so new entries belong at the end.
  for (const char* t : {"Low", "Medium", "High"})
    SendDlgItemMessage(panel, kPlanarDetailBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  for (const char* t : {"None", "Uniform"})
    SendDlgItemMessage(panel, kPlanarLightingBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  UpdatePlayBar(s, panel, 0);
  s->trackingMode = 1;
  InstallPlanarOverlay(s, panel);
  gTips = CreateDialogToolTips(s, kTips, panel, 1);
  // Comes after the spinners have their ranges and the lists their strings; clamping and row
  // selection need both.
  PlanarPanelRefresh(s, panel);
  // The Options panel floated by More comes back with this panel.
  if (PlanarOptionsReopen && s->floatPanel == 0 && !s->panelWindows[kPlanarOptionsIndex])
    PostMessage(panel, WM_COMMAND, MAKEWPARAM(kMore, 1), 0);
  UIEventNotes::Post(kPlanarPanelTemplate, panel, 4);
}

}  // namespace

INT_PTR PlanarPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(hwnd, reinterpret_cast<QilI*>(lParam));
    return TRUE;
  }
  // Windows sends messages both before WM_INITDIALOG and after WM_DESTROY; with no scene stored
  // they are left to default handling.
  QilI* s = SceneOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_DESTROY:
      UIEventNotes::Post(kPlanarPanelTemplate, hwnd, 5);
      // Modes and the overlay are ended while the scene pointer is still at hand, so the camera
      // view is not left in a planar tool mode.
      s->ui.createTrkMode = 0;
      s->ui.deleteTrkMode = 0;
      s->trackingMode = 0;
      DropPlanarOverlay(s);
      CarrierPanelDestroyed(s, kPlanarPanelIndex, hwnd, &gTips);
      // The current panel is cleared just if it is still this one; another panel may have taken
      // over already.
      if (s->currentPanel == kPlanarPanelIndex) s->currentPanel = -1;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return FALSE;
    case kMsgEditChanged:
      if (static_cast<int>(LOWORD(wParam)) == kFrameBox) GoToFrameBoxFrame(s, hwnd, kFrameBox);
      return TRUE;
    case WMU_PANELACTIVATE:
      InstallPlanarOverlay(s, hwnd);
      return TRUE;
    case kMsgPanelRefresh:
      PlanarPanelRefresh(s, hwnd);
      return TRUE;
    default: {
      // Whatever the shared handler does not recognise leaves result FALSE, which tells the dialog
      // manager to do its default work.
      INT_PTR result = FALSE;
      PlanarPanelSharedMessage(s, hwnd, msg, wParam, lParam, &result);
      return result;
    }
  }
}

// Returns whether the message was handled, and puts the dialog procedure's own return value in
// *result. The two are separate because colour messages must return a brush rather than TRUE.
bool PlanarPanelSharedMessage(QilI* s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  *result = TRUE;
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetPrefBrush(kColUIBackground));
      return true;
    }
    case WM_COMMAND:
      // Notes are posted on both sides of the command, with 1 before and 2 after it.
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      PlanarPanelCommand(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      return true;
    case kMsgSpinner: {
      int flags = 0;
      // Repacks the spinner's wParam bits into the small flags PlanarPanelSpinner takes. The low
      // word carries the control id and lParam the spinner itself.
      if (wParam & SPN_DRAGBEGIN) flags |= 1;
      if (wParam & SPN_CHANGED) flags |= 2;
      if (wParam & SPN_DRAGEND) flags |= 4;
      if (wParam & SPN_DRAGCANCEL) flags |= 8;
      if (wParam & SPN_DELETEKEYS) flags |= 16;
      PlanarPanelSpinner(s, hwnd, static_cast<int>(wParam & 0xFFFF), flags, reinterpret_cast<Spinner*>(lParam));
      return true;
    }
    default:
      // 307 to 312 are the WM_CTLCOLOR messages from edit to static. The text and background
      // colours are set on the control's device context, and the brush returned paints the rest in
      // the same background.
      if (msg >= 307 && msg <= 312) {
        SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIText)));
        SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIBackground)));
        *result = static_cast<INT_PTR>(reinterpret_cast<intptr_t>(GetPrefBrush(kColUIBackground)));
        return true;
      }
      *result = FALSE;
      return false;
  }
}

void DropPlanarOverlay(QilI* s) {
  // An unfinished drag is cancelled before its state is reset, because the reset clears the mode
  // that shows a drag was under way. The scene then lets go of the overlay.
  if (ThePlanarDrag().mode && s->holding == 1) s->Cancel();
  ThePlanarDrag() = PlanarDragState();
  SetToolCamOverlay(s, nullptr);
}
