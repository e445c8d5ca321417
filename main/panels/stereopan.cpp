/*
 * Runs the stereo geometry window from opening to closing. StereoPanelProc hands button and combo
 * messages to Command and spinner messages to SpinnerEdit, which edit the scene between Begin and
 * Accept; StereoPanelRefresh reads scene and panel state back into the controls. The panel
 * settings live in TheStereoPanelState and outlast the window, while gPanel is reset on each open
 * and close. Control ids are laid out in regular steps, so channel, frame range and camera are
 * computed from the id.
 */
#include "panels/stereopan.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "camview/camgroup.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "panels/floatwin.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/stereodom.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/stereopair.h"
#include "scene/types/fields.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kStereoMenu = 40335;  // the view state's window kind
constexpr int kChannels = 6;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kAngleLimit = 4.71238898038469;

// Ids are computed, not just named: channel rows are 6 apart, and from 1983 on each camera choice
// takes four ids, for one frame, playback range, whole shot and live update. Renumbering a control
// breaks that arithmetic in Command and SpinnerEdit.
enum : int {
  kKey = 1399,
  kPrevKey = 1725,
  kNextKey = 1726,
  kFirstRow = 1927,  // row i: mode 1927 + 6i, lock +1, value +2, weight +3
  kDominance = 1965,
  kActuals = 1968,
  kDifferences = 1969,
  kDistanceHold = 1970,
  kVergenceHold = 1971,
  kFirstActual = 1972,
  kCommandedVergence = 1978,
  kActualVergence = 1979,
  kGet1f = 1980,
  kGetAll = 1982,
  kSetLeft1f = 1983,
  kLiveLeft = 1986,
  kSetRightAll = 1993,
  kLiveRight = 1994,
  kWriteSeed = 1995,
  kWriteSolve = 1996,
  kMore = 1997,
  kFirstSwatch = 1998,
};

int ModeId(int i) { return kFirstRow + 6 * i; }
int LockId(int i) { return ModeId(i) + 1; }
int ValueId(int i) { return ModeId(i) + 2; }
int WeightId(int i) { return ModeId(i) + 3; }

// Bits 6 and 7 of the flag word whose bits 0 to 5 are the channel locks; ToggleFlag takes the same
// flags as bit numbers.
constexpr int kDistanceHoldBit = 64, kVergenceHoldBit = 128;

const char* const kLockNames[kChannels] = {"Stereo Distance lock", "Stereo Direction lock", "Stereo Elevation lock",
                                           "Stereo Vergence lock", "Stereo Tilt lock",      "Stereo Roll lock"};
// Undo names, indexed by 2 * channel, plus 1 for the weight, so the order must follow the channel
// order. kDeleteNames is indexed the same way.
const char* const kSpinnerNames[2 * kChannels] = {
    "Stereo Distance Value", "Stereo Distance Weight", "Stereo Dir Value",   "Stereo Dir Weight",
    "Stereo Elev Value",     "Stereo Elev Weight",     "Stereo Verge Value", "Stereo Verge Weight",
    "Stereo Tilt Value",     "Stereo Tilt Weight",     "Stereo Roll Value",  "Stereo Roll Weight"};
const char* const kDeleteNames[2 * kChannels] = {
    "Delete stereo dist. key", "Delete stereo dist. weight key", "Delete stereo dir key",
    "Delete stereo dir/elev weight key", "Delete stereo elev key", "Delete stereo elev weight key",
    "Delete stereo verge key", "Delete stereo verge weight key", "Delete stereo tilt key",
    "Delete stereo tilt weight key", "Delete stereo roll key", "Delete stereo roll weight key"};

const ToolTipRow kStereoTips[] = {
    {kKey, "When on, show and make keys at current frame, otherwise at frame 0"},
    {kPrevKey, "Go backwards to the (next) prior frame with any key"},
    {kNextKey, "Go forwards to the next frame with any key"},
    {kDominance, "Dominant camera selection"},
    {kActuals, "Show actual values, determined from solve"},
    {kDifferences, "Show differences between commanded and actual values"},
    {kDistanceHold, "Enable to keep inter-ocular distance constant a while"},
    {kVergenceHold, "Enable to keep vergence angle constant a while"},
    {1980, "On the current frame, get relative camera poses, store as lock-to values"},
    {1981, "Over the playback range, get relative camera poses, store as lock-to values"},
    {1982, "On all frames, get relative camera poses, store as lock-to values"},
    {1986, "Live update of left-camera position from stereo channels"},
    {1983, "Set left-camera position from stereo channels, current frame"},
    {1984, "Set left-camera position from stereo channels, playback range"},
    {1985, "Set left-camera position from stereo channels, all frames"},
    {1990, "Live update of bot camera positions from stereo channels"},
    {1987, "Set both camera positions from stereo channels, current frame"},
    {1988, "Set both camera positions from stereo channels, playback range"},
    {1989, "Set both camera positions from stereo channels, all frames"},
    {1994, "Live update of right-camera position from stereo channels"},
    {1991, "Set right-camera position from stereo channels, current frame"},
    {1992, "Set right-camera position from stereo channels, playback range"},
    {1993, "Set right-camera position from stereo channels, all frames"},
    {kWriteSeed, "When setting a camera position, write the seed-path position, setting a key"},
    {kWriteSolve, "When setting a camera position, write the solved position---will be erased by next solve"},
    {kMore, "Show or hide additional controls"},
    {1927, "Inter-ocular distance constraint mode"},
    {1928, "Lock inter-ocular distance to given value"},
    {1929, "Inter-ocular distance"},
    {1930, "Inter-ocular distance weight (60 dB normal)"},
    {1933, "Camera/camera direction constraint mode"},
    {1934, "Lock camera/camera direction to given value"},
    {1935, "Camera/camera direction. Positive moves secondary forward"},
    {1936, "Camera/camera direction weight (60 dB normal)"},
    {1939, "Camera/camera elevation constraint mode"},
    {1940, "Lock camera/camera elevation to given value"},
    {1941, "Camera/camera elevation. Positive moves secondary up"},
    {1942, "Camera/camera elevation weight (60 dB normal)"},
    {1945, "Vergence constraint mode"},
    {1946, "Lock vergence angle to given value"},
    {1947, "Vergence angle. Positive points in"},
    {1948, "Vergence angle weight (60 dB normal)"},
    {1951, "Secondary camera tilt constraint mode"},
    {1952, "Lock secondary relative tilt to given value"},
    {1953, "Secondary camera relative tilt. Positive goes up"},
    {1954, "Secondary camera relative tilt weight (60 dB normal)"},
    {1957, "Secondary camera roll constraint mode"},
    {1958, "Lock secondary relative roll to given value"},
    {1959, "Secondary camera relative roll. Positive CCW from back."},
    {1960, "Secondary camera relative roll weight (60 dB normal)"},
    {0, nullptr},
};

// What belongs to the open panel (the scene's stereoPanel); one at a time.
struct OpenPanel {
  int dragControl = 0;  // the spinner under an edit, 0 none
  int laidOut = 1;      // the "show_more" state the window's size shows
  std::vector<HWND> lowerPart;  // the controls below the More button
};

OpenPanel gPanel;

void FindLowerPart(HWND hwnd) {
  // Rects are compared in screen coordinates: a control counts as lower when its top is at or
  // below the More button's bottom edge. The handles are appended, which relies on Open having
  // just emptied gPanel.
  RECT more{};
  GetWindowRect(GetDlgItem(hwnd, kMore), &more);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    if (r.top >= more.bottom) gPanel.lowerPart.push_back(c);
  }
}

bool IsPair(QilI* s) { return s->IsShotStereo(s->activeShot); }
int LeftShot(QilI* s) { return s->GetStereoLeft(s->activeShot); }
int ShotInt(QilI* s, int shot, int field) { return s->GetInt(A_SHOT, shot, field); }
// The six modes sit in consecutive shot fields. Their values are the combo indices: 0 As-Is, 1
// Known, 2 Fixed Unknown, 3 Varying.
int Mode(QilI* s, int i) { return ShotInt(s, LeftShot(s), ShotF::StereoModeFirst + i); }
// Lock flags, spinners and their keys use this frame, while the actual values are measured at the
// current frame; with makeKeys off the two can differ.
int KeyFrame(QilI* s) {
  return TheStereoPanelState().makeKeys ? s->currentFrame : ShotInt(s, LeftShot(s), ShotF::Start);
}
// Ctrl wins when both keys are down. GetKeyState sets the high bit of its short result for a
// pressed key, hence the tests for a negative value.
int Modifiers() {
  if (GetKeyState(VK_CONTROL) < 0) return 8;
  if (GetKeyState(VK_SHIFT) < 0) return 4;
  return 0;
}

void Check(HWND hwnd, int id, bool on) { CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND hwnd, int id, bool on) {
  const HWND c = GetDlgItem(hwnd, id);
  // IsWindowEnabled is brought to a bool before comparing, and EnableWindow is called only for a
  // real change, so a refresh leaves settled controls alone.
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}
void EnableAll(HWND hwnd, bool on) {
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) EnableWindow(c, on);
}

void SetUpSpinner(HWND hwnd, int id, int kind, double lo, double hi, double step, double reset) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = sp->softMinimum = lo;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->defaultValue = reset;
}

double ValueDefault(int i) { return i == 0 ? 0.065 : 0; }

void ShowNumber(HWND hwnd, int id, double v) {
  char text[64];
  // Huge values are kept away from the fixed buffer: a double near 1e300 printed with three
  // decimals would need over 300 characters.
  if (std::fabs(v) > 1e10) std::snprintf(text, sizeof text, "(too big)");
  else CFormat(text, sizeof text, "%.3lf", v);
  SetDlgItemText(hwnd, id, text);
}

// The six actual values at the current frame; in "Differences" mode minus
// the commanded ones.
StereoRelation ShownActuals(QilI* s) {
  StereoRelation g{};
  MeasureStereoRelation(s, s->activeShot, s->currentFrame, &g);
  // All six channels are subtracted, whatever their mode, so a measured distance of 0.070 against
  // a commanded 0.065 gives 0.005.
  if (TheStereoPanelState().showMode == 1)
    for (int i = 0; i < kChannels; ++i) g.v[i] -= s->GetShotStereoParam(i, LeftShot(s), s->currentFrame);
  return g;
}

void ShowSpinner(HWND hwnd, int id, double value, bool keyed, bool enabled) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->keyIndicator = keyed;
  // A stored value outside the limits is shown at the nearer limit, so a distance of 1200 shows as
  // 1000. The key in the scene is not rewritten here.
  SpinnerSetValue(sp, std::fmin(sp->maximum, std::fmax(sp->minimum, value)));
  Enable(hwnd, id, enabled);
}

void StereoPanelShowChannel(QilI* s, HWND hwnd, int i) {
  const int left = LeftShot(s), frame = KeyFrame(s), mode = Mode(s, i);
  // Only Known and Varying take a value from the user, so mode 2 leaves this spinner disabled
  // while its weight stays open. A key index of 0 or more lights the key indicator.
  ShowSpinner(hwnd, ValueId(i), s->GetShotStereoParam(i, left, frame), s->FindShotStereoParamKey(i, left, frame) >= 0,
              mode == 1 || mode == 3);
  ShowSpinner(hwnd, WeightId(i), s->GetShotStereoWeight(i, left, frame),
              s->FindShotStereoWeightKey(i, left, frame) >= 0, mode != 0);
}

void StereoPanelInitChannelRow(HWND hwnd, int i) {
  // The item order fixes the mode numbers, since the selected index is stored as the mode. Items
  // are appended, so a row must be set up just once per window.
  for (const char* item : {"As-Is", "Known", "Fixed Unknown", "Varying"})
    SendDlgItemMessage(hwnd, ModeId(i), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  if (Butt* b = ButtOf(GetDlgItem(hwnd, LockId(i)))) b->toggles = 1;
  GivePanelIcon(hwnd, LockId(i), kIconLocked);
  // Angles are kept in radians: the limits are plus and minus 270 degrees and the step is 0.05
  // degree. A distance cannot go below 0.
  if (i == 0) SetUpSpinner(hwnd, ValueId(i), kSpinnerDecimal, 0, 1000, 0.02, ValueDefault(i));
  else SetUpSpinner(hwnd, ValueId(i), kSpinnerAngle, -kAngleLimit, kAngleLimit, 0.0008726646259971648, 0);
  SetUpSpinner(hwnd, WeightId(i), kSpinnerDecimal, 0, 120, 0.5, 60);
  SetSwatchColor(GetDlgItem(hwnd, kFirstSwatch + i), static_cast<COLORREF>(PrefColor(135 + i)));
}

// Moves the camera(s) at the current frame when live update is on.
void StereoLiveUpdate(QilI* s) {
  const int live = TheStereoPanelState().liveUpdate;
  // The setting 1, 2 or 3 becomes direction -1, 0 or 1, for left, both or right, the same coding
  // RunRange passes. The callers have already called Begin, so the camera move joins their undo
  // step.
  if (live >= 1 && live <= 3)
    UpdateStereoPair(s, s->activeShot, s->currentFrame, s->currentFrame, live - 2, TheStereoPanelState().saveTo, 0);
}

void StereoGetValues(QilI* s, int first, int last) {
  const int left = LeftShot(s);
  for (int f = first; f <= last; ++f) {
    StereoRelation g{};
    MeasureStereoRelation(s, s->activeShot, f, &g);
    // The relation is measured on the active shot but keyed on the left one, which holds the
    // channels. Mode 0 channels are passed over, so their keys stay as they were.
    for (int i = 0; i < kChannels; ++i)
      if (Mode(s, i) != 0) s->SetShotStereoParamKey(i, left, f, g.v[i]);
  }
}

void StereoPanelLayout(HWND hwnd) {
  const int more = TheStereoPanelState().showMore;
  // Both hold 0 or 1, so equal values mean the window already has the right size, and a repeated
  // call does not move it again.
  if (gPanel.laidOut == more) return;
  SetDlgItemText(hwnd, kMore, more ? "Less..." : "More...");
  RECT win{}, bottom{};
  GetWindowRect(hwnd, &win);
  // The lower part is hidden too, so that the window may shrink past it.
  for (HWND c : gPanel.lowerPart) ShowWindow(c, more ? SW_SHOW : SW_HIDE);
  GetWindowRect(GetDlgItem(hwnd, more ? kWriteSolve : kMore), &bottom);
  // bottom was measured before the move, and the 6 pixel shift applies to window and controls
  // alike, which leaves 8 pixels under the control. With win.top 100 and bottom.bottom 500 the
  // height is 408 and the new top 106, so the window ends at 514 and the control at 506.
  SetWindowPos(hwnd, nullptr, win.left, win.top + 6, win.right - win.left, bottom.bottom + 8 - win.top,
               SWP_NOZORDER);  // the controls move down with the window
  gPanel.laidOut = more;
}

// Frames first..last of the range a Get or Set button names: 0 the current
// frame, 1 the playback range, 2 the whole shot.
void RangeOf(QilI* s, int which, int* first, int* last) {
  if (which == 0) *first = *last = s->currentFrame;
  else if (which == 1) *first = s->playStart, *last = s->playStop;
  else *first = ShotInt(s, s->activeShot, ShotF::Start), *last = ShotInt(s, s->activeShot, ShotF::Stop);
}

void GoToKey(QilI* s, int step) {
  const int left = LeftShot(s);
  const int start = ShotInt(s, left, ShotF::Start), stop = ShotInt(s, left, ShotF::Stop);
  // The shot's end in the direction of travel is the fallback target, so the search stops short of
  // it. From frame 10 with start 0 and a key at 4, a step of -1 lands on 4; without any key it
  // lands on 0.
  const int end = step < 0 ? start : stop;
  if (s->currentFrame == end) return;
  int target = end;
  for (int f = s->currentFrame + step; step < 0 ? f > start : f < stop; f += step)
    if (s->IsShotStereoKeyedAt(left, f)) {
      target = f;
      break;
    }
  SetCurrentFrame(s, target);
  CenterAllCamViews(s);
}

// A lock bit (0 to 5) or hold bit (6, 7) at the key frame.
void ToggleFlag(QilI* s, int bit, int code, const char* name) {
  const int left = LeftShot(s), frame = KeyFrame(s), mask = 1 << bit;
  const int word = s->GetShotFrameFlags(left, frame);
  // The low byte holds the flag values, and bits 16 to 23 tell which of them are keyed at this
  // frame. Both bytes are written back whole, so the other seven flags must be carried through
  // unchanged.
  const int bits = word & 0xFF, keys = (word >> 16) & 0xFF;
  s->Begin(QM_BEGIN_TAG);
  const int held = Modifiers();
  // A plain click inverts the flag and keys it, even when that turns it off: bit 3 of an empty
  // word gives bits 8 and keys 8, and the next click gives bits 0 and keys 8. Any other button
  // code removes just the key mark.
  if (held == 8) s->ClearShotFrameFlagKeys(left, 0, mask);
  else if (held == 4) s->ClearShotFrameFlagKeys(left, frame, mask);
  else if (code == kButtClick) s->SetShotFrameFlags(left, frame, bits ^ mask, keys | mask);
  else s->SetShotFrameFlags(left, frame, bits, keys & ~mask);
  s->Accept(name);
}

void ChangeShotInt(QilI* s, int field, int value, const char* name) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(value, A_SHOT, LeftShot(s), field);
  s->Accept(name);
}

void RunRange(QilI* s, int which, int direction, bool get) {
  // Undo names by range. For a Set the first index is direction + 1, so -1, 0 and 1 pick the left,
  // both and right rows; a Get ignores direction.
  static const char* const kGet[3] = {"StereoGet 1f", "StereoGet PB", "StereoGet All"};
  static const char* const kSet[3][3] = {{"StereoSetL 1f", "StereoSetL PB", "StereoSetL All"},
                                         {"StereoSetCtr 1f", "StereoSetCtr PB", "StereoSetCtr All"},
                                         {"StereoSetR 1f", "StereoSetR PB", "StereoSetR All"}};
  int first = 0, last = 0;
  RangeOf(s, which, &first, &last);
  s->Begin(QM_BEGIN_TAG);
  if (get) StereoGetValues(s, first, last);
  else UpdateStereoPair(s, s->activeShot, first, last, direction, TheStereoPanelState().saveTo, 0);
  s->Accept(get ? kGet[which] : kSet[direction + 1][which]);
}

// Returns false for what changed nothing of the scene and only needs the
// panel refreshed.
bool Command(QilI* s, HWND hwnd, int id, int code) {
  StereoPanelState& st = TheStereoPanelState();
  switch (id) {
    case kKey: st.makeKeys = !st.makeKeys; return false;
    case kPrevKey: GoToKey(s, -1); return true;
    case kNextKey: GoToKey(s, 1); return true;
    case kActuals: st.showMode = 0; return false;
    case kDifferences: st.showMode = 1; return false;
    // The two targets are independent bits, so both or neither can be on: 3 becomes 2 after one
    // press here.
    case kWriteSeed: st.saveTo ^= 1; return false;
    case kWriteSolve: st.saveTo ^= 2; return false;
    case kMore:
      // The negation keeps the value at 0 or 1, as the comparison with laidOut needs. Layout is
      // called here because StereoPanelRefresh does not resize the window.
      st.showMore = !st.showMore;
      StereoPanelLayout(hwnd);
      return false;
    case kDistanceHold:
    case kVergenceHold: {
      const bool distance = id == kDistanceHold;
      // A hold needs a Varying distance or vergence, channels 0 and 3. StereoPanelRefresh disables
      // the buttons in other modes, and this applies the same rule to a command that still
      // arrives.
      if (Mode(s, distance ? 0 : 3) != 3) return false;
      ToggleFlag(s, distance ? 6 : 7, code, distance ? "Stereo Distance hold" : "Stereo Vergence hold");
      return true;
    }
    case kDominance: {
      // Combo boxes send other notifications too, such as the list opening; those must not start
      // an edit.
      if (code != CBN_SELCHANGE) return false;
      const int item = static_cast<int>(SendDlgItemMessage(hwnd, kDominance, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL gives -1 when nothing is selected, which must not reach the shot.
      if (item < 0 || item > 3) return false;
      s->Begin(QM_BEGIN_TAG);
      // The question box comes up between Begin and Accept. After a cancel the combo still shows
      // the refused item until StereoPanelRefresh selects the shot's stored dominance again.
      if (SetStereoDominance(s, hwnd, LeftShot(s), item)) s->Accept("Camera Dominance");
      else s->Cancel();
      return true;
    }
    default: break;
  }
  if (id >= kGet1f && id <= kGetAll) {
    RunRange(s, id - kGet1f, 0, true);
    return true;
  }
  if (id >= kSetLeft1f && id <= kSetRightAll && id != 1986 && id != 1990) {
    // Id 1988 is 5 past the first, so group 1 and which 1: direction 0 over the playback range.
    // Remainder 3 would be a live button, which the test above keeps out.
    const int group = (id - kSetLeft1f) / 4, which = (id - kSetLeft1f) % 4;
    RunRange(s, which, group - 1, false);
    return true;
  }
  if (id == kLiveLeft || id == 1990 || id == kLiveRight) {
    const int number = (id - kLiveLeft) / 4 + 1;
    // Pressing the active button turns live update off; pressing another replaces the number, so
    // one choice runs at a time.
    if (st.liveUpdate == number) {
      st.liveUpdate = 0;
      return false;
    }
    // Must be set before StereoLiveUpdate, which reads it to choose the camera. The current frame
    // is therefore moved at once, not at the next edit.
    st.liveUpdate = number;
    s->Begin(QM_BEGIN_TAG);
    StereoLiveUpdate(s);
    s->Accept("Begin live update");
    return true;
  }
  for (int i = 0; i < kChannels; ++i) {
    if (id == ModeId(i)) {
      if (code != CBN_SELCHANGE) return false;
      const int item = static_cast<int>(SendDlgItemMessage(hwnd, id, CB_GETCURSEL, 0, 0));
      if (item < 0 || item > 3) return false;
      ChangeShotInt(s, ShotF::StereoModeFirst + i, item, "Stereo Channel Mode");
      return true;
    }
    if (id == LockId(i)) {
      // Only a Varying channel has a lock the user can key.
      if (Mode(s, i) != 3) return false;
      ToggleFlag(s, i, code, kLockNames[i]);
      return true;
    }
  }
  return false;
}

void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  if (!IsPair(s)) return;
  const int id = static_cast<int>(wParam & 0xFFFF);
  // Id 1947 gives slot 20, row 3 and part 2, the vergence value. Slots below 0 need their own
  // test, as integer division turns -1 into row 0.
  const int slot = id - kFirstRow;  // 6 per row: value at +2, weight at +3
  const int i = slot / 6, part = slot % 6;
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (slot < 0 || i >= kChannels || (part != 2 && part != 3) || !sp) return;
  const bool weight = part == 3;
  const int left = LeftShot(s), frame = KeyFrame(s);
  // The bits are tested one after another, not as alternatives, so a message carrying several is
  // handled in the order begin, change, end.
  if (wParam & SPN_DRAGBEGIN) {
    gPanel.dragControl = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (wParam & SPN_CHANGED) {
    // Each step of a drag drops the previous one and starts again from the scene as it was before,
    // so the undo entry holds just the last value, and camera moves for passing values do not pile
    // up.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    if (weight) s->SetShotStereoWeightKey(i, left, frame, sp->value);
    else s->SetShotStereoParamKey(i, left, frame, sp->value);
    StereoLiveUpdate(s);
  }
  if (wParam & SPN_DRAGEND) {
    // weight adds 0 or 1 to the index, so the vergence weight is entry 7.
    if (s->holding) s->Accept(kSpinnerNames[2 * i + weight]);
    gPanel.dragControl = 0;
  }
  if (wParam & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    gPanel.dragControl = 0;
  }
  if (wParam & SPN_DELETEKEYS) {
    // Deleting keys is an undo step of its own. A held Ctrl or Shift reaches the delete call as 8
    // or 4, the codes ToggleFlag also uses.
    s->Begin(QM_BEGIN_TAG);
    // An emptied channel gets back one key at frame 0.
    if (weight) s->DeleteShotStereoWeightKeys(i, left, frame, Modifiers());
    else s->DeleteShotStereoParamKeys(i, left, frame, Modifiers());
    s->Accept(kDeleteNames[2 * i + weight]);
  }
  UpdateAllViews(s, 0);
}

void Open(QilI* s, HWND hwnd) {
  // Stored first, because StereoPanelProc ignores messages until it finds the scene here, and the
  // setup below already causes some.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  gPanel = OpenPanel{};
  s->stereoPanel = hwnd;
  AdjustDialogOnOpen(hwnd, kStereoPanelTemplate);
  FindLowerPart(hwnd);
  for (const char* item : {"Left", "Right", "Center-Left", "Center-Right"})
    SendDlgItemMessage(hwnd, kDominance, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  for (int i = 0; i < kChannels; ++i) StereoPanelInitChannelRow(hwnd, i);
  StereoPanelState& st = TheStereoPanelState();
  // Switches keying to the current frame instead of the shot's start. This comes before the view
  // state is read, which can still replace the setting.
  if (IsPair(s) && s->IsShotStereoVarying(LeftShot(s))) st.makeKeys = 1;
  // The unary plus turns the enumerators into int. Without it the list would mix the enum type
  // with the plain 1990 and its element type could not be deduced.
  for (int id : {+kKey, +kLiveLeft, 1990, +kLiveRight, +kDistanceHold, +kVergenceHold})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  // Key shows the key dot the spinners' key indicators use; the captions stay
  // the buttons' accessible names.
  GivePanelIcon(hwnd, kKey, kIconCircle);
  GivePanelIcon(hwnd, kPrevKey, kIconBackwards);
  GivePanelIcon(hwnd, kNextKey, kIconForwards);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kStereoMenu, 0, 1, hwnd);
  state.GetInt("show_stereo_mode", &st.showMode, st.showMode);
  state.GetInt("make_keys", &st.makeKeys, st.makeKeys);
  state.GetInt("save_to", &st.saveTo, st.saveTo);
  state.GetInt("live_upd", &st.liveUpdate, st.liveUpdate);
  state.GetInt("show_more", &st.showMore, st.showMore);
  RECT placed{};
  // Only the corner is restored; the height follows from showMore in StereoPanelLayout. An empty
  // rectangle counts as no placement.
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(hwnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  state.End();
  ShowWindow(hwnd, SW_SHOW);
  s->stereoPanelTips = CreateDialogToolTips(s, kStereoTips, hwnd, 1);
  AddViewWindow(s, hwnd);
  StereoPanelRefresh(s, hwnd);
  // The window still has its full template height here, so the layout call changes something only
  // when showMore is 0.
  gPanel.laidOut = 1;
  StereoPanelLayout(hwnd);
  UIEventNotes::Post(kStereoPanelTemplate, hwnd, 4);
}

void SaveState(HWND hwnd) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  // The names written below must match those read in Open, or a setting will not come back.
  const StereoPanelState& st = TheStereoPanelState();
  state.SetInt("show_stereo_mode", st.showMode);
  state.SetInt("make_keys", st.makeKeys);
  state.SetInt("save_to", st.saveTo);
  state.SetInt("live_upd", st.liveUpdate);
  state.SetInt("show_more", st.showMore);
  state.End();
}

void Close(QilI* s, HWND hwnd) {
  // Called for WM_DESTROY, so it runs however the window is destroyed.
  CloseFloatingWindow(s, hwnd, kStereoPanelTemplate, &s->stereoPanel);
  if (s->stereoPanelTips) DestroyWindow(s->stereoPanelTips);
  s->stereoPanelTips = nullptr;
  // Drops the child window handles, which die with the panel.
  gPanel = OpenPanel{};
}

}  // namespace

StereoPanelState& TheStereoPanelState() {
  // Built on the first call and kept apart from gPanel, so closing the window does not reset it.
  static StereoPanelState state;
  return state;
}

// The static local registers the table once; further calls do nothing.
void RegisterStereoPanelTips() { static ToolTipTable stereoTips("stereolock", kStereoTips); }

void ToggleStereoPanel(QilI* s) {
  ToggleFloatingWindow(s, s->stereoPanel, kStereoPanelTemplate, StereoPanelProc);
}

void StereoPanelRefresh(QilI* s, HWND hwnd) {
  if (!hwnd) return;
  // This button's enabled state stands for the whole panel, as no other code here disables it
  // alone. The full sweep over the controls is thus made only when the active shot changes between
  // paired and unpaired.
  const HWND key = GetDlgItem(hwnd, kKey);
  if (!IsPair(s)) {
    if (IsWindowEnabled(key)) EnableAll(hwnd, false);
    return;
  }
  // Enabling everything must come before the mode-dependent calls further down, which disable
  // single controls again.
  if (!IsWindowEnabled(key)) EnableAll(hwnd, true);
  const StereoPanelState& st = TheStereoPanelState();
  const int left = LeftShot(s);
  SendDlgItemMessage(hwnd, kDominance, CB_SETCURSEL, static_cast<WPARAM>(ShotInt(s, left, ShotF::Dominance)), 0);
  for (int i = 0; i < kChannels; ++i)
    SendDlgItemMessage(hwnd, ModeId(i), CB_SETCURSEL, static_cast<WPARAM>(Mode(s, i)), 0);
  Check(hwnd, kActuals, st.showMode == 0);
  Check(hwnd, kDifferences, st.showMode == 1);
  Check(hwnd, kWriteSeed, st.saveTo & 1);
  Check(hwnd, kWriteSolve, st.saveTo & 2);
  const int flags = s->GetShotFrameFlags(left, KeyFrame(s));
  for (int i = 0; i < kChannels; ++i) {
    // A Known channel shows its lock as set whatever its flag says, with the button disabled.
    Check(hwnd, LockId(i), Mode(s, i) == 1 || (flags & (1 << i)));
    Enable(hwnd, LockId(i), Mode(s, i) == 3);
  }
  Check(hwnd, kDistanceHold, flags & kDistanceHoldBit);
  Enable(hwnd, kDistanceHold, Mode(s, 0) == 3);
  Check(hwnd, kVergenceHold, flags & kVergenceHoldBit);
  Enable(hwnd, kVergenceHold, Mode(s, 3) == 3);
  Check(hwnd, kKey, st.makeKeys == 1);
  Check(hwnd, kLiveLeft, st.liveUpdate == 1);
  Check(hwnd, 1990, st.liveUpdate == 2);
  Check(hwnd, kLiveRight, st.liveUpdate == 3);
  for (int i = 0; i < kChannels; ++i) StereoPanelShowChannel(s, hwnd, i);
  const StereoRelation actual = ShownActuals(s);
  StereoRelation commanded = actual;
  // Channel 0 is a distance and is shown as it is; the angles are converted, so 0.1 radian reads
  // 5.730. Mode 0 channels keep the entry copied from actual.
  for (int i = 0; i < kChannels; ++i) {
    ShowNumber(hwnd, kFirstActual + i, i == 0 ? actual.v[i] : actual.v[i] * kRadToDeg);
    if (Mode(s, i) != 0) commanded.v[i] = s->GetShotStereoParam(i, left, s->currentFrame);
  }
  const int dominance = ShotInt(s, left, ShotF::Dominance);
  ShowNumber(hwnd, kCommandedVergence, StereoConvergenceDistance(dominance, commanded));
  ShowNumber(hwnd, kActualVergence, StereoConvergenceDistance(dominance, actual));
}

INT_PTR StereoPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam carries the scene in this message; later ones get it from the window's user data.
  if (msg == WM_INITDIALOG) {
    Open(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, when no scene is stored
  // yet.
  if (!s) return 0;
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      // Commands are dropped while the active shot is not part of a pair, but both event notes are
      // still posted.
      if (IsPair(s)) {
        // Command's result picks the wider update after a scene change, or a refresh of this panel
        // alone when just its own settings changed.
        if (Command(s, hwnd, LOWORD(wParam), HIWORD(wParam))) UpdateAllViews(s, 0);
        else StereoPanelRefresh(s, hwnd);
      }
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 1;
    case WMU_SPINNERNOTIFY:
      SpinnerEdit(s, hwnd, wParam);
      return 1;
    case WMU_PANELREFRESH:
      StereoPanelRefresh(s, hwnd);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveState(hwnd);
      return 0;
    case WM_CLOSE:
      // Destroying the window brings WM_DESTROY, and with it Close, so no cleanup is done here.
      DestroyWindow(hwnd);
      return 1;
    case WM_DESTROY:
      Close(s, hwnd);
      return 0;
    default:
      return 0;
  }
}
